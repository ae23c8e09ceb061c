#pragma once

#include <QtCore/QList>
#include <QtCore/QMessageLogContext>
#include <QtCore/QString>

// The desktop's message handler and the locked queue between it and the
// console pages. The handler runs on whichever thread issued the message; it
// prints the formatted line on standard output at once and queues a copy
// that the main window drains on its own thread.
class ConsoleQueue
{
public:
    struct ConsoleMsg
    {
        QtMsgType msgType = QtDebugMsg;
        QString msgText;
        QString lineText;
        bool isWarning = false;
        QString srcFile;
        int srcLine = 0;
        QString srcFunction;
    };

    struct Drained
    {
        QList<ConsoleMsg> messages;
        qint64 dropped = 0;
    };

    static constexpr int kMaxQueued = 256;
    static constexpr int kMaxMessageChars = 16384;

    // What the process keeps of every message besides the console (the
    // debug log file, the crash report); called outside the queue's lock.
    using Keeper = void (*)(QtMsgType, const QMessageLogContext &, const QString &);
    static void setKeeper(Keeper keeper);

    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
    static void install();
    static Drained drain();

    static QString formatLine(QtMsgType type, const QMessageLogContext &context, const QString &msg);
    // Messages of QML code go to the scripting console, not the debug one.
    static bool isQmlSource(const QString &srcFile);
};

void mainWindowMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
