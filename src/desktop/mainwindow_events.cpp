/*
 * Handles what reaches the main window from outside its buttons: showing, closing, motor keys and
 * dropped files. Closing passes two gates, unsaved script tabs and then unwritten configuration
 * edits, and either can keep the window open. The event filter turns held keys into current
 * commands and records them in mKeyLeft, mKeyRight and mKeyRepeatHeld, so that losing the
 * application focus can stop the motor. Dropped files are sorted by suffix, and XML files also by
 * the configuration they contain.
 */
#include "mainwindow.h"

#include "boardsession.h"
#include "commands.h"
#include "configeditwatch.h"
#include "configparams.h"
#include "configwritecheck.h"
#include "pagelistitem.h"
#include "signalwait.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>

#include <QtGui/QShowEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QPushButton>
#include <functional>

// Called from the destructor and before a restart, so it may run twice in one session; the later
// call simply overwrites the values.
void MainWindow::storeWindowSettings()
{
    mSettings.setValue(QStringLiteral("version"), mVersion);
    mSettings.setValue(QStringLiteral("introVersion"), 1);
    mSettings.setValue(QStringLiteral("mainwindow/position"), pos());
    mSettings.setValue(QStringLiteral("mainwindow/maximized"), isMaximized());
    mSettings.setValue(QStringLiteral("mainwindow/mLastParamParserCPath"), mLastParamParserCPath);
    mSettings.setValue(QStringLiteral("mainwindow/mLastMCConfigXMLPath"), mLastMCConfigXMLPath);
    mSettings.setValue(QStringLiteral("mainwindow/mLastAppConfigXMLPath"), mLastAppConfigXMLPath);
    // A maximized window reports the size of the screen. Skipping it keeps the last normal size in
    // the settings, so that leaving the maximized state has a sensible size to go back to.
    if (!isMaximized()) {
        mSettings.setValue(QStringLiteral("mainwindow/size"), size());
    }
    mSettings.sync();
}

MainWindow::~MainWindow()
{
    // The filter reads ui on incoming events, so it has to go before ui is deleted. QObject would
    // remove it too, but only after this body has finished.
    qApp->removeEventFilter(this);
    storeWindowSettings();
    delete ui;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Undoes the mark set by closeEvent, so a window that is closed and shown again counts as
    // open.
    mClosed = false;
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored, and need no page building.
    if (!event->spontaneous()) {
        // Once the window is up: the user sees it that much sooner.
        QTimer::singleShot(0, this, &MainWindow::buildPagesAfterShow);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Reports whether the named script page has unsaved tabs. mPageRows and mPages share their
    // index. An unknown name, a page that is not built yet or a row without a check function all
    // count as nothing unsaved, and the order of the tests keeps null from being used.
    auto unsaved = [this](const char *name) {
        const int row = [this, name]() {
            for (int i = 0; i < mPageRows.size(); ++i) {
                if (mPageRows[i].name == QLatin1String(name)) {
                    return i;
                }
            }
            return -1;
        }();
        return row >= 0 && mPages[row] && mPageRows[row].hasUnsavedTabs && mPageRows[row].hasUnsavedTabs(mPages[row]);
    };
    QString title;
    QString text;
    if (unsaved("LispBM Scripting")) {
        title = tr("Unsaved LispBM Tabs");
        text = tr("There are unsaved LispBM tabs open. Do you want to close Fernwick Tool without saving them?");
    } else if (unsaved("QML Scripting")) {
        title = tr("Unsaved Qml-Tabs");
        text = tr("There are unsaved Qml-tabs open. Do you want to close Fernwick Tool without saving them?");
    }
    // Cancel keeps the tabs: Enter must not throw away what was typed.
    if (!title.isEmpty()
        && AskUser::current()->question(this, AskUser::Icon::Question, title, text, AskUser::Yes | AskUser::Cancel,
                                        AskUser::Cancel)
            != AskUser::Yes) {
        event->ignore();
        return;
    }
    // Asked after the script tabs, because this step may send configurations to the board; a
    // Cancel on the first question must leave the board as it was.
    if (!closeWithConfigEdits()) {
        event->ignore();
        return;
    }
    mClosed = true;
    event->accept();
}

// Returns true when the caller may read new values over the fields. Only the edits of the chosen
// set matter: changed app values do not hold up a motor read.
bool MainWindow::readOverConfigEdits(bool motor)
{
    if (!(motor ? mMotorEdits : mAppEdits)->edited()) {
        return true;
    }
    const QString which = motor ? tr("the motor configuration") : tr("the app configuration");
    // Cancel is what Enter picks, as on Exit: a stray Return must not throw
    // the edit away.
    return AskUser::current()->question(
               this, AskUser::Icon::Question, tr("Unwritten Configuration"),
               tr("Values of %1 were edited and not written to the controller. Read over them and lose the edit?")
                   .arg(which),
               AskUser::Discard | AskUser::Cancel, AskUser::Cancel)
        == AskUser::Discard;
}

// Returns true when the window may close: nothing is edited, the user discards the edits, or each
// edited set was acknowledged by the controller. Cancel, a declined check or a missing
// acknowledgement returns false, and closeEvent then ignores the event.
bool MainWindow::closeWithConfigEdits()
{
    const bool motor = mMotorEdits->edited();
    const bool app = mAppEdits->edited();
    if (!motor && !app) {
        return true;
    }
    const QString which = motor && app ? tr("the motor and the app configuration")
        : motor                        ? tr("the motor configuration")
                                       : tr("the app configuration");
    // Values can only be written to a controller that is there.
    const bool canWrite = mSession->isPortConnected();
    const QString title = tr("Unwritten Configuration");
    const QString text = canWrite
        ? tr("Values of %1 were edited and not written to the controller. Write them before Fernwick Tool closes?")
              .arg(which)
        : tr("Values of %1 were edited and not written to the controller, which is not connected. Close Fernwick "
             "Tool without them?")
              .arg(which);
    AskUser::Buttons buttons = AskUser::Discard | AskUser::Cancel;
    if (canWrite) {
        buttons |= AskUser::Write;
    }
    // Cancel is what Enter picks: a stray Return must not throw the edit away.
    const AskUser::Button answer
        = AskUser::current()->question(this, AskUser::Icon::Question, title, text, buttons, AskUser::Cancel);
    if (answer == AskUser::Discard) {
        return true;
    }
    // Covers Cancel and a dismissed dialog alike, so the code below runs for Write alone.
    if (answer != AskUser::Write) {
        return false;
    }
    // Asked before anything is sent, as the toolbar's Write asks; declined,
    // the window stays open with the edit.
    if (motor && !ConfigWriteCheck::confirm(this, *mSession->mcConfig())) {
        return false;
    }
    Commands *commands = mSession->commands();
    const int waitMs = mConfigWriteWaitMs;
    // Sends one configuration and waits up to waitMs for its own acknowledgement; acknowledgements
    // with other texts do not count. The send is handed to the wait instead of being called before
    // it, so that a quick answer is not missed.
    const auto written = [commands, waitMs](const char *ack, const std::function<void()> &send) {
        return SignalWait::waitFor(
            commands, &Commands::ackReceived, waitMs,
            [ack](const QString &received) { return received == QLatin1String(ack); }, send);
    };
    // The check read after the motor write tells a board that answers but
    // did not take the write from one that does not answer at all.
    bool refused = false;
    // The handler writes to a local variable by reference, so it must be disconnected before this
    // function returns. A return added between here and the disconnect would leave it pointing at
    // a dead variable.
    const auto refusal = connect(commands, &Commands::mcConfigWriteUnconfirmed, this, [&refused]() { refused = true; });
    bool motorOk = true;
    bool appOk = true;
    if (motor) {
        motorOk = written("Motor config write OK", [commands]() { commands->setMcconf(true); });
    }
    // The app set is sent only if the motor set was accepted or not edited. When it is held back,
    // appOk stays true, so the messages below look at motorOk first.
    if (motorOk && app) {
        appOk = written("App config write OK", [commands]() { commands->setAppConf(); });
    }
    disconnect(refusal);
    if (motorOk && appOk) {
        return true;
    }
    const QString failed = !motorOk ? tr("the motor configuration") : tr("the app configuration");
    // The wait is shown in seconds: 2500 ms reads as 2.5 s.
    QString what = refused
        ? tr("The controller did not confirm the write of %1: it answered, and still holds its earlier values.")
              .arg(failed)
        : tr("The controller did not confirm the write of %1 within %2 s, so what it holds now is not known.")
              .arg(failed)
              .arg(waitMs / 1000.0);
    // With both sets edited the user must know how far the write got. A failed motor write means
    // that the app set was never sent; a failed app write means that the motor set is already on
    // the board.
    if (!motorOk && app) {
        what += QLatin1Char(' ') + tr("The app configuration was not sent.");
    } else if (!appOk && motor) {
        what += QLatin1Char(' ') + tr("The motor configuration was written.");
    }
    ask(AskUser::Icon::Warning, title,
        what + QLatin1Char(' ')
            + tr("Fernwick Tool stays open with the edited values in the fields; write them again, or Exit asks "
                 "once more."),
        AskUser::Ok);
    return false;
}

// Keys that type into a widget must not also drive the motor: any editor
// with the focus takes them.
bool MainWindow::keyboardFocusBlocks() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus) {
        return false;
    }
    // Matches by class name, ignoring case, so QLineEdit, QTextEdit and own classes with "edit" in
    // the name are covered without listing them. An editor class without that word needs a test of
    // its own here.
    if (QString::fromLatin1(focus->metaObject()->className()).contains(QLatin1String("edit"), Qt::CaseInsensitive)) {
        return true;
    }
    if (qobject_cast<QAbstractSpinBox *>(focus)) {
        return true;
    }
    // Lists move their selection with the arrows.
    if (qobject_cast<QAbstractItemView *>(focus)) {
        return true;
    }
    // A combo box with a fixed list does not block; only one that accepts typing does.
    if (auto *combo = qobject_cast<QComboBox *>(focus); combo && combo->isEditable()) {
        return true;
    }
    // Walks up the base classes, so classes derived from QQuickWidget match too. Comparing names
    // avoids including the Quick widget header here.
    for (const QMetaObject *mo = focus->metaObject(); mo; mo = mo->superClass()) {
        if (qstrcmp(mo->className(), "QQuickWidget") == 0) {
            return true;
        }
    }
    return false;
}

// Returning true swallows the event, false passes it on. The order of the tests matters: lost
// focus is handled even without a connection, Escape even with keyboard control off, and the motor
// keys only after all other conditions hold.
bool MainWindow::eventFilter(QObject *object, QEvent *event)
{
    Q_UNUSED(object)
    const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;

    // A window that loses the keyboard while a motor key is held would never
    // see the release; the motor gets current 0 instead of running on.
    if (event->type() == QEvent::ApplicationDeactivate) {
        if (mKeyLeft || mKeyRight || mKeyRepeatHeld) {
            mKeyLeft = false;
            mKeyRight = false;
            mKeyRepeatHeld = false;
            // The held flags are cleared in any case, but the command needs a port. This branch
            // stands before the connection test so that no flag stays set after the link is lost.
            if (mSession->isPortConnected()) {
                mSession->commands()->setCurrent(0);
            }
            ui->actionSendAlive->setChecked(false);
        }
        return false;
    }

    if (!mSession->isPortConnected()) {
        return false;
    }
    auto *key = isKey ? static_cast<QKeyEvent *>(event) : nullptr;
    // Works while an editor has the focus, and the key still reaches its widget because the event
    // is not swallowed. Clicking the button runs the same stop sequence as the mouse does. The
    // type test comes first because key is null for other events.
    if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
        ui->stopButton->animateClick();
    }
    if (!ui->actionKeyboardControl->isChecked()) {
        return false;
    }
    if (keyboardFocusBlocks()) {
        // The action is grayed out while an editor has the focus. Other events than keys get this
        // far as well, so the state follows the focus without waiting for a key press; that is why
        // the test for a key comes later.
        ui->actionKeyboardControl->setEnabled(false);
        return false;
    }
    ui->actionKeyboardControl->setEnabled(true);
    if (!key) {
        return false;
    }
    // A question, a detection window or another program has the keyboard:
    // its keys are its own.
    if (QApplication::activeModalWidget() || !isActiveWindow()) {
        return false;
    }

    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        break;
    default:
        return false;
    }
    // A held key repeats, and on some platforms its repeats include release events. Swallowing
    // them keeps the motor from being switched off and on while the key is down.
    if (key->isAutoRepeat()) {
        return true;
    }
    const bool pressed = event->type() == QEvent::KeyPress;
    Commands *commands = mSession->commands();
    const double current = ui->currentBox->value();
    switch (key->key()) {
    case Qt::Key_Left:
        // Left and Right only record whether the key is down; no command is sent from here.
        mKeyLeft = pressed;
        break;
    case Qt::Key_Right:
        mKeyRight = pressed;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        // With 3 in the current box, Up sends 3, Down sends -3 and PageDown sends a brake current
        // of -3. Releasing any of these keys sends current 0 and turns the alive setting off.
        if (pressed) {
            if (key->key() == Qt::Key_Up) {
                commands->setCurrent(current);
            } else if (key->key() == Qt::Key_Down) {
                commands->setCurrent(-current);
            } else {
                commands->setCurrentBrake(-current);
            }
            // Tells the focus-loss branch above that a current is being held and has to be set to
            // 0.
            mKeyRepeatHeld = true;
            ui->actionSendAlive->setChecked(true);
        } else {
            commands->setCurrent(0);
            mKeyRepeatHeld = false;
            ui->actionSendAlive->setChecked(false);
        }
        break;
    default:
        break;
    }
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepts whatever is dragged in; dropEvent sorts the files by type once they are dropped.
    event->acceptProposedAction();
}

// Tries motor, app and custom in that order, and the first configuration whose name fits the file
// takes it. Testing before loading keeps a file of one kind away from the other sets. None means
// that no set recognized the file.
MainWindow::DroppedXml MainWindow::loadDroppedXml(BoardSession *kelb, const QString &path)
{
    if (kelb->mcConfig()->testXml(path, QStringLiteral("MCConfiguration"))) {
        kelb->mcConfig()->loadXml(path, QStringLiteral("MCConfiguration"));
        return DroppedXml::Motor;
    }
    if (kelb->appConfig()->testXml(path, QStringLiteral("APPConfiguration"))) {
        kelb->appConfig()->loadXml(path, QStringLiteral("APPConfiguration"));
        return DroppedXml::App;
    }
    ConfigParams *custom = kelb->customConfig(0);
    // The custom set may be null when the hardware has none, so it is tested before use.
    if (custom && custom->testXml(path, QStringLiteral("CustomConfiguration"))) {
        custom->loadXml(path, QStringLiteral("CustomConfiguration"));
        return DroppedXml::Custom;
    }
    return DroppedXml::None;
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        // Empty for an address that is not a local file; it then matches no suffix and is skipped.
        // The lowered copy serves only the comparison, as file names can be case-sensitive.
        const QString path = url.toLocalFile();
        const QString lower = path.toLower();
        if (lower.endsWith(QLatin1String(".xml"))) {
            const DroppedXml kind = loadDroppedXml(mSession, path);
            if (kind == DroppedXml::Custom) {
                ConfigParams *custom = mSession->customConfig(0);
                // The page of the custom configuration is found by the long name of its hw_name
                // parameter, so without that parameter the values are loaded but no page is
                // brought up.
                if (custom->hasParam(QStringLiteral("hw_name"))) {
                    showPage(custom->getParam(QStringLiteral("hw_name"))->longName);
                }
            }
            if (kind != DroppedXml::None) {
                event->acceptProposedAction();
            }
        } else if (lower.endsWith(QLatin1String(".lisp")) || lower.endsWith(QLatin1String(".lbm"))
                   || lower.endsWith(QLatin1String(".qml"))) {
            const bool lisp = !lower.endsWith(QLatin1String(".qml"));
            const QString name = lisp ? QStringLiteral("LispBM Scripting") : QStringLiteral("QML Scripting");
            QWidget *target = page(name);
            bool opened = false;
            // The page's method is called by name and its result lands in opened. That stays false
            // when the page or the method is missing, and then neither the page is shown nor the
            // drop accepted for this file.
            if (target && target->metaObject()->indexOfMethod("openFileInNewTab(QString)") >= 0) {
                QMetaObject::invokeMethod(target, "openFileInNewTab", Q_RETURN_ARG(bool, opened), Q_ARG(QString, path));
            }
            if (opened) {
                showPage(name);
                event->acceptProposedAction();
            }
        }
    }
}
