#pragma once

#include <QtCore/QByteArray>

// The values both ends of a relay link derive from their shared 32-byte
// rendezvous secret, so that the relay can join them without ever seeing
// the secret: the relay token, each end's side, and the handshake line.

// HKDF (RFC 5869) with HMAC-SHA256 and no salt; empty for a length below 1
// or above 8160.
QByteArray hkdfSha256(const QByteArray &ikm, const QByteArray &info, int length);
// The same with a salt; an empty salt stands for 32 zero bytes.
QByteArray hkdfSha256Salted(const QByteArray &salt, const QByteArray &ikm, const QByteArray &info, int length);

// 8 bytes; empty unless the secret is 32 bytes.
QByteArray hubToolSide(const QByteArray &secret);
// 32 bytes; empty unless the secret is 32 bytes.
QByteArray hubRelayToken(const QByteArray &secret);
// "please relay <token hex> for side <side hex>\n"
QByteArray hubRelayRequest(const QByteArray &token, const QByteArray &side);

// The labels shared with the board firmware.
inline constexpr char kHubToolSideLabel[] = "fernwick hub tool side v1";
inline constexpr char kHubRelayTokenLabel[] = "fernwick hub token v1";
