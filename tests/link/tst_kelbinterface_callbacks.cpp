/*
 * Drives KelbInterface directly, with no board connected, and compares what it returns and which
 * signals it emits. The static helpers are called with plain values, while the other tests build
 * their own KelbInterface and catch its signals through lambdas or QSignalSpy. Qt Test runs the
 * private slots one after another with init() before each, so the one member they share, the
 * settings store, is replaced every time.
 */
#include "kelbinterface.h"
#include "kelbtestenv.h"

#include <QtTest/QtTest>

#include <memory>

// The reactions the long board operations wait on, the realtime log row and
// the message channel.
class TestKelbInterfaceCallbacks : public QObject
{
    Q_OBJECT

private:
    // QTemporaryDir deletes its directory when destroyed, so a member has to hold it while a test
    // runs; a local in init() would be gone before the test body started.
    std::unique_ptr<QTemporaryDir> mStore;

private slots:
    void init() { mStore = kelbtest::freshSettings(); }

    // A reply may lie slightly below the requested chunk: 394 passes for 400, but 200 does not.
    // Zero passes for chunk 3 and fails for 400, so it is no wildcard. Without an offset the
    // number is not held against the chunk, and 200 passes for 400.
    void chunkReplyFilter_data()
    {
        QTest::addColumn<uint>("chunk");
        QTest::addColumn<bool>("hasOffset");
        QTest::addColumn<uint>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0 / 0") << 0u << true << 0u << true;
        QTest::newRow("3 / 0") << 3u << true << 0u << true;
        QTest::newRow("3 / 3") << 3u << true << 3u << true;
        QTest::newRow("400 / 400") << 400u << true << 400u << true;
        QTest::newRow("400 / 394") << 400u << true << 394u << true;
        QTest::newRow("400 / 200") << 400u << true << 200u << false;
        QTest::newRow("400 / 0") << 400u << true << 0u << false;
        QTest::newRow("no offset") << 400u << false << 200u << true;
    }

    void chunkReplyFilter()
    {
        QFETCH(uint, chunk);
        QFETCH(bool, hasOffset);
        QFETCH(uint, reply);
        QFETCH(bool, accepted);
        // The expected message must be registered before the call. Qt Test fails the row if it
        // never arrives, so rejected rows also prove that the refusal is logged with the reply's
        // number.
        if (!accepted) {
            QTest::ignoreMessage(
                QtDebugMsg, qPrintable(QStringLiteral("Ignoring a chunk reply for another address: %1").arg(reply)));
        }
        QCOMPARE(KelbInterface::chunkReplyMatches(chunk, hasOffset, reply), accepted);
    }

    // Repeats are stored once; a chunk that would leave a hole, or run past
    // the announced total, is not stored at all.
    void customConfigChunks()
    {
        KelbInterface::CustomConfigChunks c;
        QVERIFY(c.add(2, 10, 0, QByteArray("abcd")));
        QVERIFY(!c.add(2, 10, 0, QByteArray("abcd")));
        // Only 4 bytes are held, so a chunk at offset 8 would leave bytes 4 to 7 unfilled.
        QVERIFY(!c.add(2, 10, 8, QByteArray("ij")));
        // 4 + 7 = 11 bytes would pass the total of 10. The chunk is refused whole, not cut to fit,
        // which is why complete() is still false below.
        QVERIFY(!c.add(2, 10, 4, QByteArray("efghijk")));
        QVERIFY(!c.complete());
        QVERIFY(c.add(2, 10, 4, QByteArray("efghij")));
        QVERIFY(c.complete());
        QCOMPARE(c.data, QByteArray("abcdefghij"));
        QCOMPARE(c.confInd, 2);

        KelbInterface::CustomConfigChunks hostile;
        // One over the length limit, a negative length and a negative offset are each refused
        // before anything is stored, so data stays empty.
        QVERIFY(!hostile.add(0, KelbInterface::kMaxCustomConfigLen + 1, 0, QByteArray("x")));
        QVERIFY(!hostile.add(0, -5, 0, QByteArray("x")));
        QVERIFY(!hostile.add(0, 10, -1, QByteArray("x")));
        QVERIFY(hostile.data.isEmpty());
    }

    // The order of the two bytes decides: 00 01 is kept and 01 00 is not. An empty array is
    // refused too.
    void packageInfoKept()
    {
        QVERIFY(KelbInterface::keepPackageInfo(QByteArray::fromHex("0001")));
        QVERIFY(!KelbInterface::keepPackageInfo(QByteArray::fromHex("0100")));
        QVERIFY(!KelbInterface::keepPackageInfo(QByteArray()));
    }

    // Records signals and the continuation in one list, so their relative order is checked and not
    // just their presence. Sender and receiver live in the same thread, so each lambda runs inside
    // the emit.
    void restoreVerdict()
    {
        KelbInterface k;
        k.setSkipTestNotice(true);
        QStringList order;
        connect(&k, &KelbInterface::statusMessage, this,
                [&](QString, bool) { order.append(QStringLiteral("status")); });
        connect(&k, &KelbInterface::messageDialog, this,
                [&](QString title, QString, bool, bool) { order.append(title); });
        connect(&k, &KelbInterface::configRestoreVerified, this, [&](bool ok, QString, QStringList) {
            order.append(ok ? QStringLiteral("verified") : QStringLiteral("unverified"));
        });

        // The continuation runs last after either verdict. Success reports through a status
        // message, failure through a dialog, and configRestoreVerified follows the report in both
        // cases.
        k.configRestoreVerdict(true, QStringLiteral("fine"), {}, [&]() { order.append(QStringLiteral("next")); });
        k.configRestoreVerdict(false, QStringLiteral("off"), {QStringLiteral("a")},
                               [&]() { order.append(QStringLiteral("next")); });
        QCOMPARE(order,
                 (QStringList{QStringLiteral("status"), QStringLiteral("verified"), QStringLiteral("next"),
                              QStringLiteral("Restore not confirmed"), QStringLiteral("unverified"),
                              QStringLiteral("next")}));
    }

    // Pins the row's layout by column index, so adding, dropping or moving a column breaks this
    // test. An invalid QDateTime stands for a group of values that was not received.
    void realtimeLogRow()
    {
        MC_VALUES v;
        v.v_in = 48.25;
        v.current_motor = 0.0000001;
        v.rpm = 1234567.0;
        v.tachometer = -12;
        v.fault_code = mc_fault_code(3);
        v.kelb_id = 17;
        v.pas_cadence = 1.5;
        v.pas_flags = 5;
        const QDateTime now(QDate(2024, 1, 2), QTime(1, 2, 3, 4));

        QString row = KelbInterface::realtimeLogRow(v, now, SETUP_VALUES(), QDateTime(), IMU_VALUES(), QDateTime());
        QVERIFY(row.endsWith(QStringLiteral(";\n")));
        // The row ends in a separator and a newline; without chopping both, split() would yield an
        // extra last column.
        QStringList cols = row.chopped(2).split(QLatin1Char(';'));
        QCOMPARE(cols.size(), 61);
        // Milliseconds since midnight: 01:02:03.004 is 3723 s * 1000 + 4.
        QCOMPARE(cols.at(0), QStringLiteral("3723004"));
        QCOMPARE(cols.at(1), QStringLiteral("48.25"));
        // These columns use six significant digits with an exponent where needed, so 1234567
        // becomes 1.23457e+06. Columns 48, 54 and 55 use eight fixed decimals instead.
        QCOMPARE(cols.at(7), QStringLiteral("1e-07"));
        QCOMPARE(cols.at(11), QStringLiteral("1.23457e+06"));
        QCOMPARE(cols.at(17), QStringLiteral("-12"));
        QCOMPARE(cols.at(20), QStringLiteral("3"));
        QCOMPARE(cols.at(21), QStringLiteral("17"));
        // With no setup time given, the time column holds -1, which cannot be mistaken for
        // midnight, 0.
        QCOMPARE(cols.at(24), QStringLiteral("-1"));
        QCOMPARE(cols.at(37), QStringLiteral("-1"));
        QCOMPARE(cols.at(47), QStringLiteral("-1"));
        QCOMPARE(cols.at(48), QStringLiteral("0.00000000"));
        QCOMPARE(cols.at(54), QStringLiteral("0.00000000"));
        QCOMPARE(cols.at(55), QStringLiteral("1.50000000"));
        QCOMPARE(cols.at(60), QStringLiteral("5"));

        SETUP_VALUES setup;
        setup.num_kelbs = 2;
        setup.speed = 3.5;
        row = KelbInterface::realtimeLogRow(v, now, setup, QDateTime(QDate(2024, 1, 2), QTime(0, 0, 1)), IMU_VALUES(),
                                            QDateTime());
        cols = row.chopped(2).split(QLatin1Char(';'));
        // A valid setup time, one second past midnight, replaces the -1.
        QCOMPARE(cols.at(24), QStringLiteral("1000"));
        QCOMPARE(cols.at(33), QStringLiteral("3.5"));
        QCOMPARE(cols.at(36), QStringLiteral("2"));
    }

    void messageChannel()
    {
        KelbInterface k;
        k.setSkipTestNotice(true);
        QSignalSpy status(&k, &KelbInterface::statusMessage);
        QSignalSpy dialogs(&k, &KelbInterface::messageDialog);
        k.emitStatusMessage(QStringLiteral("hello"), true);
        // Called by name, so this also proves the method can be reached through the meta-object
        // system with three arguments. invokeMethod returns false if no such signature exists. The
        // omitted fourth argument arrives as false in the signal.
        QVERIFY(QMetaObject::invokeMethod(&k, "emitMessageDialog", Q_ARG(QString, QStringLiteral("T")),
                                          Q_ARG(QString, QStringLiteral("M")), Q_ARG(bool, false)));
        QCOMPARE(status.first(), (QVariantList{QStringLiteral("hello"), true}));
        QCOMPARE(dialogs.first(), (QVariantList{QStringLiteral("T"), QStringLiteral("M"), false, false}));
        QVERIFY(k.getConnectedUuid().isEmpty());
        // With no custom config loaded, index 0 is as much out of range as -1, and both give a
        // null pointer that callers must check.
        QVERIFY(k.customConfig(-1) == nullptr);
        QVERIFY(k.customConfig(0) == nullptr);
    }

    // Refusal means a false return and exactly one status message flagged false. The relay, friend
    // and key state must stay untouched.
    void relayToAnUnpairedBoardIsRefused()
    {
        KelbInterface k;
        k.setSkipTestNotice(true);
        QSignalSpy status(&k, &KelbInterface::statusMessage);
        QVERIFY(!k.connectHubRelay(QStringLiteral("00")));
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().at(1).toBool(), false);
        QVERIFY(!k.isHubRelayConnected());
        QVERIFY(!k.isHubFriend());
        QVERIFY(k.mainLinkKey().isEmpty());
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestKelbInterfaceCallbacks)
#include "tst_kelbinterface_callbacks.moc"
