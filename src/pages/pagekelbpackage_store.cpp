// The package page's store: the archive's packages, what the board holds,
// install, removal and the archive download.
#include "askuser.h"
#include "boardsession.h"
#include "displaypercentage.h"
#include "ktextbrowser.h"
#include "pagekelbpackage.h"
#include "themecolors.h"
#include "utility.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>

#include <cmath>

// Needs mStoreColumn to exist, since the finished box goes in at index 0, above whatever that
// column already holds. The two buttons are wired by explicit connects, so no slot has to match
// their object names. The label and the list are kept as members because reloadInstalled rewrites
// both.
void PageKelbPackage::buildInstalledPanel()
{
    auto *box = new QGroupBox(tr("On the board"), this);
    box->setObjectName(QStringLiteral("installedBox"));
    auto *column = new QVBoxLayout(box);
    mInstalledLabel = new QLabel(tr("Not connected"), box);
    mInstalledLabel->setObjectName(QStringLiteral("installedLabel"));
    mInstalledLabel->setWordWrap(true);
    column->addWidget(mInstalledLabel);
    mInstalledList = new QListWidget(box);
    mInstalledList->setObjectName(QStringLiteral("installedList"));
    mInstalledList->setMaximumHeight(140);
    column->addWidget(mInstalledList);
    auto *row = new QHBoxLayout();
    auto *refresh
        = new QPushButton(QIcon(Utility::getIcon(QStringLiteral("icons/Refresh-96.png"))), tr("Refresh"), box);
    refresh->setObjectName(QStringLiteral("refreshInstalledButton"));
    auto *remove = new QPushButton(QIcon(Utility::getIcon(QStringLiteral("icons/Delete-96.png"))), tr("Remove"), box);
    remove->setObjectName(QStringLiteral("removeInstalledButton"));
    row->addWidget(refresh);
    row->addWidget(remove);
    column->addLayout(row);
    mStoreColumn->insertWidget(0, box);
    connect(refresh, &QPushButton::clicked, this, &PageKelbPackage::reloadInstalled);
    connect(remove, &QPushButton::clicked, this, &PageKelbPackage::removeSelectedInstalled);
}

// Drops the archive copy and both caches before the lists are filled again. The caches are keyed
// by package name and QML text. A new archive can repeat that pair with another icon, and a new
// board can answer differently for it, so a cache that was kept would show outdated results.
void PageKelbPackage::reloadArchive()
{
    mArchive.clear();
    // The page refreshes on its own (when made, when a link opens or closes):
    // without a downloaded archive it just shows none, and the warning is
    // left to whoever asks for the packages.
    if (CodeLoader::packageArchiveLoaded()) {
        for (const QVariant &v : mLoader.reloadPackageArchive()) {
            mArchive.append(v.value<KelbPackage>());
        }
    }
    mArchiveIcons.clear();
    mShownOnBoard.clear();
    fillStoreLists();
}

// Rebuilds both lists from mArchive without reading the archive again, so it can run on each
// change of the filter text. An application must pass the name filter and the board check to be
// listed; a library needs to pass only the filter.
void PageKelbPackage::fillStoreLists()
{
    mApplicationList->clear();
    mLibraryList->clear();
    const QString filter = mFilterEdit->text();
    for (const KelbPackage &pkg : std::as_const(mArchive)) {
        if (!filter.isEmpty() && !pkg.name.contains(filter, Qt::CaseInsensitive)) {
            continue;
        }
        if (pkg.isLibrary) {
            auto *item = new QListWidgetItem(pkg.name);
            // The item carries the package as its data, so the selection slots read it back from
            // there. A row number would not do as an index into mArchive, because filtered entries
            // are skipped.
            item->setData(Qt::UserRole, QVariant::fromValue(pkg));
            mLibraryList->addItem(item);
            continue;
        }
        // The board's answer stays the same until the archive or the board
        // changes, and both reload.
        const QString key = pkg.name + QLatin1Char('\n') + pkg.pkgDescQml;
        // The line break in the key keeps its two parts apart: name "ab" with text "c" and name
        // "a" with text "bc" would otherwise share an entry. shouldShowPackage runs only on a
        // miss, so typing in the filter does not repeat the check for a package already answered.
        auto shown = mShownOnBoard.constFind(key);
        if (shown == mShownOnBoard.cend()) {
            shown = mShownOnBoard.insert(key, mLoader.shouldShowPackage(pkg));
        }
        if (!shown.value()) {
            continue;
        }
        // Each theme has its own icon bytes.
        const QString iconKey = key + (ThemeColors::isDarkMode() ? QLatin1Char('d') : QLatin1Char('l'));
        // The theme letter is part of the key, so the first fill after a theme switch misses here
        // and makes the other icon, while the earlier one stays cached for switching back.
        auto icon = mArchiveIcons.constFind(iconKey);
        if (icon == mArchiveIcons.cend()) {
            icon = mArchiveIcons.insert(iconKey, packageIcon(pkg));
        }
        auto *item = new QListWidgetItem(icon.value(), pkg.name);
        item->setData(Qt::UserRole, QVariant::fromValue(pkg));
        mApplicationList->addItem(item);
    }
    // The lists were emptied, so the former choice is no longer visible. Clearing loadOk makes the
    // Install button answer that no package is selected instead of installing one that the page no
    // longer shows.
    mPkg.loadOk = false;
    mStoreBrowser->clear();
    // Empty lists alone do not tell a missing archive from a filter that hides
    // everything: the browser beside them says which it is.
    if (!CodeLoader::packageArchiveLoaded()) {
        mStoreBrowser->setPlainText(tr("No package archive has been downloaded yet, so the store has nothing to "
                                       "list. Press \"Update Archive\" below to download it."));
    } else if (mArchive.isEmpty()) {
        mStoreBrowser->setPlainText(tr("The package archive holds no packages. Press \"Update Archive\" below to "
                                       "download it again."));
    } else if (mApplicationList->count() == 0 && mLibraryList->count() == 0 && !filter.isEmpty()) {
        mStoreBrowser->setPlainText(tr("No package name contains \"%1\".").arg(filter));
    }
}

// Tries SVG first, then the formats QImage can decode, and falls back to the stock package icon
// when the bytes are empty or neither reader accepts them.
QIcon PageKelbPackage::packageIcon(const KelbPackage &pkg)
{
    const QByteArray data = pkg.themeIcon();
    if (!data.isEmpty()) {
        // Only the first 256 bytes are looked at, trimmed so that white space before the opening
        // tag does not hide it.
        const QByteArray head = data.left(256).trimmed();
        if (head.startsWith("<svg") || head.startsWith("<?xml")) {
            QSvgRenderer svg(data);
            if (svg.isValid()) {
                QPixmap pixmap(kIconSide, kIconSide);
                // A new pixmap has undefined content, so without this fill the margins beside a
                // drawing that is not square could show garbage.
                pixmap.fill(Qt::transparent);
                QSize size = svg.defaultSize();
                // A drawing without a usable size fills the square. Any other is scaled to fit
                // with its proportions kept and then centred: 96 by 48 becomes 192 by 96, drawn at
                // x 0 and y (192 - 96) / 2 = 48.
                if (size.width() <= 0 || size.height() <= 0) {
                    size = QSize(kIconSide, kIconSide);
                }
                size.scale(kIconSide, kIconSide, Qt::KeepAspectRatio);
                QPainter painter(&pixmap);
                svg.render(&painter,
                           QRectF((kIconSide - size.width()) / 2.0, (kIconSide - size.height()) / 2.0, size.width(),
                                  size.height()));
                painter.end();
                return QIcon(pixmap);
            }
        }
        QImage image;
        if (image.loadFromData(data)) {
            return QIcon(QPixmap::fromImage(image));
        }
    }
    return QIcon(Utility::getIcon(QStringLiteral("icons/Package-96.png")));
}

// Makes pkg the one that on_installButton_clicked installs, by copying it into mPkg. A library
// replaces the earlier choice too, but turns the button off and says why in its tooltip; the next
// application undoes both.
void PageKelbPackage::selectStorePackage(const KelbPackage &pkg)
{
    mPkg = pkg;
    mStoreBrowser->setHtml(descriptionHtml(pkg.description));
    mInstallButton->setEnabled(!pkg.isLibrary);
    mInstallButton->setToolTip(pkg.isLibrary ? tr("This is a library, so it is not supposed to be installed. You can "
                                                  "use it from your own LispBM scripts without installing it.")
                                             : QString());
}

// Clearing the other list's selection makes that list report a null current item, and the null
// test in its slot ends the exchange there. Without the test the slot would read data through a
// null pointer. The library slot mirrors this one, so the two lists do not both keep a choice.
void PageKelbPackage::on_applicationList_currentItemChanged(QListWidgetItem *current, QListWidgetItem *)
{
    if (!current) {
        return;
    }
    selectStorePackage(current->data(Qt::UserRole).value<KelbPackage>());
    mLibraryList->setCurrentItem(nullptr);
}

void PageKelbPackage::on_libraryList_currentItemChanged(QListWidgetItem *current, QListWidgetItem *)
{
    if (!current) {
        return;
    }
    selectStorePackage(current->data(Qt::UserRole).value<KelbPackage>());
    mApplicationList->setCurrentItem(nullptr);
}

void PageKelbPackage::on_filterEdit_textChanged(const QString &)
{
    fillStoreLists();
}

// Checks the session, the link and the selection in that order, so the message names the first
// obstacle. Without a session there is nothing to show a message through, and the click does
// nothing. The dialog, timer and handlers below serve only the one installPackage call.
void PageKelbPackage::on_installButton_clicked()
{
    if (!mKelb) {
        return;
    }
    if (!mKelb->isPortConnected()) {
        mKelb->emitMessageDialog(tr("Install Package"), tr("Not Connected"), false, false);
        return;
    }
    if (!mPkg.loadOk) {
        mKelb->emitMessageDialog(tr("Install Package"), tr("No package selected."), false, false);
        return;
    }
    // A range of 0 to 0 shows a busy bar until the first progress signal brings a total. Auto
    // reset and auto close are off because reaching the maximum would otherwise hide the dialog
    // while the install is still going on.
    QProgressDialog dialog(tr("Writing..."), tr("Cancel"), 0, 0, this);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.show();
    bool cancelled = false;
    QTimer watch;
    // The timer is served when the event loop runs during the install. A cancelled dialog is
    // passed on to the loader as an abort, again on later ticks until the install returns. A
    // dialog hidden in some other way is brought back. The cancel test comes first because
    // cancelling hides the dialog as well.
    connect(&watch, &QTimer::timeout, this, [&]() {
        if (dialog.wasCanceled()) {
            cancelled = true;
            mLoader.abortDownloadUpload();
        } else if (dialog.isHidden()) {
            dialog.show();
        }
    });
    watch.start(100);
    const auto progress = connect(&mLoader, &CodeLoader::pkgInstallProgress, this, [&](qint64 bytes, qint64 total) {
        if (!cancelled && !dialog.wasCanceled()) {
            dialog.setMaximum(int(total));
            dialog.setValue(int(bytes));
        }
    });
    // Once the loader reports that stopping is no longer possible, the button is gone for the rest
    // of this install; a later true does not bring it back.
    const auto cancelable = connect(&mLoader, &CodeLoader::pkgInstallCancelable, this, [&](bool can) {
        if (!can && !cancelled && !dialog.wasCanceled()) {
            dialog.setCancelButton(nullptr);
        }
    });
    const bool ok = installPackage(mPkg);
    // The handlers hold dialog and cancelled by reference but are tied to the page and mLoader,
    // which both outlive this call. They must be disconnected before the locals go, or the next
    // install would reach into a dead stack frame.
    watch.stop();
    disconnect(progress);
    disconnect(cancelable);
    dialog.close();
    if (ok) {
        mKelb->emitMessageDialog(tr("Install Package"), tr("Installation Done!"), true, false);
    }
}

// Turns the loader's plan into one of three modes. InstallAdd stands without a question when the
// plan is not supported, or when the package fits with no clash and no legacy script. Returns
// false before anything is installed when the user declines or a clash rules the package out.
bool PageKelbPackage::installPackage(const KelbPackage &pkg)
{
    const QVariantMap plan = mLoader.pkgCheckInstall(pkg, false);
    int mode = CodeLoader::InstallAdd;
    AskUser *ask = AskUser::current();
    if (plan.value(QStringLiteral("supported")).toBool()) {
        const QString message = plan.value(QStringLiteral("message")).toString();
        // This test has to come before the general clash test: a clash with the old script alone
        // can be settled by replacing that script, while other clashes end in a refusal. The other
        // order would refuse both.
        if (plan.value(QStringLiteral("legacyClashesOnly")).toBool()) {
            if (ask->question(
                    this, AskUser::Icon::Question, tr("Install Package"),
                    message + QStringLiteral("\n\n")
                        + tr("Replace that script with %1? It then takes over the script's settings.").arg(pkg.name),
                    AskUser::Yes | AskUser::No)
                != AskUser::Yes) {
                return false;
            }
            mode = CodeLoader::InstallAddTakeLegacy;
        } else if (!plan.value(QStringLiteral("clashes")).toStringList().isEmpty()) {
            if (mKelb) {
                mKelb->emitMessageDialog(tr("Install Package"), message, false, false);
            }
            return false;
        } else if (plan.value(QStringLiteral("fits")).toBool() && plan.value(QStringLiteral("legacy")).toBool()) {
            const AskUser::Button b = ask->question(
                this, AskUser::Icon::Question, tr("Install Package"),
                tr("The board runs a script installed before it could hold several packages. Replace that script "
                   "with %1? It then takes over the script's settings. No keeps both.")
                    .arg(pkg.name),
                AskUser::Yes | AskUser::No | AskUser::Cancel);
            // Yes takes over the old script, No adds the package beside it, and any other answer
            // ends the install before the loader is called.
            if (b == AskUser::Yes) {
                mode = CodeLoader::InstallAddTakeLegacy;
            } else if (b == AskUser::No) {
                mode = CodeLoader::InstallAdd;
            } else {
                return false;
            }
        } else if (!plan.value(QStringLiteral("fits")).toBool()) {
            if (ask->question(this, AskUser::Icon::Question, tr("Install Package"),
                              message + QStringLiteral("\n\n") + tr("Erase everything installed and install it alone?"),
                              AskUser::Yes | AskUser::No)
                != AskUser::Yes) {
                return false;
            }
            mode = CodeLoader::InstallReplaceAll;
        }
    }
    const bool ok = mLoader.installUnpackedPackage(pkg, mode);
    if (!ok && mLoader.installWasCancelled() && mKelb) {
        mKelb->emitStatusMessage(tr("Installation cancelled, nothing was written to the board."), true);
    }
    // The list is read back after a failure or a cancel too, so it shows what the board reports
    // and not what was intended.
    reloadInstalled();
    return ok;
}

// With 2 packages, max 8 and codeFree 131000 the text is "2 of 8 packages, 127 kB free for code":
// the integer division rounds 127.9 down, so the line does not promise more space than there is.
QString PageKelbPackage::installedLabel(const QVariantMap &info)
{
    const QVariantList packages = info.value(QStringLiteral("packages")).toList();
    if (info.value(QStringLiteral("supported")).toBool()) {
        return tr("%1 of %2 packages, %3 kB free for code")
            .arg(packages.size())
            .arg(info.value(QStringLiteral("max")).toInt())
            .arg(info.value(QStringLiteral("codeFree")).toULongLong() / 1024);
    }
    return packages.isEmpty() ? tr("Nothing installed. This board holds one package.")
                              : tr("This board holds one package; installing replaces it.");
}

// Lists only the parts that apply. Label Demo, version 1.2, LispBM code, a page, settingsBase 10
// and settingsCount 5 give "Demo  (1.2, LispBM, page, settings 10-14)". An entry with a codeLen of
// 0 names no language.
QString PageKelbPackage::installedText(const QVariantMap &entry)
{
    QStringList parts;
    const QString version = entry.value(QStringLiteral("version")).toString();
    if (!version.isEmpty()) {
        parts << version;
    }
    if (entry.value(QStringLiteral("codeLen")).toULongLong() != 0) {
        parts << (entry.value(QStringLiteral("lua")).toBool() ? QStringLiteral("Lua") : QStringLiteral("LispBM"));
    }
    if (entry.value(QStringLiteral("hasQml")).toBool()) {
        parts << tr("page");
    }
    const qulonglong count = entry.value(QStringLiteral("settingsCount")).toULongLong();
    // The range includes its last number, hence the minus 1. With a count of 0 it would end before
    // it starts, and from base 0 the unsigned subtraction would wrap to a huge number, so the part
    // is left out.
    if (count != 0) {
        const qulonglong base = entry.value(QStringLiteral("settingsBase")).toULongLong();
        parts << tr("settings %1-%2").arg(base).arg(base + count - 1);
    }
    // Both values go into a single arg call, so a percent sequence inside a label is not taken for
    // a placeholder.
    return QStringLiteral("%1  (%2)")
        .arg(entry.value(QStringLiteral("label")).toString(), parts.join(QStringLiteral(", ")));
}

// Clears the list before the link is tested, so a lost link leaves no rows behind to be removed.
// mPkgInfo then keeps its former content; removeSelectedInstalled reads it only with a current row
// and a link.
void PageKelbPackage::reloadInstalled()
{
    mInstalledList->clear();
    if (!connected()) {
        mInstalledLabel->setText(tr("Not connected"));
        return;
    }
    mPkgInfo = mLoader.pkgInfo(1500);
    mInstalledLabel->setText(installedLabel(mPkgInfo));
    for (const QVariant &v : mPkgInfo.value(QStringLiteral("packages")).toList()) {
        const QVariantMap entry = v.toMap();
        auto *item = new QListWidgetItem(installedText(entry));
        // The first role holds the name that pkgRemove takes, the second the label that the
        // removal question shows. Swapping them would ask about one text and remove by the other.
        item->setData(Qt::UserRole, entry.value(QStringLiteral("name")));
        item->setData(Qt::UserRole + 1, entry.value(QStringLiteral("label")));
        mInstalledList->addItem(item);
    }
}

// The last pkgInfo answer decides the path: a board that holds several packages loses only the
// selected one, any other goes through uninstall, which asks its own question.
void PageKelbPackage::removeSelectedInstalled()
{
    QListWidgetItem *item = mInstalledList->currentItem();
    if (!item || !connected()) {
        return;
    }
    if (mPkgInfo.value(QStringLiteral("supported")).toBool()) {
        if (AskUser::current()->question(
                this, AskUser::Icon::Question, tr("Remove Package"),
                tr("Remove %1 from the board? The other packages stay.").arg(item->data(Qt::UserRole + 1).toString()),
                AskUser::Yes | AskUser::No)
            == AskUser::Yes) {
            mLoader.pkgRemove(item->data(Qt::UserRole).toString());
            reloadInstalled();
        }
        // An answer of No has to end here as well; falling through would go on to offer erasing
        // everything.
        return;
    }
    uninstall();
}

void PageKelbPackage::on_uninstallButton_clicked()
{
    if (!mKelb) {
        return;
    }
    if (!mKelb->isPortConnected()) {
        mKelb->emitMessageDialog(tr("Uninstall Package"), tr("Not Connected"), false, false);
        return;
    }
    uninstall();
}

// Leaves the link check to its callers, the Uninstall button and removeSelectedInstalled, which
// both make it first.
void PageKelbPackage::uninstall()
{
    // Everything the board runs goes: never without the user's word.
    if (AskUser::current()->question(this, AskUser::Icon::Warning, tr("Uninstall Package"),
                                     tr("This erases the script and the QML interface the board runs. Continue?"),
                                     AskUser::Yes | AskUser::No)
        != AskUser::Yes) {
        return;
    }
    // The null button text leaves out the cancel button, and the range of 0 to 0 gives a busy bar,
    // as the erase calls report no progress here.
    QProgressDialog dialog(tr("Erasing..."), QString(), 0, 0, this);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    mLoader.qmlErase(16);
    mLoader.lispErase(16);
    // The event loop runs during this wait, so the session can go away meanwhile; mKelb is tested
    // again before each later use.
    Utility::sleepWithEventLoop(500);
    if (mKelb) {
        mKelb->setFwRx(false);
    }
    dialog.close();
    reloadInstalled();
    if (mKelb) {
        mKelb->emitMessageDialog(tr("Uninstall Package"), tr("Uninstallation Done!"), true, false);
    }
}

// Clears what an earlier failure left behind, then downloads before the slot returns. The button
// stays off until then, so a second click handled meanwhile cannot start another download.
void PageKelbPackage::on_dlArchiveButton_clicked()
{
    mDlArchiveButton->setEnabled(false);
    mDlFailure->hide();
    mDlFailure->clear();
    mDisplayDl->setToolTip(QString());
    mDisplayDl->setText(QStringLiteral("Preparing download..."));
    const auto progress = connect(&mLoader, &CodeLoader::downloadProgress, this, [this](qint64 got, qint64 total) {
        mDisplayDl->setText(QStringLiteral("Downloading..."));
        // A server that names no total gets a moving bar, not a division by 0.
        if (total > 0) {
            // With a total, 512 of 2048 bytes gives 25. Without one, the bar moves one step for
            // each 16384 bytes and the remainder by 101 keeps it within 0 to 100, starting over
            // after 100.
            mDisplayDl->setValue(100.0 * double(got) / double(total));
        } else {
            mDisplayDl->setValue(double((got / 16384) % 101));
        }
    });
    const bool ok = mLoader.downloadPackageArchive();
    // Each click makes a new connection, so one left in place would update the bar twice on the
    // next download.
    disconnect(progress);
    if (ok) {
        mDisplayDl->setText(QStringLiteral("Download Finished"));
        if (mKelb) {
            mKelb->emitStatusMessage(QStringLiteral("Downloads OK"), true);
        }
    } else {
        // The reason is what tells a network that is down from a server
        // that refused: the whole line goes under the bar, which says only
        // that the download failed.
        const QString told = QStringLiteral("Download failed: %1. Check the network and press Update Archive again.")
                                 .arg(mLoader.lastDownloadFailure());
        mDisplayDl->setText(QStringLiteral("Download failed"));
        mDisplayDl->setToolTip(told);
        mDlFailure->setText(told);
        mDlFailure->show();
        if (mKelb) {
            mKelb->emitStatusMessage(told, false);
        }
    }
    mDlArchiveButton->setEnabled(true);
    // Runs after a failure too, so the lists and the hint in the browser match whatever archive is
    // there now.
    reloadArchive();
}
