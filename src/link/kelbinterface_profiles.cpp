/*
 * Forwards the calls for profiles, paired UUIDs and the intro flag to mProfileStore and hands its
 * results back unchanged. Nothing is kept, checked or signalled here, so an index or UUID reaches
 * the store exactly as the caller gave it.
 */
#include "kelbinterface.h"

#include "profilestore.h"

QVariantList KelbInterface::getProfiles()
{
    return mProfileStore->getProfiles();
}
void KelbInterface::addProfile(QVariant profile)
{
    mProfileStore->addProfile(profile);
}
void KelbInterface::clearProfiles()
{
    mProfileStore->clearProfiles();
}
void KelbInterface::deleteProfile(int index)
{
    mProfileStore->deleteProfile(index);
}
void KelbInterface::moveProfileUp(int index)
{
    mProfileStore->moveProfileUp(index);
}
void KelbInterface::moveProfileDown(int index)
{
    mProfileStore->moveProfileDown(index);
}
// The profile comes back by value, so editing the result is not enough to change the stored one:
// it has to go back through updateProfile, which takes it as a QVariant.
MCCONF_TEMP KelbInterface::getProfile(int index)
{
    return mProfileStore->getProfile(index);
}
void KelbInterface::updateProfile(int index, QVariant profile)
{
    mProfileStore->updateProfile(index, profile);
}
bool KelbInterface::isProfileInUse(int index)
{
    return mProfileStore->isProfileInUse(index);
}
MCCONF_TEMP KelbInterface::createMcconfTemp()
{
    return mProfileStore->createMcconfTemp();
}
// Takes the profile itself, not an index, so it also accepts one that was never added to the list.
void KelbInterface::updateMcconfFromProfile(MCCONF_TEMP profile)
{
    mProfileStore->updateMcconfFromProfile(profile);
}
QStringList KelbInterface::getPairedUuids()
{
    return mProfileStore->getPairedUuids();
}
bool KelbInterface::addPairedUuid(QString uuid)
{
    return mProfileStore->addPairedUuid(uuid);
}
bool KelbInterface::hasPairedUuid(QString uuid)
{
    return mProfileStore->hasPairedUuid(uuid);
}
bool KelbInterface::deletePairedUuid(QString uuid)
{
    return mProfileStore->deletePairedUuid(uuid);
}
void KelbInterface::clearPairedUuids()
{
    mProfileStore->clearPairedUuids();
}
bool KelbInterface::isIntroDone()
{
    return mProfileStore->isIntroDone();
}
void KelbInterface::setIntroDone(bool done)
{
    mProfileStore->setIntroDone(done);
}
