/*
 * Checks BleDevice as a forwarder between its user and a platform side that a settable maker
 * function supplies. One test leaves that side out or lets its making fail and looks at the errors
 * and the empty scan result; the other plugs in a recorder, drives it through the device and emits
 * its signals by hand. Calls travel down into the recorder's lists, signals travel up into the
 * spies. The maker is static state of BleDevice shared by the tests, so it has to be set before
 * the first scan or connect and taken away afterwards.
 */
#include "blebackend.h"
#include "bledevice.h"

#include <QtTest/QtTest>

namespace {

// A platform side that records what the device hands it.
class RecordingBackend : public BleBackend
{
public:
    using BleBackend::BleBackend;

    void startScan() override { calls << QStringLiteral("scan"); }
    void startConnect(QString addr) override
    {
        calls << QStringLiteral("connect ") + addr;
        // Nothing in this class sets the flag back, so after one connect the device has to report
        // connecting for the rest of the test.
        connecting = true;
    }
    void disconnectBle() override { calls << QStringLiteral("disconnect"); }
    bool isConnected() override { return up; }
    bool isConnecting() override { return connecting; }
    void emitScanDone() override { emit scanDone({{QStringLiteral("AA:BB"), QStringLiteral("board")}}, true); }
    // Records without looking at up, so a write missing from the list was held back by the device
    // and not by this class.
    void writeData(QByteArray data) override { written << data; }

    QStringList calls;
    QList<QByteArray> written;
    bool up = false;
    bool connecting = false;
};

} // namespace

class TestBleDevice : public QObject
{
    Q_OBJECT

private slots:
    // The makers below capture local variables by reference. Clearing the maker after each test
    // keeps a later BleDevice from calling a lambda whose variables are gone.
    void cleanup() { BleDevice::setBackendMaker({}); }

    // Without a platform side a scan or a connect only says why, and the
    // finished scan lists nothing.
    void withoutBackend_data()
    {
        QTest::addColumn<bool>("withMaker");
        QTest::addColumn<QString>("why");
        QTest::newRow("no maker") << false << QStringLiteral("Bluetooth is not supported in this build");
        QTest::newRow("maker fails") << true << QStringLiteral("Bluetooth is not available: no library");
    }

    void withoutBackend()
    {
        QFETCH(bool, withMaker);
        QFETCH(QString, why);
        int made = 0;
        if (withMaker) {
            BleDevice::setBackendMaker([&made](QObject *, QString *reason) -> BleBackend * {
                // Counts how often the device asks: the scan and the connect below make two
                // requests, yet the count has to stay at 1.
                ++made;
                *reason = QStringLiteral("Bluetooth is not available: no library");
                return nullptr;
            });
        }
        BleDevice ble;
        QSignalSpy err(&ble, &BleDevice::bleError);
        QSignalSpy done(&ble, &BleDevice::scanDone);
        ble.startScan();
        ble.startConnect(QStringLiteral("AA:BB"));
        QCOMPARE(err.count(), 2);
        QCOMPARE(err.at(0).at(0).toString(), why);
        QCOMPARE(err.at(1).at(0).toString(), why);
        // The maker is asked once, not on every call.
        QCOMPARE(made, withMaker ? 1 : 0);
        QVERIFY(!ble.isConnected());
        QVERIFY(!ble.isConnecting());
        ble.writeData("x");
        ble.disconnectBle();
        // With no platform side to forward to, the device has to answer by itself, with an empty
        // map and the finished flag set.
        ble.emitScanDone();
        QCOMPARE(done.count(), 1);
        QVERIFY(done.at(0).at(0).toMap().isEmpty());
        QCOMPARE(done.at(0).at(1).toBool(), true);
        QVERIFY(!ble.backend());
    }

    // The platform side is made on the first scan or connect, not before, and
    // what it reports comes out of the device.
    void backendMadeOnFirstUse()
    {
        RecordingBackend *made = nullptr;
        BleDevice::setBackendMaker([&made](QObject *parent, QString *) -> BleBackend * {
            made = new RecordingBackend(parent);
            return made;
        });
        BleDevice ble;
        QVERIFY(!ble.isConnected());
        ble.writeData("early");
        ble.disconnectBle();
        QVERIFY(!made);

        QSignalSpy err(&ble, &BleDevice::bleError);
        QSignalSpy rx(&ble, &BleDevice::dataRx);
        QSignalSpy up(&ble, &BleDevice::connected);
        QSignalSpy gone(&ble, &BleDevice::unintentionalDisconnect);
        QSignalSpy done(&ble, &BleDevice::scanDone);
        ble.startConnect(QStringLiteral("AA:BB"));
        QVERIFY(made);
        // The maker passes the device on as QObject parent, so the recorder is deleted together
        // with it and the test must not delete it.
        QCOMPARE(made->parent(), &ble);
        QVERIFY(ble.isConnecting());
        ble.startScan();
        // Both calls in one recorder show that the scan reused the object made by the connect; a
        // second one would have replaced made and hold just the scan.
        QCOMPARE(made->calls, QStringList({QStringLiteral("connect AA:BB"), QStringLiteral("scan")}));

        // Writes go through only while connected.
        ble.writeData("dropped");
        made->up = true;
        ble.writeData("sent");
        QCOMPARE(made->written, QList<QByteArray>{"sent"});

        emit made->connected();
        emit made->dataRx("abc");
        emit made->bleError(QStringLiteral("lost"));
        emit made->unintentionalDisconnect();
        ble.emitScanDone();
        QCOMPARE(up.count(), 1);
        QCOMPARE(rx.count(), 1);
        QCOMPARE(rx.at(0).at(0).toByteArray(), QByteArray("abc"));
        QCOMPARE(err.count(), 1);
        QCOMPARE(err.at(0).at(0).toString(), QStringLiteral("lost"));
        QCOMPARE(gone.count(), 1);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toMap().value(QStringLiteral("AA:BB")).toString(), QStringLiteral("board"));

        ble.disconnectBle();
        QCOMPARE(made->calls.last(), QStringLiteral("disconnect"));
    }
};

// A QCoreApplication is enough here. The moc include has to follow the class, because a Q_OBJECT
// class defined in a .cpp file gets its meta-object code from there.
QTEST_GUILESS_MAIN(TestBleDevice)
#include "tst_bledevice.moc"
