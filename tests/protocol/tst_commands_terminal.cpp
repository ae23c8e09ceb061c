#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

#include <functional>

using Request = CommandTable::Request;

// Terminal lines, custom data and plot commands.
class TestCommandsTerminal : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<int>("forwardTo");
        QTest::addColumn<QList<QByteArray>>("sent");

        auto hex = [](const char *h) { return QList<QByteArray>{QByteArray::fromHex(h)}; };

        QTest::newRow("terminal faults") << Request([](Commands &c) { c.sendTerminalCmd(QStringLiteral("faults")); })
                                         << -1 << hex("146661756c7473");
        QTest::newRow("terminal outside latin-1")
            << Request([](Commands &c) { c.sendTerminalCmd(QStringLiteral("a\u20ACb\u00E9")); }) << -1
            << hex("14613f62e9");
        QTest::newRow("terminal empty") << Request([](Commands &c) { c.sendTerminalCmd(QString()); }) << -1
                                        << hex("14");
        QTest::newRow("terminal sync") << Request([](Commands &c) { c.sendTerminalCmdSync(QStringLiteral("hw")); })
                                       << -1 << hex("406877");
        QTest::newRow("terminal forwarded")
            << Request([](Commands &c) { c.sendTerminalCmd(QStringLiteral("hw")); }) << 5 << hex("2205146877");
        QTest::newRow("custom app data") << Request([](Commands &c) {
            c.sendCustomAppData(QByteArray::fromHex("0001ff"));
        }) << -1 << hex("240001ff");
        QTest::newRow("custom app data from buffer") << Request([](Commands &c) {
            unsigned char buf[] = {0x10, 0x00, 0x20};
            c.sendCustomAppData(buf, 3);
        }) << -1 << hex("24100020");
        QTest::newRow("custom app data to 9 while forwarding to 5")
            << Request([](Commands &c) { c.sendCustomAppDataTo(9, QByteArray("x")); }) << 5
            << hex("220924"
                   "78");
        QTest::newRow("custom app data to 0 without forwarding")
            << Request([](Commands &c) { c.sendCustomAppDataTo(0, QByteArray("x")); }) << -1
            << hex("220024"
                   "78");
        QTest::newRow("custom app data to 254")
            << Request([](Commands &c) { c.sendCustomAppDataTo(254, QByteArray()); }) << -1 << hex("22fe24");
        for (int id : {255, -1, 300}) {
            QTest::addRow("custom app data to %d dropped", id)
                << Request([id](Commands &c) { c.sendCustomAppDataTo(id, QByteArray("x")); }) << 5
                << QList<QByteArray>();
        }
        QTest::newRow("custom hw data") << Request([](Commands &c) { c.sendCustomHwData(QByteArray::fromHex("abcd")); })
                                        << -1 << hex("77abcd");
        QTest::newRow("local plot calls send nothing") << Request([](Commands &c) {
            c.emitPlotInit(QStringLiteral("t"), QStringLiteral("v"));
            c.emitPlotAddGraph(QStringLiteral("g"));
            c.emitPlotSetGraph(1);
            c.emitPlotData(1.5, 2.5);
        }) << -1 << QList<QByteArray>();
    }

    void requests()
    {
        QFETCH(Request, request);
        QFETCH(int, forwardTo);
        QFETCH(QList<QByteArray>, sent);

        QCOMPARE(CommandTable::sentBy(request, forwardTo), sent);
    }

    void printKeepsEveryByte()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::printReceived);
        c.processPacket(QByteArray::fromHex("15") + QByteArray("caf\xe9\0x\n", 7));
        QCOMPARE(spy.size(), 1);
        const QString text = spy.at(0).at(0).toString();
        QCOMPARE(text.size(), 7);
        QCOMPARE(text, QString(QStringLiteral("caf\u00E9") + QChar(0) + QStringLiteral("x\n")));
    }

    void customDataReplies_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("app data") << 36 << QByteArray::fromHex("00ff0010");
        QTest::newRow("app data empty") << 36 << QByteArray();
        QTest::newRow("hw data") << 119 << QByteArray::fromHex("0102");
        QTest::newRow("hw data empty") << 119 << QByteArray();
    }

    void customDataReplies()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, body);

        Commands c;
        QSignalSpy app(&c, &Commands::customAppDataReceived);
        QSignalSpy hw(&c, &Commands::customHwDataReceived);
        c.processPacket(QByteArray(1, char(id)) + body);
        QSignalSpy &hit = id == 36 ? app : hw;
        QSignalSpy &miss = id == 36 ? hw : app;
        QCOMPARE(hit.size(), 1);
        QCOMPARE(hit.at(0).at(0).toByteArray(), body);
        QCOMPARE(miss.size(), 0);
    }

    // Plot messages from the controller and the script's local calls reach
    // the same signals with the same values.
    void plotReplies()
    {
        Commands c;
        QSignalSpy init(&c, &Commands::plotInitReceived);
        QSignalSpy data(&c, &Commands::plotDataReceived);
        QSignalSpy add(&c, &Commands::plotAddGraphReceived);
        QSignalSpy set(&c, &Commands::plotSetGraphReceived);

        c.processPacket(QByteArray::fromHex("4b") + QByteArray("Time\0Speed\0", 11));
        c.processPacket(QByteArray::fromHex("4c3fc0000040200000"));
        c.processPacket(QByteArray::fromHex("4d") + QByteArray("rpm\0", 4));
        c.processPacket(QByteArray::fromHex("4e80"));
        c.processPacket(QByteArray::fromHex("4eff"));
        c.processPacket(QByteArray::fromHex("4e02"));

        QCOMPARE(init.size(), 1);
        QCOMPARE(init.at(0).at(0).toString(), QStringLiteral("Time"));
        QCOMPARE(init.at(0).at(1).toString(), QStringLiteral("Speed"));
        QCOMPARE(data.size(), 1);
        QCOMPARE(data.at(0).at(0).toDouble(), 1.5);
        QCOMPARE(data.at(0).at(1).toDouble(), 2.5);
        QCOMPARE(add.at(0).at(0).toString(), QStringLiteral("rpm"));
        QCOMPARE(set.size(), 3);
        QCOMPARE(set.at(0).at(0).toInt(), -128);
        QCOMPARE(set.at(1).at(0).toInt(), -1);
        QCOMPARE(set.at(2).at(0).toInt(), 2);

        c.emitPlotInit(QStringLiteral("x"), QStringLiteral("y"));
        c.emitPlotData(1.5, 2.5);
        c.emitPlotAddGraph(QStringLiteral("g"));
        c.emitPlotSetGraph(-3);
        QCOMPARE(init.last().at(0).toString(), QStringLiteral("x"));
        QCOMPARE(init.last().at(1).toString(), QStringLiteral("y"));
        QCOMPARE(data.last().at(0).toDouble(), 1.5);
        QCOMPARE(data.last().at(1).toDouble(), 2.5);
        QCOMPARE(add.last().at(0).toString(), QStringLiteral("g"));
        QCOMPARE(set.last().at(0).toInt(), -3);
    }

    void shortPlotRepliesGiveEmptyValues()
    {
        Commands c;
        QSignalSpy init(&c, &Commands::plotInitReceived);
        QSignalSpy data(&c, &Commands::plotDataReceived);
        QSignalSpy set(&c, &Commands::plotSetGraphReceived);

        c.processPacket(QByteArray::fromHex("4b"));
        c.processPacket(QByteArray::fromHex("4c3fc0"));
        c.processPacket(QByteArray::fromHex("4e"));

        QCOMPARE(init.size(), 1);
        QVERIFY(init.at(0).at(0).toString().isEmpty());
        QVERIFY(init.at(0).at(1).toString().isEmpty());
        QCOMPARE(data.size(), 1);
        QCOMPARE(data.at(0).at(0).toDouble(), 0.0);
        QCOMPARE(data.at(0).at(1).toDouble(), 0.0);
        QCOMPARE(set.at(0).at(0).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCommandsTerminal)
#include "tst_commands_terminal.moc"
