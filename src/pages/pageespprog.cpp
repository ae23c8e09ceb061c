/*
 * Writes firmware to ESP32 boards, either over USB through mFlasher or as an application upload
 * through mKelb. Firmware comes from the list of included boards or from three files picked on the
 * Custom tab, and both flash slots choose between them by the current tab. A 50 ms timer keeps the
 * buttons in step with the connection, but it only switches the flash and erase buttons off;
 * connecting or finishing an operation switches them on. mFlasherBusy marks a flash or erase
 * started here, and mUploadOngoing follows the status reports from mKelb.
 */
#include "pageespprog.h"

#include "askuser.h"
#include "datatypes.h"
#include "displaypercentage.h"
#include "fwhelper.h"
#include "kelbinterface.h"
#include "utility.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QResource>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

namespace {

// One folder per chip, each with one folder per board. on_serialConnectButton_clicked spells out
// the same root, so a change has to be made in both places.
const QString kEspRoot = QStringLiteral("://res/firmwares_esp");
// Keys under which the custom paths survive a restart; renaming one makes the page forget the
// stored path.
const char *const kBlKey = "pageespprog/lastcustomblfile";
const char *const kPartKey = "pageespprog/lastcustompartfile";
const char *const kAppKey = "pageespprog/lastcustomappfile";

// The object name is more than a label: connectSlotsByName uses it to find the slot for a button.
template <typename W> W *named(QWidget *parent, const char *name)
{
    auto *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The number is shown in hexadecimal and the "0x" comes from the prefix. The limit 9999999 is
// decimal, which is 0x98967F, and it is set before the value because the default maximum of 99
// would cut an offset such as 0x8000.
QSpinBox *offsetBox(QWidget *parent, const char *name, const QString &prefix, int value)
{
    auto *box = named<QSpinBox>(parent, name);
    box->setDisplayIntegerBase(16);
    box->setRange(0, 9999999);
    box->setPrefix(prefix);
    box->setValue(value);
    return box;
}

}

PageEspProg::PageEspProg(QWidget *parent)
    : QWidget(parent)
    , ui(new PageEspProgForm)
{
    // Has to come first: it creates the layout and every widget that the following lines reach
    // through ui.
    buildForm();
    layout()->setContentsMargins(0, 0, 0, 0);

    const QIcon folder(Utility::getIcon(QStringLiteral("icons/Open Folder-96.png")));
    ui->blChooseButton->setIcon(folder);
    ui->partChooseButton->setIcon(folder);
    ui->appChooseButton->setIcon(folder);
    const QIcon download(Utility::getIcon(QStringLiteral("icons/Download-96.png")));
    ui->flashButton->setIcon(download);
    ui->flashBlButton->setIcon(download);
    ui->serialConnectButton->setIcon(Utility::getIcon(QStringLiteral("icons/Connected-96.png")));
    ui->serialDisconnectButton->setIcon(Utility::getIcon(QStringLiteral("icons/Disconnected-96.png")));
    ui->serialRefreshButton->setIcon(Utility::getIcon(QStringLiteral("icons/Refresh-96.png")));

    // A key that was never saved leaves its field empty.
    QSettings set;
    if (set.contains(QString::fromLatin1(kBlKey))) {
        ui->blEdit->setText(set.value(QString::fromLatin1(kBlKey)).toString());
    }
    if (set.contains(QString::fromLatin1(kPartKey))) {
        ui->partEdit->setText(set.value(QString::fromLatin1(kPartKey)).toString());
    }
    if (set.contains(QString::fromLatin1(kAppKey))) {
        ui->appEdit->setText(set.value(QString::fromLatin1(kAppKey)).toString());
    }

    mTimer = new QTimer(this);
    connect(mTimer, &QTimer::timeout, this, &PageEspProg::timerSlot);
    // Polls the connection state 20 times a second, so the buttons follow within 50 ms when a
    // board comes or goes.
    mTimer->start(50);

    // Progress arrives as a fraction and is shown in percent, so 0.5 becomes 50.
    connect(&mFlasher, &Esp32Flash::flashProgress, this,
            [this](double prog) { ui->progWidget->setValue(prog * 100.0); });
    connect(&mFlasher, &Esp32Flash::stateUpdate, this, [this](const QString &text) { ui->progWidget->setText(text); });

    mUploadOngoing = false;
    reloadFwList();
    // Connects the on_..._clicked slots to the child widgets of the same name, so it must run
    // after buildForm. Renaming a widget or a slot alone breaks the link without a compile error.
    QMetaObject::connectSlotsByName(this);
}

// The paths are saved while ui can still be read. The widgets themselves are children of the page
// and go with it.
PageEspProg::~PageEspProg()
{
    saveStateToSettings();
    delete ui;
}

// Creates the three groups of the page and stores in ui the widgets that the rest of the class
// needs.
void PageEspProg::buildForm()
{
    auto *top = new QVBoxLayout(this);

    auto *connGroup = new QGroupBox(tr("Connection"), this);
    auto *connRow = new QHBoxLayout(connGroup);
    connRow->addWidget(new QLabel(tr("Port"), connGroup));
    ui->serialPortBox = named<QComboBox>(connGroup, "serialPortBox");
    ui->serialPortBox->setToolTip(tr("Serial port"));
    ui->serialRefreshButton = named<QPushButton>(connGroup, "serialRefreshButton");
    ui->serialRefreshButton->setToolTip(tr("Refresh serial port list"));
    ui->serialDisconnectButton = named<QPushButton>(connGroup, "serialDisconnectButton");
    ui->serialDisconnectButton->setToolTip(tr("Disconnect"));
    ui->serialConnectButton = named<QPushButton>(connGroup, "serialConnectButton");
    ui->serialConnectButton->setToolTip(tr("Connect"));
    connRow->addWidget(ui->serialPortBox, 1);
    connRow->addWidget(ui->serialRefreshButton);
    connRow->addWidget(ui->serialDisconnectButton);
    connRow->addWidget(ui->serialConnectButton);
    top->addWidget(connGroup);

    ui->tabWidget = named<QTabWidget>(this, "tabWidget");
    auto *included = new QWidget(ui->tabWidget);
    auto *incLayout = new QVBoxLayout(included);
    ui->fwList = named<QListWidget>(included, "fwList");
    incLayout->addWidget(ui->fwList);
    ui->tabWidget->addTab(included, tr("Included"));
    auto *custom = new QWidget(ui->tabWidget);
    auto *customLayout = new QGridLayout(custom);
    const QList<QPair<const char *, QString>> rows
        = {{"bl", tr("Bootloader")}, {"part", tr("Partition Table")}, {"app", tr("Application")}};
    // Pointers to the ui fields let one loop create all three rows; both arrays must keep the
    // order of rows.
    QLineEdit **edits[3] = {&ui->blEdit, &ui->partEdit, &ui->appEdit};
    QPushButton **chooses[3] = {&ui->blChooseButton, &ui->partChooseButton, &ui->appChooseButton};
    for (int i = 0; i < 3; i++) {
        customLayout->addWidget(new QLabel(rows[i].second, custom), i, 0);
        // The prefix builds the object names: "bl" gives "blEdit" and "blChooseButton", and the
        // latter leads to on_blChooseButton_clicked.
        const QByteArray base(rows[i].first);
        *edits[i] = named<QLineEdit>(custom, QByteArray(base + "Edit").constData());
        *chooses[i] = named<QPushButton>(custom, QByteArray(base + "ChooseButton").constData());
        (*chooses[i])->setToolTip(tr("Choose file..."));
        customLayout->addWidget(*edits[i], i, 1);
        customLayout->addWidget(*chooses[i], i, 2);
    }
    // The empty fourth row takes the spare height, which keeps the three file rows together at the
    // top.
    customLayout->setRowStretch(3, 1);
    // Being added second gives this tab index 1, the number both flash slots compare with. Another
    // tab order would make them read the wrong source.
    ui->tabWidget->addTab(custom, tr("Custom"));
    ui->tabWidget->setCurrentIndex(0);
    top->addWidget(ui->tabWidget, 1);

    auto *flashGroup = new QGroupBox(tr("Flash"), this);
    auto *flashLayout = new QGridLayout(flashGroup);
    ui->progWidget = named<DisplayPercentage>(flashGroup, "progWidget");
    ui->progWidget->setMinimumHeight(30);
    ui->cancelButton = named<QPushButton>(flashGroup, "cancelButton");
    ui->cancelButton->setText(tr("Cancel"));
    ui->flashButton = named<QPushButton>(flashGroup, "flashButton");
    ui->flashButton->setText(tr("Flash using USB"));
    ui->flashBlButton = named<QPushButton>(flashGroup, "flashBlButton");
    ui->flashBlButton->setText(tr("Flash using Bootloader"));
    ui->flashBlButton->setToolTip(
        tr("Flash using the bootloader. Requires that the kelb-firmware already is present."));
    ui->eraseLispButton = named<QPushButton>(flashGroup, "eraseLispButton");
    ui->eraseLispButton->setText(tr("Erase LispBM"));
    ui->eraseQmlButton = named<QPushButton>(flashGroup, "eraseQmlButton");
    ui->eraseQmlButton->setText(tr("Erase QML"));
    ui->partOffsetBox = offsetBox(flashGroup, "partOffsetBox", tr("Partition Table: 0x"), 0x8000);
    ui->appOffsetBox = offsetBox(flashGroup, "appOffsetBox", tr("App: 0x"), 0x20000);
    // The LispBM area begins here and its erase covers 0x80000 bytes, so it ends at 0x340000 +
    // 0x80000 = 0x3C0000, exactly where the default QML area starts.
    ui->lispOffsetBox = offsetBox(flashGroup, "lispOffsetBox", tr("LispBM: 0x"), 0x340000);
    ui->qmlOffsetBox = offsetBox(flashGroup, "qmlOffsetBox", tr("Qml: 0x"), 0x3C0000);
    flashLayout->addWidget(ui->progWidget, 0, 0, 1, 4);
    flashLayout->addWidget(ui->partOffsetBox, 1, 0);
    flashLayout->addWidget(ui->appOffsetBox, 1, 1);
    flashLayout->addWidget(ui->lispOffsetBox, 1, 2);
    flashLayout->addWidget(ui->qmlOffsetBox, 1, 3);
    flashLayout->addWidget(ui->cancelButton, 2, 0);
    flashLayout->addWidget(ui->flashButton, 2, 1);
    flashLayout->addWidget(ui->flashBlButton, 2, 2);
    flashLayout->addWidget(ui->eraseLispButton, 3, 1);
    flashLayout->addWidget(ui->eraseQmlButton, 3, 2);
    top->addWidget(flashGroup);
}

// Null is accepted and leaves the page without uploads and port listing; the slots that need mKelb
// test for it. Call it once per interface, since each call adds another connection.
void PageEspProg::setKelb(KelbInterface *kelb)
{
    mKelb = kelb;
    if (!mKelb) {
        return;
    }
    connect(mKelb, &KelbInterface::fwUploadStatus, this, [this](const QString &status, double progress, bool ongoing) {
        // timerSlot reads this flag to keep the bootloader button off while an upload runs.
        mUploadOngoing = ongoing;
        ui->progWidget->setValue(progress * 100.0);
        ui->progWidget->setText(status);
    });
    // The port list comes from mKelb, so this is the first moment at which it can be filled.
    on_serialRefreshButton_clicked();
}

void PageEspProg::saveStateToSettings()
{
    QSettings set;
    set.setValue(QString::fromLatin1(kBlKey), ui->blEdit->text());
    set.setValue(QString::fromLatin1(kPartKey), ui->partEdit->text());
    set.setValue(QString::fromLatin1(kAppKey), ui->appEdit->text());
}

// The archive is unregistered and registered again so that a file replaced on disk is picked up.
// If it does not exist, the registered resources stay as they are.
void PageEspProg::reloadEspArchive()
{
    const QString rcc = FwHelper::esp32ArchivePath();
    if (QFileInfo::exists(rcc)) {
        QResource::unregisterResource(rcc, QString());
        QResource::registerResource(rcc, QString());
    }
}

// Lists the boards of all chips, for the time when no chip is known: at start-up and after a
// disconnect.
void PageEspProg::reloadFwList()
{
    reloadEspArchive();
    ui->fwList->clear();
    const QFileInfoList chips
        = QDir(kEspRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &chip : chips) {
        addBoardFolders(chip.absoluteFilePath());
    }
}

// Narrows the list to one chip after a successful connection and enables the flash and erase
// buttons, which timerSlot never does.
void PageEspProg::listChipFw(const QString &chipFolder)
{
    reloadEspArchive();
    ui->fwList->clear();
    addBoardFolders(chipFolder);
    ui->flashButton->setEnabled(true);
    ui->eraseLispButton->setEnabled(true);
    ui->eraseQmlButton->setEnabled(true);
}

void PageEspProg::addBoardFolders(const QString &chipFolder)
{
    const QFileInfoList boards = QDir(chipFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &b : boards) {
        const QString p = b.absoluteFilePath();
        // A board is listed only if all three images are present, because on_flashButton_clicked
        // later builds these paths without checking the folder again.
        if (QFileInfo::exists(p + QStringLiteral("/kelb_vorarir.bin"))
            && QFileInfo::exists(p + QStringLiteral("/bootloader.bin"))
            && QFileInfo::exists(p + QStringLiteral("/partition-table.bin"))) {
            addListEntry(b.fileName(), b.canonicalFilePath(), QStringLiteral("kelb_vorarir.bin"));
            // The Lua build is a second entry for the same folder, so a board named "x" can appear
            // as "x" and "x (Lua)" with just the application file differing.
            if (QFileInfo::exists(p + QStringLiteral("/kelb_vorarir_lua.bin"))) {
                addListEntry(b.fileName() + QStringLiteral(" (Lua)"), b.canonicalFilePath(),
                             QStringLiteral("kelb_vorarir_lua.bin"));
            }
        }
    }
}

void PageEspProg::addListEntry(const QString &text, const QString &folder, const QString &appFile)
{
    // Passing the list as parent inserts the item and hands over its ownership.
    auto *item = new QListWidgetItem(text, ui->fwList);
    // The folder sits in UserRole and the application's file name in UserRole + 1; both flash
    // slots join them to a path.
    item->setData(Qt::UserRole, folder);
    item->setData(Qt::UserRole + 1, appFile);
}

void PageEspProg::on_serialRefreshButton_clicked()
{
    if (!mKelb) {
        return;
    }
    ui->serialPortBox->clear();
    for (const QVariant &v : mKelb->listSerialPorts()) {
        const auto info = v.value<KSerialInfo_t>();
        // The user sees the name, while the system path travels as item data and is what
        // on_serialConnectButton_clicked hands to the flasher.
        ui->serialPortBox->addItem(info.name, info.systemPath);
    }
    ui->serialPortBox->setCurrentIndex(0);
}

// Connects, asks the chip for its name and shows the matching firmware. Each failing step returns
// early and leaves the list as it was.
void PageEspProg::on_serialConnectButton_clicked()
{
    if (Esp32Flash::isBusy()) {
        return;
    }
    if (!mFlasher.connectEsp(ui->serialPortBox->currentData().toString())) {
        return;
    }
    const QString name = Esp32Flash::getTargetName();
    if (name.isEmpty()) {
        return;
    }
    // Lower case without hyphens gives the folder name: "ESP32-C3" becomes "esp32c3".
    listChipFw(QStringLiteral("://res/firmwares_esp/") + name.toLower().remove(QLatin1Char('-')));
}

void PageEspProg::on_serialDisconnectButton_clicked()
{
    if (Esp32Flash::isBusy()) {
        return;
    }
    mFlasher.disconnectEsp();
    // With no chip connected the boards of every chip are offered again.
    reloadFwList();
}

void PageEspProg::timerSlot()
{
    const bool connected = Esp32Flash::isEspConnected();
    // The flag covers a whole sequence started here, including the gaps between two images, while
    // isBusy reports the flasher's own state.
    const bool busy = mFlasherBusy || Esp32Flash::isBusy();
    ui->serialConnectButton->setEnabled(!connected && !busy);
    ui->serialDisconnectButton->setEnabled(connected && !busy);
    // An upload through mKelb needs its port open, no chip held by the USB flasher and no upload
    // already under way.
    ui->flashBlButton->setEnabled(mKelb && mKelb->isPortConnected() && !connected && !mUploadOngoing);
    // Switches off only. Turning the buttons on here would enable them before listChipFw has
    // narrowed the list to the connected chip.
    if (!connected || busy) {
        setFlasherButtonsEnabled(false);
    }
}

void PageEspProg::setFlasherButtonsEnabled(bool enabled)
{
    ui->flashButton->setEnabled(enabled);
    ui->eraseLispButton->setEnabled(enabled);
    ui->eraseQmlButton->setEnabled(enabled);
}

// Resolves the three paths, opens all the files, then writes bootloader, partition table and
// application in that order.
void PageEspProg::on_flashButton_clicked()
{
    QString blPath;
    QString partPath;
    QString appPath;
    if (ui->tabWidget->currentIndex() == 1) {
        blPath = ui->blEdit->text();
        partPath = ui->partEdit->text();
        appPath = ui->appEdit->text();
    } else {
        const QListWidgetItem *item = ui->fwList->currentItem();
        // Nothing selected ends the slot before the button state is touched.
        if (!item) {
            if (mKelb) {
                mKelb->emitMessageDialog(tr("Flash Firmware"), tr("No Firmware Selected"), false, false);
            }
            return;
        }
        const QString dir = item->data(Qt::UserRole).toString();
        blPath = dir + QStringLiteral("/bootloader.bin");
        partPath = dir + QStringLiteral("/partition-table.bin");
        appPath = dir + QStringLiteral("/") + item->data(Qt::UserRole + 1).toString();
    }

    // Each early return below has to enable the button again, since the timer will not do it.
    ui->flashButton->setEnabled(false);
    QFile bl(blPath);
    QFile part(partPath);
    QFile app(appPath);
    const QList<QPair<QFile *, const char *>> files = {{&bl, "Could not open bootloader"},
                                                       {&part, "Could not open partition table"},
                                                       {&app, "Could not open application"}};
    // All three files are opened before the first write, so a missing one cannot leave the chip
    // with only some of its images.
    for (const auto &f : files) {
        if (!f.first->open(QIODevice::ReadOnly)) {
            qWarning() << f.second;
            ui->flashButton->setEnabled(true);
            return;
        }
    }
    if (!Esp32Flash::isEspConnected()) {
        ui->flashButton->setEnabled(true);
        ui->progWidget->setText(tr("Could not reconnect"));
        return;
    }

    // Set before the first write and cleared after the last, so a timer tick handled in between
    // keeps the buttons off.
    mFlasherBusy = true;
    setFlasherButtonsEnabled(false);
    ui->progWidget->setText(tr("Flashing bootloader..."));
    // The bootloader's offset is asked from the flasher, whereas the other two come from the
    // boxes. A failed step skips those after it.
    if (mFlasher.flashFirmware(bl.readAll(), Esp32Flash::getBootloaderOffset())) {
        ui->progWidget->setText(tr("Flashing partition table..."));
        ui->progWidget->setValue(0);
        if (mFlasher.flashFirmware(part.readAll(), quint64(ui->partOffsetBox->value()))) {
            ui->progWidget->setText(tr("Flashing firmware..."));
            ui->progWidget->setValue(0);
            mFlasher.flashFirmware(app.readAll(), quint64(ui->appOffsetBox->value()));
        }
    }
    mFlasherBusy = false;
    // The connection may have been lost during flashing, so the buttons follow its present state.
    setFlasherButtonsEnabled(Esp32Flash::isEspConnected());
}

// The dialog starts from the current path, and a cancelled dialog leaves the field unchanged.
void PageEspProg::chooseFile(QLineEdit *edit, const QString &title)
{
    const QString path = AskUser::current()->openFile(this, title, edit->text(), tr("Binary files (*.bin)"));
    if (!path.isEmpty()) {
        edit->setText(path);
    }
}

void PageEspProg::on_blChooseButton_clicked()
{
    chooseFile(ui->blEdit, tr("Choose Bootloader"));
}

void PageEspProg::on_partChooseButton_clicked()
{
    chooseFile(ui->partEdit, tr("Choose Partition Table"));
}

void PageEspProg::on_appChooseButton_clicked()
{
    chooseFile(ui->appEdit, tr("Choose Application"));
}

// Sends the application alone, through mKelb; bootloader and partition table are not read here,
// whichever tab is open.
void PageEspProg::on_flashBlButton_clicked()
{
    QString appPath;
    if (ui->tabWidget->currentIndex() == 1) {
        appPath = ui->appEdit->text();
    } else {
        const QListWidgetItem *item = ui->fwList->currentItem();
        if (!item) {
            if (mKelb) {
                mKelb->emitMessageDialog(tr("Flash Firmware"), tr("No Firmware Selected"), false, false);
            }
            return;
        }
        appPath = item->data(Qt::UserRole).toString() + QStringLiteral("/") + item->data(Qt::UserRole + 1).toString();
    }
    if (!mKelb) {
        return;
    }
    ui->flashButton->setEnabled(false);
    QFile file(appPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open application";
        ui->flashButton->setEnabled(true);
        return;
    }
    QByteArray image = file.readAll();
    file.close();
    mKelb->fwUpload(image, false, false, false, true);
    ui->flashButton->setEnabled(true);
}

// Stops an upload that runs through mKelb.
void PageEspProg::on_cancelButton_clicked()
{
    if (mKelb) {
        mKelb->fwUploadCancel();
    }
}

// Shared by both erase buttons. Size comes before address, and since both are quint64 the compiler
// would not notice a swap.
void PageEspProg::erase(QPushButton *button, const QString &startText, quint64 size, quint64 address,
                        const QString &doneText)
{
    mFlasherBusy = true;
    setFlasherButtonsEnabled(false);
    button->setEnabled(false);
    ui->progWidget->setText(startText);
    ui->progWidget->setValue(0);
    const bool ok = mFlasher.eraseFlash(size, address);
    mFlasherBusy = false;
    // Enables all three buttons again, including the one passed in, provided the chip is still
    // connected.
    setFlasherButtonsEnabled(Esp32Flash::isEspConnected());
    // The flasher has already said why a failed erase failed.
    if (ok) {
        ui->progWidget->setText(doneText);
    }
}

void PageEspProg::on_eraseLispButton_clicked()
{
    // Clears 0x80000 bytes, or 512 KiB, from the offset in the box. The size is fixed, so moving
    // the offset moves the end as well.
    erase(ui->eraseLispButton, tr("Erasing LispBM..."), 0x80000, quint64(ui->lispOffsetBox->value()),
          tr("Done erasing LispBM!"));
}

void PageEspProg::on_eraseQmlButton_clicked()
{
    // Clears 0x20000 bytes, or 128 KiB; from the default offset that reaches 0x3C0000 + 0x20000 =
    // 0x3E0000.
    erase(ui->eraseQmlButton, tr("Erasing Qml..."), 0x20000, quint64(ui->qmlOffsetBox->value()),
          tr("Done erasing Qml!"));
}
