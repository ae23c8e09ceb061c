/*
 * Builds and drives KelbInterface objects while callers hold only BoardSession pointers. The
 * setters and connect functions get the concrete class back through kelbOf(), so a session passed
 * in must really be a KelbInterface. connected() chains make() and connectTcpAndWait(), which
 * opens the link and then waits for the firmware flag.
 */
#include "testsession.h"

#include "kelbinterface.h"
#include "signalwait.h"

namespace testsession {

KelbInterface *kelbOf(BoardSession *session)
{
    // The cast gives null for a null session or one of another class, and Q_ASSERT stops on that
    // in debug builds.
    auto *kelb = qobject_cast<KelbInterface *>(session);
    Q_ASSERT(kelb);
    return kelb;
}

BoardSession *sessionOf(KelbInterface *kelb)
{
    return kelb;
}

std::unique_ptr<BoardSession> make(const Options &options)
{
    auto kelb = std::make_unique<KelbInterface>();
    kelb->setSkipTestNotice(true);
    kelb->setSkipCustomConfigs(options.skipCustomConfigs);
    // Set only on request, so false leaves the object's own default.
    if (options.blockFwSwap) {
        kelb->setBlockFwSwap(true);
    }
    return kelb;
}

void connectTcp(BoardSession *session, quint16 port, const QString &host)
{
    kelbOf(session)->connectTcp(host, port);
}

bool connectVirtual(BoardSession *session)
{
    kelbOf(session)->connectVirtual();
    return session->isPortConnected();
}

bool connectTcpAndWait(BoardSession *session, quint16 port, int timeoutMs)
{
    connectTcp(session, port);
    // Checked before waiting, since a change signalled earlier would not come again.
    return session->fwRx()
        || SignalWait::waitFor(
               session, &BoardSession::fwRxChanged, timeoutMs, [session](bool, bool) { return session->fwRx(); },
               [] {});
}

std::unique_ptr<BoardSession> connected(quint16 port, const Options &options, int timeoutMs)
{
    auto session = make(options);
    // On failure the unique_ptr destroys the session on the way out.
    if (!connectTcpAndWait(session.get(), port, timeoutMs)) {
        return nullptr;
    }
    return session;
}

void setSkipCustomConfigs(BoardSession *session, bool skip)
{
    kelbOf(session)->setSkipCustomConfigs(skip);
}

void setBlockFwSwap(BoardSession *session, bool block)
{
    kelbOf(session)->setBlockFwSwap(block);
}

void setSkipTestNotice(BoardSession *session, bool skip)
{
    kelbOf(session)->setSkipTestNotice(skip);
}

void setSerialPortLister(BoardSession *session, SerialPortLister::Source source)
{
    kelbOf(session)->setSerialPortLister(std::move(source));
}

} // namespace testsession
