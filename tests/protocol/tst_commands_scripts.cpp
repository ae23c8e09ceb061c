#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

#include <functional>

using Request = CommandTable::Request;

// Script and QML-interface transfers, the script statistics and the erase state.
class TestCommandsScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<LISP_STATS>(); }

    void requests_data()
    {
        CommandTable::requestColumns();
        auto row = [](const char *name, Request r, const char *hex) { CommandTable::requestRow(name, r, hex); };

        row(
            "qml hw get", [](Commands &c) { c.qmlUiHwGet(100, 200); },
            "75"
            "00000064"
            "000000c8");
        row(
            "qml app get", [](Commands &c) { c.qmlUiAppGet(-1, 0); },
            "76"
            "ffffffff"
            "00000000");
        row(
            "qml erase", [](Commands &c) { c.qmlUiErase(4096); }, "7800001000");
        row(
            "qml write", [](Commands &c) { c.qmlUiWrite(QByteArray("ab"), 0x10); },
            "79"
            "00000010"
            "6162");
        row(
            "qml write high offset", [](Commands &c) { c.qmlUiWrite(QByteArray(), 0xFFFFFFF0u); },
            "79"
            "fffffff0");
        row(
            "lisp read", [](Commands &c) { c.lispReadCode(512, 1024); },
            "82"
            "00000200"
            "00000400");
        row(
            "lisp write", [](Commands &c) { c.lispWriteCode(QByteArray::fromHex("00ff"), 7); },
            "83"
            "00000007"
            "00ff");
        row(
            "lisp erase", [](Commands &c) { c.lispEraseCode(-1); }, "84ffffffff");
        row(
            "lisp run", [](Commands &c) { c.lispSetRunning(true); }, "8501");
        row(
            "lisp stop", [](Commands &c) { c.lispSetRunning(false); }, "8500");
        row(
            "lisp stats all", [](Commands &c) { c.lispGetStats(true); }, "8601");
        row(
            "lisp stats", [](Commands &c) { c.lispGetStats(false); }, "8600");
        row(
            "repl", [](Commands &c) { c.lispSendReplCmd(QStringLiteral("(+ 1 2)")); },
            "8a"
            "282b2031203229"
            "00");
        row(
            "stream code", [](Commands &c) { c.lispStreamCode(QByteArray("(x)"), 0x100, 0xFFFFFFFFu, -1); },
            "8b"
            "00000100"
            "ffffffff"
            "ff"
            "287829");
        row(
            "stream code mode 5", [](Commands &c) { c.lispStreamCode(QByteArray(), 0, 3, 5); },
            "8b"
            "00000000"
            "00000003"
            "05");
    }

    void requests() { CommandTable::checkRequest(); }

    void lispStatsGuard()
    {
        Commands c;
        int sent = 0;
        connect(&c, &Commands::dataToSend, this, [&](QByteArray &) { sent++; });

        c.lispGetStats(true);
        c.lispGetStats(true);
        QCOMPARE(sent, 1);

        c.processPacket(QByteArray::fromHex("86"));
        c.lispGetStats(false);
        QCOMPARE(sent, 2);

        // Unanswered, the guard frees itself after its time-out.
        QTRY_VERIFY_WITH_TIMEOUT((c.lispGetStats(false), sent == 3), 5000);
    }

    void eraseState()
    {
        Commands c;
        QSignalSpy qmlRes(&c, &Commands::eraseQmluiResReceived);
        QSignalSpy lispRes(&c, &Commands::lispEraseCodeRx);
        QVERIFY(!c.isEraseInProgress());

        c.qmlUiErase(4096);
        QVERIFY(c.isEraseInProgress());
        c.processPacket(QByteArray::fromHex("7801"));
        QCOMPARE(qmlRes.size(), 1);
        QCOMPARE(qmlRes.at(0).at(0).toBool(), true);
        QVERIFY(!c.isEraseInProgress());

        c.lispEraseCode(100);
        QVERIFY(c.isEraseInProgress());
        c.processPacket(QByteArray::fromHex("8400"));
        QCOMPARE(lispRes.at(0).at(0).toBool(), false);
        QVERIFY(!c.isEraseInProgress());

        // A reply to either kind of erase ends the state for both.
        c.qmlUiErase(10);
        c.processPacket(QByteArray::fromHex("8401"));
        QVERIFY(!c.isEraseInProgress());
    }

    // The timer runs even when the send step drops the request.
    void eraseStateWhenDropped()
    {
        Commands c;
        int sent = 0;
        connect(&c, &Commands::dataToSend, this, [&](QByteArray &) { sent++; });
        c.setLimitedMode(true);
        c.lispEraseCode(100);
        QCOMPARE(sent, 0);
        QVERIFY(c.isEraseInProgress());
    }

    void okReplies_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("ok");

        QTest::newRow("qml erase ok") << QByteArray::fromHex("7801") << true;
        QTest::newRow("qml erase empty") << QByteArray::fromHex("78") << false;
        QTest::newRow("lisp erase 2") << QByteArray::fromHex("8402") << true;
        QTest::newRow("lisp erase empty") << QByteArray::fromHex("84") << false;
        QTest::newRow("run ok") << QByteArray::fromHex("8501ff") << true;
        QTest::newRow("run failed") << QByteArray::fromHex("8500") << false;
        QTest::newRow("run empty") << QByteArray::fromHex("85") << false;
    }

    void okReplies()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, ok);

        Commands c;
        QSignalSpy qml(&c, &Commands::eraseQmluiResReceived);
        QSignalSpy lisp(&c, &Commands::lispEraseCodeRx);
        QSignalSpy run(&c, &Commands::lispRunningResRx);
        c.processPacket(payload);
        QCOMPARE(qml.size() + lisp.size() + run.size(), 1);
        QSignalSpy &hit = qml.size() ? qml : (lisp.size() ? lisp : run);
        QCOMPARE(hit.at(0).at(0).toBool(), ok);
    }

    void readReplies_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("len");
        QTest::addColumn<int>("ofs");
        QTest::addColumn<QByteArray>("data");

        QTest::newRow("hw full") << QByteArray::fromHex("75"
                                                        "00001000"
                                                        "00000200"
                                                        "aabbcc")
                                 << 4096 << 512 << QByteArray::fromHex("aabbcc");
        QTest::newRow("hw two bytes only") << QByteArray::fromHex("75"
                                                                  "1234")
                                           << 0 << 0 << QByteArray::fromHex("1234");
        QTest::newRow("hw length only") << QByteArray::fromHex("75"
                                                               "00000010"
                                                               "0102")
                                        << 16 << 0 << QByteArray::fromHex("0102");
        QTest::newRow("app") << QByteArray::fromHex("76"
                                                    "00000004"
                                                    "00000000"
                                                    "01020304")
                             << 4 << 0 << QByteArray::fromHex("01020304");
        QTest::newRow("lisp") << QByteArray::fromHex("82"
                                                     "ffffffff"
                                                     "00000008")
                              << -1 << 8 << QByteArray();
    }

    void readReplies()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, len);
        QFETCH(int, ofs);
        QFETCH(QByteArray, data);

        Commands c;
        QSignalSpy hw(&c, &Commands::qmluiHwRx);
        QSignalSpy app(&c, &Commands::qmluiAppRx);
        QSignalSpy lisp(&c, &Commands::lispReadCodeRx);
        c.processPacket(payload);

        const int id = quint8(payload.at(0));
        QSignalSpy &hit = id == 117 ? hw : (id == 118 ? app : lisp);
        QCOMPARE(hw.size() + app.size() + lisp.size(), 1);
        QCOMPARE(hit.size(), 1);
        QCOMPARE(hit.at(0).at(0).toInt(), len);
        QCOMPARE(hit.at(0).at(1).toInt(), ofs);
        QCOMPARE(hit.at(0).at(2).toByteArray(), data);
    }

    void writeAndStreamReplies()
    {
        Commands c;
        QSignalSpy qml(&c, &Commands::writeQmluiResReceived);
        QSignalSpy lisp(&c, &Commands::lispWriteCodeRx);
        QSignalSpy stream(&c, &Commands::lispStreamCodeRx);

        c.processPacket(QByteArray::fromHex("79"
                                            "01"
                                            "fffffff0"));
        c.processPacket(QByteArray::fromHex("83"
                                            "00"));
        c.processPacket(QByteArray::fromHex("8b"
                                            "80000000"
                                            "fffd"));

        QCOMPARE(qml.size(), 1);
        QCOMPARE(qml.at(0).at(0).toBool(), true);
        QCOMPARE(qml.at(0).at(1).toUInt(), 0xFFFFFFF0u);
        QCOMPARE(lisp.size(), 1);
        QCOMPARE(lisp.at(0).at(0).toBool(), false);
        QCOMPARE(lisp.at(0).at(1).toUInt(), 0u);
        QCOMPARE(stream.size(), 1);
        QCOMPARE(stream.at(0).at(0).toUInt(), 0x80000000u);
        QCOMPARE(stream.at(0).at(1).value<short>(), short(-3));
    }

    void lispStats_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<double>>("uses");
        QTest::addColumn<QString>("ctx");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<double>>("values");

        const QByteArray uses = QByteArray::fromHex("ff38"
                                                    "0064"
                                                    "1388"
                                                    "0001");
        const QList<double> usesDec{-2.0, 1.0, 50.0, 0.01};

        QTest::newRow("no bindings") << uses + QByteArray("main\0", 5) << usesDec << "main" << QStringList()
                                     << QList<double>();
        QTest::newRow("two bindings") << uses + QByteArray("ctx\0speed\0", 10) + QByteArray::fromHex("41200000")
                + QByteArray("n\0", 2) + QByteArray::fromHex("bf800000")
                                      << usesDec << "ctx" << QStringList{"speed", "n"} << QList<double>{10.0, -1.0};
        // A name followed by too few bytes for its value: the rest becomes
        // further names with the value 0, and decoding still ends.
        QTest::newRow("value cut short") << uses + QByteArray("\0a\0", 3) + QByteArray::fromHex("4120") << usesDec << ""
                                         << QStringList{"a", "A "} << QList<double>{0.0, 0.0};
        QTest::newRow("stops early") << QByteArray::fromHex("0064") << QList<double>{1.0, 0.0, 0.0, 0.0} << ""
                                     << QStringList() << QList<double>();
    }

    void lispStats()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<double>, uses);
        QFETCH(QString, ctx);
        QFETCH(QStringList, names);
        QFETCH(QList<double>, values);

        Commands c;
        QList<int> order;
        connect(&c, &Commands::lispStatsRxMap, this, [&] { order.append(1); });
        connect(&c, &Commands::lispStatsRx, this, [&] { order.append(2); });
        QSignalSpy mapSpy(&c, &Commands::lispStatsRxMap);
        QSignalSpy recSpy(&c, &Commands::lispStatsRx);
        c.processPacket(QByteArray::fromHex("86") + body);

        QCOMPARE(order, (QList<int>{1, 2}));
        const auto rec = recSpy.at(0).at(0).value<LISP_STATS>();
        const QVariantMap map = mapSpy.at(0).at(0).toMap();

        QCOMPARE((QList<double>{rec.cpu_use, rec.heap_use, rec.mem_use, rec.stack_use}), uses);
        QCOMPARE((QList<double>{map["cpu_use"].toDouble(), map["heap_use"].toDouble(), map["mem_use"].toDouble(),
                                map["stack_use"].toDouble()}),
                 uses);
        QCOMPARE(rec.done_ctx_r, ctx);
        QCOMPARE(map["done_ctx_r"].toString(), ctx);

        QVERIFY(map.contains("globals"));
        const QVariantList globals = map["globals"].toList();
        QCOMPARE(globals.size(), names.size());
        QCOMPARE(rec.number_bindings.size(), names.size());
        for (int i = 0; i < names.size(); i++) {
            QCOMPARE(rec.number_bindings.at(i).first, names.at(i));
            QCOMPARE(rec.number_bindings.at(i).second, values.at(i));
            QCOMPARE(globals.at(i).toMap()["name"].toString(), names.at(i));
            QCOMPARE(globals.at(i).toMap()["value"].toDouble(), values.at(i));
        }
    }

    void lispPrint()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::lispPrintReceived);
        c.processPacket(QByteArray::fromHex("87"
                                            "6869"
                                            "00"));
        c.processPacket(QByteArray::fromHex("87"
                                            "e9"));
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QString(QStringLiteral("hi") + QChar(0)));
        QCOMPARE(spy.at(1).at(0).toString(), QString(QChar(0xE9)));
    }
};

QTEST_GUILESS_MAIN(TestCommandsScripts)
#include "tst_commands_scripts.moc"
