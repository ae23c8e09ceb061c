/*
 * Drives the gate that turns a board's QML text into objects, and checks when the user is asked,
 * what an answer covers and which calls refuse such code once it runs. Two simulated boards serve
 * the link over local TCP. initTestCase gives them different UUIDs and installs an asker that
 * counts questions and replies from a queue; init() then resets settings, queue and count before
 * each test. Tests that install another asker or change a board's UUID put the shared one back
 * before their checks. The later tests run one text both as board code and as the user's own, and
 * compare the outcomes.
 */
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
#include <QtTest/QtTest>

// Board code runs only with the user's consent for this link and this
// board, and with fewer powers than the program's own QML.
class TestBoardQmlGate : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls a static initMain() before it builds the application object, so the
    // variable is already set when Qt Quick chooses its renderer. Set in initTestCase() it would
    // come after the application exists.
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private:
    // Replaced in init(), so the settings of one test are not carried into the next. The member
    // keeps the directory object alive while a test runs, since a QTemporaryDir by default deletes
    // its folder when destroyed.
    std::unique_ptr<QTemporaryDir> mStore;
    // Shared by the whole run and not emptied between tests, so a test that looks for a file here
    // has to delete a leftover first, as boardCodeHasFewerPowers() does with written.txt.
    QTemporaryDir mDir;
    // Both peers live as long as the test object and listen from initTestCase() on. A test that
    // changes a peer's UUID must restore it, or later tests would meet the wrong board.
    SimPeer mPeerA;
    SimPeer mPeerB;
    // Replies to the coming questions, taken from the front. When the list is empty the asker
    // refuses, so an unexpected question shows up as a null object as well as in mAsked.
    QList<BoardQmlGate::Answer> mAnswers;
    // Raised by the asker alone. Answers given through gate.answer() or QmlUi::answerBoardCode()
    // bypass the asker and leave it unchanged.
    int mAsked = 0;
    // Calls nothing that is refused to board code, so in the consent tests a null result from
    // create() comes from the question and not from the content.
    const QString mText = QStringLiteral("import QtQml\nQtObject { objectName: \"board\" }\n");

    // Connects to the given peer, first closing a link that is open, so a call on a connected
    // session always means a new link, even to the same board. Returns false if the close is not
    // noticed within 3 seconds or the connection fails.
    bool connectTo(BoardSession *session, SimPeer &peer)
    {
        // The link's end is noticed on the connection's own clock, as after
        // any real reconnection.
        if (session->isPortConnected()) {
            // The spy has to exist before disconnectPort(), because the signal may come during
            // that call. For the same reason isEmpty() is tested before wait(): wait() looks for a
            // further signal and would time out if the one expected had already arrived.
            QSignalSpy closed(session, &BoardSession::portConnectedChanged);
            session->disconnectPort();
            if (closed.isEmpty() && !closed.wait(3000)) {
                return false;
            }
        }
        return testsession::connectTcpAndWait(session, peer.tcpPort());
    }

    // Gives the UUID as lower-case hex, 24 characters for the 12 bytes used here. It reads the
    // last firmware reply, so after a board changes behind an open link the old value stays until
    // a new reply is in; the swapping tests therefore poll it.
    static QString uuidOf(KelbInterface *kelb) { return QString::fromLatin1(kelb->getLastFwRxParams().uuid.toHex()); }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        // The same two hex strings stand as uuidA and uuidB in the tests below, so a change here
        // must be made there too. They have to differ, since the UUID is what tells the boards
        // apart.
        mPeerA.kelb()->setIdentity(QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac"), 0);
        mPeerB.kelb()->setIdentity(QByteArray::fromHex("b1b2b3b4b5b6b7b8b9babbbc"), 0);
        QVERIFY(mPeerA.listenTcp());
        QVERIFY(mPeerB.listenTcp());
        registerQmlTypes();
        // The asker is set on the class and not on one gate, so this one installation serves the
        // gates that the tests create later. It counts before it replies, so a refused question is
        // counted too.
        BoardQmlGate::setAsker([this]() {
            ++mAsked;
            return mAnswers.isEmpty() ? BoardQmlGate::Answer::Refuse : mAnswers.takeFirst();
        });
    }

    void init()
    {
        // Qt Test calls init() before each data row as well as each plain test, so this is renewed
        // for rows too. A test that expects a warning announces it first with
        // QTest::ignoreMessage().
        qmlwarnings::failOnQmlWarnings();
        mStore = kelbtest::freshSettings();
        mAnswers.clear();
        mAsked = 0;
    }

    // Asked once per link and board; a refusal creates nothing and ends
    // the link; "Load without asking" holds for that board alone.
    void consentPerLinkAndBoard()
    {
        // The session starts without a link, which the first create() below depends on.
        auto session = testsession::make({true, false});
        KelbInterface *kelb = testsession::kelbOf(session.get());
        BoardQmlGate gate(kelb);
        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);

        // Nothing to consent to without a board.
        QVERIFY(!gate.create(&engine, mText, QUrl(), nullptr));
        // The count matters here: had the gate asked, the empty queue would have refused and
        // create() would have returned null just the same. Zero shows that the question was not
        // reached.
        QCOMPARE(mAsked, 0);

        QVERIFY(connectTo(session.get(), mPeerA));
        mAnswers = {BoardQmlGate::Answer::Load};
        std::unique_ptr<QObject> first(gate.create(&engine, mText, QUrl(), nullptr));
        QVERIFY(first);
        QVERIFY(QmlTrust::isOutside(first.get()));
        // The queue is empty by now, so this object can exist only because the answer given for
        // the first one still holds on this link.
        std::unique_ptr<QObject> second(gate.create(&engine, mText, QUrl(), nullptr));
        QVERIFY(second);
        QCOMPARE(mAsked, 1);

        // A new link asks again; refusing ends it.
        QVERIFY(connectTo(session.get(), mPeerA));
        // connectTo() closed the open link and made a new one to the same board. The UUID is
        // unchanged, so it is the new link alone that ended the consent.
        QVERIFY(!gate.consentHeld());
        mAnswers = {BoardQmlGate::Answer::Refuse};
        QVERIFY(!gate.create(&engine, mText, QUrl(), nullptr));
        QCOMPARE(mAsked, 2);
        // Refusing has closed the connection itself, so the next connectTo() finds no open link
        // and goes straight to connecting.
        QVERIFY(!kelb->isPortConnected());

        // Without asking, for this board only; the global question stays.
        QVERIFY(connectTo(session.get(), mPeerA));
        mAnswers = {BoardQmlGate::Answer::LoadWithoutAsking};
        std::unique_ptr<QObject> third(gate.create(&engine, mText, QUrl(), nullptr));
        QVERIFY(third);
        QCOMPARE(mAsked, 3);
        // The choice is stored under the board's UUID, while askQmlLoad(), the switch for boards
        // in general, stays on. Both are checked because turning off the general switch would also
        // let the next create() succeed.
        QVERIFY(BoardConsentStore::loadsWithoutAsking(uuidOf(kelb)));
        QVERIFY(kelb->askQmlLoad());
        QVERIFY(connectTo(session.get(), mPeerA));
        std::unique_ptr<QObject> fourth(gate.create(&engine, mText, QUrl(), nullptr));
        QVERIFY(fourth);
        // Still three questions after another new link. The queue is empty, so the fourth object
        // comes from the stored choice and not from a reply.
        QCOMPARE(mAsked, 3);

        // The other board is asked about.
        QVERIFY(connectTo(session.get(), mPeerB));
        mAnswers = {BoardQmlGate::Answer::Load};
        std::unique_ptr<QObject> fifth(gate.create(&engine, mText, QUrl(), nullptr));
        QVERIFY(fifth);
        // The count over the whole test: 1 for the first link, 2 for the refusal, 3 for the stored
        // choice, nothing for the reconnection after it, and 4 for the other board.
        QCOMPARE(mAsked, 4);
        session->disconnectPort();
    }

    // The touch interfaces' own dialog answers through the host: what the
    // user chose holds for that link and that board's UUID only, and "Load
    // without asking" is stored for that UUID alone.
    void answerHeldForLinkAndBoard_data()
    {
        // "then" names what happens after the answer, "load" and "withoutAsking" are passed to
        // answerBoardCode() as they are, and "askedAgain" is what boardCodeNeedsAnswer() must say
        // at the end.
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("load");
        QTest::addColumn<bool>("withoutAsking");
        QTest::addColumn<bool>("askedAgain");
        const QStringList thens{QStringLiteral("same board reconnected"), QStringLiteral("other board, same link"),
                                QStringLiteral("other link")};
        for (const QString &then : thens) {
            const bool sameBoard = then == thens.first();
            QTest::addRow("%s, Load", qPrintable(then)) << then << true << false << true;
            // The one answer that outlasts its link, and only for board A. In "same board
            // reconnected" askedAgain is therefore false; in the two rows where board B turns up
            // it is true, as it is in the Load and Cancel rows.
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
        // The property refers to KelbIf, so loading the document makes the engine resolve the
        // interface singleton, the object the test then drives through kelbInstance().
        docFile.write("import QtQml\nimport Holmer.kelb.kelbinterface 1.0\nQtObject { property var k: KelbIf }\n");
        docFile.close();
        const QmlUi::Documents saved = QmlUi::documents();
        QmlUi::documents().mobile = QUrl::fromLocalFile(doc);
        // Must come before startMainUi(), since the document imports the module that provides
        // KelbIf and would not load without it.
        QmlUi::registerInterfaceSingletons();
        QmlUi ui;
        const bool started = ui.startMainUi();
        // Put back before "started" is checked: a failing QVERIFY returns at once, and later users
        // of documents() would then be left with this test's temporary file.
        QmlUi::documents() = saved;
        QVERIFY(started);
        KelbInterface *kelb = QmlUi::kelbInstance();
        QVERIFY(kelb);

        QVERIFY(connectTo(kelb, mPeerA));
        QCOMPARE(uuidOf(kelb), uuidA);
        // The question is open as soon as the board is connected, without any code having been
        // offered. Either answer closes it.
        QVERIFY(ui.boardCodeNeedsAnswer());
        ui.answerBoardCode(load, withoutAsking);
        QVERIFY(!ui.boardCodeNeedsAnswer());
        // Load keeps the link and Cancel ends it, so the connection state must equal the answer.
        // In the Cancel rows the steps below start from a closed link.
        QCOMPARE(kelb->isPortConnected(), load);

        if (then == QLatin1String("other link")) {
            QVERIFY(connectTo(kelb, mPeerB));
            QCOMPARE(uuidOf(kelb), uuidB);
        } else {
            // Cancel ended the link it was given on.
            if (then == QLatin1String("same board reconnected") || !kelb->isPortConnected()) {
                // Reached in two cases. For "same board reconnected" connectTo() itself drops the
                // link if Load left it open; for "other board, same link" this runs only after
                // Cancel, because the swap below needs an open link.
                QVERIFY(connectTo(kelb, mPeerA));
            }
            if (then == QLatin1String("other board, same link")) {
                // Another board answers behind the same link (a bridge, a
                // swapped board): only its UUID tells.
                mPeerA.kelb()->setIdentity(QByteArray::fromHex(uuidB.toLatin1()), 0);
                // Changing the peer's identity alone is not noticed here. Asking for the firmware
                // data again brings the new UUID over the link that is already open, which is the
                // case this row is about.
                kelb->reloadFirmware();
                const bool swapped = QTest::qWaitFor([&]() { return uuidOf(kelb) == uuidB; }, 10000);
                // Peer A is shared with the other tests, so its UUID is restored before the result
                // is checked; a failing QVERIFY would skip the line. The interface keeps the
                // swapped UUID until the next firmware reply.
                mPeerA.kelb()->setIdentity(QByteArray::fromHex(uuidA.toLatin1()), 0);
                QVERIFY(swapped);
                QVERIFY(kelb->isPortConnected());
            }
        }
        QCOMPARE(ui.boardCodeNeedsAnswer(), askedAgain);
        // The stored choice is looked up by UUID, so it can be checked for board A even when board
        // B is now connected. B must have no entry in any row, and the general switch stays on.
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
        // The answer travels as an int, which Qt Test can store and fetch without further
        // registration, and is cast back to BoardQmlGate::Answer where it is used. The rows cover
        // both answers that permit loading; a refusal would create nothing with or without a swap.
        QTest::addColumn<int>("answer");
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
        // Puts board B behind the open link and waits until the interface has read its UUID.
        // qWaitFor() runs the event loop, so this completes even when called from inside the
        // asker, with gate.create() still on the stack. The peer is set back to A at once, but the
        // interface goes on reporting B, as no further reply is requested.
        auto swap = [&]() {
            mPeerA.kelb()->setIdentity(QByteArray::fromHex(uuidB.toLatin1()), 0);
            kelb->reloadFirmware();
            swapped = QTest::qWaitFor([&]() { return uuidOf(kelb) == uuidB; }, 10000);
            mPeerA.kelb()->setIdentity(QByteArray::fromHex(uuidA.toLatin1()), 0);
        };
        std::unique_ptr<QObject> made;
        if (shellDialog) {
            // The question is seen open for board A first; the answer is given only after the
            // swap, as when a user presses a button in a dialog that was opened for the earlier
            // board.
            QVERIFY(gate.needsAnswer());
            swap();
            // Has to precede the call that gives the warning. It is also a check: Qt Test fails
            // the test if an announced message does not arrive.
            QTest::ignoreMessage(QtWarningMsg,
                                 "The answer about a board's code was not for the board now on the "
                                 "link; it is asked about afresh.");
            gate.answer(BoardQmlGate::Answer(answer));
            QVERIFY(gate.needsAnswer());
        } else {
            // The swap happens between the question and the reply, so create() gets a permitting
            // answer for a board that is no longer there and must return null.
            BoardQmlGate::setAsker([&]() {
                ++mAsked;
                swap();
                return BoardQmlGate::Answer(answer);
            });
            made.reset(gate.create(&engine, mText, QUrl(), nullptr));
            // Put back before any check, since the asker above holds references to locals of this
            // function. If a failing check returned first, the next question would call it with
            // those locals gone.
            BoardQmlGate::setAsker([this]() {
                ++mAsked;
                return mAnswers.isEmpty() ? BoardQmlGate::Answer::Refuse : mAnswers.takeFirst();
            });
            // One question for the create() call: when the answer no longer fits, the gate gives
            // up and does not ask about the new board within the same call.
            QCOMPARE(mAsked, 1);
        }
        QVERIFY(swapped);
        QVERIFY(kelb->isPortConnected());
        QVERIFY(!made);
        QVERIFY(!gate.consentHeld());
        // The key name is searched for among all settings keys, so an entry for either UUID would
        // be found.
        QVERIFY(QSettings().allKeys().filter(QStringLiteral("qmlLoadWithoutAsking")).isEmpty());
        // Asked again, now about the board that is there.
        mAnswers = {BoardQmlGate::Answer::Refuse};
        QVERIFY(!gate.requestConsent());
        // In the dialog rows the asker has not run before, so this question is the first; in the
        // gate's own rows it is the second, after the one that was overtaken by the swap.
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
        // A non-null marker that is not dereferenced. Were it null from the start, the check at
        // the end could not tell a create() that returned null from one that was not called at
        // all.
        QObject *duringQuestion = reinterpret_cast<QObject *>(1);
        BoardQmlGate::setAsker([&]() {
            ++mAsked;
            // Calls the same gate again while its question is open. If this call asked too, it
            // would enter this lambda again and again; a count of 1 at the end shows that it
            // returned without asking.
            duringQuestion = gate.create(&engine, mText, QUrl(), nullptr);
            return BoardQmlGate::Answer::Load;
        });
        std::unique_ptr<QObject> made(gate.create(&engine, mText, QUrl(), nullptr));
        // The asker above refers to the local gate and engine, so the shared one is restored
        // before the first check that could leave the function.
        BoardQmlGate::setAsker([this]() {
            ++mAsked;
            return mAnswers.isEmpty() ? BoardQmlGate::Answer::Refuse : mAnswers.takeFirst();
        });
        QVERIFY(made);
        QCOMPARE(duringQuestion, nullptr);
        QCOMPARE(mAsked, 1);
    }

    // Covers the two ways in which code loads without a question: askQmlLoad switched off while a
    // board is connected, and consent given by option. The queue stays empty and the count must be
    // 0 at the end, so a question on either way would fail the test.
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
        // The switch goes back on and the link is closed, so the second half can succeed through
        // grantByOption() alone. The first gate lived in its own block and does not take part.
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
        // The texts hold %1 for the temporary folder and %2 for a free local port. "refusal" is
        // the complete warning. "done" starts as false and is set in Component.onCompleted, so the
        // call in question runs while the gate is still creating the object.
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
        // The test creates neither fw.bin nor the in.* files of the rows below, so a false result
        // alone could also mean a missing file. The announced warning is what shows that the call
        // ended at the refusal.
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
        QTest::newRow("log analysis read")
            << "import QtQml\nimport Holmer.kelb.loganalysis 1.0\nQtObject { property bool done: false\n"
               "  property LogAnalysisModel m: LogAnalysisModel {}\n"
               "  Component.onCompleted: done = m.openFile(\"%1/fw.bin\") }\n"
            << "log analysis: reading a file by path refused to code from a board or a package.";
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
        // Used only to learn a port number: listen() without a port lets the system pick a free
        // one, and closing the probe releases it, so that a server started by the QML text would
        // be able to take it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        // A row uses just one of the two markers. replace() leaves a text without the marker as it
        // is, whereas arg() would print a warning about the missing one.
        const QString code = QString(text)
                                 .replace(QStringLiteral("%1"), mDir.path())
                                 .replace(QStringLiteral("%2"), QString::number(port));
        const QString written = mDir.path() + QStringLiteral("/written.txt");
        // mDir is shared, so a file left by an earlier row or test would make the check for its
        // absence fail.
        QFile::remove(written);

        auto session = testsession::make({true, false});
        BoardQmlGate gate(testsession::kelbOf(session.get()));
        // Gives consent without a link, so that the code does load. What the test then sees
        // refused is the call inside the code, not the loading.
        gate.grantByOption();
        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(refusal));
        std::unique_ptr<QObject> board(gate.create(&engine, code, QUrl(), nullptr));
        // A refused call does not prevent creation: the object exists, and its "done" remains
        // false.
        QVERIFY(board);
        QCOMPARE(board->property("done").toBool(), false);
        QVERIFY(!QFile::exists(written));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        // A connection within 300 ms would mean that a server listens on the port. A TCP attempt
        // says nothing about a UDP socket, so that row is exempt and rests on the warning and on
        // "done".
        QVERIFY(!socket.waitForConnected(300) || QTest::currentDataTag() == QLatin1String("udp server"));

        // The user's own code, same text: the file is written.
        if (QTest::currentDataTag() == QLatin1String("log file by path")) {
            const QUrl ownUrl = QUrl::fromLocalFile(mDir.filePath(QStringLiteral("own.qml")));
            // The URL is marked before the component gets its data under that same URL. Text and
            // engine are those of the board run, so the differing outcome comes from where the
            // code counts as coming from.
            QmlTrust::markOwn(ownUrl);
            QQmlComponent component(&engine);
            component.setData(code.toUtf8(), ownUrl);
            std::unique_ptr<QObject> own(component.create());
            QVERIFY2(own, qPrintable(component.errorString()));
            QVERIFY(own->property("done").toBool());
            QVERIFY(QFile::exists(written));
        }
    }

    // The program's own objects (reached by import as in the touch
    // interfaces, or as context properties as in a QML file's window) serve
    // the user's file and refuse code from a board, whichever object is
    // called. %1 is a folder, %2 a URL on a local server.
    void callsFollowTheCaller_data()
    {
        // "refusal" is only the start of the warning; the test appends the common ending. "writes"
        // and "sends" describe the user's run, as in the board's run no file may be written and no
        // request sent in any row.
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("boardResult");
        QTest::addColumn<QString>("userResult");
        QTest::addColumn<bool>("writes");
        QTest::addColumn<bool>("sends");
        QTest::newRow("read a file") << "Utility.arr2str(Utility.readAllFromFile(\"%1/secret.txt\"))"
                                     << "Utility.readAllFromFile"
                                     << ""
                                     << "s3cret" << false << false;
        // A data: URL carries its content in itself, so the user's run writes the file with no
        // request to the server. The next row does the same with a file: URL.
        QTest::newRow("data download")
            << "Utility.downloadUrlEventloop(\"data:text/plain;base64,ZWNobyBwd25lZA==\", \"%1/written.txt\")"
            << "Utility.downloadUrlEventloop"
            << "false"
            << "true" << true << false;
        QTest::newRow("file download") << "Utility.downloadUrlEventloop(\"file://%1/secret.txt\", \"%1/written.txt\")"
                                       << "Utility.downloadUrlEventloop"
                                       << "false"
                                       << "true" << true << false;
        QTest::newRow("other host") << "Utility.downloadUrlEventloop(\"%2\", \"%1/written.txt\")"
                                    << "Utility.downloadUrlEventloop"
                                    << "false"
                                    << "true" << true << true;
        // The conversion works for both callers, so the result is "true" twice. The difference is
        // the picture's download: %2 ends in /x, which makes the address /x.png, a route the test
        // server offers, and only the user's run may request it.
        QTest::newRow("picture in a text") << "Utility.md2html(\"![a](%2.png)\").length > 0"
                                           << "Downloading a URL"
                                           << "true"
                                           << "true" << false << true;
        QTest::newRow("tcp server") << "KelbIf.tcpServerStart(0) && KelbIf.tcpServerIsRunning()"
                                    << "KelbIf.tcpServerStart"
                                    << "false"
                                    << "true" << false << false;
        QTest::newRow("udp server") << "KelbIf.udpServerStart(0) && KelbIf.udpServerIsRunning()"
                                    << "KelbIf.udpServerStart"
                                    << "false"
                                    << "true" << false << false;
        // A comma expression has the value of its last part, so the result is the switch after the
        // attempt: still true for the board, false for the user. storeSettings() stands in between
        // so that a change would also reach the stored settings checked below.
        QTest::newRow("ask before loading")
            << "(KelbIf.setAskQmlLoad(false), KelbIf.storeSettings(), KelbIf.askQmlLoad())"
            << "KelbIf.setAskQmlLoad"
            << "true"
            << "false" << false << false;
        QTest::newRow("update channel") << "(KelbIf.setUpdateChannel(\"edge\"), KelbIf.updateChannel())"
                                        << "KelbIf.setUpdateChannel"
                                        << "stable"
                                        << "edge" << false << false;
        QTest::newRow("realtime log by path") << "KelbIf.openRtLogFile(\"%1/logs\")"
                                              << "KelbIf.openRtLogFile"
                                              << "false"
                                              << "true" << false << false;
        QTest::newRow("configuration to a file") << "KelbIf.mcConfig().saveXml(\"%1/written.txt\", \"MCConfiguration\")"
                                                 << "ConfigParams.saveXml"
                                                 << "false"
                                                 << "true" << true << false;
        // Gives "true" for both callers, as the call's own value is discarded. Its effect would be
        // a stored choice, which the search for qmlLoadWithoutAsking keys after the board runs
        // would find.
        QTest::newRow("own consent") << "(QmlUi.answerBoardCode(true, true), true)"
                                     << "QmlUi.answerBoardCode"
                                     << "true"
                                     << "true" << false << false;
    }
    void callsFollowTheCaller()
    {
        QFETCH(QString, expr);
        QFETCH(QString, refusal);
        QFETCH(QString, boardResult);
        QFETCH(QString, userResult);
        QFETCH(bool, writes);
        QFETCH(bool, sends);
        HttpTestServer server;
        server.setRoute(QStringLiteral("/x"), HttpTestServer::route(200, "hello"));
        server.setRoute(QStringLiteral("/x.png"), HttpTestServer::route(200, "png"));
        QVERIFY(server.listen());
        // A folder of its own for each row, unlike mDir, so written.txt can exist only if this
        // row's code made it.
        QTemporaryDir dir;
        QFile secret(dir.filePath(QStringLiteral("secret.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("s3cret");
        secret.close();
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("logs")));
        const QString written = dir.filePath(QStringLiteral("written.txt"));
        const QString code = QString(expr)
                                 .replace(QStringLiteral("%1"), dir.path())
                                 .replace(QStringLiteral("%2"), server.url(QStringLiteral("/x")).toString());
        // Run once made, when no creation is under way any more: only the
        // calling code tells.
        auto body = [&](bool imports) {
            // "result" stays undefined until the timer fires after 1 ms, which lets the test wait
            // for a valid value. Both texts go into one arg() call, so that a percent sequence
            // inside the inserted code is not taken for a marker and replaced again.
            return QStringLiteral("import QtQml\n%1QtObject { property var result\n"
                                  "  function run() { result = String(%2) }\n"
                                  "  property Timer t: Timer { interval: 1; running: true; onTriggered: run() } }\n")
                .arg(imports ? QStringLiteral("import Holmer.kelb.utility 1.0\nimport Holmer.kelb.kelbinterface 1.0\n")
                             : QString(),
                     code);
        };

        auto session = testsession::make({true, false});
        KelbInterface *kelb = testsession::kelbOf(session.get());
        QmlUi::registerInterfaceSingletons();
        QmlUi ui;
        BoardQmlGate gate(kelb);
        gate.grantByOption();
        const QString host = dir.filePath(QStringLiteral("host.qml"));
        QFile hostFile(host);
        QVERIFY(hostFile.open(QIODevice::WriteOnly));
        hostFile.write("import QtQml\nQtObject {}\n");
        hostFile.close();
        // Starting from a file sets up the engine with the program's objects as context
        // properties. The host document itself is empty; the board code is then created in this
        // engine under its root context.
        QVERIFY(ui.startFromFile(kelb, host, -1, -1));
        QQmlApplicationEngine *engine = ui.engine();

        // Board code, reaching the objects both ways.
        for (const bool imports : {true, false}) {
            // Announced anew in each pass, because one ignoreMessage() covers one message. Both
            // ways of reaching the object must therefore give the warning.
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(refusal + QStringLiteral(" refused to code from a board or a package.")));
            std::unique_ptr<QObject> board(gate.create(engine, body(imports),
                                                       QUrl(QStringLiteral("qrc:/mobile/myCode")),
                                                       engine->rootObjects().value(0), engine->rootContext()));
            QVERIFY(board);
            QTRY_VERIFY(board->property("result").isValid());
            QCOMPARE(board->property("result").toString(), boardResult);
            QVERIFY(!QFile::exists(written));
            // The state of the program is checked besides the returned value, since a call could
            // report failure and still have had its effect.
            QVERIFY(!kelb->tcpServerIsRunning());
            QVERIFY(!kelb->udpServerIsRunning());
            QVERIFY(!kelb->isRtLogOpen());
            // The defaults given here are the unchanged values, so a key that was not written
            // counts the same as one still holding its old value.
            QCOMPARE(QSettings().value(QStringLiteral("askQmlLoad"), true).toBool(), true);
            QCOMPARE(QSettings().value(QStringLiteral("updateChannel"), QStringLiteral("stable")).toString(),
                     QStringLiteral("stable"));
            QCOMPARE(server.totalRequests(), 0);
        }
        QVERIFY(QSettings().allKeys().filter(QStringLiteral("qmlLoadWithoutAsking")).isEmpty());

        // The user's own file, same code: it does what it asks.
        const QString own = dir.filePath(QStringLiteral("own.qml"));
        QFile ownFile(own);
        QVERIFY(ownFile.open(QIODevice::WriteOnly));
        ownFile.write(body(false).toUtf8());
        ownFile.close();
        QVERIFY(ui.startFromFile(kelb, own, -1, -1));
        // The engine is asked for again after the second start; the pointer above was taken during
        // the first. body(false) is used because a file started this way finds the objects as
        // context properties.
        QObject *root = ui.engine()->rootObjects().value(0);
        QVERIFY(root);
        QTRY_VERIFY(root->property("result").isValid());
        QCOMPARE(root->property("result").toString(), userResult);
        QCOMPARE(QFile::exists(written), writes);
        QCOMPARE(server.totalRequests() > 0, sends);
        // Depending on the row, the user's run has really started a server, opened a log or
        // switched off the question, so this is undone before the UI stops.
        kelb->tcpServerStop();
        kelb->udpServerStop();
        kelb->closeRtLogFile();
        kelb->setAskQmlLoad(true);
        ui.stop();
    }

    // Program code that board code calls acts for it: the refusal holds
    // through a function of the program's QML.
    void programCodeCalledByBoardCode()
    {
        QTemporaryDir dir;
        QFile secret(dir.filePath(QStringLiteral("secret.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("s3cret");
        secret.close();
        const QString host = dir.filePath(QStringLiteral("host.qml"));
        QFile hostFile(host);
        QVERIFY(hostFile.open(QIODevice::WriteOnly));
        // Does not take part in any decision: it merely passes the path on to Utility, so the
        // refusal has to look past this function to the code that called it.
        hostFile.write(
            "import QtQml\nQtObject { function readIt(p) { return Utility.arr2str(Utility.readAllFromFile(p)) } }\n");
        hostFile.close();
        auto session = testsession::make({true, false});
        KelbInterface *kelb = testsession::kelbOf(session.get());
        QmlUi ui;
        QVERIFY(ui.startFromFile(kelb, host, -1, -1));
        QObject *root = ui.engine()->rootObjects().value(0);
        QVERIFY(root);
        QVariant own;
        // The reference case: called from C++ with no board code involved, the function returns
        // the content. The empty result further down is then due to the caller and not to the
        // function or the file.
        QVERIFY(QMetaObject::invokeMethod(root, "readIt", Q_RETURN_ARG(QVariant, own),
                                          Q_ARG(QVariant, dir.filePath(QStringLiteral("secret.txt")))));
        QCOMPARE(own.toString(), QStringLiteral("s3cret"));

        BoardQmlGate gate(kelb);
        gate.grantByOption();
        // A child context makes "host" visible to the board code without adding it to the engine's
        // root context. It is declared before the board object, so it is destroyed after it.
        QQmlContext hostContext(ui.engine()->rootContext());
        hostContext.setContextProperty(QStringLiteral("host"), root);
        QTest::ignoreMessage(QtWarningMsg, "Utility.readAllFromFile refused to code from a board or a package.");
        std::unique_ptr<QObject> board(
            gate.create(ui.engine(),
                        QStringLiteral("import QtQml\nQtObject { property var result\n"
                                       "  function run() { result = host.readIt(\"%1/secret.txt\") } }\n")
                            .arg(dir.path()),
                        QUrl(), root, &hostContext));
        QVERIFY(board);
        QVERIFY(QMetaObject::invokeMethod(board.get(), "run"));
        // The chain run(), readIt(), readAllFromFile() completes, but the last step is refused and
        // gives an empty array, which arr2str turns into an empty string. No exception reaches the
        // board code.
        QCOMPARE(board->property("result").toString(), QString());
    }

    // Qt's own types that open files by URL, list folders or write the
    // settings store: the user's file uses them; board code opens none of
    // the files, also from code it makes at run time, is refused the folder
    // model's module and keeps its settings apart.
    void boardCodeOpensNoLocalFiles_data()
    {
        // The three texts are joined into one document, with "probe" as the expression to read. An
        // empty boardResult has a special meaning: the board's text must not create an object at
        // all.
        QTest::addColumn<QString>("imports");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("userResult");
        QTest::addColumn<QString>("boardResult");
        QTest::addColumn<QString>("refusal");
        // The user sees 3 because the folder then holds pic.png, other.qml and own.qml. Another
        // file put there by the test would change this number in the four folder rows.
        QTest::newRow("folder list") << "import Qt.labs.folderlistmodel\n"
                                     << "FolderListModel { id: m; folder: \"file://%1\" }"
                                     << "m.count"
                                     << "3"
                                     << ""
                                     << "Importing Qt.labs.folderlistmodel refused";
        // The filter reads the code as QML does: comments and spaces inside
        // the name hide nothing, and neither a comment nor a string fakes
        // an import.
        QTest::newRow("folder list, comment in the name") << "import Qt./**/labs.folderlistmodel\n"
                                                          << "FolderListModel { id: m; folder: \"file://%1\" }"
                                                          << "m.count"
                                                          << "3"
                                                          << ""
                                                          << "Importing Qt.labs.folderlistmodel refused";
        QTest::newRow("folder list, line comment in the name") << "import Qt.// x\nlabs . folderlistmodel\n"
                                                               << "FolderListModel { id: m; folder: \"file://%1\" }"
                                                               << "m.count"
                                                               << "3"
                                                               << ""
                                                               << "Importing Qt.labs.folderlistmodel refused";
        // The closing // " has a quote inside a comment. A filter that took it for the start of a
        // string would misread the lines after it.
        QTest::newRow("folder list, hidden") << "import /* x */ Qt . labs.folderlistmodel as S // \"\n"
                                             << "S.FolderListModel { id: m; folder: \"file://%1\" }"
                                             << "m.count"
                                             << "3"
                                             << ""
                                             << "Importing Qt.labs.folderlistmodel refused";
        // Board QML written for the Qt 5 module names loads; its settings
        // keep to the board's own store.
        QTest::newRow("settings") << "import Qt.labs.settings 1.0\n"
                                  << "Settings { id: m; property string updateChannel }"
                                  << "\"[\" + m.updateChannel + \"]\""
                                  << "[stable]"
                                  << "[]"
                                  << "Settings key updateChannel refused";
        QTest::newRow("settings, an import in a string and a comment")
            << "// import Qt.labs.folderlistmodel\nimport /* x */ Qt . labs.settings as S // \"\n"
            << "S.Settings { id: m; property string updateChannel; property string t: \"import "
               "Qt.labs.folderlistmodel\" }"
            << "\"[\" + m.updateChannel + \"]\""
            << "[stable]"
            << "[]"
            << "Settings key updateChannel refused";
        // The status numbers are those of Image and, in the next row, Loader: 1 is Ready and 3 is
        // Error. The board's object is created, but its source does not load.
        QTest::newRow("picture") << "import QtQuick\n"
                                 << "Image { id: m; source: \"file://%1/pic.png\" }"
                                 << "m.status"
                                 << "1"
                                 << "3"
                                 << "Opening file://%1/pic.png refused";
        QTest::newRow("loader") << "import QtQuick\n"
                                << "Loader { id: m; source: \"file://%1/other.qml\" }"
                                << "m.status"
                                << "1"
                                << "3"
                                << "Opening file://%1/other.qml refused";
    }
    void boardCodeOpensNoLocalFiles()
    {
        QFETCH(QString, imports);
        QFETCH(QString, object);
        QFETCH(QString, probe);
        QFETCH(QString, userResult);
        QFETCH(QString, boardResult);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QImage pic(4, 4, QImage::Format_RGB32);
        pic.fill(Qt::red);
        QVERIFY(pic.save(dir.filePath(QStringLiteral("pic.png"))));
        QFile other(dir.filePath(QStringLiteral("other.qml")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("import QtQml\nQtObject {}\n");
        other.close();
        // Gives the settings rows something to find: the user's code reads "stable", the board's
        // must not. The same value is checked at the end to show that the board's code did not
        // change it either.
        QSettings().setValue(QStringLiteral("updateChannel"), QStringLiteral("stable"));
        refusal.replace(QStringLiteral("%1"), dir.path());
        // The object's own %1, the folder, is filled in before the object is inserted, because
        // here %1 to %3 stand for the three parts of the document.
        const QString text = QStringLiteral("import QtQml\n%1QtObject { property var result\n"
                                            "  property var made: %2\n"
                                            "  function run() { result = String(%3) } }\n")
                                 .arg(imports, QString(object).replace(QStringLiteral("%1"), dir.path()), probe);

        auto session = testsession::make({true, false});
        KelbInterface *kelb = testsession::kelbOf(session.get());
        QmlUi ui;
        const QString own = dir.filePath(QStringLiteral("own.qml"));
        QFile ownFile(own);
        QVERIFY(ownFile.open(QIODevice::WriteOnly));
        ownFile.write(text.toUtf8());
        ownFile.close();
        QVERIFY(ui.startFromFile(kelb, own, -1, -1));
        QObject *root = ui.engine()->rootObjects().value(0);
        QVERIFY(root);
        // Calls run() on each try, not just once, since the folder model and the picture may
        // finish loading later; "result" holds only what the probe gave at the last call.
        QTRY_VERIFY(QMetaObject::invokeMethod(root, "run") && root->property("result").toString() == userResult);

        // The same text as board code, and made by board code from a text
        // at run time.
        static QStringList messages;
        // Static because a Qt message handler is a plain function pointer, and a lambda passed as
        // one cannot capture. It outlives the row, so it is cleared first.
        messages.clear();
        // Takes the place of the handler in use, so that warnings are gathered here for
        // comparison. No check that could return stands before the line that reinstalls the
        // previous one, otherwise this handler would stay in place for later tests.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { messages << message; });
        BoardQmlGate gate(kelb);
        gate.grantByOption();
        QQmlContext hostContext(ui.engine()->rootContext());
        hostContext.setContextProperty(QStringLiteral("boardText"), text);
        std::unique_ptr<QObject> board(
            gate.create(ui.engine(), text, QUrl(QStringLiteral("qrc:/mobile/myCode")), root, &hostContext));
        // This text imports nothing that is refused and gets the tested text through the context
        // as boardText. It shows whether code made with Qt.createQmlObject() is held to the same
        // rules as the code that makes it.
        std::unique_ptr<QObject> maker(gate.create(
            ui.engine(),
            QStringLiteral("import QtQml\nQtObject { id: me; property var result\n"
                           "  function run() { var o = Qt.createQmlObject(boardText, me, \"made\"); o.run();"
                           " result = o.result } }\n"),
            QUrl(QStringLiteral("qrc:/mobile/myCode")), root, &hostContext));
        QString madeResult;
        if (maker && board) {
            // Gives the board's object time to finish loading before it is read. The object made
            // inside the maker's run() is read right after its creation, with no wait in between,
            // so its refusal has to show at once.
            QTest::qWait(100);
            QMetaObject::invokeMethod(board.get(), "run");
            QMetaObject::invokeMethod(maker.get(), "run");
            madeResult = maker->property("result").toString();
        }
        qInstallMessageHandler(previous);
        // Compares only the start of the messages, so further detail may follow, and other
        // messages may be present. On failure the whole list is printed.
        const bool refused
            = std::any_of(messages.cbegin(), messages.cend(), [&](const QString &m) { return m.startsWith(refusal); });
        QVERIFY2(refused, qPrintable(messages.join(QLatin1Char('\n'))));
        if (boardResult.isEmpty()) {
            // An empty expectation belongs to the rows with a refused import: the text fails as a
            // whole and create() returns null. The maker is then not run.
            QVERIFY(!board);
        } else {
            QVERIFY(board);
            QCOMPARE(board->property("result").toString(), boardResult);
            QCOMPARE(madeResult, boardResult);
        }
        QCOMPARE(QSettings().value(QStringLiteral("updateChannel")).toString(), QStringLiteral("stable"));
        ui.stop();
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
        // The property starts at 0 and gets the request's status plus 1, so a request that ends
        // without a reply, with status 0, gives 1 and can be told from one still pending. An
        // answered request would give 201.
        f.write(QStringLiteral("import QtQuick\nimport QtQuick.Window\nWindow { visible: true; property int status: 0\n"
                               "  Image { source: \"%1\" }\n"
                               "  Component.onCompleted: { var r = new XMLHttpRequest();\n"
                               "    r.onreadystatechange = function() { if (r.readyState === XMLHttpRequest.DONE) "
                               "status = r.status + 1 };\n"
                               "    r.open(\"GET\", \"%1\"); r.send() } }\n")
                    .arg(server.url(QStringLiteral("/x")).toString())
                    .toUtf8());
        f.close();
        // Declared before the UI that uses it, so it is destroyed after it.
        KelbInterface kelb;
        QmlUi ui;
        // The refused picture says so.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("net\\.qml:4")));
        QVERIFY(ui.startFromFile(&kelb, path, -1, -1));
        QObject *root = ui.engine()->rootObjects().value(0);
        QVERIFY(root);
        QTRY_VERIFY(root->property("status").toInt() != 0);
        // The finished request shows only that the script's attempt is over. The extra wait leaves
        // time for a late request, such as the picture's, to reach the server before the count is
        // read.
        QTest::qWait(100);
        QCOMPARE(server.totalRequests(), 0);
    }
};

// The Q_OBJECT class is defined in this .cpp file, so the moc output has to be included after it.
// Without the include the class's meta-object code would be missing at link time.
QTEST_MAIN(TestBoardQmlGate)
#include "tst_boardqmlgate.moc"
