#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

#include <functional>

using Request = CommandTable::Request;

class TestCommandsFiles : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        CommandTable::requestColumns();
        auto row = [](const char *name, Request r, const char *hex) { CommandTable::requestRow(name, r, hex); };
        row(
            "list first page", [](Commands &c) { c.fileList("/logs", ""); }, "8c2f6c6f67730000");
        row(
            "list next page", [](Commands &c) { c.fileList("/logs", "a.txt"); }, "8c2f6c6f677300612e74787400");
        row(
            "read", [](Commands &c) { c.fileRead("/f", 384); }, "8d2f660000000180");
        row(
            "write", [](Commands &c) { c.fileWrite("/f", 0, 1000, QByteArray::fromHex("aabb")); },
            "8e2f660000000000000003e8aabb");
        row(
            "mkdir", [](Commands &c) { c.fileMkdir("/d"); }, "8f2f6400");
        row(
            "remove", [](Commands &c) { c.fileRemove("/d"); }, "902f6400");
    }

    void requests() { CommandTable::checkRequest(); }

    void replies_data()
    {
        CommandTable::replyColumns();

        auto row = [](const char *name, const char *hex, auto signal, const QVariantList &args) {
            CommandTable::replyRow(name, hex, signal, args);
        };
        row("read", "8d0000001000000020aabb", &Commands::fileReadRx, {16, 32, QByteArray::fromHex("aabb")});
        row("read refused", "8d00000000ffffffff", &Commands::fileReadRx, {0, -1, QByteArray()});
        row("write", "8e0000018001", &Commands::fileWriteRx, {384, true});
        row("write refused", "8e0000000000", &Commands::fileWriteRx, {0, false});
        row("mkdir", "8f01", &Commands::fileMkdirRx, {true});
        row("remove", "9000", &Commands::fileRemoveRx, {false});
    }

    void replies() { CommandTable::checkReply(); }

    void listReply()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::fileListRx);
        c.processPacket(CommandTable::fileListPage(
            true, {CommandTable::fileEntry("a.txt", 300), CommandTable::fileEntry("logs", 0, true)}));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        const auto files = spy.at(0).at(1).value<QList<FILE_LIST_ENTRY>>();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(0).name, QStringLiteral("a.txt"));
        QCOMPARE(files.at(0).size, 300);
        QCOMPARE(files.at(0).isDir, false);
        QCOMPARE(files.at(1).name, QStringLiteral("logs"));
        QCOMPARE(files.at(1).isDir, true);

        // A stray byte at the end still ends the entry loop.
        c.processPacket(CommandTable::fileListPage(false, {CommandTable::fileEntry("x")}) + QByteArray(1, '\x01'));
        QCOMPARE(spy.at(1).at(1).value<QList<FILE_LIST_ENTRY>>().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCommandsFiles)
#include "tst_commands_files.moc"
