#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "updatemigration.h"
#include "updaterig.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

using namespace clirig;

namespace {

const QString kNotRead = QStringLiteral(
    "Could not read the board's settings after the update, so nothing was restored and they may be its defaults. "
    "The snapshot is kept: write a backup with --setMcConf and --setAppConf, and put the script back with "
    "--restoreScript.");

}

// The exit codes of the firmware upload's settings check after the update,
// from the whole job run the way the program runs it, against a board with
// flash scripted in this process. The job waits for the board in steps of a
// second; the waits that run out in full are in tst_cli_updatewaits.
class TestCliAfterUpdate : public QObject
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

    // The restore is written and read back, but the board holds another
    // value after every write.
    void restoreReadBackDiffers()
    {
        UpdatableBoard b;
        QVERIFY(b.start());
        b.resetOnUpdate();
        QObject::connect(b.flash.get(), &FakeFlash::rebooted, b.flash.get(), [&b](bool) {
            b.configs.afterWrite = [](ConfigParams *conf) {
                if (conf->hasParam(kCurrentMax)) {
                    static int drift = 0;
                    conf->updateParamDouble(kCurrentMax, 11.0 + ++drift);
                }
            };
        });

        CliOptions opts = overTcp(*b.board);
        opts.uploadFirmware = imageFile(mDir.path(), QStringLiteral("differs.bin"), 12000, 21);
        opts.restoreAfterUpdate = true;
        auto kelb = headlessKelb(opts);
        QCOMPARE(runJob(*kelb, opts), -66);
        QVERIFY2(messages().contains(QStringLiteral("To write a backup: --setMcConf/--setAppConf.")),
                 qPrintable(allMessages()));
        QVERIFY(messages().contains(QStringLiteral("Restored 1 setting(s)")));
        QVERIFY(
            !messages()
                 .filter(QRegularExpression(QStringLiteral("^  Motor %1: .+ -> .+ \\(changed\\)$").arg(kCurrentMax)))
                 .isEmpty());
        QVERIFY(b.board->receivedCount(COMM_SET_MCCONF) > 0);
    }

    // Nobody is there to answer the restore's current check: the settings
    // kept from before the update are not written and not dropped.
    void restoreRefusedByTheCurrentCheck()
    {
        UpdatableBoard b;
        b.configs.mc.updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0);
        b.configs.mc.updateParamDouble(kCurrentMax, 140.0);
        QVERIFY(b.start());
        b.resetOnUpdate();

        CliOptions opts = overTcp(*b.board);
        opts.uploadFirmware = imageFile(mDir.path(), QStringLiteral("currents.bin"), 12000, 23);
        opts.restoreAfterUpdate = true;
        auto kelb = headlessKelb(opts);
        QCOMPARE(runJob(*kelb, opts), -3);
        QVERIFY2(!messages()
                      .filter(QRegularExpression(QStringLiteral(
                          "^Current Checks: Motor Current Max is 140 A against Absolute Maximum Current 150 A")))
                      .isEmpty(),
                 qPrintable(allMessages()));
        QVERIFY(messages().contains(QStringLiteral("Not written: the settings from before the update are kept, and "
                                                   "offered again when the board is next connected in a window.")));
        QCOMPARE(b.board->receivedCount(COMM_SET_MCCONF), 0);
        QCOMPARE(b.configs.mc.getParamDouble(kCurrentMax), 120.0);
        QVERIFY(!testsession::kelbOf(kelb.get())->configMigrationRows().isEmpty());
    }

    // The settings came back as they were, but every read of them after
    // the update goes unanswered.
    void settingsUnreadableAfterUpdate()
    {
        UpdatableBoard b;
        QVERIFY(b.start());

        CliOptions opts = overTcp(*b.board);
        opts.uploadFirmware = imageFile(mDir.path(), QStringLiteral("unreadable.bin"), 12000, 22);
        opts.restoreAfterUpdate = true;
        auto kelb = headlessKelb(opts);
        int readsAfter = -1;
        auto *migration = kelb->findChild<UpdateMigration *>();
        QVERIFY(migration);
        QObject::connect(migration, &UpdateMigration::configMigrationUnchanged, kelb.get(), [&]() {
            b.board->setSilent(COMM_GET_MCCONF);
            readsAfter = b.board->receivedCount(COMM_GET_MCCONF);
        });
        QCOMPARE(runJob(*kelb, opts), -31);
        QVERIFY2(messages().contains(kNotRead), qPrintable(allMessages()));
        QVERIFY(readsAfter >= 0);
        QCOMPARE(b.board->receivedCount(COMM_GET_MCCONF) - readsAfter, 3);
        QVERIFY(!messages().contains(QStringLiteral("No restore was needed: the settings came back as they were.")));
    }

    // The link goes down as the restore is offered: nothing is restored and
    // there is no script to put back.
    void boardGoneWhenTheRestoreIsOffered()
    {
        UpdatableBoard b;
        QVERIFY(b.start());
        b.resetOnUpdate();

        CliOptions opts = overTcp(*b.board);
        opts.uploadFirmware = imageFile(mDir.path(), QStringLiteral("gone.bin"), 12000, 23);
        opts.restoreAfterUpdate = true;
        auto kelb = headlessKelb(opts);
        BoardSession *k = kelb.get();
        auto *migration = k->findChild<UpdateMigration *>();
        QVERIFY(migration);
        QObject::connect(migration, &UpdateMigration::configMigrationOffered, k,
                         [k]() { QTimer::singleShot(0, k, [k]() { k->disconnectPort(); }); });
        QCOMPARE(runJob(*kelb, opts), -22);
        QVERIFY(!messages().contains(QStringLiteral("Restored 1 setting(s)")));
        QVERIFY(messages().contains(QStringLiteral("Restored 0 setting(s)")));
        QCOMPARE(b.board->receivedCount(COMM_SET_MCCONF), 0);
    }

    // The board's script was saved before the update (this board serves no
    // script, so the test stores one), and putting it back fails: the board
    // does not answer script reads. When the settings also read back wrong,
    // that code stays.
    void scriptNotPutBack_data()
    {
        QTest::addColumn<bool>("settingsWrong");
        QTest::addColumn<int>("code");
        QTest::newRow("settings fine") << false << -67;
        QTest::newRow("settings read back wrong") << true << -66;
    }

    void scriptNotPutBack()
    {
        QFETCH(bool, settingsWrong);
        QFETCH(int, code);
        UpdatableBoard b;
        QVERIFY(b.start());
        if (settingsWrong) {
            b.resetOnUpdate();
        }

        CliOptions opts = overTcp(*b.board);
        opts.uploadFirmware = imageFile(mDir.path(), QStringLiteral("script.bin"), 12000, 26);
        opts.restoreAfterUpdate = true;
        auto kelb = headlessKelb(opts);
        auto *migration = kelb->findChild<UpdateMigration *>();
        QVERIFY(migration);
        QObject::connect(b.flash.get(), &FakeFlash::rebooted, b.flash.get(), [&b, migration, settingsWrong](bool) {
            migration->store().snapshotScript(QStringLiteral("0102030405060708090A0B0C"), "(print 1)", nullptr);
            if (settingsWrong) {
                b.configs.afterWrite = [](ConfigParams *conf) {
                    if (conf->hasParam(kCurrentMax)) {
                        static int drift = 0;
                        conf->updateParamDouble(kCurrentMax, 11.0 + ++drift);
                    }
                };
            }
        });
        QCOMPARE(runJob(*kelb, opts), code);
        QVERIFY2(messages().contains(QStringLiteral("The scripts, packages or their settings were not all put back; "
                                                    "a copy is in update-backups/, and --restoreScript puts it back.")),
                 qPrintable(allMessages()));
        QCOMPARE(messages().contains(QStringLiteral("To write a backup: --setMcConf/--setAppConf.")), settingsWrong);
        QVERIFY(!messages().filter(QRegularExpression(QStringLiteral("^  Script and its saved settings: "))).isEmpty());
    }

    // Updated through CAN forwarding, the board comes back at another CAN
    // id (its update reset the id): the job finds it on the bus by its UUID,
    // goes on there and ends with -34 since --canFwd no longer reaches it.
    void boardBackAtAnotherCanId()
    {
        UpdatableBoard b;
        QVERIFY(b.start());
        // The board the link reaches is a bridge of its own; the one behind
        // it on the bus holds the flash and the configurations.
        b.board->setReply(
            COMM_GET_FW_VERSION,
            kelbtest::fwReply(7, 1, QStringLiteral("BRIDGE"), QByteArray::fromHex("0a0b0c0d0e0f101112131415")));
        int node = 5;
        QObject::connect(b.flash.get(), &FakeFlash::rebooted, b.flash.get(), [&node](bool) { node = 7; });
        b.board->setHandler(COMM_PING_CAN, [&node](const QByteArray &) {
            QByteArray reply(1, char(COMM_PING_CAN));
            reply.append(char(node));
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(reply)};
        });
        b.board->setHandler(COMM_FORWARD_CAN, [&b, &node](const QByteArray &request) {
            if (request.size() < 3 || quint8(request.at(1)) != node) {
                return QList<FakeBoard::Reply>{};
            }
            const QByteArray inner = request.mid(2);
            const QList<FakeBoard::Reply> config = b.configs.answer(inner);
            return config.isEmpty() ? b.flash->answer(inner) : config;
        });

        CliOptions opts = overTcp(*b.board);
        opts.canFwd = 5;
        opts.uploadFirmware = imageFile(mDir.path(), QStringLiteral("can.bin"), 12000, 27);
        opts.restoreAfterUpdate = true;
        auto kelb = headlessKelb(opts);
        QCOMPARE(runJob(*kelb, opts), -34);
        QVERIFY2(messages().contains(QStringLiteral("The board came back at CAN id 7, not 5: the update reset its "
                                                    "settings. Going on there.")),
                 qPrintable(allMessages()));
        QVERIFY(messages().contains(QStringLiteral("The board is at CAN id 7 now, not 5: --canFwd 7 reaches it.")));
        QVERIFY(!b.flash->installedImage().isEmpty());
        QCOMPARE(kelb->commands()->getCanSendId(), 7);
    }
};

QTEST_GUILESS_MAIN(TestCliAfterUpdate)
#include "tst_cli_afterupdate.moc"
