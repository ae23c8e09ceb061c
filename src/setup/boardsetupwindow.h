#pragma once

#include "datatypes.h"

#include <QtCore/QList>
#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QMainWindow>

#include <functional>

class ConfigParams;
class KelbInterface;
class ParamTable;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSlider;
class QTimer;

// The production bench: takes a freshly built board on the USB port through
// a fixed list of steps (connect, CAN scan, bootloader and firmware, motor
// detection checked against a target motor file, motor directions by hand,
// the input app of every controller on the bus) and colours one label per
// step. It owns its connection object and shares it with nobody.
class BoardSetupWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit BoardSetupWindow(QWidget *parent = nullptr);
    ~BoardSetupWindow() override;

    KelbInterface *kelb() const { return mKelb; }
    // One second of the wait for the board to come back after its firmware;
    // tests shorten it.
    void setRebootSecondMs(int ms) { mRebootSecondMs = ms; }
    // The text the last run's result box showed.
    QString resultMessage() const { return mResultMessage; }

    static constexpr int kDefaultWidth = 842;
    static constexpr int kDefaultHeight = 1028;
    // Largest built-in bootloader image.
    static constexpr qint64 kBootloaderMaxSize = 400000;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void timerSlot();
    void showStatusInfo(QString info, bool isGood);
    void showMessageDialog(QString title, QString msg, bool isGood, bool richText);
    void mcConfigCheckResult(QStringList paramsNotSet);
    void pingCanRx(QList<int> devs, bool isTimeout);
    void fwUploadStatus(QString status, double progress, bool isOngoing);
    void on_motorConfigButton_clicked();
    void on_appConfigButton_clicked();
    void on_bleFirmwareButton_clicked();
    void on_serialRefreshButton_clicked();
    void on_startButton_clicked();
    void on_bootloaderCheckBox_stateChanged();
    void on_motorDetectionCheckBox_stateChanged();
    void on_motorTolSlider_valueChanged(int value);
    void on_appCheckBox_stateChanged();
    void on_bleCheckBox_stateChanged();
    void valuesReceived(MC_VALUES values, unsigned int mask);

private:
    // Form (boardsetupwindow.cpp).
    void buildForm();
    QLabel *makeStepLabel(const QString &name, const QString &text);
    QList<QWidget *> runInputs() const;
    void setRunInputsEnabled(bool enabled);

    // Target files (boardsetupwindow_targets.cpp).
    void loadMotorConfigXml(QString path);
    void loadAppConfigXml(QString path);
    void loadTargetsFromWorkingDir();
    static void disableTableEditors(ParamTable *table);

    // Steps; each colours its label and writes the result message when it
    // fails (boardsetupwindow_scan.cpp, _upload.cpp, _motor.cpp, _app.cpp).
    bool tryUSBConnect();
    bool tryCANScan();
    bool tryBootloaderUpload();
    bool tryFirmwareUpload();
    bool tryFOCCalibration();
    bool mcConfigOutsideParamBounds(const QString &name, double tolerance);
    bool tryMotorDirectionCalibration();
    bool tryAppRestoreAfterMotor();
    bool trySlaveAppSetup();
    bool tryMasterAppSetup();
    void finishSetup();

    // The image of the catalogue folder that names hw alone; empty when no
    // folder or more than one does, or hw is empty.
    static QString firmwarePathFor(const QString &hw);
    // True when the hardware name marks a board with two controllers.
    static bool isDualControllerHw(const QString &hw);

    // Shared pieces of the steps.
    bool fail(QLabel *label, const QString &message);
    static void markLabel(QLabel *label, bool good);
    // Requests go to the connected controller (-1) or to canId over CAN.
    void selectController(int canId);
    void sleepMs(int ms);
    // Waits for the signal that send's request is answered with; false on
    // time-out or once the window was closed.
    bool waitAck(const std::function<void()> &send, int timeoutMs);
    bool readAppConfig(int timeoutMs);
    bool readMcConfig(int timeoutMs);
    bool readValues(int timeoutMs);
    bool aborted() const { return mAborted; }

    // Form.
    QWidget *mCentral = nullptr;
    QLineEdit *mMotorConfigEdit = nullptr;
    QPushButton *mMotorConfigButton = nullptr;
    ParamTable *mMotorTab = nullptr;
    QLineEdit *mAppConfigEdit = nullptr;
    QPushButton *mAppConfigButton = nullptr;
    ParamTable *mAppTab = nullptr;
    QLineEdit *mBleFirmwareEdit = nullptr;
    QPushButton *mBleFirmwareButton = nullptr;
    QComboBox *mSerialPortBox = nullptr;
    QPushButton *mSerialRefreshButton = nullptr;
    QPushButton *mStartButton = nullptr;
    QLabel *mUsbConnectLabel = nullptr;
    QLabel *mCanScanLabel = nullptr;
    QLabel *mBootloaderLabel = nullptr;
    QLabel *mFirmwareLabel = nullptr;
    QCheckBox *mBootloaderCheckBox = nullptr;
    QLabel *mBleFirmwareLabel = nullptr;
    QCheckBox *mBleCheckBox = nullptr;
    QLabel *mMotorTolLabel = nullptr;
    QLabel *mMotorTolLabel2 = nullptr;
    QSlider *mMotorTolSlider = nullptr;
    QLabel *mMotorDetectionLabel = nullptr;
    QLabel *mMotorDirectionLabel = nullptr;
    QLabel *mMotorTestLabel = nullptr;
    QCheckBox *mMotorDetectionCheckBox = nullptr;
    QLabel *mAppSetupLabel = nullptr;
    QLabel *mRemoteTestLabel = nullptr;
    QCheckBox *mAppCheckBox = nullptr;
    QLabel *mStatusLabel = nullptr;

    QSettings mSettings;
    QString mVersion;
    QString mMotorFilePath;
    QString mAppFilePath;
    QString mResultMessage;
    KelbInterface *mKelb = nullptr;
    QTimer *mTimer = nullptr;
    QList<int> mScanList;
    bool mPingTimeout = false;
    bool mBootloaderRunning = false;
    bool mDualBoard = false;
    int mUnitCount = 0;
    QString mHwName;
    MC_VALUES mLastValues;
    int mSavedAppToUse = 0;
    ConfigParams *mTargetMotor = nullptr;
    ConfigParams *mTargetApp = nullptr;
    int mStatusCountdown = 0;
    int mRebootSecondMs = 1000;
    bool mRunning = false;
    // Set when the window is closed during a run: the steps stop at their
    // next wait and send nothing more.
    bool mAborted = false;
    // Closed by the user: a message that arrives on the way out (a notice
    // decided late) opens no box with nothing left behind it.
    bool mClosed = false;
};
