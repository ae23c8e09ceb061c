#include "commands.h"
#include "fakeboard.h"
#include "fakecodestore.h"
#include "fakeflash.h"
#include "packagefiles.h"
#include "pkgstoreformat.h"
#include "scriptpacking.h"
#include "signalrun.h"
#include "storedimage.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>

namespace {

// A board with a package table that holds one package, Mu, with its code and
// its interface.
struct PackageBoard
{
    FakeBoard board;
    FakeFlash flash{&board};
    FakeCodeStore store{&board};
    // The program's data folder for this board alone, so no other test's
    // copies count.
    QTemporaryDir data;
    QByteArray codeArea;
    QByteArray qmlArea;

    bool start()
    {
        const QByteArray code = StoredImage::frame(ScriptPacking::packImage("(def mu 1)", {}));
        const QByteArray qml = StoredImage::frame(
            StoredImage::qmlImage(StoredImage::compressQml(QStringLiteral("Item { id: mu }")), false));
        store.setCodeArea(
            FakeCodeStore::packageHeader(QStringLiteral("Mu"), QStringLiteral("1.0"), int(code.size()), 4, 6) + code);
        store.setQmlArea(
            FakeCodeStore::packageHeader(QStringLiteral("Mu"), QStringLiteral("1.0"), int(qml.size()), 0, 0) + qml);
        codeArea = store.codeArea();
        qmlArea = store.qmlArea();
        return data.isValid() && board.listen();
    }
    QStringList target() const
    {
        return {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(board.port())};
    }
    // Calls hit with each package-store request (sub-command, kind).
    QMetaObject::Connection onStoreRequest(QObject *context, const std::function<void(int sub, int kind)> &hit)
    {
        return QObject::connect(&board, &FakeBoard::requestReceived, context, [hit](const QByteArray &payload) {
            if (payload.size() >= 3 && quint8(payload.at(0)) == FakeCodeStore::kPkgCommand) {
                hit(quint8(payload.at(1)), quint8(payload.at(2)));
            }
        });
    }
};

} // namespace

// A board with a package table takes a package through its store, without
// the erase of the whole areas: SIGKILL during that install leaves the
// board's packages kept on disk, the next run says so, and --restoreScript
// puts them back as they were. A signal the job can catch while it still
// reads the board stops it there.
class TestCliCutPackages : public SignalRun
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(prepare());
        // The restore's pauses for the board to start its scripts, shortened.
        qputenv("KT_WAIT_SCALE", "0.1");
    }

    void killedInstallIsToldAndRestored_data()
    {
        QTest::addColumn<int>("sub");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("holds");
        QTest::newRow("mid-code") << int(PkgStoreFormat::Write) << int(PkgStoreFormat::KindCode) << 2
                                  << QStringLiteral("no script.");
        QTest::newRow("code stored, before the interface")
            << int(PkgStoreFormat::Begin) << int(PkgStoreFormat::KindQml) << 1 << QStringLiteral("no QML interface.");
    }
    void killedInstallIsToldAndRestored()
    {
        QFETCH(int, sub);
        QFETCH(int, kind);
        QFETCH(int, nth);
        QFETCH(QString, holds);
        PackageBoard pb;
        QVERIFY(pb.start());
        mToolData = pb.data.path();
        const QStringList target = pb.target();

        const QString path = nuPackage();
        QVERIFY(!path.isEmpty());
        int seen = 0;
        bool killed = false;
        qint64 pid = 0;
        const auto trigger = pb.onStoreRequest(this, [&](int s, int k) {
            if (killed || pid <= 0 || s != sub || k != kind || ++seen < nth) {
                return;
            }
            killed = true;
            ::kill(pid_t(pid), SIGKILL);
        });
        Run r = runTool(target + QStringList{QStringLiteral("--installPkg"), path},
                        [&pid](QProcess &p) { pid = p.processId(); });
        disconnect(trigger);
        QVERIFY(killed && r.status == QProcess::CrashExit);

        const QString told = QStringLiteral("An upload to this board was cut before it finished: the board holds ");
        r = runTool(target + QStringList{QStringLiteral("--listPkgs")});
        QVERIFY2(r.err.contains(told + holds + QStringLiteral(" The packages it held before are kept in "))
                     && r.err.contains(QStringLiteral("; --restoreScript puts them back.")),
                 qPrintable(r.err));

        r = runTool(target + QStringList{QStringLiteral("--restoreScript")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(pb.store.codeArea(), pb.codeArea);
        QCOMPARE(pb.store.qmlArea(), pb.qmlArea);

        r = runTool(target + QStringList{QStringLiteral("--listPkgs")});
        QVERIFY2(r.code == 0 && !r.err.contains(told), qPrintable(r.err));
    }

    void signalWhileTheBoardIsReadLeavesIt()
    {
        PackageBoard pb;
        QVERIFY(pb.start());
        mToolData = pb.data.path();
        bool sent = false;
        int begins = 0;
        qint64 pid = 0;
        // The plan reads the installed packages' code only; their interfaces
        // are read for the copy.
        const auto trigger = pb.onStoreRequest(this, [&](int sub, int kind) {
            begins += sub == PkgStoreFormat::Begin;
            if (!sent && pid > 0 && sub == PkgStoreFormat::Read && kind == PkgStoreFormat::KindQml) {
                sent = true;
                ::kill(pid_t(pid), SIGTERM);
            }
        });
        const Run r = runTool(pb.target() + QStringList{QStringLiteral("--installPkg"), nuPackage()},
                              [&pid](QProcess &p) { pid = p.processId(); });
        disconnect(trigger);
        QVERIFY(sent);
        QVERIFY2(r.status == QProcess::CrashExit && r.code == SIGTERM, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Ended by SIGTERM after the package install. Nothing was written: the "
                                               "board holds what it held before.")),
                 qPrintable(r.err));
        // Only that: no failure is told before it.
        QVERIFY2(!r.err.contains(QStringLiteral("Installation failed"))
                     && !r.err.contains(QStringLiteral("Could not install package")),
                 qPrintable(r.err));
        QCOMPARE(begins, 0);
        QCOMPARE(pb.store.codeArea(), pb.codeArea);
        QCOMPARE(pb.store.qmlArea(), pb.qmlArea);
    }

private:
    QString nuPackage()
    {
        const QString path = mDir.filePath(QStringLiteral("nu.kelbpkg"));
        return packagefiles::write(path, QStringLiteral("Nu"), "(def nu \"" + QByteArray(2100, 'u') + "\")",
                                   QStringLiteral("Item { id: nu }"))
            ? path
            : QString();
    }
};

QTEST_GUILESS_MAIN(TestCliCutPackages)
#include "tst_cli_cutpackages.moc"
