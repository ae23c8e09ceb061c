#include "bleuartdummy.h"

#include <QtTest/QtTest>

class TestBleUartDummy : public QObject
{
    Q_OBJECT

private slots:
    void reportsMissingBluetooth()
    {
        BleUartDummy ble;
        QSignalSpy err(&ble, &BleUartDummy::bleError);
        QSignalSpy done(&ble, &BleUartDummy::scanDone);
        ble.startScan();
        QCOMPARE(err.count(), 1);
        QCOMPARE(err.at(0).at(0).toString(), QString("Bluetooth is not supported in this build"));
        ble.emitScanDone();
        QCOMPARE(done.count(), 1);
        QVERIFY(done.at(0).at(0).toMap().isEmpty());
        QCOMPARE(done.at(0).at(1).toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TestBleUartDummy)
#include "tst_bleuartdummy.moc"
