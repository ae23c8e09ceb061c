/*
 * Exercises BleUart without a radio: cutting writes into pieces, the device list, and what errors
 * and time-outs report. Where no public call leads to a step, the test invokes the slot by its
 * name, playing the part of the Bluetooth stack, and reads the outcome from signal spies. Each
 * test builds its own BleUart, so no list or connection state carries over. One test does go to
 * the real platform, and skips itself when an adapter is present.
 */
#include "bleuart.h"

#include <QtBluetooth/QBluetoothLocalDevice>
#include <QtTest/QtTest>

namespace {

QBluetoothDeviceInfo device(const QString &addr, const QString &name, QBluetoothDeviceInfo::CoreConfigurations cores)
{
    // The name and the core configuration are what the list tests vary; the device class stays 0.
    QBluetoothDeviceInfo info(QBluetoothAddress(addr), name, 0);
    info.setCoreConfigurations(cores);
    return info;
}

void report(BleUart &ble, const QBluetoothDeviceInfo &info)
{
    // The slot is looked up by name at run time, so renaming it or changing its parameter type
    // fails here and not at compile time. Object and caller share a thread, so the call is direct
    // and its signals are in the spies when it returns.
    QVERIFY(QMetaObject::invokeMethod(&ble, "addDevice", Q_ARG(QBluetoothDeviceInfo, info)));
}

}

class TestBleUart : public QObject
{
    Q_OBJECT

private slots:
    void writePieces_data()
    {
        QTest::addColumn<int>("len");
        QTest::addColumn<QList<int>>("pieces");
        QTest::newRow("45") << 45 << QList<int>{20, 20, 5};
        QTest::newRow("40") << 40 << QList<int>{20, 20};
        // Exact multiples mark the edge: 20 bytes give one piece and 40 give two, with no empty
        // piece behind them, and 21 spill a single byte into a second piece.
        QTest::newRow("20") << 20 << QList<int>{20};
        QTest::newRow("21") << 21 << QList<int>{20, 1};
        QTest::newRow("1") << 1 << QList<int>{1};
        QTest::newRow("empty") << 0 << QList<int>{};
    }

    void writePieces()
    {
        QFETCH(int, len);
        QFETCH(QList<int>, pieces);
        QByteArray data(len, 0);
        for (int i = 0; i < len; i++) {
            // Every byte differs from its neighbours, so pieces that were swapped or repeated
            // would show in the rejoined data even when their sizes are right.
            data[i] = char(i);
        }
        const QList<QByteArray> got = BleUart::writePieces(data);
        QList<int> sizes;
        QByteArray rejoined;
        for (const QByteArray &p : got) {
            sizes.append(int(p.size()));
            rejoined += p;
        }
        QCOMPARE(sizes, pieces);
        QCOMPARE(rejoined, data);
    }

    void idleLinkDropsWritesSilently()
    {
        BleUart ble;
        QSignalSpy rx(&ble, &BleUart::dataRx);
        QSignalSpy err(&ble, &BleUart::bleError);
        QSignalSpy up(&ble, &BleUart::connected);
        // Long enough for three pieces if it were sent; with no connection it must cause neither
        // data nor an error.
        ble.writeData(QByteArray(45, 'x'));
        ble.disconnectBle();
        QVERIFY(!ble.isConnected());
        QVERIFY(!ble.isConnecting());
        QCOMPARE(rx.count() + err.count() + up.count(), 0);
    }

    void deviceList()
    {
        BleUart ble;
        QSignalSpy done(&ble, &BleUart::scanDone);
        const auto le = QBluetoothDeviceInfo::LowEnergyCoreConfiguration;
        const auto classic = QBluetoothDeviceInfo::BaseRateCoreConfiguration;
        const auto dual = QBluetoothDeviceInfo::BaseRateAndLowEnergyCoreConfiguration;

        // A device without low energy support must not even trigger a list signal, hence the count
        // of 0 before the others are reported.
        report(ble, device("11:22:33:44:55:01", "classic only", classic));
        QCOMPARE(done.count(), 0);
        report(ble, device("11:22:33:44:55:02", "KELB", le));
        report(ble, device("11:22:33:44:55:03", "dual", dual));
        report(ble, device("11:22:33:44:55:02", "KELB renamed", le));
        // Three accepted reports give three signals, although the last one repeats an address.
        // Each carries the list so far with the finished flag off.
        QCOMPARE(done.count(), 3);
        for (const auto &args : done) {
            QCOMPARE(args.at(1).toBool(), false);
        }
        // The map is keyed by address, so the second report of address 02 replaces the name and
        // leaves two entries, not three.
        const QVariantMap expected = {{"11:22:33:44:55:02", "KELB renamed"}, {"11:22:33:44:55:03", "dual"}};
        QCOMPARE(done.last().at(0).toMap(), expected);

        // A view opening later asks for the list; no scan ran, so it is complete.
        ble.emitScanDone();
        QCOMPARE(done.last().at(0).toMap(), expected);
        QCOMPARE(done.last().at(1).toBool(), true);
    }

    void scanErrorEmptiesTheList()
    {
        BleUart ble;
        QStringList events;
        connect(&ble, &BleUart::scanDone, this, [&](const QVariantMap &devs, bool done) {
            // Size and flag go into one text, so a list of one device in an unfinished scan reads
            // "list 1 0". Sharing one event list with the errors makes the order between the two
            // signals testable.
            events << QString("list %1 %2").arg(devs.size()).arg(done);
        });
        connect(&ble, &BleUart::bleError, this, [&](const QString &info) { events << info; });

        report(ble, device("11:22:33:44:55:02", "KELB", QBluetoothDeviceInfo::LowEnergyCoreConfiguration));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Bluetooth is not available here \\(no adapter could be reached\\), "
                                                "so no Bluetooth devices are listed.$"));
        QVERIFY(QMetaObject::invokeMethod(
            &ble, "deviceScanError",
            Q_ARG(QBluetoothDeviceDiscoveryAgent::Error, QBluetoothDeviceDiscoveryAgent::PoweredOffError)));
        // The emptied, finished list has to come before the error text, so whoever reacts to the
        // error already sees no devices.
        QCOMPARE(events, QStringList({"list 1 0", "list 0 1", "BLE Scan error: PoweredOffError"}));
    }

    void onlyNotifyCharacteristicBecomesData()
    {
        BleUart ble;
        QSignalSpy rx(&ble, &BleUart::dataRx);
        // A default constructed characteristic is invalid and stands for a source other than the
        // notify one; its bytes must not come out as received data.
        QVERIFY(QMetaObject::invokeMethod(&ble, "updateData",
                                          Q_ARG(QLowEnergyCharacteristic, QLowEnergyCharacteristic()),
                                          Q_ARG(QByteArray, QByteArray("abc"))));
        QCOMPARE(rx.count(), 0);
    }

    // The real platform on a machine without an adapter: both the scan and the
    // connect fail at once, and no connect time-out follows the error.
    void noAdapter()
    {
        if (!QBluetoothLocalDevice::allDevices().isEmpty()) {
            QSKIP("a Bluetooth adapter is present");
        }
        BleUart ble;
        QSignalSpy done(&ble, &BleUart::scanDone);
        QSignalSpy err(&ble, &BleUart::bleError);

        ble.startScan();
        // The error may arrive through the event loop, so this keeps processing events until it is
        // there or the wait runs out.
        QTRY_COMPARE(err.count(), 1);
        QVERIFY(err.at(0).at(0).toString().startsWith("BLE Scan error: "));
        QVERIFY(!done.isEmpty());
        QVERIFY(done.last().at(0).toMap().isEmpty());
        QCOMPARE(done.last().at(1).toBool(), true);

        ble.startConnect("11:22:33:44:55:66");
        QTRY_COMPARE(err.count(), 2);
        const QString connectError = err.at(1).at(0).toString();
        QVERIFY2(connectError.startsWith("BLE error: "), qPrintable(connectError));
        QVERIFY(!ble.isConnecting());
        QVERIFY(!ble.isConnected());
        // Looks at direct children alone, so that timers deeper in the object tree are not taken
        // for the connect time-out. If it were still active after the error, a second, misleading
        // time-out error would follow.
        QTimer *guard = ble.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(guard);
        QVERIFY(!guard->isActive());

        ble.writeData(QByteArray(30, 'x'));
        // A write after the failed connect is dropped without adding a third error.
        QCOMPARE(err.count(), 2);
    }

    void connectTimeoutText()
    {
        BleUart ble;
        QSignalSpy err(&ble, &BleUart::bleError);
        // Calls the time-out slot directly, so the text is checked without waiting for a real
        // time-out.
        QVERIFY(QMetaObject::invokeMethod(&ble, "connectTimedOut"));
        QCOMPARE(err.count(), 1);
        QCOMPARE(err.at(0).at(0).toString(), QString("BLE connect timed out."));
        QVERIFY(!ble.isConnecting());
    }
};

QTEST_GUILESS_MAIN(TestBleUart)
#include "tst_bleuart.moc"
