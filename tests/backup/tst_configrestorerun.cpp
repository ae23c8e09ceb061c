/*
 * Checks ConfigRestoreRun, which writes restored settings and then reads them back to see what the
 * board holds. No link is involved: what Commands sends lands in boardSees(), which updates the
 * simulated boards and answers through reply(). run() starts a restore of the named values from
 * mMc and mApp and turns the event loop until the result callback has come. init() sets up a new
 * Commands and one board with default values, so a test makes its changes after that and before it
 * calls run().
 */
#include "commands.h"
#include "configparams.h"
#include "configrestorerun.h"
#include "definitionsets.h"
#include "kbytearray.h"
#include "kelbtestenv.h"
#include "signalwait.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <memory>

// The restore read-back run against a board scripted on the protocol object
// itself, with a lowered time-out T.

namespace {

// In milliseconds. The expected write times and the limit in run() scale with it; that limit of 60
// T is 15 s.
constexpr int kT = 250;

// Picks the first names in parameter order whose range is wider than 1.0, as the tests shift such
// values by 0.5. The list is shorter than asked for when the definitions run out, so a caller that
// needs the exact number checks it.
QStringList doubleNames(ConfigParams &c, int count)
{
    QStringList res;
    for (const QString &n : c.getParamOrder()) {
        const ConfigParam *p = c.getParam(n);
        if (p && p->type == ConfigParam::TypeDouble && p->maxDouble - p->minDouble > 1.0
            && !n.startsWith(QLatin1String("foc_offsets"))) {
            res.append(n);
        }
        if (res.size() == count) {
            break;
        }
    }
    return res;
}

} // namespace

class TestConfigRestoreRun : public QObject
{
    Q_OBJECT

private:
    ConfigParams mMcDefs;
    ConfigParams mAppDefs;
    Commands *mCmd = nullptr;
    // The values to restore. Commands and the run are given the addresses of both models, while
    // the definitions above stay as loaded for comparison.
    ConfigParams mMc;
    ConfigParams mApp;
    // What the board holds, by CAN id (-1 the connected board).
    QMap<int, std::shared_ptr<ConfigParams>> mBoardMc;
    QMap<int, std::shared_ptr<ConfigParams>> mBoardApp;
    bool mAcksMc = true;
    int mMcReads = 0;
    QStringList mDrift; // names whose read-back moves with every read
    // Start of each motor write, in milliseconds since run() started the clock.
    QList<qint64> mMcWrites;
    QList<int> mReadTargets;
    QElapsedTimer mClock;

    // Answers from the event loop, so that Commands is not entered again while it is still
    // sending. With mCmd as the timer's context, an answer still pending when cleanup() deletes it
    // is dropped.
    void reply(const QByteArray &payload)
    {
        QTimer::singleShot(0, mCmd, [this, payload]() { mCmd->processPacket(payload); });
    }

    // A forwarded packet carries the command for forwarding and the CAN id in front, so the bytes
    // forward, 5, set address board 5 with a set command. Without that prefix the target is -1.
    void boardSees(QByteArray data)
    {
        int target = -1;
        if (quint8(data.at(0)) == COMM_FORWARD_CAN) {
            target = quint8(data.at(1));
            data = data.mid(2);
        }
        const quint8 id = quint8(data.at(0));
        KByteArray body(data.mid(1));
        if (!mBoardMc.contains(target)) {
            return; // nobody at that id
        }
        if (id == COMM_SET_MCCONF) {
            // One write goes out as two frames.
            if (mMcWrites.isEmpty() || mClock.elapsed() - mMcWrites.last() > kT / 10) {
                // A frame that comes within kT / 10, 25 ms, of the recorded one belongs to the
                // same write and is not recorded.
                mMcWrites.append(mClock.elapsed());
            }
            // Stored whether or not it will be acknowledged, which is how a board comes to hold a
            // write that it never confirmed.
            mBoardMc[target]->deSerialize(body);
            if (mAcksMc) {
                reply(QByteArray(1, char(COMM_SET_MCCONF)));
            }
        } else if (id == COMM_SET_APP_CONF) {
            mBoardApp[target]->deSerialize(body);
            reply(QByteArray(1, char(COMM_SET_APP_CONF)));
            // The board takes its new CAN id at once.
            const int newId = mBoardApp[target]->getParamInt(QStringLiteral("controller_id"));
            // Only a board behind forwarding moves, and 255 is not taken as an address. Going from
            // 5 to 7 shifts both map entries, after which requests to 5 find nobody.
            if (target >= 0 && newId != target && newId < 255) {
                mBoardMc[newId] = mBoardMc.take(target);
                mBoardApp[newId] = mBoardApp.take(target);
            }
        } else if (id == COMM_GET_MCCONF) {
            mReadTargets.append(target);
            // The drift is applied to a copy, so the board keeps what was written to it and only
            // the answer differs.
            ConfigParams held;
            held = *mBoardMc[target];
            ++mMcReads;
            for (const QString &n : std::as_const(mDrift)) {
                held.updateParamDouble(n, mMcDefs.getParamDouble(n) + 0.01 * mMcReads, nullptr);
            }
            KByteArray vb;
            vb.appendUint8(COMM_GET_MCCONF);
            held.serialize(vb);
            reply(vb);
        } else if (id == COMM_GET_APP_CONF) {
            KByteArray vb;
            vb.appendUint8(COMM_GET_APP_CONF);
            mBoardApp[target]->serialize(vb);
            reply(vb);
        }
    }

    // Runs the restore of the models' named values; gives ok and summary.
    QPair<bool, QString> run(const QStringList &mcNames, const QStringList &appNames)
    {
        // Stays in place if the callback does not come within the limit, so a run that hangs shows
        // up as failed with this text.
        QPair<bool, QString> result{false, QStringLiteral("<no result>")};
        bool finished = false;
        mClock.start();
        auto *r = new ConfigRestoreRun(
            mCmd, mCmd,
            [&](bool ok, const QString &summary, const QStringList &) {
                result = {ok, summary};
                finished = true;
            },
            kT, &mMc, &mApp, mcNames, appNames);
        r->start();
        if (!QTest::qWaitFor([&finished]() { return finished; }, 60 * kT)) {
            return result;
        }
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mMcDefs.loadParamsXml(DefinitionSets::configPath(QStringLiteral("fernwick/parameters_mcconf.xml"))));
        QVERIFY(mAppDefs.loadParamsXml(DefinitionSets::configPath(QStringLiteral("fernwick/parameters_appconf.xml"))));
    }

    void init()
    {
        mCmd = new Commands(this);
        mMc = mMcDefs;
        mApp = mAppDefs;
        mCmd->setMcConfig(&mMc);
        mCmd->setAppConfig(&mApp);
        // Sender and receiver live in one thread, so the call is direct: the board has taken a
        // packet before the sending function returns.
        connect(mCmd, &Commands::dataToSend, this, [this](QByteArray &data) { boardSees(data); });
        mBoardMc.clear();
        mBoardApp.clear();
        mBoardMc[-1] = std::make_shared<ConfigParams>();
        *mBoardMc[-1] = mMcDefs;
        mBoardApp[-1] = std::make_shared<ConfigParams>();
        *mBoardApp[-1] = mAppDefs;
        mAcksMc = true;
        mMcReads = 0;
        mDrift.clear();
        mMcWrites.clear();
        mReadTargets.clear();
    }

    void cleanup() { delete mCmd; }

    // The outcome rests on what is read back, not on the acknowledgement. The run ends well
    // although no write was confirmed, and the summary mentions that.
    void unansweredMotorWriteIsRepeatedAndReported()
    {
        mAcksMc = false;
        const QString name = doubleNames(mMcDefs, 1).value(0);
        mMc.updateParamDouble(name, mMcDefs.getParamDouble(name) + 0.5, nullptr);
        const auto [ok, summary] = run({name}, {});
        QVERIFY(ok);
        QCOMPARE(summary,
                 QStringLiteral("The restored settings were read back from the board, and are all there. The "
                                "motor configuration was not acknowledged, but the board holds it."));
        // Writes at 0, 1.2 T, 2.6 T and 4.4 T: each pause before a rewrite
        // doubles. Coarse timers may fire 5 % early.
        QCOMPARE(mMcWrites.size(), 4);
        // With T = 250 this is 300, 650 and 1100 ms after the first write. The gaps of 1.2 T, 1.4
        // T and 1.8 T are one time-out plus a pause of 0.2, 0.4 and 0.8 T. Only lower bounds are
        // checked, so a slow machine does not fail the test.
        const QList<double> expected{0.0, 1.2 * kT, 2.6 * kT, 4.4 * kT};
        for (int i = 1; i < 4; ++i) {
            QVERIFY2(mMcWrites.at(i) - mMcWrites.at(0) >= expected.at(i) * 0.9,
                     qPrintable(QStringLiteral("write %1 at %2 ms").arg(i).arg(mMcWrites.at(i) - mMcWrites.at(0))));
        }
    }

    // Ten is two more than the summary spells out, so it must list the first eight in order and
    // count the rest.
    void tenDifferingNamesListEight()
    {
        const QStringList names = doubleNames(mMcDefs, 10);
        QCOMPARE(names.size(), 10);
        for (const QString &n : names) {
            mMc.updateParamDouble(n, mMcDefs.getParamDouble(n) + 0.5, nullptr);
        }
        // The board reads back another value every time: no limit, a loss.
        mDrift = names;
        const auto [ok, summary] = run(names, {});
        QVERIFY(!ok);
        QCOMPARE(summary,
                 QStringLiteral("The board does not hold 10 restored setting(s) of the motor configuration: "
                                "%1, and 2 more. Write it again from a backup, or restore the settings by "
                                "hand.")
                     .arg(names.mid(0, 8).join(QStringLiteral(", "))));
    }

    void readBackFollowsTheNewCanId_data()
    {
        QTest::addColumn<int>("restoredId");
        QTest::addColumn<int>("readAt");
        QTest::newRow("moved to 7") << 7 << 7;
        // The board does not take 255 as an address, so it stays at 5 and has to be read there.
        QTest::newRow("255 keeps 5") << 255 << 5;
    }

    void readBackFollowsTheNewCanId()
    {
        QFETCH(int, restoredId);
        QFETCH(int, readAt);
        // Moves the only board from the link to CAN id 5, which leaves nobody to answer a request
        // that is not forwarded.
        mBoardMc[5] = mBoardMc.take(-1);
        mBoardApp[5] = mBoardApp.take(-1);
        mBoardApp[5]->updateParamInt(QStringLiteral("controller_id"), 5, nullptr);
        mCmd->setSendCan(true, 5);
        mApp.updateParamInt(QStringLiteral("controller_id"), restoredId, nullptr);
        run({}, {QStringLiteral("controller_id")});
        QVERIFY(!mReadTargets.isEmpty());
        // The last read is the one that counts, and forwarding has to follow the board as well, or
        // whatever is sent next would go to the old id.
        QCOMPARE(mReadTargets.last(), readAt);
        QCOMPARE(mCmd->getCanSendId(), readAt);
    }
};

QTEST_GUILESS_MAIN(TestConfigRestoreRun)
#include "tst_configrestorerun.moc"
