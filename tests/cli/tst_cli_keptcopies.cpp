#include "commands.h"
#include "packagefiles.h"
#include "signalrun.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

using toolrun::writeFile;

// The copy a cut install kept of the board's script and interface: it is
// told until both are back or both replaced, whatever folders come after
// it, and it is put back only when it is whole.
class TestCliKeptCopies : public SignalRun
{
    Q_OBJECT

private:
    // An install over a board with a script and an interface, killed in the
    // middle of its script; the script the board held before, and in
    // mQmlBefore its interface. Empty when a step failed.
    QByteArray cutInstallOverInterface(const QStringList &board, SimPeer &peer)
    {
        const QByteArray precious = "(def precious \"" + QByteArray(1200, 'p') + "\")\n";
        const QString old = mDir.filePath(QStringLiteral("old2.kelbpkg"));
        const QString nu = mDir.filePath(QStringLiteral("nu2.kelbpkg"));
        if (!packagefiles::write(old, QStringLiteral("Old"), precious, interfaceText(11))
            || !packagefiles::write(nu, QStringLiteral("Nu"), "(def nu \"" + QByteArray(2100, 'u') + "\")",
                                    interfaceText(22))) {
            return {};
        }
        Run r = runTool(board + QStringList{QStringLiteral("--installPkg"), old, QStringLiteral("--replacePkgs")});
        if (r.code != 0) {
            qWarning().noquote() << r.err;
            return {};
        }
        const QByteArray before = downloaded(board, QStringLiteral("cut-before.lisp"));
        QElapsedTimer t;
        t.start();
        while (boardQml().isEmpty() && t.elapsed() < 15000) {
            QTest::qWait(20);
        }
        mQmlBefore = boardQml();
        const bool killed
            = killedAt(peer, board + QStringList{QStringLiteral("--installPkg"), nu, QStringLiteral("--replacePkgs")},
                       COMM_LISP_WRITE_CODE, 2);
        return killed && before.contains("(def precious") && !mQmlBefore.isEmpty() ? before : QByteArray();
    }
    QByteArray mQmlBefore;

    QString backupRoot() const { return mToolData + QStringLiteral("/Fernwick/Fernwick Tool/update-backups"); }
    // The simulated board's name, as its folders are named.
    QString boardUuid() const
    {
        const QStringList folders = QDir(backupRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        return folders.isEmpty() ? QString() : folders.first().section(QLatin1Char('-'), 0, 0);
    }
    // The folder that carries a cut's mark.
    QString markedFolder() const
    {
        for (const QString &f : QDir(backupRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (QFileInfo::exists(backupRoot() + QLatin1Char('/') + f + QStringLiteral("/upload-under-way.txt"))) {
                return backupRoot() + QLatin1Char('/') + f;
            }
        }
        return QString();
    }

private slots:
    void init() { mToolData.clear(); }
    void initTestCase()
    {
        QVERIFY(prepare());
        // The restore's pauses for the board to start its script, shortened.
        qputenv("KT_WAIT_SCALE", "0.1");
    }

    // A cut install's mark outlasts what comes after it until its script
    // and interface are both back: a script upload that replaces only the
    // script, and a later folder (a firmware update's copy, or one whose job
    // was killed before it marked it).
    void cutInstallOutlastsLaterJobs_data()
    {
        QTest::addColumn<bool>("uploadAfter");
        QTest::addColumn<bool>("laterFolder");
        QTest::newRow("then a script upload") << true << false;
        QTest::newRow("then a later folder") << false << true;
        QTest::newRow("then both") << true << true;
    }
    void cutInstallOutlastsLaterJobs()
    {
        QFETCH(bool, uploadAfter);
        QFETCH(bool, laterFolder);
        QTemporaryDir data;
        QVERIFY(freshStart(data));
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QStringList board{QStringLiteral("--kelbTcp"), tcp(peer)};
        const QByteArray before = cutInstallOverInterface(board, peer);
        QVERIFY(!before.isEmpty());
        const QByteArray qmlBefore = mQmlBefore;

        const QString told = QStringLiteral("An upload to this board was cut before it finished: the board holds ");
        if (uploadAfter) {
            const QString other = mDir.filePath(QStringLiteral("after-cut.lisp"));
            QVERIFY(writeFile(other, "(def after 1)\n"));
            const Run r = runTool(board + QStringList{QStringLiteral("--uploadLisp"), other});
            QVERIFY2(r.code == 0 && r.err.contains(told), qPrintable(r.err));
        }
        if (laterFolder) {
            const QString later = backupRoot() + QLatin1Char('/') + boardUuid() + QStringLiteral("-29991231-235959");
            QVERIFY(QDir().mkpath(later));
            QVERIFY(writeFile(later + QStringLiteral("/script.bin"), "later"));
        }
        Run r = runTool(board + QStringList{QStringLiteral("--listPkgs")});
        QVERIFY2(r.err.contains(told) && r.err.contains(QStringLiteral("--restoreScript puts them back.")),
                 qPrintable(r.err));

        r = runTool(board + QStringList{QStringLiteral("--restoreScript")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("survived")), qPrintable(r.err));
        QCOMPARE(downloaded(board, QStringLiteral("cut-after.lisp")), before);
        QTRY_COMPARE(boardQml(), qmlBefore);
        r = runTool(board + QStringList{QStringLiteral("--listPkgs")});
        QVERIFY2(!r.err.contains(told), qPrintable(r.err));
    }

    // A kept copy damaged on disk is refused before anything is written; a
    // copy kept before copies carried checksums is put back as it is.
    void damagedCopyRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a byte flipped") << QStringLiteral("flip")
                                        << QStringLiteral("script.bin does not match its "
                                                          "checksum");
        QTest::newRow("cut in half") << QStringLiteral("half")
                                     << QStringLiteral("script.bin ends after %1 of %2 bytes");
        QTest::newRow("random bytes") << QStringLiteral("random")
                                      << QStringLiteral("script.bin does not match its checksum");
        QTest::newRow("interface cut") << QStringLiteral("qml") << QStringLiteral("qml.bin ends after %1 of %2 bytes");
        QTest::newRow("no checksum (an older copy)") << QStringLiteral("unsealed") << QString();
    }
    void damagedCopyRefused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        QTemporaryDir data;
        QVERIFY(freshStart(data));
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QStringList board{QStringLiteral("--kelbTcp"), tcp(peer)};
        const QByteArray before = cutInstallOverInterface(board, peer);
        QVERIFY(!before.isEmpty());
        const QByteArray left = downloaded(board, QStringLiteral("left.lisp"));

        const QString folder = markedFolder();
        QVERIFY(!folder.isEmpty());
        const QString file
            = folder + (damage == QLatin1String("qml") ? QStringLiteral("/qml.bin") : QStringLiteral("/script.bin"));
        QByteArray bytes = toolrun::readFile(file);
        QVERIFY(bytes.size() > 8);
        const qsizetype whole = bytes.size();
        if (damage == QLatin1String("flip")) {
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x10);
        } else if (damage == QLatin1String("half") || damage == QLatin1String("qml")) {
            bytes.truncate(bytes.size() / 2);
        } else if (damage == QLatin1String("random")) {
            QRandomGenerator random(7);
            for (char &c : bytes) {
                c = char(random.bounded(256));
            }
        } else {
            QVERIFY(QFile::remove(folder + QStringLiteral("/kept.sha256")));
        }
        QVERIFY(writeFile(file, bytes));

        const Run r = runTool(board + QStringList{QStringLiteral("--restoreScript")});
        if (reason.isEmpty()) {
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("It was kept before copies carried checksums: it is put back as it "
                                                   "is.")),
                     qPrintable(r.err));
            QCOMPARE(downloaded(board, QStringLiteral("unsealed-after.lisp")), before);
            return;
        }
        QVERIFY2(r.code == 256 - 29, qPrintable(QString::number(r.code) + r.err));
        const QString why = reason.contains(QLatin1String("%1")) ? reason.arg(bytes.size()).arg(whole) : reason;
        QVERIFY2(
            r.err.contains(QStringLiteral("The kept copy in %1 is damaged: %2; nothing was written.").arg(folder, why)),
            qPrintable(r.err));
        // The board holds what the cut left, and the cut is still told.
        QCOMPARE(downloaded(board, QStringLiteral("damaged-after.lisp")), left);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/upload-under-way.txt")));
    }
};

QTEST_GUILESS_MAIN(TestCliKeptCopies)
#include "tst_cli_keptcopies.moc"
