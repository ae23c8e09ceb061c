#include "../pages/pagetheme.h"
#include "aspectimglabel.h"
#include "commands.h"
#include "configparams.h"
#include "detectfoc.h"
#include "fakeboard.h"
#include "kelbtestenv.h"
#include "motorfocpage.h"
#include "motorsensorspage.h"
#include "paramtable.h"
#include "scriptedaskuser.h"
#include "settle.h"
#include "setupwizardmotor.h"
#include "signalwait.h"
#include "simcanbus.h"
#include "testsession.h"
#include "virtualkelb.h"

#include <QtCore/QDir>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QPushButton>

#include <memory>

// The motor wizard offscreen on a simulated controller, with the user's
// answers scripted per question.
class TestSetupWizardMotor : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<SimCanBus> mBus;
    std::unique_ptr<BoardSession> mKelb;
    std::unique_ptr<ScriptedAskUser> mAsk;
    // Answers by question title; any other question gets Yes.
    QHash<QString, AskUser::Button> mAnswers;

    void connectBus()
    {
        mBus = std::make_unique<SimCanBus>();
        QVERIFY(mBus->listen());
        BoardSession *k = mKelb.get();
        QVERIFY(SignalWait::waitFor(
            k, &BoardSession::fwRxChanged, 20000, [k](bool, bool) { return k->fwRx(); },
            [this, k] { testsession::connectTcp(k, mBus->port()); }));
        // The reads made on connecting are answered.
        QVERIFY(settle::settled(k));
    }
    int count(int command) const { return mBus->node(-1).receivedCount(command); }
    // Configuration writes: the protocol sends each one twice.
    int mcWrites() const { return count(COMM_SET_MCCONF) / 2; }
    int asked(const QString &title) const { return int(mAsk->titles().count(title)); }
    std::unique_ptr<SetupWizardMotor> wizard()
    {
        auto w = std::make_unique<SetupWizardMotor>(testsession::kelbOf(mKelb.get()));
        w->show();
        return w;
    }
    // From the intro to the sensor page with the given motor type, skipping
    // the battery limits.
    void toSensors(SetupWizardMotor &w, int motorType)
    {
        mAnswers.insert(QStringLiteral("Load Default Configuration"), AskUser::No);
        mAnswers.insert(QStringLiteral("Configure Battery Cutoff"), AskUser::No);
        w.next();
        QCOMPARE(w.currentId(), 3);
        mKelb->mcConfig()->updateParamEnum(QStringLiteral("motor_type"), motorType);
        w.next();
        w.next();
        QCOMPARE(w.currentId(), 6);
        // The writes of the pages before are through.
        QVERIFY(settle::settled(mKelb.get()));
    }
    static QStringList entries(QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) {
            out << box->itemText(i);
        }
        return out;
    }
    static void choose(QComboBox *box, const QString &text)
    {
        box->setCurrentIndex(box->findText(text));
        QVERIFY(box->currentIndex() >= 0);
    }

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        mKelb = testsession::make();
        testsession::setSkipCustomConfigs(mKelb.get(), true);
        mAsk = std::make_unique<ScriptedAskUser>();
        mAnswers.clear();
        mAsk->onAsk = [this](const ScriptedAskUser::Asked &a) {
            mAsk->answer = mAnswers.value(a.title, a.buttons.testFlag(AskUser::Yes) ? AskUser::Yes : AskUser::Ok);
        };
    }

    void cleanup()
    {
        mAsk.reset();
        mKelb.reset();
        mBus.reset();
    }

    // Not connected and No: the connection page, whose Next waits for the
    // firmware.
    void notConnected()
    {
        mAnswers.insert(QStringLiteral("Connection"), AskUser::No);
        auto w = wizard();
        QCOMPARE(w->windowTitle(), QStringLiteral("Motor Setup Wizard"));
        QCOMPARE(w->size(), QSize(800, 450));
        w->next();
        QCOMPARE(w->currentId(), 1);
        QVERIFY(!w->button(QWizard::NextButton)->isEnabled());
        connectBus();
        QTRY_VERIFY(w->button(QWizard::NextButton)->isEnabled());
        w->next();
        QCOMPARE(w->currentId(), 3);
    }

    // Limited mode always leads through the firmware page, whose Next comes
    // once the link drops and goes back.
    void limitedMode()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, kelbtest::fwReply(99, 0));
        BoardSession *k = mKelb.get();
        QVERIFY(SignalWait::waitFor(
            k, &BoardSession::fwRxChanged, 10000, [k](bool, bool) { return k->fwRx(); },
            [k, &board] { testsession::connectTcp(k, board.port()); }));
        QVERIFY(k->commands()->isLimitedMode());
        auto w = wizard();
        w->next();
        QCOMPARE(w->currentId(), 2);
        QVERIFY(!w->button(QWizard::NextButton)->isEnabled());
        board.disconnectClients();
        QTRY_VERIFY(!k->isPortConnected());
        QTRY_VERIFY(w->button(QWizard::NextButton)->isEnabled());
        w->next();
        QCOMPARE(w->currentId(), 0);
    }

    // The two notices come once per run; the motor type page writes even
    // unchanged; No to the battery cut-off skips its page both ways.
    void limitsPages()
    {
        connectBus();
        auto w = wizard();
        w->next();
        QCOMPARE(w->currentId(), 3);
        QCOMPARE(asked(QStringLiteral("Load Default Configuration")), 1);
        QTRY_COMPARE(count(COMM_GET_MCCONF_DEFAULT), 1);
        const int writes = mcWrites();
        w->next();
        QCOMPARE(w->currentId(), 4);
        QTRY_COMPARE(mcWrites(), writes + 1);
        QCOMPARE(asked(QStringLiteral("Important Notice")), 1);
        w->next();
        QCOMPARE(w->currentId(), 5);
        w->back();
        w->back();
        QCOMPARE(w->currentId(), 3);
        w->next();
        mAnswers.insert(QStringLiteral("Configure Battery Cutoff"), AskUser::No);
        w->next();
        QCOMPARE(w->currentId(), 6);
        w->back();
        QCOMPARE(w->currentId(), 4);
        QCOMPARE(asked(QStringLiteral("Load Default Configuration")), 1);
        QCOMPARE(asked(QStringLiteral("Important Notice")), 1);
        QCOMPARE(asked(QStringLiteral("Configure Battery Cutoff")), 2);
        QCOMPARE(count(COMM_GET_MCCONF_DEFAULT), 1);
    }

    // The current limits page asks the current check before its write, in
    // the page's names and defaulting to Cancel: Cancel stays on the page and
    // writes nothing, Yes writes and goes on.
    void currentsPageChecksFirst()
    {
        connectBus();
        auto w = wizard();
        mAnswers.insert(QStringLiteral("Load Default Configuration"), AskUser::No);
        mAnswers.insert(QStringLiteral("Configure Battery Cutoff"), AskUser::No);
        w->next();
        w->next();
        QCOMPARE(w->currentId(), 4);
        // The writes of the pages before are through.
        QVERIFY(settle::settled(mKelb.get()));
        ConfigParams *mc = mKelb->mcConfig();
        mc->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0);
        mc->updateParamDouble(QStringLiteral("l_current_max"), 500.0);
        const int writes = mcWrites();
        mAnswers.insert(QStringLiteral("Current Checks"), AskUser::Cancel);
        w->next();
        QCOMPARE(w->currentId(), 4);
        QCOMPARE(asked(QStringLiteral("Current Checks")), 1);
        const ScriptedAskUser::Asked &check = mAsk->asked.last();
        QCOMPARE(check.defaultButton, AskUser::Cancel);
        QVERIFY2(
            check.text.startsWith(QStringLiteral("Motor Current Max is 500 A against Absolute Maximum Current 150 A")),
            qPrintable(check.text));
        // Cancelled: a write would have gone out and been taken by now.
        QVERIFY(settle::settled(mKelb.get()));
        QTest::qWait(300);
        QCOMPARE(mcWrites(), writes);
        mAnswers.insert(QStringLiteral("Current Checks"), AskUser::Yes);
        w->next();
        QCOMPARE(w->currentId(), 6);
        QTRY_COMPARE(mcWrites(), writes + 1);
    }

    // What each motor type offers, what a choice writes and where it leads.
    void sensors_data()
    {
        QTest::addColumn<int>("motorType");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("afterDetection");
        const QString none = QStringLiteral("No Sensor (Sensorless)");
        const QStringList foc{none,       "Hall Sensors",    "ABI Encoder", "AS5047 Encoder", "AS5X47U Encoder",
                              "Resolver", "Sin/Cos Encoder", "BiSS Encoder"};
        QTest::newRow("DC, AS5047") << 1 << QStringList{none, "ABI Encoder", "AS5047 Encoder", "AS5X47U Encoder"}
                                    << "AS5047 Encoder" << QList<int>{2, 0, 1} << 11 << -1;
        QTest::newRow("BLDC, hall") << 0 << QStringList{none, "Hall Sensors"} << "Hall Sensors" << QList<int>{0, 2, 2}
                                    << 7 << 11;
        QTest::newRow("BLDC, sensorless")
            << 0 << QStringList{none, "Hall Sensors"} << none << QList<int>{0, 0, 0} << 7 << 11;
        QTest::newRow("FOC, resolver") << 2 << foc << "Resolver" << QList<int>{3, 0, 1} << 8 << 9;
        QTest::newRow("FOC, BiSS") << 2 << foc << "BiSS Encoder" << QList<int>{9, 0, 1} << 8 << 9;
        QTest::newRow("FOC, AS5X47U") << 2 << foc << "AS5X47U Encoder" << QList<int>{8, 0, 1} << 8 << 9;
        QTest::newRow("FOC, hall") << 2 << foc << "Hall Sensors" << QList<int>{0, 2, 2} << 8 << 10;
        QTest::newRow("FOC, sensorless") << 2 << foc << none << QList<int>{0, 0, 0} << 8 << 11;
    }

    void sensors()
    {
        QFETCH(int, motorType);
        QFETCH(QStringList, offered);
        QFETCH(QString, choice);
        QFETCH(QList<int>, modes);
        QFETCH(int, next);
        QFETCH(int, afterDetection);
        connectBus();
        auto w = wizard();
        toSensors(*w, motorType);
        auto *page = static_cast<MotorSensorsPage *>(w->currentPage());
        QCOMPARE(entries(page->sensorBox()), offered);
        choose(page->sensorBox(), choice);
        QCOMPARE(page->table()->isVisibleTo(page), choice == QStringLiteral("ABI Encoder"));
        const int writes = mcWrites();
        w->next();
        QCOMPARE(w->currentId(), next);
        QTRY_COMPARE(mcWrites(), writes + 1);
        ConfigParams *board = mBus->node(-1).kelb->mcConf();
        QCOMPARE((QList<int>{board->getParamEnum(QStringLiteral("m_sensor_port_mode")),
                             board->getParamEnum(QStringLiteral("sensor_mode")),
                             board->getParamEnum(QStringLiteral("foc_sensor_mode"))}),
                 modes);
        if (next == 7) {
            // Sensorless rows, the hall heading, and with hall sensors its
            // speed and the eight table entries.
            auto *table = w->currentPage()->findChild<ParamTable *>();
            QCOMPARE(table->rowCount(), modes.at(1) == 2 ? 12 : 3);
        }
        if (afterDetection >= 0) {
            QCOMPARE(w->currentPage()->nextId(), afterDetection);
        }
    }

    // The encoder counts row belongs to the ABI encoder; a changed motor type
    // starts the choice over, the same type keeps it.
    void sensorChoiceKeptOrReset()
    {
        connectBus();
        auto w = wizard();
        toSensors(*w, 2);
        auto *page = static_cast<MotorSensorsPage *>(w->currentPage());
        choose(page->sensorBox(), QStringLiteral("ABI Encoder"));
        QVERIFY(page->table()->isVisibleTo(page));
        choose(page->sensorBox(), QStringLiteral("Resolver"));
        QVERIFY(!page->table()->isVisibleTo(page));
        w->back();
        QCOMPARE(w->currentId(), 4);
        w->next();
        QCOMPARE(w->currentId(), 6);
        QCOMPARE(page->sensorBox()->currentText(), QStringLiteral("Resolver"));
        w->back();
        w->back();
        QCOMPARE(w->currentId(), 3);
        mKelb->mcConfig()->updateParamEnum(QStringLiteral("motor_type"), 0);
        w->next();
        w->next();
        QCOMPARE(w->currentId(), 6);
        QCOMPARE(page->sensorBox()->currentText(), QStringLiteral("No Sensor (Sensorless)"));
        QCOMPARE(entries(page->sensorBox()).size(), 2);
    }

    // Going on from the FOC page without an applied detection needs a yes:
    // the question names what is missing, No stays and writes nothing.
    void focDetectionCheck()
    {
        connectBus();
        auto w = wizard();
        toSensors(*w, 2);
        w->next();
        QCOMPARE(w->currentId(), 8);
        auto *page = static_cast<MotorFocPage *>(w->currentPage());
        const QString title = QStringLiteral("Continue Without Detection Result?");
        mAnswers.insert(title, AskUser::No);
        // The writes of the pages before are through.
        QVERIFY(settle::settled(mKelb.get()));
        const int writes = mcWrites();

        w->next();
        QCOMPARE(w->currentId(), 8);
        QVERIFY(mAsk->texts().last().startsWith(
            QStringLiteral("You have not finished the detection. Would you like to "
                           "continue with the wizard anyway?<br><br><font color=\"red\">WARNING: </font>")));
        QVERIFY(mAsk->texts().last().endsWith(QStringLiteral("Answering <b>No</b> and finishing the detection is "
                                                             "recommended.")));

        // A complete result shown but not applied.
        DetectFoc *detect = page->detect();
        detect->findChild<QDoubleSpinBox *>(QStringLiteral("resistanceBox"))->setValue(50.0);
        detect->findChild<QDoubleSpinBox *>(QStringLiteral("inductanceBox"))->setValue(30.0);
        detect->findChild<QDoubleSpinBox *>(QStringLiteral("lambdaBox"))->setValue(5.0);
        detect->findChild<QPushButton *>(QStringLiteral("calcKpKiButton"))->click();
        detect->findChild<QPushButton *>(QStringLiteral("calcGainButton"))->click();
        QVERIFY(detect->valuesValid());
        w->next();
        QCOMPARE(w->currentId(), 8);
        QVERIFY(mAsk->texts().last().startsWith(QStringLiteral("You have not applied the detection result.")));
        // Stayed: a write would have gone out and been taken by now.
        QVERIFY(settle::settled(mKelb.get()));
        QTest::qWait(100);
        QCOMPARE(mcWrites(), writes);

        // Applied: on without a question.
        detect->findChild<QPushButton *>(QStringLiteral("applyAllButton"))->click();
        QVERIFY(detect->resultApplied());
        const int questions = asked(title);
        w->next();
        QCOMPARE(asked(title), questions);
        QCOMPARE(w->currentId(), 11);
        QTRY_COMPARE(mcWrites(), writes + 1);
    }

    // The side image on the first and the last page; every page in both themes.
    void pagesAndScreenshots()
    {
        connectBus();
        const QString folder = QStringLiteral(FW_ARTIFACT_DIR);
        QVERIFY(QDir().mkpath(folder));
        const bool wasDark = ThemeColors::isDarkMode();
        for (bool dark : {true, false}) {
            applyPageTheme(dark);
            for (int id = 0; id <= 11; ++id) {
                SetupWizardMotor w(testsession::kelbOf(mKelb.get()));
                w.setStartId(id);
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                QCOMPARE(w.currentId(), id);
                QCOMPARE(w.sideWidget() == w.sideImage() && w.sideImage()->isVisible(), id == 0 || id == 11);
                // The layout the show posted has run.
                QVERIFY(settle::queuedWorkRan());
                QVERIFY(w.grab().save(
                    folder + QStringLiteral("/motor-wizard-%1-%2.png").arg(id).arg(dark ? "dark" : "light")));
            }
        }
        applyPageTheme(wasDark);
    }
};

QTEST_MAIN(TestSetupWizardMotor)
#include "tst_setupwizardmotor.moc"
