#include "kelbtestenv.h"
#include "updaterig.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

using namespace clirig;

// The firmware upload job's waits for a board that is gone or never sends
// what the job waits for: they run out in full (a minute and more each), so
// they have a suite of their own that runs beside the others.
class TestCliUpdateWaits : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<QTemporaryDir> mHome;
    QTemporaryDir mDir;

    static QString allMessages() { return messages().join(QLatin1Char('\n')); }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        installCollector();
        // The update's restart waits and the restore's reply waits, a fifth
        // as long: the steps and their order stay those of a real run.
        qputenv("KT_WAIT_SCALE", "0.2");
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        isolateHome(mHome);
    }

    // A firmware that cannot report its stored settings is rebooted before
    // the update; a board that does not come back is not updated.
    void boardLostInTheRebootBeforeTheUpdate()
    {
        UpdatableBoard b;
        QVERIFY(b.start());
        b.configs.reportsStored = false;
        FakeFlash *flash = b.flash.get();
        b.board->setHandler(COMM_REBOOT, [&b](const QByteArray &) {
            // Gone from the network: the listening socket and the link close.
            QTimer::singleShot(50, [&b]() { b.board.reset(); });
            return QList<FakeBoard::Reply>{};
        });

        CliOptions opts = overTcp(*b.board);
        opts.uploadFirmware = imageFile(mDir.path(), QStringLiteral("lost.bin"), 12000, 24);
        opts.restoreAfterUpdate = true;
        auto kelb = headlessKelb(opts);
        QCOMPARE(runJob(*kelb, opts), -32);
        QVERIFY2(messages().contains(
                     QStringLiteral("The board did not come back from the reboot; it has not been updated.")),
                 qPrintable(allMessages()));
        QCOMPARE(flash->eraseCount(), 0);
        QVERIFY(!b.board);
    }

    // No snapshot before the update (the board did not give its settings
    // then), settings read fine afterwards: whether they changed is unknown.
    void noSnapshotToCompareWith()
    {
        UpdatableBoard b;
        QVERIFY(b.start());
        b.board->setSilent(COMM_GET_MCCONF);
        QObject::connect(b.flash.get(), &FakeFlash::rebooted, b.flash.get(), [&b](bool) { b.configs.serve(*b.board); });

        CliOptions opts = overTcp(*b.board);
        opts.uploadFirmware = imageFile(mDir.path(), QStringLiteral("nosnapshot.bin"), 12000, 25);
        opts.restoreAfterUpdate = true;
        auto kelb = headlessKelb(opts);
        QCOMPARE(runJob(*kelb, opts), -35);
        QVERIFY2(messages().contains(QStringLiteral("Whether the update changed its settings is not known: compare "
                                                    "them with a backup (--getMcConf/--getAppConf).")),
                 qPrintable(allMessages()));
        QCOMPARE(b.flash->rebootCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCliUpdateWaits)
#include "tst_cli_updatewaits.moc"
