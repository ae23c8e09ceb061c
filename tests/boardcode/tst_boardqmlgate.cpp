/*
 * Drives the consent gate for a board's QML against two simulated boards on TCP, and checks when
 * the user is asked, what is created, and what outlasts a link. Questions raised by the gate reach
 * a static asker that takes its answer from a queue and counts the call; the shell's dialog is
 * answered by direct calls instead. The asker, the simulated identities and the shell's document
 * list outlive a single test, so a test that changes one puts it back before a check can return
 * early. Stored consent starts empty in each test. The last test covers the network side: a
 * document loaded from a file gets no request out.
 */
#include "boardcodeview.h"
#include "boardconsentstore.h"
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

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtNetwork/QTcpServer>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

// Board code runs only with the user's consent for this link and this
// board, and with fewer powers than the program's own QML.
class TestBoardQmlGate : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it builds the application object, so the backend is set before
    // Qt Quick chooses one; the software backend needs no GPU.
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private:
    // Held for as long as the test runs, since a QTemporaryDir removes its folder when it is
    // destroyed; init() replaces it.
    std::unique_ptr<QTemporaryDir> mStore;
    QTemporaryDir mDir;
    SimPeer mPeerA;
    SimPeer mPeerB;
    // Answers for the coming questions, taken from the front. An empty queue means Refuse, so an
    // unplanned question creates nothing instead of passing unnoticed.
    QList<BoardQmlGate::Answer> mAnswers;
    // Questions put to the asker since init(). Answers given directly to a gate or to the shell do
    // not count here.
    int mAsked = 0;
    const QString mText = QStringLiteral("import QtQml\nQtObject { objectName: \"board\" }\n");
    std::unique_ptr<QQuickWindow> mWindow;

    // Where board code is shown.
    QQuickItem *host()
    {
        // Made on first use and kept for the later tests. The content item belongs to the window,
        // so callers must not delete it.
        if (!mWindow) {
            mWindow = std::make_unique<QQuickWindow>();
            mWindow->resize(64, 64);
        }
        return mWindow->contentItem();
    }

    bool connectTo(BoardSession *session, SimPeer &peer)
    {
        // The link's end is noticed on the connection's own clock, as after
        // any real reconnection.
        if (session->isPortConnected()) {
            // The spy has to exist before the disconnect: the signal may come during the call
            // itself, and wait() sees only later ones. Hence the count is looked at first, and the
            // wait of up to three seconds happens only when nothing has arrived yet.
            QSignalSpy closed(session, &BoardSession::portConnectedChanged);
            session->disconnectPort();
            if (closed.isEmpty() && !closed.wait(3000)) {
                return false;
            }
        }
        return testsession::connectTcpAndWait(session, peer.tcpPort());
    }

    // Lower-case hex without separators, 24 characters for the 12-byte identities used here. The
    // tests compare it with their literals and pass it to the consent store as the key.
    static QString uuidOf(KelbInterface *kelb) { return QString::fromLatin1(kelb->getLastFwRxParams().uuid.toHex()); }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
        // Identities are set before the peers listen, so the first firmware reply on a link
        // already carries the right UUID.
        mPeerA.kelb()->setIdentity(QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac"), 0);
        mPeerB.kelb()->setIdentity(QByteArray::fromHex("b1b2b3b4b5b6b7b8b9babbbc"), 0);
        QVERIFY(mPeerA.listenTcp());
        QVERIFY(mPeerB.listenTcp());
        registerQmlTypes();
        // The asker is static and shared by all gates. It captures the test object, and tests that
        // install their own must restore this one.
        BoardQmlGate::setAsker([this]() {
            ++mAsked;
            return mAnswers.isEmpty() ? BoardQmlGate::Answer::Refuse : mAnswers.takeFirst();
        });
    }

    void init()
    {
        qmlwarnings::failOnQmlWarnings();
        // Without fresh settings, a "Load without asking" stored for board A by one test would
        // silence the questions that the next one counts.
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
        QVERIFY(!gate.create(mText, host()));
        // The missing board alone stops the creation: the question was not even put.
        QCOMPARE(mAsked, 0);

        QVERIFY(connectTo(session.get(), mPeerA));
        // One answer for two creations: had the second one asked too, it would have met the empty
        // queue, been refused and raised the count to 2.
        mAnswers = {BoardQmlGate::Answer::Load};
        std::unique_ptr<QObject> first(gate.create(mText, host()));
        QVERIFY(first);
        // The gate hands back a view for the board's code, not the QtObject that the text
        // declares.
        QVERIFY(qobject_cast<BoardCodeView *>(first.get()));
        std::unique_ptr<QObject> second(gate.create(mText, host()));
        QVERIFY(second);
        QCOMPARE(mAsked, 1);

        // A new link asks again; refusing ends it.
        QVERIFY(connectTo(session.get(), mPeerA));
        // It is the same board with the same UUID, yet a plain Load went with its link.
        QVERIFY(!gate.consentHeld());
        mAnswers = {BoardQmlGate::Answer::Refuse};
        QVERIFY(!gate.create(mText, host()));
        QCOMPARE(mAsked, 2);
        QVERIFY(!kelb->isPortConnected());

        // Without asking, for this board only; the global question stays.
        QVERIFY(connectTo(session.get(), mPeerA));
        mAnswers = {BoardQmlGate::Answer::LoadWithoutAsking};
        std::unique_ptr<QObject> third(gate.create(mText, host()));
        QVERIFY(third);
        QCOMPARE(mAsked, 3);
        QVERIFY(BoardConsentStore::loadsWithoutAsking(uuidOf(kelb)));
        // The stored choice must not switch off the program-wide question, or board B below would
        // load unasked.
        QVERIFY(kelb->askQmlLoad());
        QVERIFY(connectTo(session.get(), mPeerA));
        // The queue is empty and the count stays at 3, so this creation can only rest on the
        // choice stored for the UUID.
        std::unique_ptr<QObject> fourth(gate.create(mText, host()));
        QVERIFY(fourth);
        QCOMPARE(mAsked, 3);

        // The other board is asked about.
        QVERIFY(connectTo(session.get(), mPeerB));
        mAnswers = {BoardQmlGate::Answer::Load};
        std::unique_ptr<QObject> fifth(gate.create(mText, host()));
        QVERIFY(fifth);
        QCOMPARE(mAsked, 4);
        session->disconnectPort();
    }

    // The touch interfaces' own dialog answers through the host: what the
    // user chose holds for that link and that board's UUID only, and "Load
    // without asking" is stored for that UUID alone.
    void answerHeldForLinkAndBoard_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("load");
        QTest::addColumn<bool>("withoutAsking");
        QTest::addColumn<bool>("askedAgain");
        const QStringList thens{QStringLiteral("same board reconnected"), QStringLiteral("other board, same link"),
                                QStringLiteral("other link")};
        for (const QString &then : thens) {
            // Nine rows, three answers for each follow-up. Only "same board reconnected" with
            // "Load without asking" expects no new question; for "other link" the same answer
            // gives !sameBoard, which is true.
            const bool sameBoard = then == thens.first();
            QTest::addRow("%s, Load", qPrintable(then)) << then << true << false << true;
            QTest::addRow("%s, Load without asking", qPrintable(then)) << then << true << true << !sameBoard;
            QTest::addRow("%s, Cancel", qPrintable(then)) << then << false << false << true;
        }
    }
    void answerHeldForLinkAndBoard()
    {
        QFETCH(QString, then);
        QFETCH(bool, load);
        QFETCH(bool, withoutAsking);
        QFETCH(bool, askedAgain);
        const QString uuidA = QStringLiteral("a1a2a3a4a5a6a7a8a9aaabac");
        const QString uuidB = QStringLiteral("b1b2b3b4b5b6b7b8b9babbbc");
        const QString doc = mDir.filePath(QStringLiteral("shell.qml"));
        QFile docFile(doc);
        QVERIFY(docFile.open(QIODevice::WriteOnly));
        // Naming KelbIf makes the document resolve the interface singleton, so loading it also
        // exercises the registration made just before the start.
        docFile.write("import QtQml\nimport Holmer.kelb.kelbinterface 1.0\nQtObject { property var k: KelbIf }\n");
        docFile.close();
        const QmlUi::Documents saved = QmlUi::documents();
        QmlUi::documents().mobile = QUrl::fromLocalFile(doc);
        QmlUi::registerInterfaceSingletons();
        QmlUi ui;
        const bool started = ui.startMainUi();
        // Restored before the result is checked: a failing QVERIFY returns at once and would leave
        // the shell pointing at this test's file.
        QmlUi::documents() = saved;
        QVERIFY(started);
        KelbInterface *kelb = QmlUi::kelbInstance();
        QVERIFY(kelb);

        QVERIFY(connectTo(kelb, mPeerA));
        QCOMPARE(uuidOf(kelb), uuidA);
        QVERIFY(ui.boardCodeNeedsAnswer());
        ui.answerBoardCode(load, withoutAsking);
        QVERIFY(!ui.boardCodeNeedsAnswer());
        // Loading keeps the link up, while Cancel drops it; the steps below depend on this.
        QCOMPARE(kelb->isPortConnected(), load);

        if (then == QLatin1String("other link")) {
            QVERIFY(connectTo(kelb, mPeerB));
            QCOMPARE(uuidOf(kelb), uuidB);
        } else {
            // Cancel ended the link it was given on.
            if (then == QLatin1String("same board reconnected") || !kelb->isPortConnected()) {
                // After Cancel the "other board, same link" case needs a link again before the
                // board can be swapped; after Load it goes on with the one it has.
                QVERIFY(connectTo(kelb, mPeerA));
            }
            if (then == QLatin1String("other board, same link")) {
                // Another board answers behind the same link (a bridge, a
                // swapped board): only its UUID tells.
                mPeerA.kelb()->setIdentity(QByteArray::fromHex(uuidB.toLatin1()), 0);
                // The interface learns of the new identity only from another firmware reply, so
                // one is requested and awaited for up to ten seconds.
                kelb->reloadFirmware();
                const bool swapped = QTest::qWaitFor([&]() { return uuidOf(kelb) == uuidB; }, 10000);
                // The peer gets its own identity back before the outcome is checked, for the sake
                // of later tests. The interface still holds board B's UUID, because no further
                // reply has been asked for.
                mPeerA.kelb()->setIdentity(QByteArray::fromHex(uuidA.toLatin1()), 0);
                QVERIFY(swapped);
                QVERIFY(kelb->isPortConnected());
            }
        }
        QCOMPARE(ui.boardCodeNeedsAnswer(), askedAgain);
        // The store follows the answer, not the follow-up: after "Load without asking" board A
        // stays stored even where board B is now on the link and has to be asked about.
        QCOMPARE(BoardConsentStore::loadsWithoutAsking(uuidA), withoutAsking);
        QVERIFY(!BoardConsentStore::loadsWithoutAsking(uuidB));
        QVERIFY(kelb->askQmlLoad());
        kelb->disconnectPort();
        ui.stop();
    }

    // Another board takes the link's place while the question about the
    // first is open, in the gate's own question or the shell's dialog: the
    // answer reaches neither board, no code is made, nothing is stored, and
    // the new board is asked about afresh.
    void boardSwappedWhileAsking_data()
    {
        QTest::addColumn<bool>("shellDialog");
        QTest::addColumn<int>("answer");
        // Refuse is left out, as only the two loading answers could wrongly carry over to the new
        // board.
        for (const bool shell : {false, true}) {
            const char *where = shell ? "shell's dialog" : "gate's question";
            QTest::addRow("%s, Load", where) << shell << int(BoardQmlGate::Answer::Load);
            QTest::addRow("%s, Load without asking", where) << shell << int(BoardQmlGate::Answer::LoadWithoutAsking);
        }
    }
    void boardSwappedWhileAsking()
    {
        QFETCH(bool, shellDialog);
        QFETCH(int, answer);
        const QString uuidA = QStringLiteral("a1a2a3a4a5a6a7a8a9aaabac");
        const QString uuidB = QStringLiteral("b1b2b3b4b5b6b7b8b9babbbc");
        auto session = testsession::connected(mPeerA.tcpPort(), {true, false});
        QVERIFY(session);
        KelbInterface *kelb = testsession::kelbOf(session.get());
        QCOMPARE(uuidOf(kelb), uuidA);
        BoardQmlGate gate(kelb);
        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);
        bool swapped = false;
        // Runs while the question is open. qWaitFor() keeps the event loop turning, so the
        // firmware reply is handled inside the asker, before the gate gets its answer.
        auto swap = [&]() {
            mPeerA.kelb()->setIdentity(QByteArray::fromHex(uuidB.toLatin1()), 0);
            kelb->reloadFirmware();
            swapped = QTest::qWaitFor([&]() { return uuidOf(kelb) == uuidB; }, 10000);
            mPeerA.kelb()->setIdentity(QByteArray::fromHex(uuidA.toLatin1()), 0);
        };
        std::unique_ptr<QObject> made;
        if (shellDialog) {
            QVERIFY(gate.needsAnswer());
            swap();
            // Has to be announced before the answer that triggers it. The test also fails if the
            // warning does not come.
            QTest::ignoreMessage(QtWarningMsg,
                                 "The answer about a board's code was not for the board now on the "
                                 "link; it is asked about afresh.");
            gate.answer(BoardQmlGate::Answer(answer));
            // The late answer was dropped, so the gate is waiting for one again.
            QVERIFY(gate.needsAnswer());
        } else {
            BoardQmlGate::setAsker([&]() {
                ++mAsked;
                swap();
                return BoardQmlGate::Answer(answer);
            });
            made.reset(gate.create(mText, host()));
            // The temporary asker refers to locals of this test, so it is replaced right after the
            // call and before any check that could return.
            BoardQmlGate::setAsker([this]() {
                ++mAsked;
                return mAnswers.isEmpty() ? BoardQmlGate::Answer::Refuse : mAnswers.takeFirst();
            });
            QCOMPARE(mAsked, 1);
        }
        QVERIFY(swapped);
        QVERIFY(kelb->isPortConnected());
        QVERIFY(!made);
        QVERIFY(!gate.consentHeld());
        // Searches all keys instead of one UUID, so a choice stored for either board would show.
        QVERIFY(QSettings().allKeys().filter(QStringLiteral("qmlLoadWithoutAsking")).isEmpty());
        // Asked again, now about the board that is there.
        mAnswers = {BoardQmlGate::Answer::Refuse};
        QVERIFY(!gate.requestConsent());
        // The shell's answer bypassed the asker, so this is its first question; on the gate's path
        // the swapped question already counted as one.
        QCOMPARE(mAsked, shellDialog ? 1 : 2);
    }

    // Interfaces are rebuilt on every firmware reply, also while the
    // question is open: nothing is created then, and nothing asked twice.
    void nothingWhileAsking()
    {
        auto session = testsession::connected(mPeerA.tcpPort(), {true, false});
        QVERIFY(session);
        BoardQmlGate gate(testsession::kelbOf(session.get()));
        QQmlEngine engine;
        // A non-null marker that is only compared, not dereferenced. Starting from null, the later
        // check would pass even if the nested creation had not run.
        QObject *duringQuestion = reinterpret_cast<QObject *>(1);
        BoardQmlGate::setAsker([&]() {
            ++mAsked;
            // Enters the gate again from within its own question, as a firmware reply would. It
            // must return null without another question, while the outer call still gets its
            // object.
            duringQuestion = gate.create(mText, host());
            return BoardQmlGate::Answer::Load;
        });
        std::unique_ptr<QObject> made(gate.create(mText, host()));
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
        // With the global question off, a connected board's code is made straight away. The queue
        // is empty, so a question would have been refused and counted.
        kelb->setAskQmlLoad(false);
        {
            BoardQmlGate gate(kelb);
            std::unique_ptr<QObject> made(gate.create(mText, host()));
            QVERIFY(made);
        }
        kelb->setAskQmlLoad(true);
        // The switch is back on and the link is gone, which leaves the option as the only ground
        // for the next creation.
        session->disconnectPort();
        // The command-line option is the consent, link or not; the code
        // still runs in its own process.
        BoardQmlGate byOption(kelb);
        byOption.grantByOption();
        std::unique_ptr<QObject> made(byOption.create(mText, host()));
        QVERIFY(made);
        // The view exists at once, but its code loads later, so this polls for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<BoardCodeView *>(made.get())->loaded(), 10000);
        QCOMPARE(mAsked, 0);
    }

    void enginesReachNoNetwork()
    {
        HttpTestServer server;
        // The route really answers, so a request that got through would both be counted and leave
        // status at 201.
        server.setRoute(QStringLiteral("/x"), HttpTestServer::route(200, "hello"));
        QVERIFY(server.listen());
        QTemporaryDir docs;
        const QString path = docs.path() + QStringLiteral("/net.qml");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The document tries two ways out, a picture and an XMLHttpRequest to the same address.
        // Status is stored plus one because a failed request reports 0: it then reads 1, distinct
        // from the initial 0 that means not finished.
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
        // The wait above follows only the XMLHttpRequest; this pause gives a request from the
        // picture time to reach the server before the count is read.
        QTest::qWait(100);
        QCOMPARE(server.totalRequests(), 0);
    }
};

QTEST_MAIN(TestBoardQmlGate)
#include "tst_boardqmlgate.moc"
