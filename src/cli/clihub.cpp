/*
 * Drives two exchanges between the connected board and the hub relay: pairing this installation,
 * and producing an invite for a friend. Both jobs follow one path: connect lambdas that write into
 * local variables, start the exchange on KelbInterface, turn the event loop in waitUntil() until
 * the finish signal sets a flag or the time runs out, disconnect, then judge the locals. Success
 * leaves the shared exit code as it was, so an earlier job's failure stays visible.
 */
#include "clihub.h"

#include "clioptions.h"
#include "cliwritestep.h"
#include "commands.h"
#include "eventwaits.h"
#include "kelbinterface.h"
#include "signalwait.h"
#include "terminaltext.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>

#include <cstdio>

namespace {

constexpr int kPairWaitMs = 180000;
constexpr int kInviteWaitMs = 120000;
constexpr int kSetUpWaitMs = 8000;
constexpr int kSetUpPauseMs = 1500;
constexpr int kExitPairingUnfinished = -23;
constexpr int kExitPairingFailed = -24;
constexpr int kExitInviteFailed = -32;

// Waits until the flag is set or the time is up.
void waitUntil(const bool &flag, int timeoutMs)
{
    // The lambda reads the caller's variable by reference, so a slot that sets it during the wait
    // is seen. A copy would stay false until the time-out.
    SignalWait::until([&flag]() { return flag; }, timeoutMs);
}

}

CliHub::CliHub(KelbInterface &kelb, const CliOptions &opts, int &exitCode)
    : mKelb(kelb)
    , mOpts(opts)
    , mExitCode(exitCode)
{
}

void CliHub::pairJob()
{
    // The lambdas below write these locals by reference, so their connections must be cut before
    // the function returns.
    bool finished = false;
    bool ok = false;
    QString result;
    QString setUp;
    bool setUpArrived = false;

    const auto progress = QObject::connect(&mKelb, &KelbInterface::hubPairingProgress, &mKelb,
                                           [](const QString &message) { qDebug().noquote() << " " << message; });
    const auto printed = QObject::connect(mKelb.commands(), &Commands::printReceived, &mKelb, [](const QString &text) {
        qDebug().noquote() << "  device:" << TerminalText::printable(text);
    });
    const auto end = QObject::connect(&mKelb, &KelbInterface::hubPairingFinished, &mKelb,
                                      [&](bool isOk, const QString &message, const QString &fingerprint) {
                                          finished = true;
                                          ok = isOk;
                                          result = message;
                                          // With a fingerprint the result reads "message
                                          // (fingerprint)"; without one the message stands alone.
                                          if (!fingerprint.isEmpty()) {
                                              result += QStringLiteral(" (") + fingerprint + QLatin1Char(')');
                                          }
                                      });
    // The set-up report is a signal of its own and may come before or after the finish signal. The
    // flag records it in either order.
    const auto setUpWire
        = QObject::connect(&mKelb, &KelbInterface::hubDeviceSetUp, &mKelb, [&](bool, const QString &message) {
              setUp = message;
              setUpArrived = true;
          });

    const QString relay = mOpts.hubRelayHost + QLatin1Char(':') + QString::number(mOpts.hubRelayPort);
    qDebug().noquote() << "Pairing as" << mOpts.hubPair << "waiting at" << relay;
    // The pairing writes the board's identity, this tool's certificate and
    // the relay in several exchanges; each is bounded by its own time-out.
    CliWriteStep step(QStringLiteral("the pairing"), CliWriteStep::Finish);
    step.cutLeaves(QStringLiteral("The board may hold part of the pairing: pair again."));
    // When the start is refused there is nothing to wait for. Unless the finish signal already
    // came during the call, this ends as unfinished, with -23.
    if (mKelb.hubStartPairing(mOpts.hubPair, mOpts.hubRelayHost, mOpts.hubRelayPort, mOpts.hubRegenerate)) {
        waitUntil(finished, kPairWaitMs);
    }
    // setUpWire stays connected here, because the set-up report may still be on its way after a
    // successful pairing.
    QObject::disconnect(progress);
    QObject::disconnect(printed);
    QObject::disconnect(end);

    // This is tested before ok, which is also false when no finish signal came. The order keeps
    // -23 (no end seen) apart from -24 (the end reported a failure).
    if (!finished) {
        qWarning().noquote() << "Pairing did not finish.";
        mExitCode = kExitPairingUnfinished;
    } else if (ok) {
        qDebug().noquote() << "Paired:" << TerminalText::printable(result);
        // A report that is still missing gets up to 8 s more. If it never comes, the pairing still
        // counts as done and the exit code is not touched.
        if (!setUpArrived) {
            waitUntil(setUpArrived, kSetUpWaitMs);
        }
        if (setUpArrived) {
            qDebug().noquote() << setUp;
            EventWaits::sleepWithEventLoop(kSetUpPauseMs);
        }
    } else {
        qWarning().noquote() << "Pairing failed:" << TerminalText::printable(result);
        mExitCode = kExitPairingFailed;
    }
    QObject::disconnect(setUpWire);
    step.endIfStopped(!finished ? QStringLiteral("The pairing did not finish; the board may hold part of it.")
                          : ok  ? QStringLiteral("The board is paired with this tool.")
                                : QStringLiteral("The pairing failed; the board holds what the lines above say."));
}

void CliHub::inviteJob()
{
    qDebug().noquote() << "Inviting the friend whose check code is" << mKelb.hubFriendIdCheckCode(mOpts.hubInvite);

    bool finished = false;
    bool ok = false;
    QString message;
    QString invite;
    QString deviceCode;
    const auto end = QObject::connect(&mKelb, &KelbInterface::hubPairingFinished, &mKelb,
                                      [&](bool isOk, const QString &text, const QString &) {
                                          finished = true;
                                          ok = isOk;
                                          message = text;
                                      });
    const auto ready = QObject::connect(&mKelb, &KelbInterface::hubInviteReady, &mKelb,
                                        [&](const QString &text, const QString &code) {
                                            invite = text;
                                            deviceCode = code;
                                        });
    if (mKelb.hubStartInvite(mOpts.hubInvite, QStringLiteral("Board"), mOpts.hubRelayHost, mOpts.hubRelayPort)) {
        waitUntil(finished, kInviteWaitMs);
    }
    QObject::disconnect(end);
    QObject::disconnect(ready);

    // The invite text comes by a different signal than the verdict, so both are required: a good
    // verdict without a text counts as failed.
    if (finished && ok && !invite.isEmpty()) {
        // The invite carries the rendezvous secret: it goes to standard
        // output for the owner to pass on, never into the log.
        std::fputs(invite.toUtf8().constData(), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        qDebug().noquote() << "board check code:" << deviceCode;
        return;
    }
    qWarning().noquote() << "Invite failed:" << (finished ? message : QStringLiteral("no answer"));
    mExitCode = kExitInviteFailed;
}
