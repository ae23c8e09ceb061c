#pragma once

class KelbInterface;

// Hands the lower libraries what they call upward, for every host the
// program runs as: the command line, the services (TCP server, hub and relay
// server, home-automation bridge, self-update, hub tools) and the desktop
// window. Each host calls it once at its start with its connection, before
// that connection opens; a host without a connection passes null and gets
// what is not tied to one.
//
// Installed here: the package interfaces a board carries (read through the
// code loader), the board's code and script settings kept over a firmware
// update (board backup), the camera link that goes through the hub and the
// Bluetooth library that a Bluetooth LE scan or connect loads. The
// window hosts add their own (installWindowHostHooks).
void installHostHooks(KelbInterface *kelb);
