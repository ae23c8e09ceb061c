/*
 * Drives HwInputs through a real session to a FakeBoard whose requests all land in answer(). That
 * function logs what goes to the nodes, lets the test's mNodeAnswer reply first and otherwise
 * falls back to a firmware version and the queued prints. Some tests skip the link and emit the
 * signals of Commands themselves, which makes the moment of an answer exact. HallRecord and IoNode
 * are also tested alone, with states and times passed in as plain numbers.
 */
#include "canbusrig.h"
#include "commands.h"
#include "hallrecord.h"
#include "hwinputs.h"
#include "ionode.h"
#include "kbytearray.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

namespace {

// A status line of the given length: node number, controller heard, input
// flags of In1 and the given switches field; the rest 0.
QString hwNodeStatus(int fields, int node, int in1Flags = 0, int switches = 0)
{
    // fields must be at least 17, because index 16 is written below; the tests use 21, 22 and 26.
    QStringList f(fields, QStringLiteral("0"));
    f[0] = QStringLiteral("st2");
    f[1] = QString::number(node);
    f[4] = QStringLiteral("1");
    f[8] = QStringLiteral("1");
    f[9] = QString::number(switches);
    f[12] = QStringLiteral("1250");
    f[16] = QString::number(in1Flags);
    return f.join(QLatin1Char(' '));
}

// Puts the command byte in front of the text, as a reply arrives from the board. No zero byte is
// added here; repliesAndRequests() covers lines that end in some.
QByteArray hwNodeReply(const QString &line)
{
    return QByteArray(1, char(COMM_SEND_CUSTOM_APP_DATA)) + line.toLatin1();
}

} // namespace

// The hall query on the script engine, the IO nodes behind the controller
// and the records that judge what they report, on a scripted board.
class TstHwInputsNodes : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mStore;
    // Declared before the session, so even without cleanup() the session would be destroyed first.
    std::unique_ptr<FakeBoard> mBoard;
    std::unique_ptr<BoardSession> mKelb;
    // Answers to script queries, used up one per query. Once the list is empty, queries stay
    // unanswered.
    QStringList mPrints;
    // CAN id, request text; answered by nodeAnswer.
    QList<QPair<int, QByteArray>> mNodeRequests;
    // Runs parallel to mNodeRequests: the same index gives the arrival time in milliseconds on
    // mClock.
    QList<qint64> mNodeRequestTimes;
    QElapsedTimer mClock;
    // Gets the first say on every request that is not empty. An empty list from it means "not
    // mine" and lets the defaults in answer() follow.
    std::function<QList<FakeBoard::Reply>(int, const QByteArray &)> mNodeAnswer;

    // A negative canId marks a request to the controller itself, others were forwarded to that
    // node. Node requests are logged before anyone replies, so those to a silent node are recorded
    // as well.
    QList<FakeBoard::Reply> answer(int canId, const QByteArray &req)
    {
        if (req.isEmpty()) {
            return {};
        }
        const quint8 id = quint8(req.at(0));
        if (id == COMM_SEND_CUSTOM_APP_DATA && canId >= 0) {
            mNodeRequests << qMakePair(canId, req.mid(1));
            mNodeRequestTimes << mClock.elapsed();
        }
        if (mNodeAnswer) {
            const QList<FakeBoard::Reply> r = mNodeAnswer(canId, req);
            if (!r.isEmpty()) {
                return r;
            }
        }
        // Without this answer the session would not get its firmware version, and init() waits for
        // that.
        if (canId < 0 && id == COMM_GET_FW_VERSION) {
            return {FakeBoard::Reply::payload(CanBusRig::fwReply(6, 6))};
        }
        if (canId < 0 && id == COMM_LISP_SEND_REPL_CMD && !mPrints.isEmpty()) {
            return {FakeBoard::Reply::payload(QByteArray(1, char(COMM_LISP_PRINT)) + mPrints.takeFirst().toLatin1())};
        }
        return {};
    }

    // Two Brelons behind the controller, numbers 0 and 1, answering settings
    // and status; silentId never answers.
    void playNodes(int silentId)
    {
        mNodeAnswer = [silentId](int canId, const QByteArray &req) -> QList<FakeBoard::Reply> {
            // A silentId of -1 matches no node, so both answer. Returning an empty list keeps a
            // node silent because the defaults in answer() serve only the controller.
            if ((canId != 12 && canId != 13) || canId == silentId || quint8(req.at(0)) != COMM_SEND_CUSTOM_APP_DATA) {
                return {};
            }
            const int number = canId - 12;
            // Compared by its start, since the request ends in a zero byte.
            if (req.mid(1).startsWith("(send-settings)")) {
                return {FakeBoard::Reply::payload(hwNodeReply(QStringLiteral("cf2 %1 3 0 0 0 2 6 0 0").arg(number)))};
            }
            return {FakeBoard::Reply::payload(hwNodeReply(hwNodeStatus(26, number)))};
        };
    }

private slots:
    // Qt needs the type registered before it can carry it as a signal argument through queued
    // connections.
    void initTestCase() { qRegisterMetaType<FW_RX_PARAMS>(); }

    void init()
    {
        mStore = kelbtest::freshSettings();
        mPrints.clear();
        mNodeRequests.clear();
        mNodeRequestTimes.clear();
        mNodeAnswer = nullptr;
        mClock.start();
        mBoard = std::make_unique<FakeBoard>();
        QVERIFY(mBoard->listen());
        // The script has to be in place before connecting, because the firmware version is asked
        // for as soon as the session is up.
        CanBusRig::script(*mBoard, [this](int canId, const QByteArray &req) { return answer(canId, req); });
        mKelb = CanBusRig::connect(*mBoard);
        QTRY_VERIFY_WITH_TIMEOUT(mKelb->fwRx(), 10000);
    }

    void cleanup()
    {
        mKelb.reset();
        mBoard.reset();
    }

    void hallAnswers_data()
    {
        QTest::addColumn<QString>("print");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("bits");
        // Hall 1 is the lowest bit of the state and the first character of the text: 1 0 0 gives 1
        // and "100", while 0 1 1 gives 2 + 4 = 6 and "011".
        QTest::newRow("plain") << "> (1 0 0)" << 1 << "100";
        QTest::newRow("blanks") << "> ( 0 1 1 )" << 6 << "011";
        // A line without the prompt is not taken as an answer, and one level other than 0 or 1
        // spoils the whole line. Both leave the state at -1.
        QTest::newRow("no prompt") << "(1 0 0)" << -1 << "---";
        QTest::newRow("not a level") << "> (1 0 2)" << -1 << "---";
    }

    void hallAnswers()
    {
        QFETCH(QString, print);
        QFETCH(int, state);
        QFETCH(QString, bits);
        // Queued before the model starts, so the first query takes it; the ones after it get no
        // answer.
        mPrints << print;
        HwInputs in;
        in.setKelb(mKelb.get());
        in.setActive(true);
        in.setHallReading(true);
        QTRY_VERIFY(!mBoard->received(COMM_LISP_SEND_REPL_CMD).isEmpty());
        // The length of 13 counts the command byte and the 12 characters of the query; the
        // terminating zero byte is added separately.
        QCOMPARE(mBoard->received(COMM_LISP_SEND_REPL_CMD).first(), QByteArray("\x8a(raw-hall 1)", 13) + '\0');
        if (state >= 0) {
            QTRY_COMPARE(in.hall().value("state").toInt(), state);
            QVERIFY(in.hall().value("known").toBool());
        } else {
            // A while for a state that must not come.
            QTest::qWait(300);
            QCOMPARE(in.hall().value("state").toInt(), -1);
        }
        QCOMPARE(in.hall().value("bitsText").toString(), bits);
    }

    // Five queries without an answer name the likely cause; an answer clears it.
    void hallNoAnswerAndError()
    {
        HwInputs in;
        in.setKelb(mKelb.get());
        in.setActive(true);
        in.setHallReading(true);
        const QString noAnswer = "No answer from the LispBM REPL. Firmware built with Lua has no raw-hall; an Vorarir "
                                 "has no hall inputs.";
        // Fewer than five queries go out in this time, however slow the machine.
        QTest::qWait(5 * HwInputs::kHallPollMs - 300);
        // Too few queries have gone unanswered by now, so no cause may be named yet.
        QCOMPARE(in.hall().value("error").toString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(in.hall().value("error").toString(), noAnswer, 10000);
        // Asking goes on although the error is shown; otherwise the answer queued next would never
        // be fetched.
        QTRY_COMPARE(mBoard->receivedCount(COMM_LISP_SEND_REPL_CMD), 6);
        mPrints << "> (1 1 0)";
        QTRY_COMPARE_WITH_TIMEOUT(in.hall().value("error").toString(), QString(), 10000);
        // 1 1 0 is 1 + 2 = 3.
        QCOMPARE(in.hall().value("state").toInt(), 3);

        // The firmware's own complaint about raw-hall is shown as it came.
        mPrints << "  Error: raw-hall not defined  ";
        // The surrounding blanks are trimmed; the rest of the text is unchanged.
        QTRY_COMPARE_WITH_TIMEOUT(in.hall().value("error").toString(), QString("Error: raw-hall not defined"), 2000);
    }

    // The angle span restarts with the switch; a dropped link forgets the angle.
    void encoderSpan()
    {
        HwInputs in;
        in.setKelb(mKelb.get());
        in.setEncoderReading(true);
        in.setActive(true);
        Commands *c = mKelb->commands();
        emit c->rotorPosReceived(10.0);
        // One angle alone spans nothing.
        QCOMPARE(in.encoder().value("span").toDouble(), 0.0);
        emit c->rotorPosReceived(350.0);
        // The span is highest minus lowest, 350 - 10 = 340. It is not the short way round through
        // zero, which would be 20.
        QCOMPARE(in.encoder().value("span").toDouble(), 340.0);
        QCOMPARE(in.encoder().value("deg").toDouble(), 350.0);
        // value(0) yields an empty array while nothing has arrived, so the macro can keep trying
        // without running past the list.
        QTRY_COMPARE(mBoard->received(COMM_SET_DETECT).value(0), QByteArray::fromHex("0b03"));
        mKelb->disconnectPort();
        QTRY_COMPARE(in.encoder().value("known").toBool(), false);
    }

    void hallAnalysis_data()
    {
        QTest::addColumn<QList<int>>("table");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<int>("transitions");
        QTest::addColumn<int>("jumps");
        QTest::addColumn<QStringList>("stuck");
        QTest::addColumn<QStringList>("verdict");
        QTest::addColumn<QStringList>("recent");

        // Eight readings but six transitions: the repeated 1 at the start counts for nothing and
        // is left out of the recent list. Each step changes one bit, so there is no jump.
        QTest::newRow("full turn") << QList<int>{} << QList<int>{1, 1, 3, 2, 6, 4, 5, 1} << 6 << 0 << QStringList{}
                                   << QStringList{"All six states seen."}
                                   << QStringList{"100", "110", "010", "011", "001", "101", "100"};
        // From 1 to 6 all three bits change at once. The step counts both as a transition and as a
        // jump.
        QTest::newRow("jump") << QList<int>{} << QList<int>{1, 6} << 1 << 1 << QStringList{}
                              << QStringList{"1 jump(s): two sensors changed between readings. Turn slower, or a "
                                             "sensor glitches."}
                              << QStringList{"100", "011"};
        // Sensor 3 is low in states 1, 2 and 3 alike, but three changes are too few to call it
        // stuck. The next row adds a fourth change and gets the verdict.
        QTest::newRow("sensor 3 low, three changes")
            << QList<int>{} << QList<int>{1, 3, 2, 3} << 3 << 0 << QStringList{} << QStringList{}
            << QStringList{"100", "110", "010", "110"};
        QTest::newRow("sensor 3 low, four changes")
            << QList<int>{} << QList<int>{1, 3, 2, 3, 1} << 4 << 0 << QStringList{"3:low"}
            << QStringList{"Hall 3 never changed (always low): check its signal wire."}
            << QStringList{"100", "110", "010", "110", "100"};
        QTest::newRow("all low") << QList<int>{} << QList<int>{0} << 0 << 0 << QStringList{}
                                 << QStringList{"State 000 seen: all three sensors low. Check the hall supply (5 V "
                                                "and GND) and the connector."}
                                 << QStringList{"000"};
        // Entry 0 holds 10 instead of 255, so by this table state 000 is a normal one and the
        // supply warning must not appear.
        QTest::newRow("table makes 000 valid") << QList<int>{10, 20, 30, 40, 50, 60, 255, 255} << QList<int>{0} << 0
                                               << 0 << QStringList{} << QStringList{} << QStringList{"000"};
        QList<int> alternating;
        for (int i = 0; i < 20; ++i) {
            alternating << (i % 2 ? 3 : 1);
        }
        // Twenty readings make 19 transitions, enough for the verdict on missing states too. Those
        // are listed by number, 2, 4, 5 and 6, written as sensor bits. The recent list keeps the
        // last 12 entries and so ends with 110, state 3.
        QTest::newRow("twenty alternating")
            << QList<int>{} << alternating << 19 << 0 << QStringList{"1:high", "3:low"}
            << QStringList{"Hall 1 never changed (always high): check its signal wire.",
                           "Hall 3 never changed (always low): check its signal wire.",
                           "Not seen yet: 010 001 101 011. Keep turning; if they never come, a sensor is stuck or two "
                           "are swapped."}
            << QStringList{"100", "110", "100", "110", "100", "110", "100", "110", "100", "110", "100", "110"};
    }

    void hallAnalysis()
    {
        QFETCH(QList<int>, table);
        QFETCH(QList<int>, states);
        QFETCH(int, transitions);
        QFETCH(int, jumps);
        QFETCH(QStringList, stuck);
        QFETCH(QStringList, verdict);
        QFETCH(QStringList, recent);
        HallRecord r;
        r.reset(table);
        for (int s : states) {
            r.add(s);
        }
        const QVariantMap a = r.analysis();
        QCOMPARE(a.value("transitions").toInt(), transitions);
        QCOMPARE(a.value("jumps").toInt(), jumps);
        QCOMPARE(a.value("stuck").toStringList(), stuck);
        QCOMPARE(a.value("verdict").toStringList(), verdict);
        QCOMPARE(a.value("recent").toStringList(), recent);
        QCOMPARE(a.value("table").toBool(), !table.isEmpty());

        // Seven valid entries are no table.
        r.reset({1, 2, 3, 4, 5, 6, 7, 255});
        // Six valid entries, as in one of the rows, make a table; with seven the record falls back
        // to working without one.
        QCOMPARE(r.analysis().value("table").toBool(), false);
    }

    void nodeIdsNormalise()
    {
        HwInputs in;
        QSignalSpy updated(&in, &HwInputs::updated);
        // Commas, semicolons and blanks all separate. The second 12 is dropped as a duplicate, and
        // 300, the word, the negative, the hexadecimal and the overlong number are dropped as no
        // valid ids.
        in.setNodeIds("12, 13;12  300 abc -1 0x10 99999999999");
        QCOMPARE(in.nodeIds(), QString("12 13"));
        QCOMPARE(QSettings().value("hwinputs/brelonNodes").toString(), QString("12 13"));
        // Planted behind the model's back to show whether the next call writes. " 12;13 " comes
        // down to the list already held, so the stored text must survive.
        QSettings().setValue("hwinputs/brelonNodes", "untouched");
        in.setNodeIds(" 12;13 ");
        QCOMPARE(QSettings().value("hwinputs/brelonNodes").toString(), QString("untouched"));
        // Two updates after two calls, although the second one left the list as it was.
        QCOMPARE(updated.count(), 2);
        // Its own output reads back as itself, and the list survives a restart.
        in.setNodeIds("13 12");
        HwInputs again;
        // The order given is kept, not sorted, and a new model reads it from the settings without
        // a connection.
        QCOMPARE(again.nodeIds(), QString("13 12"));
        in.setNodeIds(in.nodeIds());
        QCOMPARE(in.nodeIds(), QString("13 12"));
    }

    void nodeReplies_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("taken");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");

        // After the node number come four input codes and then four output codes. Input 2 holds 3,
        // the brake ladder, and output 2 holds 6, the brake light. The key counts from 1.
        QTest::newRow("settings") << QStringList{"cf2 0 1 3 0 0 2 6 0 0"} << 1 << "pins/2/function"
                                  << QVariant("Brake ladder");
        QTest::newRow("settings outputs")
            << QStringList{"cf2 0 1 3 0 0 2 6 0 0"} << 1 << "outs/2/function" << QVariant("Brake light");
        QTest::newRow("short settings") << QStringList{"cf2 0 1 3"} << 0 << "haveSettings" << QVariant(false);
        // 22 fields are the least that is accepted and carry no output states; 26 do. With 21 the
        // line is refused and changes nothing.
        QTest::newRow("status of 22") << QStringList{hwNodeStatus(22, 0)} << 1 << "haveOuts" << QVariant(false);
        QTest::newRow("status of 26") << QStringList{hwNodeStatus(26, 0)} << 1 << "haveOuts" << QVariant(true);
        QTest::newRow("short status") << QStringList{hwNodeStatus(21, 0)} << 0 << "haveStatus" << QVariant(false);
        // The settings line has to come first: it makes In1 a brake ladder, and only then do the
        // flags of 4 in the status read as its fault.
        QTest::newRow("brake fault") << QStringList{"cf2 0 3 0 0 0 0 0 0 0", hwNodeStatus(22, 0, 4)} << 2 << "problems"
                                     << QVariant(QStringList{"In1 Brake ladder: FAULT (braking)"});
        // 9 is 8 + 1, so bits 0 and 3 are set: left and horn.
        QTest::newRow("switches") << QStringList{hwNodeStatus(22, 0, 0, 9)} << 1 << "switches"
                                  << QVariant("left, horn");
        // Numbers are shown one higher than they are sent, so 0 reads as 1. 4 and 255 below both
        // count as not set.
        QTest::newRow("node 1") << QStringList{hwNodeStatus(22, 0)} << 1 << "nodeText" << QVariant("1");
        QTest::newRow("node 4") << QStringList{hwNodeStatus(22, 4)} << 1 << "nodeText"
                                << QVariant("unset (fresh install)");
        QTest::newRow("node 255") << QStringList{"cf2 255 0 0 0 0 0 0 0 0"} << 1 << "nodeText"
                                  << QVariant("unset (fresh install)");
        // 4294967297 is 2^32 + 1. Cut to 32 bits it would be 1 and show as "2"; the expected "1"
        // is what number 0 shows.
        QTest::newRow("beyond 32 bits") << QStringList{"cf2 4294967297 0 0 0 0 0 0 0 0"} << 1 << "nodeText"
                                        << QVariant("1");
        // The pattern is tied to the end of the line, so it sets only the last field but one,
        // index 20 of 22.
        QTest::newRow("lamps of 22")
            << QStringList{QString(hwNodeStatus(22, 0)).replace(QRegularExpression("0 0$"), "1 0")} << 1 << "lampLeft"
            << QVariant(true);
    }

    void nodeReplies()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, taken);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        IoNode node;
        node.canId = 12;
        int count = 0;
        for (const QString &line : lines) {
            // 1000 is the time of arrival in milliseconds; the ages checked below count from it.
            count += node.parseReply(line, 1000) ? 1 : 0;
        }
        QCOMPARE(count, taken);
        QVariant got = node.toVariantMap(1000);
        // Walks the key through nested maps and lists. A part that is a number picks a list entry
        // counted from 1, hence n - 1; a missing entry gives an invalid value, which fails the
        // comparison.
        for (const QString &part : key.split('/')) {
            bool index = false;
            const int n = part.toInt(&index);
            got = index ? got.toList().value(n - 1) : got.toMap().value(part);
        }
        QCOMPARE(got, value);
        // A node counts as heard for less than 3000 ms after a line it accepted: still at 2999, no
        // longer at 3000. A refused line does not make it heard.
        QCOMPARE(node.toVariantMap(1000 + 2999).value("heard").toBool(), taken > 0);
        QCOMPARE(node.toVariantMap(1000 + 3000).value("heard").toBool(), false);
    }

    // Replies go to the node that was asked, zero bytes after them or not.
    void repliesAndRequests()
    {
        HwInputs in;
        in.setKelb(mKelb.get());
        in.setNodeIds("12 13");
        Commands *c = mKelb->commands();
        emit c->customAppDataReceived("cf2 0 1 3 0 0 2 6 0 0");
        QCOMPARE(in.nodes().at(0).toMap().value("haveSettings").toBool(), false); // nothing asked yet

        int settingsAsked = 0;
        for (int i = 1; i <= 80; ++i) {
            // The model is never set active here, so these calls alone send requests and their
            // order is exact.
            in.pollNodes();
            const int asked = i % 2 ? 12 : 13;
            const QString number = QString::number(asked - 12);
            QByteArray line
                = i <= 2 ? "cf2 " + number.toLatin1() + " 1 3 0 0 2 6 0 0" : hwNodeStatus(22, asked - 12).toLatin1();
            line.append(2, '\0');
            // Delivered straight after the request, before the next node is asked, so it can be
            // matched to the node just polled.
            emit c->customAppDataReceived(line);
            if (i == 40 || i == 80) {
                settingsAsked++;
            }
        }
        // The requests themselves travel over the link and reach the board only once the event
        // loop runs.
        QTRY_COMPARE(mNodeRequests.size(), 80);
        for (int i = 1; i <= 80; ++i) {
            const auto &[canId, text] = mNodeRequests.at(i - 1);
            QCOMPARE(canId, i % 2 ? 12 : 13);
            // Each node is asked for its settings first and for its status after that. Every 40th
            // poll asks for settings again; 40 and 80 are even and so fall to node 13.
            const bool settings = i <= 2 || i % 40 == 0;
            QCOMPARE(text, settings ? QByteArray("(send-settings)\0", 16) : QByteArray("(send-status)\0", 14));
        }
        const QVariantMap first = in.nodes().at(0).toMap();
        // The settings from the first round must outlast the status lines that followed.
        QCOMPARE(first.value("pins").toList().at(1).toMap().value("function").toString(), QString("Brake ladder"));
        QCOMPARE(first.value("outs").toList().at(1).toMap().value("function").toString(), QString("Brake light"));
        QVERIFY(first.value("heard").toBool());
        QCOMPARE(settingsAsked, 2);
    }

    void pollAlternatesAndWaitsForSilentNodes_data()
    {
        QTest::addColumn<int>("silent");
        QTest::newRow("both answer") << -1;
        QTest::newRow("13 silent") << 13;
    }

    void pollAlternatesAndWaitsForSilentNodes()
    {
        QFETCH(int, silent);
        playNodes(silent);
        HwInputs in;
        in.setKelb(mKelb.get());
        in.setNodeIds("12 13");
        in.setActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(mNodeRequests.size() >= 6, 20000);
        in.setActive(false);
        QVERIFY(mNodeRequests.size() >= 4);
        for (qsizetype i = 0; i < mNodeRequests.size(); ++i) {
            // The turns alternate strictly, also when one node stays silent: it keeps its place
            // and is not skipped.
            QCOMPARE(mNodeRequests.at(i).first, i % 2 ? 13 : 12);
            if (i > 0 && mNodeRequests.at(i - 1).first == silent) {
                // After asking a silent node the model holds back the next request for a while,
                // giving the answer time to come before another node is asked.
                QVERIFY(mNodeRequestTimes.at(i) - mNodeRequestTimes.at(i - 1) >= 390);
            }
        }
        // Answering nodes are asked tick after tick.
        if (silent < 0) {
            // The shortest gap is judged, not every gap, because a busy machine can stretch some
            // of them.
            qint64 shortest = 1000;
            for (qsizetype i = 1; i < mNodeRequestTimes.size(); ++i) {
                shortest = qMin(shortest, mNodeRequestTimes.at(i) - mNodeRequestTimes.at(i - 1));
            }
            QVERIFY(shortest < 390);
        }
        const QVariantList nodes = in.nodes();
        QVERIFY(nodes.at(0).toMap().value("heard").toBool());
        QCOMPARE(nodes.at(1).toMap().value("heard").toBool(), silent != 13);
        QCOMPARE(nodes.at(0).toMap().value("haveStatus").toBool(), true);
    }

    // Two Brelons on the bus, one listed already; the scan runs once though
    // asked twice.
    void findNodesOnce()
    {
        mNodeAnswer = [](int canId, const QByteArray &req) -> QList<FakeBoard::Reply> {
            const quint8 id = quint8(req.at(0));
            if (canId < 0 && id == COMM_PING_CAN) {
                // The ids found are 0c, 14 and 05, that is 12, 20 and 5. The 200 leaves room for
                // the second call at 50 ms to fall into the running scan.
                return {
                    FakeBoard::Reply::payload(QByteArray(1, char(COMM_PING_CAN)) + QByteArray::fromHex("0c1405"), 200)};
            }
            if (id == COMM_GET_FW_VERSION && canId >= 0) {
                // The names for 12 and 20 differ in case and both must be recognised; 5 reports
                // other hardware and must be left out.
                const QString hw = canId == 12 ? "Brelon IO" : canId == 20 ? "BRELON" : "HW60";
                return {FakeBoard::Reply::payload(kelbtest::fwReply(6, 6, hw))};
            }
            return {};
        };
        HwInputs in;
        in.setKelb(mKelb.get());
        in.setNodeIds("12");
        int inner = -1;
        mBoard->clearReceived();
        // findNodes() runs the event loop while it waits, so this timer fires inside the outer
        // call. Starting inner at -1 makes the 0 below proof that the second call really returned.
        QTimer::singleShot(50, &in, [&]() { inner = in.findNodes(); });
        // The result counts both nodes found, including 12 which was listed already; only 20 is
        // added to the list.
        QCOMPARE(in.findNodes(), 2);
        QCOMPARE(inner, 0);
        QVERIFY(in.findingNodes() == false);
        QCOMPARE(in.nodeIds(), QString("12 20"));
        QCOMPARE(mBoard->receivedCount(COMM_PING_CAN), 1);
    }

    void qmlCreatesTheModel()
    {
        // The import in the QML text fails unless the type is registered first.
        HwInputs::registerQmlType();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import Holmer.kelb.hwinputs 1.0; HwInputs { nodeIds: \"7 8\" }", QUrl());
        // create() hands the object to the caller. It is declared after the engine and therefore
        // destroyed before it, and the last check makes sure no parent would delete it a second
        // time.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *in = qobject_cast<HwInputs *>(object.get());
        QVERIFY(in);
        QCOMPARE(in->nodeIds(), QString("7 8"));
        QVERIFY(!in->parent());
    }
};

QTEST_MAIN(TstHwInputsNodes)
#include "tst_hwinputsnodes.moc"
