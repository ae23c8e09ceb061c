#pragma once

#include "boardsession.h"
#include "serialportlister.h"

#include <QtCore/QString>

#include <memory>

class KelbInterface;

// The tool's connection object behind the board-session face, for the suites
// that drive jobs, pages and widgets on a board: they see only what a job
// sees, and do not rebuild when the connection object's own header changes.
namespace testsession {

// The connect-time notice about test firmware never blocks a suite.
struct Options
{
    // Leaves the custom configurations of the board unread.
    bool skipCustomConfigs = false;
    // Refuses to swap to a firmware the tool cannot talk to.
    bool blockFwSwap = false;
};

// A connection object on no link.
std::unique_ptr<BoardSession> make(const Options &options = {});

// Opens a TCP link; the handshake follows on the event loop.
void connectTcp(BoardSession *session, quint16 port, const QString &host = QStringLiteral("127.0.0.1"));
// Opens the in-process simulated controller.
bool connectVirtual(BoardSession *session);
// Opens a TCP link and waits until the firmware has been read; false when it
// was not read within timeoutMs.
bool connectTcpAndWait(BoardSession *session, quint16 port, int timeoutMs = 10000);
// Made and connected over TCP, firmware read; null when that failed.
std::unique_ptr<BoardSession> connected(quint16 port, const Options &options = {}, int timeoutMs = 10000);

// The connection object itself, for the few pages and jobs that take more
// than the face; the suite needs no more than a pointer to hand on.
KelbInterface *kelbOf(BoardSession *session);
// The face of a connection object a host made (a desktop window's).
BoardSession *sessionOf(KelbInterface *kelb);

void setSkipCustomConfigs(BoardSession *session, bool skip);
void setBlockFwSwap(BoardSession *session, bool block);
// Leaves out the connect-time notice about test firmware, as make() does, on
// a connection object a host made.
void setSkipTestNotice(BoardSession *session, bool skip);
// Where serial ports are listed from; an empty source restores the system's list.
void setSerialPortLister(BoardSession *session, SerialPortLister::Source source);

} // namespace testsession
