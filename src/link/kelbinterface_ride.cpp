/*
 * Forwards the ride calls to mRideControls and returns its answers unchanged; only liveController
 * keeps state here. That state is mLiveController: -3 means not identified yet, -2 means no
 * controller was found, and -1 or above is an id. timerSlot puts it back to -3 whenever the port
 * opens or closes, so the next call identifies again.
 */
#include "kelbinterface.h"

#include "gpsfix.h"
#include "gpsspeedscale.h"
#include "ridecontrols.h"

int KelbInterface::liveController()
{
    if (!isPortConnected()) {
        // Forgetting the id here as well means a call made while the port is closed does not have
        // to wait for the next tick to drop it.
        mLiveController = -3;
        return -2;
    }
    if (mLiveController == -3) {
        // A call from inside the identification below (a timer, a binding)
        // waits for the one under way instead of starting another.
        if (mLiveControllerBusy) {
            // This is the same -2 as for no controller, so a caller cannot tell the two apart and
            // should ask again later.
            return -2;
        }
        // Set before the identification starts, because that may let other calls in before it
        // returns.
        mLiveControllerBusy = true;
        const QList<RideControls::Controller> controllers = mRideControls->vehicleControllers();
        mLiveControllerBusy = false;
        // The link may have changed while identifying; that result is stale.
        if (mLiveController == -3) {
            // The first controller in the list wins. An empty list is remembered as -2, so later
            // calls return at once instead of searching again until the state is reset.
            mLiveController = controllers.isEmpty() ? -2 : controllers.first().id;
        }
    }
    // Keeps the internal -3 from callers: 5 gives 5, -1 gives -1, and -3 gives -2.
    return mLiveController >= -1 ? mLiveController : -2;
}

int KelbInterface::gpsFixCount() const
{
    return mGpsFix->fixCount;
}

RideControls *KelbInterface::rideControls() const
{
    return mRideControls;
}

QVariantList KelbInterface::vehicleControllerList()
{
    return mRideControls->vehicleControllerList();
}

QVariantList KelbInterface::controllersOnBus()
{
    return mRideControls->controllersOnBus();
}

double KelbInterface::kmhToErpm(double kmh, int polePairs, double gear, double wheel)
{
    // A static helper that needs no RideControls object. Pole pairs, gear and wheel come from the
    // caller and are not looked up in the motor config here.
    return RideControls::kmhToErpm(kmh, polePairs, gear, wheel);
}

double KelbInterface::erpmToKmh(double erpm, int polePairs, double gear, double wheel)
{
    return RideControls::erpmToKmh(erpm, polePairs, gear, wheel);
}

QString KelbInterface::setSpeedLimit(double kmh)
{
    return mRideControls->setSpeedLimit(kmh);
}

QString KelbInterface::setDrive(int canId, double scale)
{
    return mRideControls->setDrive(canId, scale);
}

QString KelbInterface::driveWriteQuestion(int canId, double scale)
{
    // setDrive does not ask this by itself here: a caller that wants the question shown calls this
    // first with the same canId and scale.
    return mRideControls->driveWriteQuestion(canId, scale);
}

QString KelbInterface::setBatteryCurrentTotal(double totalA)
{
    return mRideControls->setBatteryCurrentTotal(totalA);
}

QVariantMap KelbInterface::tractionStatus()
{
    return mRideControls->tractionStatus();
}

QString KelbInterface::setTractionControl(double kmh)
{
    return mRideControls->setTractionControl(kmh);
}

QVariantMap KelbInterface::cruiseStatus()
{
    return mRideControls->cruiseStatus();
}

QString KelbInterface::setCruise(bool on, double exitLevel)
{
    return mRideControls->setCruise(on, exitLevel);
}

QVariantList KelbInterface::rideModes()
{
    return mRideControls->rideModes();
}

QString KelbInterface::saveRideModes(QVariantList modes, QString pin)
{
    return mRideControls->saveRideModes(modes, pin);
}

QString KelbInterface::rideModeNow()
{
    return mRideControls->rideModeNow();
}

bool KelbInterface::rideModePinSet()
{
    return mRideControls->rideModePinSet();
}

QString KelbInterface::setRideModePin(QString oldPin, QString pin)
{
    return mRideControls->setRideModePin(oldPin, pin);
}

QString KelbInterface::applyRideMode(QString name, QString pin)
{
    return mRideControls->applyRideMode(name, pin);
}

QString KelbInterface::rideModeWriteQuestion(QString name)
{
    // As with driveWriteQuestion, applyRideMode does not call this here. It takes no pin, only the
    // name.
    return mRideControls->rideModeWriteQuestion(name);
}

QVariantList KelbInterface::profileSettings(QString profile, int pack, QStringList parts, int controller)
{
    return mRideControls->profileSettings(profile, pack, parts, controller);
}

bool KelbInterface::profileControllersAlike(QString profile, QStringList parts)
{
    return mRideControls->profileControllersAlike(profile, parts);
}

QVariantMap KelbInterface::profileRatings(QString profile, QStringList parts, int controllers)
{
    return mRideControls->profileRatings(profile, parts, controllers);
}

QString KelbInterface::applyProfile(QString profile, int pack, QStringList parts, QVariantList assignment)
{
    return mRideControls->applyProfile(profile, pack, parts, assignment);
}

QString KelbInterface::saveUserProfile(QString profile)
{
    return mRideControls->saveUserProfile(profile);
}

QVariantList KelbInterface::userProfiles()
{
    return mRideControls->userProfiles();
}

bool KelbInterface::removeUserProfile(QString path)
{
    // Takes a path, whereas saveUserProfile takes the profile as a string of its own, so the two
    // arguments are not interchangeable.
    return mRideControls->removeUserProfile(path);
}

QString KelbInterface::faultsOf(int canId)
{
    return mRideControls->faultsOf(canId);
}

QVariantMap KelbInterface::throttleStatusOf(int canId)
{
    return mRideControls->throttleStatusOf(canId);
}

void KelbInterface::speedCheckReset()
{
    // The speed check spans several calls, and nothing of it is held here: what speedCheckAdd is
    // given has to be kept in mRideControls until speedCheckResult asks for it.
    mRideControls->speedCheckReset();
}

bool KelbInterface::speedCheckAdd(double motorSpeed, double motorCurrent)
{
    return mRideControls->speedCheckAdd(motorSpeed, motorCurrent);
}

QVariantMap KelbInterface::speedCheckResult()
{
    return mRideControls->speedCheckResult();
}

QString KelbInterface::speedCheckApply(int polePairs, double diameter)
{
    // Pole pairs and diameter are passed in by the caller; this call does not fetch them from
    // speedCheckResult.
    return mRideControls->speedCheckApply(polePairs, diameter);
}
