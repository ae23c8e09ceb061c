/*
 * Sends a request to the board, waits a bounded time for the reply and prints it on stdout, with
 * warnings kept apart from it. Replies are collected into locals by handlers that live as long as
 * the wait, then judged: no answer gives a warning and a negative exit code. Text from the board
 * is made printable before it reaches the terminal.
 */
#include "cliterminal.h"

#include "boardsession.h"
#include "clioptions.h"
#include "cliprinters.h"
#include "commands.h"
#include "printcollector.h"
#include "replywait.h"
#include "signalwait.h"
#include "terminaltext.h"

#include <QtCore/QDebug>
#include <QtCore/QStringList>

#include <cstdio>

namespace {

constexpr int kNetStatusWaitMs = 3000;
// Commands gives up on a ping after 10 s by itself; this only bounds the wait
// should that report never come.
constexpr int kScanWaitMs = 15000;

// Writes by length, not as a format or a C string, so a percent sign or a zero byte in the text
// does no harm.
void printOut(const QString &text)
{
    const QByteArray out = text.toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

} // namespace

CliTerminal::CliTerminal(BoardSession &kelb, const CliOptions &opts, int &exitCode)
    : mKelb(kelb)
    , mOpts(opts)
    , mExitCode(exitCode)
{
}

QString CliTerminal::scanLine(const QList<int> &ids)
{
    if (ids.isEmpty()) {
        return QStringLiteral("(none)");
    }
    QStringList parts;
    for (int id : ids) {
        parts.append(QString::number(id));
    }
    return parts.join(QLatin1Char(' '));
}

// Split before the texts are made printable, so that the breaks between the items are put back by
// the join.
QString CliTerminal::netStatusLines(const QVariantMap &status)
{
    // Operator names and modem texts come from the board.
    QStringList lines = Commands::netStatusText(status).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        line = CliPrinters::printable(line);
    }
    return lines.join(QLatin1Char('\n'));
}

void CliTerminal::netStatusJob()
{
    Commands *cmds = mKelb.commands();
    QVariantMap status;
    // The wait takes the first reply only; one that comes later finds
    // nothing connected and is not printed.
    ReplyWait::waitFor(
        &mKelb, &Commands::netStatusRx, kNetStatusWaitMs,
        [&status](const QVariantMap &st) {
            status = st;
            return true;
        },
        [cmds]() { cmds->getNetStatus(); });

    // An empty map stands for no reply in time as well as for a reply without entries.
    if (status.isEmpty()) {
        qWarning().noquote() << "No network status: the device isn't a KELB Vorarir, or its firmware predates it.";
        mExitCode = -64;
        return;
    }
    printOut(netStatusLines(status) + QLatin1Char('\n'));
}

void CliTerminal::canScanJob()
{
    Commands *cmds = mKelb.commands();
    for (int n = 1; n <= mOpts.canScan; n++) {
        QList<int> ids;
        bool answered = false;
        SignalWait::waitFor(
            cmds, &Commands::pingCanRx, kScanWaitMs,
            [&](const QList<int> &devs, bool isTimeout) {
                ids = devs;
                // A scan that found no device still counts as answered and prints "(none)"; a
                // timed-out one warns. The loop goes on either way, and a later answer does not
                // clear the exit code.
                answered = !isTimeout;
                return true;
            },
            [cmds]() { cmds->pingCan(); });

        if (answered) {
            printOut(scanLine(ids) + QLatin1Char('\n'));
        } else {
            qWarning().noquote() << "CAN scan" << n << "got no answer.";
            mExitCode = -63;
        }
    }
}

void CliTerminal::terminalJob()
{
    Commands *cmds = mKelb.commands();
    bool capped = false;
    bool closed = false;
    const QString output = PrintCollector::collect(
        &mKelb, &Commands::printReceived, [this, cmds]() { cmds->sendTerminalCmd(mOpts.terminalCmd); },
        mOpts.terminalQuietMs, &capped, &closed);
    // Reaching the cap is not a failure: the text collected so far is still printed.
    if (capped) {
        qWarning().noquote() << QStringLiteral("Terminal output cut at %1 characters.").arg(PrintCollector::kMaxChars);
    }
    if (output.isEmpty()) {
        qWarning().noquote() << (closed ? "No terminal output received: the connection was lost."
                                        : "No terminal output received.");
        mExitCode = -22;
        return;
    }
    // The board's answer keeps its lines but cannot drive the terminal.
    printOut(TerminalText::printableLines(output));
}
