/*
 * Builds the main window's pages from the rows of PageTable and keeps the page list, the page
 * stack, mPageRows, mPages and mPageStale aligned, so that one row number fits them all. Rows
 * flagged for later building start as an empty frame with a null entry in mPages. refreshPage
 * fills that frame once the row is selected, the link comes up, or a caller asks for the page.
 * Each late build runs connectWizards again, because the wizard actions depend on pages that may
 * not have existed before. Board settings decide which motor and app rows stay visible.
 */
#include "mainwindow.h"

#include "configparams.h"
#include "kelbinterface.h"
#include "pageappsettings.h"
#include "pagedebugprint.h"
#include "pagelistitem.h"
#include "pagemotorsettings.h"
#include "pagewelcome.h"
#include "setupwizardapp.h"
#include "setupwizardmotor.h"
#include "utility.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <algorithm>

namespace {

// Measured in addPageItem for an item's width hint. The slightly longer sample below sets the
// width of the whole left column.
const QString kRowSample = QStringLiteral("Welcome & Wizards++++++++++");
const QString kColumnSample = QStringLiteral("Welcome & Wizards++++++++++++");

}

// Can run again on a filled window. The list, the stack and the tables are emptied together, since
// a leftover entry in one of them would shift its row numbers against the others.
void MainWindow::reloadPages()
{
    ui->pageList->clear();
    while (ui->pageWidget->count() > 0) {
        QWidget *old = ui->pageWidget->widget(0);
        ui->pageWidget->removeWidget(old);
        // removeWidget takes the page out of the stack without deleting it. deleteLater waits for
        // the event loop, so a page that is still handling an event is not destroyed under it.
        old->deleteLater();
    }
    mPageNameIdList.clear();
    mPages.clear();
    mPageStale.clear();
    mPageDebugPrint = nullptr;

    mPageRows = PageTable::rows();
    const QString theme = Utility::getThemePath();
    for (const PageRow &row : std::as_const(mPageRows)) {
        // A configuration page builds a table row and an editor per
        // parameter: it waits in an empty frame until first shown.
        // Made in the page stack itself: a page moved there afterwards would
        // have the style sheet applied to every widget of it a second time.
        QWidget *page = nullptr;
        if (row.is(PageRow::BuiltOnShow) || row.is(PageRow::BuiltOnLink) || row.is(PageRow::BuiltAfterShow)) {
            auto *frame = new QWidget(ui->pageWidget);
            auto *layout = new QVBoxLayout(frame);
            layout->setContentsMargins(0, 0, 0, 0);
            ui->pageWidget->addWidget(frame);
        } else {
            page = row.create(ui->pageWidget, mKelb);
            ui->pageWidget->addWidget(page);
        }
        // Appended even while null: the entry holds the row's place, and the null is how
        // refreshPage recognises a page still to be built.
        mPages.append(page);
        mPageStale.append(false);
        // The console is picked up here only, from pages made at once. refreshPage does not set
        // mPageDebugPrint, so a console row with a late-build flag would leave it null.
        if (auto *console = qobject_cast<PageDebugPrint *>(page)) {
            mPageDebugPrint = console;
        }
        const QString name = row.is(PageRow::Untranslated)
            ? row.name
            : QCoreApplication::translate("MainWindow", row.name.toUtf8().constData());
        const bool header = row.is(PageRow::Header);
        addPageItem(name, theme + row.icon, row.groupIcon.isEmpty() ? QString() : theme + row.groupIcon, header,
                    !header);
        // The item has just been added, so its row is the count less one. Rows without a key can
        // still be found by name through pageRow.
        if (!row.key.isEmpty()) {
            mPageNameIdList.insert(row.key, ui->pageList->count() - 1);
        }
        if (row.is(PageRow::HiddenAtStart)) {
            ui->pageList->setRowHidden(ui->pageList->count() - 1, true);
        }
    }
    // UniqueConnection keeps a second reloadPages from connecting the same slots twice.
    connect(mKelb, &KelbInterface::hubFriendChanged, this, &MainWindow::hubFriendChanged, Qt::UniqueConnection);
    connect(mKelb, &KelbInterface::portConnectedChanged, this, &MainWindow::buildLinkPages, Qt::UniqueConnection);
    connectWizards();

    const QFontMetrics fm(font());
    const int h = int(fm.height() * 1.25);
    for (int i = 0; i < ui->pageList->count(); ++i) {
        QListWidgetItem *item = ui->pageList->item(i);
        // Replaces the height that addPageItem gave the item: a font height of 16 makes rows of
        // 20.
        item->setSizeHint(QSize(item->sizeHint().width(), h));
    }
    const int w = fm.horizontalAdvance(kColumnSample);
    ui->pageList->setMinimumWidth(w);
    ui->pageList->setMaximumWidth(w);
    ui->canList->setMinimumWidth(w);
    ui->canList->setMaximumWidth(w);
    ui->scanCanButton->setMaximumWidth(w);
    // The logo gives the page list its room: about three lines of text high,
    // so that the default window shows a useful part of the list.
    const int logoHeight = std::min(w * 42 / 100, fm.height() * 3);
    ui->pageLabel->setMaximumWidth(w);
    ui->pageLabel->setMaximumHeight(logoHeight);
    ui->pageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The CAN device list needs a few rows; the rest of the column is the
    // page list's.
    ui->canList->setMinimumHeight(h * 3);

    const qreal r = devicePixelRatioF();
    QPixmap logo = Utility::getIcon(MainWindowForm::logoPath());
    if (!logo.isNull()) {
        // Scaled in device pixels and then marked with the ratio, so the logo stays sharp at its
        // logical size. With w at 200 and a ratio of 2 it may be 400 pixels wide and still takes
        // 200 on screen.
        logo = logo.scaled(qRound(w * r), qRound(logoHeight * r), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        logo.setDevicePixelRatio(r);
        ui->pageLabel->setPixmap(logo);
    }

    ui->pageList->setCurrentRow(0);
    ui->pageList->setGridSize(QSize(int(w * 0.85), h));
    ui->pageWidget->setCurrentIndex(0);

    QPalette palette = ui->pageList->palette();
    palette.setColor(QPalette::Active, QPalette::Highlight,
                     Utility::getAppQColor(QStringLiteral("brightHighlightActive")));
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     Utility::getAppQColor(QStringLiteral("brightHighlightInactive")));
    ui->pageList->setPalette(palette);
}

// Hands the wizard launchers to the pages built so far and ties the menu actions to the welcome
// page. It runs after each late build, so it has to be repeatable.
void MainWindow::connectWizards()
{
    // Without dropping the earlier connections, one click on a menu action would start its wizard
    // once per past call.
    for (const QMetaObject::Connection &c : std::as_const(mWizardConnections)) {
        disconnect(c);
    }
    mWizardConnections.clear();

    SetupWizardLaunch launch;
    // The wizard lives on the stack, so execDialog must not return before the dialog is done with.
    launch.app = [this](QWidget *parent) {
        SetupWizardApp wizard(mKelb, parent);
        mDialogs.execDialog(&wizard);
    };
    launch.motor = [this](QWidget *parent) {
        SetupWizardMotor wizard(mKelb, parent);
        mDialogs.execDialog(&wizard);
    };
    PageWelcome *welcome = nullptr;
    PageMotorSettings *motor = nullptr;
    for (QWidget *page : std::as_const(mPages)) {
        // The first welcome page and the first motor page found are kept, while each
        // PageAppSettings page gets the launchers. Null entries pass through, as qobject_cast
        // gives null for null.
        welcome = welcome ? welcome : qobject_cast<PageWelcome *>(page);
        motor = motor ? motor : qobject_cast<PageMotorSettings *>(page);
        if (auto *app = qobject_cast<PageAppSettings *>(page)) {
            app->setSetupWizards(launch);
        }
    }
    if (welcome) {
        welcome->setSetupWizards(launch);
    }
    if (!welcome) {
        return;
    }
    const QList<QPair<QAction *, void (PageWelcome::*)()>> wizards{
        {ui->actionAutoSetupFOC, &PageWelcome::startSetupWizardFocQml},
        {ui->actionMotorSetupWizard, &PageWelcome::startSetupWizardMotor},
        {ui->actionAppSetupWizard, &PageWelcome::startSetupWizardApp},
        {ui->actionSetupMotorsFOCQuick, &PageWelcome::startSetupWizardFocSimple},
    };
    for (const auto &[action, slot] : wizards) {
        mWizardConnections.append(connect(action, &QAction::triggered, welcome, slot));
    }
    // The motor page may be built later than the welcome page; the connectWizards call in
    // refreshPage then adds this link.
    if (motor) {
        mWizardConnections.append(
            connect(motor, &PageMotorSettings::startFocWizard, welcome, &PageWelcome::startSetupWizardFocQml));
    }
}

void MainWindow::addPageItem(const QString &name, const QString &icon, const QString &groupIcon, bool bold,
                             bool indented)
{
    const QFontMetrics fm(font());
    auto *item = new QListWidgetItem();
    item->setSizeHint(QSize(fm.horizontalAdvance(kRowSample), fm.height()));
    ui->pageList->addItem(item);
    auto *widget = new PageListItem(name, icon, groupIcon, this);
    widget->setBold(bold);
    widget->setIndented(indented);
    ui->pageList->setItemWidget(item, widget);
}

int MainWindow::pageRowForKey(const QString &key, int defaultRow) const
{
    return mPageNameIdList.value(key, defaultRow);
}

PageListItem *MainWindow::pageItem(int row) const
{
    QListWidgetItem *item = ui->pageList->item(row);
    return item ? qobject_cast<PageListItem *>(ui->pageList->itemWidget(item)) : nullptr;
}

// Tries the key first, then the names as they stand in the table, before translation. The first
// match ends the loop, and -1 means neither fitted.
int MainWindow::pageRow(const QString &keyOrName) const
{
    int row = mPageNameIdList.value(keyOrName, -1);
    for (int i = 0; row < 0 && i < mPageRows.size(); ++i) {
        if (mPageRows[i].name == keyOrName) {
            row = i;
        }
    }
    return row;
}

// Builds the page if it is still waiting, or reloads it if stale. Use builtPage to look at a page
// without causing either.
QWidget *MainWindow::page(const QString &keyOrName)
{
    return refreshPage(pageRow(keyOrName));
}

QWidget *MainWindow::builtPage(const QString &keyOrName) const
{
    const int row = pageRow(keyOrName);
    return row >= 0 && row < mPages.size() ? mPages[row] : nullptr;
}

void MainWindow::buildAllPages()
{
    for (int row = 0; row < mPages.size(); ++row) {
        refreshPage(row);
    }
}

// Tests the link itself, so a change to disconnected builds nothing.
void MainWindow::buildLinkPages()
{
    if (!mKelb->isPortConnected()) {
        return;
    }
    for (int row = 0; row < mPages.size(); ++row) {
        if (!mPages[row] && mPageRows[row].is(PageRow::BuiltOnLink)) {
            refreshPage(row);
        }
    }
}

void MainWindow::buildPagesAfterShow()
{
    for (int row = 0; row < mPages.size(); ++row) {
        if (!mPages[row] && mPageRows[row].is(PageRow::BuiltAfterShow)) {
            refreshPage(row);
        }
    }
}

// The one place where waiting pages are built and stale ones reloaded. A row out of range gives
// null, which lets page() pass on the -1 of a failed lookup.
QWidget *MainWindow::refreshPage(int row)
{
    if (row < 0 || row >= mPages.size()) {
        return nullptr;
    }
    if (!mPages[row]) {
        QWidget *frame = ui->pageWidget->widget(row);
        QWidget *page = mPageRows[row].create(frame, mKelb);
        frame->layout()->addWidget(page);
        // The frame may already be on screen, and a child created after its parent was shown does
        // not appear by itself.
        page->show();
        // Stored before connectWizards, which finds the pages by walking mPages.
        mPages[row] = page;
        mPageStale[row] = false;
        connectWizards();
    } else if (mPageStale[row]) {
        // Cleared before the reload, so a nested call for the same row does not start a second
        // one.
        mPageStale[row] = false;
        if (mPageRows[row].reloadParams) {
            mPageRows[row].reloadParams(mPages[row]);
        }
    }
    return mPages[row];
}

void MainWindow::setRowHidden(const QString &key, bool hidden)
{
    ui->pageList->setRowHidden(pageRowForKey(key), hidden);
}

// For other hardware types the rows stay as they are. With motor_type 2, motor_foc is shown and
// the other three rows are hidden.
void MainWindow::updateMotorTypePages()
{
    if (mKelb->getLastFwRxParams().hwType != HW_TYPE_KELB) {
        return;
    }
    const int t = mKelb->mcConfig()->getParamEnum(QStringLiteral("motor_type"));
    setRowHidden(QStringLiteral("motor_bldc"), t != 0);
    setRowHidden(QStringLiteral("motor_dc"), t != 1);
    setRowHidden(QStringLiteral("motor_foc"), t != 2);
    setRowHidden(QStringLiteral("motor_gpdrive"), t != 3);
}

void MainWindow::updateAppTypePages()
{
    if (mKelb->getLastFwRxParams().hwType != HW_TYPE_KELB) {
        return;
    }
    const int a = mKelb->appConfig()->getParamEnum(QStringLiteral("app_to_use"));
    // Lists the app_to_use values for which each row is visible. Value 8 shows all but app_pas;
    // value 10 shows app_adc and app_pas.
    const struct
    {
        const char *key;
        QList<int> shownFor;
    } rules[] = {
        {"app_ppm", {1, 4, 8}},     {"app_adc", {2, 5, 8, 10}},
        {"app_uart", {3, 4, 5, 8}}, {"app_kelbremote", {0, 3, 6, 7, 8}},
        {"app_pas", {9, 10}},
    };
    for (const auto &rule : rules) {
        setRowHidden(QString::fromLatin1(rule.key), !rule.shownFor.contains(a));
    }
}

// Compares with the name held by the list item, whereas pageRow searches the table. An unknown
// name leaves the selection alone.
void MainWindow::showPage(const QString &name)
{
    for (int row = 0; row < ui->pageList->count(); ++row) {
        PageListItem *item = pageItem(row);
        if (item && item->name() == name) {
            ui->pageList->setCurrentRow(row);
            return;
        }
    }
}

void MainWindow::on_pageList_currentRowChanged(int currentRow)
{
    if (currentRow >= 0) {
        // Built before the stack switches, so the user does not see the empty frame. A cleared
        // list reports row -1, which is ignored.
        refreshPage(currentRow);
        ui->pageWidget->setCurrentIndex(currentRow);
    }
}
