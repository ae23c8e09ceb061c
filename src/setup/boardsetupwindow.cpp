#include "boardsetupwindow.h"

#include "askuser.h"
#include "commands.h"
#include "configparams.h"
#include "eventwaits.h"
#include "kelbinterface.h"
#include "paramdialog.h"
#include "paramtable.h"
#include "signalwait.h"
#include "themecolors.h"
#include "utility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QIcon>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QVBoxLayout>

namespace {

const char *const kBoardSetupGoodSheet = "QLabel { background-color : lightGreen; color : black; }";
const char *const kBoardSetupBadSheet = "QLabel { background-color : red; color : black; }";
const char *const kBoardSetupStatusGoodSheet = "QLabel { background-color : lightgreen; color : black; }";

// Ticks of the 20 ms timer that a status message keeps its colour.
constexpr int kBoardSetupStatusTicks = 80;

// The step labels and the texts they get back after a run, in form order.
struct BoardSetupLabelText
{
    const char *name;
    const char *restored;
};
const BoardSetupLabelText kBoardSetupRestoredTexts[] = {
    {"usbConnectLabel", QT_TRANSLATE_NOOP("BoardSetupWindow", "Connect USB Port")},
    {"CANScanLabel", QT_TRANSLATE_NOOP("BoardSetupWindow", "CAN Bus Scan")},
    {"bootloaderLabel", QT_TRANSLATE_NOOP("BoardSetupWindow", "Bootloader Upload")},
    {"firmwareLabel", QT_TRANSLATE_NOOP("BoardSetupWindow", "Firmware Upload")},
    {"bleFirmwareLabel", QT_TRANSLATE_NOOP("BoardSetupWindow", "BLE Firmware Upload")},
    {"motorDetectionLabel", QT_TRANSLATE_NOOP("BoardSetupWindow", "Motor FOC Detection")},
    {"motorDirectionLabel", QT_TRANSLATE_NOOP("BoardSetupWindow", "Motor Direction Calibration")},
    {"motorTestLabel", QT_TRANSLATE_NOOP("BoardSetupWindow", "Motor Test")},
    {"appSetupLabel", QT_TRANSLATE_NOOP("BoardSetupWindow", "App Setup")},
    {"remoteTestLabel", QT_TRANSLATE_NOOP("BoardSetupWindow", "App Test")},
};

QFrame *boardSetupLine(QWidget *parent, const QString &name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton *boardSetupIconButton(QWidget *parent, const QString &name, const char *icon, const QString &tip)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(ThemeColors::getIcon(QString::fromLatin1(icon))));
    button->setToolTip(tip);
    return button;
}

} // namespace

BoardSetupWindow::BoardSetupWindow(QWidget *parent)
    : QMainWindow(parent)
{
    mVersion = QString::number(7.01, 'f', 2);

    buildForm();
    mKelb = new KelbInterface(this);
    mStatusLabel = new QLabel(this);
    mStatusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusBar()->addPermanentWidget(mStatusLabel, 0);
    mTimer = new QTimer(this);

    connect(mTimer, &QTimer::timeout, this, &BoardSetupWindow::timerSlot);
    connect(mKelb, &KelbInterface::statusMessage, this, &BoardSetupWindow::showStatusInfo);
    connect(mKelb, &KelbInterface::messageDialog, this, &BoardSetupWindow::showMessageDialog);
    connect(mKelb->commands(), &Commands::pingCanRx, this, &BoardSetupWindow::pingCanRx);
    connect(mKelb, &KelbInterface::fwUploadStatus, this, &BoardSetupWindow::fwUploadStatus);
    connect(mKelb->commands(), &Commands::valuesReceived, this, &BoardSetupWindow::valuesReceived);
    mTimer->start(20);

    if (mSettings.contains(QStringLiteral("boardsetupwindow/size"))) {
        resize(mSettings.value(QStringLiteral("boardsetupwindow/size")).toSize());
    }
    if (mSettings.contains(QStringLiteral("boardsetupwindow/position"))) {
        move(mSettings.value(QStringLiteral("boardsetupwindow/position")).toPoint());
    }
    if (mSettings.value(QStringLiteral("boardsetupwindow/maximized"), false).toBool()) {
        showMaximized();
    }

    mKelb->fwConfig()->loadParamsXml(Utility::configPath(QStringLiteral("fw.xml")));
    Utility::configLoadLatest(mKelb);

    mTargetMotor = new ConfigParams(this);
    mTargetApp = new ConfigParams(this);
    const QPair<int, int> own = Utility::toolFwVersion();
    const QString dir = Utility::configDirForFw(own.first, own.second);
    mTargetMotor->loadParamsXml(Utility::configPath(dir + QStringLiteral("/parameters_mcconf.xml")));
    mTargetApp->loadParamsXml(Utility::configPath(dir + QStringLiteral("/parameters_appconf.xml")));

    loadTargetsFromWorkingDir();
    on_serialRefreshButton_clicked();
}

BoardSetupWindow::~BoardSetupWindow()
{
    mSettings.setValue(QStringLiteral("version"), mVersion);
    mSettings.setValue(QStringLiteral("introVersion"), 1);
    mSettings.setValue(QStringLiteral("boardsetupwindow/position"), pos());
    mSettings.setValue(QStringLiteral("boardsetupwindow/maximized"), isMaximized());
    if (!isMaximized()) {
        mSettings.setValue(QStringLiteral("boardsetupwindow/size"), size());
    }
    mSettings.sync();
}

QLabel *BoardSetupWindow::makeStepLabel(const QString &name, const QString &text)
{
    auto *label = new QLabel(text, mCentral);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Plain);
    return label;
}

void BoardSetupWindow::buildForm()
{
    setObjectName(QStringLiteral("BoardSetupWindow"));
    setWindowTitle(tr("Board Setup"));
    resize(kDefaultWidth, kDefaultHeight);

    mCentral = new QWidget(this);
    mCentral->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(mCentral);
    auto *grid = new QGridLayout(mCentral);
    auto *column = new QVBoxLayout();
    grid->addLayout(column, 0, 0);

    QFont groupFont = font();
    groupFont.setPointSize(9);

    // The two target files side by side.
    auto *targets = new QHBoxLayout();
    auto makeTarget = [&](const QString &boxName, const QString &title, const QString &labelName,
                          const QString &labelText, const QString &editName, const QString &buttonName,
                          const QString &tableName, QLineEdit *&edit, QPushButton *&button, ParamTable *&table) {
        auto *box = new QGroupBox(title, mCentral);
        box->setObjectName(boxName);
        box->setFont(groupFont);
        auto *v = new QVBoxLayout(box);
        auto *row = new QHBoxLayout();
        auto *label = new QLabel(labelText, box);
        label->setObjectName(labelName);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit = new QLineEdit(box);
        edit->setObjectName(editName);
        button = boardSetupIconButton(box, buttonName, "icons/Open Folder-96.png", tr("Choose file..."));
        row->addWidget(label);
        row->addWidget(edit);
        row->addWidget(button);
        v->addLayout(row);
        table = new ParamTable(box);
        table->setObjectName(tableName);
        v->addWidget(table);
        targets->addWidget(box, 1);
    };
    makeTarget(QStringLiteral("groupBox"), tr("Motor Target Settings"), QStringLiteral("label"),
               tr("Motor Config XML: "), QStringLiteral("motorConfigEdit"), QStringLiteral("motorConfigButton"),
               QStringLiteral("motorTab"), mMotorConfigEdit, mMotorConfigButton, mMotorTab);
    makeTarget(QStringLiteral("groupBox2"), tr("App Target Settings"), QStringLiteral("label_2"), tr("App Config XML:"),
               QStringLiteral("appConfigEdit"), QStringLiteral("appConfigButton"), QStringLiteral("appTab"),
               mAppConfigEdit, mAppConfigButton, mAppTab);
    column->addLayout(targets);

    auto *bleRow = new QHBoxLayout();
    auto *bleLabel = new QLabel(tr("BLE Firmware: "), mCentral);
    bleLabel->setObjectName(QStringLiteral("label_4"));
    mBleFirmwareEdit = new QLineEdit(tr("does not update BLE FW if left empty"), mCentral);
    mBleFirmwareEdit->setObjectName(QStringLiteral("bleFirmwareEdit"));
    mBleFirmwareEdit->setEnabled(false);
    mBleFirmwareButton = boardSetupIconButton(mCentral, QStringLiteral("bleFirmwareButton"), "icons/Open Folder-96.png",
                                              tr("Choose file..."));
    bleRow->addWidget(bleLabel);
    bleRow->addWidget(mBleFirmwareEdit);
    bleRow->addWidget(mBleFirmwareButton);
    column->addLayout(bleRow);

    auto *serialRow = new QHBoxLayout();
    auto *serialLabel = new QLabel(tr("USB Target:"), mCentral);
    serialLabel->setObjectName(QStringLiteral("label_5"));
    mSerialPortBox = new QComboBox(mCentral);
    mSerialPortBox->setObjectName(QStringLiteral("serialPortBox"));
    mSerialPortBox->setToolTip(tr("Serial port"));
    mSerialPortBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mSerialRefreshButton = boardSetupIconButton(mCentral, QStringLiteral("serialRefreshButton"), "icons/Refresh-96.png",
                                                tr("Refresh serial port list"));
    serialRow->addWidget(serialLabel);
    serialRow->addWidget(mSerialPortBox);
    serialRow->addWidget(mSerialRefreshButton);
    column->addLayout(serialRow);

    mStartButton = new QPushButton(tr("Start Board Setup"), mCentral);
    mStartButton->setObjectName(QStringLiteral("startButton"));
    column->addWidget(mStartButton);

    mUsbConnectLabel = makeStepLabel(QStringLiteral("usbConnectLabel"), tr("Connect USB Port"));
    mCanScanLabel = makeStepLabel(QStringLiteral("CANScanLabel"), tr("CAN Bus Scan"));
    column->addWidget(mUsbConnectLabel);
    column->addWidget(mCanScanLabel);
    column->addWidget(boardSetupLine(mCentral, QStringLiteral("line")));

    // A group of step labels with its check box to the right.
    auto addGroup = [&](const QList<QWidget *> &labels, QCheckBox *box) {
        auto *row = new QHBoxLayout();
        auto *stack = new QVBoxLayout();
        for (QWidget *w : labels) {
            stack->addWidget(w);
        }
        row->addLayout(stack, 1);
        row->addWidget(box);
        column->addLayout(row);
    };
    auto makeCheck = [&](const QString &name) {
        auto *box = new QCheckBox(mCentral);
        box->setObjectName(name);
        return box;
    };

    mBootloaderLabel = makeStepLabel(QStringLiteral("bootloaderLabel"), tr("Bootloader Upload"));
    mFirmwareLabel = makeStepLabel(QStringLiteral("firmwareLabel"), tr("Firmware Upload"));
    mBootloaderCheckBox = makeCheck(QStringLiteral("bootloaderCheckBox"));
    mBootloaderCheckBox->setLayoutDirection(Qt::RightToLeft);
    mBootloaderCheckBox->setChecked(true);
    addGroup({mBootloaderLabel, mFirmwareLabel}, mBootloaderCheckBox);
    column->addWidget(boardSetupLine(mCentral, QStringLiteral("line_2")));

    mBleFirmwareLabel = makeStepLabel(QStringLiteral("bleFirmwareLabel"), tr("BLE Firmware Upload"));
    mBleFirmwareLabel->setEnabled(false);
    mBleCheckBox = makeCheck(QStringLiteral("bleCheckBox"));
    mBleCheckBox->setCheckable(false);
    addGroup({mBleFirmwareLabel}, mBleCheckBox);
    column->addWidget(boardSetupLine(mCentral, QStringLiteral("line_3")));

    auto *tolRow = new QHBoxLayout();
    mMotorTolLabel = new QLabel(tr("Motor Parameter Tolerance:"), mCentral);
    mMotorTolLabel->setObjectName(QStringLiteral("motorTolLabel"));
    mMotorTolLabel2 = new QLabel(QStringLiteral(" 10%"), mCentral);
    mMotorTolLabel2->setObjectName(QStringLiteral("motorTolLabel_2"));
    mMotorTolLabel2->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    mMotorTolSlider = new QSlider(Qt::Horizontal, mCentral);
    mMotorTolSlider->setObjectName(QStringLiteral("motorTolSlider"));
    mMotorTolSlider->setRange(1, 100);
    mMotorTolSlider->setValue(10);
    for (QWidget *w : {static_cast<QWidget *>(mMotorTolLabel), static_cast<QWidget *>(mMotorTolLabel2),
                       static_cast<QWidget *>(mMotorTolSlider)}) {
        w->setEnabled(false);
        tolRow->addWidget(w);
    }
    column->addLayout(tolRow);

    mMotorDetectionLabel = makeStepLabel(QStringLiteral("motorDetectionLabel"), tr("Motor Detection"));
    mMotorDirectionLabel = makeStepLabel(QStringLiteral("motorDirectionLabel"), tr("Motor Direction Calibration"));
    mMotorTestLabel = makeStepLabel(QStringLiteral("motorTestLabel"), tr("Motor Openloop Load Test"));
    for (QLabel *l : {mMotorDetectionLabel, mMotorDirectionLabel, mMotorTestLabel}) {
        l->setEnabled(false);
    }
    mMotorDetectionCheckBox = makeCheck(QStringLiteral("motorDetectionCheckBox"));
    mMotorDetectionCheckBox->setCheckable(false);
    addGroup({mMotorDetectionLabel, mMotorDirectionLabel, mMotorTestLabel}, mMotorDetectionCheckBox);
    column->addWidget(boardSetupLine(mCentral, QStringLiteral("line_4")));

    mAppSetupLabel = makeStepLabel(QStringLiteral("appSetupLabel"), tr("App Setup"));
    mRemoteTestLabel = makeStepLabel(QStringLiteral("remoteTestLabel"), tr("App Test"));
    mAppSetupLabel->setEnabled(false);
    mRemoteTestLabel->setEnabled(false);
    mAppCheckBox = makeCheck(QStringLiteral("appCheckBox"));
    mAppCheckBox->setCheckable(false);
    addGroup({mAppSetupLabel, mRemoteTestLabel}, mAppCheckBox);

    statusBar()->setObjectName(QStringLiteral("statusBar"));

    connect(mMotorConfigButton, &QPushButton::clicked, this, &BoardSetupWindow::on_motorConfigButton_clicked);
    connect(mAppConfigButton, &QPushButton::clicked, this, &BoardSetupWindow::on_appConfigButton_clicked);
    connect(mBleFirmwareButton, &QPushButton::clicked, this, &BoardSetupWindow::on_bleFirmwareButton_clicked);
    connect(mSerialRefreshButton, &QPushButton::clicked, this, &BoardSetupWindow::on_serialRefreshButton_clicked);
    connect(mStartButton, &QPushButton::clicked, this, &BoardSetupWindow::on_startButton_clicked);
    connect(mBootloaderCheckBox, &QCheckBox::stateChanged, this, &BoardSetupWindow::on_bootloaderCheckBox_stateChanged);
    connect(mMotorDetectionCheckBox, &QCheckBox::stateChanged, this,
            &BoardSetupWindow::on_motorDetectionCheckBox_stateChanged);
    connect(mMotorTolSlider, &QSlider::valueChanged, this, &BoardSetupWindow::on_motorTolSlider_valueChanged);
    connect(mAppCheckBox, &QCheckBox::stateChanged, this, &BoardSetupWindow::on_appCheckBox_stateChanged);
    connect(mBleCheckBox, &QCheckBox::stateChanged, this, &BoardSetupWindow::on_bleCheckBox_stateChanged);
}

QList<QWidget *> BoardSetupWindow::runInputs() const
{
    return {mAppConfigButton,    mMotorConfigButton,   mAppConfigEdit, mMotorConfigEdit,       mMotorTolSlider,
            mStartButton,        mSerialRefreshButton, mSerialPortBox, mBleFirmwareButton,     mBleFirmwareEdit,
            mBootloaderCheckBox, mBleCheckBox,         mAppCheckBox,   mMotorDetectionCheckBox};
}

void BoardSetupWindow::setRunInputsEnabled(bool enabled)
{
    for (QWidget *w : runInputs()) {
        w->setEnabled(enabled);
    }
}

void BoardSetupWindow::timerSlot()
{
    if (mStatusCountdown > 0) {
        mStatusCountdown--;
        if (mStatusCountdown == 0) {
            mStatusLabel->setStyleSheet(qApp->styleSheet());
        }
    }
    if (mStatusCountdown == 0) {
        const QString port = mKelb->getConnectedPortName();
        if (mStatusLabel->text() != port) {
            mStatusLabel->setText(port);
        }
    }
}

void BoardSetupWindow::showStatusInfo(QString info, bool isGood)
{
    mStatusLabel->setStyleSheet(QString::fromLatin1(isGood ? kBoardSetupStatusGoodSheet : kBoardSetupBadSheet));
    mStatusCountdown = kBoardSetupStatusTicks;
    mStatusLabel->setText(info);
}

void BoardSetupWindow::showMessageDialog(QString title, QString msg, bool isGood, bool richText)
{
    Q_UNUSED(richText)
    if (mClosed) {
        qWarning().noquote() << title + QStringLiteral(": ") + msg;
        return;
    }
    if (isGood) {
        AskUser::current()->information(this, title, msg);
    } else {
        AskUser::current()->warning(this, title, msg);
    }
}

void BoardSetupWindow::mcConfigCheckResult(QStringList paramsNotSet)
{
    if (!paramsNotSet.isEmpty()) {
        ParamDialog::showParamDialog(
            tr("Parameters truncated"),
            tr("The following parameters were truncated because they were set outside of their allowed limits."),
            mKelb->mcConfig(), paramsNotSet, this);
    }
}

void BoardSetupWindow::on_bleFirmwareButton_clicked()
{
    const QString path = AskUser::current()->openFile(this, tr("Choose Firmware File"), QStringLiteral("."),
                                                      tr("Binary files (*.bin)"));
    if (!path.isEmpty()) {
        mBleFirmwareEdit->setText(path);
    }
}

void BoardSetupWindow::on_serialRefreshButton_clicked()
{
    mSerialPortBox->clear();
    const QVariantList ports = mKelb->listSerialPorts();
    for (const QVariant &v : ports) {
        const KSerialInfo_t info = v.value<KSerialInfo_t>();
        mSerialPortBox->addItem(info.name, info.systemPath);
    }
    mSerialPortBox->setCurrentIndex(0);
}

void BoardSetupWindow::on_bootloaderCheckBox_stateChanged()
{
    const bool on = mBootloaderCheckBox->isChecked();
    mBootloaderLabel->setEnabled(on);
    mFirmwareLabel->setEnabled(on);
}

void BoardSetupWindow::on_bleCheckBox_stateChanged()
{
    mBleFirmwareLabel->setEnabled(mBleCheckBox->isChecked());
}

void BoardSetupWindow::on_motorDetectionCheckBox_stateChanged()
{
    const bool on = mMotorDetectionCheckBox->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(mMotorTolLabel), static_cast<QWidget *>(mMotorTolLabel2),
                       static_cast<QWidget *>(mMotorTolSlider), static_cast<QWidget *>(mMotorDetectionLabel),
                       static_cast<QWidget *>(mMotorDirectionLabel), static_cast<QWidget *>(mMotorTestLabel)}) {
        w->setEnabled(on);
    }
}

void BoardSetupWindow::on_appCheckBox_stateChanged()
{
    const bool on = mAppCheckBox->isChecked();
    mAppSetupLabel->setEnabled(on);
    mRemoteTestLabel->setEnabled(on);
}

void BoardSetupWindow::valuesReceived(MC_VALUES values, unsigned int mask)
{
    Q_UNUSED(mask)
    mLastValues = values;
}

void BoardSetupWindow::on_startButton_clicked()
{
    if (mRunning) {
        return;
    }
    setRunInputsEnabled(false);

    if (mMotorDetectionCheckBox->isChecked()) {
        const AskUser::Button answer = AskUser::current()->question(
            this, AskUser::Icon::Information, tr("Board Setup Started"),
            tr("You have begun the board setup process with motor calibration enabled.")
                + tr(" Please ensure the motors and wheels are able to free-spin without")
                + tr(" interference before pressing OK."),
            AskUser::Ok | AskUser::Cancel);
        if (answer != AskUser::Ok) {
            setRunInputsEnabled(true);
            return;
        }
    }

    mRunning = true;
    mAborted = false;
    bool ok = tryUSBConnect() && tryCANScan();
    if (ok && mBootloaderCheckBox->isChecked()) {
        ok = tryBootloaderUpload() && tryFirmwareUpload() && tryCANScan();
    }
    if (ok && mMotorDetectionCheckBox->isChecked()) {
        ok = tryFOCCalibration() && tryMotorDirectionCalibration() && tryAppRestoreAfterMotor();
    }
    if (ok && mAppCheckBox->isChecked()) {
        if (mUnitCount >= 2) {
            ok = trySlaveAppSetup();
        }
        ok = ok && tryMasterAppSetup();
    }
    if (ok && !mAborted) {
        mResultMessage = tr("Setup completed successfully. Your board should now be ready to ride.");
    }
    finishSetup();
    mRunning = false;
}

void BoardSetupWindow::finishSetup()
{
    if (!mAborted) {
        AskUser::current()->information(
            this, tr("Test Results:"),
            QCoreApplication::translate("BoardSetupWindow", mResultMessage.toUtf8().constData()));
    }

    // A step that failed half-way may have left the requests aimed at another
    // controller and configuration reloads off; the next connection must not
    // inherit either.
    mKelb->commands()->setSendCan(false, -1);
    mKelb->ignoreCanChange(false);
    mKelb->disconnectPort();

    mStartButton->setEnabled(true);
    mUsbConnectLabel->setStyleSheet(QString());
    mDualBoard = false;
    mUnitCount = 0;
    mHwName.clear();
    setRunInputsEnabled(true);
    for (QLabel *l : {mCanScanLabel, mBootloaderLabel, mFirmwareLabel, mBleFirmwareLabel, mMotorDetectionLabel,
                      mMotorDirectionLabel, mMotorTestLabel, mAppSetupLabel, mRemoteTestLabel}) {
        l->setStyleSheet(QString());
    }
    for (const BoardSetupLabelText &t : kBoardSetupRestoredTexts) {
        if (auto *label = mCentral->findChild<QLabel *>(QString::fromLatin1(t.name))) {
            label->setText(QCoreApplication::translate("BoardSetupWindow", t.restored));
        }
    }
}

void BoardSetupWindow::closeEvent(QCloseEvent *event)
{
    if (mRunning && !mAborted) {
        // The run is somewhere inside a nested wait: cut the link so that it
        // sends nothing more, and let every step end at its next wait.
        mAborted = true;
        mKelb->disconnectPort();
    }
    QMainWindow::closeEvent(event);
    mClosed = event->isAccepted();
}

void BoardSetupWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    mClosed = false;
}

bool BoardSetupWindow::fail(QLabel *label, const QString &message)
{
    markLabel(label, false);
    mResultMessage = message;
    return false;
}

void BoardSetupWindow::markLabel(QLabel *label, bool good)
{
    label->setStyleSheet(QString::fromLatin1(good ? kBoardSetupGoodSheet : kBoardSetupBadSheet));
}

void BoardSetupWindow::selectController(int canId)
{
    if (canId < 0) {
        mKelb->commands()->setSendCan(false, -1);
    } else {
        mKelb->commands()->setSendCan(true, canId);
    }
}

void BoardSetupWindow::sleepMs(int ms)
{
    if (!mAborted) {
        EventWaits::sleepWithEventLoop(ms);
    }
}

bool BoardSetupWindow::waitAck(const std::function<void()> &send, int timeoutMs)
{
    if (mAborted) {
        return false;
    }
    const bool ok = SignalWait::wait(mKelb->commands(), &Commands::ackReceived, timeoutMs, send);
    return ok && !mAborted;
}

bool BoardSetupWindow::readAppConfig(int timeoutMs)
{
    if (mAborted) {
        return false;
    }
    mKelb->commands()->setSendCan(false, -1);
    const bool ok = SignalWait::wait(mKelb->appConfig(), &ConfigParams::updated, timeoutMs,
                                     [this]() { mKelb->commands()->getAppConf(); });
    return ok && !mAborted;
}

bool BoardSetupWindow::readMcConfig(int timeoutMs)
{
    if (mAborted) {
        return false;
    }
    const bool ok = SignalWait::wait(mKelb->mcConfig(), &ConfigParams::updated, timeoutMs,
                                     [this]() { mKelb->commands()->getMcconf(); });
    return ok && !mAborted;
}

bool BoardSetupWindow::readValues(int timeoutMs)
{
    if (mAborted) {
        return false;
    }
    const bool ok = SignalWait::wait(mKelb->commands(), &Commands::valuesReceived, timeoutMs,
                                     [this]() { mKelb->commands()->getValues(); });
    return ok && !mAborted;
}
