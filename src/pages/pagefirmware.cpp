#include "pagefirmware.h"

#include "askuser.h"
#include "commands.h"
#include "configparams.h"
#include "cycsupport.h"
#include "definitionsets.h"
#include "displaypercentage.h"
#include "fwhelper.h"
#include "helpdialog.h"
#include "hexfile.h"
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
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>

namespace {

const QString kFirmwaresRoot = QStringLiteral("://res/firmwares");
const QString kFirmwaresBmsRoot = QStringLiteral("://res/firmwares_bms");
const QString kFirmwaresEspRoot = QStringLiteral("://res/firmwares_esp");
const QString kBootloadersRoot = QStringLiteral("://res/bootloaders");
const QString kBootloadersBmsRoot = QStringLiteral("://res/bootloaders_bms");
const QString kBootloadersStm32g431Root = QStringLiteral("://res/bootloaders_custom_module/stm32g431");
const QString kArchiveRoot = QStringLiteral("://fw_archive");
const QString kHwJoiner = QStringLiteral(" & ");
const char *const kSettingsKeys[4] = {"pagefirmware/lastcustomfile", "pagefirmware/lastcustomfile2",
                                      "pagefirmware/lastcustomfile3", "pagefirmware/lastcustomfile4"};

// The board names the folder it wants; it names an entry of a group folder
// and nothing else.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

void reregister(const QString &rcc)
{
    if (QFileInfo::exists(rcc)) {
        QResource::unregisterResource(rcc, QString());
        QResource::registerResource(rcc, QString());
    }
}

void addEntry(QListWidget *list, const QString &text, const QString &path, const QString &toolTip = QString())
{
    auto *item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, path);
    if (!toolTip.isEmpty()) {
        item->setData(Qt::ToolTipRole, toolTip);
    }
}

QString currentPath(const QListWidget *list)
{
    const QListWidgetItem *item = list->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

template <typename W> W *named(QWidget *parent, const char *name)
{
    auto *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel *boldLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = named<QLabel>(parent, name);
    label->setText(text);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

}

const QString PageFirmware::kBmsBootloaderModuleHw = FwHelper::kBmsBootloaderModuleHw;

PageFirmware::PageFirmware(QWidget *parent)
    : QWidget(parent)
    , ui(new PageFirmwareForm)
{
    buildForm();
    layout()->setContentsMargins(0, 0, 0, 0);
    ui->cancelButton->setEnabled(false);
    ui->fwMissingText->hide();

    ui->changelogButton->setIcon(Utility::getIcon(QStringLiteral("icons/About-96.png")));
    const QIcon folder(Utility::getIcon(QStringLiteral("icons/Open Folder-96.png")));
    for (QPushButton *b : {ui->chooseButton, ui->choose2Button, ui->choose3Button, ui->choose4Button}) {
        b->setIcon(folder);
    }
    ui->cancelButton->setIcon(Utility::getIcon(QStringLiteral("icons/Cancel-96.png")));
    const QIcon download(Utility::getIcon(QStringLiteral("icons/Download-96.png")));
    ui->uploadButton->setIcon(download);
    ui->uploadAllButton->setIcon(download);
    ui->dlArchiveButton->setIcon(download);
    ui->readVersionButton->setIcon(Utility::getIcon(QStringLiteral("icons/Upload-96.png")));

    mTimer = new QTimer(this);
    mTimer->start(500);

    connect(ui->hwList, &QListWidget::currentRowChanged, this, &PageFirmware::updateFwList);
    connect(ui->showNonDefaultBox, &QCheckBox::toggled, this, &PageFirmware::updateFwList);
    connect(ui->archVersionList, &QListWidget::currentRowChanged, this, &PageFirmware::updateArchFwList);
    connect(ui->showNonDefaultArchBox, &QCheckBox::toggled, this, &PageFirmware::updateArchFwList);
    connect(mTimer, &QTimer::timeout, this, &PageFirmware::timerSlot);
    QMetaObject::connectSlotsByName(this);

    QSettings set;
    const QList<QLineEdit *> edits = {ui->fwEdit, ui->fw2Edit, ui->fw3Edit, ui->fw4Edit};
    for (int i = 0; i < 4; i++) {
        edits[i]->setText(set.value(QString::fromLatin1(kSettingsKeys[i]), QString()).toString());
    }
}

PageFirmware::~PageFirmware()
{
    saveStateToSettings();
    delete ui;
}

void PageFirmware::buildForm()
{
    auto *top = new QVBoxLayout(this);

    ui->groupBox = named<QGroupBox>(this, "groupBox");
    ui->groupBox->setTitle(tr("Install New Firmware"));
    auto *installLayout = new QVBoxLayout(ui->groupBox);
    ui->fwTabWidget = named<QTabWidget>(ui->groupBox, "fwTabWidget");
    installLayout->addWidget(ui->fwTabWidget);

    // Included files.
    ui->tab = named<QWidget>(ui->fwTabWidget, "tab");
    auto *t0 = new QVBoxLayout(ui->tab);
    auto *dlRow = new QHBoxLayout;
    ui->dlFwButton = named<QPushButton>(ui->tab, "dlFwButton");
    ui->dlFwButton->setText(tr("Download Latest"));
    ui->displayDlFw = named<DisplayPercentage>(ui->tab, "displayDlFw");
    dlRow->addWidget(ui->dlFwButton);
    dlRow->addWidget(ui->displayDlFw, 1);
    t0->addLayout(dlRow);
    ui->fwWidget = named<QWidget>(ui->tab, "fwWidget");
    auto *lists = new QGridLayout(ui->fwWidget);
    lists->setContentsMargins(0, 0, 0, 0);
    ui->label = boldLabel(ui->fwWidget, "label", tr("Hardware Version"));
    ui->hwList = named<QListWidget>(ui->fwWidget, "hwList");
    ui->label_2 = boldLabel(ui->fwWidget, "label_2", tr("Firmware"));
    ui->fwList = named<QListWidget>(ui->fwWidget, "fwList");
    lists->addWidget(ui->label, 0, 0);
    lists->addWidget(ui->label_2, 0, 1);
    lists->addWidget(ui->hwList, 1, 0);
    lists->addWidget(ui->fwList, 1, 1);
    t0->addWidget(ui->fwWidget, 1);
    ui->fwMissingText = named<QTextEdit>(ui->tab, "fwMissingText");
    ui->fwMissingText->setReadOnly(true);
    t0->addWidget(ui->fwMissingText, 1);
    auto *boxRow = new QHBoxLayout;
    ui->showNonDefaultBox = named<QCheckBox>(ui->tab, "showNonDefaultBox");
    ui->showNonDefaultBox->setText(tr("Show non-default firmwares"));
    ui->showNonDefaultBox->setToolTip(tr("Show firmwares with non-default compilation options"));
    ui->showAllHwBox = named<QCheckBox>(ui->tab, "showAllHwBox");
    ui->showAllHwBox->setText(tr("Show All Hardwares"));
    ui->showAllHwBox->setToolTip(tr("Show firmware for all hardwares. WARNING: Be careful to not upload the wrong "
                                    "firmware as that can damage the hardware!"));
    ui->changelogButton = named<QPushButton>(ui->tab, "changelogButton");
    ui->changelogButton->setToolTip(tr("Show firmware changelog"));
    boxRow->addWidget(ui->showNonDefaultBox);
    boxRow->addWidget(ui->showAllHwBox);
    boxRow->addStretch(1);
    boxRow->addWidget(ui->changelogButton);
    t0->addLayout(boxRow);
    ui->fwTabWidget->addTab(ui->tab, tr("Included Files"));

    // Custom files.
    ui->tab_2 = named<QWidget>(ui->fwTabWidget, "tab_2");
    auto *t1 = new QGridLayout(ui->tab_2);
    QRadioButton **radios[4] = {&ui->useFw1Button, &ui->useFw2Button, &ui->useFw3Button, &ui->useFw4Button};
    QLineEdit **edits[4] = {&ui->fwEdit, &ui->fw2Edit, &ui->fw3Edit, &ui->fw4Edit};
    QPushButton **chooses[4] = {&ui->chooseButton, &ui->choose2Button, &ui->choose3Button, &ui->choose4Button};
    const char *radioNames[4] = {"useFw1Button", "useFw2Button", "useFw3Button", "useFw4Button"};
    const char *editNames[4] = {"fwEdit", "fw2Edit", "fw3Edit", "fw4Edit"};
    const char *chooseNames[4] = {"chooseButton", "choose2Button", "choose3Button", "choose4Button"};
    for (int i = 0; i < 4; i++) {
        *radios[i] = named<QRadioButton>(ui->tab_2, radioNames[i]);
        (*radios[i])->setText(tr("Use"));
        *edits[i] = named<QLineEdit>(ui->tab_2, editNames[i]);
        *chooses[i] = named<QPushButton>(ui->tab_2, chooseNames[i]);
        (*chooses[i])->setToolTip(tr("Choose file..."));
        t1->addWidget(*radios[i], i, 0);
        t1->addWidget(*edits[i], i, 1);
        t1->addWidget(*chooses[i], i, 2);
    }
    ui->useFw1Button->setChecked(true);
    ui->fwCustomBlBox = named<QCheckBox>(ui->tab_2, "fwCustomBlBox");
    ui->fwCustomBlBox->setText(tr("Upload Bootloader"));
    ui->fwCustomBlBox->setToolTip(tr("Upload bootloader before uploading firmware"));
    ui->fwCustomBlBox->setChecked(true);
    t1->addWidget(ui->fwCustomBlBox, 4, 0, 1, 3);
    t1->setRowStretch(5, 1);
    ui->fwTabWidget->addTab(ui->tab_2, tr("Custom File"));

    // Bootloaders.
    ui->tab_3 = named<QWidget>(ui->fwTabWidget, "tab_3");
    auto *t2 = new QVBoxLayout(ui->tab_3);
    ui->blList = named<QListWidget>(ui->tab_3, "blList");
    t2->addWidget(ui->blList);
    ui->fwTabWidget->addTab(ui->tab_3, tr("Bootloader"));

    // Archive.
    ui->tab_4 = named<QWidget>(ui->fwTabWidget, "tab_4");
    auto *t3 = new QGridLayout(ui->tab_4);
    ui->dlArchiveButton = named<QPushButton>(ui->tab_4, "dlArchiveButton");
    ui->dlArchiveButton->setText(tr("Download Archive"));
    ui->displayDl = named<DisplayPercentage>(ui->tab_4, "displayDl");
    ui->label_3 = boldLabel(ui->tab_4, "label_3", tr("Firmware Version"));
    ui->archVersionList = named<QListWidget>(ui->tab_4, "archVersionList");
    ui->label_4 = boldLabel(ui->tab_4, "label_4", tr("File"));
    ui->archFwList = named<QListWidget>(ui->tab_4, "archFwList");
    ui->showNonDefaultArchBox = named<QCheckBox>(ui->tab_4, "showNonDefaultArchBox");
    ui->showNonDefaultArchBox->setText(ui->showNonDefaultBox->text());
    ui->showNonDefaultArchBox->setToolTip(ui->showNonDefaultBox->toolTip());
    ui->showAllHwArchBox = named<QCheckBox>(ui->tab_4, "showAllHwArchBox");
    ui->showAllHwArchBox->setText(ui->showAllHwBox->text());
    ui->showAllHwArchBox->setToolTip(ui->showAllHwBox->toolTip());
    t3->addWidget(ui->dlArchiveButton, 0, 0);
    t3->addWidget(ui->displayDl, 0, 1);
    t3->addWidget(ui->label_3, 1, 0);
    t3->addWidget(ui->label_4, 1, 1);
    t3->addWidget(ui->archVersionList, 2, 0);
    t3->addWidget(ui->archFwList, 2, 1);
    t3->addWidget(ui->showNonDefaultArchBox, 3, 0);
    t3->addWidget(ui->showAllHwArchBox, 3, 1);
    t3->setColumnStretch(1, 2);
    ui->fwTabWidget->addTab(ui->tab_4, tr("Archive"));
    ui->fwTabWidget->setCurrentIndex(0);

    // The upload row.
    auto *uploadRow = new QHBoxLayout;
    ui->display = named<DisplayPercentage>(ui->groupBox, "display");
    ui->cancelButton = named<QPushButton>(ui->groupBox, "cancelButton");
    ui->cancelButton->setToolTip(tr("Cancel upload"));
    ui->uploadButton = named<QPushButton>(ui->groupBox, "uploadButton");
    ui->uploadButton->setToolTip(tr("Update firmware on the connected KELB"));
    ui->uploadAllButton = named<QPushButton>(ui->groupBox, "uploadAllButton");
    ui->uploadAllButton->setText(tr("All"));
    ui->uploadAllButton->setToolTip(
        tr("<html><head/><body><p>Upload firmware to the connected KELB, as well as to the KELBs connected over "
           "CAN-bus. Only available in FW3.45+.</p><p><span style=\" color:#ff0000;\">WARNING: Only use this "
           "button if all KELBs on the CAN-bus have the same hardware version. Otherwise each KELB must be "
           "updated by itself.</span></p></body></html>"));
    uploadRow->addWidget(ui->display, 1);
    uploadRow->addWidget(ui->cancelButton);
    uploadRow->addWidget(ui->uploadButton);
    uploadRow->addWidget(ui->uploadAllButton);
    installLayout->addLayout(uploadRow);
    top->addWidget(ui->groupBox, 1);

    ui->groupBox_2 = named<QGroupBox>(this, "groupBox_2");
    ui->groupBox_2->setTitle(tr("KELB Firmware, Hardware and UUID"));
    auto *infoRow = new QHBoxLayout(ui->groupBox_2);
    ui->currentLabel = named<QLabel>(ui->groupBox_2, "currentLabel");
    ui->currentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui->readVersionButton = named<QPushButton>(ui->groupBox_2, "readVersionButton");
    ui->readVersionButton->setToolTip(tr("Read firmware version"));
    infoRow->addWidget(ui->currentLabel, 1);
    infoRow->addWidget(ui->readVersionButton);
    top->addWidget(ui->groupBox_2);

    ui->groupBox_3 = named<QGroupBox>(this, "groupBox_3");
    ui->groupBox_3->setTitle(tr("Supported Firmwares Loaded"));
    auto *supportedRow = new QHBoxLayout(ui->groupBox_3);
    ui->supportedLabel = named<QLabel>(ui->groupBox_3, "supportedLabel");
    ui->supportedLabel->setWordWrap(true);
    supportedRow->addWidget(ui->supportedLabel);
    top->addWidget(ui->groupBox_3);
}

void PageFirmware::setKelb(KelbInterface *kelb)
{
    if (kelb == mKelb) {
        return;
    }
    mKelb = kelb;
    reloadFirmware(false);
    reloadArchive(false);
    if (!mKelb) {
        return;
    }
    ui->display->setText(mKelb->getFwUploadStatus());
    reloadParams();
    connect(mKelb, &KelbInterface::fwUploadStatus, this, &PageFirmware::fwUploadStatus);
    connect(mKelb, &KelbInterface::fwRxChanged, this, &PageFirmware::fwRxChanged);
    connect(mKelb, &KelbInterface::fwArchiveDlProgress, this, &PageFirmware::archiveDlProgress);
}

void PageFirmware::reloadParams()
{
    if (mKelb) {
        ui->supportedLabel->setText(mKelb->getSupportedFirmwares().join(QStringLiteral(", ")));
    }
}

void PageFirmware::saveStateToSettings()
{
    QSettings set;
    const QList<QLineEdit *> edits = {ui->fwEdit, ui->fw2Edit, ui->fw3Edit, ui->fw4Edit};
    for (int i = 0; i < 4; i++) {
        set.setValue(QString::fromLatin1(kSettingsKeys[i]), edits[i]->text());
    }
}

void PageFirmware::reloadFirmware(bool download)
{
    if (download && mKelb) {
        mKelb->downloadFwLatest();
    } else {
        reregister(FwHelper::latestArchivePath());
        reregister(FwHelper::esp32ArchivePath());
    }

    const FW_RX_PARAMS params = (mKelb && mKelb->isPortConnected()) ? mKelb->getLastFwRxParams() : FW_RX_PARAMS();
    updateHwList(params);
    updateBlList(params);
}

void PageFirmware::reloadArchive(bool download)
{
    if (download && mKelb) {
        mKelb->downloadFwArchive();
    } else {
        reregister(FwHelper::olderArchivePath());
    }

    ui->archVersionList->clear();
    const QFileInfoList versions = QDir(kArchiveRoot).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo &v : versions) {
        addEntry(ui->archVersionList, v.fileName(), v.absoluteFilePath());
    }
}

void PageFirmware::updateHwList(FW_RX_PARAMS params)
{
    ui->hwList->clear();
    QString note;
    int rootCount = 0;

    if (params.hwType == HW_TYPE_CUSTOM_MODULE) {
        const QDir root(kFirmwaresEspRoot);
        rootCount = int(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
        const QFileInfoList groups = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &group : groups) {
            if (!isPlainName(params.hw)) {
                break;
            }
            const QFileInfo folder(group.absoluteFilePath() + QLatin1Char('/') + params.hw);
            if (folder.exists()) {
                addEntry(ui->hwList, params.hw, folder.absoluteFilePath());
                break;
            }
        }
    } else {
        const QDir root(params.hwType == HW_TYPE_KELB_BMS ? kFirmwaresBmsRoot : kFirmwaresRoot);
        const QFileInfoList entries = root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        rootCount = int(entries.size());
        if (params.hwType == HW_TYPE_KELB) {
            note = cycModelNote(cycModelFor(params.hw));
        }
        for (const QFileInfo &f : entries) {
            if (!f.isDir()) {
                continue;
            }
            if (!ui->showAllHwBox->isChecked() && !params.hw.isEmpty() && !hwListMatches(f.fileName(), params.hw)) {
                continue;
            }
            addEntry(ui->hwList, FwHelper::hwNames(f.fileName()).join(kHwJoiner), f.absoluteFilePath(), note);
        }
    }

    if (ui->hwList->count() == 0) {
        if (mKelb) {
            const QString name
                = rootCount >= 2 ? QStringLiteral("fw_not_included") : QStringLiteral("fw_not_downloaded");
            ConfigParams *info = mKelb->infoConfig();
            if (rootCount >= 2 && !note.isEmpty()) {
                ui->fwMissingText->setText(note);
            } else if (info && info->hasParam(name)) {
                ui->fwMissingText->setHtml(info->getDescription(name));
            }
        }
        ui->fwWidget->hide();
        ui->fwMissingText->show();
    } else {
        ui->fwMissingText->hide();
        ui->fwWidget->show();
        ui->hwList->setCurrentRow(0);
    }
    updateFwList();
}

void PageFirmware::updateFwList()
{
    static const QStringList defaults = {QStringLiteral("kelb_default.bin"), QStringLiteral("kelb_vorarir.bin"),
                                         QStringLiteral("kelb_lua.bin"), QStringLiteral("kelb_vorarir_lua.bin")};
    ui->fwList->clear();
    const QString folder = currentPath(ui->hwList);
    if (folder.isEmpty()) {
        return;
    }
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (ui->showNonDefaultBox->isChecked() || defaults.contains(f.fileName().toLower())) {
            addEntry(ui->fwList, f.fileName(), f.absoluteFilePath());
        }
    }
    if (ui->fwList->count() > 0) {
        ui->fwList->setCurrentRow(0);
    }
}

void PageFirmware::updateArchFwList()
{
    ui->archFwList->clear();
    const QString version = currentPath(ui->archVersionList);
    if (version.isEmpty()) {
        return;
    }
    for (const QFileInfo &h : QDir(version).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QStringList names = FwHelper::hwNames(h.fileName());
        for (const QFileInfo &e : QDir(h.absoluteFilePath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const FW_RX_PARAMS p = mKelb ? mKelb->getLastFwRxParams() : FW_RX_PARAMS();
            const bool noBoard = !mKelb || !mKelb->isPortConnected();
            if (!(noBoard || p.hw.isEmpty() || FwHelper::hwNamesContain(names, p.hw)
                  || ui->showAllHwArchBox->isChecked())) {
                continue;
            }
            const QString lower = e.fileName().toLower();
            if (!ui->showNonDefaultArchBox->isChecked() && lower != QLatin1String("kelb_default.bin")
                && lower != QLatin1String("kelb_lua.bin")) {
                continue;
            }
            addEntry(ui->archFwList,
                     QStringLiteral("HW ") + names.join(kHwJoiner) + QStringLiteral(": ") + e.fileName(),
                     e.absoluteFilePath());
        }
    }
    if (ui->archFwList->count() > 0) {
        ui->archFwList->setCurrentRow(0);
    }
}

void PageFirmware::updateBlList(FW_RX_PARAMS params)
{
    ui->blList->clear();
    QString root;
    switch (params.hwType) {
    case HW_TYPE_KELB:
        root = kBootloadersRoot;
        break;
    case HW_TYPE_KELB_BMS:
        root = kBootloadersBmsRoot;
        break;
    case HW_TYPE_CUSTOM_MODULE:
        if (params.uuid.size() >= 4 && params.uuid.right(4) == QByteArray(4, '\0')) {
            break;
        }
        root = params.hw == kBmsBootloaderModuleHw ? kBootloadersBmsRoot : kBootloadersStm32g431Root;
        break;
    default:
        break;
    }
    if (root.isEmpty()) {
        return;
    }

    const QDir dir(root);
    for (const QFileInfo &f : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (f.isDir()) {
            continue;
        }
        const QStringList names = FwHelper::hwNames(f.fileName().remove(QStringLiteral(".bin"), Qt::CaseSensitive));
        if (params.hw.isEmpty() || FwHelper::hwNamesContain(names, params.hw)) {
            addEntry(ui->blList, names.join(kHwJoiner), f.absoluteFilePath());
        }
    }
    if (ui->blList->count() == 0) {
        const QFileInfo generic(root + QStringLiteral("/generic.bin"));
        if (generic.exists()) {
            addEntry(ui->blList, QStringLiteral("generic"), generic.absoluteFilePath());
        }
        const QFileInfo stm(root + QStringLiteral("/stm32g431.bin"));
        if (stm.exists()) {
            addEntry(ui->blList, QStringLiteral("stm32g431"), stm.absoluteFilePath());
        }
    }
    if (ui->blList->count() > 0) {
        ui->blList->setCurrentRow(0);
    }
}

void PageFirmware::fwRxChanged(bool rx, bool limited)
{
    Q_UNUSED(limited)
    if (!rx || !mKelb) {
        return;
    }
    const FW_RX_PARAMS p = mKelb->getLastFwRxParams();
    const QString uuid = Utility::uuid2Str(p.uuid, true);
    QString s;
    if (!uuid.isEmpty()) {
        s += QStringLiteral(", UUID: ") + uuid;
    }
    if (p.major >= 0) {
        s = QStringLiteral("Fw: v%1.%2").arg(p.major).arg(p.minor, 2, 10, QLatin1Char('0'));
        if (!p.fwName.isEmpty()) {
            s += QStringLiteral(" (") + p.fwName + QStringLiteral(")");
        }
        if (!p.hw.isEmpty()) {
            s += QStringLiteral(", Hw: ") + p.hw;
        }
        if (!uuid.isEmpty()) {
            s += QStringLiteral("\n") + uuid;
        }
    }
    s += QStringLiteral("\nPaired: %1, Status: ").arg(p.isPaired ? QStringLiteral("true") : QStringLiteral("false"));
    s += p.isTestFw < 1 ? QStringLiteral("STABLE") : QStringLiteral("BETA %1").arg(p.isTestFw);
    s += QStringLiteral("\nHW Type: ") + p.hwTypeStr();
    if (p.hwType == HW_TYPE_KELB) {
        s += QStringLiteral(", Phase Filters: ") + (p.hasPhaseFilters ? QStringLiteral("Yes") : QStringLiteral("No"));
    }
    s += QStringLiteral("\nNRF Name: ") + (p.nrfNameSupported ? QStringLiteral("Yes") : QStringLiteral("No"))
        + QStringLiteral(", Pin: ") + (p.nrfPinSupported ? QStringLiteral("Yes") : QStringLiteral("No"));
    ui->currentLabel->setText(s);

    updateHwList(p);
    updateBlList(p);
    updateArchFwList();
}

void PageFirmware::on_changelogButton_clicked()
{
    HelpDialog::showHelpText(this, tr("Firmware Changelog"), Utility::fwChangeLog());
}

void PageFirmware::on_showAllHwBox_toggled(bool checked)
{
    Q_UNUSED(checked)
    reloadFirmware(false);
}

void PageFirmware::on_showAllHwArchBox_toggled(bool checked)
{
    Q_UNUSED(checked)
    reloadArchive(false);
}

void PageFirmware::timerSlot()
{
    if (!mKelb) {
        return;
    }
    Commands *c = mKelb->commands();
    ui->uploadAllButton->setEnabled(c->getLimitedSupportsFwdAllCan() && !c->getSendCan()
                                    && mKelb->getFwUploadProgress() < 0.0);
    if (!mKelb->isPortConnected()) {
        ui->currentLabel->clear();
    }
}

void PageFirmware::fwUploadStatus(const QString &status, double progress, bool isOngoing)
{
    if (isOngoing) {
        ui->display->setText(tr("%1 (%2 %)").arg(status).arg(progress * 100.0, 0, 'f', 1));
    } else {
        ui->display->setText(status);
    }
    ui->display->setValue(progress * 100.0);
    ui->uploadButton->setEnabled(!isOngoing);
    ui->uploadAllButton->setEnabled(!isOngoing);
    ui->cancelButton->setEnabled(isOngoing);
}

void PageFirmware::archiveDlProgress(const QString &text, double prog)
{
    ui->displayDl->setText(text);
    ui->displayDlFw->setText(text);
    // A failure's reason may be longer than the bar is wide.
    ui->displayDl->setToolTip(text);
    ui->displayDlFw->setToolTip(text);
    ui->displayDl->setValue(prog * 100.0);
    ui->displayDlFw->setValue(prog * 100.0);
}

void PageFirmware::chooseFile(QLineEdit *edit)
{
    const QString path = AskUser::current()->openFile(this, tr("Choose Firmware File"), edit->text(),
                                                      tr("Firmware files (*.bin *.hex)"));
    if (!path.isEmpty()) {
        edit->setText(path);
    }
}

void PageFirmware::on_chooseButton_clicked()
{
    chooseFile(ui->fwEdit);
}

void PageFirmware::on_choose2Button_clicked()
{
    chooseFile(ui->fw2Edit);
}

void PageFirmware::on_choose3Button_clicked()
{
    chooseFile(ui->fw3Edit);
}

void PageFirmware::on_choose4Button_clicked()
{
    chooseFile(ui->fw4Edit);
}

void PageFirmware::on_uploadButton_clicked()
{
    upload(false);
}

void PageFirmware::on_uploadAllButton_clicked()
{
    upload(true);
}

void PageFirmware::on_readVersionButton_clicked()
{
    if (mKelb) {
        mKelb->commands()->getFwVersion();
    }
}

void PageFirmware::on_cancelButton_clicked()
{
    if (mKelb) {
        mKelb->fwUploadCancel();
    }
}

void PageFirmware::on_dlArchiveButton_clicked()
{
    ui->dlArchiveButton->setEnabled(false);
    ui->displayDl->setText(tr("Preparing download..."));
    reloadArchive(true);
    ui->dlArchiveButton->setEnabled(true);
}

void PageFirmware::on_dlFwButton_clicked()
{
    ui->dlFwButton->setEnabled(false);
    ui->displayDlFw->setText(tr("Preparing download..."));
    if (mKelb) {
        reloadFirmware(true);
        if (mKelb->downloadConfigs()) {
            const QList<QPair<int, int>> fws = mKelb->getSupportedFirmwarePairs();
            if (!fws.isEmpty()) {
                Utility::configLoadFw(mKelb, fws.first().first, fws.first().second);
            }
        }
    }
    ui->dlFwButton->setEnabled(true);
}

void PageFirmware::upload(bool allOverCan)
{
    if (!mKelb) {
        return;
    }
    auto box = [this](AskUser::Icon icon, const QString &title, const QString &text) {
        AskUser::current()->question(this, icon, title, text, AskUser::Ok, AskUser::Ok);
    };
    if (!mKelb->isPortConnected()) {
        box(AskUser::Icon::Critical, tr("Connection Error"), tr("Not connected to device. Please connect first."));
        return;
    }

    const int tab = ui->fwTabWidget->currentIndex();
    const bool eraseBl = mKelb->commands()->getLimitedSupportsEraseBootloader();
    QFile file;
    QFile blFile;

    if (tab == 0 || tab == 3) {
        const QListWidget *list = tab == 0 ? ui->fwList : ui->archFwList;
        if (!list->currentItem()) {
            if (ui->hwList->count() > 0) {
                box(AskUser::Icon::Warning, tr("Upload Error"), tr("No firmware is selected."));
            } else {
                box(AskUser::Icon::Warning, tr("Upload Error"),
                    tr("This version of Fernwick Tool does not include any firmware for your hardware version. You "
                       "can either upload a custom file or look for a later version of KELB Tool that might support "
                       "your hardware."));
            }
            return;
        }
        file.setFileName(currentPath(list));
        if (eraseBl && ui->blList->currentItem()) {
            blFile.setFileName(currentPath(ui->blList));
        }
    } else if (tab == 1) {
        const QList<QPair<QRadioButton *, QLineEdit *>> rows = {{ui->useFw1Button, ui->fwEdit},
                                                                {ui->useFw2Button, ui->fw2Edit},
                                                                {ui->useFw3Button, ui->fw3Edit},
                                                                {ui->useFw4Button, ui->fw4Edit}};
        QString name;
        for (const auto &row : rows) {
            if (row.first->isChecked()) {
                name = row.second->text();
                break;
            }
        }
        const QString lower = name.toLower();
        if (!lower.endsWith(QStringLiteral(".bin")) && !lower.endsWith(QStringLiteral(".hex"))) {
            box(AskUser::Icon::Critical, tr("Upload Error"), tr("The selected file name seems to be invalid."));
            return;
        }
        file.setFileName(name);
        if (ui->fwCustomBlBox->isChecked() && eraseBl && ui->blList->currentItem()) {
            blFile.setFileName(currentPath(ui->blList));
        }
    } else if (tab == 2) {
        if (!ui->blList->currentItem()) {
            if (ui->blList->count() > 0) {
                box(AskUser::Icon::Warning, tr("Upload Error"), tr("No bootloader is selected."));
            } else {
                box(AskUser::Icon::Warning, tr("Upload Error"),
                    tr("This version of Fernwick Tool does not include any bootloader for your hardware version."));
            }
            return;
        }
        blFile.setFileName(currentPath(ui->blList));
    }

    if (!blFile.fileName().isEmpty() && !blFile.open(QIODevice::ReadOnly)) {
        box(AskUser::Icon::Critical, tr("Upload Error"),
            tr("Could not open bootloader file. Make sure that the path is valid."));
        return;
    }
    if (!file.fileName().isEmpty() && !file.open(QIODevice::ReadOnly)) {
        box(AskUser::Icon::Critical, tr("Upload Error"), tr("Could not open file. Make sure that the path is valid."));
        return;
    }
    if (!file.fileName().isEmpty() && file.size() > FwHelper::kMaxFirmwareFileSize
        && !file.fileName().toLower().endsWith(QStringLiteral(".hex"))) {
        box(AskUser::Icon::Critical, tr("Upload Error"), tr("The selected file is too large to be a firmware."));
        return;
    }

    QString note = cycModelNote(cycModelFor(mKelb->getLastFwRxParams().hw));
    if (!note.isEmpty()) {
        note += QStringLiteral("\n\n");
    }
    QString question;
    if ((tab == 0 && ui->hwList->count() == 1) || tab == 3) {
        question = note
            + tr("Uploading new firmware will clear all settings in the KELB firmware and you have to do the "
                 "configuration again. Do you want to continue?");
    } else if (tab == 0 || tab == 1) {
        question = note
            + tr("Uploading firmware for the wrong hardware version WILL damage the hardware. Are you sure that you "
                 "have chosen the correct hardware version?");
    } else if (eraseBl) {
        question = tr("This will attempt to upload a bootloader to the connected device. Do you want to continue?");
    } else {
        question = tr("This will attempt to upload a bootloader to the connected device. If the connected device "
                      "already has a bootloader this will destroy the bootloader and firmware updates cannot be done "
                      "anymore. Do you want to continue?");
    }
    const AskUser::Button answer = AskUser::current()->question(this, AskUser::Icon::Warning, tr("Warning"), question,
                                                                AskUser::Yes | AskUser::No, AskUser::No);
    if (answer != AskUser::Yes) {
        return;
    }

    if (!blFile.fileName().isEmpty()) {
        uploadFile(blFile, true, allOverCan);
    }
    if (!file.fileName().isEmpty()) {
        const QString extra = !blFile.fileName().isEmpty()
            ? QString()
            : tr("\n\nNOTE: If the old firmware is loaded again after the reboot a bootloader is probably missing. "
                 "You can try uploading one from the bootloader tab if that is the case.");
        if (uploadFile(file, false, allOverCan)) {
            box(AskUser::Icon::Warning, tr("Warning"),
                tr("The firmware upload is done. The device should reboot automatically within 10 seconds. Do NOT "
                   "remove power before the reboot is done as that can brick the CPU and requires a programmer to "
                   "fix.")
                    + extra);
        }
    }
}

bool PageFirmware::uploadFile(QFile &file, bool isBootloader, bool allOverCan)
{
    if (!mKelb) {
        return false;
    }
    QByteArray image;
    if (file.fileName().toLower().endsWith(QStringLiteral(".hex"))) {
        file.close();
        QMap<quint32, QByteArray> blocks;
        HexFile::Failure failure = HexFile::Failure::None;
        if (!HexFile::parseFile(file.fileName(), blocks, &failure)) {
            if (failure == HexFile::Failure::Overlap) {
                mKelb->emitMessageDialog(tr("Upload Error"),
                                         tr("The HEX file has overlapping segments and cannot be uploaded."), false,
                                         false);
            }
            return false;
        }
        if (!FwHelper::flattenBlocks(blocks, image)) {
            return false;
        }
    } else {
        // The file may have grown since its size was checked.
        image = file.read(FwHelper::kMaxFirmwareFileSize + 1);
        file.close();
        if (image.size() > FwHelper::kMaxFirmwareFileSize) {
            qWarning() << "The firmware file grew past the largest image while it was read";
            return false;
        }
    }
    return mKelb->fwUpload(image, isBootloader, allOverCan, true, true);
}
