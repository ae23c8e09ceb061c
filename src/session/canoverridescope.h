#pragma once

#include "boardsession.h"

// Points a session's requests at one board for as long as the scope lives:
// a negative canId is the connected board, any other id a board behind it on
// the CAN bus. Nested scopes restore what the outermost one found.
class CanOverrideScope
{
public:
    CanOverrideScope(BoardSession *session, int canId)
        : mSession(session)
    {
        if (mSession) {
            mSession->canTmpOverride(canId >= 0, canId > 0 ? canId : 0);
        }
    }
    CanOverrideScope(BoardSession *session, bool fwdCan, int canId)
        : mSession(session)
    {
        if (mSession) {
            mSession->canTmpOverride(fwdCan, canId);
        }
    }
    ~CanOverrideScope()
    {
        if (mSession) {
            mSession->canTmpOverrideEnd();
        }
    }
    CanOverrideScope(const CanOverrideScope &) = delete;
    CanOverrideScope &operator=(const CanOverrideScope &) = delete;

private:
    BoardSession *mSession;
};
