#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

#include <functional>

using Request = CommandTable::Request;

class TestCommandsSwd : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        CommandTable::requestColumns();
        auto row = [](const char *name, Request r, const char *hex) { CommandTable::requestRow(name, r, hex); };
        row(
            "connect", [](Commands &c) { c.bmConnect(); }, "42");
        row(
            "erase", [](Commands &c) { c.bmEraseFlashAll(); }, "43");
        row(
            "write", [](Commands &c) { c.bmWriteFlash(0x08000000, QByteArray::fromHex("aabb")); }, "4408000000aabb");
        row(
            "write lzo", [](Commands &c) { c.bmWriteFlashLzo(0x1000, 1024, QByteArray::fromHex("aabb")); },
            "53000010000400aabb");
        row(
            "reboot", [](Commands &c) { c.bmReboot(); }, "45");
        row(
            "disconnect", [](Commands &c) { c.bmDisconnect(); }, "46");
        row(
            "default pins", [](Commands &c) { c.bmMapPinsDefault(); }, "47");
        row(
            "nrf5x pins", [](Commands &c) { c.bmMapPinsNrf5x(); }, "48");
        row(
            "read", [](Commands &c) { c.bmReadMem(0x08000000, 256); }, "50080000000100");
    }

    void requests() { CommandTable::checkRequest(); }

    void replies_data()
    {
        CommandTable::replyColumns();

        auto row = [](const char *name, const char *hex, auto signal, const QVariantList &args) {
            CommandTable::replyRow(name, hex, signal, args);
        };
        row("connect, negative code", "42fffe", &Commands::bmConnRes, {-2});
        row("erase", "430001", &Commands::bmEraseFlashAllRes, {1});
        row("write", "440000", &Commands::bmWriteFlashRes, {0});
        row("lzo write answers as write", "530005", &Commands::bmWriteFlashRes, {5});
        row("reboot", "457fff", &Commands::bmRebootRes, {32767});
        row("truncated result reads 0", "45ff", &Commands::bmRebootRes, {0});
        row("disconnect", "46", &Commands::ackReceived, {QStringLiteral("COMM_BM_DISCONNECT OK")});
        row("default pins, any non-zero", "470002", &Commands::bmMapPinsDefaultRes, {true});
        row("default pins failed", "470000", &Commands::bmMapPinsDefaultRes, {false});
        row("nrf5x pins", "48ffff", &Commands::bmMapPinsNrf5xRes, {true});
        row("read", "500000aabbcc", &Commands::bmReadMemRes, {0, QByteArray::fromHex("aabbcc")});
        row("read error", "50fffb", &Commands::bmReadMemRes, {-5, QByteArray()});
    }

    void replies() { CommandTable::checkReply(); }
};

QTEST_GUILESS_MAIN(TestCommandsSwd)
#include "tst_commands_swd.moc"
