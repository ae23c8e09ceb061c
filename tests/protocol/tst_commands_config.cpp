#include "commands.h"
#include "commandtable.h"

#include <QtCore/QMetaMethod>
#include <QtTest/QtTest>

#include <memory>
#include <vector>

// Configuration requests: the bytes of reads and writes, the guards reads
// share, and the custom index a byte can carry.

using Request = CommandTable::Request;
using Payloads = QList<QByteArray>;

class TestCommandsConfig : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<Payloads>("sent");

        QTest::newRow("motor") << Request([](Commands &c) { c.getMcconf(); }) << Payloads{QByteArray::fromHex("0e")};
        QTest::newRow("motor default") << Request([](Commands &c) { c.getMcconfDefault(); })
                                       << Payloads{QByteArray::fromHex("0f")};
        QTest::newRow("motor stored") << Request([](Commands &c) { c.getMcconfStored(); })
                                      << Payloads{QByteArray::fromHex("0e01")};
        QTest::newRow("app") << Request([](Commands &c) { c.getAppConf(); }) << Payloads{QByteArray::fromHex("11")};
        QTest::newRow("app default") << Request([](Commands &c) { c.getAppConfDefault(); })
                                     << Payloads{QByteArray::fromHex("12")};
        QTest::newRow("app stored") << Request([](Commands &c) { c.getAppConfStored(); })
                                    << Payloads{QByteArray::fromHex("1101")};
        QTest::newRow("custom chunk") << Request([](Commands &c) { c.customConfigGetChunk(2, 100, 300); })
                                      << Payloads{QByteArray::fromHex("5c02000000640000012c")};
        QTest::newRow("custom") << Request([](Commands &c) { c.customConfigGet(3, false); })
                                << Payloads{QByteArray::fromHex("5d03")};
        QTest::newRow("custom default") << Request([](Commands &c) { c.customConfigGet(3, true); })
                                        << Payloads{QByteArray::fromHex("5e03")};
        QTest::newRow("custom stored") << Request([](Commands &c) { c.customConfigGetStored(3); })
                                       << Payloads{QByteArray::fromHex("5d0301")};
        QTest::newRow("over CAN") << Request([](Commands &c) {
            c.setSendCan(true, 5);
            c.getAppConf();
        }) << Payloads{QByteArray::fromHex("220511")};
        // Reads of one kind share a guard.
        QTest::newRow("motor kinds share a guard") << Request([](Commands &c) {
            c.getMcconf();
            c.getMcconfDefault();
            c.getMcconfStored();
            c.getMcconf();
        }) << Payloads{QByteArray::fromHex("0e")};
        QTest::newRow("app kinds share a guard") << Request([](Commands &c) {
            c.getAppConfStored();
            c.getAppConf();
            c.getAppConfDefault();
        }) << Payloads{QByteArray::fromHex("1101")};
        QTest::newRow("custom guard per index") << Request([](Commands &c) {
            c.customConfigGet(0, false);
            c.customConfigGet(0, true);
            c.customConfigGetStored(0);
            c.customConfigGet(1, true);
        }) << Payloads{QByteArray::fromHex("5d00"), QByteArray::fromHex("5e01")};
        QTest::newRow("writes without models") << Request([](Commands &c) {
            c.setMcconf(true);
            c.setAppConf();
            c.setAppConfNoStore();
            c.customConfigSet(0, nullptr);
        }) << Payloads{};
    }

    void requests()
    {
        QFETCH(Request, request);
        QFETCH(Payloads, sent);

        Commands c;
        CommandTable::Log log(&c);
        // A request raises no signal but the one that hands it to the link.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const QMetaObject *mo = c.metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); i++) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal && m != QMetaMethod::fromSignal(&Commands::dataToSend)) {
                spies.push_back(std::make_unique<QSignalSpy>(&c, m));
            }
        }
        request(c);
        QCOMPARE(log.sent, sent);
        for (const auto &spy : spies) {
            QCOMPARE(spy->size(), 0);
        }
    }

    // One byte carries the index; anything else is refused without touching
    // the guard lists.
    void customIndexOutOfRange()
    {
        Commands c;
        CommandTable::Log log(&c);
        const Payloads &out = log.sent;
        for (int index : {-1, 128, 1 << 30}) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("index out of range")));
            c.customConfigGet(index, false);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("index out of range")));
            c.customConfigGetStored(index);
        }
        c.customConfigGetStored(127);
        QCOMPARE(out, Payloads{QByteArray::fromHex("5d7f01")});
    }
};

QTEST_GUILESS_MAIN(TestCommandsConfig)
#include "tst_commands_config.moc"
