/*
 * Tests here build a BoardRig, script the fake board's replies, issue a request on Commands and
 * then compare what the board received, the text log kept by SignalLog or the values in the
 * models. The models are handed to Commands by address, so a test edits them directly and requests
 * and replies work on those same objects. Replies arrive through the event loop, so they are
 * awaited with the QTRY macros; only signals a write emits itself are compared straight after the
 * call. BoardRig::start has to succeed first, and the absence of further traffic is checked by
 * settle, after the expected events have come in.
 */
#include "commands.h"
#include "configparams.h"
#include "configtransfer.h"
#include "fakeboard.h"
#include "fakeboardlink.h"

#include <QtTest/QtTest>

#include <functional>

// Configuration transfer against the scripted board: motor, app and custom
// configurations read, written, checked and matched by signature, with the
// definition sets the program carries, through Commands' requests and the
// transfer state it keeps in ConfigTransfer.

using Request = std::function<void(Commands &)>;
// Test data columns travel through QVariant, so the alias is declared to the metatype system; that
// lets a row carry the request to make as a lambda and QFETCH it back.
Q_DECLARE_METATYPE(Request)
using Reply = FakeBoard::Reply;
using Payloads = QList<QByteArray>;

namespace {

// The definitions both models start with. The older pair below describes another layout and
// therefore has another signature, which signatureMismatch verifies before it builds on it.
const QString kMcDefs = QStringLiteral(":/res/config/fernwick/parameters_mcconf.xml");
const QString kAppDefs = QStringLiteral(":/res/config/fernwick/parameters_appconf.xml");
const QString kOldMcDefs = QStringLiteral(":/res/config/5.03/parameters_mcconf.xml");
const QString kOldAppDefs = QStringLiteral(":/res/config/5.03/parameters_appconf.xml");

// A parameter of each set that the tests change, and how.
const QString kMcParam = QStringLiteral("l_current_max");
// The motor parameter is handled as a double and the app parameter as an int. valueOf and setValue
// cover that difference, so one test body can serve both kinds.
const QString kAppParam = QStringLiteral("controller_id");

// A configuration message is the id byte followed by the serialized parameters. The result serves
// both as a scripted board reply and as the bytes a write is expected to put on the line; mid(1)
// takes the id off again where only the configuration is wanted.
QByteArray configPayload(int id, ConfigParams &conf)
{
    KByteArray vb;
    vb.appendUint8(quint8(id));
    conf.serialize(vb);
    return vb;
}

// The index is cut to a single byte, so 200 travels as c8 and the receiver decides whether that
// reads as 200 or as -56. No length is written for the body: it runs to the end of the message.
QByteArray customPayload(int id, int index, const QByteArray &body)
{
    QByteArray vb;
    vb.append(char(id));
    vb.append(char(index));
    vb.append(body);
    return vb;
}

// An int converts to double without loss, so comparing the app value with 42.0 is as exact as
// comparing the integers.
double valueOf(ConfigParams &conf, bool isMc)
{
    return isMc ? conf.getParamDouble(kMcParam) : double(conf.getParamInt(kAppParam));
}

// The app value is truncated to an int, so rows for it need whole numbers: -1.0 is stored as -1,
// but -0.25 would become 0 and no longer lie below a lower limit of 0.
void setValue(ConfigParams &conf, bool isMc, double value)
{
    if (isMc) {
        conf.updateParamDouble(kMcParam, value);
    } else {
        conf.updateParamInt(kAppParam, int(value));
    }
}

// Every signal of the family, in the order they came.
class SignalLog : public QObject
{
public:
    // One string per signal, in the form name(arguments): a bool appears as 1 or 0, a byte array
    // as hex, and an empty byte array leaves nothing after its comma, as in customStored(2,0,).
    // Since the order counts in comparisons, tests with a second phase clear the list or count
    // single entries.
    QStringList entries;

    // The log is the context object of each connection, so the connections end with it and no
    // lambda can run on a destroyed log.
    explicit SignalLog(Commands *c)
    {
        // Captured by value in the lambdas below, because this local is gone once the constructor
        // returns while the connections live on. The copies hold just the pointer to the log.
        auto add = [this](const QString &e) { entries.append(e); };
        connect(c, &Commands::mcConfigFromDevice, this, [add] { add("mcFromDevice"); });
        connect(c, &Commands::mcConfigReadFromDevice, this, [add] { add("mcReadFromDevice"); });
        connect(c, &Commands::appConfigFromDevice, this, [add] { add("appFromDevice"); });
        connect(c, &Commands::appConfigReadFromDevice, this, [add] { add("appReadFromDevice"); });
        connect(c, &Commands::mcConfigStoredRx, this, [add](bool s) { add(QStringLiteral("mcStored(%1)").arg(s)); });
        connect(c, &Commands::appConfigStoredRx, this, [add](bool s) { add(QStringLiteral("appStored(%1)").arg(s)); });
        connect(c, &Commands::customConfigStoredRx, this, [add](int i, bool s, QByteArray d) {
            add(QStringLiteral("customStored(%1,%2,%3)").arg(i).arg(s).arg(QString::fromLatin1(d.toHex())));
        });
        connect(c, &Commands::customConfigFromDevice, this,
                [add](int i) { add(QStringLiteral("customFromDevice(%1)").arg(i)); });
        connect(c, &Commands::customConfigChunkRx, this, [add](int i, int len, int ofs, QByteArray d) {
            add(QStringLiteral("chunk(%1,%2,%3,%4)").arg(i).arg(len).arg(ofs).arg(QString::fromLatin1(d.toHex())));
        });
        connect(c, &Commands::customConfigRx, this, [add](int i, QByteArray d) {
            add(QStringLiteral("customRx(%1,%2)").arg(i).arg(QString::fromLatin1(d.toHex())));
        });
        connect(c, &Commands::customConfigAckReceived, this,
                [add](int i) { add(QStringLiteral("customAck(%1)").arg(i)); });
        connect(c, &Commands::mcConfigCheckResult, this, [add](QStringList l) { add("check(" + l.join(',') + ')'); });
        connect(c, &Commands::mcConfigWriteSent, this,
                [add](bool check) { add(QStringLiteral("mcWriteSent(%1)").arg(check)); });
        connect(c, &Commands::appConfigWriteSent, this, [add] { add("appWriteSent"); });
        connect(c, &Commands::deserializeConfigFailed, this,
                [add](bool mc, bool app) { add(QStringLiteral("failed(%1,%2)").arg(mc).arg(app)); });
        connect(c, &Commands::ackReceived, this, [add](QString t) { add("ack(" + t + ')'); });
    }
};

// Members are built in the order written and destroyed in reverse. Commands comes first because
// link and log take its address in their initializers, and it is still alive when they are torn
// down.
struct BoardRig
{
    Commands commands;
    FakeBoard board;
    FakeBoardLink link{&commands};
    ConfigParams mc;
    ConfigParams app;
    SignalLog log{&commands};

    // Loads the definitions before the models are handed to Commands and connects last, so no
    // reply can meet a model without parameters. A definition set that fails to load, or a board
    // that cannot listen or be reached, gives false, and the tests stop there through QVERIFY.
    bool start()
    {
        if (!mc.loadParamsXml(kMcDefs) || !app.loadParamsXml(kAppDefs)) {
            return false;
        }
        commands.setMcConfig(&mc);
        commands.setAppConfig(&app);
        return board.listen() && link.connectTo(&board);
    }

    ConfigParams &model(bool isMc) { return isMc ? mc : app; }

    // A while for a reply or signal more, which must not come: what is
    // waited for is waited for by its condition first.
    void settle() { QTest::qWait(100); }
};

} // namespace

class TestConfigTransfer : public QObject
{
    Q_OBJECT

private slots:
    void runningAndDefaultReads_data()
    {
        // The default rows expect an empty signal list: default values do go into the model, which
        // emits updated, but they are not announced as the device's own configuration.
        QTest::addColumn<bool>("isMc");
        QTest::addColumn<Request>("request");
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("signalsSeen");

        QTest::newRow("motor") << true << Request([](Commands &c) { c.getMcconf(); }) << int(COMM_GET_MCCONF)
                               << QStringList{"mcFromDevice", "mcReadFromDevice"};
        QTest::newRow("motor default") << true << Request([](Commands &c) { c.getMcconfDefault(); })
                                       << int(COMM_GET_MCCONF_DEFAULT) << QStringList{};
        QTest::newRow("app") << false << Request([](Commands &c) { c.getAppConf(); }) << int(COMM_GET_APP_CONF)
                             << QStringList{"appFromDevice", "appReadFromDevice"};
        QTest::newRow("app default") << false << Request([](Commands &c) { c.getAppConfDefault(); })
                                     << int(COMM_GET_APP_CONF_DEFAULT) << QStringList{};
    }

    void runningAndDefaultReads()
    {
        QFETCH(bool, isMc);
        QFETCH(Request, request);
        QFETCH(int, id);
        QFETCH(QStringList, signalsSeen);

        BoardRig rig;
        QVERIFY(rig.start());
        // Assigning from the model gives the board the same definitions, hence the same signature,
        // so the reply decodes; only the one parameter differs. The check that the model does not
        // already hold 42 keeps the later comparison from passing without a transfer.
        ConfigParams onBoard;
        onBoard = rig.model(isMc);
        setValue(onBoard, isMc, 42);
        QVERIFY(valueOf(rig.model(isMc), isMc) != 42);
        rig.board.setReply(id, configPayload(id, onBoard));

        // The model's own updated signal is what all rows have in common, so it is the condition
        // waited for; the log stays empty for the default reads and could not serve.
        QSignalSpy updated(&rig.model(isMc), &ConfigParams::updated);
        request(rig.commands);
        QTRY_COMPARE(updated.count(), 1);
        QCOMPARE(valueOf(rig.model(isMc), isMc), 42.0);
        QCOMPARE(rig.log.entries, signalsSeen);

        // The reply freed the guard.
        request(rig.commands);
        // A second request while the first is still pending would be dropped, so two arrivals of
        // the same id show that the reply, and not the timeout covered by guardsRunOut, let it
        // through.
        QVERIFY(rig.board.waitForReceived(2));
        QCOMPARE(rig.board.receivedCount(id), 2);
    }

    void storedReads_data()
    {
        // The board can answer a stored read in two ways. With the stored id it delivers the
        // stored values; with the running id it sends ordinary running values, and the caller is
        // told false as there is nothing stored to show.
        QTest::addColumn<bool>("isMc");
        QTest::addColumn<int>("replyId");
        QTest::addColumn<QStringList>("signalsSeen");

        QTest::newRow("motor, stored answer") << true << int(COMM_MC_CONFIG_STORED) << QStringList{"mcStored(1)"};
        QTest::newRow("motor, running answer")
            << true << int(COMM_GET_MCCONF) << QStringList{"mcFromDevice", "mcReadFromDevice", "mcStored(0)"};
        QTest::newRow("app, stored answer") << false << int(COMM_APP_CONFIG_STORED) << QStringList{"appStored(1)"};
        QTest::newRow("app, running answer")
            << false << int(COMM_GET_APP_CONF) << QStringList{"appFromDevice", "appReadFromDevice", "appStored(0)"};
    }

    void storedReads()
    {
        QFETCH(bool, isMc);
        QFETCH(int, replyId);
        QFETCH(QStringList, signalsSeen);

        BoardRig rig;
        QVERIFY(rig.start());
        // Model and board start from different values, 7 and 42, so the value found in the model
        // afterwards tells whether the reply was decoded into it or into the separate stored
        // configuration.
        setValue(rig.model(isMc), isMc, 7);
        ConfigParams onBoard;
        onBoard = rig.model(isMc);
        setValue(onBoard, isMc, 42);
        // A stored read goes out under the same id as a running read. The two are told apart by
        // the id of the reply and by a flag kept on the requesting side, so the script is set for
        // the running id in all rows.
        const int requestId = isMc ? COMM_GET_MCCONF : COMM_GET_APP_CONF;
        rig.board.setReply(requestId, configPayload(replyId, onBoard));

        if (isMc) {
            rig.commands.getMcconfStored();
        } else {
            rig.commands.getAppConfStored();
        }
        QTRY_COMPARE(rig.log.entries, signalsSeen);

        const bool storedAnswer = replyId == COMM_MC_CONFIG_STORED || replyId == COMM_APP_CONFIG_STORED;
        ConfigParams *stored
            = isMc ? rig.commands.configTransfer()->storedMcConfig() : rig.commands.configTransfer()->storedAppConfig();
        // A stored answer must leave the model being edited at 7 and put 42 into the stored copy.
        // A running answer does the opposite: the model takes 42 and the stored copy is still
        // without parameters.
        QCOMPARE(valueOf(rig.model(isMc), isMc), storedAnswer ? 7.0 : 42.0);
        if (storedAnswer) {
            QCOMPARE(valueOf(*stored, isMc), 42.0);
            QCOMPARE(stored->getSignature(), rig.model(isMc).getSignature());
        } else {
            QVERIFY(stored->getParamOrder().isEmpty());
        }

        // Answered once is answered: a later running read reports nothing stored.
        rig.board.setReply(requestId, configPayload(requestId, onBoard));
        // The log must be emptied first, or the entries of the stored read would satisfy the wait
        // below and its Stored entry would fail the last check.
        rig.log.entries.clear();
        if (isMc) {
            rig.commands.getMcconf();
        } else {
            rig.commands.getAppConf();
        }
        QTRY_VERIFY(!rig.log.entries.isEmpty());
        rig.settle();
        QVERIFY(!rig.log.entries.join(' ').contains(QLatin1String("Stored")));
    }

    void writeCheck_data()
    {
        QTest::addColumn<int>("calMode");
        QTest::addColumn<QStringList>("changedOnBoard");
        QTest::addColumn<QStringList>("notSet");

        // Differences in these offset parameters are left out of the result when the calibration
        // mode is 1 but named when it is 2 or 3. The expected names stand in the order the check
        // reports them, with the current limit ahead of the offsets.
        const QStringList offsets = {"foc_offsets_current__0", "foc_offsets_voltage_undriven__2"};
        QTest::newRow("all taken") << 1 << QStringList{} << QStringList{};
        QTest::newRow("one refused") << 1 << QStringList{kMcParam} << QStringList{kMcParam};
        QTest::newRow("offsets recalibrated") << 1 << offsets << QStringList{};
        QTest::newRow("offsets kept") << 2 << offsets << offsets;
        QTest::newRow("offsets kept and one refused")
            << 3 << (QStringList{kMcParam} + offsets) << (QStringList{kMcParam} + offsets);
    }

    // The board stores what it got, except the changed parameters, and
    // answers the check read with that.
    void writeCheck()
    {
        QFETCH(int, calMode);
        QFETCH(QStringList, changedOnBoard);
        QFETCH(QStringList, notSet);

        BoardRig rig;
        QVERIFY(rig.start());
        // Both edits come before the copy, so the board's definitions and values equal the model's
        // and any difference found later stems from changedOnBoard alone.
        rig.mc.updateParamInt(QStringLiteral("foc_offsets_cal_mode"), calMode);
        rig.mc.updateParamDouble(kMcParam, 55);

        ConfigParams onBoard;
        onBoard = rig.mc;
        rig.board.setReply(COMM_SET_MCCONF, QByteArray::fromHex("0d"));
        rig.board.setHandler(COMM_GET_MCCONF, [&](const QByteArray &) {
            // The board takes the first write it got, without the id byte. Had no write arrived,
            // value(0) would give an empty array, decoding would fail and the check read would
            // stay unanswered. Decoding anew on each call also resets the parameters, so the 10
            // added below does not pile up: 55 becomes 65, not 75.
            KByteArray written(rig.board.received(COMM_SET_MCCONF).value(0).mid(1));
            if (!onBoard.deSerialize(written)) {
                return QList<Reply>{};
            }
            for (const QString &name : changedOnBoard) {
                onBoard.updateParamDouble(name, onBoard.getParamDouble(name) + 10);
            }
            return QList<Reply>{Reply::payload(configPayload(COMM_GET_MCCONF, onBoard))};
        });

        // Taken before the write, because the reply to the check read later changes the model, and
        // serializing it then would give other bytes in the rows where the board altered
        // something.
        const QByteArray write = configPayload(COMM_SET_MCCONF, rig.mc);
        rig.commands.setMcconf(true);
        // This signal comes from within setMcconf itself. The event loop has not run yet, so no
        // reply can be in the log at this point.
        QCOMPARE(rig.log.entries, QStringList{"mcWriteSent(1)"});

        QTRY_VERIFY(rig.log.entries.join(' ').contains(QLatin1String("check(")));
        const QString ack = QStringLiteral("ack(Motor config write OK)");
        // Each write goes out twice and each copy is acknowledged. An acknowledgement also brings
        // one mcFromDevice and the check read brings another: 2 + 1 = 3. Settling afterwards
        // catches a surplus that the waits alone would miss.
        QTRY_COMPARE_WITH_TIMEOUT(rig.log.entries.count(ack), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.log.entries.count("mcFromDevice"), 3, 10000);
        rig.settle();
        QCOMPARE(rig.log.entries.count(ack), 2);
        QCOMPARE(rig.log.entries.count("mcFromDevice"), 3);
        QCOMPARE(rig.log.entries.filter(QStringLiteral("check(")), QStringList{"check(" + notSet.join(',') + ')'});

        const Payloads received = rig.board.received();
        // Order matters as much as content: both copies of the write precede the single-byte check
        // read, since a read between them or ahead of them could not confirm what was written.
        QCOMPARE(received, (Payloads{write, write, QByteArray::fromHex("0e")}));
        // The model now holds what the board read back.
        QCOMPARE(rig.mc.getParamDouble(kMcParam), changedOnBoard.contains(kMcParam) ? 65.0 : 55.0);
    }

    // A board that answers the check read but not the write: its reply
    // comes first, so the write was not taken. It names what the board
    // holds otherwise and leaves the model with the values to be written.
    void writeCheckNotConfirmed()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        // Copied before the edit, so the board keeps the old value while the model is 5 above it;
        // that one parameter is the only difference the check can name.
        ConfigParams onBoard;
        onBoard = rig.mc;
        rig.mc.updateParamDouble(kMcParam, onBoard.getParamDouble(kMcParam) + 5);
        const double edited = rig.mc.getParamDouble(kMcParam);
        rig.board.setSilent(COMM_SET_MCCONF);
        rig.board.setHandler(COMM_GET_MCCONF, [&](const QByteArray &) {
            return QList<Reply>{Reply::payload(configPayload(COMM_GET_MCCONF, onBoard))};
        });
        QSignalSpy unconfirmed(&rig.commands, &Commands::mcConfigWriteUnconfirmed);
        // Created after the edit above, so that it counts only updates caused by a reply. It has
        // to stay at 0 while the check is handled, which is what keeps the user's edit from being
        // overwritten.
        QSignalSpy updated(&rig.mc, &ConfigParams::updated);
        rig.commands.setMcconf(true);
        QTRY_COMPARE(unconfirmed.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.log.entries.filter(QStringLiteral("check(")).isEmpty(), 10000);
        rig.settle();
        QCOMPARE(rig.log.entries.filter(QStringLiteral("check(")), QStringList{"check(" + kMcParam + ')'});
        QCOMPARE(rig.log.entries.count("mcFromDevice"), 0);
        QCOMPARE(updated.count(), 0);
        QCOMPARE(rig.mc.getParamDouble(kMcParam), edited);

        // A read asked for afterwards shows the board's values as ever.
        rig.commands.getMcconf();
        // Once the check is over, a plain read follows the normal path: the model takes the
        // board's value, and the spy on unconfirmed writes stays at 1 because no check is armed.
        QTRY_COMPARE(updated.count(), 1);
        QCOMPARE(rig.mc.getParamDouble(kMcParam), onBoard.getParamDouble(kMcParam));
        QCOMPARE(unconfirmed.count(), 1);
    }

    void writesWithoutCheck_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("afterSend");
        QTest::addColumn<QString>("ack");
        QTest::addColumn<QString>("fromDevice");

        // The three requests differ in what they announce. The unchecked motor write still emits
        // mcWriteSent, with 0; the app write that is not stored emits nothing on sending and has
        // no fromDevice signal after its acknowledgement, marked by the empty last column.
        QTest::newRow("motor, no check") << Request([](Commands &c) { c.setMcconf(false); }) << int(COMM_SET_MCCONF)
                                         << QStringList{"mcWriteSent(0)"} << "Motor config write OK"
                                         << "mcFromDevice";
        QTest::newRow("app") << Request([](Commands &c) { c.setAppConf(); }) << int(COMM_SET_APP_CONF)
                             << QStringList{"appWriteSent"} << "App config write OK"
                             << "appFromDevice";
        QTest::newRow("app, not stored") << Request([](Commands &c) { c.setAppConfNoStore(); })
                                         << int(COMM_SET_APP_CONF_NO_STORE) << QStringList{} << "App config set OK"
                                         << "";
    }

    void writesWithoutCheck()
    {
        QFETCH(Request, request);
        QFETCH(int, id);
        QFETCH(QStringList, afterSend);
        QFETCH(QString, ack);
        QFETCH(QString, fromDevice);

        BoardRig rig;
        QVERIFY(rig.start());
        // The acknowledgement is just the request's id byte sent back, so one script line covers
        // the motor and both app writes.
        rig.board.setReply(id, QByteArray(1, char(id)));

        request(rig.commands);
        QCOMPARE(rig.log.entries, afterSend);
        QVERIFY(rig.board.waitForReceived(2));
        ConfigParams &conf = id == COMM_SET_MCCONF ? rig.mc : rig.app;
        QCOMPARE(rig.board.received(), (Payloads{configPayload(id, conf), configPayload(id, conf)}));

        // Acknowledgement and fromDevice come in pairs, once per copy of the write. For the motor
        // row this gives mcWriteSent(0), then ack and mcFromDevice, then the same two again, five
        // entries in all.
        QStringList expected = afterSend;
        for (int i = 0; i < 2; i++) {
            expected.append("ack(" + ack + ')');
            if (!fromDevice.isEmpty()) {
                expected.append(fromDevice);
            }
        }
        QTRY_COMPARE(rig.log.entries, expected);
        QTRY_COMPARE_WITH_TIMEOUT(rig.board.received().size(), 2, 10000);
        // The wait above is already met by the second copy. Only the pause shows that no third one
        // follows, nor a check read, which would raise the count too.
        rig.settle();
        QCOMPARE(rig.board.received().size(), 2);
    }

    // A model holding a value outside its definition's limits is written by
    // none of the write requests: nothing reaches the board and the refusal
    // names the value and its limits. A value on the limit is written.
    void outsideLimitsNotWritten_data()
    {
        // Each row has one value past a limit and the limit itself, and the limits are inclusive:
        // 255 is refused for the controller id and 254 is written, -0.25 is refused for the
        // current and 0 is written.
        QTest::addColumn<Request>("request");
        QTest::addColumn<bool>("isMc");
        QTest::addColumn<double>("beyond");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QString>("line");

        const Request mcCheck([](Commands &c) { c.setMcconf(true); });
        const Request mcPlain([](Commands &c) { c.setMcconf(false); });
        const Request app([](Commands &c) { c.setAppConf(); });
        const Request appNoStore([](Commands &c) { c.setAppConfNoStore(); });
        const QString mcAbove = "Motor Current Max (l_current_max) is 99999, outside its limits 0 to 1000";
        QTest::newRow("motor, checked") << mcCheck << true << 99999.0 << 1000.0 << mcAbove;
        QTest::newRow("motor, unchecked") << mcPlain << true << 99999.0 << 1000.0 << mcAbove;
        QTest::newRow("motor, below") << mcPlain << true << -0.25 << 0.0
                                      << "Motor Current Max (l_current_max) is -0.25, outside its limits 0 to 1000";
        QTest::newRow("app") << app << false << 255.0 << 254.0
                             << "Controller ID (controller_id) is 255, outside its limits 0 to 254";
        QTest::newRow("app, not stored") << appNoStore << false << 255.0 << 254.0
                                         << "Controller ID (controller_id) is 255, outside its limits 0 to 254";
        // No request: the app model written as custom configuration 0.
        QTest::newRow("custom") << Request() << false << -1.0 << 0.0
                                << "Controller ID (controller_id) is -1, outside its limits 0 to 254";
    }

    void outsideLimitsNotWritten()
    {
        QFETCH(Request, request);
        QFETCH(bool, isMc);
        QFETCH(double, beyond);
        QFETCH(double, limit);
        QFETCH(QString, line);

        BoardRig rig;
        QVERIFY(rig.start());
        // Calling an empty std::function throws, so the custom row is recognised by its empty
        // request and takes the path through customConfigSet.
        const auto write = [&rig, &request]() {
            if (request) {
                request(rig.commands);
            } else {
                rig.commands.customConfigSet(0, &rig.app);
            }
        };
        QSignalSpy refused(rig.commands.configTransfer(), &ConfigTransfer::writeRefused);
        setValue(rig.model(isMc), isMc, beyond);
        write();
        rig.settle();
        QCOMPARE(refused.count(), 1);
        // The signal carries a list of lines, one here because a single parameter was put out of
        // range. The log has to be empty as well: a refused write must not announce itself as
        // sent.
        QCOMPARE(refused.first().first().toStringList(), QStringList{line});
        QCOMPARE(rig.board.received(), Payloads{});
        QCOMPARE(rig.log.entries, QStringList{});

        setValue(rig.model(isMc), isMc, limit);
        write();
        // The same request on the same rig now goes through, so a refusal leaves nothing behind
        // that would block the next write.
        QVERIFY(rig.board.waitForReceived(1));
        QCOMPARE(refused.count(), 1);
    }

    void signatureMismatch_data()
    {
        // The handler is the chance to swap definitions when a reply carries an unknown signature.
        // The read succeeds only if the model matches after the handler has run; with no handler,
        // or one that changes nothing, the failure is reported with flags for motor and app, so
        // failed(1,0) means the motor configuration.
        QTest::addColumn<bool>("isMc");
        QTest::addColumn<int>("replyId");
        QTest::addColumn<int>("handler"); // 0 none, 1 loads the matching definitions, 2 changes nothing
        QTest::addColumn<QStringList>("signalsSeen");

        QTest::newRow("motor, no handler") << true << int(COMM_GET_MCCONF) << 0 << QStringList{"failed(1,0)"};
        QTest::newRow("motor, handler finds definitions")
            << true << int(COMM_GET_MCCONF) << 1 << QStringList{"mcFromDevice", "mcReadFromDevice"};
        QTest::newRow("motor, handler finds nothing")
            << true << int(COMM_GET_MCCONF) << 2 << QStringList{"failed(1,0)"};
        QTest::newRow("app, no handler") << false << int(COMM_GET_APP_CONF) << 0 << QStringList{"failed(0,1)"};
        QTest::newRow("app, handler finds definitions")
            << false << int(COMM_GET_APP_CONF) << 1 << QStringList{"appFromDevice", "appReadFromDevice"};
        QTest::newRow("app, handler finds nothing")
            << false << int(COMM_GET_APP_CONF) << 2 << QStringList{"failed(0,1)"};
        QTest::newRow("stored motor, handler finds definitions")
            << true << int(COMM_MC_CONFIG_STORED) << 1 << QStringList{"mcStored(1)"};
        QTest::newRow("stored app, no handler")
            << false << int(COMM_APP_CONFIG_STORED) << 0 << QStringList{"failed(0,1)"};
    }

    // The board runs older firmware: its configuration has the layout of
    // the 5.03 definitions.
    void signatureMismatch()
    {
        QFETCH(bool, isMc);
        QFETCH(int, replyId);
        QFETCH(int, handler);
        QFETCH(QStringList, signalsSeen);

        BoardRig rig;
        QVERIFY(rig.start());
        ConfigParams onBoard;
        QVERIFY(onBoard.loadParamsXml(isMc ? kOldMcDefs : kOldAppDefs));
        // Guards the premise of the test: with equal signatures the reply would decode at once,
        // and neither the handler nor the failure path would be reached.
        QVERIFY(onBoard.getSignature() != rig.model(isMc).getSignature());
        setValue(onBoard, isMc, 42);

        QList<QPair<bool, quint32>> calls;
        if (handler > 0) {
            // The handler gets the signature found in the reply and loads the older definitions
            // into the live model, even when a stored configuration is being read. The column
            // value is captured by copy, while the rig and the call list are captured by
            // reference.
            rig.commands.configTransfer()->setSignatureMismatchHandler([&, handler](bool mc, quint32 signature) {
                calls.append({mc, signature});
                if (handler == 1) {
                    rig.model(mc).loadParamsXml(mc ? kOldMcDefs : kOldAppDefs);
                }
            });
        }

        const bool stored = replyId == COMM_MC_CONFIG_STORED || replyId == COMM_APP_CONFIG_STORED;
        rig.board.setReply(isMc ? COMM_GET_MCCONF : COMM_GET_APP_CONF, configPayload(replyId, onBoard));
        // In rows that end well, any warning fails the test, so a mismatch that the handler
        // resolves has to stay silent. In the failing rows the warning is required: ignoreMessage
        // also fails the test if the message never comes.
        if (!signalsSeen.first().startsWith(QLatin1String("failed"))) {
            QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        } else {
            QTest::ignoreMessage(QtWarningMsg, "Invalid signature");
        }
        if (isMc) {
            stored ? rig.commands.getMcconfStored() : rig.commands.getMcconf();
        } else {
            stored ? rig.commands.getAppConfStored() : rig.commands.getAppConf();
        }
        QTRY_COMPARE(rig.log.entries, signalsSeen);

        // One call, not more: when the handler does not help, it is not asked again for the same
        // reply.
        QCOMPARE(calls.size(), handler > 0 ? 1 : 0);
        if (handler > 0) {
            QCOMPARE(calls.first(), qMakePair(isMc, onBoard.getSignature()));
        }
        if (handler == 1) {
            // The only stored row whose handler loads definitions is a motor row, so the stored
            // motor configuration is the only stored target to look at.
            ConfigParams &target = stored ? *rig.commands.configTransfer()->storedMcConfig() : rig.model(isMc);
            QCOMPARE(valueOf(target, isMc), 42.0);
        }
    }

    // A reply that fails to decode still answers the outstanding read: the
    // stored-request flag and the write check do not outlive it.
    void failedReplyEndsTheRequest()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        ConfigParams old;
        QVERIFY(old.loadParamsXml(kOldMcDefs));
        // The old layout comes under the running id in answer to a stored read. Decoding fails
        // before it is settled whether something is stored, so failed(1,0) is the only entry,
        // without an mcStored(0).
        rig.board.setReply(COMM_GET_MCCONF, configPayload(COMM_GET_MCCONF, old));

        QTest::ignoreMessage(QtWarningMsg, "Invalid signature");
        rig.commands.getMcconfStored();
        QTRY_COMPARE(rig.log.entries, QStringList{"failed(1,0)"});

        rig.board.setReply(COMM_GET_MCCONF, configPayload(COMM_GET_MCCONF, rig.mc));
        rig.log.entries.clear();
        rig.commands.getMcconf();
        QTRY_COMPARE(rig.log.entries, (QStringList{"mcFromDevice", "mcReadFromDevice"}));
        // A flag left over from the first read would add mcStored(0) behind the two ordinary
        // signals, as in the running-answer row of storedReads. The pause gives it time to show
        // up.
        rig.settle();
        QCOMPARE(rig.log.entries.size(), 2);
    }

    void customReplies_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("signalsSeen");

        // Both requests name index 2, so replies that carry 0xc8 show that the reported index is
        // read from the reply and not remembered from the request.
        const Request stored2 = [](Commands &c) { c.customConfigGetStored(2); };
        const Request get2 = [](Commands &c) { c.customConfigGet(2, false); };
        // A running answer to a stored read first passes through as an ordinary read, then ends
        // the request with false and no data.
        QTest::newRow("stored read, running answer")
            << stored2 << customPayload(COMM_CUSTOM_CONFIG_GET, 2, "\xaa\xbb")
            << QStringList{"customRx(2,aabb)", "customFromDevice(2)", "customStored(2,0,)"};
        QTest::newRow("stored read, default answer")
            << stored2 << customPayload(COMM_CUSTOM_CONFIG_GET_DEFAULT, 2, "\xaa") << QStringList{"customRx(2,aa)"};
        QTest::newRow("stored read, stored answer")
            << stored2 << customPayload(COMM_CUSTOM_CONFIG_STORED, 2, "\xcc") << QStringList{"customStored(2,1,cc)"};
        QTest::newRow("running read") << get2 << customPayload(COMM_CUSTOM_CONFIG_GET, 2, "\x01")
                                      << QStringList{"customRx(2,01)", "customFromDevice(2)"};
        // In configuration replies the index byte is read as signed, so 0xc8 is 200 - 256 = -56.
        // The write acknowledgement further down reads the same byte as unsigned and reports 200.
        QTest::newRow("signed index") << get2 << customPayload(COMM_CUSTOM_CONFIG_GET, 0xc8, "")
                                      << QStringList{"customRx(-56,)", "customFromDevice(-56)"};
        QTest::newRow("stored, signed index") << stored2 << customPayload(COMM_CUSTOM_CONFIG_STORED, 0xc8, "\x01")
                                              << QStringList{"customStored(-56,1,01)"};
        QTest::newRow("write acknowledged, unsigned index")
            << Request([](Commands &c) { c.customConfigGetChunk(0, 1, 0); }) << QByteArray::fromHex("5fc8")
            << QStringList{"customAck(200)", "customFromDevice(200)"};
        // Read byte by byte: id 5c, index 01, total length 000003e8 = 1000, offset 000000c8 = 200,
        // and the rest, 61 62 63, is the data.
        QTest::newRow("definition chunk")
            << Request([](Commands &c) { c.customConfigGetChunk(1, 3, 200); })
            << QByteArray::fromHex("5c01000003e8000000c8616263") << QStringList{"chunk(1,1000,200,616263)"};
        // A reply that ends after its id is still delivered, with index 0 and no data, rather than
        // dropped.
        QTest::newRow("empty reply") << get2 << QByteArray::fromHex("5d")
                                     << QStringList{"customRx(0,)", "customFromDevice(0)"};
    }

    void customReplies()
    {
        QFETCH(Request, request);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, signalsSeen);

        BoardRig rig;
        QVERIFY(rig.start());
        // The default handler answers whatever arrives with the row's reply, so a row may pair a
        // request with a reply of quite another kind, as the acknowledgement row does with a chunk
        // request.
        rig.board.setDefaultHandler([reply](const QByteArray &) { return QList<Reply>{Reply::payload(reply)}; });
        request(rig.commands);
        QTRY_COMPARE(rig.log.entries, signalsSeen);
        rig.settle();
        QCOMPARE(rig.log.entries, signalsSeen);
    }

    void customStoredFlagOutlivesOtherReplies()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setSilent(COMM_CUSTOM_CONFIG_GET);
        rig.commands.customConfigGetStored(2);
        QVERIFY(rig.board.waitForReceived(1));

        // The default values of the index do not answer the stored read, and
        // another index's reply is no answer either.
        rig.board.sendPayload(customPayload(COMM_CUSTOM_CONFIG_GET_DEFAULT, 2, "\x01"));
        rig.board.sendPayload(customPayload(COMM_CUSTOM_CONFIG_GET, 3, "\x02"));
        rig.board.sendPayload(customPayload(COMM_CUSTOM_CONFIG_GET, 2, "\x03"));
        // One entry for the default values, two for index 3 and three for index 2 make 6. Only the
        // last reply matches both the kind and the index asked for, and so only it closes the
        // stored read.
        QTRY_COMPARE(rig.log.entries.size(), 6);
        QCOMPARE(rig.log.entries,
                 (QStringList{"customRx(2,01)", "customRx(3,02)", "customFromDevice(3)", "customRx(2,03)",
                              "customFromDevice(2)", "customStored(2,0,)"}));
    }

    void customWrite()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setReply(COMM_CUSTOM_CONFIG_SET, QByteArray::fromHex("5f01"));
        rig.commands.customConfigSet(1, &rig.app);
        QTRY_COMPARE(rig.log.entries, (QStringList{"customAck(1)", "customFromDevice(1)"}));
        // The message is id 5f, index 01 and the serialized app model. The id 0 given to
        // configPayload is a filler that mid(1) cuts off again.
        QByteArray expected = QByteArray::fromHex("5f01");
        expected += configPayload(0, rig.app).mid(1);
        QCOMPARE(rig.board.received(), Payloads{expected});
    }

    // The guards run out after a second without a reply; the flags they
    // covered go with them, silently.
    void guardsRunOut()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setSilent(COMM_GET_MCCONF);
        rig.board.setSilent(COMM_GET_APP_CONF);
        rig.board.setSilent(COMM_CUSTOM_CONFIG_GET);

        rig.commands.getMcconfStored();
        rig.commands.getAppConfStored();
        rig.commands.customConfigGetStored(4);
        // Dropped, because the stored read above holds the motor guard. App and custom reads have
        // guards of their own, so three payloads arrive and just one of them is a motor read.
        rig.commands.getMcconf();
        QVERIFY(rig.board.waitForReceived(3));
        QCOMPARE(rig.board.receivedCount(COMM_GET_MCCONF), 1);

        // The default reads share the guards and go out once these ran out;
        // they leave the stored-request flags alone.
        QTRY_VERIFY_WITH_TIMEOUT(
            (rig.commands.getMcconfDefault(), rig.board.receivedCount(COMM_GET_MCCONF_DEFAULT) == 1), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            (rig.commands.getAppConfDefault(), rig.board.receivedCount(COMM_GET_APP_CONF_DEFAULT) == 1), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            (rig.commands.customConfigGet(4, true), rig.board.receivedCount(COMM_CUSTOM_CONFIG_GET_DEFAULT) == 1),
            10000);

        rig.board.sendPayload(configPayload(COMM_GET_MCCONF, rig.mc));
        rig.board.sendPayload(configPayload(COMM_GET_APP_CONF, rig.app));
        rig.board.sendPayload(customPayload(COMM_CUSTOM_CONFIG_GET, 4, ""));
        // Two signals for each of the three replies. A stored-request flag that had outlived its
        // guard would add a Stored entry to the list.
        QTRY_COMPARE(rig.log.entries.size(), 6);
        QCOMPARE(rig.log.entries,
                 (QStringList{"mcFromDevice", "mcReadFromDevice", "appFromDevice", "appReadFromDevice", "customRx(4,)",
                              "customFromDevice(4)"}));
    }

    // The check read goes out past a pending read and stays armed until a
    // motor reply or a read that actually goes out.
    void writeCheckAndPendingReads()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setSilent(COMM_GET_MCCONF);
        rig.commands.getMcconf();
        rig.commands.setMcconf(true);
        // One pending read, two copies of the write and the check read make four. An ordinary read
        // would have been dropped here, but the check read must not be, or the write would go
        // unchecked.
        QVERIFY(rig.board.waitForReceived(4));
        QCOMPARE(rig.board.receivedCount(COMM_GET_MCCONF), 2);

        // A default reply answers the check as well.
        rig.board.sendPayload(configPayload(COMM_GET_MCCONF_DEFAULT, rig.mc));
        QTRY_COMPARE(rig.log.entries.filter(QStringLiteral("check(")), QStringList{"check()"});

        // Armed again, then disarmed by a read that goes out.
        rig.commands.setMcconf(true);
        // The fourth motor read follows the first pending one and the two check reads. Because it
        // went out, the reply sent next belongs to an ordinary read, and the count of check
        // results stays at 1.
        QTRY_VERIFY_WITH_TIMEOUT((rig.commands.getMcconf(), rig.board.receivedCount(COMM_GET_MCCONF) == 4), 10000);
        rig.board.sendPayload(configPayload(COMM_GET_MCCONF, rig.mc));
        QTRY_COMPARE(rig.log.entries.count("mcReadFromDevice"), 1);
        QCOMPARE(rig.log.entries.filter(QStringLiteral("check(")).size(), 1);
    }

    // A model asks for its own refresh through the reads.
    void modelsRequestTheirRefresh()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        rig.mc.requestUpdate();
        rig.mc.requestUpdateDefault();
        rig.app.requestUpdateDefault();
        // Three refreshes are asked for but two arrive: the motor default read finds the motor
        // guard taken by the running read and is dropped, while the app default read, 12, has its
        // own guard.
        QVERIFY(rig.board.waitForReceived(2));
        rig.settle();
        QCOMPARE(rig.board.received(), (Payloads{QByteArray::fromHex("0e"), QByteArray::fromHex("12")}));
    }
};

// Runs on a QCoreApplication: the tests need an event loop for the link and the timers, but no
// display.
QTEST_GUILESS_MAIN(TestConfigTransfer)
#include "tst_configtransfer.moc"
