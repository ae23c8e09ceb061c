/*
 * Follows a log through its life: opening creates the file with a header, a valuesReceived signal
 * adds a row to the file and a sample in memory while the log is open, and closing stops the rows.
 * The first test obtains its values by request and reply; later ones emit the signal by hand,
 * which reaches the log without a peer. Others make the open or a write fail and check which
 * message appears.
 */
#include "commands.h"
#include "filesizelimit.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "signalwait.h"
#include "simpeer.h"
#include "smalltmpfs.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <fcntl.h>

// The realtime CSV log of the connection object against the simulated
// controller over loopback TCP: files in a temporary folder, rows from values
// replies, reading a log back, and the failures it must not hide.
class TestKelbInterfaceRtLog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;

    // The peer must already be listening. The wait ends when fwRx() turns true, not on the first
    // change signal, and gives up after 10 seconds; the caller then gets null and has to check for
    // it.
    static std::unique_ptr<KelbInterface> connectedKelb(SimPeer &peer)
    {
        auto k = std::make_unique<KelbInterface>();
        k->setSkipTestNotice(true);
        k->connectTcp(QStringLiteral("127.0.0.1"), peer.tcpPort());
        if (!SignalWait::waitFor(
                k.get(), &KelbInterface::fwRxChanged, 10000, [&k](bool, bool) { return k->fwRx(); }, [] {})) {
            return nullptr;
        }
        return k;
    }

    // Waits up to 5 seconds for the reply. Callers read the file as soon as this returns true, so
    // the row has to be on disk by then.
    static bool valuesRow(KelbInterface *k)
    {
        return SignalWait::wait(k->commands(), &Commands::valuesReceived, 5000, [k] { k->commands()->getValues(); });
    }

    // Reads through a second handle while the log may still be open, so rows left in the writer's
    // buffer do not count. Empty parts are dropped, so the newline at the end adds no line; a file
    // that cannot be opened gives an empty list.
    static QStringList lines(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return {};
        }
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void init() { mStore = kelbtest::freshSettings(); }

    void logsRowsAndReadsThemBack()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        auto k = connectedKelb(peer);
        QVERIFY(k);
        QTemporaryDir dir;
        // Neither a nor b exists yet, and the path is passed as a file URL, so opening has to
        // convert it and create both levels.
        const QString folder = dir.path() + QStringLiteral("/a/b");

        QVERIFY(k->openRtLogFile(QStringLiteral("file://") + folder, QStringLiteral("ride-")));
        QVERIFY(k->isRtLogOpen());
        const QString path = k->rtLogFilePath();
        QVERIFY(QFileInfo(path).fileName().contains(
            QRegularExpression(QStringLiteral("^ride-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.csv$"))));
        // canonicalFilePath() is empty for a path that does not exist, so this also shows that the
        // folder was created.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).canonicalFilePath());

        QVERIFY(valuesRow(k.get()));
        QVERIFY(valuesRow(k.get()));
        QStringList l = lines(path);
        QCOMPARE(l.size(), 3);
        QCOMPARE(l[0].split(QLatin1Char(';')).size(), 62);
        QVERIFY(l[0].startsWith(QStringLiteral("ms_today;input_voltage;")));
        const QStringList row = l[1].split(QLatin1Char(';'));
        QCOMPARE(row.size(), 62);
        // Columns count from 0. These cells read -1 while no setup reply has arrived; column 24 is
        // read again below to see it change.
        QCOMPARE(row[24], QStringLiteral("-1"));
        QCOMPARE(row[37], QStringLiteral("-1"));
        QCOMPARE(row[47], QStringLiteral("-1"));
        for (int c = 48; c <= 54; c++) {
            QCOMPARE(row[c], QStringLiteral("0.00000000"));
        }
        QCOMPARE(k->getRtLogData().size(), 2);

        // A setup reply only changes what the next row carries.
        QVERIFY(SignalWait::wait(k->commands(), &Commands::valuesSetupReceived, 5000,
                                 [&k] { k->commands()->getValuesSetup(); }));
        QCOMPARE(lines(path).size(), 3);
        QVERIFY(valuesRow(k.get()));
        QVERIFY(lines(path).last().split(QLatin1Char(';'))[24] != QStringLiteral("-1"));

        k->closeRtLogFile();
        QVERIFY(valuesRow(k.get()));
        QCOMPARE(lines(path).size(), 4);
        QCOMPARE(k->rtLogFilePath(), path);

        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        QVERIFY(k->loadRtLogFile(path));
        // Three and not more: loading replaces the samples collected while recording.
        QCOMPARE(k->getRtLogData().size(), 3);
        QCOMPARE(status.last(), (QVariantList{QStringLiteral("Loaded 3 log entries"), true}));

        // A row of empty cells is no sample, and the status says so.
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // 61 separators make 62 empty cells, so the row has the right width and is skipped for its
        // missing time.
        file.write(QByteArray(61, ';') + "\n");
        file.close();
        QVERIFY(k->loadRtLogFile(path));
        QCOMPARE(k->getRtLogData().size(), 3);
        QCOMPARE(status.last(),
                 (QVariantList{QStringLiteral("Loaded 3 log entries, 1 skipped (no readable time)"), true}));

        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        // A failed load leaves the samples from the last good one in place.
        QVERIFY(!k->loadRtLogFile(dir.path() + QStringLiteral("/none.csv")));
        QCOMPARE(dialogs.last().at(0).toString(), QStringLiteral("Read Log File"));
        QCOMPARE(k->getRtLogData().size(), 3);
    }

    // Two opens in the same second: the second log takes a free name and the
    // first keeps its rows.
    void sameSecondNeverTruncates()
    {
        QTemporaryDir dir;
        KelbInterface k;
        k.setSkipTestNotice(true);
        QStringList names;
        for (int i = 0; i < 3; i++) {
            // The previous log is still open on the second and third pass; opening again switches
            // the rows to the new file.
            QVERIFY(k.openRtLogFile(dir.path(), QStringLiteral("ride-")));
            names << k.rtLogFilePath();
            k.commands()->valuesReceived(MC_VALUES(), 0);
        }
        k.closeRtLogFile();
        names.removeDuplicates();
        // Three opens within at most a second or two of each other: never fewer
        // files than opens, every one with its header and its row.
        QCOMPARE(names.size(), 3);
        for (const QString &n : names) {
            QCOMPARE(lines(n).size(), 2);
        }
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 3);
    }

    void openFailures()
    {
        QTemporaryDir dir;
        KelbInterface k;
        k.setSkipTestNotice(true);
        QSignalSpy dialogs(&k, &KelbInterface::messageDialog);
        QSignalSpy status(&k, &KelbInterface::statusMessage);

        QFile blocker(dir.path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The parent is a regular file, so no folder can be created under it, not even by root.
        QVERIFY(!k.openRtLogFile(blocker.fileName() + QStringLiteral("/sub")));
        QCOMPARE(dialogs.last(),
                 (QVariantList{QStringLiteral("Log to file"), QStringLiteral("Output directory does not exist"), false,
                               false}));

        QVERIFY(!k.openRtLogFileFd(-1, QStringLiteral("x")));
        QCOMPARE(dialogs.size(), 1);

        // In quiet mode the failure goes to the status line, with title and text joined by a
        // colon, and no dialog is added.
        k.setRtLogQuiet(true);
        QVERIFY(!k.openRtLogFileSaf(QStringLiteral("ride-")));
        QVERIFY(
            status.last().at(0).toString().startsWith(QStringLiteral("Log to file: No log folder has been chosen")));
        QCOMPARE(dialogs.size(), 1);
    }

    // A write that fails is reported once and ends the log, instead of a log
    // that looks as if it records while nothing reaches the disk.
    void failedWriteClosesTheLog()
    {
        KelbInterface k;
        k.setSkipTestNotice(true);
        QSignalSpy dialogs(&k, &KelbInterface::messageDialog);
        // Opening /dev/full succeeds but writing to it fails with a full-disk error, so the header
        // already cannot be written and the open itself returns false.
        const int fd = ::open("/dev/full", O_WRONLY);
        QVERIFY(fd >= 0);
        QVERIFY(!k.openRtLogFileFd(fd, QStringLiteral("full.csv")));
        QVERIFY(!k.isRtLogOpen());
        k.commands()->valuesReceived(MC_VALUES(), 0);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("Log to file"));
        QCOMPARE(k.rtLogFilePath(), QStringLiteral("full.csv"));
    }

    // A disk that fills while the log records: the message gives the
    // system's reason, and the file ends on the last whole row.
    void fullDiskEndsOnAWholeRow_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::addColumn<QString>("reason");
        // The two reasons are the system's texts for ENOSPC and EFBIG.
        QTest::newRow("full tmpfs") << true << QStringLiteral("No space left on device");
        QTest::newRow("file size cap") << false << QStringLiteral("File too large");
    }

    void fullDiskEndsOnAWholeRow()
    {
        QFETCH(bool, tmpfs);
        QFETCH(QString, reason);
        QTemporaryDir plain;
        // Declared before the KelbInterface, so the log is destroyed before the disk it writes to.
        std::unique_ptr<SmallTmpfs> disk;
        QString folder = plain.path();
        if (tmpfs) {
            disk = std::make_unique<SmallTmpfs>(16);
            if (!disk->mounted()) {
                QSKIP("No tmpfs can be mounted here (needs root); the file size cap row covers this");
            }
            folder = disk->filePath(QStringLiteral("logs"));
        }
        KelbInterface k;
        k.setSkipTestNotice(true);
        QSignalSpy dialogs(&k, &KelbInterface::messageDialog);
        QVERIFY(k.openRtLogFile(folder, QStringLiteral("ride-")));
        const QString path = k.rtLogFilePath();
        {
            // The cap is set after the file has been opened and ends with this block, before the
            // checks run.
            std::optional<FileSizeLimit> cap;
            if (!tmpfs) {
                cap.emplace(5000);
            }
            // The 2000 is a way out in case no write ever fails; the loop is expected to end when
            // the log closes itself.
            for (int i = 0; i < 2000 && k.isRtLogOpen(); i++) {
                k.commands()->valuesReceived(MC_VALUES(), 0);
            }
        }
        QVERIFY(!k.isRtLogOpen());
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first().at(1).toString(),
                 QStringLiteral("Could not write to the log file, so it was closed: ") + reason);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        QVERIFY(content.size() > 1000);
        QVERIFY(content.endsWith('\n'));
        // Splitting at newlines leaves an empty piece after the last one, which is accepted. The
        // others need their 61 separators, so a row cut off partway would fail here or at the
        // check for the final newline.
        for (const QByteArray &line : content.split('\n')) {
            QVERIFY(line.isEmpty() || line.count(';') == 61);
        }
    }

    // The samples in memory are bounded; the file keeps every row.
    void samplesInMemoryAreBounded()
    {
        QTemporaryDir dir;
        KelbInterface k;
        k.setSkipTestNotice(true);
        // With a cap of 3 and ids 0 to 4, samples 0 and 1 are dropped and 2, 3 and 4 stay. The
        // file has the header and all five rows, so six lines.
        k.setRtLogDataCap(3);
        QVERIFY(k.openRtLogFile(dir.path()));
        for (int i = 0; i < 5; i++) {
            MC_VALUES v;
            v.kelb_id = i;
            k.commands()->valuesReceived(v, 0);
        }
        const QList<LOG_DATA> d = k.getRtLogData();
        QCOMPARE(d.size(), 3);
        QCOMPARE(d.first().values.kelb_id, 2);
        QCOMPARE(lines(k.rtLogFilePath()).size(), 6);
        QCOMPARE(k.getRtLogSample(1.0).values.kelb_id, 4);
    }
};

QTEST_MAIN(TestKelbInterfaceRtLog)
#include "tst_kelbinterface_rtlog.moc"
