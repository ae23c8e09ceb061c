/*
 * Runs a firmware update job against a simulated board whose code store is filled with two
 * packages and three settings, then compares what the board or the backup on disk holds with what
 * went in. One data row lets the writes after the update through and expects the board to match
 * its earlier state. The other refuses them and expects a failing exit code, with the packages and
 * settings intact in the saved copy.
 */
#include "boardbackuprig.h"
#include "kelbtestenv.h"
#include "updatebackup.h"
#include "updaterig.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

using namespace clirig;
using namespace backuptest;

namespace {

const QString kBoardName = QStringLiteral("0102030405060708090A0B0C");
// Matched as one whole entry of the message list, not as a part of one, so a change of wording or
// spacing fails the test.
const QString kNotPutBack = QStringLiteral("The scripts, packages or their settings were not all put back; a copy is "
                                           "in update-backups/, and --restoreScript puts it back.");

}

// A firmware update through the command-line job keeps the board's packages
// and their settings: they are read before the upload, the new image wipes
// the code areas and settings, and they are put back and read back after it.
// Each run reads all 256 settings twice through the script console.
class TestCliKeepCode : public QObject
{
    Q_OBJECT

private:
    // Held as members because a QTemporaryDir deletes its folder when destroyed: the folders must
    // outlive init() and last through the test row.
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<QTemporaryDir> mHome;
    QTemporaryDir mDir;

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        installCollector();
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        isolateHome(mHome);
    }

    void packagesComeBack_data()
    {
        QTest::addColumn<bool>("refuseWrites");
        QTest::newRow("put back") << false;
        QTest::newRow("store refuses writes") << true;
    }

    void packagesComeBack()
    {
        QFETCH(bool, refuseWrites);
        UpdatableBoard b;
        QVERIFY(b.start());
        FakeCodeStore store(b.board.get());
        install(store, twoPackages());
        // Three entries, the count the success message below must name; -2 covers the sign and
        // 70000 a value too large for 16 bits.
        const QMap<int, qint32> settings{{0, 1}, {1, -2}, {4, 70000}};
        store.setSettings(settings);
        // Taken before the job runs, since the update wipes both areas.
        const QByteArray code = store.codeArea();
        const QByteArray qml = store.qmlArea();
        store.wipeOnReboot(b.flash.get(), true);
        if (refuseWrites) {
            store.refuseWritesAfter(COMM_LISP_WRITE_CODE, 0);
            store.refuseWritesAfter(COMM_QML_UI_WRITE, 0);
        }

        CliOptions opts = overTcp(*b.board);
        opts.uploadFirmware = imageFile(mDir.path(), QStringLiteral("keep.bin"), 12000, 31);
        auto kelb = headlessKelb(opts);
        const QString all = [&]() {
            // This code is the exit status and hides the outer byte array of that name; the job
            // must end before its messages are joined.
            const int code = runJob(*kelb, opts);
            return QStringLiteral("exit %1\n").arg(code) + messages().join(QLatin1Char('\n'));
        }();

        if (!refuseWrites) {
            QVERIFY2(all.startsWith(QStringLiteral("exit 0\n")), qPrintable(all));
            QVERIFY2(all.contains(QStringLiteral("Put back 2 packages and read them back as saved (a, b), restored 3 "
                                                 "of its settings and restarted the board.")),
                     qPrintable(all));
            QCOMPARE(store.codeArea(), code);
            QCOMPARE(store.qmlArea(), qml);
            QCOMPARE(store.settings(), settings);
            return;
        }

        QVERIFY2(all.startsWith(QStringLiteral("exit -67\n")), qPrintable(all));
        QVERIFY(messages().contains(kNotPutBack));
        QByteArray saved;
        QMap<int, qint32> savedSettings;
        bool hasSettings = false;
        // With the writes refused, the copy on disk is what must still hold everything.
        QVERIFY(readUpdateBackup(latestUpdateBackup(kBoardName), saved, savedSettings, hasSettings));
        QList<SavedPackage> packages;
        QVERIFY(parsePackageBundle(saved, packages));
        QCOMPARE(packages, twoPackages());
        QVERIFY(hasSettings);
        QCOMPARE(savedSettings, settings);
    }
};

QTEST_GUILESS_MAIN(TestCliKeepCode)
#include "tst_cli_keepcode.moc"
