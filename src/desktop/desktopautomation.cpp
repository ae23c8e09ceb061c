#include "desktopautomation.h"

#include "boardcodeview.h"
#include "commands.h"
#include "desktopaskuser.h"
#include "hubdevicelookup.h"
#include "kelbinterface.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "pagelistitem.h"
#include "pageloganalysis.h"
#include "pagetable.h"
#include "pagetuninginsights.h"
#include "progressclosewatch.h"
#include "settingsfolder.h"
#include "startupwizard.h"
#include "terminalnotes.h"
#include "utility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>
#include <QtGui/QImageWriter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>

#include <cstdio>

namespace {

// Qt's PNG writer takes 100 minus the quality, scaled to 0..9, as zlib's
// level: 80 is level 1.
constexpr int kFastestPngQuality = 80;
constexpr int kTcpDeadlineMs = 8000;
// How long a picture waits for a board view still drawing.
constexpr int kBoardPictureWaitMs = 10000;

double lap(QElapsedTimer &clock)
{
    const double s = clock.elapsed() / 1000.0;
    clock.restart();
    return s;
}

void err(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// The stages and their timings are the progress a script reads; a plain
// start keeps them in the debug log.
bool gScripted = false;

void stage(const QString &text)
{
    if (gScripted) {
        err(text);
    } else {
        qCDebug(lcDeveloper).noquote() << text.trimmed();
    }
}

// A press's job was cancelled through its progress dialog.
bool gJobCancelled = false;
// The last question the modal tick closed unanswered, title and text.
QString gLastDismissed;
const char *const kWatchedProperty = "_automationWatched";

bool progressShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (qobject_cast<QProgressDialog *>(w) && w->isVisible()) {
            return true;
        }
    }
    return false;
}

// The shown page first, then the window outside the page stack. A name that
// only another page holds is not pressed (its page is named in *elsewhere):
// a scripted run presses what a user sees.
QWidget *findControl(MainWindow *window, const QString &name, QString *elsewhere)
{
    QStackedWidget *stack = window->form()->pageWidget;
    if (QWidget *shown = stack->currentWidget()) {
        if (shown->objectName() == name) {
            return shown;
        }
        if (auto *w = shown->findChild<QWidget *>(name)) {
            return w;
        }
    }
    const QList<QWidget *> all = window->findChildren<QWidget *>(name);
    for (QWidget *w : all) {
        if (w != stack && !stack->isAncestorOf(w)) {
            return w;
        }
    }
    window->buildAllPages();
    for (int row = 0; row < stack->count(); ++row) {
        QWidget *page = stack->widget(row);
        if (page && (page->objectName() == name || page->findChild<QWidget *>(name))) {
            PageListItem *item = window->pageItem(row);
            *elsewhere = item ? item->name() : QString::number(row);
            return nullptr;
        }
    }
    return nullptr;
}

// At zlib's fastest level: the same picture in two thirds of the time, in a
// file about one percent larger.
bool writeCapture(const QPixmap &picture, QIODevice *out)
{
    QImageWriter writer(out, "png");
    writer.setQuality(kFastestPngQuality);
    return writer.write(picture.toImage());
}

bool boardUp(KelbInterface *kelb)
{
    return kelb->isPortConnected() && kelb->getLastFwRxParams().major > 0;
}

// The link itself gave up (refused, no such host): no answer can come.
bool linkFailed(KelbInterface *kelb)
{
    return !kelb->isPortConnected() && !kelb->linkError().isEmpty();
}

void forwardWait(KelbInterface *kelb, int id)
{
    kelb->commands()->setSendCan(true, id);
    for (int i = 0; i < 80; ++i) {
        Utility::sleepWithEventLoop(100);
        const FW_RX_PARAMS p = kelb->getLastFwRxParams();
        if (p.major > 0 && p.hwType == HW_TYPE_KELB) {
            break;
        }
    }
}

}

int DesktopAutomation::pageRowFor(const QStringList &names, const QList<bool> &headers, const QString &asked,
                                  QString *error)
{
    // Each row's name with its group's in front, for rows inside a group.
    QStringList full;
    QString group;
    for (int row = 0; row < names.size(); ++row) {
        const bool header = row < headers.size() && headers[row];
        if (header) {
            group = names[row];
        }
        full << (header || group.isEmpty() ? names[row] : group + QLatin1Char('/') + names[row]);
    }
    QList<int> byName;
    for (int row = 0; row < names.size(); ++row) {
        if (full[row].compare(asked, Qt::CaseInsensitive) == 0) {
            return row;
        }
        if (names[row].compare(asked, Qt::CaseInsensitive) == 0) {
            byName << row;
        }
    }
    if (byName.size() == 1) {
        return byName.first();
    }
    // The list names a shared name with its group, so that every entry in
    // it is one that --showPage takes.
    QStringList shown;
    for (int row = 0; row < names.size(); ++row) {
        shown << (names.count(names[row]) > 1 ? full[row] : names[row]);
    }
    if (byName.size() > 1) {
        // As the window itself does, the first row of that name opens; the
        // line says how to name the others.
        QStringList others;
        for (qsizetype i = 1; i < byName.size(); ++i) {
            others << QLatin1Char('"') + full[byName[i]] + QLatin1Char('"');
        }
        *error = QStringLiteral("--showPage: \"%1\" names %2 pages; opened the first, \"%3\"; name the other as %4")
                     .arg(asked)
                     .arg(byName.size())
                     .arg(full[byName.first()], others.join(QStringLiteral(" or ")));
        return byName.first();
    } else {
        *error = QStringLiteral("--showPage: no page named \"%1\" in this window; its pages: %2")
                     .arg(asked, shown.join(QStringLiteral(", ")));
    }
    return -1;
}

void DesktopAutomation::noWindowToCapture()
{
    const QString settings = SettingsFolder::problemText();
    if (settings.isEmpty()) {
        qCritical().noquote() << "--screenshot: the introduction is not finished, so there is no window to capture";
    } else {
        qCritical().noquote() << "--screenshot:" << settings << "There is no window to capture.";
    }
}

bool DesktopAutomation::wanted(const Options &o)
{
    return !o.tcpHost.isEmpty() || !o.hubDevice.isEmpty() || !o.page.isEmpty() || !o.screenshot.isEmpty()
        || !o.logPath.isEmpty();
}

bool DesktopAutomation::insightsAsked(const Options &o, int defaultMaxRows)
{
    return !o.insightsProvider.isEmpty() || !o.insightsModel.isEmpty() || !o.insightsKeyEnv.isEmpty()
        || !o.insightsLog.isEmpty() || !o.insightsPrompt.isEmpty() || !o.insightsReasoning.isEmpty()
        || (o.insightsMaxRows > 0 && o.insightsMaxRows != defaultMaxRows);
}

void DesktopAutomation::run(MainWindow *window, const Options &o)
{
    // The introduction comes first; a capture now would show it, not what
    // was asked for.
    if (!o.screenshot.isEmpty() && window->introductionPending()) {
        noWindowToCapture();
        QCoreApplication::exit(-60);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    KelbInterface *kelb = window->kelb();
    gScripted = !o.screenshot.isEmpty() || !o.clicks.isEmpty();

    if (!o.tcpHost.isEmpty() && kelb) {
        kelb->connectTcp(o.tcpHost, o.tcpPort);
        // A refused or unknown host is told at once: there is nothing to
        // wait for.
        for (int i = 0; i < kTcpDeadlineMs / 100 && !boardUp(kelb) && !linkFailed(kelb); ++i) {
            Utility::sleepWithEventLoop(100);
        }
        if (o.canFwd >= 0 && !linkFailed(kelb)) {
            forwardWait(kelb, o.canFwd);
        }
        if (boardUp(kelb)) {
            if (!gScripted) {
                err(QStringLiteral("Connected to %1:%2\n").arg(o.tcpHost).arg(o.tcpPort));
            }
            stage(QString::asprintf("stage: connected in %.1fs\n", lap(clock)));
        } else {
            qWarning().noquote() << kelb->connectFailedText(QStringLiteral("%1:%2").arg(o.tcpHost).arg(o.tcpPort),
                                                            kTcpDeadlineMs);
            stage(QString::asprintf("stage: not connected after %.1fs\n", lap(clock)));
        }
    }

    if (!o.hubDevice.isEmpty() && kelb) {
        const QVariantList paired = kelb->hubPairedDevices();
        const QVariantMap device = findHubDevice(paired, o.hubDevice);
        if (device.isEmpty()) {
            err(hubDeviceNotFoundText(paired, o.hubDevice));
        } else {
            stage(QStringLiteral("stage: reaching \"%1\" through its relay\n")
                      .arg(device.value(QStringLiteral("name")).toString()));
            kelb->connectHubRelay(device.value(QStringLiteral("fingerprint")).toString());
            // The relay and the TLS handshake behind it take longer than TCP.
            for (int i = 0; i < 300 && !boardUp(kelb); ++i) {
                Utility::sleepWithEventLoop(100);
            }
            if (o.canFwd >= 0) {
                forwardWait(kelb, o.canFwd);
            }
            stage(QString::asprintf("stage: hub connect in %.1fs\n", lap(clock)));
        }
    }

    if (!o.page.isEmpty()) {
        QStringList names;
        QList<bool> headers;
        const QList<PageRow> rows = PageTable::rows();
        for (int row = 0; row < window->form()->pageList->count(); ++row) {
            PageListItem *item = window->pageItem(row);
            names << (item ? item->name() : QString());
            headers << (row < rows.size() && rows[row].is(PageRow::Header));
        }
        QString error;
        const int row = pageRowFor(names, headers, o.page, &error);
        if (row < 0) {
            qCritical().noquote() << error;
            QCoreApplication::exit(-61);
            return;
        }
        if (!error.isEmpty()) {
            qWarning().noquote() << error;
        }
        window->form()->pageList->setCurrentRow(row);
        window->form()->pageList->scrollToItem(window->form()->pageList->item(row));
    }

    if (!o.logPath.isEmpty()) {
        auto *logPage = window->findChild<PageLogAnalysis *>();
        if (!logPage) {
            window->buildAllPages();
            logPage = window->findChild<PageLogAnalysis *>();
        }
        QString error;
        if (!logPage || !logPage->openLogFile(o.logPath, o.logSeries, &error)) {
            // The page's reason already names the file: one line for one fact.
            qCritical().noquote() << (error.isEmpty()
                                          ? QStringLiteral("Could not open %1 in Log Analysis").arg(o.logPath)
                                          : error);
            QCoreApplication::exit(-62);
            return;
        }
        // The log is what was asked for: its page is shown unless another
        // page was named.
        if (o.page.isEmpty()) {
            window->showPage(QStringLiteral("Log Analysis"));
        }
    }

    if (o.insights) {
        if (auto *insights = qobject_cast<PageTuningInsights *>(window->page(QStringLiteral("Tuning Insights")))) {
            insights->setRequestLimits(o.insightsMaxTokens, o.insightsTimeoutMs, o.insightsMaxRows);
            insights->setInstructions(o.insightsPrompt);
            insights->setReasoning(o.insightsReasoning);
            insights->prefillRequest(o.insightsProvider, o.insightsModel, o.insightsKeyEnv, o.insightsLog,
                                     o.insightsLogOnSd);
        }
    }

    const QStringList names = o.clicks.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        QString elsewhere;
        auto *widget = findControl(window, name, &elsewhere);
        if (!widget) {
            if (!elsewhere.isEmpty()) {
                qCritical().noquote() << QStringLiteral(
                                             "No control named %1 on the page shown; it is on the page \"%2\"")
                                             .arg(name, elsewhere);
            } else {
                qCritical() << "No control named" << name;
            }
            QCoreApplication::exit(-61);
            return;
        }
        for (QObject *o2 = widget; o2; o2 = o2->parent()) {
            auto *stack = qobject_cast<QStackedWidget *>(o2->parent());
            auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parent()) : nullptr;
            if (tabs && o2->isWidgetType()) {
                tabs->setCurrentWidget(static_cast<QWidget *>(o2));
            }
        }
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (!button->isEnabled()) {
                qCritical() << name << "is disabled; nothing to press";
                QCoreApplication::exit(-62);
                return;
            }
            stage(QStringLiteral("stage: pressing %1\n").arg(name));
            bool timedOut = false;
            QTimer deadline;
            deadline.setSingleShot(true);
            QObject::connect(&deadline, &QTimer::timeout, [&timedOut, &o]() {
                timedOut = true;
                qCritical() << "Could not write" << o.screenshot << "- the press did not return";
                // Leaves every nested loop, the handler's among them.
                QCoreApplication::exit(-60);
            });
            deadline.start(o.pressDeadlineMs);
            gJobCancelled = false;
            button->click();
            // A job that shows its progress in a dialog may still be under
            // way when the press returns; it ends when its dialog goes.
            while (!timedOut && progressShown()) {
                Utility::sleepWithEventLoop(50);
            }
            deadline.stop();
            if (timedOut) {
                return;
            }
            Utility::sleepWithEventLoop(200);
            if (gJobCancelled) {
                qCritical() << "Could not write" << o.screenshot << "- the job of" << name << "was cancelled";
                QCoreApplication::exit(-60);
                return;
            }
            stage(QString::asprintf("stage: %s finished in %.1fs\n", qPrintable(name), lap(clock)));
        } else {
            stage(QStringLiteral("stage: showing %1\n").arg(name));
            Utility::sleepWithEventLoop(200);
        }
    }

    if (o.screenshot.isEmpty()) {
        return;
    }
    Utility::sleepWithEventLoop(300);
    bool ok = false;
    const int extra = qEnvironmentVariableIntValue("KT_SCREENSHOT_WAIT_MS", &ok);
    if (ok && extra > 0) {
        Utility::sleepWithEventLoop(extra);
    }
    // A board's code draws in its own process: the picture waits for each
    // board view's picture of its present size, its scene at rest, a while
    // at most.
    QElapsedTimer owed;
    owed.start();
    while (BoardCodeView::picturesOwed() > 0 && owed.elapsed() < kBoardPictureWaitMs) {
        Utility::sleepWithEventLoop(50);
    }
    if (const QString owed = BoardCodeView::picturesOwedSentence(); !owed.isEmpty()) {
        qWarning().noquote() << "screenshot:" << owed;
    }
    if (kelb) {
        stage(QStringLiteral("stage: at capture, %1\n")
                  .arg(kelb->isPortConnected() ? QStringLiteral("connected to ") + kelb->getConnectedPortName()
                                               : QStringLiteral("not connected")));
    }
    const QPixmap picture = window->grab();
    if (o.width > 0 && o.height > 0 && (picture.width() != o.width || picture.height() != o.height)) {
        err(QString::asprintf("screenshot: asked for %dx%d, got %dx%d (the window will not go smaller)\n", o.width,
                              o.height, picture.width(), picture.height()));
    }
    QSaveFile file(o.screenshot);
    if (picture.isNull() || !file.open(QIODevice::WriteOnly) || !writeCapture(picture, &file) || !file.commit()) {
        qCritical() << "Could not write" << o.screenshot;
        QCoreApplication::exit(-60);
        return;
    }
    stage(QString::asprintf("stage: captured in %.1fs\n", clock.elapsed() / 1000.0));
    std::printf("wrote %s (%dx%d)\n", o.screenshot.toLocal8Bit().constData(), picture.width(), picture.height());
    std::fflush(stdout);
    // The window asks before it closes over unsaved work, and nobody answers
    // a scripted run: a question left open ends it with a code that says so,
    // where a quit would be refused and the process stay up.
    gLastDismissed.clear();
    if (!window->close()) {
        // A question the tick dismissed asked about leaving work unsaved;
        // the picture is written, so the run did its job.
        if (!gLastDismissed.isEmpty()) {
            qWarning().noquote() << QStringLiteral("screenshot: done; dismissed the question \"%1\" asked on closing, "
                                                   "and ended without saving")
                                        .arg(gLastDismissed);
            QCoreApplication::exit(0);
            return;
        }
        qCritical().noquote() << "screenshot: the window did not close: the question asked on closing was left open";
        QCoreApplication::exit(-60);
        return;
    }
    QCoreApplication::quit();
}

void DesktopAutomation::dismissModalDialogs()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal) {
        return;
    }
    // Closing a progress dialog cancels its job: it is left to close when
    // the job ends, the press deadline being the limit. A cancel from
    // anywhere else still fails the run.
    if (auto *progress = qobject_cast<QProgressDialog *>(modal)) {
        if (!progress->property(kWatchedProperty).toBool()) {
            progress->setProperty(kWatchedProperty, true);
            // A job that ends closes its dialog, and a progress dialog says
            // "canceled" on every close: only a cancel outside the job's own
            // close counts.
            auto *closing = new ProgressCloseWatch(progress);
            QObject::connect(progress, &QProgressDialog::canceled, progress, [closing]() {
                if (!closing->closingByProgram()) {
                    gJobCancelled = true;
                }
            });
        }
        return;
    }
    QString text = DesktopAskUser::messageText(modal).simplified();
    // A long message is shortened at a word, never inside one.
    constexpr int kShownChars = 200;
    if (text.size() > kShownChars) {
        const int cut = text.lastIndexOf(QLatin1Char(' '), kShownChars);
        text = text.left(cut > 0 ? cut : kShownChars) + QStringLiteral("...");
    }
    // The introduction holds no message of its own: the run is told, path
    // and all, how to pass it next time.
    if (text.isEmpty() && qobject_cast<StartupWizard *>(modal)) {
        text = StartupWizard::passedBy();
    }
    qWarning().noquote()
        << QStringLiteral("Closed the \"%1\" box to take the picture: %2").arg(modal->windowTitle(), text);
    gLastDismissed = text.isEmpty() ? modal->windowTitle() : modal->windowTitle() + QStringLiteral(": ") + text;
    modal->close();
    // A message box without an escape button, a progress dialog without
    // cancel or a wizard can refuse to close; rejecting ends them anyway.
    if (modal->isVisible()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
        }
    }
}
