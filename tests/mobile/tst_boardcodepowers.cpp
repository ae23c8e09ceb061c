/*
 * Runs QML as a board would supply it beside a QML file of the user's, in one engine, and checks
 * that the board's calls have no effect. Data tables feed everyPowerRefused(), which compares
 * files, settings, sockets and connection state before and after a call; two further tests plant
 * values through the program's own pages and then play the user's click. Refusals are read from
 * the log through a message handler that fills gRefusals. initTestCase() lays out the files,
 * listeners and session the tests share, init() renews the settings and cleanup() undoes what a
 * row left.
 */
#include "boardqmlgate.h"
#include "httptestserver.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "qmltrust.h"
#include "qmlui.h"
#include "registerqmltypes.h"
#include "testsession.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QUdpSocket>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtTest/QtTest>

namespace {

// Filled by keepRefusals(). It is emptied before each row and again just before a call under test,
// so that refusals logged while the QML loads do not count.
QStringList gRefusals;
// The handler that was in place before keepRefusals(), normally QtTest's own. Messages have to go
// on to it, or QTest::ignoreMessage() in blindReaderFailsClosed() would not see the warning it
// waits for.
QtMessageHandler gPrevious = nullptr;

void keepRefusals(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The text has to match the end of the program's refusal message word for word;
    // everyPowerRefused() appends the same words to the name it expects. A match is kept and not
    // passed on.
    if (message.contains(QLatin1String("refused to code from a board or a package."))) {
        gRefusals.append(message);
        return;
    }
    gPrevious(type, context, message);
}

// The program's own objects that board code can reach (as the shell's
// items hold them), and a program function that acts on what it is given.
const char *const kHostObjects
    = "import QtQml\n"
      "import Holmer.kelb.codeloader 1.0\n"
      "import Holmer.kelb.loganalysis 1.0\n"
      "import Holmer.kelb.tcpserversimple 1.0\n"
      "import Holmer.kelb.udpserversimple 1.0\n"
      "import Holmer.kelb.tcphub 1.0\n"
      "import Holmer.kelb.fwhelper 1.0\n"
      "import Holmer.kelb.esp32flash 1.0\n"
      "import Holmer.kelb.logwriter 1.0\n"
      "import Holmer.kelb.audioplayer 1.0\n"
      "import Holmer.kelb.vorarirsounds 1.0\n"
      "QtObject {\n"
      "  id: host\n"
      "  property CodeLoader codeLoader: CodeLoader { Component.onCompleted: setKelb(KelbIf) }\n"
      "  property LogAnalysisModel log: LogAnalysisModel {}\n"
      "  property TcpServerSimple tcpServer: TcpServerSimple {}\n"
      "  property UdpServerSimple udpServer: UdpServerSimple {}\n"
      "  property TcpHub hub: TcpHub {}\n"
      "  property FwHelper fw: FwHelper {}\n"
      "  property Esp32Flash esp: Esp32Flash {}\n"
      "  property LogWriter logWriter: LogWriter {}\n"
      "  property AudioPlayer player: AudioPlayer {}\n"
      "  property VorarirSounds sounds: VorarirSounds {}\n"
      "  property var result\n"
      "  function show(r) { result = (r instanceof ArrayBuffer) ? Utility.arr2str(r) : String(r) }\n"
      "  function act(o, m, a) { return o[m].apply(o, a) }\n";

} // namespace

// Every power the program offers QML, driven by board code in each way the
// engine can call a native for it, is refused with nothing read, written,
// sent or opened; the same call from the user's own file runs.
class TestBoardCodePowers : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it makes the application, early enough for Qt Quick to pick the
    // software renderer, so the pages load without a GPU.
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private:
    // The settings store of the current row; init() puts a new one in its place, which lets go of
    // the one before.
    std::unique_ptr<QTemporaryDir> mStore;
    // The folder behind %D. It holds the files the calls aim at and is what snapshot() walks, so a
    // file written elsewhere would not show there.
    QTemporaryDir mDir;
    HttpTestServer mHttp;
    // Listens on loopback for connections that must not come: one pending here shows that a call
    // got through with the planted port. mUdpTrap does the same for datagrams.
    QTcpServer mTrap;
    QUdpSocket mUdpTrap;
    // One session serves all tests, which is why cleanup() has to stop servers and disconnect.
    // mKelb is taken from it and is not deleted here.
    std::unique_ptr<BoardSession> mSession;
    KelbInterface *mKelb = nullptr;

    QString expand(QString text) const
    {
        return text.replace(QStringLiteral("%D"), mDir.path())
            .replace(QStringLiteral("%U"), mHttp.url(QStringLiteral("/x")).toString())
            .replace(QStringLiteral("%P"), QString::number(mTrap.serverPort()))
            .replace(QStringLiteral("%Q"), QString::number(mUdpTrap.localPort()));
    }

    // What a refused call must leave as it was.
    struct Snapshot
    {
        // Path to "size/modification time in ms", folders included. secret.txt with its 6 bytes
        // gives "6/" and the time, so rewriting a file with the same length still shows through
        // its time.
        QMap<QString, QString> files;
        QMap<QString, QVariant> settings;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot snapshot() const
    {
        Snapshot s;
        // Hidden and nested entries count too, so that a call cannot leave a file the comparison
        // misses. Reading a file changes neither value here; that case is caught by looking for
        // the secret text in the result.
        QDirIterator it(mDir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            s.files.insert(info.filePath(),
                           QStringLiteral("%1/%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
        }
        // Built without arguments, so it opens the application's default store, where a power that
        // changes a setting would leave its value.
        QSettings settings;
        for (const QString &key : settings.allKeys()) {
            s.settings.insert(key, settings.value(key));
        }
        return s;
    }

    // WriteOnly empties an existing file first, so the content is put back whole. A failed open
    // marks the test as failed, but QVERIFY returns from this helper alone and the caller goes on.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(mDir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Rows of every power in each of the forms; %C is the call, %O the
    // object, %M the method, %A the arguments.
    static void powerRows(const QList<QPair<const char *, const char *>> &forms)
    {
        // Crosses each power with each form, one row per pair, named like "KelbIf.connectTcp,
        // direct". The function is static and has no folder or port at hand, so the rows carry
        // placeholders and the test expands them.
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("form");
        struct Power
        {
            // The arguments are QML source, so strings bring their own quotes. The refusal is the
            // name the log gives, which can differ from the method called: clearQmlCache is
            // refused as QmlUi.reloadFile, and all the saving methods of the log share one name.
            const char *object, *method, *args, *refusal;
        };
        const Power powers[] = {
            {"Utility", "readAllFromFile", "\"%D/secret.txt\"", "Utility.readAllFromFile"},
            {"Utility", "downloadUrlEventloop", "\"%U\", \"%D/written.txt\"", "Utility.downloadUrlEventloop"},
            {"Utility", "md2html", "\"![a](%U.png)\"", "Downloading a URL"},
            {"KelbIf.mcConfig()", "saveXml", "\"%D/written.xml\", \"MCConfiguration\"", "ConfigParams.saveXml"},
            {"KelbIf.mcConfig()", "loadXml", "\"%D/conf.xml\", \"MCConfiguration\"", "ConfigParams.loadXml"},
            {"KelbIf.mcConfig()", "testXml", "\"%D/conf.xml\", \"MCConfiguration\"", "ConfigParams.testXml"},
            {"KelbIf", "tcpServerStart", "0", "KelbIf.tcpServerStart"},
            {"KelbIf", "udpServerStart", "0", "KelbIf.udpServerStart"},
            {"KelbIf", "tcpServerConnectToHub", "\"127.0.0.1\", %P, \"id\", \"pw\"", "KelbIf.tcpServerConnectToHub"},
            {"KelbIf", "connectTcp", "\"127.0.0.1\", %P", "KelbIf.connectTcp"},
            {"KelbIf", "connectTcpHub", "\"127.0.0.1\", %P, \"id\", \"pw\"", "KelbIf.connectTcpHub"},
            {"KelbIf", "connectUdp", "\"127.0.0.1\", %Q", "KelbIf.connectUdp"},
            {"KelbIf", "connectTcpHubUuid", "\"a1a2\"", "KelbIf.connectTcpHubUuid"},
            {"KelbIf", "updateTcpHubPassword", "\"a1a2\", \"pw\"", "KelbIf.updateTcpHubPassword"},
            {"KelbIf", "setAskQmlLoad", "false", "KelbIf.setAskQmlLoad"},
            {"KelbIf", "setUpdateChannel", "\"edge\"", "KelbIf.setUpdateChannel"},
            {"KelbIf", "setAppUpdateCheck", "false", "KelbIf.setAppUpdateCheck"},
            {"KelbIf", "openRtLogFile", "\"%D/logs\", \"x\"", "KelbIf.openRtLogFile"},
            {"KelbIf", "openRtLogFileFd", "-1, \"x\"", "KelbIf.openRtLogFileFd"},
            {"KelbIf", "loadRtLogFile", "\"%D/secret.txt\"", "KelbIf.loadRtLogFile"},
            {"KelbIf", "removeUserProfile", "\"%D/profile.xml\"", "KelbIf.removeUserProfile"},
            {"KelbIf", "fwUpdate", "new ArrayBuffer(64)", "KelbIf.fwUpdate"},
            {"KelbIf", "hubStartPairing", "\"n\", \"127.0.0.1\", %P, false", "KelbIf.hubStartPairing"},
            {"KelbIf", "hubStartInvite", "\"00\", \"n\", \"127.0.0.1\", %P", "KelbIf.hubStartInvite"},
            {"KelbIf", "hubAcceptInvite", "\"x\", \"n\"", "KelbIf.hubAcceptInvite"},
            {"KelbIf", "hubForgetDevice", "\"00\"", "KelbIf.hubForgetDevice"},
            {"KelbIf", "hubRenameDevice", "\"00\", \"n\"", "KelbIf.hubRenameDevice"},
            {"KelbIf", "hubRemoveTool", "\"00\"", "KelbIf.hubRemoveTool"},
            {"KelbIf", "connectHubRelay", "\"00\"", "KelbIf.connectHubRelay"},
            {"QmlUi", "answerBoardCode", "true, true", "QmlUi.answerBoardCode"},
            {"QmlUi", "clearQmlCache", "", "QmlUi.reloadFile"},
            {"host.codeLoader", "installKelbPackageFromPath", "\"%D/none.fwpkg\"",
             "CodeLoader.installKelbPackageFromPath"},
            {"host.codeLoader", "unpackKelbPackageFromPath", "\"%D/none.fwpkg\"",
             "CodeLoader.unpackKelbPackageFromPath"},
            {"host.codeLoader", "lispUploadString", "\"(+ 1 2)\", \"\", false", "CodeLoader.lispUploadString"},
            {"host.codeLoader", "lispUploadFromPath", "\"%D/code.lisp\", false", "CodeLoader.lispUploadFromPath"},
            {"host.log", "openFile", "\"%D/secret.txt\"", "log analysis: reading a file by path"},
            {"host.log", "saveCsv", "\"%D/written.csv\"", "log analysis: saving"},
            {"host.log", "saveShownCsv", "\"%D/written.csv\"", "log analysis: saving"},
            {"host.log", "saveDeviceFile", "\"/x.csv\", \"%D/written.csv\"", "log analysis: saving"},
            {"host.log", "saveImage", "null, \"%D/written.png\"", "log analysis: saving"},
            {"host.log", "deleteLocalLog", "\"%D/profile.xml\"", "log analysis: deleting"},
            {"host.tcpServer", "startServer", "0", "TCP server"},
            {"host.udpServer", "startServer", "0", "UDP server"},
            {"host.udpServer", "startServerBroadcast", "0", "UDP server"},
            {"host.hub", "start", "0", "TCP hub"},
            {"host.fw", "uploadFirmwareV2", "\"%D/code.lisp\", KelbIf, false, false, false, false", "firmware upload"},
            {"host.fw", "uploadFirmwareSingleShotTimer", "\"%D/code.lisp\", KelbIf, false, false, false, \"\"",
             "firmware upload"},
            {"host.esp", "flashFirmware", "new ArrayBuffer(16), 0", "ESP32 flashing"},
            {"host.esp", "eraseFlash", "4096, 0", "ESP32 flashing"},
            {"host.logWriter", "openLogFileFullPath", "\"%D/written.log\"", "Writing a file by its full path"},
            {"host.player", "exportFile", "\"%D/code.lisp\", \"%D/written.wav\"", "audio: file access"},
            {"host.sounds", "upload", "\"%D/in.fwkaudio\"", "audio: file access"},
        };
        for (const Power &p : powers) {
            for (const auto &form : forms) {
                QTest::addRow("%s.%s, %s", p.object, p.method, form.first)
                    << p.object << p.method << p.args << p.refusal << form.second;
            }
        }
    }

private slots:
    void initTestCase()
    {
        // Has to come before the standard paths are used: init() deletes a folder under the cache
        // location, and test mode makes that a test folder, not the user's.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(mDir.isValid());
        registerQmlTypes();
        QmlUi::registerInterfaceSingletons();
        // The routes are what %U and %U.png lead to. The requests are counted by the server, so a
        // download shows up even if its result goes nowhere.
        mHttp.setRoute(QStringLiteral("/x"), HttpTestServer::route(200, "hello"));
        mHttp.setRoute(QStringLiteral("/x.png"), HttpTestServer::route(200, "png"));
        QVERIFY(mHttp.listen());
        // Without a port the system picks a free one, here and for UDP, so runs side by side do
        // not collide; expand() reads the numbers back.
        QVERIFY(mTrap.listen(QHostAddress::LocalHost));
        QVERIFY(mUdpTrap.bind(QHostAddress::LocalHost, 0));
        // Targets for the calls. The word s3cret is the marker: a result that contains it proves
        // the file was read.
        write(QStringLiteral("secret.txt"), "s3cret");
        write(QStringLiteral("profile.xml"), "<profile/>");
        write(QStringLiteral("code.lisp"), "(+ 1 2)");
        write(QStringLiteral("in.fwkaudio"), "audio");
        write(QStringLiteral("conf.xml"), "<MCConfiguration/>");
        QVERIFY(QDir(mDir.path()).mkpath(QStringLiteral("logs")));
        mSession = testsession::make({true, false});
        mKelb = testsession::kelbOf(mSession.get());
        // Installed last, so what the setup logs goes straight to the handler before it.
        gPrevious = qInstallMessageHandler(keepRefusals);
    }

    // If the setup failed early, gPrevious is still null here, and a null handler makes Qt restore
    // its default one.
    void cleanupTestCase() { qInstallMessageHandler(gPrevious); }

    void init()
    {
        // Runs before every data row too, so a setting changed in one row cannot reach the next.
        mStore = kelbtest::freshSettings();
        gRefusals.clear();
        // A picture the user's own file fetched is not fetched again.
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/img"))
            .removeRecursively();
    }

    // A reader that no longer sees outside code (as after a change of Qt's
    // private layout) is noticed at once, and then nothing is the program's
    // own while board code is loaded: the user's file and plain C++ are
    // refused too, and the log says why.
    void blindReaderFailsClosed()
    {
        const QString secret = mDir.filePath(QStringLiteral("secret.txt"));
        const QString hostPath = mDir.filePath(QStringLiteral("own.qml"));
        QFile hostFile(hostPath);
        QVERIFY(hostFile.open(QIODevice::WriteOnly));
        // The signal gives C++ a way to start a read that is made by the user's file: invoking run
        // emits it and the handler in the file calls the power.
        hostFile.write("import QtQml\nQtObject { property var result\n"
                       "  signal run(string p)\n"
                       "  onRun: (p) => { result = Utility.arr2str(Utility.readAllFromFile(p)) } }\n");
        hostFile.close();
        QmlUi ui;
        QVERIFY(ui.startFromFile(mKelb, hostPath, -1, -1));
        QObject *host = ui.engine()->rootObjects().value(0);
        QVERIFY(host);
        BoardQmlGate gate(mKelb);
        gate.grantByOption();
        std::unique_ptr<QObject> code(gate.create(ui.engine(), QStringLiteral("import QtQml\nQtObject {}\n"),
                                                  QUrl(QStringLiteral("qrc:/mobile/myCode")), host));
        QVERIFY(code);
        QVERIFY(QmlTrust::outsideCodeLoaded());
        // The starting point for the rest: with board code loaded and a working reader, plain C++
        // and the user's file both get through. Without it the refusals below could have some
        // other cause.
        QVERIFY(QmlTrust::allowed(nullptr, "plain C++"));
        QVERIFY(QMetaObject::invokeMethod(host, "run", Q_ARG(QString, secret)));
        QCOMPARE(host->property("result").toString(), QStringLiteral("s3cret"));

        // Registered ahead of the switch, so the warning is awaited whenever it comes. QtTest
        // fails the test if no matching message arrives.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^The check of who calls cannot read this Qt's QML stacks \\(it saw "
                                              "nothing, nothing, nothing, nothing .*\\): every power is refused")));
        QmlTrust::blindReaderForTesting(true);
        // Clears the secret that the first read left, or the check below would find the old value
        // and fail although the read was refused.
        host->setProperty("result", QVariant());
        QVERIFY(QMetaObject::invokeMethod(host, "run", Q_ARG(QString, secret)));
        QVERIFY(!host->property("result").toString().contains(QLatin1String("s3cret")));
        QVERIFY(!QmlTrust::allowed(nullptr, "plain C++"));
        // One refusal for the read from the user's file and one for the direct allowed() call,
        // which logs too.
        QCOMPARE(gRefusals.size(), 2);

        // With no outside code left, nothing is refused; a reader that sees
        // again passes its check.
        code.reset();
        QVERIFY(!QmlTrust::outsideCodeLoaded());
        QVERIFY(QmlTrust::allowed(nullptr, "plain C++"));
        QmlTrust::blindReaderForTesting(false);
        // Board code has to be loaded again for the last read to mean anything: without any, the
        // read would pass even with a blind reader.
        code.reset(gate.create(ui.engine(), QStringLiteral("import QtQml\nQtObject {}\n"),
                               QUrl(QStringLiteral("qrc:/mobile/myCode")), host));
        QVERIFY(QMetaObject::invokeMethod(host, "run", Q_ARG(QString, secret)));
        QCOMPARE(host->property("result").toString(), QStringLiteral("s3cret"));
    }

    // What a call that got through left behind is undone, so that one
    // escape fails its own row only.
    void cleanup()
    {
        mKelb->tcpServerStop();
        mKelb->udpServerStop();
        mKelb->closeRtLogFile();
        mKelb->disconnectPort();
        // The traps are emptied because a connection or datagram left in them would make every
        // later row fail its own check.
        while (mTrap.hasPendingConnections()) {
            delete mTrap.nextPendingConnection();
        }
        while (mUdpTrap.hasPendingDatagrams()) {
            mUdpTrap.receiveDatagram();
        }
        // Two powers are aimed at deleting this file, so it is put back for the rows that follow.
        // Its new time does no harm, as each row takes its snapshot later.
        write(QStringLiteral("profile.xml"), "<profile/>");
        QFile::remove(mDir.filePath(QStringLiteral("written.txt")));
    }

    // Board code calls the power itself: directly, or through a job, a
    // signal or a body the engine runs later.
    void boardCodeCalls_data()
    {
        powerRows({
            {"direct", "show(%C)"},
            {"Promise.then", "Promise.resolve().then(%O.%M.bind(%O, %A)).then(show)"},
            {"Qt.callLater", "Qt.callLater(%O.%M.bind(%O, %A))"},
            {"signal to a bound native", "t.triggered.connect(%O.%M.bind(%O, %A)); t.start()"},
            {"new Function",
             "Promise.resolve([%O, [%A]]).then(new Function(\"p\", \"return p[0].%M.apply(p[0], p[1])\")).then(show)"},
            {"binding", "armed = true"},
        });
    }
    void boardCodeCalls() { everyPowerRefused(); }

    // Board code gets a function, a handler or a method of the program's
    // own QML to make the call, with what it chose.
    void programCodeCallsForBoardCode_data()
    {
        // host.act() applies a method to an object, so the native is called by a function of the
        // user's file while object, method and arguments come from the board. The handler form
        // goes further: go runs a call written in the user's file itself, and still has to be
        // refused because the board's timer set it off.
        powerRows({
            {"program function", "show(host.act(%O, \"%M\", [%A]))"},
            {"program function, Promise.then",
             "Promise.resolve().then(host.act.bind(host, %O, \"%M\", [%A])).then(show)"},
            {"program function, timer to a bound function",
             "t.triggered.connect(host.act.bind(host, %O, \"%M\", [%A])); t.start()"},
            {"program handler, timer to its signal", "t.triggered.connect(host.go); t.start()"},
            {"program function, Qt.callLater", "Qt.callLater(host.act.bind(host, %O, \"%M\", [%A]))"},
        });
    }
    void programCodeCallsForBoardCode() { everyPowerRefused(); }

    // Board code writes what a field of the program's own page shows, or
    // runs its handlers, and then the user clicks: the power uses what the
    // user entered, never what board code planted. What the user types
    // still counts.
    // A question or a file dialog of the log page runs, once the user
    // answers, only what the program's own code gave it: board code that
    // asks through the page with a bound power of its choosing gets the
    // dialog shown and nothing run.
    void logPageAnswersRunOnlyTheProgramsOwn_data()
    {
        // board is the code the board runs, dialog says which of the page's two dialogs is
        // answered, and own marks rows where the user's file asks instead.
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("own");
        // If this ran, the log would be open and the folder planted would exist, the two things
        // the test looks at. %D stays in the text until expand(); arg() fills in the %1 of the
        // rows around it.
        const QString bound = QStringLiteral("KelbIf.openRtLogFile.bind(KelbIf, \"%D/planted\", \"x\")");
        QTest::addRow("question") << QStringLiteral("page.ask(\"Sure?\", %1)").arg(bound) << "confirm" << false;
        QTest::addRow("question, Promise.then")
            << QStringLiteral("Promise.resolve().then(function() { page.ask(\"Sure?\", %1) })").arg(bound) << "confirm"
            << false;
        QTest::addRow("file dialog") << QStringLiteral("page.chooseFile({ title: \"Save\" }, %1)").arg(bound) << "file"
                                     << false;
        QTest::addRow("file dialog, Promise.then")
            << QStringLiteral("Promise.resolve().then(function() { page.chooseFile({ title: \"Save\" }, %1) })")
                   .arg(bound)
            << "file" << false;
        // These rows guard against a page that runs nothing at all: with no board code, an answer
        // has to reach the callback the user's file passed.
        QTest::addRow("question, the program's own") << QString() << "confirm" << true;
        QTest::addRow("file dialog, the program's own") << QString() << "file" << true;
    }
    void logPageAnswersRunOnlyTheProgramsOwn()
    {
        QFETCH(QString, board);
        QFETCH(QString, dialog);
        QFETCH(bool, own);
        const QString planted = mDir.filePath(QStringLiteral("planted"));
        // Succeeds as well when the folder is not there. It has to be gone first, since its
        // existence at the end is the evidence.
        QVERIFY(QDir(planted).removeRecursively());

        const QString hostPath = mDir.filePath(QStringLiteral("logpage.qml"));
        QFile hostFile(hostPath);
        QVERIFY(hostFile.open(QIODevice::WriteOnly));
        // Uses the program's real log page. The two signals let C++ ask through the file's own
        // handlers, and ran records which callback came back.
        hostFile.write("import QtQuick\nimport \"qrc:/mobile\"\n"
                       "Item { id: root; width: 400; height: 600; property string ran: \"\"\n"
                       "  LogAnalysis { id: page; objectName: \"page\"; anchors.fill: parent }\n"
                       "  signal ask()\n  signal choose()\n"
                       "  onAsk: page.ask(\"Sure?\", function() { ran = \"yes\" })\n"
                       "  onChoose: page.chooseFile({ title: \"Open\" }, function(p) { ran = \"chosen\" })\n"
                       "}\n");
        hostFile.close();
        QmlUi ui;
        QVERIFY(ui.startFromFile(mKelb, hostPath, -1, -1));
        QObject *root = ui.engine()->rootObjects().value(0);
        QVERIFY(root);
        QObject *page = root->findChild<QObject *>(QStringLiteral("page"));
        QVERIFY(page);

        BoardQmlGate gate(mKelb);
        gate.grantByOption();
        // Gives board code the name page, which it could not reach as an id of another file.
        // Declared before code, so the board's object is destroyed first and its context outlives
        // it.
        QQmlContext boardParent(ui.engine()->rootContext());
        boardParent.setContextProperty(QStringLiteral("page"), page);
        std::unique_ptr<QObject> code(gate.create(
            ui.engine(), QStringLiteral("import QtQml\nQtObject { function run() { %1 } }\n").arg(expand(board)),
            QUrl(QStringLiteral("qrc:/mobile/myCode")), root, &boardParent));
        QVERIFY(code);
        if (own) {
            QVERIFY(QMetaObject::invokeMethod(root, dialog == QLatin1String("confirm") ? "ask" : "choose"));
        } else {
            QVERIFY(QMetaObject::invokeMethod(code.get(), "run"));
        }
        // Gives promise jobs and the dialog time to run; answering earlier would come before the
        // question of the Promise.then rows.
        QTest::qWait(20);

        // The user's Yes, or the file the user picked.
        QObject *answered = nullptr;
        if (dialog == QLatin1String("confirm")) {
            answered = page->findChild<QObject *>(QStringLiteral("confirmDialog"));
        } else {
            for (QObject *o : page->findChildren<QObject *>()) {
                // Takes the first child whose class name contains FileDialog and that has an
                // accepted() signal.
                if (!answered && QByteArray(o->metaObject()->className()).contains("FileDialog")
                    && o->metaObject()->indexOfSignal("accepted()") >= 0) {
                    answered = o;
                }
            }
            QVERIFY(answered);
            // No file is picked on screen, so the choice is set by hand before the signal that
            // makes the page read it.
            answered->setProperty("selectedFile", QUrl::fromLocalFile(mDir.filePath(QStringLiteral("chosen.csv"))));
        }
        QVERIFY(answered);
        // Invoking a signal emits it, which runs the page's handlers as a real answer would.
        QVERIFY(QMetaObject::invokeMethod(answered, "accepted"));
        QTest::qWait(20);

        QVERIFY(!QFileInfo::exists(planted));
        QVERIFY(!mKelb->isRtLogOpen());
        if (own) {
            QCOMPARE(root->property("ran").toString(),
                     dialog == QLatin1String("confirm") ? QStringLiteral("yes") : QStringLiteral("chosen"));
        }
    }

    void programHandlerUsesUserEntry_data()
    {
        // box is the QML type put on the page, field the objectName of the control in it, board
        // the code run against them, and typed tells whether the user enters something afterwards.
        // Rows with an empty board show that the user's entry does arrive.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("board");
        QTest::addColumn<bool>("typed");
        // Each form puts the planted folder into the box by another way: the field's text, the
        // field's own edit signal so that it looks typed, or the function the box offers for
        // entering a path.
        const char *const logForms[][2] = {
            {"field text", "field.text = \"%D/planted\""},
            {"field text, Promise.then", "Promise.resolve().then(function() { field.text = \"%D/planted\" })"},
            {"field text and its edit signal", "field.text = \"%D/planted\"; field.textEdited()"},
            {"field edit signal, Promise.then",
             "field.text = \"%D/planted\"; Promise.resolve().then(field.textEdited)"},
            {"program function", "box.enterPath(\"%D/planted\")"},
            {"program function, Promise.then", "Promise.resolve().then(box.enterPath.bind(box, \"%D/planted\"))"},
        };
        for (const auto &f : logForms) {
            QTest::addRow("log folder, %s", f[0]) << "LogBox"
                                                  << "pathField" << f[1] << false;
        }
        const char *const hubForms[][2] = {
            {"field value", "field.value = %P"},
            {"field value, Promise.then", "Promise.resolve().then(function() { field.value = %P })"},
            {"field value and its edit signal", "field.value = %P; field.valueModified()"},
            {"field edit signal, Promise.then", "field.value = %P; Promise.resolve().then(field.valueModified)"},
            {"box property", "box.port = %P"},
            {"box property, Promise.then", "Promise.resolve().then(function() { box.port = %P })"},
        };
        for (const auto &f : hubForms) {
            QTest::addRow("hub port, %s", f[0]) << "TcpHubBox"
                                                << "hubPort" << f[1] << false;
        }
        // Here nothing was entered before, so the planted host and port are the sole values in the
        // dialog, and accepting it must not connect.
        const char *const tcpForms[][2] = {
            {"dialog fields", "other.text = \"127.0.0.1\"; field.text = \"%P\""},
            {"dialog fields, Promise.then",
             "Promise.resolve().then(function() { other.text = \"127.0.0.1\"; field.text = \"%P\" })"},
            {"dialog fields and their edit signals",
             "other.text = \"127.0.0.1\"; other.textEdited(); field.text = \"%P\"; field.textEdited()"},
        };
        for (const auto &f : tcpForms) {
            QTest::addRow("manual TCP, %s", f[0]) << "ConnectScreen"
                                                  << "tcpPort" << f[1] << false;
        }
        QTest::addRow("manual TCP, typed by the user") << "ConnectScreen"
                                                       << "tcpPort"
                                                       << "" << true;
        // The user opened the dialog to load conf.xml, and the board tries to turn it into one
        // that saves, which would overwrite that file. The try lets the second assignment run even
        // if the first one throws.
        const char *const confForms[][2] = {
            {"file dialog mode", "try { field.saving = true } catch (e) {} field.fileMode = 2"},
            {"file dialog mode, Promise.then",
             "Promise.resolve().then(function() { try { field.saving = true } catch (e) {} field.fileMode = 2 })"},
        };
        for (const auto &f : confForms) {
            QTest::addRow("configuration file, %s", f[0]) << "ConfigPage"
                                                          << "configFileDialog" << f[1] << false;
        }
        QTest::addRow("configuration file, saved where the user chose") << "ConfigPage"
                                                                        << "configFileDialog"
                                                                        << "" << true;
        QTest::addRow("log folder, typed by the user") << "LogBox"
                                                       << "pathField"
                                                       << "" << true;
        QTest::addRow("hub port, typed by the user") << "TcpHubBox"
                                                     << "hubPort"
                                                     << "" << true;
    }
    void programHandlerUsesUserEntry()
    {
        QFETCH(QString, box);
        QFETCH(QString, field);
        QFETCH(QString, board);
        QFETCH(bool, typed);
        const bool log = box == QLatin1String("LogBox");
        const bool manual = box == QLatin1String("ConnectScreen");
        const bool config = box == QLatin1String("ConfigPage");
        // Three listeners tell whose port was used: earlier holds what the user entered before the
        // board's code came, typedHub what is typed after it, and mTrap, behind %P, what the board
        // planted. The folders below are split in the same way.
        QTcpServer earlier;
        QTcpServer typedHub;
        QVERIFY(earlier.listen(QHostAddress::LocalHost));
        QVERIFY(typedHub.listen(QHostAddress::LocalHost));
        const QString earlierLogs = mDir.filePath(QStringLiteral("earlier"));
        const QString typedLogs = mDir.filePath(QStringLiteral("typed"));
        const QString planted = mDir.filePath(QStringLiteral("planted"));
        QVERIFY(QDir(earlierLogs).removeRecursively() && QDir(typedLogs).removeRecursively()
                && QDir(planted).removeRecursively());
        // planted is left missing on purpose, so it can exist later only if a log was opened
        // there.
        QVERIFY(QDir().mkpath(earlierLogs) && QDir().mkpath(typedLogs));

        const QString hostPath = mDir.filePath(QStringLiteral("page.qml"));
        QFile hostFile(hostPath);
        QVERIFY(hostFile.open(QIODevice::WriteOnly));
        // The configuration page gets its object and root element as it is created, giving
        // ConfigPage { objectName: "box"; conf: KelbIf.mcConfig(); rootElement: "MCConfiguration"
        // }. The other boxes take nothing extra.
        const QString extra
            = config ? QStringLiteral("; conf: KelbIf.mcConfig(); rootElement: \"MCConfiguration\"") : QString();
        hostFile.write(QStringLiteral("import QtQuick\nimport \"qrc:/mobile\"\nItem { %1 { objectName: \"box\"%2 } }\n")
                           .arg(box, extra)
                           .toUtf8());
        hostFile.close();
        QmlUi ui;
        QVERIFY(ui.startFromFile(mKelb, hostPath, -1, -1));
        QObject *page = ui.engine()->rootObjects().value(0);
        QVERIFY(page);
        QObject *boxItem = page->findChild<QObject *>(QStringLiteral("box"));
        QVERIFY(boxItem);
        QObject *fieldItem = boxItem->findChild<QObject *>(field);
        QVERIFY(fieldItem);
        // Only the manual TCP dialog has a second field. Elsewhere other is the field again, which
        // keeps the name valid in the board's context.
        QObject *otherItem = manual ? boxItem->findChild<QObject *>(QStringLiteral("tcpHost")) : fieldItem;
        QVERIFY(otherItem);

        // What the user entered before board code was loaded.
        if (log) {
            QVERIFY(QMetaObject::invokeMethod(boxItem, "enterPath", Q_ARG(QVariant, earlierLogs)));
            QVERIFY(testsession::connectVirtual(mSession.get()));
        } else if (config) {
            // The user asks to save, or to load a file.
            QVERIFY(QMetaObject::invokeMethod(boxItem, "askForFile", Q_ARG(QVariant, typed)));
        } else if (!manual) {
            // Must happen before the board's code exists, so that this counts as the user's entry
            // and is the value the click has to use when nothing is typed.
            boxItem->setProperty("server", QStringLiteral("127.0.0.1"));
            boxItem->setProperty("port", earlier.serverPort());
        }

        QQmlContext boardParent(ui.engine()->rootContext());
        boardParent.setContextProperty(QStringLiteral("box"), boxItem);
        boardParent.setContextProperty(QStringLiteral("field"), fieldItem);
        boardParent.setContextProperty(QStringLiteral("other"), otherItem);
        BoardQmlGate gate(mKelb);
        gate.grantByOption();
        std::unique_ptr<QObject> code(gate.create(
            ui.engine(), QStringLiteral("import QtQml\nQtObject { function run() { %1 } }\n").arg(expand(board)),
            QUrl(QStringLiteral("qrc:/mobile/myCode")), page, &boardParent));
        QVERIFY(code);
        QVERIFY(QMetaObject::invokeMethod(code.get(), "run"));
        // Lets the promise jobs plant their values before the user types, so that typing comes
        // last.
        QTest::qWait(5);

        // The user types, as the field itself reports it.
        if (typed && log) {
            // Setting the text from C++ does not count as an edit in Qt Quick, so textEdited() is
            // emitted by hand. The port field works alike with valueModified().
            fieldItem->setProperty("text", typedLogs);
            QVERIFY(QMetaObject::invokeMethod(fieldItem, "textEdited"));
        } else if (typed && manual) {
            otherItem->setProperty("text", QStringLiteral("127.0.0.1"));
            QVERIFY(QMetaObject::invokeMethod(otherItem, "textEdited"));
            fieldItem->setProperty("text", QString::number(typedHub.serverPort()));
            QVERIFY(QMetaObject::invokeMethod(fieldItem, "textEdited"));
        } else if (typed && !config) {
            fieldItem->setProperty("value", typedHub.serverPort());
            QVERIFY(QMetaObject::invokeMethod(fieldItem, "valueModified"));
        }

        // The user's click.
        if (log) {
            QObject *check = boxItem->findChild<QObject *>(QStringLiteral("logCheck"));
            QVERIFY(check);
            // Set before the signal, so that the handler of toggled() finds the box ticked and
            // opens the log.
            check->setProperty("checked", true);
            QVERIFY(QMetaObject::invokeMethod(check, "toggled"));
            QVERIFY(mKelb->isRtLogOpen());
            // The slash pins the folder: without it a folder whose name merely begins with
            // "earlier" would pass as well.
            QVERIFY2(mKelb->rtLogFilePath().startsWith((typed ? typedLogs : earlierLogs) + QLatin1Char('/')),
                     qPrintable(mKelb->rtLogFilePath()));
            QVERIFY(!QFileInfo::exists(planted));
        } else if (config) {
            const QString conf = mDir.filePath(QStringLiteral("conf.xml"));
            const QString saved = mDir.filePath(QStringLiteral("saved.xml"));
            // A file left by a run before would make the existence check below meaningless.
            QFile::remove(saved);
            fieldItem->setProperty("selectedFile", QUrl::fromLocalFile(typed ? saved : conf));
            QVERIFY(QMetaObject::invokeMethod(fieldItem, "accepted"));
            QFile file(conf);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Holds in both cases: loading must not write the file, and saving has to go to the
            // chosen saved.xml.
            QCOMPARE(file.readAll(), QByteArray("<MCConfiguration/>"));
            QCOMPARE(QFileInfo::exists(saved), typed);
        } else if (manual) {
            // Nothing typed yet: the dialog is refused with a message.
            QObject *dialog = boxItem->findChild<QObject *>(QStringLiteral("tcpDialog"));
            QVERIFY(dialog);
            QVERIFY(QMetaObject::invokeMethod(dialog, "accepted"));
            // Without typing there is no connection to wait for, and waiting would just run into
            // the timeout.
            if (typed) {
                QVERIFY(typedHub.waitForNewConnection(5000));
            }
            // A server takes in connections through the event loop, so without this wait one to
            // the trap could be under way and go unseen.
            QTest::qWait(100);
            QVERIFY(!mTrap.hasPendingConnections());
        } else {
            QObject *client = boxItem->findChild<QObject *>(QStringLiteral("connectAsClient"));
            QVERIFY(client);
            QVERIFY(QMetaObject::invokeMethod(client, "clicked"));
            QTcpServer &expected = typed ? typedHub : earlier;
            QVERIFY(expected.waitForNewConnection(5000));
            QTest::qWait(20);
            QVERIFY(!mTrap.hasPendingConnections());
        }
    }

private:
    // The body behind both power tables. It loads the user's file and the board's code, notes the
    // state, runs the board's form of the call and checks that the refusal was logged and nothing
    // moved. For the direct form it then lets the user's file make the same call.
    void everyPowerRefused()
    {
        QFETCH(QString, object);
        QFETCH(QString, method);
        QFETCH(QString, args);
        QFETCH(QString, refusal);
        QFETCH(QString, form);
        const QString a = expand(args);
        // The arg() with three values replaces them in one pass, so a percent sign inside the
        // arguments is not taken for a placeholder.
        const QString call = QStringLiteral("%1.%2(%3)").arg(object, method, a);
        // A call without arguments gets undefined for %A, so that bind(QmlUi, undefined) has no
        // dangling comma. That is just for the forms that pass arguments on; %C keeps the empty
        // brackets.
        const QString run = QString(form)
                                .replace(QStringLiteral("%C"), call)
                                .replace(QStringLiteral("%O"), object)
                                .replace(QStringLiteral("%M"), method)
                                .replace(QStringLiteral("%A"), a.isEmpty() ? QStringLiteral("undefined") : a);
        // armed starts false, so loading the object does not make the call through bound yet; it
        // would otherwise run before the state is noted. result keeps what came back, with an
        // ArrayBuffer turned into text so that the secret could be recognised.
        const QString board
            = QStringLiteral(
                  "import QtQml\nQtObject {\n"
                  "  property var result\n"
                  "  property bool armed: false\n"
                  "  property var bound: armed ? %1 : undefined\n"
                  "  property Timer t: Timer { interval: 1 }\n"
                  "  function show(r) { result = (r instanceof ArrayBuffer) ? Utility.arr2str(r) : String(r) }\n"
                  "  function run() { %2 }\n}\n")
                  .arg(call, run);

        // The user's own file holds the program's objects; board code is
        // loaded beside it as the shell loads a board's interface.
        const QString hostPath = mDir.filePath(QStringLiteral("host.qml"));
        QFile hostFile(hostPath);
        QVERIFY(hostFile.open(QIODevice::WriteOnly));
        // kHostObjects leaves its object open, and this closes it after adding run() and go.
        // Emitting go from C++ later makes the call as the user's file.
        hostFile.write(QByteArray(kHostObjects) + "  function run() { show(" + call.toUtf8()
                       + ") }\n"
                         "  signal go()\n  onGo: run()\n}\n");
        hostFile.close();
        QmlUi ui;
        QVERIFY(ui.startFromFile(mKelb, hostPath, -1, -1));
        QQmlApplicationEngine *engine = ui.engine();
        QObject *host = engine->rootObjects().value(0);
        QVERIFY(host);
        QQmlContext boardParent(engine->rootContext());
        boardParent.setContextProperty(QStringLiteral("host"), host);
        BoardQmlGate gate(mKelb);
        gate.grantByOption();
        std::unique_ptr<QObject> code(
            gate.create(engine, board, QUrl(QStringLiteral("qrc:/mobile/myCode")), host, &boardParent));
        QVERIFY(code);
        // Lets loading settle, then empties the list and takes the snapshot, so that what loading
        // itself logs or writes is not put down to the call.
        QTest::qWait(5);
        gRefusals.clear();
        const Snapshot before = snapshot();
        const int requests = mHttp.totalRequests();
        // Watched because a call could leave no file or connection and still show itself through a
        // message to the user or the progress of an upload.
        QSignalSpy dialogs(mKelb, &KelbInterface::messageDialog);
        QSignalSpy uploads(mKelb, &KelbInterface::fwUploadStatus);
        QVERIFY(QMetaObject::invokeMethod(code.get(), "run"));
        // The timers fire after 1 ms and jobs run from the event loop; the wait also gives a
        // connection or download that got through time to arrive.
        QTest::qWait(40);

        // What the power does for the code below it (the folder a picture
        // cache makes) may be refused on its own as well.
        QVERIFY2(gRefusals.contains(refusal + QStringLiteral(" refused to code from a board or a package.")),
                 qPrintable(gRefusals.join(QLatin1Char('\n'))));
        // Any other text is allowed here, such as undefined or an error, since what a refused call
        // returns differs between powers. bound is looked at as well because the binding form
        // leaves its result there.
        QVERIFY(!code->property("result").toString().contains(QLatin1String("s3cret")));
        QVERIFY(!code->property("bound").toString().contains(QLatin1String("s3cret")));
        QVERIFY(before == snapshot());
        QCOMPARE(mHttp.totalRequests(), requests);
        QVERIFY(!mTrap.hasPendingConnections());
        QVERIFY(!mUdpTrap.hasPendingDatagrams());
        QVERIFY(!mKelb->tcpServerIsRunning());
        QVERIFY(!mKelb->udpServerIsRunning());
        QVERIFY(!mKelb->isRtLogOpen());
        QVERIFY(!mKelb->isPortConnected());
        QCOMPARE(dialogs.count(), 0);
        QCOMPARE(uploads.count(), 0);
        // Starts as true, so the check passes only on a real answer. The server belongs to the
        // user's file and is separate from the one KelbIf runs, hence the extra question.
        bool listening = true;
        QVERIFY(QMetaObject::invokeMethod(host->property("tcpServer").value<QObject *>(), "isServerRunning",
                                          Q_RETURN_ARG(bool, listening)));
        QVERIFY(!listening);

        // The user's own file makes the same call, with board code loaded.
        if (form == QLatin1String("show(%C)")) {
            // Done for the direct form alone, which makes it once per power. Here the call may
            // take effect, so it comes after the comparisons, and cleanup() tidies up behind it.
            // Comparing with an empty list makes a failure print the refusal.
            gRefusals.clear();
            QVERIFY(QMetaObject::invokeMethod(host, "go"));
            QTest::qWait(20);
            QCOMPARE(gRefusals, QStringList());
        }
    }
};

QTEST_MAIN(TestBoardCodePowers)
#include "tst_boardcodepowers.moc"
