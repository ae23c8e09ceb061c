#include "commandtable.h"

#include "kbytearray.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

CommandTable::Log::Log(Commands *commands)
{
    QObject::connect(commands, &Commands::dataToSend, commands, [this](QByteArray &d) { sent.append(d); });
    QObject::connect(commands, &Commands::refusedForFriend, commands, [this](int id) { refused.append(id); });
}

QList<QByteArray> CommandTable::sentBy(const Request &request, int canId)
{
    Commands c;
    if (canId >= 0) {
        c.setSendCan(true, canId);
    }
    Log log(&c);
    request(c);
    return log.sent;
}

void CommandTable::requestColumns()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QList<QByteArray>>("payloads");
}

void CommandTable::requestRow(const char *name, const Request &request, const char *hexPayload)
{
    requestRow(name, request, QList<QByteArray>{QByteArray::fromHex(hexPayload)});
}

void CommandTable::requestRow(const char *name, const Request &request, const QList<QByteArray> &payloads)
{
    QTest::newRow(name) << request << payloads;
}

void CommandTable::checkRequest(int canId)
{
    QFETCH(Request, request);
    QFETCH(QList<QByteArray>, payloads);

    QCOMPARE(sentBy(request), payloads);
    if (canId < 0) {
        return;
    }

    QList<QByteArray> wrapped;
    for (const QByteArray &p : std::as_const(payloads)) {
        wrapped.append(QByteArray(1, char(COMM_FORWARD_CAN)) + char(canId) + p);
    }
    QCOMPARE(sentBy(request, canId), wrapped);
}

void CommandTable::replyColumns()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QVariantList>("args");
}

void CommandTable::addReplyRow(const char *name, const QByteArray &reply, int signalIndex, const QVariantList &args)
{
    QTest::newRow(name) << reply << signalIndex << args;
}

void CommandTable::checkReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, signal);
    QFETCH(QVariantList, args);

    Commands c;
    const QMetaMethod method = c.metaObject()->method(signal);
    QVERIFY(method.methodType() == QMetaMethod::Signal);
    QSignalSpy spy(&c, method);
    c.processPacket(reply);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0), args);
}

QByteArray CommandTable::fileListPage(bool hasMore, const QList<FILE_LIST_ENTRY> &entries)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_LIST);
    vb.appendUint8(hasMore);
    for (const FILE_LIST_ENTRY &e : entries) {
        vb.appendUint8(e.isDir);
        vb.appendInt32(e.size);
        vb.appendString(e.name);
    }
    return vb;
}

FILE_LIST_ENTRY CommandTable::fileEntry(const QString &name, int size, bool isDir)
{
    FILE_LIST_ENTRY e;
    e.name = name;
    e.size = size;
    e.isDir = isDir;
    return e;
}
