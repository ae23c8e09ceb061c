/*
 * Saves the forwarding state once and gates switching and restoring on mActive, so a null session
 * leaves the object inert.
 */
#include "canaddress.h"

#include "boardsession.h"
#include "commands.h"

CanAddress::CanAddress(BoardSession *kelb)
    : mKelb(kelb)
{
    if (!mKelb) {
        return;
    }
    mSavedSendCan = mKelb->commands()->getSendCan();
    mSavedCanId = mKelb->commands()->getCanSendId();
    mKelb->ignoreCanChange(true);
    mActive = true;
}

CanAddress::~CanAddress()
{
    restore();
}

void CanAddress::to(int canId)
{
    if (!mActive) {
        return;
    }
    if (canId >= 0) {
        mKelb->commands()->setSendCan(true, canId);
    } else {
        mKelb->commands()->setSendCan(false, -1);
    }
}

void CanAddress::restore()
{
    if (!mActive) {
        return;
    }
    mActive = false;
    // Goes back while changes are still ignored; with the two calls swapped, this switch would
    // itself count as a change.
    mKelb->commands()->setSendCan(mSavedSendCan, mSavedCanId);
    mKelb->ignoreCanChange(false);
}
