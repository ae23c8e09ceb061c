#pragma once

#include "commands.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaMethod>
#include <QtCore/QMetaType>
#include <QtCore/QVariantList>

#include <functional>

// The request/reply table driver of the protocol suites. A request row is a
// call on a fresh Commands and the payloads it must hand to the link; a
// reply row is a payload fed to Commands::processPacket and the one signal,
// with its arguments, that it must raise.
//
//     void requests_data()
//     {
//         CommandTable::requestColumns();
//         CommandTable::requestRow("reboot", [](Commands &c) { c.reboot(); }, "1d");
//     }
//     void requests() { CommandTable::checkRequest(); }
//
//     void replies_data()
//     {
//         CommandTable::replyColumns();
//         CommandTable::replyRow("mkdir", "8f01", &Commands::fileMkdirRx, {true});
//     }
//     void replies() { CommandTable::checkReply(); }
class CommandTable
{
public:
    using Request = std::function<void(Commands &)>;

    // What one Commands object hands to the link and refuses for friends.
    struct Log
    {
        explicit Log(Commands *commands);
        QList<QByteArray> sent;
        QList<int> refused;
    };

    // Every payload request hands to the link, from a fresh Commands that
    // forwards to CAN id canId (-1: to the connected board).
    static QList<QByteArray> sentBy(const Request &request, int canId = -1);

    // Columns "request" and "payloads"; a row gives its payload as hex.
    static void requestColumns();
    static void requestRow(const char *name, const Request &request, const char *hexPayload);
    static void requestRow(const char *name, const Request &request, const QList<QByteArray> &payloads);
    // Compares the current row's payloads and, with canId >= 0, those of the
    // same request forwarded to that CAN id, each behind the CAN wrapper.
    static void checkRequest(int canId = -1);

    // Columns "reply", "signal" and "args"; a row gives its reply as hex
    // (spaces allowed).
    static void replyColumns();
    template <typename Signal>
    static void replyRow(const char *name, const char *hexReply, Signal signal, const QVariantList &args)
    {
        addReplyRow(name, QByteArray::fromHex(hexReply), QMetaMethod::fromSignal(signal).methodIndex(), args);
    }
    // The current row's reply raises its signal once, with its arguments.
    static void checkReply();

    // A board's reply to a file-list request: one page of entries.
    static QByteArray fileListPage(bool hasMore, const QList<FILE_LIST_ENTRY> &entries);
    static FILE_LIST_ENTRY fileEntry(const QString &name, int size = 10, bool isDir = false);

private:
    static void addReplyRow(const char *name, const QByteArray &reply, int signalIndex, const QVariantList &args);
};

Q_DECLARE_METATYPE(CommandTable::Request)
