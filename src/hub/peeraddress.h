#pragma once

#include <QtCore/QString>

class QHostAddress;

// The text that names a peer's host for per-address limits: an IPv4 address
// (also reached as IPv4-mapped IPv6) reads as itself, an IPv6 address as
// its /64 network, which one host commonly holds whole, so one host cannot
// pass for several.
QString normalisedPeerAddress(const QHostAddress &address);
