/*
 * Runs the window's periodic work: status line, CAN device list, keep-alive, first configuration
 * reads and keyboard duty, with console output drained in a slot of its own. State is carried
 * between ticks in counters and flags, so the delays are counted in ticks of mTimer. A scan starts
 * in on_scanCanButton_clicked, and pingCanRx then fills the list with the local board in row 0 and
 * the bus devices after it. Choosing a row switches CAN forwarding, and timerSlot mirrors the
 * forwarding state back into the list. The enabled state of the scan button and the list acts as
 * the lock between these steps.
 */
#include "mainwindow.h"

#include "canlistitem.h"
#include "commands.h"
#include "consolequeue.h"
#include "kelbinterface.h"
#include "pagedebugprint.h"
#include "settingsfolder.h"
#include "startupwizard.h"
#include "utility.h"

#include <QtCore/QSet>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

namespace {

const char *const kWarnOpen = "<font color=\"#00A1E4\">";
const char *const kWarnClose = "</font><br>";

// Moves value towards target by at most step.
double approach(double value, double target, double step)
{
    // The result stops at the target: 0.17 towards 0.18 by 0.02 gives 0.18, and 0.05 towards 0 by
    // 0.06 gives 0. Equal values take the second return and stay put. The step must not be
    // negative.
    if (value < target) {
        return std::min(value + step, target);
    }
    return std::max(value - step, target);
}

}

// Empties the queue in one go and sends each message to one place: the scripting page for QML
// sources if it can take them, otherwise the debug console.
void MainWindow::timerSlotDebugMsg()
{
    const ConsoleQueue::Drained taken = ConsoleQueue::drain();
    QWidget *scripting = builtPage(QStringLiteral("QML Scripting"));
    // Until the scripting page is first opened, QML messages stay on the
    // debug console.
    const bool scriptingTakes
        = scripting && scripting->metaObject()->indexOfMethod("debugMsgRx(QtMsgType,QString)") >= 0;
    auto toScripting = [&](QtMsgType type, const QString &msg) {
        if (scriptingTakes) {
            QMetaObject::invokeMethod(scripting, "debugMsgRx", Q_ARG(QtMsgType, type), Q_ARG(QString, msg));
            return true;
        }
        return false;
    };
    // Without a console page the text is dropped. The argument is taken as HTML, so callers escape
    // foreign text first.
    auto print = [this](const QString &html) {
        if (mPageDebugPrint) {
            mPageDebugPrint->printConsole(html);
        }
    };

    // Reported ahead of the messages that did get through, and to both places, since the omitted
    // ones may have belonged to either.
    if (taken.dropped > 0) {
        const QString t = QStringLiteral("Qt console overloaded: %1 messages omitted").arg(taken.dropped);
        print(t + QStringLiteral("<br>"));
        toScripting(QtWarningMsg, t);
    }
    for (const auto &msg : taken.messages) {
        // The order matters: toScripting is called for QML sources only, and its false result lets
        // the message fall through to the console.
        if (ConsoleQueue::isQmlSource(msg.srcFile) && toScripting(msg.msgType, msg.msgText)) {
            continue;
        }
        // Messages carry text from boards and files; the console shows it as text.
        const QString line = msg.lineText.toHtmlEscaped();
        if (msg.isWarning) {
            print(QLatin1String(kWarnOpen) + line + QLatin1String(kWarnClose));
        } else {
            print(line + QStringLiteral("<br>"));
        }
    }
}

// Flashes a message in the status bar and copies it to the console. The console gets the escaped
// text, while the label gets the raw text because it is set to plain text.
void MainWindow::showStatusInfo(QString info, bool isGood)
{
    const QString shown = info.toHtmlEscaped();
    if (isGood) {
        mStatusLabel->setStyleSheet(QStringLiteral("QLabel { background-color : lightgreen; color : black; }"));
        if (mPageDebugPrint) {
            mPageDebugPrint->printConsole(QStringLiteral("Status: ") + shown + QStringLiteral("<br>"));
        }
    } else {
        mStatusLabel->setStyleSheet(QStringLiteral("QLabel { background-color : red; color : black; }"));
        if (mPageDebugPrint) {
            mPageDebugPrint->printConsole(QLatin1String(kWarnOpen) + QStringLiteral("Status: ") + shown
                                          + QLatin1String(kWarnClose));
        }
    }
    // Turns 1600 ms into ticks for timerSlot to count down: an interval of 20 ms gives 80.
    mStatusInfoTime = 1600 / mTimer->interval();
    mStatusLabel->setTextFormat(Qt::PlainText);
    mStatusLabel->setText(info);
}

void MainWindow::timerSlot()
{
    Commands *commands = mKelb->commands();

    // 1. Status line.
    if (mStatusInfoTime > 0) {
        --mStatusInfoTime;
        // Only the colour is reset on this tick. The text is replaced on the next one, when the
        // counter is found at zero.
        if (mStatusInfoTime == 0) {
            mStatusLabel->setStyleSheet(qApp->styleSheet());
        }
    } else {
        // A failed attempt keeps its reason in view, not only for the flash
        // of its message.
        // What to check for it is the label's tip: the status bar has no
        // room for a sentence beside the reason.
        QString name = mKelb->getConnectedPortName();
        QString tip;
        if (!mKelb->isPortConnected() && !mKelb->linkError().isEmpty()) {
            name = tr("%1: %2").arg(name, mKelb->linkError());
            tip = mKelb->linkAdvice();
        }
        // Set on a difference only, as this branch runs on each tick without a message showing.
        if (mStatusLabel->text() != name) {
            mStatusLabel->setText(name);
        }
        if (mStatusLabel->toolTip() != tip) {
            mStatusLabel->setToolTip(tip);
        }
        // mLastStatusText does not record flashed messages, so returning to the same port name
        // after a flash prints no second line.
        if (mStatusLabel->text() != mLastStatusText) {
            if (mPageDebugPrint) {
                mPageDebugPrint->printConsole(QStringLiteral("Status: ") + mStatusLabel->text().toHtmlEscaped()
                                              + QStringLiteral("<br>"));
            }
            mLastStatusText = mStatusLabel->text();
        }
    }

    // 2. Automatic CAN scan once the board has told what it is.
    const bool connected = mKelb->isPortConnected();
    // An empty list is what asks for a scan. pingCanRx adds at least the local board, which ends
    // the requests, and the disabled button covers the time until the reply is handled.
    if (connected && ui->canList->count() == 0 && ui->scanCanButton->isEnabled() && mKelb->fwRx()
        && mKelb->customConfigRxDone() && !mCanRebuildRunning) {
        on_scanCanButton_clicked();
    }

    // 3. The list is a lock as well.
    ui->canList->setEnabled(ui->scanCanButton->isEnabled() && mKelb->fwRx() && mKelb->customConfigRxDone());
    // on_canList_currentRowChanged disables both the list and this action; they come back here
    // once a tick finds the conditions met.
    ui->actionCanFwd->setEnabled(ui->canList->isEnabled());

    // 4. Mirror of the CAN forwarding state.
    if (!mKelb->isIgnoringCanChanges()) {
        if (ui->actionCanFwd->isChecked() != commands->getSendCan()) {
            ui->actionCanFwd->setChecked(commands->getSendCan());
        }
        if (ui->canList->isEnabled()) {
            if (commands->getSendCan()) {
                // Row 0 is the local board with id -1, so the search for the forwarded id starts
                // at 1.
                for (int row = 1; row < ui->canList->count(); ++row) {
                    QWidget *w = ui->canList->itemWidget(ui->canList->item(row));
                    int id = -1;
                    if (w && QMetaObject::invokeMethod(w, "getID", Q_RETURN_ARG(int, id))
                        && id == commands->getCanSendId()) {
                        if (ui->canList->currentRow() != row) {
                            // This triggers on_canList_currentRowChanged, which finds the id
                            // already in use and sends nothing. It still locks the list until the
                            // next tick.
                            ui->canList->setCurrentRow(row);
                        }
                        break;
                    }
                }
            } else if (ui->canList->count() > 0 && ui->canList->currentRow() != 0) {
                ui->canList->setCurrentRow(0);
            }
        }
    }

    // 5. Keep-alive every tenth tick.
    if (ui->actionSendAlive->isChecked()) {
        if (++mAliveCnt >= 10) {
            mAliveCnt = 0;
            commands->sendAlive();
        }
    }

    // 6. and 7. First configuration reads, and the list after a lost link.
    ++mDisconnectedCnt;
    bool skipToUploadGuard = false;
    if (connected) {
        mDisconnectedCnt = 0;
        // On every twentieth connected tick, whichever configuration has not been read is
        // requested again, so a lost reply is made up for. A failed deserialize on this connection
        // stops the requests.
        if (++mConnectedCnt >= 20) {
            mConnectedCnt = 0;
            if (!mKelb->deserializeFailedSinceConnected() && mKelb->fwRx()
                && mKelb->getLastFwRxParams().hwType == HW_TYPE_KELB) {
                if (!mMcConfRead) {
                    commands->getMcconf();
                }
                if (!mAppConfRead) {
                    commands->getAppConf();
                }
            }
        } else {
            skipToUploadGuard = true;
        }
    }
    // The counter is zeroed on connected ticks, so this needs 40 ticks in a row without a link. A
    // shorter dropout keeps the device list.
    if (!skipToUploadGuard && mDisconnectedCnt >= 40) {
        if (ui->canList->count() > 0) {
            // Emptying the list also lets step 2 scan again after a reconnect. Forwarding is
            // switched off with it, because the chosen device no longer has a row.
            ui->canList->clear();
            commands->setSendCan(false, -1);
            ui->scanCanButton->setEnabled(true);
            for (int i = 0; i < 3; ++i) {
                setRowHidden(QStringLiteral("app_custom_config_%1").arg(i), true);
            }
        }
        ui->scanCanButton->setEnabled(true);
    }

    // 8. Nothing streams or drives while firmware goes up.
    if (mKelb->getFwUploadProgress() > 0.1) {
        // Repeated on each tick while progress is above 0.1, so an action switched on during the
        // upload is unchecked again.
        for (QAction *a : {ui->actionSendAlive, ui->actionRtData, ui->actionRtDataApp, ui->actionIMU,
                           ui->actionKeyboardControl, ui->actionrtDataBms}) {
            a->setChecked(false);
        }
        // builtPage instead of page: a scripting page that was not opened has no polling to stop
        // and should not be built for this.
        if (QWidget *lisp = builtPage(QStringLiteral("LispBM Scripting"))) {
            if (lisp->metaObject()->indexOfMethod("stopStatsPolling()") >= 0) {
                QMetaObject::invokeMethod(lisp, "stopStatsPolling");
            }
        }
    }

    // 9. Keyboard duty ramp.
    stepKeyboardDuty();

    // 10. Introduction, on the first tick only.
    if (!mIntroChecked) {
        // Set before the call, because the timer can tick again while the introduction's dialogs
        // are open and would start it a second time.
        mIntroChecked = true;
        checkIntroduction();
    }
}

// Moves the duty one step per tick. One key leads to 0.18 or -0.1, no key leads back to 0, and
// both keys together extend the range to 0.9 or -0.3 on the side the duty is already on. Right
// alone takes 9 ticks from 0 to 0.18; adding left then climbs by 0.01 per tick.
void MainWindow::stepKeyboardDuty()
{
    double &h = mKeyboardDuty;
    const double small = 0.01;
    const double large = 0.02;
    const double step = std::abs(h) > 0.18 ? small : large;
    if (mKeyRight && !mKeyLeft) {
        h = approach(h, 0.18, step);
    } else if (mKeyLeft && !mKeyRight) {
        h = approach(h, -0.1, step);
    } else if (!mKeyLeft && !mKeyRight) {
        // Releasing is faster than driving: from 0.18 the duty goes to 0.12, 0.06 and 0 in three
        // ticks.
        h = approach(h, 0.0, 0.06);
    } else if (h >= 0.18) {
        h = approach(h, 0.9, 0.01);
    } else if (h <= -0.18) {
        // Reached only by growing from the slower negative branch below, since left alone stops at
        // -0.1.
        h = approach(h, -0.3, 0.01);
    } else if (h >= 0) {
        h = approach(h, 0.9, 0.02);
    } else {
        h = approach(h, -0.3, 0.02);
    }
    // Keep the ramp on the hundredths it moves in, so 9 steps of 0.02 make 0.18.
    h = std::round(h * 1e6) / 1e6;
    // A steady duty is sent once. Checking actionSendAlive makes timerSlot send the keep-alive
    // while the value does not change.
    if (h != mLastKeyboardDuty) {
        mLastKeyboardDuty = h;
        mKelb->commands()->setDutyCycle(h);
        ui->actionSendAlive->setChecked(true);
    }
}

// Reads without writing. A missing introVersion counts as 0 and a missing intro_done as false, so
// fresh settings are pending.
bool MainWindow::introductionPending() const
{
    return mSettings.value(QStringLiteral("introVersion")).toInt() != 1
        || !mSettings.value(QStringLiteral("intro_done")).toBool();
}

// An introVersion other than 1 resets intro_done, so the introduction is shown again even to
// someone who finished it before.
void MainWindow::checkIntroduction()
{
    if (!mSettings.contains(QStringLiteral("introVersion"))
        || mSettings.value(QStringLiteral("introVersion")).toInt() != 1) {
        mSettings.setValue(QStringLiteral("intro_done"), false);
    }
    if (!mSettings.contains(QStringLiteral("intro_done"))) {
        mSettings.setValue(QStringLiteral("intro_done"), false);
    }
    // Told before anything else: nothing changed from now on is kept, the
    // introduction included, which would otherwise look unfinished.
    const QString settingsProblem = SettingsFolder::problemText();
    if (!settingsProblem.isEmpty()) {
        qCritical().noquote() << settingsProblem;
        AskUser::current()->critical(this, tr("Settings cannot be kept"), settingsProblem);
    }
    if (mSettings.value(QStringLiteral("intro_done")).toBool()) {
        return;
    }
    {
        // The block destroys the wizard before the settings are synced and read again below.
        StartupWizard wizard(mKelb, this);
        mDialogs.execDialog(&wizard);
    }
    // The wizard writes through its own settings object.
    mSettings.sync();
    if (!mSettings.value(QStringLiteral("intro_done")).toBool()) {
        // With a settings problem the user has already been told why nothing is kept, so the
        // second message is left out.
        if (settingsProblem.isEmpty()) {
            AskUser::current()->critical(this, tr("Warning"),
                                         tr("You have not finished the Fernwick Tool introduction. You must do that "
                                            "in order to use Fernwick Tool."));
        }
        // A handler, when set, takes the place of quitting the application.
        if (mIntroductionRefused) {
            mIntroductionRefused();
        } else {
            QCoreApplication::quit();
        }
    }
}

void MainWindow::on_scanCanButton_clicked()
{
    if (mKelb->isPortConnected()) {
        ui->scanCanButton->setEnabled(false);
        // The override turns forwarding off for the ping alone, so the scan goes out from the
        // connected board even while a CAN device is selected.
        mKelb->canTmpOverride(false, -1);
        mKelb->commands()->pingCan();
        mKelb->canTmpOverrideEnd();
        // pingCanRx ignores a reply while the list has rows, so a rescan depends on this clear.
        ui->canList->clear();
    } else {
        ui->canList->clear();
        mKelb->emitMessageDialog(tr("Scan CAN"), tr("Please connect before scanning"), false, false);
    }
}

// Asks each reported device for its firmware and adds a row for it, answered or not. A timeout is
// treated like a reply, so the local board gets its row in either case.
void MainWindow::pingCanRx(QList<int> devs, bool isTimeout)
{
    Q_UNUSED(isTimeout)
    if (ui->canList->count() > 0 || mCanRebuildRunning) {
        return;
    }
    mCanRebuildRunning = true;
    // timerSlot derives the list's enabled state from this button. Disabling the list alone would
    // be undone by the next tick during the rebuild.
    ui->scanCanButton->setEnabled(false);
    ui->canList->setEnabled(false);
    ui->actionCanFwd->setEnabled(false);
    ui->canList->clear();

    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(QStringLiteral("Welcome & Wizards++++++++++"));
    const int h = int(fm.height() * 1.1);

    // A reply may name an id twice or one outside the bus's range; each
    // device is asked once.
    QSet<int> asked;
    for (int id : std::as_const(devs)) {
        // For example, the ids 5, 5 and 300 give a single row, for 5.
        if (id < 0 || id > 254 || asked.contains(id)) {
            continue;
        }
        asked.insert(id);
        FW_RX_PARAMS params;
        const bool answered = Utility::getFwVersionBlockingCan(mKelb, &params, id, 4000);
        auto *item = new QListWidgetItem();
        item->setSizeHint(QSize(w, h));
        ui->canList->addItem(item);
        ui->canList->setItemWidget(item, new CANListItem(params, id, answered, ui->canList));
    }
    FW_RX_PARAMS local;
    const bool answered = Utility::getFwVersionBlockingCan(mKelb, &local, -1, 4000);
    auto *item = new QListWidgetItem();
    item->setSizeHint(QSize(w, h));
    // Put in front although it is asked last: timerSlot and on_canList_currentRowChanged both take
    // row 0 for the local board.
    ui->canList->insertItem(0, item);
    ui->canList->setItemWidget(item, new CANListItem(local, -1, answered, ui->canList));

    ui->canList->setIconSize(QSize(20, 20));
    ui->canList->setGridSize(QSize(int(w * 0.85), int(h * 1.25)));
    ui->canList->setEnabled(true);
    ui->actionCanFwd->setEnabled(true);
    ui->scanCanButton->setEnabled(true);
    mCanRebuildRunning = false;
}

void MainWindow::on_canList_currentRowChanged(int currentRow)
{
    // Row changes while the list is locked, as during a rebuild, must not switch forwarding.
    if (!ui->canList->isEnabled()) {
        return;
    }
    // Locked at once, so a second choice waits until timerSlot enables the list again.
    ui->canList->setEnabled(false);
    ui->actionCanFwd->setEnabled(false);
    if (currentRow < 0) {
        return;
    }
    Commands *commands = mKelb->commands();
    auto followUp = [this]() {
        // The configurations shown belong to the previous device, so both are read again after 1.5
        // seconds. The firmware state is tested when the timer fires, not when the row is chosen.
        QTimer::singleShot(1500, this, [this]() {
            if (mKelb->fwRx() && mKelb->getLastFwRxParams().hwType == HW_TYPE_KELB) {
                mKelb->commands()->getMcconf();
                mKelb->commands()->getAppConf();
            }
        });
    };
    if (currentRow == 0) {
        if (commands->getSendCan()) {
            commands->setSendCan(false, -1);
            followUp();
        }
        return;
    }
    QWidget *w = ui->canList->itemWidget(ui->canList->item(currentRow));
    int id = -1;
    if (!w || !QMetaObject::invokeMethod(w, "getID", Q_RETURN_ARG(int, id)) || id < 0 || id > 254) {
        return;
    }
    // Also the usual end when timerSlot itself moved the selection to match the forwarding state.
    if (commands->getSendCan() && commands->getCanSendId() == id) {
        return;
    }
    commands->setSendCan(true, id);
    followUp();
}
