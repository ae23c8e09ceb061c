#pragma once

#include <QtCore/QByteArray>

// Whether a request payload may go out on a link to a board on which this
// installation is only a friend: firmware, scripts, packages, raw CAN, SWD and
// the owner-only provisioning commands stay closed, also when CAN-forwarded.
bool packetOpenToFriends(const QByteArray &payload);
