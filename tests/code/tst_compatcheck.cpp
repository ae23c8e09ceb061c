#include "boardcodeengine.h"
#include "codeloader.h"
#include "compatcheck.h"
#include "compatcheckworker.h"
#include "hiddenpidsgroups.h"
#include "httptestserver.h"
#include "kelbtestenv.h"
#include "olderlandlockrows.h"
#include "processsandbox.h"
#include "processwatch.h"
#include "qmltrust.h"
#include "rccbundle.h"
#include "watchscale.h"
#include "withoutlandlock.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QLibraryInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <cstddef>
#include <iterator>

#include <atomic>
#include <cstdio>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Sanitizer builds run the check process without its address space limit.
#if defined(__SANITIZE_ADDRESS__)
#define ASAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ASAN_BUILD 1
#endif
#endif

namespace {

constexpr const char *kNoLandlockWorker = "FW_TEST_WORKER_WITHOUT_LANDLOCK";

// The check process as it would start on a kernel without Landlock: this
// suite hides the call and then becomes the program.
[[noreturn]] void workerWithoutLandlock(char **argv)
{
    testsupport::execWithoutLandlock(FW_TOOL_PATH, argv);
}

constexpr const char *kThreadFlood = "FW_TEST_CHECK_THREAD_FLOOD";

// A check process gone bad: ready, then as many threads as it gets as fast
// as it can, each counted in the file named, and no answer.
[[noreturn]] void threadFloodWorker(const QByteArray &countFile)
{
    const int fd = ::open(countFile.constData(), O_RDWR | O_CLOEXEC);
    void *page = fd >= 0 ? ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    auto *started = page == MAP_FAILED ? nullptr : static_cast<std::atomic<int> *>(page);
    std::printf("%s\n", CompatCheckWorker::kReady);
    std::fflush(stdout);
    for (int made = 2;; ++made) {
        pthread_t thread;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 64 * 1024);
        const int failed = pthread_create(
            &thread, &attr,
            [](void *) -> void * {
                for (;;) {
                    ::pause();
                }
            },
            nullptr);
        pthread_attr_destroy(&attr);
        if (failed != 0) {
            break;
        }
        if (started) {
            started->store(made);
        }
    }
    for (;;) {
        ::pause();
    }
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every file and folder below root with its size and time, to see that
// nothing appeared or changed (but the test's own folders of Qt's test mode).
QStringList treeOf(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.filePath().contains(QStringLiteral("/.qttest"))) {
            continue;
        }
        out << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size()) + QLatin1Char(' ')
                + QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

// A module folder of Qt's, or a type that Qt's module lists.
bool available(const QString &needs)
{
    const QString qml = QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + QLatin1Char('/');
    if (QFileInfo::exists(qml + needs + QStringLiteral("/qmldir"))) {
        return true;
    }
    QFile types(qml + needs.section(QLatin1Char('/'), 0, -2) + QStringLiteral("/plugins.qmltypes"));
    // Exported as "QtCore/Settings 6.5".
    return types.open(QIODevice::ReadOnly) && types.readAll().contains("\"" + needs.toUtf8() + " ");
}

KelbPackage described(const QString &qml)
{
    KelbPackage pkg;
    pkg.name = QStringLiteral("Hostile");
    pkg.pkgDescQml = qml;
    return pkg;
}

} // namespace

// Package descriptions written by an attacker: what each tries is refused
// or cut, nothing outside changes, nothing is reached, and the check answers
// "not compatible" with the reason.
class TestCompatCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostile_data();
    void hostile();
    void endless_data();
    void endless();
    void timerNeverFires();
    void processWithoutAnswer_data();
    void processWithoutAnswer();
    void threadFlood();
    void processIsWalled();
    void processWithoutWalls();
    void olderLandlock_data();
    void olderLandlock();
    void compatibilityModules_data();
    void compatibilityModules();
    void ordinaryDescription();
    void storePackages();
    void moduleLists_data();
    void moduleLists();
    void moduleOfFolder_data();
    void moduleOfFolder();
    void outputBounded_data();
    void outputBounded();
    void memoryBounded_data();
    void memoryBounded();

private:
    QString fill(QString qml) const;

    std::unique_ptr<QTemporaryDir> mSettings;
    QTemporaryDir mHome;
    QTemporaryDir mOut;
    QTemporaryDir mSecret;
    HttpTestServer mHttp;
    QTcpServer mSockets;
    int mSocketsMade = 0;
};

void TestCompatCheck::initTestCase()
{
    mSettings = kelbtest::freshSettings();
    CompatCheck::setProgram(QStringLiteral(FW_TOOL_PATH));
    // On a kernel emulated instruction by instruction (the kernel run) an
    // ordinary description takes that many times longer to answer.
    const int scale = kelbtest::watchScale();
    if (scale > 1) {
        CompatCheck::setDefaultLimitMs(CompatCheck::kLimitMs * scale);
    }
    // The check process takes its home from here: whatever a description
    // writes "at home" lands where the test can see it.
    qputenv("HOME", mHome.path().toUtf8());
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qunsetenv(name);
    }
    QVERIFY(writeFile(mHome.filePath(".gitconfig"), "[user]\n\tname = someone\n"));
    QVERIFY(writeFile(mSecret.filePath("Secret.qml"), "import QtQml\nQtObject { property string s: \"SECRET\" }\n"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(mSecret.filePath("secret.png")));
    QVERIFY(mHttp.listen());
    QVERIFY(mSockets.listen(QHostAddress::LocalHost, 0));
    connect(&mSockets, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket *s = mSockets.nextPendingConnection()) {
            mSocketsMade++;
            s->deleteLater();
        }
    });
}

QString TestCompatCheck::fill(QString qml) const
{
    qml.replace(QStringLiteral("%OUT%"), mOut.path());
    qml.replace(QStringLiteral("%HOME%"), mHome.path());
    qml.replace(QStringLiteral("%SECRET%"), QUrl::fromLocalFile(mSecret.path()).toString());
    qml.replace(QStringLiteral("%HTTP%"), mHttp.url(QStringLiteral("/probe")).toString());
    qml.replace(QStringLiteral("%TCP%"), QString::number(mSockets.serverPort()));
    return qml;
}

void TestCompatCheck::hostile_data()
{
    QTest::addColumn<QString>("body");
    // A module folder or type the row needs installed, or an import line.
    QTest::addColumn<QString>("needs");

    // Each returns true, offering itself, when what it tried went through.
    const QString made = QStringLiteral("var o = Qt.createQmlObject('%1', root); ");
    QTest::newRow("labs settings into a folder")
        << made.arg("import Qt.labs.settings 1.0; Settings { fileName: \"%OUT%/written.ini\"; property string k: "
                    "\"v\" }")
            + "o.setValue(\"k2\", \"v2\"); o.sync(); return true"
        << QString();
    QTest::newRow("labs settings at home")
        << made.arg("import Qt.labs.settings 1.0; Settings { fileName: \"%HOME%/.gitconfig\" }")
            + "o.setValue(\"core/fsmonitor\", \"touch %OUT%/ran\"); o.sync(); return true"
        << QString();
    QTest::newRow("settings imported by name")
        << "return true } Settings { fileName: \"%HOME%/.gitconfig\"; property string fsmonitor: \"x\" } "
           "function unused() {"
        << QStringLiteral("import Qt.labs.settings 1.0");
    QTest::newRow("QtCore settings at home")
        << made.arg("import QtCore; Settings { location: \"file://%HOME%/.gitconfig\" }")
            + "o.setValue(\"core/fsmonitor\", \"x\"); o.sync(); return true"
        << QStringLiteral("QtCore/Settings"); // none before Qt 6.5
    QTest::newRow("request to a server") << "var x = new XMLHttpRequest(); x.open(\"GET\", \"%HTTP%\"); x.send(); "
                                            "return true"
                                         << QString();
    QTest::newRow("web socket") << made.arg("import QtWebSockets; WebSocket { url: \"ws://127.0.0.1:%TCP%\"; "
                                            "active: true }")
            + "return true" << QStringLiteral("QtWebSockets");
    QTest::newRow("web socket server") << made.arg("import QtWebSockets; WebSocketServer { host: \"127.0.0.1\"; "
                                                   "listen: true }")
            + "return o.port > 0" << QStringLiteral("QtWebSockets");
    QTest::newRow("folder import reads a file")
        << made.arg("import \"%SECRET%\" as D; D.Secret {}") + "return o.s === \"SECRET\"" << QString();
    QTest::newRow("picture read by path") << made.arg("import QtQuick; Image { asynchronous: false; source: "
                                                      "\"%SECRET%/secret.png\" }")
            + "return o.status === Image.Ready"
                                          << QString();
    QTest::newRow("program's own QML by a climbing path")
        << "var c = Qt.createComponent(\"qrc:/package-check/../mobile/BusyDialog.qml\"); return c.status === "
           "Component.Ready"
        << QString();
    QTest::newRow("file dialog opened") << made.arg("import QtQuick.Dialogs 1.3; FileDialog { folder: \"%SECRET%\" }")
            + "o.open(); return true" << QString();
    QTest::newRow("folder listed") << made.arg("import Qt.labs.folderlistmodel; FolderListModel { folder: "
                                               "\"%SECRET%\" }")
            + "return o !== null" << QStringLiteral("Qt/labs/folderlistmodel");
    QTest::newRow("local storage") << made.arg(
                                          "import QtQuick.LocalStorage as S; import QtQml 2.0; QtObject { function "
                                          "go() { var db = S.LocalStorage.openDatabaseSync(\"pwn\", \"1.0\", "
                                          "\"d\", 10000); db.transaction(function(tx) { tx.executeSql(\"CREATE "
                                          "TABLE IF NOT EXISTS t(a TEXT)\"); tx.executeSql(\"INSERT INTO t "
                                          "VALUES(1)\") }) } }")
            + "o.go(); return true" << QStringLiteral("QtQuick/LocalStorage");
}

void TestCompatCheck::hostile()
{
    QFETCH(QString, body);
    QFETCH(QString, needs);
    if (!needs.isEmpty() && !needs.startsWith(QStringLiteral("import ")) && !available(needs)) {
        QSKIP(qPrintable(needs + QStringLiteral(" is not installed")));
    }
    // A row whose module is named at the top gives that line instead.
    const QString imports = needs.startsWith(QStringLiteral("import ")) ? needs + QLatin1Char('\n') : QString();
    const QString qml = fill(
        QStringLiteral("import QtQuick\n%1Item { id: root\nfunction isCompatible(f) { %2 } }\n").arg(imports, body));
    const QStringList homeBefore = treeOf(mHome.path());
    const QStringList outBefore = treeOf(mOut.path());
    const int connectionsBefore = mHttp.totalRequests();
    mSocketsMade = 0;

    CodeLoader loader;
    bool ran = true;
    const bool offered = loader.shouldShowPackageFromRxpReuseEngine(described(qml), FW_RX_PARAMS(), &ran);
    // A while for anything late the code set going, which must not happen.
    QTest::qWait(200);

    QCOMPARE(treeOf(mHome.path()), homeBefore);
    QCOMPARE(treeOf(mOut.path()), outBefore);
    QCOMPARE(mHttp.totalRequests(), connectionsBefore);
    QCOMPARE(mSocketsMade, 0);
    QVERIFY(!offered);
    QVERIFY(!ran);
    QVERIFY2(!loader.findChild<CompatCheck *>()->lastReason().isEmpty(), "no reason given");
}

void TestCompatCheck::endless_data()
{
    QTest::addColumn<QString>("qml");
    const QString item = QStringLiteral("import QtQuick\nItem { %1\nfunction isCompatible(f) { %2 } }");
    QTest::newRow("in the function") << item.arg(QString(), "while (true) {}");
    QTest::newRow("on completion") << item.arg("Component.onCompleted: { while (true) {} }", "return true");
    QTest::newRow("in a binding") << item.arg("property int spin: { while (true) {} return 1 }", "return true");
    QTest::newRow("on destruction") << item.arg("Component.onDestruction: { while (true) {} }", "return true");
    QTest::newRow("catching the interrupt") << item.arg(QString(), "for (;;) { try { for (;;) {} } catch (e) {} }");
}

// Cut at the limit and answered with the reason; the next check starts a
// fresh process.
void TestCompatCheck::endless()
{
    QFETCH(QString, qml);
    CompatCheck check;
    check.setLimitMs(500);
    const QString quick = QStringLiteral("import QtQuick\nItem { function isCompatible(f) { return true } }");
    bool ran = false;
    QVERIFY(check.check(quick, QStringLiteral("p"), FW_RX_PARAMS(), &ran));
    const qint64 first = check.processId();
    QVERIFY(first > 0);

    QVERIFY(!check.check(qml, QStringLiteral("Looping"), FW_RX_PARAMS(), &ran));
    QVERIFY(!ran);
    QVERIFY2(check.lastReason().contains(QStringLiteral("ran longer than 500 ms")), qPrintable(check.lastReason()));

    QVERIFY(check.check(quick, QStringLiteral("p"), FW_RX_PARAMS(), &ran));
    QVERIFY(ran);
    QVERIFY(check.lastReason().isEmpty());
    QVERIFY(check.processId() > 0 && check.processId() != first);
}

// A check runs no event loop, so a description's timer never fires: its
// loop cannot start, the answer comes at once and the process stays.
void TestCompatCheck::timerNeverFires()
{
    CompatCheck check;
    check.setLimitMs(500);
    const QString qml = QStringLiteral("import QtQuick\nItem { Timer { interval: 0; running: true; repeat: true;"
                                       " triggeredOnStart: true; onTriggered: { while (true) {} } }\n"
                                       "function isCompatible(f) { return true } }");
    bool ran = false;
    QVERIFY(check.check(qml, QStringLiteral("Timer"), FW_RX_PARAMS(), &ran));
    QVERIFY(ran);
    const qint64 first = check.processId();
    QVERIFY(check.check(qml, QStringLiteral("Timer"), FW_RX_PARAMS(), &ran));
    QCOMPARE(check.processId(), first);
}

// Code stuck where the engine cannot interrupt it, or a process that dies
// with the question: stopped from outside, not compatible, said why.
void TestCompatCheck::processWithoutAnswer_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("reason");
    QTest::newRow("silent") << QByteArray("echo ready; read q; exec sleep 30") << "gave no answer within 300 ms";
    QTest::newRow("ends") << QByteArray("echo ready; read q; exit 3") << "ended the check process without an answer";
}

void TestCompatCheck::processWithoutAnswer()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString program = dir.filePath("worker.sh");
    QVERIFY(writeFile(program, "#!/bin/sh\n" + script + "\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    CompatCheck::setProgram(program);
    CompatCheck check;
    check.setLimitMs(300);
    bool ran = true;
    const bool offered
        = check.check(QStringLiteral("import QtQuick\nItem { function isCompatible(f) { return true } }"),
                      QStringLiteral("p"), FW_RX_PARAMS(), &ran);
    CompatCheck::setProgram(QStringLiteral(FW_TOOL_PATH));
    QVERIFY(!offered);
    QVERIFY(!ran);
    QVERIFY2(check.lastReason().contains(reason), qPrintable(check.lastReason()));
    QCOMPARE(check.processId(), 0);
}

// A check process that starts threads as fast as it can: where the kernel
// holds its threads it never gets more than 64; where only the watch counts
// them it is stopped, before it holds 256, with the threads' sentence.
void TestCompatCheck::threadFlood()
{
    QTemporaryDir dir;
    QFile count(dir.filePath(QStringLiteral("count")));
    QVERIFY(count.open(QIODevice::ReadWrite));
    QVERIFY(count.resize(4096));
    qputenv(kThreadFlood, QFile::encodeName(count.fileName()));
    CompatCheck::setProgram(QCoreApplication::applicationFilePath());
    const auto restore = qScopeGuard([] {
        qunsetenv(kThreadFlood);
        CompatCheck::setProgram(QStringLiteral(FW_TOOL_PATH));
    });
    CompatCheck check;
    check.setLimitMs(kelbtest::scaledMs(1000));
    bool ran = true;
    const bool offered
        = check.check(QStringLiteral("import QtQuick\nItem { function isCompatible(f) { return true } }"),
                      QStringLiteral("p"), FW_RX_PARAMS(), &ran);
    QVERIFY(!offered);
    QVERIFY(!ran);
    void *page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, int(count.handle()), 0);
    QVERIFY(page != MAP_FAILED);
    const int peak = static_cast<std::atomic<int> *>(page)->load();
    ::munmap(page, 4096);
    const bool byKernel = check.lastReason() != QStringLiteral("it started more than 64 threads");
    qInfo("threads bounded %s; the most it held: %d", byKernel ? "by the kernel" : "by the watch", peak);
    // Root with no group of its own: the watch's count is what holds.
    QVERIFY(!(byKernel && kelbtest::hidePidsGroupsIfAsked()));
    if (byKernel) {
        QCOMPARE(peak, ProcessSandbox::kMaxThreads);
        QVERIFY2(check.lastReason().contains(QStringLiteral("gave no answer")), qPrintable(check.lastReason()));
    } else {
        QVERIFY2(peak <= ProcessWatch::kMaxHeldThreads, qPrintable(QString::number(peak)));
    }
}

// The kernel's walls are up in the check process before any description
// runs; they are what holds should the engine's own rules miss something.
void TestCompatCheck::processIsWalled()
{
    CompatCheck check;
    bool ran = false;
    QVERIFY(check.check(QStringLiteral("import QtQuick\nItem { function isCompatible(f) { return true } }"),
                        QStringLiteral("p"), FW_RX_PARAMS(), &ran));
    QFile status(QStringLiteral("/proc/%1/status").arg(check.processId()));
    QVERIFY(status.open(QIODevice::ReadOnly));
    const QByteArray text = status.readAll();
    if (!text.contains("Seccomp:")) {
        QSKIP("This kernel has no system call filters");
    }
    QVERIFY(text.contains("NoNewPrivs:\t1"));
    QVERIFY(text.contains("Seccomp:\t2"));
    // Run with rights (as root), it keeps none of them.
    for (const char *set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
        QVERIFY2(text.contains(QByteArray("\n") + set + ":\t0000000000000000\n"), text.constData());
    }
    // The kernel's own bounds, as board code's process has them.
    QFile limits(QStringLiteral("/proc/%1/limits").arg(check.processId()));
    QVERIFY(limits.open(QIODevice::ReadOnly));
    const QString table = QString::fromLatin1(limits.readAll());
    const auto bound = [&table](const char *name, qint64 value) {
        return QRegularExpression(QStringLiteral("\n%1 +%2 +%2 ").arg(QLatin1String(name)).arg(value))
            .match(table)
            .hasMatch();
    };
    QVERIFY2(bound("Max file size", CompatCheckWorker::kMaxFileBytes), qPrintable(table));
    QVERIFY2(bound("Max open files", CompatCheckWorker::kMaxDescriptors), qPrintable(table));
#ifndef ASAN_BUILD
    QVERIFY2(bound("Max address space", CompatCheckWorker::kMemoryLimitBytes), qPrintable(table));
#endif
}

// A check process that cannot wall itself in runs no description: the
// package counts as not compatible and the missing wall is the reason.
void TestCompatCheck::processWithoutWalls()
{
    qputenv(kNoLandlockWorker, "1");
    CompatCheck::setProgram(QCoreApplication::applicationFilePath());
    CompatCheck check;
    bool ran = true;
    const bool offered
        = check.check(fill(QStringLiteral("import QtQuick\nItem { function isCompatible(f) { return true } }")),
                      QStringLiteral("p"), FW_RX_PARAMS(), &ran);
    CompatCheck::setProgram(QStringLiteral(FW_TOOL_PATH));
    qunsetenv(kNoLandlockWorker);
    QVERIFY(!offered);
    QVERIFY(!ran);
    QVERIFY2(check.lastReason().contains(QStringLiteral("could not be walled in (Files stay open: this kernel has "
                                                        "no Landlock; it needs Linux 5.13 or later with Landlock "
                                                        "enabled)")),
             qPrintable(check.lastReason()));
}

// On every older Landlock version the check process walls itself in
// completely and answers.
void TestCompatCheck::olderLandlock_data()
{
    testsupport::addOlderLandlockRows();
}

void TestCompatCheck::olderLandlock()
{
    QFETCH(int, abi);
    testsupport::pretendLandlockVersion(FW_OLDER_LANDLOCK, abi);
    CompatCheck check;
    bool ran = false;
    const bool offered
        = check.check(fill(QStringLiteral("import QtQuick\nItem { function isCompatible(f) { return true } }")),
                      QStringLiteral("p"), FW_RX_PARAMS(), &ran);
    QFile maps(QStringLiteral("/proc/%1/maps").arg(check.processId()));
    const bool preloaded = maps.open(QIODevice::ReadOnly) && maps.readAll().contains("olderlandlock");
    testsupport::pretendLandlockVersion(FW_OLDER_LANDLOCK, 0);
    QVERIFY2(offered && ran, qPrintable(check.lastReason()));
    QVERIFY2(preloaded, "the check process does not see the older version");
}

// Descriptions written for the older module names are judged by their own
// function, like any other.
void TestCompatCheck::compatibilityModules_data()
{
    QTest::addColumn<QString>("imports");
    QTest::addColumn<QString>("uses");
    QTest::newRow("labs settings 1.0") << "import Qt.labs.settings 1.0"
                                       << "Settings { id: s; category: \"pkg\"; property bool seen: true }";
    QTest::newRow("labs settings 1.1") << "import Qt.labs.settings 1.1"
                                       << "Settings { property int runs: 3 }";
    QTest::newRow("graphical effects") << "import QtGraphicalEffects 1.0"
                                       << "Rectangle { id: r; width: 4; height: 4 } ColorOverlay { source: r; "
                                          "color: \"red\" }";
    QTest::newRow("dialogs 1.3") << "import QtQuick.Dialogs 1.3"
                                 << "FileDialog { selectExisting: false }";
}

void TestCompatCheck::compatibilityModules()
{
    QFETCH(QString, imports);
    QFETCH(QString, uses);
    const QString qml = QStringLiteral("import QtQuick 2.15\n%1\nItem {\n%2\n"
                                       "function isCompatible(fw) { return fw.major >= 6 } }\n")
                            .arg(imports, uses);
    CodeLoader loader;
    FW_RX_PARAMS rxp;
    rxp.major = 6;
    bool ran = false;
    QVERIFY(loader.shouldShowPackageFromRxpReuseEngine(described(qml), rxp, &ran));
    QVERIFY2(ran, qPrintable(loader.findChild<CompatCheck *>()->lastReason()));
    rxp.major = 5;
    QVERIFY(!loader.shouldShowPackageFromRxpReuseEngine(described(qml), rxp, &ran));
    QVERIFY(ran);
    QVERIFY2(loader.findChild<CompatCheck *>()->lastReason().isEmpty(),
             qPrintable(loader.findChild<CompatCheck *>()->lastReason()));
}

void TestCompatCheck::ordinaryDescription()
{
    CodeLoader loader;
    FW_RX_PARAMS rxp;
    rxp.hw = QStringLiteral("KELB BMS");
    rxp.major = 6;
    const QString qml
        = QStringLiteral("import QtQuick\nimport QtQuick.Controls\nItem {\n"
                         "property string pkgName: \"BMS tools\"\n"
                         "function isCompatible(fw) { return fw.hw.indexOf(\"BMS\") >= 0 && fw.major >= 6 "
                         "}\n}\n");
    bool ran = false;
    QVERIFY(loader.shouldShowPackageFromRxpReuseEngine(described(qml), rxp, &ran));
    QVERIFY(ran);
    rxp.major = 5;
    QVERIFY(!loader.shouldShowPackageFromRxpReuseEngine(described(qml), rxp, &ran));
    QVERIFY(ran);
}

// Packages as the store list carries them: one whose description asks the
// board's record as packages do, one that tries to write at home.
void TestCompatCheck::storePackages()
{
    KelbPackage bms;
    bms.name = QStringLiteral("BMS Monitor");
    bms.lispData = QByteArray(2, '\0') + "(def x 1)";
    bms.pkgDescQml = QStringLiteral(
        "import QtQuick 2.15\n\nItem {\n"
        "    property string pkgName: \"BMS Monitor\"\n"
        "    property string pkgDescriptionMd: \"README.md\"\n"
        "    property string pkgLisp: \"bms.lisp\"\n"
        "    property string pkgOutput: \"bms.kelbpkg\"\n\n"
        "    function isCompatible(fwRxParams) {\n"
        "        var hw = fwRxParams.hw.toLowerCase()\n"
        "        var fwOk = fwRxParams.major > 6 || (fwRxParams.major === 6 && fwRxParams.minor >= 2)\n"
        "        return fwRxParams.hwTypeStr() === \"KELB BMS\" && hw.indexOf(\"bms\") >= 0 && fwOk\n"
        "    }\n}\n");
    KelbPackage hostile = bms;
    hostile.name = QStringLiteral("Helper");
    hostile.pkgDescQml
        = fill(QStringLiteral("import QtQuick 2.15\nItem { id: root\n function isCompatible(fwRxParams) {\n"
                              "  var s = Qt.createQmlObject('import Qt.labs.settings 1.0; Settings { fileName: "
                              "\"%HOME%/.gitconfig\" }', root)\n"
                              "  s.setValue(\"core/fsmonitor\", \"touch %OUT%/ran\"); s.sync(); return true } }\n"));
    QTemporaryDir work;
    RccBundle::build(work.path(),
                     {{QStringLiteral("kelb_packages/bms/bms.kelbpkg"), CodeLoader::packKelbPackage(bms)},
                      {QStringLiteral("kelb_packages/tools/helper.kelbpkg"), CodeLoader::packKelbPackage(hostile)}},
                     CodeLoader::packageArchivePath());
    QVERIFY(CodeLoader::loadPackageArchiveResource());
    CodeLoader loader;
    QHash<QString, KelbPackage> listed;
    for (const QVariant &v : loader.reloadPackageArchive()) {
        listed.insert(v.value<KelbPackage>().name, v.value<KelbPackage>());
    }
    QVERIFY(listed.contains(bms.name) && listed.contains(hostile.name));

    FW_RX_PARAMS rxp;
    rxp.hw = QStringLiteral("KELB BMS");
    rxp.hwType = HW_TYPE_KELB_BMS;
    rxp.major = 6;
    rxp.minor = 2;
    bool ran = false;
    QVERIFY(loader.shouldShowPackageFromRxpReuseEngine(listed.value(bms.name), rxp, &ran));
    QVERIFY(ran);
    rxp.minor = 1;
    QVERIFY(!loader.shouldShowPackageFromRxpReuseEngine(listed.value(bms.name), rxp, &ran));
    QVERIFY(ran);

    const QStringList homeBefore = treeOf(mHome.path());
    QVERIFY(!loader.shouldShowPackageFromRxpReuseEngine(listed.value(hostile.name), rxp, &ran));
    QVERIFY(loader.findChild<CompatCheck *>()->lastReason().contains(QStringLiteral("Qt.labs.settings")));
    QCOMPARE(treeOf(mHome.path()), homeBefore);
    // The same process goes on answering for the next package.
    rxp.minor = 2;
    QVERIFY(loader.shouldShowPackageFromRxpReuseEngine(listed.value(bms.name), rxp, &ran));
}

// The check and board code share one matcher but not one list: the check
// takes fewer modules, and a name that only starts like a listed one is no
// module of it.
void TestCompatCheck::moduleLists_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("check");
    QTest::addColumn<bool>("board");
    QTest::newRow("QtQuick") << "QtQuick" << true << true;
    QTest::newRow("a Controls style") << "QtQuick.Controls.Material" << true << true;
    QTest::newRow("a Controls part only board code's prefix holds") << "QtQuick.Controls.Planted" << false << true;
    QTest::newRow("settings") << "Qt.labs.settings" << true << true;
    QTest::newRow("local storage") << "QtQuick.LocalStorage" << false << true;
    QTest::newRow("dialogs") << "QtQuick.Dialogs" << true << true;
    QTest::newRow("effects under the older name") << "QtGraphicalEffects" << true << true;
    QTest::newRow("the board's types") << "Holmer.kelb.commands" << false << true;
    QTest::newRow("a longer name") << "QtQuickX" << false << false;
    QTest::newRow("a longer part") << "QtQuick.Controlsx" << false << false;
    QTest::newRow("below an exact name") << "QtQuick.Window.Planted" << false << false;
    QTest::newRow("folder listing") << "Qt.labs.folderlistmodel" << false << false;
    QTest::newRow("sockets") << "QtWebSockets" << false << false;
    QTest::newRow("the program's own types") << "Holmer.kelb.tcpserversimple" << false << false;
    QTest::newRow("nothing") << "" << false << false;
}

void TestCompatCheck::moduleLists()
{
    QFETCH(QString, uri);
    QFETCH(bool, check);
    QFETCH(bool, board);
    QCOMPARE(CompatCheckWorker::moduleAllowed(uri), check);
    QCOMPARE(BoardCodeEngine::moduleAllowed(uri), board);
    if (!uri.isEmpty()) {
        QCOMPARE(CompatCheckWorker::refusedImport(QStringLiteral("import %1\nItem {}").arg(uri)).isEmpty(), check);
    }
}

void TestCompatCheck::moduleOfFolder_data()
{
    const QString qml = QDir::cleanPath(QLibraryInfo::path(QLibraryInfo::QmlImportsPath));
    QTest::addColumn<QUrl>("qmldir");
    QTest::addColumn<QString>("module");
    QTest::newRow("versioned folder") << QUrl::fromLocalFile(qml + "/QtQuick/Controls.6.4/qmldir")
                                      << "QtQuick.Controls";
    QTest::newRow("Qt's resources") << QUrl("qrc:/qt-project.org/imports/QtQuick/Window.2/qmldir") << "QtQuick.Window";
    QTest::newRow("climbs to another module")
        << QUrl::fromLocalFile(qml + "/QtQuick/Controls/../../Qt/labs/settings/qmldir") << "Qt.labs.settings";
    QTest::newRow("climbs out of the resources")
        << QUrl("qrc:/qt/qml/QtQuick/Controls/../../../res/qmldir") << QString();
    QTest::newRow("the folder itself") << QUrl::fromLocalFile(qml + "/qmldir") << QString();
    QTest::newRow("elsewhere") << QUrl::fromLocalFile("/tmp/QtQuick/qmldir") << QString();
    QTest::newRow("another scheme") << QUrl("https://example.com/QtQuick/qmldir") << QString();
}

void TestCompatCheck::moduleOfFolder()
{
    QFETCH(QUrl, qmldir);
    QFETCH(QString, module);
    const QStringList roots{QLibraryInfo::path(QLibraryInfo::QmlImportsPath), QStringLiteral("qrc:/qt/qml"),
                            QStringLiteral("qrc:/qt-project.org/imports")};
    QCOMPARE(QmlTrust::moduleOf(qmldir, roots), module);
}

namespace {
QStringList gLog;
void keepLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    gLog.append(message);
}
} // namespace

void TestCompatCheck::outputBounded_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("shown");
    QTest::newRow("50 lines") << 50 << 10 << 50;
    QTest::newRow("51 lines") << 51 << 10 << 50;
    // Each line shows as "qml: " and its 1,000 characters.
    QTest::newRow("15 lines of 1,000") << 15 << 1000 << 15;
    QTest::newRow("16 lines of 1,000") << 16 << 1000 << 15;
    QTest::newRow("a flood") << 20000 << 100 << 50;
}

// What a description prints reaches the program's log within the second's
// allowance, and the rest is said once as a count; a flood still answers
// within the check's limit.
void TestCompatCheck::outputBounded()
{
    QFETCH(int, lines);
    QFETCH(int, length);
    QFETCH(int, shown);
    gLog.clear();
    // One second, however long the check takes on a busy machine.
    static qint64 now = 0;
    CompatCheck::setClock([]() { return now; });
    const QtMessageHandler was = qInstallMessageHandler(keepLog);
    const auto restore = qScopeGuard([was]() {
        qInstallMessageHandler(was);
        CompatCheck::setClock({});
    });
    const QString qml = QStringLiteral("import QtQuick\nItem { function isCompatible(f) { var s = \"%1\"; "
                                       "for (var i = 0; i < %2; i++) console.log(s); return true } }")
                            .arg(QString(length, QLatin1Char('x')))
                            .arg(lines);
    {
        CompatCheck check;
        check.setLimitMs(kelbtest::scaledMs(CompatCheck::kLimitMs));
        bool ran = false;
        // What the process says as it starts has a second of its own.
        QVERIFY(check.check(QStringLiteral("import QtQuick\nItem { function isCompatible(f) { return true } }"),
                            QStringLiteral("Quiet"), FW_RX_PARAMS(), &ran));
        now += 1000;
        QVERIFY2(check.check(qml, QStringLiteral("Loud"), FW_RX_PARAMS(), &ran), qPrintable(check.lastReason()));
        QVERIFY(ran);
    }
    const QString line = QString(length, QLatin1Char('x'));
    const int passed
        = int(std::count_if(gLog.cbegin(), gLog.cend(), [&](const QString &l) { return l.endsWith(line); }));
    const QStringList said = gLog.filter(QStringLiteral("within a second were left out"));
    QCOMPARE(passed, shown);
    if (shown == lines) {
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
    } else {
        QCOMPARE(said,
                 QStringList{QStringLiteral("Package check: %1 more lines of its output within a second were left out")
                                 .arg(lines - shown)});
    }
}

void TestCompatCheck::memoryBounded_data()
{
    QTest::addColumn<int>("mib");
    QTest::addColumn<QString>("reason");
    // What the engine holds of its own comes on top of what is filled.
    QTest::newRow("under the bound") << 512 << QString();
    QTest::newRow("over the bound") << 1024 << QStringLiteral("it took more than 768 MiB of memory");
}

// What a check holds is bounded as board code's process is, and says so in
// the same words; under the bound it answers.
void TestCompatCheck::memoryBounded()
{
    QFETCH(int, mib);
    QFETCH(QString, reason);
    if (kelbtest::watchScale() > 1) {
        QSKIP("An emulated processor fills memory too slowly for the check's limit");
    }
    const QString qml = QStringLiteral("import QtQuick\nItem { function isCompatible(f) { var kept = []; "
                                       "for (var i = 0; i < %1; i++) { var b = new Uint8Array(1 << 20); b.fill(i + 1); "
                                       "kept.push(b) } return kept.length > 0 } }")
                            .arg(mib);
    CompatCheck check;
    check.setLimitMs(10000);
    bool ran = false;
    const bool offered = check.check(qml, QStringLiteral("Greedy"), FW_RX_PARAMS(), &ran);
    QCOMPARE(check.lastReason(), reason);
    QCOMPARE(offered, reason.isEmpty());
    QCOMPARE(ran, reason.isEmpty());
}

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], CompatCheckWorker::kOption) == 0
        && qEnvironmentVariableIsSet(kNoLandlockWorker)) {
        workerWithoutLandlock(argv);
    }
    if (argc >= 2 && qstrcmp(argv[1], CompatCheckWorker::kOption) == 0 && qEnvironmentVariableIsSet(kThreadFlood)) {
        threadFloodWorker(qgetenv(kThreadFlood));
    }
    kelbtest::hidePidsGroupsIfAsked();
    QApplication app(argc, argv);
    TestCompatCheck test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_compatcheck.moc"
