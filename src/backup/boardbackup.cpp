/*
 * Reads what a backup needs from a board: its script, its stored settings and its installed
 * packages. The script arrives in parts through a reply signal, the settings as printed answers to
 * console commands, and the packages through the code store. readBoardCodeForBackup ties these
 * together, preferring a package bundle and falling back to the bare script when the board reports
 * no package support. The reads block their caller while waiting for replies, and a partial read
 * counts as failure, not as a smaller backup.
 */
#include "boardbackup.h"

#include "boardcodestore.h"
#include "boardsession.h"
#include "commands.h"
#include "eventwaits.h"
#include "replywait.h"
#include "signalwait.h"
#include "updatebackup.h"
#include "waitscale.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>

namespace {

constexpr int kPartWaitMs = 1500;
constexpr int kPartSends = 5;
constexpr int kFirstPartLength = 10;
constexpr int kPartLength = 400;
// No board keeps a script this large; an announced total above it is not
// believed, and nothing is collected towards it.
constexpr qint64 kMaxScript = 8 * 1024 * 1024;
// Replies that keep coming without adding a byte (a board answering for
// another offset, or with nothing) end the read instead of looping on.
constexpr int kIdleReplies = 5;

constexpr int kReplQuietMs = 600;
constexpr int kReplTimeoutMs = 4000;
constexpr int kReplPauseMs = 600;
constexpr int kSettingsCount = 256;
constexpr int kSettingsBlock = 16;
// A stored script image: length word, CRC and flags word, then the script.
constexpr int kStoredFrame = 8;

constexpr int kReportWaitMs = 2500;

} // namespace

// Judges by length alone; the CRC is not checked. An image of 108 bytes qualifies if its first
// word, big-endian, is 100. The sum is done in 64 bits so that a huge length word cannot wrap
// round to a match.
bool isStoredScriptImage(const QByteArray &code)
{
    return code.size() >= kStoredFrame
        && quint64(qFromBigEndian<quint32>(code.constData())) + kStoredFrame == quint64(code.size());
}

QByteArray scriptBody(const QByteArray &code)
{
    return isStoredScriptImage(code) ? code.mid(kStoredFrame) : code;
}

// An empty result has two meanings, told apart by ok: true means the board reported a length of
// zero, false means the read failed.
QByteArray readBoardScript(BoardSession *session, bool *ok)
{
    bool dummy = false;
    bool &result = ok ? *ok : dummy;
    result = false;
    if (!session || !session->commands()) {
        return QByteArray();
    }
    Commands *cmds = session->commands();

    QByteArray buffer;
    qint64 total = -1;
    bool believable = true;
    const auto collector = QObject::connect(cmds, &Commands::lispReadCodeRx, session,
                                            [&](int length, int offset, const QByteArray &data) {
                                                total = length;
                                                if (length < 0 || length > kMaxScript) {
                                                    believable = false;
                                                    return;
                                                }
                                                // Accepts just the part that continues the buffer,
                                                // so a repeated answer to a resent request is not
                                                // added twice. The cut to the remaining length keeps
                                                // the buffer from growing past the announced total.
                                                if (offset == buffer.size() && buffer.size() < length) {
                                                    buffer.append(data.left(length - buffer.size()));
                                                }
                                            });

    // A part still arriving on a slow link is waited for, not asked again.
    auto askPart = [session, cmds](int length, int offset) {
        for (int send = 0; send < kPartSends; send++) {
            const ReplyWait::Result got
                = ReplyWait::wait(session, &Commands::lispReadCodeRx, WaitScale::ms(kPartWaitMs),
                                  [cmds, length, offset]() { cmds->lispReadCode(length, offset); });
            if (got != ReplyWait::Result::NoReply) {
                return got == ReplyWait::Result::Arrived;
            }
        }
        return false;
    };

    bool lastOk = askPart(kFirstPartLength, 0);
    if (!lastOk) {
        // A board serves no part past the end of what it holds, so a script
        // shorter than the first part leaves that ask unanswered: its length
        // alone is asked once, then the script at that length.
        lastOk = ReplyWait::wait(session, &Commands::lispReadCodeRx, WaitScale::ms(kPartWaitMs),
                                 [cmds]() { cmds->lispReadCode(0, 0); })
                == ReplyWait::Result::Arrived
            && total > 0 && total < kFirstPartLength && askPart(int(total), 0);
    }
    int idle = 0;
    while (lastOk && believable && buffer.size() < total) {
        const qsizetype before = buffer.size();
        // The next offset is what has been collected so far. A script of 950 bytes is asked for as
        // 10, 400, 400 and 140 bytes.
        lastOk = askPart(int(qMin<qint64>(total - buffer.size(), kPartLength)), int(buffer.size()));
        if (buffer.size() != before) {
            idle = 0;
        } else if (++idle >= kIdleReplies) {
            lastOk = false;
        }
    }
    // The collector holds references to locals of this function, so it must not outlive the call.
    QObject::disconnect(collector);

    result = lastOk && believable;
    if (!result || total <= 0) {
        return QByteArray();
    }
    return buffer.left(total);
}

// Collects printed lines until none has come for quietMs, or until timeoutMs has passed since the
// send. The quiet timer starts with the first line, so a silent board takes the full timeout. The
// text may be empty or cut short, and callers have to check it.
QString runReplCommand(BoardSession *session, const QString &command, int quietMs, int timeoutMs)
{
    if (!session || !session->commands()) {
        return QString();
    }
    Commands *cmds = session->commands();

    QString reply;
    QTimer quiet;
    quiet.setSingleShot(true);
    QTimer overall;
    overall.setSingleShot(true);
    SignalWait::run(SignalWait::kNoTimeout, [&](SignalWait::Control &control) {
        QObject::connect(&quiet, &QTimer::timeout, control.context(), [&control]() { control.finish(); });
        QObject::connect(&overall, &QTimer::timeout, control.context(), [&control]() { control.finish(); });
        QObject::connect(cmds, &Commands::lispPrintReceived, control.context(), [&](const QString &text) {
            reply += text + QLatin1Char('\n');
            quiet.start(WaitScale::ms(quietMs));
        });
        // Sent after the handlers are connected, so that an early line is not missed.
        cmds->lispSendReplCmd(command);
        overall.start(WaitScale::ms(timeoutMs));
    });

    EventWaits::sleepWithEventLoop(WaitScale::ms(kReplPauseMs));
    return reply;
}

// The end of the range is exclusive: first 16 and count 16 give (range 16 32), which covers
// addresses 16 to 31.
QString eepromReadCommand(int first, int count)
{
    return QStringLiteral("(map eeprom-read-i (range %1 %2))").arg(first).arg(first + count);
}

// Takes the last parenthesised list, as other console output may come before it. With first 16 and
// count 3, "(7i32 nil -5i32)" stores 7 at 16 and -5 at 18; nil leaves 17 out of the map. A wrong
// number of pieces fails before anything is stored, but a bad piece leaves the earlier ones in
// values.
bool parseEepromReply(const QString &reply, int first, int count, QMap<int, qint32> &values)
{
    const qsizetype open = reply.lastIndexOf(QLatin1Char('('));
    if (open < 0) {
        return false;
    }
    const qsizetype close = reply.indexOf(QLatin1Char(')'), open);
    if (close < 0) {
        return false;
    }
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList pieces = reply.mid(open + 1, close - open - 1).split(space, Qt::SkipEmptyParts);
    if (pieces.size() != count) {
        return false;
    }

    static const QRegularExpression number(QStringLiteral("^(-?\\d+)(i32)?$"));
    for (int i = 0; i < pieces.size(); i++) {
        if (pieces.at(i) == QLatin1String("nil")) {
            continue;
        }
        const QRegularExpressionMatch match = number.match(pieces.at(i));
        if (!match.hasMatch()) {
            return false;
        }
        bool ok = false;
        const qint32 value = match.captured(1).toInt(&ok);
        if (!ok) {
            return false;
        }
        values.insert(first + i, value);
    }
    return true;
}

bool readBoardEeprom(BoardSession *session, QMap<int, qint32> *values)
{
    if (!session || !values) {
        return false;
    }
    auto readBlock = [session, values](int first, int count) {
        const QString reply = runReplCommand(session, eepromReadCommand(first, count), kReplQuietMs, kReplTimeoutMs);
        return parseEepromReply(reply, first, count, *values);
    };

    for (int start = 0; start < kSettingsCount; start += kSettingsBlock) {
        if (readBlock(start, kSettingsBlock)) {
            continue;
        }
        // A block that could not be read whole is tried once more as two halves of eight, which
        // need shorter replies. If either half fails, the whole read fails, though values keeps
        // what was gathered.
        const int half = kSettingsBlock / 2;
        if (!readBlock(start, half) || !readBlock(start + half, half)) {
            return false;
        }
    }
    return true;
}

// Packs as many stores into each command as maxLength allows. Storing 5 at 0 and -3 at 1 takes 58
// characters in one command, so a limit of 50 splits it in two. A single store longer than the
// limit still goes out alone. The closing t makes the command's result t instead of the last
// store's value.
QStringList eepromStoreCommands(const QMap<int, qint32> &values, int maxLength)
{
    const QString prefix = QStringLiteral("(progn");
    const QString suffix = QStringLiteral(" t)");
    QStringList commands;
    QString body;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString item = QStringLiteral(" (eeprom-store-i %1 %2i32)").arg(it.key()).arg(it.value());
        if (!body.isEmpty() && prefix.size() + body.size() + item.size() + suffix.size() > maxLength) {
            commands.append(prefix + body + suffix);
            body.clear();
        }
        body += item;
    }
    if (!body.isEmpty()) {
        commands.append(prefix + body + suffix);
    }
    return commands;
}

// Stops at the first report that says supported; otherwise the last one is returned, and a missing
// entry reads as false.
QVariantMap queryPackageReport(BoardCodeStore *store, int tries)
{
    QVariantMap report;
    for (int i = 0; i < tries; i++) {
        report = store->packageReport(WaitScale::ms(kReportWaitMs));
        if (report.value(QStringLiteral("supported")).toBool()) {
            break;
        }
    }
    return report;
}

// The return value and supported belong together. True means the list is complete, even if empty;
// false with supported set means a part came back with the wrong size; false without it means
// there was no store or no usable report.
bool readInstalledPackages(BoardCodeStore *store, QList<SavedPackage> &packages, bool &supported, int reportTries)
{
    packages.clear();
    supported = false;
    if (!store) {
        return false;
    }

    const QVariantMap report = queryPackageReport(store, reportTries);
    supported = report.value(QStringLiteral("supported")).toBool();
    if (!supported) {
        return false;
    }

    const QVariantList list = report.value(QStringLiteral("packages")).toList();
    for (const QVariant &item : list) {
        const QVariantMap entry = item.toMap();
        SavedPackage package;
        package.name = entry.value(QStringLiteral("name")).toString();
        package.version = entry.value(QStringLiteral("version")).toString();
        package.settingsBase = entry.value(QStringLiteral("settingsBase")).toInt();
        package.settingsCount = entry.value(QStringLiteral("settingsCount")).toInt();

        const uint codeLength = entry.value(QStringLiteral("codeLen")).toUInt();
        if (codeLength != 0) {
            package.code = store->readPackagePart(PackageArea::Code, package.name);
            if (quint64(package.code.size()) != codeLength) {
                return false;
            }
        }
        if (entry.value(QStringLiteral("hasQml")).toBool()) {
            package.qml = store->readPackagePart(PackageArea::Qml, package.name);
            if (quint64(package.qml.size()) != entry.value(QStringLiteral("qmlLen")).toUInt()) {
                return false;
            }
        }
        packages.append(package);
    }
    return true;
}

QByteArray readBoardCodeForBackup(BoardSession *session, BoardCodeStore *store, bool *ok)
{
    bool dummy = false;
    bool &result = ok ? *ok : dummy;

    QList<SavedPackage> packages;
    bool supported = false;
    if (readInstalledPackages(store, packages, supported, 1)) {
        result = true;
        return packages.isEmpty() ? QByteArray() : writePackageBundle(packages);
    }
    // The board does have package lists but they could not be read in full, so falling back to the
    // script would pass off an incomplete backup as a good one.
    if (supported) {
        result = false;
        return QByteArray();
    }

    const QByteArray script = readBoardScript(session, &result);
    // Without a script there is nothing to mistake for a packageless board, so the longer second
    // query is skipped.
    if (!result || script.isEmpty()) {
        return script;
    }
    // A board may have been slow to answer the first report: with a script
    // found, ask again before taking it for one without package lists.
    if (readInstalledPackages(store, packages, supported, 3)) {
        // Here result is already true from the script read; the script is dropped in favour of the
        // packages.
        return packages.isEmpty() ? QByteArray() : writePackageBundle(packages);
    }
    if (supported) {
        result = false;
        return QByteArray();
    }
    return script;
}
