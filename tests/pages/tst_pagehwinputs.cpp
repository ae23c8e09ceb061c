/*
 * Drives the inputs page with nothing connected, with signals emitted by hand, and against a
 * simulated controller whose replies a request hook extends. In the long simulator test the page
 * polls through the rig, the hook answers for the PPM pulse and for node 12, and the table and
 * labels are compared as the answers arrive. The steps of that test build on one another: the node
 * list, the recorded pulse range and the theme set in one step are still in force in the next.
 * mPpmMs is the link between a test and the hook, which reads it at every request.
 */
#include "apptheme.h"
#include "commands.h"
#include "displaypercentage.h"
#include "hwinputs.h"
#include "kbytearray.h"
#include "pagehwinputs.h"
#include "pagerig.h"
#include "scriptedaskuser.h"
#include "themecolors.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

namespace {

// A node's answer is the custom data command byte followed by the line in Latin-1, without a
// terminator.
QByteArray pageHwNodeReply(const QString &line)
{
    return QByteArray(1, char(COMM_SEND_CUSTOM_APP_DATA)) + line.toLatin1();
}

// Takes its colours from the current theme table, so applyThemeColors() has to run first.
// setColor() without a group sets active, inactive and disabled alike.
QPalette pageHwPalette()
{
    QPalette p;
    const QColor window = ThemeColors::getAppQColor("normalBackground");
    const QColor text = ThemeColors::getAppQColor("lightText");
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Base, ThemeColors::getAppQColor("darkBackground"));
    p.setColor(QPalette::Button, ThemeColors::getAppQColor("lightBackground"));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(role, text);
    }
    return p;
}

} // namespace

// The inputs page offscreen: what it shows with nothing connected, on the
// simulated controller and for the IO nodes behind it, and what its controls do.
class TstPageHwInputs : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mStore;
    // The hook reads this member through its captured this pointer, so a new value shows in the
    // next PPM reply without scripting the rig again.
    double mPpmMs = 0.0;

    // findChild() gives null when no child has both this name and this type, so the name has to
    // match the object name of the page's widget exactly.
    template <typename T> static T *child(QWidget &page, const char *name)
    {
        return page.findChild<T *>(QLatin1String(name));
    }
    static QString text(QWidget &page, const char *name) { return child<QLabel>(page, name)->text(); }

    // A PPM pulse the test sets, and node 12 behind the controller answering
    // as a Brelon (13 stays silent).
    void script(PageRig &rig)
    {
        // Returns true for the requests dealt with here and false for the rest, which are left to
        // the simulated controller. The captured this pointer requires the test object to outlive
        // the rig, which it does because each rig is local to a test function.
        rig.peer.setRequestHook([this](const QByteArray &payload, QList<QByteArray> &replies) {
            if (payload.isEmpty()) {
                return false;
            }
            if (quint8(payload.at(0)) == COMM_GET_DECODED_PPM) {
                KByteArray vb;
                vb.appendUint8(COMM_GET_DECODED_PPM);
                vb.appendScaled32(0.0, 1000000.0);
                // The second scaled field is the pulse length. The simulator test waits for
                // exactly this number to come out as "ms".
                vb.appendScaled32(mPpmMs, 1000000.0);
                replies << vb;
                return true;
            }
            // A forwarded request has the forward command in byte 0, the node's ID in byte 1, the
            // inner command in byte 2 and its text from byte 3. Requiring more than three bytes
            // means that there is some text to look at.
            if (payload.size() > 3 && quint8(payload.at(0)) == COMM_FORWARD_CAN
                && quint8(payload.at(2)) == COMM_SEND_CUSTOM_APP_DATA) {
                if (quint8(payload.at(1)) == 12) {
                    // Two different lines are needed: the settings request gets the cf2 line, and
                    // other text gets the st2 line. The 1250 in the latter is what the table shows
                    // as 1.25.
                    replies << pageHwNodeReply(
                        payload.mid(3).startsWith("(send-settings)")
                            ? QStringLiteral("cf2 0 3 7 0 0 2 6 0 0")
                            : QStringLiteral("st2 0 0 0 1 0 0 0 1 0 0 0 1250 900 0 0 3 1 0 0 0 0 1 0 "
                                             "0 0 0 0"));
                }
                // Reached for other nodes too, with no reply added. That is how node 13 stays
                // silent.
                return true;
            }
            return false;
        });
    }

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        // Qt Test runs all test functions on one object, so a pulse set by an earlier test would
        // otherwise remain.
        mPpmMs = 0.0;
    }

    void withoutInterface()
    {
        PageHwInputs page;
        QCOMPARE(text(page, "ppmValue"), QString("- ms"));
        QCOMPARE(text(page, "adc1Value"), QString("- V"));
        QCOMPARE(text(page, "statusLabel"), QString("No status from this device."));
        QCOMPARE(text(page, "killLabel"), QString("Kill switch: - (mode -)"));
        QVERIFY(text(page, "hallState").startsWith("Not reading."));
        QVERIFY(text(page, "nodeStatus").startsWith("Enter the CAN IDs of Brelons"));
        QCOMPARE(text(page, "ppmConf"), QString("Configured: start 0.000, center 0.000, end 0.000 ms (-)"));
        QCOMPARE(text(page, "ppmRec"), QString("Recorded: nothing yet"));
        QCOMPARE(child<QTableWidget>(page, "nodeTable")->rowCount(), 0);
        QCOMPARE(text(page, "hallLed1"), QString("H1\n-"));

        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Being active follows the page's visibility: it starts with show() and has to end with
        // hide().
        QVERIFY(page.inputs()->active());
        page.hide();
        QVERIFY(!page.inputs()->active());
    }

    // Numbers use fixed decimals and a full stop, whatever they are.
    void numberForms()
    {
        auto session = testsession::make();
        PageHwInputs page;
        page.setKelb(session.get());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        Commands *c = session->commands();
        // Emitted on the session's own command object, so the page receives it as a decoded reply
        // although nothing is connected. The share -0.1234 becomes "-12.3 %" and the pulse 1.5
        // becomes "1.500 ms".
        emit c->decodedPpmReceived(-0.1234, 1.5);
        // Rounding is what these values test: 0.4296 is 42.96 percent and shows as 43.0, while
        // 1.23456 shows as 1.235 V.
        emit c->decodedAdcReceived(0.4296, 1.23456, 0.0, 0.0);
        MC_VALUES values;
        values.rpm = 1234.6;
        values.fault_str = "FAULT_CODE_NONE";
        emit c->valuesReceived(values, (1u << 7) | (1u << 15) | (1u << 21));
        // Called directly, so the comparisons do not depend on when the page would refresh by
        // itself.
        page.refresh();
        QCOMPARE(text(page, "ppmValue"), QString("1.500 ms"));
        QCOMPARE(child<DisplayPercentage>(page, "ppmBar")->text(), QString("-12.3 %"));
        QCOMPARE(text(page, "adc1Value"), QString("1.235 V"));
        QCOMPARE(child<DisplayPercentage>(page, "adc1Bar")->text(), QString("43.0 %"));
        QVERIFY(text(page, "statusLabel").contains("ERPM: 1235    "));
    }

    void onTheSimulator()
    {
        PageRig rig;
        // Installed before the rig starts, so the first poll already meets the hook.
        script(rig);
        QVERIFY(rig.start());
        ScriptedAskUser ask;
        ask.answer = AskUser::No;
        PageHwInputs page;
        page.resize(1100, 900);
        page.setKelb(rig.kelb.get());
        page.inputs()->setNodeIds("12 13");
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QTRY_COMPARE(text(page, "killLabel"), QString("Kill switch: run (mode Disabled)    Timeout: no"));
        QCOMPARE(text(page, "statusLabel"), QString("Fault: FAULT_CODE_NONE    ERPM: 0    Tachometer: 0"));
        child<QPushButton>(page, "readGuardButton")->click();
        QTRY_COMPARE(
            text(page, "guardLabel"),
            QString("Throttle guard: this firmware has no throttle_status (Simulated controller: this terminal "
                    "answers only \"faults\")"));

        // Node 12 answers, 13 does not.
        auto *table = child<QTableWidget>(page, "nodeTable");
        // Five rows for each of the two IDs: node 12 has rows 0 to 4 and node 13 has rows 5 to 9.
        // The last row of each group tells the node's overall state.
        QCOMPARE(table->rowCount(), 10);
        QTRY_COMPARE(table->item(4, 3)->text(), QString("brake released, kill run, switches none"));
        QCOMPARE(table->item(1, 3)->text(), QString("Kill (run when closed)"));
        QCOMPARE(table->item(0, 4)->text(), QString("1.25"));
        QCOMPARE(table->item(1, 5)->text(), QString("run"));
        QCOMPARE(table->item(9, 3)->text(), QString("no answer"));
        QCOMPARE(table->item(9, 3)->foreground().color(), ThemeColors::getAppQColor("orange"));
        for (int row = 5; row <= 8; ++row) {
            QCOMPARE(table->item(row, 5)->text(), QString("not heard"));
        }
        // A node that answers sets no colour of its own, so the cell follows the palette; only the
        // silent node's cell was given orange.
        QVERIFY(!table->item(4, 3)->data(Qt::ForegroundRole).isValid());
        // Unchanged cells are not written again.
        page.refresh();
        // Attached after one refresh has brought the cells up to date. No events run between the
        // two refreshes, so no new answer can account for a change.
        QSignalSpy changed(table->model(), &QAbstractItemModel::dataChanged);
        page.refresh();
        QCOMPARE(changed.count(), 0);

        // What is being typed stays as typed.
        auto *edit = child<QLineEdit>(page, "nodeIdsEdit");
        QCOMPARE(edit->text(), QString("12 13"));
        page.activateWindow();
        // Focus is what marks the field as being edited, and a widget can only take it in an
        // active window.
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->setText("12 1");
        // Two more answers to the page's polls, each of which refreshes it.
        QSignalSpy updates(page.inputs(), &HwInputs::updated);
        QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 2, 20000);
        QCOMPARE(edit->text(), QString("12 1"));
        edit->clearFocus();

        // Reading the halls asks first; No sends nothing.
        const qsizetype from = rig.requests.size();
        child<QCheckBox>(page, "hallReadBox")->click();
        QCOMPARE(ask.asked.size(), 1);
        // The click had ticked the box, so the refusal has to untick it again.
        QVERIFY(!child<QCheckBox>(page, "hallReadBox")->isChecked());
        QVERIFY(!page.inputs()->hallReading());
        // The hall poll's timer is not running, and anything sent by the
        // click has reached the board before this.
        QTimer *hallPoll = nullptr;
        for (QTimer *timer : page.inputs()->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            // The timer has no name to search for, so its interval identifies it among the direct
            // children.
            if (timer->interval() == HwInputs::kHallPollMs) {
                hallPoll = timer;
            }
        }
        QVERIFY(hallPoll && !hallPoll->isActive());
        QVERIFY(rig.flushed());
        QTest::qWait(700);
        for (const QByteArray &r : rig.requests.mid(from)) {
            QVERIFY(quint8(r.at(0)) != COMM_LISP_SEND_REPL_CMD);
        }

        // Both themes, for the eye.
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        for (const bool dark : {true, false}) {
            // The program's own colour table for each theme, as the window sets it.
            applyThemeColors(dark);
            page.setPalette(pageHwPalette());
            // Needed after the palette change because cell colours such as the orange of the
            // silent node are taken from the theme table when they are written.
            page.refresh();
            // What the refresh queued has run.
            QVERIFY(settle::queuedWorkRan());
            const QImage shot = page.grab().toImage();
            QVERIFY(shot.save(QStringLiteral(FW_ARTIFACT_DIR "/page-hwinputs-%1.png").arg(dark ? "dark" : "light")));
        }

        // An empty bus finds none.
        child<QPushButton>(page, "findNodesButton")->click();
        // Compared without waiting, so the search has to be finished when click() returns.
        QCOMPARE(text(page, "nodeStatus"), QString("0 Brelon(s) found on the bus."));
        QVERIFY(child<QPushButton>(page, "findNodesButton")->isEnabled());

        // Applying a recorded PPM range reports the controller's confirmation.
        child<QPushButton>(page, "applyAdc1Button")->click();
        QCOMPARE(text(page, "applyResult"),
                 QString("ADC1: Move the lever through its whole travel first: 0.00 V of travel seen."));
        // The middle pulse comes first and the recording is reset while it is present, so the 0.0
        // ms read earlier does not count as the low end. The pulses of 1.0 and 2.0 ms then give
        // the recording its travel. Each step waits until the page's inputs have seen the new
        // pulse, since otherwise a value could be replaced before it was polled.
        for (double ms : {1.5, 1.0, 2.0}) {
            mPpmMs = ms;
            QTRY_COMPARE(page.inputs()->ppm().value("ms").toDouble(), ms);
            if (ms == 1.5) {
                child<QPushButton>(page, "resetRecordingButton")->click();
            }
        }
        child<QPushButton>(page, "applyPpmButton")->click();
        QCOMPARE(text(page, "applyResult"), QString("PPM: range written to the controller."));

        page.hide();
        QVERIFY(!page.inputs()->active());
    }
};

QTEST_MAIN(TstPageHwInputs)
#include "tst_pagehwinputs.moc"
