/*
 * Tells the user about new releases and what changed, and carries an accepted update through
 * download and restart. on_actionCheckForUpdates_triggered marks a check as manual, and
 * appUpdateChecked then reports failure or "nothing newer" for such checks only. showAppUpdate
 * presents a release and passes a yes to installAppUpdate, which waits for mSelfUpdate to finish.
 * The functions in mDialogs stand between this code and the dialogs, the browser and the new
 * process, so they can be replaced.
 */
#include "mainwindow.h"

#include "kelbinterface.h"
#include "selfupdate.h"
#include "signalwait.h"
#include "updatecheck.h"
#include "utility.h"

#include <QtCore/QUrl>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>

namespace {

QString releasesHost()
{
    return QUrl(UpdateCheck::releasesBaseUrl()).host();
}

}

// Returns true only for Update Now. The other buttons, Escape and closing the window all give
// false.
bool showUpdateDialog(QWidget *parent, const QString &title, const QString &text, const QString &changesHtml,
                      const QString &pageUrl, bool offerUpdate, const std::function<void(const QUrl &)> &openUrl)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    if (!changesHtml.isEmpty()) {
        auto *browser = new QTextBrowser(&dialog);
        browser->setObjectName(QStringLiteral("appChangesBrowser"));
        browser->setOpenExternalLinks(true);
        browser->setHtml(changesHtml);
        browser->setMinimumSize(560, 320);
        layout->addWidget(browser);
    }
    auto *box = new QDialogButtonBox(&dialog);
    QPushButton *updateNow = nullptr;
    QPushButton *openPage = nullptr;
    if (offerUpdate) {
        updateNow = box->addButton(MainWindow::tr("Update Now"), QDialogButtonBox::AcceptRole);
        updateNow->setDefault(true);
    }
    if (!pageUrl.isEmpty()) {
        // Shares AcceptRole with Update Now, so the dialog's result cannot tell the two apart; the
        // clicked button is remembered for that.
        openPage = box->addButton(MainWindow::tr("Open the Releases Page"), QDialogButtonBox::AcceptRole);
    }
    // Without a page to open, the dialog is a plain notice and gets Ok instead of Close.
    box->addButton(pageUrl.isEmpty() ? QDialogButtonBox::Ok : QDialogButtonBox::Close);
    QAbstractButton *clicked = nullptr;
    // The button box emits clicked before accepted or rejected, so the pointer is set by the time
    // exec returns. It stays null if no button was used.
    QObject::connect(box, &QDialogButtonBox::clicked, &dialog, [&clicked](QAbstractButton *b) { clicked = b; });
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    dialog.exec();
    // Opened after the dialog has closed. The buttons belong to the dialog, which lives until the
    // function returns, so comparing the pointers here is valid.
    if (openPage && clicked == openPage) {
        openUrl(QUrl(pageUrl));
    }
    return updateNow && clicked == updateNow;
}

void MainWindow::on_actionCheckForUpdates_triggered()
{
    // Set before the check starts, so that even an immediate result counts as manual.
    mManualUpdateCheck = true;
    mKelb->checkAppUpdate(true);
}

void MainWindow::appUpdateChecked(bool ok, bool newer, QString release)
{
    Q_UNUSED(release)
    if (!mManualUpdateCheck) {
        return;
    }
    // Used up by one result: a later automatic check stays quiet unless the menu is used again. A
    // newer release shows nothing here.
    mManualUpdateCheck = false;
    if (!ok) {
        ask(AskUser::Icon::Warning, tr("Fernwick Tool Updates"),
            tr("Could not reach ") + releasesHost() + tr(" to check."), AskUser::Ok);
    } else if (!newer) {
        ask(AskUser::Icon::Information, tr("Fernwick Tool Updates"),
            tr("This is the newest Fernwick Tool on the ") + mKelb->updateChannel() + tr(" channel."), AskUser::Ok);
    }
}

void MainWindow::showAppUpdate(QString release, QString pageUrl, QString changesHtml)
{
    // Asked once, so that the text and the Update Now button agree.
    const bool canUpdate = mSelfUpdate->canUpdate();
    QString text = tr("A newer Fernwick Tool is out: ") + release + QStringLiteral(".");
    text += canUpdate ? tr(" Update Now downloads it, checks its signature and replaces this one; or get it from "
                           "the releases page.")
                      : tr(" Its download is on the releases page.");
    if (!changesHtml.isEmpty()) {
        text += tr(" What changed since this build:");
    }
    text += tr("\n\nThis notice comes once per release; Help > Check for Fernwick Tool Updates asks again.");
    // updateNotice, when set, replaces the built-in dialog and must likewise return true only to
    // start the update.
    const bool chosen = mDialogs.updateNotice
        ? mDialogs.updateNotice(this, tr("Fernwick Tool Updates"), text, changesHtml, pageUrl, canUpdate)
        : showUpdateDialog(this, tr("Fernwick Tool Updates"), text, changesHtml, pageUrl, canUpdate, mDialogs.openUrl);
    if (chosen) {
        installAppUpdate(release, pageUrl);
    }
}

void MainWindow::showWhatsNew(QString changesHtml)
{
    const QString text
        = tr("This is ") + Utility::versionText() + tr(". What changed since the build that ran here before:");
    // With no page and no update offered there is nothing to choose, so the result is ignored.
    if (mDialogs.updateNotice) {
        mDialogs.updateNotice(this, tr("What's New in Fernwick Tool"), text, changesHtml, QString(), false);
    } else {
        showUpdateDialog(this, tr("What's New in Fernwick Tool"), text, changesHtml, QString(), false,
                         mDialogs.openUrl);
    }
}

// Blocks its caller until the update has finished, failed or been cancelled, while the progress
// dialog follows the download.
void MainWindow::installAppUpdate(QString release, QString pageUrl)
{
    // Minimum and maximum of 0 show a busy bar until a total size is known.
    QProgressDialog dialog(tr("Downloading Fernwick Tool ") + release + QStringLiteral("..."), tr("Cancel"), 0, 0,
                           this);
    dialog.setWindowTitle(tr("Fernwick Tool Updates"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.show();

    bool ok = false;
    QString error;
    const auto progress
        = connect(mSelfUpdate, &SelfUpdate::progress, &dialog, [&dialog](qlonglong got, qlonglong total) {
              if (total > 0) {
                  // Counted in units of 1024 bytes to keep large sizes within int: 52428800 bytes
                  // become 51200. A total of 0 or less leaves the busy bar.
                  dialog.setMaximum(int(total / 1024));
                  dialog.setValue(int(got / 1024));
              }
          });
    connect(&dialog, &QProgressDialog::canceled, mSelfUpdate, &SelfUpdate::cancel);
    // Cancel is the bound of this wait: the update ends with finished either way.
    SignalWait::waitFor(
        mSelfUpdate, &SelfUpdate::finished, SignalWait::kNoTimeout,
        [&](bool success, const QString &text) {
            // Keeps the outcome for after the wait, and true ends it. The start is handed to the
            // wait below, since a finished signal sent before anyone listens would be lost.
            ok = success;
            error = text;
            return true;
        },
        [this, &release]() { mSelfUpdate->start(release, mKelb->offeredReleaseChannel()); });
    disconnect(progress);
    dialog.close();

    // This exact text marks the user's own cancel, which needs no message; other errors are shown.
    if (!ok && error == QLatin1String("cancelled")) {
        return;
    }
    if (!ok) {
        const auto answer = ask(AskUser::Icon::Warning, tr("Fernwick Tool Updates"),
                                tr("Not updated: ") + error
                                    + tr(". Nothing was changed. Open the releases page to download it by hand?"),
                                AskUser::Open | AskUser::Close);
        if (answer == AskUser::Open) {
            mDialogs.openUrl(QUrl(pageUrl));
        }
        return;
    }
    if (ask(AskUser::Icon::Question, tr("Fernwick Tool Updates"),
            tr("Updated to ") + release + tr(". Restart Fernwick Tool now?"), AskUser::Yes | AskUser::No)
        == AskUser::Yes) {
        // The window closes only if the new process was started; otherwise the running program
        // stays open.
        if (mDialogs.startDetached(mSelfUpdate->exePath(), {})) {
            close();
        }
    }
}
