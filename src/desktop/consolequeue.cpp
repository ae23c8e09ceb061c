/*
 * Takes Qt's log messages once install() has run and passes each on to a bounded queue, to
 * standard output unless TerminalNotes::logOnly holds it back, and to the keeper when one is set.
 * handler() can run on several threads at once, so the queue and its drop count share one mutex,
 * while the keeper is an atomic pointer. drain() takes messages and count together, which makes
 * room for new ones.
 */
#include "consolequeue.h"

#include "terminalnotes.h"
#include "terminaltext.h"

#include <QtCore/QMutex>

#include <atomic>
#include <cstdio>

namespace {

QMutex consoleMutex;
QList<ConsoleQueue::ConsoleMsg> consoleQueue;
qint64 consoleDropped = 0;
std::atomic<ConsoleQueue::Keeper> gKeeper{nullptr};

QString typeText(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DEBUG");
    case QtWarningMsg:
        return QStringLiteral("WARNING");
    case QtCriticalMsg:
        return QStringLiteral("CRITICAL");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    default:
        return QString();
    }
}

}

void ConsoleQueue::setKeeper(Keeper keeper)
{
    gKeeper = keeper;
}

QString ConsoleQueue::formatLine(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    return QStringLiteral("%1 (%2:%3 %4): %5")
        .arg(typeText(type), QString::fromUtf8(context.file), QString::number(context.line),
             QString::fromUtf8(context.function), msg);
}

bool ConsoleQueue::isQmlSource(const QString &srcFile)
{
    return srcFile.contains(QLatin1String("qrc:/res/qml/myCode"))
        || srcFile.contains(QLatin1String("qrc:/res/qml/DynamicLoader"))
        || srcFile.contains(QLatin1String("qrc:/res/qml/MainLoader"))
        || srcFile.toLower().endsWith(QLatin1String(".qml"));
}

void ConsoleQueue::handler(QtMsgType type, const QMessageLogContext &context, const QString &raw)
{
    const QString msg = TerminalText::printableMessage(raw);
    ConsoleMsg entry;
    entry.msgType = type;
    entry.msgText = msg.size() > kMaxMessageChars ? msg.left(kMaxMessageChars) : msg;
    entry.lineText = formatLine(type, context, entry.msgText);
    entry.isWarning = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    entry.srcFile = QString::fromUtf8(context.file);
    entry.srcLine = context.line;
    entry.srcFunction = QString::fromUtf8(context.function);

    // The terminal gets the message as a user reads it; where it was raised
    // stays in the console's line and the debug log.
    const QByteArray out = entry.msgText.toLocal8Bit();
    // A fatal message reaches the keeper uncut and without its source location; the others go as
    // the formatted line, whose message text is cut at 16384 characters.
    const QString kept = type == QtFatalMsg ? msg : entry.lineText;

    // The append moves entry away, so out and kept are built before it. Output and keeper run
    // after the unlock, so slow writing makes no other thread wait for the queue.
    consoleMutex.lock();
    // With 256 messages waiting, the new one is counted and discarded, so the oldest survive until
    // drain().
    if (consoleQueue.size() > kMaxQueued - 1) {
        ++consoleDropped;
    } else {
        consoleQueue.append(std::move(entry));
    }
    consoleMutex.unlock();

    if (!TerminalNotes::logOnly(type, context, msg)) {
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    if (const Keeper keep = gKeeper.load()) {
        keep(type, context, kept);
    }
}

void ConsoleQueue::install()
{
    qInstallMessageHandler(&mainWindowMessageHandler);
}

ConsoleQueue::Drained ConsoleQueue::drain()
{
    Drained taken;
    consoleMutex.lock();
    // Swapping with a fresh list empties the queue without copying messages, which keeps the lock
    // short.
    taken.messages.swap(consoleQueue);
    taken.dropped = consoleDropped;
    consoleDropped = 0;
    consoleMutex.unlock();
    return taken;
}

void mainWindowMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    ConsoleQueue::handler(type, context, msg);
}
