#pragma once

#include <QtCore/QString>

class QHostAddress;

// The text that names a peer's host for per-address limits: an IPv4 address
// reached as IPv4-mapped IPv6 reads as its IPv4 form, and scope ids are
// dropped, so one host cannot pass for several.
QString normalisedPeerAddress(const QHostAddress &address);
