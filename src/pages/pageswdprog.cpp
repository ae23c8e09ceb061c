/*
 * Programs a chip over SWD through the connected board and edits the UICR registers of an nRF52. A
 * connect button sets up the pins and asks for a connection; the answer arrives in bmConnRes,
 * which names the target, sets mFlashOffset and lists the matching firmwares. Upload then reads
 * all images, erases, writes and reboots, using that offset for binary files. The text of
 * targetLabel doubles as the sign that a target is connected, and the register commands check it
 * first. The first rows of the UICR table mirror two memory blocks word by word, so row order and
 * block constants must agree.
 */
#include "pageswdprog.h"

#include "askuser.h"
#include "commands.h"
#include "displaypercentage.h"
#include "fwhelper.h"
#include "hexfile.h"
#include "kbytearray.h"
#include "kelbinterface.h"
#include "signalwait.h"
#include "utility.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

namespace {

// One key for each custom file field, in the order of the edits lists in the constructor and
// destructor. Changing the order would load saved paths into other fields.
const char *const kSwdSettingsKeys[4] = {"pageswdprog/lastcustomfile", "pageswdprog/lastcustomfile2",
                                         "pageswdprog/lastcustomfile3", "pageswdprog/lastcustomfile4"};
// Flash on STM32 chips is mapped at this address, while on nRF5x chips it starts at 0, which is
// why mFlashOffset differs by target.
constexpr quint32 kStm32FlashBase = 0x8000000;
// The first block covers the table's first 59 rows: 15 NRFFW, 12 NRFHW and 32 CUSTOMER words. From
// offset 0x014 that is 236 bytes, ending right before 0x100. The second block holds the four words
// from 0x200 to 0x20C. These counts and addresses have to change together with the rows added in
// the constructor.
constexpr int kBlock1Rows = 59;
constexpr int kBlock2Rows = 4;
constexpr quint32 kBlock1Addr = 0x10001014;
constexpr quint32 kBlock2Addr = 0x10001200;
constexpr int kMemWaitMs = 3000;

// Creates a widget with an object name. The names are functional: connectSlotsByName looks for
// children by name to wire the on_..._clicked slots, so a renamed button silently loses its slot.
template <typename W> W *namedSwd(QWidget *parent, const char *name)
{
    auto *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &icon)
{
    auto *b = namedSwd<QPushButton>(parent, name);
    b->setText(text);
    b->setIcon(Utility::getIcon(icon));
    return b;
}

// The register's address from its offset text ("0x014"); text that does not
// convert counts as offset 0.
quint32 uicrAddress(const QString &offset)
{
    bool ok = false;
    // mid(2) drops the "0x", so "0x20C" is read as 20C in base 16, which is 524 bytes above the
    // base.
    const quint32 off = offset.mid(2).toUInt(&ok, 16);
    return PageSwdProg::kUicrBase + (ok ? off : 0);
}

// The file in a folder named like `name` apart from case; empty when none.
QString fileNoCase(const QString &folder, const QString &name)
{
    // Sorting by name makes the choice repeatable if two names differ only in case: the first in
    // that order wins.
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (f.fileName().compare(name, Qt::CaseInsensitive) == 0) {
            return f.absoluteFilePath();
        }
    }
    return QString();
}

}

// The form must exist before anything else here touches ui, and the slots are connected by name at
// the end, once all the named widgets are in place.
PageSwdProg::PageSwdProg(QWidget *parent)
    : QWidget(parent)
    , ui(new PageSwdProgForm)
{
    // SwdFw travels inside a QVariant as the data of the list items, from addSwdFw to the upload.
    qRegisterMetaType<PageSwdProg::SwdFw>("PageSwdProg::SwdFw");
    buildForm();
    layout()->setContentsMargins(0, 0, 0, 0);

    mTimer = new QTimer(this);
    // Twice a second timerSlot checks whether the board is still connected.
    mTimer->start(500);
    connect(mTimer, &QTimer::timeout, this, &PageSwdProg::timerSlot);
    mFlashOffset = 0;

    QSettings set;
    const QList<QLineEdit *> edits = {ui->fwEdit, ui->fw2Edit, ui->fw3Edit, ui->fw4Edit};
    for (int i = 0; i < 4; i++) {
        const QString key = QString::fromLatin1(kSwdSettingsKeys[i]);
        // A key that was never saved leaves the field as built.
        if (set.contains(key)) {
            edits[i]->setText(set.value(key).toString());
        }
    }

    ui->uicrTable->setColumnWidth(0, 200);
    ui->uicrTable->setColumnWidth(2, 200);
    // All ones is what erased flash reads as. Programming can only turn ones into zeros, so
    // writing this value changes no bits.
    const QString ff = QStringLiteral("0xFFFFFFFF");
    // Adds one row for each 32-bit word of a register array, 4 bytes apart. The fixed "0x0" in
    // front suits offsets of two hex digits: NRFHW[3] is at 0x050 + 12, so the text is "0x0" plus
    // "5C". CUSTOMER[31], the highest, gives "0x0FC".
    auto arrayRows = [this, &ff](const QString &name, int count, int firstOffset) {
        for (int i = 0; i < count; i++) {
            addUicrRow(QStringLiteral("%1[%2]").arg(name).arg(i),
                       QStringLiteral("0x0") + QString::number(firstOffset + 4 * i, 16).toUpper(), ff);
        }
    };
    // The three arrays follow each other without a gap: 0x014 + 15 * 4 = 0x050, and 0x050 + 12 * 4
    // = 0x080. That lets one memory block cover them all.
    arrayRows(QStringLiteral("NRFFW"), 15, 0x014);
    arrayRows(QStringLiteral("NRFHW"), 12, 0x050);
    arrayRows(QStringLiteral("CUSTOMER"), 32, 0x080);
    addUicrRow(QStringLiteral("PSELRESET[0]"), QStringLiteral("0x200"), ff);
    addUicrRow(QStringLiteral("PSELRESET[1]"), QStringLiteral("0x204"), ff);
    addUicrRow(QStringLiteral("APPROTECT"), QStringLiteral("0x208"), ff);
    addUicrRow(QStringLiteral("NFCPINS"), QStringLiteral("0x20C"), ff);
    // These last two rows lie outside both blocks. Read All and Write All stop before them, and
    // only their own row buttons reach them, so new rows of this kind belong after the first 63.
    addUicrRow(QStringLiteral("DEBUGCTRL"), QStringLiteral("0x210"), ff);
    addUicrRow(QStringLiteral("REGOUT0"), QStringLiteral("0x304"), ff);

    // Connects each slot named on_<object name>_<signal> to the child with that name.
    QMetaObject::connectSlotsByName(this);
}

// Saves the four paths, including empty ones, for the next start. The fields can still be read
// here because a widget's children are deleted later, in the base class destructor.
PageSwdProg::~PageSwdProg()
{
    QSettings set;
    const QList<QLineEdit *> edits = {ui->fwEdit, ui->fw2Edit, ui->fw3Edit, ui->fw4Edit};
    for (int i = 0; i < 4; i++) {
        set.setValue(QString::fromLatin1(kSwdSettingsKeys[i]), edits[i]->text());
    }
    delete ui;
}

// Shows a message with a single OK button; the answer is of no interest and dropped.
void PageSwdProg::box(AskUser::Icon icon, const QString &title, const QString &text)
{
    AskUser::current()->question(this, icon, title, text, AskUser::Ok, AskUser::Ok);
}

// Creates the widgets and their layout and stores the pointers in ui. It fills no table rows and
// connects no signals; the constructor does that afterwards.
void PageSwdProg::buildForm()
{
    auto *top = new QVBoxLayout(this);
    ui->tabWidget = namedSwd<QTabWidget>(this, "tabWidget");

    ui->tab = namedSwd<QWidget>(ui->tabWidget, "tab");
    auto *t0 = new QVBoxLayout(ui->tab);
    ui->label_2 = namedSwd<QLabel>(ui->tab, "label_2");
    ui->label_2->setText(tr("Connect to see relevant firmwares"));
    QFont bold = ui->label_2->font();
    bold.setBold(true);
    ui->label_2->setFont(bold);
    ui->label_2->setAlignment(Qt::AlignCenter);
    ui->label_2->setWordWrap(true);
    ui->fwList = namedSwd<QListWidget>(ui->tab, "fwList");
    t0->addWidget(ui->label_2);
    t0->addWidget(ui->fwList, 1);
    // The tab positions have a meaning for the upload: index 0 uses the selected list entry and
    // index 1 the chosen custom file.
    ui->tabWidget->addTab(ui->tab, tr("Included Firmwares"));

    ui->tab_2 = namedSwd<QWidget>(ui->tabWidget, "tab_2");
    auto *t1 = new QGridLayout(ui->tab_2);
    auto *group = new QButtonGroup(ui->tab_2);
    // Arrays of pointers to the ui members, so that one loop can create the four rows and still
    // fill the separately named fields.
    QRadioButton **radios[4] = {&ui->useFw1Button, &ui->useFw2Button, &ui->useFw3Button, &ui->useFw4Button};
    QLineEdit **edits[4] = {&ui->fwEdit, &ui->fw2Edit, &ui->fw3Edit, &ui->fw4Edit};
    QPushButton **chooses[4] = {&ui->chooseButton, &ui->choose2Button, &ui->choose3Button, &ui->choose4Button};
    const char *radioNames[4] = {"useFw1Button", "useFw2Button", "useFw3Button", "useFw4Button"};
    const char *editNames[4] = {"fwEdit", "fw2Edit", "fw3Edit", "fw4Edit"};
    const char *chooseNames[4] = {"chooseButton", "choose2Button", "choose3Button", "choose4Button"};
    for (int i = 0; i < 4; i++) {
        *radios[i] = namedSwd<QRadioButton>(ui->tab_2, radioNames[i]);
        (*radios[i])->setText(tr("Use"));
        // The group makes the four choices exclusive, so exactly one file is selected for upload.
        group->addButton(*radios[i]);
        *edits[i] = namedSwd<QLineEdit>(ui->tab_2, editNames[i]);
        *chooses[i] = button(ui->tab_2, chooseNames[i], QString(), QStringLiteral("icons/Open Folder-96.png"));
        (*chooses[i])->setToolTip(tr("Choose file..."));
        t1->addWidget(*radios[i], i, 0);
        t1->addWidget(*edits[i], i, 1);
        t1->addWidget(*chooses[i], i, 2);
    }
    ui->useFw1Button->setChecked(true);
    // The empty row below the four files takes the spare height and keeps them at the top.
    t1->setRowStretch(4, 1);
    ui->tabWidget->addTab(ui->tab_2, tr("Custom File"));

    ui->tab_3 = namedSwd<QWidget>(ui->tabWidget, "tab_3");
    auto *t2 = new QVBoxLayout(ui->tab_3);
    ui->uicrTable = namedSwd<QTableWidget>(ui->tab_3, "uicrTable");
    ui->uicrTable->setColumnCount(5);
    ui->uicrTable->setHorizontalHeaderLabels({tr("Name"), tr("Offset"), tr("Value"), tr("Read"), tr("Write")});
    ui->uicrTable->horizontalHeader()->setStretchLastSection(false);
    t2->addWidget(ui->uicrTable, 1);
    auto *uicrRow = new QHBoxLayout;
    ui->uicrReadButton = button(ui->tab_3, "uicrReadButton", tr("Read All"), QStringLiteral("icons/Upload-96.png"));
    ui->uicrWriteButton
        = button(ui->tab_3, "uicrWriteButton", tr("Write All"), QStringLiteral("icons/Download-96.png"));
    ui->uicrEraseButton = button(ui->tab_3, "uicrEraseButton", tr("Erase"), QStringLiteral("icons/Delete-96.png"));
    uicrRow->addWidget(ui->uicrReadButton);
    uicrRow->addWidget(ui->uicrWriteButton);
    uicrRow->addWidget(ui->uicrEraseButton);
    t2->addLayout(uicrRow);
    ui->tabWidget->addTab(ui->tab_3, tr("NRF52 UICR"));
    ui->tabWidget->setCurrentIndex(0);
    top->addWidget(ui->tabWidget, 1);

    ui->verifyBox = namedSwd<QCheckBox>(this, "verifyBox");
    ui->verifyBox->setText(tr("Verify flash while programming"));
    top->addWidget(ui->verifyBox);

    auto *targetRow = new QHBoxLayout;
    ui->label = namedSwd<QLabel>(this, "label");
    ui->label->setText(tr("Target:"));
    ui->label->setFont(bold);
    ui->targetLabel = namedSwd<QLabel>(this, "targetLabel");
    ui->connectButton = button(this, "connectButton", tr("Connect"), QStringLiteral("icons/Connected-96.png"));
    ui->connectButton->setToolTip(tr("Connect to external MCU over SWD."));
    ui->connectNrf5xButton
        = button(this, "connectNrf5xButton", tr("Connect Internal"), QStringLiteral("icons/Connected-96.png"));
    ui->connectNrf5xButton->setToolTip(tr("Connect to internal NRF5x MCU"));
    ui->disconnectButton
        = button(this, "disconnectButton", tr("Disconnect"), QStringLiteral("icons/Disconnected-96.png"));
    targetRow->addWidget(ui->label);
    targetRow->addWidget(ui->targetLabel, 1);
    targetRow->addWidget(ui->connectButton);
    targetRow->addWidget(ui->connectNrf5xButton);
    targetRow->addWidget(ui->disconnectButton);
    top->addLayout(targetRow);

    auto *actionRow = new QHBoxLayout;
    ui->display = namedSwd<DisplayPercentage>(this, "display");
    ui->resetButton = button(this, "resetButton", tr("Reset"), QStringLiteral("icons/Restart-96.png"));
    ui->eraseFlashButton = button(this, "eraseFlashButton", tr("Erase Only"), QStringLiteral("icons/Delete-96.png"));
    // The doubled ampersand shows as a single one; a lone one would mark a keyboard shortcut.
    ui->uploadButton = button(this, "uploadButton", tr("Erase && Upload"), QStringLiteral("icons/Download-96.png"));
    ui->cancelButton = button(this, "cancelButton", tr("Cancel"), QStringLiteral("icons/Cancel-96.png"));
    actionRow->addWidget(ui->display, 1);
    actionRow->addWidget(ui->resetButton);
    actionRow->addWidget(ui->eraseFlashButton);
    actionRow->addWidget(ui->uploadButton);
    actionRow->addWidget(ui->cancelButton);
    top->addLayout(actionRow);
}

// Appends one register row with its own Read and Write buttons. The row's place matters, because
// the whole-table commands match rows to memory words by position.
void PageSwdProg::addUicrRow(const QString &name, const QString &offset, const QString &value)
{
    const int row = ui->uicrTable->rowCount();
    ui->uicrTable->setRowCount(row + 1);
    ui->uicrTable->setItem(row, 0, new QTableWidgetItem(name));
    ui->uicrTable->setItem(row, 1, new QTableWidgetItem(offset));
    auto *edit = new QLineEdit(value);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    edit->setFont(mono);
    // The table takes ownership of the cell widgets. Column 2 must hold a QLineEdit, since the
    // read and write loops find the value by casting the widget in that cell.
    ui->uicrTable->setCellWidget(row, 2, edit);
    auto *read = new QPushButton(tr("Read"));
    read->setIcon(Utility::getIcon(QStringLiteral("icons/Upload-96.png")));
    auto *write = new QPushButton(tr("Write"));
    write->setIcon(Utility::getIcon(QStringLiteral("icons/Download-96.png")));
    ui->uicrTable->setCellWidget(row, 3, read);
    ui->uicrTable->setCellWidget(row, 4, write);
    // The lambdas run long after this method has returned, so they capture the strings by value.
    // The address comes from this captured offset and not from the text in column 1.
    connect(read, &QPushButton::clicked, this, [this, offset, edit]() { rowRead(offset, edit); });
    connect(write, &QPushButton::clicked, this, [this, offset, edit, name]() { rowWrite(offset, edit, name); });
}

// Stores the interface and connects its upload status and the two SWD answers. Null is allowed and
// leaves the page idle, as the slots check mKelb before using it.
void PageSwdProg::setKelb(KelbInterface *kelb)
{
    mKelb = kelb;
    if (!mKelb) {
        return;
    }
    connect(mKelb, &KelbInterface::fwUploadStatus, this, &PageSwdProg::fwUploadStatus);
    connect(mKelb->commands(), &Commands::bmConnRes, this, &PageSwdProg::bmConnRes);
    // A refused mapping means that the board has no internal SWD wiring; the user learns it here,
    // separately from the connection result in bmConnRes.
    connect(mKelb->commands(), &Commands::bmMapPinsNrf5xRes, this, [this](bool ok) {
        if (!ok && mKelb) {
            mKelb->emitMessageDialog(tr("Connect NRF5X"),
                                     tr("This hardware version does not have a SWD connection to the NRF5X module."),
                                     false, false);
        }
    });
}

// Reads a register value in decimal or, after 0x or 0X, in hexadecimal. It returns false for empty
// text, signs, stray characters and numbers beyond 32 bits, and in those cases leaves the output
// untouched.
bool PageSwdProg::parseUicrValue(const QString &text, quint32 *value)
{
    bool ok = false;
    qulonglong v = 0;
    const QString t = text.trimmed();
    // A sign would let toULongLong wrap a negative number round.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        return false;
    }
    if (t.toLower().startsWith(QStringLiteral("0x"))) {
        const QString digits = t.mid(2);
        if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
            return false;
        }
        v = digits.toULongLong(&ok, 16);
    } else {
        // The base is fixed at 10, so a leading zero does not switch to octal: "012" gives 12.
        v = t.toULongLong(&ok, 10);
    }
    // The number is parsed in 64 bits so that an excess can be seen: 4294967296 is one too many
    // and is refused, where a direct cast would have made it 0.
    if (!ok || v > 0xFFFFFFFFull) {
        return false;
    }
    *value = quint32(v);
    return true;
}

// Formats with eight digits, so 255 becomes "0x000000FF". Only the digits are put in upper case,
// and parseUicrValue reads the result back to the same number.
QString PageSwdProg::uicrValueText(quint32 value)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// When the board's port is gone the target is too. Clearing the label makes targetConnected refuse
// commands until a new connection fills it.
void PageSwdProg::timerSlot()
{
    if (mKelb && !mKelb->isPortConnected()) {
        ui->targetLabel->clear();
        ui->fwList->clear();
    }
}

// Shows the state of an erase or upload. The progress is a fraction, so 0.425 reads "42.5 %" and
// sets the bar to 42.5.
void PageSwdProg::fwUploadStatus(const QString &status, double progress, bool isOngoing)
{
    if (isOngoing) {
        ui->display->setText(tr("%1 (%2 %)").arg(status).arg(progress * 100.0, 0, 'f', 1));
    } else {
        ui->display->setText(status);
    }
    ui->display->setValue(progress * 100.0);
    // Actions that would disturb a running job are disabled until a status with isOngoing false
    // arrives. Cancel is left out of the list so that it stays usable during the job.
    for (QPushButton *b :
         {ui->connectButton, ui->connectNrf5xButton, ui->eraseFlashButton, ui->disconnectButton, ui->uploadButton}) {
        b->setEnabled(!isOngoing);
    }
}

// Adds a firmware to the list together with all that the upload needs. Both offsets count from the
// start of flash; mFlashOffset is added only when the images are read. An empty blPath means that
// there is no bootloader.
void PageSwdProg::addSwdFw(const QString &label, const QString &fwPath, quint32 fwOffset, const QString &blPath,
                           quint32 blOffset)
{
    // An entry whose image the program does not carry would erase the chip
    // and then fail; it is not offered.
    if (!QFileInfo::exists(fwPath) || (!blPath.isEmpty() && !QFileInfo::exists(blPath))) {
        return;
    }
    SwdFw fw;
    fw.fwOffset = fwOffset;
    fw.fwPath = fwPath;
    fw.blPath = blPath;
    fw.blOffset = blOffset;
    auto *item = new QListWidgetItem(label, ui->fwList);
    item->setData(Qt::UserRole, QVariant::fromValue(fw));
}

// Turns the result code of a connection attempt into a target name, a flash base and a list of
// firmwares. The offset and the list are reset first, so nothing from the previous target can be
// uploaded to the new one.
void PageSwdProg::bmConnRes(int res)
{
    mFlashOffset = 0;
    ui->fwList->clear();

    const QString o = QStringLiteral("://res/other_fw/");
    // The nRF images come without a bootloader. The path is empty, so the upload skips that part
    // and the offset given here is never used.
    auto nrf = [this](const QString &label, const QString &path) { addSwdFw(label, path, 0, QString(), 0xE0000); };
    auto groupA = [&]() {
        nrf(QStringLiteral("BLE - Xtal: 16M RX: 1 TX: 2 LED: 3"),
            o + QStringLiteral("nrf51_kelb_ble_16k_16m_rx1_tx2_led3.bin"));
        nrf(QStringLiteral("BLE - Xtal: 16M RX: 11 TX: 9 LED: 3"),
            o + QStringLiteral("nrf51_kelb_ble_16k_16m_rx11_tx9_led3.bin"));
    };

    switch (res) {
    // Negative codes are failures. The empty label then makes targetConnected report that no
    // target is there.
    case -2:
    case -1:
        ui->targetLabel->clear();
        if (mKelb) {
            mKelb->emitMessageDialog(tr("Connect to SWD Target"),
                                     res == -2 ? tr("Could not recognize target") : tr("Could not connect to target"),
                                     false, false);
        }
        break;
    case 1: {
        ui->targetLabel->setText(QStringLiteral("STM32F40x"));
        mFlashOffset = kStm32FlashBase;
        const QDir root(QStringLiteral("://res/firmwares"));
        // Offers one entry for each folder that holds the default image. A plain file at this
        // level yields no match and is skipped.
        for (const QFileInfo &f : root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString image = fileNoCase(f.absoluteFilePath(), QStringLiteral("KELB_default.bin"));
            if (!image.isEmpty()) {
                // The folder name serves as the label, with "_o_" shown as " & ", so "A_o_B"
                // becomes "A & B". The bootloader goes to 0x8000000 + 0xE0000 = 0x80E0000.
                addSwdFw(f.fileName().replace(QStringLiteral("_o_"), QStringLiteral(" & ")), image, 0,
                         QStringLiteral(":/res/bootloaders/generic.bin"), 0xE0000);
            }
        }
        break;
    }
    case 2:
    case 3:
        ui->targetLabel->setText(res == 2 ? QStringLiteral("NRF51822 128K/16K") : QStringLiteral("NRF51822 256K/16K"));
        groupA();
        break;
    case 4:
        ui->targetLabel->setText(QStringLiteral("NRF51822 256K/32K"));
        nrf(QStringLiteral("BLE - Xtal: 16M RX: 11 TX: 9 LED: 3"),
            o + QStringLiteral("nrf51_kelb_ble_32k_16m_rx11_tx9_led3.bin"));
        nrf(QStringLiteral("BLE Module - Xtal: 32M RX: 2 TX: 1 LED: 3"),
            o + QStringLiteral("nrf51_kelb_ble_32k_32m_rx2_tx1_led3.bin"));
        nrf(QStringLiteral("BLE KELB Builtin - Xtal: 32M RX: 1 TX: 2 LED: 3"),
            o + QStringLiteral("nrf51_kelb_ble_32k_32m_rx1_tx2_led3.bin"));
        nrf(QStringLiteral("KELB Remote - Xtal: 32M"), o + QStringLiteral("nrf51_kelb_remote_32k_32m.bin"));
        break;
    // The three variants differ only in their label and share the same images.
    case 5:
    case 6:
    case 7:
        ui->targetLabel->setText(res == 5       ? QStringLiteral("NRF52832 256K/32K")
                                     : res == 6 ? QStringLiteral("NRF52832 256K/64K")
                                                : QStringLiteral("NRF52832 512K/64K"));
        nrf(QStringLiteral("BLE Module - RX: 7 TX: 6 LED: 8"),
            o + QStringLiteral("nrf52832_kelb_ble_rx7_tx6_led8.bin"));
        nrf(QStringLiteral("BLE KELB Builtin - RX: 6 TX: 7 LED: 8"),
            o + QStringLiteral("nrf52832_kelb_ble_rx6_tx7_led8.bin"));
        break;
    case 8:
        ui->targetLabel->setText(QStringLiteral("NRF52840 1M/256K"));
        nrf(QStringLiteral("BLE Mini Module - RX: 11 TX: 8 LED: 7"),
            o + QStringLiteral("nrf52840_kelb_ble_rx11_tx8_led7.bin"));
        nrf(QStringLiteral("KELB Controller Builtin - RX: 26 TX: 25 LED: 27"),
            o + QStringLiteral("nrf52840_kelb_ble_rx26_tx25_led27.bin"));
        nrf(QStringLiteral("KELB Remote"), o + QStringLiteral("nrf52840_kelb_remote.bin"));
        nrf(QStringLiteral("KELB Remote Magnetic Throttle"), o + QStringLiteral("nrf52840_kelb_remote_mag.bin"));
        nrf(QStringLiteral("Other Controller Builtin - RX: 31 TX: 30 LED: 5"),
            o + QStringLiteral("nrf52840_other_ble_rx31_tx30_led5.bin"));
        break;
    // No firmware is included for this target, but the base is still set so that a binary from the
    // Custom File tab goes to the start of flash. Codes 12 and 13 work the same way.
    case 9:
        ui->targetLabel->setText(QStringLiteral("STM32F30x"));
        mFlashOffset = kStm32FlashBase;
        break;
    case 10: {
        ui->targetLabel->setText(QStringLiteral("STM32L47x"));
        mFlashOffset = kStm32FlashBase;
        const QString bl = QStringLiteral("://res/bootloaders_bms/generic.bin");
        const QString bms = QStringLiteral("://res/firmwares_bms/");
        // With this chip's base the bootloader lands at 0x803E000.
        addSwdFw(QStringLiteral("KELB BMS 1"), bms + QStringLiteral("kelb_bms_1/kelb_default.bin"), 0, bl, 0x3E000);
        addSwdFw(QStringLiteral("KELB BMS 2"), bms + QStringLiteral("kelb_bms_2/kelb_default.bin"), 0, bl, 0x3E000);
        addSwdFw(QStringLiteral("KELB BMS 3"), bms + QStringLiteral("kelb_bms_3/kelb_default.bin"), 0, bl, 0x3E000);
        addSwdFw(QStringLiteral("KELB BMS 4"), bms + QStringLiteral("kelb_bms_4/kelb_default.bin"), 0, bl, 0x3E000);
        addSwdFw(QStringLiteral("KELB Power Switch"), o + QStringLiteral("kelb_power_switch.bin"), 0, bl, 0x3E000);
        break;
    }
    case 11:
        ui->targetLabel->setText(QStringLiteral("STM32G43"));
        mFlashOffset = kStm32FlashBase;
        addSwdFw(QStringLiteral("KELB Custom Module"),
                 QStringLiteral("://res/firmwares_custom_module/kelb_custom_module/kelb_default.bin"), 0,
                 QStringLiteral("://res/bootloaders_custom_module/stm32g431/stm32g431.bin"), 0x1E000);
        break;
    case 12:
        ui->targetLabel->setText(QStringLiteral("STM32G47"));
        mFlashOffset = kStm32FlashBase;
        break;
    case 13:
        ui->targetLabel->setText(QStringLiteral("STM32G49"));
        mFlashOffset = kStm32FlashBase;
        break;
    default:
        break;
    }
}

// A cancelled dialog returns an empty path, and the field then keeps what it had.
void PageSwdProg::chooseFile(QLineEdit *edit, const QString &caption)
{
    const QString path
        = AskUser::current()->openFile(this, caption, QStringLiteral("."), tr("Firmware files (*.bin *.hex)"));
    if (!path.isEmpty()) {
        edit->setText(path);
    }
}

void PageSwdProg::on_chooseButton_clicked()
{
    chooseFile(ui->fwEdit, tr("Choose Firmware File"));
}

void PageSwdProg::on_choose2Button_clicked()
{
    chooseFile(ui->fw2Edit, tr("Choose Firmware File 2"));
}

void PageSwdProg::on_choose3Button_clicked()
{
    chooseFile(ui->fw3Edit, tr("Choose Firmware File 3"));
}

void PageSwdProg::on_choose4Button_clicked()
{
    chooseFile(ui->fw4Edit, tr("Choose Firmware File 4"));
}

// Maps the SWD pins to the default connection for an external chip and then asks for the target.
// The result comes later through bmConnRes.
void PageSwdProg::on_connectButton_clicked()
{
    if (!mKelb) {
        return;
    }
    Commands *commands = mKelb->commands();
    // Disabled during the wait, so that a second click cannot start another attempt in the middle
    // of this one.
    ui->connectButton->setEnabled(false);
    SignalWait::wait(commands, &Commands::bmMapPinsDefaultRes, 100, [commands]() { commands->bmMapPinsDefault(); });
    ui->connectButton->setEnabled(true);
    mKelb->commands()->bmConnect();
}

// Turns a file into blocks of address and data without touching the chip. A binary file becomes
// one block at binaryAddress; a HEX file brings its own addresses, so binaryAddress is ignored for
// it. On failure the user has already been told, and the caller only needs to stop.
bool PageSwdProg::readImage(const QString &path, quint32 binaryAddress, const QString &missingText,
                            const QString &unreadableText, Image *image)
{
    image->blocks.clear();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        box(AskUser::Icon::Critical, tr("File Error"), missingText);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        box(AskUser::Icon::Critical, tr("File Error"), unreadableText);
        return false;
    }
    // The name's ending alone decides the format, in upper or lower case; whatever does not end in
    // .hex counts as raw binary.
    if (!path.toLower().endsWith(QStringLiteral(".hex"))) {
        image->blocks.append({binaryAddress, file.readAll()});
        return true;
    }
    file.close();
    QMap<quint32, QByteArray> blocks;
    HexFile::Failure failure = HexFile::Failure::None;
    if (!HexFile::parseFile(path, blocks, &failure)) {
        box(AskUser::Icon::Critical, tr("File Error"),
            failure == HexFile::Failure::Overlap ? tr("The HEX file has overlapping segments.")
                                                 : tr("Could not parse the HEX file."));
        return false;
    }
    // The map is sorted by address, so the blocks are later written from low to high.
    for (auto it = blocks.constBegin(); it != blocks.constEnd(); ++it) {
        image->blocks.append({it.key(), it.value()});
    }
    return true;
}

// Writes the blocks in turn and stops at the first that fails. An image without blocks counts as
// success, which is how a firmware without a bootloader gets through the upload.
bool PageSwdProg::writeImage(const Image &image)
{
    for (const auto &block : image.blocks) {
        QByteArray data = block.second;
        if (!mKelb || !mKelb->swdUploadFw(data, block.first, ui->verifyBox->isChecked(), true)) {
            return false;
        }
    }
    return true;
}

void PageSwdProg::on_uploadButton_clicked()
{
    if (!mKelb) {
        return;
    }
    if (!mKelb->isPortConnected()) {
        box(AskUser::Icon::Critical, tr("Connection Error"), tr("The KELB is not connected."));
        return;
    }

    // Every file is checked and read before the chip is erased, and a failed
    // write ends the sequence before the next image and the reboot, so that a
    // refused or broken file never leaves a half-programmed chip running.
    const int tab = ui->tabWidget->currentIndex();
    if (tab == 0) {
        const QListWidgetItem *item = ui->fwList->currentItem();
        if (!item) {
            box(AskUser::Icon::Critical, tr("Upload Error"), tr("No firmware selected."));
            return;
        }
        // The entry was stored by addSwdFw. For an STM32F40x the firmware is read for address
        // 0x8000000 and the bootloader for 0x80E0000.
        const SwdFw fw = item->data(Qt::UserRole).value<SwdFw>();
        Image fwImage;
        if (!readImage(fw.fwPath, mFlashOffset + fw.fwOffset, tr("The FW file does not exist."),
                       tr("Could not open firmware file."), &fwImage)) {
            return;
        }
        Image blImage;
        if (!fw.blPath.isEmpty()
            && !readImage(fw.blPath, mFlashOffset + fw.blOffset, tr("The bootloader file does not exist."),
                          tr("Could not open bootloader file."), &blImage)) {
            return;
        }
        if (!mKelb->swdEraseFlash()) {
            return;
        }
        // The order of the operands puts the firmware on the chip first, and the bootloader is not
        // tried if that fails.
        if (!writeImage(fwImage) || !writeImage(blImage)) {
            return;
        }
    } else if (tab == 1) {
        // The first file is the default; the other fields replace it only when their button is
        // checked.
        QString path = ui->fwEdit->text();
        if (ui->useFw2Button->isChecked()) {
            path = ui->fw2Edit->text();
        } else if (ui->useFw3Button->isChecked()) {
            path = ui->fw3Edit->text();
        } else if (ui->useFw4Button->isChecked()) {
            path = ui->fw4Edit->text();
        }
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            box(AskUser::Icon::Critical, tr("File Error"), tr("The FW file does not exist."));
            return;
        }
        {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                box(AskUser::Icon::Critical, tr("File Error"),
                    tr("Could not open file. Make sure that the path is valid."));
                return;
            }
            // The limit holds for binaries only, where the file size is the image size. A HEX file
            // is text with at least two characters for each byte, so its size says little about
            // the image.
            if (!path.toLower().endsWith(QStringLiteral(".hex")) && file.size() > kMaxBinarySize) {
                box(AskUser::Icon::Critical, tr("Upload Error"),
                    tr("The selected file is too large to be a firmware."));
                return;
            }
        }
        Image image;
        if (!readImage(path, mFlashOffset, tr("The FW file does not exist."),
                       tr("Could not open file. Make sure that the path is valid."), &image)) {
            return;
        }
        // The file may have grown between the size check and the read.
        if (!path.toLower().endsWith(QStringLiteral(".hex")) && image.blocks.first().second.size() > kMaxBinarySize) {
            box(AskUser::Icon::Critical, tr("Upload Error"), tr("The selected file is too large to be a firmware."));
            return;
        }
        if (!mKelb->swdEraseFlash()) {
            return;
        }
        if (!writeImage(image)) {
            return;
        }
    }

    // Reached only when no step above has returned early, so a failed erase or write never leads
    // to a restart.
    mKelb->swdReboot();
}

// Clears the label and the list at once, without waiting for an answer, so the register commands
// are refused from this moment on.
void PageSwdProg::on_disconnectButton_clicked()
{
    if (!mKelb) {
        return;
    }
    mKelb->commands()->bmDisconnect();
    ui->targetLabel->clear();
    ui->fwList->clear();
}

void PageSwdProg::on_cancelButton_clicked()
{
    if (mKelb) {
        mKelb->swdCancel();
    }
}

void PageSwdProg::on_eraseFlashButton_clicked()
{
    if (!mKelb) {
        return;
    }
    if (!mKelb->isPortConnected()) {
        box(AskUser::Icon::Critical, tr("Connection Error"), tr("The KELB is not connected."));
        return;
    }
    // The box appears only after success; while the erase runs, progress is shown through
    // fwUploadStatus.
    if (mKelb->swdEraseFlash()) {
        box(AskUser::Icon::Information, tr("Erase Flash"),
            tr("The flash memory on the target was erased successfully!"));
    }
}

// The same sequence as for an external target, but with the pins mapped to the nRF5x on the board
// itself. If the board refuses the mapping, the lambda in setKelb shows the message.
void PageSwdProg::on_connectNrf5xButton_clicked()
{
    if (!mKelb) {
        return;
    }
    Commands *commands = mKelb->commands();
    ui->connectNrf5xButton->setEnabled(false);
    SignalWait::wait(commands, &Commands::bmMapPinsNrf5xRes, 100, [commands]() { commands->bmMapPinsNrf5x(); });
    ui->connectNrf5xButton->setEnabled(true);
    mKelb->commands()->bmConnect();
}

// Guards the register and reset commands. The label is filled by bmConnRes on success and emptied
// by a failed attempt, a disconnect or the loss of the port, so its text serves as the connection
// state.
bool PageSwdProg::targetConnected(const QString &title)
{
    if (ui->targetLabel->text().isEmpty()) {
        box(AskUser::Icon::Information, title, tr("SWD must be connected for this command to work."));
        return false;
    }
    return true;
}

// Reads both blocks and spreads their words over the first 63 rows of the table.
void PageSwdProg::on_uicrReadButton_clicked()
{
    if (!mKelb || !targetConnected(tr("Read UICR"))) {
        return;
    }
    ui->uicrReadButton->setEnabled(false);
    const QByteArray b1 = mKelb->commands()->bmReadMemWait(kBlock1Addr, kBlock1Rows * 4, kMemWaitMs);
    const QByteArray b2 = mKelb->commands()->bmReadMemWait(kBlock2Addr, kBlock2Rows * 4, kMemWaitMs);
    ui->uicrReadButton->setEnabled(true);
    // Nothing is shown unless both blocks are complete, at 236 and 16 bytes. A short answer would
    // shift the words against their rows.
    if (b1.size() != kBlock1Rows * 4 || b2.size() != kBlock2Rows * 4) {
        box(AskUser::Icon::Warning, tr("Read UICR"), tr("Could not read UICR registers."));
        return;
    }
    // Joined, the blocks match the table: row 59, PSELRESET[0], takes the bytes from 236 on, the
    // first of the second block. The pops consume the data, so the loop must visit the rows in
    // order.
    KByteArray data(b1 + b2);
    for (int row = 0; row < kBlock1Rows + kBlock2Rows && data.size() >= 4; row++) {
        const quint32 value = quint32(data.popFrontInt32());
        if (auto *edit = qobject_cast<QLineEdit *>(ui->uicrTable->cellWidget(row, 2))) {
            edit->setText(uicrValueText(value));
        }
    }
}

// Collects the values of the first 63 rows and writes them as two blocks. All of them are parsed
// before the first write, so a mistake in a late row leaves the chip as it was.
void PageSwdProg::on_uicrWriteButton_clicked()
{
    if (!mKelb || !targetConnected(tr("Write UICR"))) {
        return;
    }
    KByteArray data;
    for (int row = 0; row < kBlock1Rows + kBlock2Rows; row++) {
        const auto *edit = qobject_cast<QLineEdit *>(ui->uicrTable->cellWidget(row, 2));
        quint32 value = 0;
        if (!edit || !parseUicrValue(edit->text(), &value)) {
            box(AskUser::Icon::Warning, tr("Write UICR"),
                tr("Unable to parse value for %1").arg(ui->uicrTable->item(row, 0)->text()));
            return;
        }
        // The cast keeps the bits: 0xFFFFFFFF is passed on as -1 and stored as the same four
        // bytes.
        data.appendInt32(qint32(value));
    }
    ui->uicrWriteButton->setEnabled(false);
    // The 252 collected bytes are split where the address gap lies: the first 236 go to the first
    // block and the last 16 to the second.
    const int r1 = mKelb->commands()->bmWriteMemWait(kBlock1Addr, data.left(kBlock1Rows * 4), kMemWaitMs);
    const int r2 = mKelb->commands()->bmWriteMemWait(kBlock2Addr, data.right(kBlock2Rows * 4), kMemWaitMs);
    ui->uicrWriteButton->setEnabled(true);
    // A result of 1 means success. Both codes are shown, so that it is clear which of the two
    // blocks failed.
    if (r1 != 1 || r2 != 1) {
        box(AskUser::Icon::Warning, tr("Write UICR"),
            tr("Unable to write UICR registers. Res1: %1, Res2: %2").arg(r1).arg(r2));
    }
}

void PageSwdProg::on_uicrEraseButton_clicked()
{
    if (!mKelb || !targetConnected(tr("Write UICR"))) {
        return;
    }
    // Only sends the command. The table keeps its old values until the registers are read again.
    mKelb->commands()->sendTerminalCmd(QStringLiteral("bm_target_cmd erase_uicr"));
}

void PageSwdProg::on_resetButton_clicked()
{
    if (!mKelb || !targetConnected(tr("Reset Target"))) {
        return;
    }
    mKelb->commands()->sendTerminalCmd(QStringLiteral("bm_reset"));
}

// Reads a single word, and works for every row, including the two outside the blocks. The field
// changes only if all 4 bytes arrived.
void PageSwdProg::rowRead(const QString &offset, QLineEdit *edit)
{
    if (!mKelb || !targetConnected(tr("Read UICR"))) {
        return;
    }
    const QByteArray data = mKelb->commands()->bmReadMemWait(uicrAddress(offset), 4, kMemWaitMs);
    if (data.size() == 4) {
        KByteArray vb(data);
        edit->setText(uicrValueText(quint32(vb.popFrontInt32())));
    } else {
        box(AskUser::Icon::Information, tr("Read UICR"), tr("Could not read UICR."));
    }
}

// Writes the value of one row to its own address and leaves the other registers out of it. The
// name is only needed for the message about text that cannot be parsed.
void PageSwdProg::rowWrite(const QString &offset, QLineEdit *edit, const QString &name)
{
    if (!mKelb || !targetConnected(tr("Write UICR"))) {
        return;
    }
    quint32 value = 0;
    if (!parseUicrValue(edit->text(), &value)) {
        box(AskUser::Icon::Warning, tr("Write UICR"), tr("Unable to parse value for %1").arg(name));
        return;
    }
    KByteArray data;
    data.appendInt32(qint32(value));
    const int res = mKelb->commands()->bmWriteMemWait(uicrAddress(offset), data, kMemWaitMs);
    if (res != 1) {
        box(AskUser::Icon::Warning, tr("Write UICR"), tr("Unable to write UICR register. Res: %1").arg(res));
    }
}
