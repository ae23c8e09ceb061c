#include "boardqmlgate.h"
#include "httptestserver.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "qmltrust.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "testsession.h"
#include "virtualkelb.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

// Board code runs only with the user's consent for this link and this
// board, and with fewer powers than the program's own QML.
class TestBoardQmlGate : public QObject
{
    Q_OBJECT

public:
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private:
    std::unique_ptr<QTemporaryDir> mStore;
    QTemporaryDir mDir;
    SimPeer mPeerA;
    SimPeer mPeerB;
    QList<BoardQmlGate::Answer> mAnswers;
    int mAsked = 0;
    const QString mText = QStringLiteral("import QtQml\nQtObject { objectName: \"board\" }\n");

    bool connectTo(BoardSession *session, SimPeer &peer)
    {
        // The link's end is noticed on the connection's own clock, as after
        // any real reconnection.
        if (session->isPortConnected()) {
            QSignalSpy closed(session, &BoardSession::portConnectedChanged);
            session->disconnectPort();
            if (closed.isEmpty() && !closed.wait(3000)) {
                return false;
            }
        }
        return testsession::connectTcpAndWait(session, peer.tcpPort());
    }

    static QString uuidOf(KelbInterface *kelb) { return QString::fromLatin1(kelb->getLastFwRxParams().uuid.toHex()); }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        mPeerA.kelb()->setIdentity(QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac"), 0);
        mPeerB.kelb()->setIdentity(QByteArray::fromHex("b1b2b3b4b5b6b7b8b9babbbc"), 0);
        QVERIFY(mPeerA.listenTcp());
        QVERIFY(mPeerB.listenTcp());
        registerQmlTypes();
        BoardQmlGate::setAsker([this]() {
            ++mAsked;
            return mAnswers.isEmpty() ? BoardQmlGate::Answer::Refuse : mAnswers.takeFirst();
        });
    }

    void init()
    {
        qmlwarnings::failOnQmlWarnings();
        mStore = kelbtest::freshSettings();
        mAnswers.clear();
        mAsked = 0;
    }

    // Asked once per link and board; a refusal creates nothing and ends
    // the link; "Load without asking" holds for that board alone.
    void consentPerLinkAndBoard()
    {
        auto session = testsession::make({true, false});
        KelbInterface *kelb = testsession::kelbOf(session.get());
        BoardQmlGate gate(kelb);
        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);

        // Nothing to consent to without a board.
        QVERIFY(!gate.create(&engine, mText, QUrl(), nullptr));
        QCOMPARE(mAsked, 0);

        QVERIFY(connectTo(session.get(), mPeerA));
        mAnswers = {BoardQmlGate::Answer::Load};
        std::unique_ptr<QObject> first(gate.create(&engine, mText, QUrl(), nullptr));
        QVERIFY(first);
        QVERIFY(QmlTrust::isOutside(first.get()));
        std::unique_ptr<QObject> second(gate.create(&engine, mText, QUrl(), nullptr));
        QVERIFY(second);
        QCOMPARE(mAsked, 1);

        // A new link asks again; refusing ends it.
        QVERIFY(connectTo(session.get(), mPeerA));
        QVERIFY(!gate.consentHeld());
        mAnswers = {BoardQmlGate::Answer::Refuse};
        QVERIFY(!gate.create(&engine, mText, QUrl(), nullptr));
        QCOMPARE(mAsked, 2);
        QVERIFY(!kelb->isPortConnected());

        // Without asking, for this board only; the global question stays.
        QVERIFY(connectTo(session.get(), mPeerA));
        mAnswers = {BoardQmlGate::Answer::LoadWithoutAsking};
        std::unique_ptr<QObject> third(gate.create(&engine, mText, QUrl(), nullptr));
        QVERIFY(third);
        QCOMPARE(mAsked, 3);
        QVERIFY(QSettings().value(BoardQmlGate::noAskKey(uuidOf(kelb))).toBool());
        QVERIFY(kelb->askQmlLoad());
        QVERIFY(connectTo(session.get(), mPeerA));
        std::unique_ptr<QObject> fourth(gate.create(&engine, mText, QUrl(), nullptr));
        QVERIFY(fourth);
        QCOMPARE(mAsked, 3);

        // The other board is asked about.
        QVERIFY(connectTo(session.get(), mPeerB));
        mAnswers = {BoardQmlGate::Answer::Load};
        std::unique_ptr<QObject> fifth(gate.create(&engine, mText, QUrl(), nullptr));
        QVERIFY(fifth);
        QCOMPARE(mAsked, 4);
        session->disconnectPort();
    }

    // Interfaces are rebuilt on every firmware reply, also while the
    // question is open: nothing is created then, and nothing asked twice.
    void nothingWhileAsking()
    {
        auto session = testsession::connected(mPeerA.tcpPort(), {true, false});
        QVERIFY(session);
        BoardQmlGate gate(testsession::kelbOf(session.get()));
        QQmlEngine engine;
        QObject *duringQuestion = reinterpret_cast<QObject *>(1);
        BoardQmlGate::setAsker([&]() {
            ++mAsked;
            duringQuestion = gate.create(&engine, mText, QUrl(), nullptr);
            return BoardQmlGate::Answer::Load;
        });
        std::unique_ptr<QObject> made(gate.create(&engine, mText, QUrl(), nullptr));
        BoardQmlGate::setAsker([this]() {
            ++mAsked;
            return mAnswers.isEmpty() ? BoardQmlGate::Answer::Refuse : mAnswers.takeFirst();
        });
        QVERIFY(made);
        QCOMPARE(duringQuestion, nullptr);
        QCOMPARE(mAsked, 1);
    }

    void globalSwitchAndOption()
    {
        auto session = testsession::connected(mPeerA.tcpPort(), {true, false});
        QVERIFY(session);
        KelbInterface *kelb = testsession::kelbOf(session.get());
        QQmlEngine engine;
        kelb->setAskQmlLoad(false);
        {
            BoardQmlGate gate(kelb);
            std::unique_ptr<QObject> made(gate.create(&engine, mText, QUrl(), nullptr));
            QVERIFY(made);
        }
        kelb->setAskQmlLoad(true);
        session->disconnectPort();
        // The command-line option is the consent, link or not; the code is
        // still outside code.
        BoardQmlGate byOption(kelb);
        byOption.grantByOption();
        std::unique_ptr<QObject> made(byOption.create(&engine, mText, QUrl(), nullptr));
        QVERIFY(made);
        QVERIFY(QmlTrust::isOutside(made.get()));
        QCOMPARE(mAsked, 0);
    }

    // What board code may not do, while the same text as the user's own
    // code does it.
    void boardCodeHasFewerPowers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("log file by path")
            << "import QtQml\nimport Holmer.kelb.logwriter 1.0\nQtObject { property bool done: false\n"
               "  property LogWriter w: LogWriter {}\n"
               "  Component.onCompleted: done = w.openLogFileFullPath(\"%1/written.txt\") }\n"
            << "Writing a file by its full path refused to code from a board or a package.";
        QTest::newRow("tcp server")
            << "import QtQml\nimport Holmer.kelb.tcpserversimple 1.0\nQtObject { property bool done: false\n"
               "  property TcpServerSimple s: TcpServerSimple {}\n"
               "  Component.onCompleted: done = s.startServer(%2) }\n"
            << "TCP server refused to code from a board or a package.";
        QTest::newRow("udp server")
            << "import QtQml\nimport Holmer.kelb.udpserversimple 1.0\nQtObject { property bool done: false\n"
               "  property UdpServerSimple s: UdpServerSimple {}\n"
               "  Component.onCompleted: done = s.startServer(%2) }\n"
            << "UDP server refused to code from a board or a package.";
        QTest::newRow("tcp hub")
            << "import QtQml\nimport Holmer.kelb.tcphub 1.0\nQtObject { property bool done: false\n"
               "  property TcpHub s: TcpHub {}\n"
               "  Component.onCompleted: done = s.start(%2) }\n"
            << "TCP hub refused to code from a board or a package.";
        QTest::newRow("log analysis save")
            << "import QtQml\nimport Holmer.kelb.loganalysis 1.0\nQtObject { property bool done: false\n"
               "  property LogAnalysisModel m: LogAnalysisModel {}\n"
               "  Component.onCompleted: done = m.saveCsv(\"%1/written.txt\") }\n"
            << "log analysis: saving refused to code from a board or a package.";
        QTest::newRow("firmware upload")
            << "import QtQml\nimport Holmer.kelb.fwhelper 1.0\nQtObject { property bool done: false\n"
               "  property FwHelper f: FwHelper {}\n"
               "  Component.onCompleted: done = f.uploadFirmware(\"%1/fw.bin\", null, false, false, false) }\n"
            << "firmware upload refused to code from a board or a package.";
        QTest::newRow("audio export")
            << "import QtQml\nimport Holmer.kelb.audioplayer 1.0\nQtObject { property bool done: false\n"
               "  property AudioPlayer p: AudioPlayer {}\n"
               "  Component.onCompleted: done = p.exportFile(\"%1/in.wav\", \"%1/written.txt\") }\n"
            << "audio: file access refused to code from a board or a package.";
        QTest::newRow("sounds upload")
            << "import QtQml\nimport Holmer.kelb.vorarirsounds 1.0\nQtObject { property bool done: false\n"
               "  property VorarirSounds v: VorarirSounds {}\n"
               "  Component.onCompleted: done = v.upload(\"%1/in.fwkaudio\") }\n"
            << "audio: file access refused to code from a board or a package.";
        QTest::newRow("esp32 flash")
            << "import QtQml\nimport Holmer.kelb.esp32flash 1.0\nQtObject { property bool done: false\n"
               "  property Esp32Flash f: Esp32Flash {}\n"
               "  Component.onCompleted: done = f.eraseFlash(4096, 0) }\n"
            << "ESP32 flashing refused to code from a board or a package.";
    }
    void boardCodeHasFewerPowers()
    {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        const QString code = QString(text)
                                 .replace(QStringLiteral("%1"), mDir.path())
                                 .replace(QStringLiteral("%2"), QString::number(port));
        const QString written = mDir.path() + QStringLiteral("/written.txt");
        QFile::remove(written);

        auto session = testsession::make({true, false});
        BoardQmlGate gate(testsession::kelbOf(session.get()));
        gate.grantByOption();
        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(refusal));
        std::unique_ptr<QObject> board(gate.create(&engine, code, QUrl(), nullptr));
        QVERIFY(board);
        QCOMPARE(board->property("done").toBool(), false);
        QVERIFY(!QFile::exists(written));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!socket.waitForConnected(300) || QTest::currentDataTag() == QLatin1String("udp server"));

        // The user's own code, same text: the file is written.
        if (QTest::currentDataTag() == QLatin1String("log file by path")) {
            QQmlComponent component(&engine);
            component.setData(code.toUtf8(), QUrl());
            std::unique_ptr<QObject> own(component.create());
            QVERIFY2(own, qPrintable(component.errorString()));
            QVERIFY(own->property("done").toBool());
            QVERIFY(QFile::exists(written));
        }
    }

    // No QML engine of the program reaches the network.
    void enginesReachNoNetwork()
    {
        HttpTestServer server;
        server.setRoute(QStringLiteral("/x"), HttpTestServer::route(200, "hello"));
        QVERIFY(server.listen());
        QTemporaryDir docs;
        const QString path = docs.path() + QStringLiteral("/net.qml");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("import QtQuick\nimport QtQuick.Window\nWindow { visible: true; property int status: 0\n"
                               "  Image { source: \"%1\" }\n"
                               "  Component.onCompleted: { var r = new XMLHttpRequest();\n"
                               "    r.onreadystatechange = function() { if (r.readyState === XMLHttpRequest.DONE) "
                               "status = r.status + 1 };\n"
                               "    r.open(\"GET\", \"%1\"); r.send() } }\n")
                    .arg(server.url(QStringLiteral("/x")).toString())
                    .toUtf8());
        f.close();
        KelbInterface kelb;
        QmlUi ui;
        // The refused picture says so.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("net\\.qml:4")));
        QVERIFY(ui.startFromFile(&kelb, path, -1, -1));
        QObject *root = ui.engine()->rootObjects().value(0);
        QVERIFY(root);
        QTRY_VERIFY(root->property("status").toInt() != 0);
        QTest::qWait(100);
        QCOMPARE(server.totalRequests(), 0);
    }
};

QTEST_MAIN(TestBoardQmlGate)
#include "tst_boardqmlgate.moc"
