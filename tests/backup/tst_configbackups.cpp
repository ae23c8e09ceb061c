/*
 * Drives backup, listing, loading and restore of controller configurations through a KelbInterface
 * that talks to a scripted board. The map mBoards is the state the tests share with that board:
 * answer() serves each request from it and stores written configurations in it. A test therefore
 * changes a controller by editing its entry, and proves a restore by reading the entry again. Key
 * -1 stands for the board on the link itself, and keys from 0 up are CAN ids behind it. init()
 * empties the map and the settings first, then a test adds boards, connects, and waits for the
 * firmware reply before it asks for a backup.
 */
#include "canbusrig.h"
#include "commands.h"
#include "configbackups.h"
#include "configparams.h"
#include "datatypes.h"
#include "definitionsets.h"
#include "fakeboard.h"
#include "kbytearray.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "pacingproxy.h"
#include "scriptedaskuser.h"
#include "testsession.h"

#include <QtCore/QMap>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

// Configuration backups per controller over scripted boards: one on loopback
// TCP that answers for itself and, through CAN forwarding, for the boards on
// its bus.

namespace {

// What one simulated controller holds and how it behaves. The configurations sit behind shared
// pointers, so the copy of a Board that goes into the map refers to the same objects as the one it
// was copied from.
struct Board
{
    QByteArray uuid;
    HW_TYPE hwType = HW_TYPE_KELB;
    std::shared_ptr<ConfigParams> mc;
    std::shared_ptr<ConfigParams> app;
    // When false, a read of the motor configuration gets no reply at all, so the caller runs into
    // its time-out.
    bool answersMc = true;
    // When false, only the acknowledgement is missing: a motor configuration that parses is still
    // stored.
    bool acksMc = true;
};

// Backups are keyed and reported by this upper-case hex form without separators, so the 12 bytes
// of a test uuid give 24 characters.
QString uuidText(const QByteArray &uuid)
{
    return QString::fromLatin1(uuid.toHex()).toUpper();
}

} // namespace

class TestConfigBackups : public QObject
{
    Q_OBJECT

private:
    // A QTemporaryDir by default removes its directory when it is destroyed, so the one for the
    // current test is kept here until init() replaces it.
    std::unique_ptr<QTemporaryDir> mStore;
    // Templates that are copied and not changed after loading. A ConfigParams needs its parameter
    // definitions before it can take serialized values, so every board and every received write
    // starts from a copy of these.
    ConfigParams mMcDefs;
    ConfigParams mAppDefs;
    QMap<int, Board> mBoards;

    // Makes each board recognisable by its motor resistance, 0.001 * (canId + 20): the board at -1
    // holds 0.019, the one at 10 holds 0.030. A test can thus tell from the value whose
    // configuration it has in hand.
    void addBoard(int canId, HW_TYPE type = HW_TYPE_KELB)
    {
        Board b;
        // Eleven equal bytes and a last one taken from the id, so 10 ends in 0A and -1 ends in AA.
        // Id 170 is AA as well and would share its uuid with the board at -1, so a test must not
        // use both.
        b.uuid = QByteArray(11, char(0x10)) + char(canId < 0 ? 0xAA : canId);
        b.hwType = type;
        b.mc = std::make_shared<ConfigParams>();
        *b.mc = mMcDefs;
        b.mc->updateParamDouble(QStringLiteral("foc_motor_r"), 0.001 * (canId + 20));
        b.app = std::make_shared<ConfigParams>();
        *b.app = mAppDefs;
        mBoards.insert(canId, b);
    }

    // Plays the firmware of the board at canId: the first byte of the request is the command and
    // the rest its body. An empty list means silence, which is also what an unknown id, an empty
    // request or an unhandled command gets.
    QList<FakeBoard::Reply> answer(int canId, const QByteArray &req)
    {
        if (!mBoards.contains(canId) || req.isEmpty()) {
            return {};
        }
        // Has to be a reference, because the set commands below change the board in the map. The
        // check above keeps operator[] from inserting an empty board for an unknown id.
        Board &b = mBoards[canId];
        switch (quint8(req.at(0))) {
        case COMM_GET_FW_VERSION:
            return {
                FakeBoard::Reply::payload(kelbtest::fwReply(7, 1, QStringLiteral("HW60"), b.uuid, false, b.hwType))};
        case COMM_GET_MCCONF: {
            if (!b.answersMc) {
                return {};
            }
            KByteArray vb;
            vb.appendUint8(COMM_GET_MCCONF);
            b.mc->serialize(vb);
            return {FakeBoard::Reply::payload(vb)};
        }
        case COMM_GET_APP_CONF: {
            KByteArray vb;
            vb.appendUint8(COMM_GET_APP_CONF);
            b.app->serialize(vb);
            return {FakeBoard::Reply::payload(vb)};
        }
        case COMM_SET_MCCONF: {
            // The body is parsed into a scratch copy first, so one that does not parse leaves the
            // board's configuration as it was.
            ConfigParams conf;
            conf = mMcDefs;
            KByteArray vb(req.mid(1));
            if (conf.deSerialize(vb)) {
                *b.mc = conf;
            }
            if (!b.acksMc) {
                return {};
            }
            return {FakeBoard::Reply::payload(QByteArray(1, char(COMM_SET_MCCONF)))};
        }
        case COMM_SET_APP_CONF: {
            ConfigParams conf;
            conf = mAppDefs;
            KByteArray vb(req.mid(1));
            if (conf.deSerialize(vb)) {
                *b.app = conf;
            }
            return {FakeBoard::Reply::payload(QByteArray(1, char(COMM_SET_APP_CONF)))};
        }
        case COMM_PING_CAN: {
            QByteArray reply(1, char(COMM_PING_CAN));
            // The answer is the command byte followed by one byte per id in ascending order, as
            // QMap iterates by key: boards -1, 10 and 11 give 10, 11. The board at -1 is the one
            // being asked and has no id to list.
            for (auto it = mBoards.cbegin(); it != mBoards.cend(); ++it) {
                if (it.key() >= 0) {
                    reply.append(char(it.key()));
                }
            }
            return {FakeBoard::Reply::payload(reply)};
        }
        default:
            return {};
        }
    }

    // Scripts the board before connecting, so the first request already finds its answers. The
    // script looks into mBoards at each request, which lets a test alter or add boards while
    // connected. The caller owns the result and still has to wait for fwRx(), and it declares the
    // board first so that the interface is destroyed before it.
    std::unique_ptr<KelbInterface> connectedTo(FakeBoard &board)
    {
        CanBusRig::script(board, [this](int canId, const QByteArray &req) { return answer(canId, req); });
        // The suite drives the connection's own face: its backup table
        // lives in the connection's settings.
        std::unique_ptr<KelbInterface> k(testsession::kelbOf(CanBusRig::connect(board).release()));
        // Replaces both default waits, so that the silent boards of failuresPutForwardingBack()
        // run out of time soon. The weak link test connects without this helper because it needs
        // the defaults.
        k->configBackups()->setTimeouts(400, 400);
        return k;
    }

    // Applied to both sides of a comparison, so that the order in which backups are listed does
    // not matter.
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

private slots:
    void initTestCase()
    {
        // Registered by hand so that the type can be carried by queued signals and recorded by a
        // signal spy.
        qRegisterMetaType<FW_RX_PARAMS>();
        QVERIFY(CanBusRig::loadOwnDefinitions(&mMcDefs, &mAppDefs));
    }

    // Runs before a test builds its interface, so no backup stored by an earlier test can turn up
    // in a later list.
    void init()
    {
        mStore = kelbtest::freshSettings();
        mBoards.clear();
    }

    // The board at 11 answers the ping and the version request like the others, but reports a BMS
    // hardware type. The backup must pass over it and still succeed for the two remaining boards.
    void backupOverCanSkipsOtherBoards()
    {
        addBoard(-1);
        addBoard(10);
        addBoard(11, HW_TYPE_KELB_BMS);
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        // Forwarding points at 10 beforehand because the walk has to address the connected board
        // too. Only with a setting that the walk must disturb do the later checks show that it is
        // put back.
        k->commands()->setSendCan(true, 10);
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        QSignalSpy changed(k.get(), &KelbInterface::configurationBackupsChanged);

        QVERIFY(k->confStoreBackup(true, QStringLiteral("first")));
        const QString a = uuidText(mBoards[-1].uuid);
        const QString b = uuidText(mBoards[10].uuid);
        QCOMPARE(sorted(k->confListBackups()), sorted({a, b}));
        QCOMPARE(dialogs.last().at(0).toString(), QStringLiteral("Backup Configuration"));
        QCOMPARE(dialogs.last().at(1).toString(),
                 QStringLiteral("Configuration backup successful for the following KELB UUIDs:\n%1\n%2\n").arg(a, b));
        // One signal for the whole walk, not one for each board stored.
        QCOMPARE(changed.size(), 1);
        QVERIFY(k->commands()->getSendCan());
        QCOMPARE(k->commands()->getCanSendId(), 10);
        QVERIFY(!k->isIgnoringCanChanges());

        // One backup per board: the second replaces the first, name and all.
        k->commands()->setSendCan(false);
        QVERIFY(k->confStoreBackup(false, QStringLiteral("second")));
        QCOMPARE(k->confListBackups().size(), 2);
        QCOMPARE(k->confBackupName(a), QStringLiteral("second"));
        QCOMPARE(k->confBackupName(b), QStringLiteral("first"));
        // A second interface knows nothing of k, so finding the name there shows that the backup
        // went into the settings and not just into k's memory.
        QCOMPARE(KelbInterface().confBackupName(b), QStringLiteral("first"));

        QVERIFY(k->confLoadBackup(b));
        // Board 10 was made with 0.001 * (10 + 20) = 0.030. The value has been through
        // serialization, hence the tolerance in place of an exact comparison.
        QVERIFY(qAbs(k->mcConfig()->getParamDouble(QStringLiteral("foc_motor_r")) - 0.001 * 30) < 1e-6);
        QVERIFY(!k->confLoadBackup(QStringLiteral("00")));
    }

    // A board without a backup does not fail the restore: it returns true, reports the boards it
    // wrote, and names the others in a second dialog.
    void restoreNamesBoardsWithoutBackup()
    {
        addBoard(-1);
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(k->confStoreBackup(false));
        // Moves the board away from its backed-up 0.019, since otherwise a restore that wrote
        // nothing would pass the check below.
        mBoards[-1].mc->updateParamDouble(QStringLiteral("foc_motor_r"), 0.5);
        // Joins the bus only after the backup was taken, so nothing is stored for its uuid.
        addBoard(12);

        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        QVERIFY(k->confRestoreBackup(true));
        QVERIFY(qAbs(mBoards[-1].mc->getParamDouble(QStringLiteral("foc_motor_r")) - 0.001 * 19) < 1e-6);
        QCOMPARE(dialogs.size(), 2);
        QCOMPARE(dialogs.at(0).at(1).toString(),
                 QStringLiteral("Configuration restoration successful for the following KELB UUIDs:\n%1\n")
                     .arg(uuidText(mBoards[-1].uuid)));
        QCOMPARE(dialogs.at(1).at(0).toString(), QStringLiteral("Restore Configurations"));
        QCOMPARE(dialogs.at(1).at(1).toString(),
                 QStringLiteral("The following UUIDs did not have any backups:\n%1\n").arg(uuidText(mBoards[12].uuid)));
        QCOMPARE(dialogs.at(1).at(2).toBool(), false);
    }

    // On a link as slow as a weak radio link a whole configuration takes
    // longer on the wire than its fixed wait (1.5 s for a backup's read, 2 s
    // for a restore's write): each is waited for while its bytes come, and
    // asked for once.
    void backupAndRestoreOnWeakLink()
    {
        addBoard(-1);
        FakeBoard board;
        QVERIFY(board.listen());
        CanBusRig::script(board, [this](int canId, const QByteArray &req) { return answer(canId, req); });
        PacingProxy proxy(board.port(), 250);
        QVERIFY(proxy.listen());
        testsession::Options options;
        options.skipCustomConfigs = true;
        // Put together by hand, not with connectedTo(), because the connection has to go to the
        // proxy's port and keep the default waits.
        std::unique_ptr<KelbInterface> k(testsession::kelbOf(testsession::make(options).release()));
        testsession::connectTcp(testsession::sessionOf(k.get()), proxy.port());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 30000);
        // Counts requests as the board received them, so a repeat sent by any layer shows up. The
        // empty check comes first because at(0) needs at least one byte.
        const auto asked = [&board](int id) {
            int n = 0;
            for (const QByteArray &req : board.received()) {
                n += !req.isEmpty() && quint8(req.at(0)) == id;
            }
            return n;
        };

        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        QVERIFY2(k->confStoreBackup(false, QStringLiteral("weak")),
                 qPrintable(dialogs.isEmpty() ? QString() : dialogs.last().at(1).toString()));
        QCOMPARE(k->confListBackups(), QStringList{uuidText(mBoards[-1].uuid)});
        // The read, and the read again of every walk's end (on its way).
        QTRY_COMPARE_WITH_TIMEOUT(asked(COMM_GET_APP_CONF), 2, 10000);
        // Compared without waiting, so both motor reads must have arrived by the time the second
        // app read is counted above.
        QCOMPARE(asked(COMM_GET_MCCONF), 2);

        mBoards[-1].mc->updateParamDouble(QStringLiteral("foc_motor_r"), 0.5);
        QVERIFY2(k->confRestoreBackup(false),
                 qPrintable(dialogs.isEmpty() ? QString() : dialogs.last().at(1).toString()));
        QVERIFY(qAbs(mBoards[-1].mc->getParamDouble(QStringLiteral("foc_motor_r")) - 0.001 * 19) < 1e-6);
        // Each write goes out twice by itself; a second attempt would make
        // it four times.
        QTRY_COMPARE_WITH_TIMEOUT(asked(COMM_SET_APP_CONF), 2, 10000);
        QCOMPARE(asked(COMM_SET_MCCONF), 2);
    }

    // A backup whose motor current the absolute maximum does not cover is
    // asked about before it is written, defaulting to Cancel: declined, the
    // board keeps what it holds; Yes restores it.
    void restoreAsksTheCurrentCheck_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("declined") << int(AskUser::Cancel);
        QTest::newRow("written anyway") << int(AskUser::Yes);
    }
    // The backup is taken with 500 A against a maximum of 150 A, then the board is set to 60 A.
    // Reading 500 afterwards means the backup was written, and 60 means the board was left alone.
    void restoreAsksTheCurrentCheck()
    {
        QFETCH(int, answer);
        addBoard(-1);
        mBoards[-1].mc->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0);
        mBoards[-1].mc->updateParamDouble(QStringLiteral("l_current_max"), 500.0);
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(k->confStoreBackup(false));
        mBoards[-1].mc->updateParamDouble(QStringLiteral("l_current_max"), 60.0);

        // Not handed to the interface: it only has to exist while the restore runs for the
        // question to reach it.
        ScriptedAskUser ask;
        ask.answer = AskUser::Button(answer);
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        QCOMPARE(k->confRestoreBackup(false), answer == AskUser::Yes);
        QCOMPARE(ask.titles(), QStringList{QStringLiteral("Current Checks")});
        QCOMPARE(ask.asked.first().defaultButton, AskUser::Cancel);
        QVERIFY(ask.texts().first().startsWith(
            QStringLiteral("Motor Current Max is 500 A against Absolute Maximum Current 150 A")));
        QCOMPARE(mBoards[-1].mc->getParamDouble(QStringLiteral("l_current_max")),
                 answer == AskUser::Yes ? 500.0 : 60.0);
        if (answer != AskUser::Yes) {
            QCOMPARE(dialogs.size(), 1);
            QCOMPARE(dialogs.at(0).at(1).toString(),
                     QStringLiteral("The backup of %1 was not written: its motor currents were not confirmed.")
                         .arg(uuidText(mBoards[-1].uuid)));
        }
    }

    // Takes one failing read and one failing write in turn. After each, forwarding must again be
    // on and point at 10, or later commands would go to the wrong controller.
    void failuresPutForwardingBack()
    {
        addBoard(-1);
        addBoard(10);
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        // This first backup succeeds, which gives the restore further down something to write to
        // both boards.
        QVERIFY(k->confStoreBackup(true));
        k->commands()->setSendCan(true, 10);
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);

        // A board that does not send its configuration fails the walk.
        mBoards[10].answersMc = false;
        QVERIFY(!k->confStoreBackup(true));
        QCOMPARE(dialogs.last().at(1).toString(), QStringLiteral("Reading configuration timed out."));
        QVERIFY(k->commands()->getSendCan());
        QCOMPARE(k->commands()->getCanSendId(), 10);

        // A write that is never acknowledged is no restore. (Commands holds
        // back a repeat of the unanswered read for a second.)
        mBoards[10].answersMc = true;
        // That second is what is waited out here.
        QTest::qWait(1100);
        mBoards[-1].acksMc = false;
        dialogs.clear();
        QVERIFY(!k->confRestoreBackup(true));
        // Exactly one message, naming the connected board: the missing acknowledgement ends the
        // restore, and nothing is reported for board 10.
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.at(0).at(1).toString(),
                 QStringLiteral("No response when writing Motor config to %1.").arg(uuidText(mBoards[-1].uuid)));
        QVERIFY(k->commands()->getSendCan());
        QCOMPARE(k->commands()->getCanSendId(), 10);
        QVERIFY(!k->isIgnoringCanChanges());
    }

    void textsThatDoNotLoadAreRefused()
    {
        {
            // The block ends the life of this QSettings object, whose destructor writes pending
            // changes out, before the interface below looks for the entry.
            QSettings s;
            s.beginWriteArray(QStringLiteral("configurationBackups"));
            s.setArrayIndex(0);
            // The entry gets no name, and its lookup below must give an empty string.
            s.setValue(QStringLiteral("uuid"), QStringLiteral("BAD"));
            s.setValue(QStringLiteral("mcconf"), QStringLiteral("not a configuration"));
            s.setValue(QStringLiteral("appconf"), QStringLiteral("neither"));
            s.endArray();
        }
        KelbInterface k;
        // With the definitions loaded, the refusal below is caused by the stored texts and not by
        // models that have no parameters.
        QVERIFY(DefinitionSets::loadFw(k.mcConfig(), k.appConfig(), k.infoConfig(), 7, 1));
        // An entry that cannot be loaded is still listed, so the user can see it and clear it.
        QCOMPARE(k.confListBackups(), QStringList{"BAD"});
        QCOMPARE(k.confBackupName(QStringLiteral("BAD")), QString());
        QVERIFY(!k.confLoadBackup(QStringLiteral("BAD")));

        QSignalSpy dialogs(&k, &KelbInterface::messageDialog);
        QVERIFY(!k.confStoreBackup(false));
        QCOMPARE(dialogs.at(0).at(1).toString(),
                 QStringLiteral("The KELB must be connected to perform this operation."));
        k.confClearBackups();
        QVERIFY(k.confListBackups().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConfigBackups)
#include "tst_configbackups.moc"
