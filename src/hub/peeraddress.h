#pragma once

#include <QtCore/QString>

class QHostAddress;

// The text that names a peer's host for per-address limits: an IPv4 address
// (also reached as IPv4-mapped IPv6) reads as itself, an IPv6 address as
// its /64 network, which one host commonly holds whole, so one host cannot
// pass for several.
QString normalisedPeerAddress(const QHostAddress &address);

// The network a peer's host is in, for limits one network shares: an IPv4
// address's /24, an IPv6 address's /48, which one site is commonly given.
QString peerNetworkPrefix(const QHostAddress &address);
