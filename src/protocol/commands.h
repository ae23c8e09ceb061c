#pragma once

#include "datatypes.h"
#include "kbytearray.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <functional>

class ConfigParams;

// Command ids of the controller protocol: the first byte of every payload.
enum COMM_PACKET_ID {
    COMM_GET_FW_VERSION = 0,
    COMM_JUMP_TO_BOOTLOADER,
    COMM_ERASE_NEW_APP,
    COMM_WRITE_NEW_APP_DATA,
    COMM_GET_VALUES,
    COMM_SET_DUTY_CYCLE,
    COMM_SET_CURRENT,
    COMM_SET_CURRENT_BRAKE,
    COMM_SET_RPM,
    COMM_SET_POS,
    COMM_SET_HANDBRAKE,
    COMM_SET_DETECT,
    COMM_SET_SERVO_POS,
    COMM_SET_MCCONF,
    COMM_GET_MCCONF,
    COMM_GET_MCCONF_DEFAULT,
    COMM_SET_APP_CONF,
    COMM_GET_APP_CONF,
    COMM_GET_APP_CONF_DEFAULT,
    COMM_SAMPLE_PRINT,
    COMM_SEND_TERMINAL_CMD,
    COMM_PRINT,
    COMM_ROTOR_POS,
    COMM_EXPERIMENT_SAMPLES,
    COMM_DETECT_MOTOR_PARAM,
    COMM_MEASURE_RL,
    COMM_MEASURE_LINKAGE,
    COMM_MEASURE_ENCODER,
    COMM_MEASURE_HALL_FOC,
    COMM_REBOOT,
    COMM_SEND_ALIVE,
    COMM_GET_DECODED_PPM,
    COMM_GET_DECODED_ADC,
    COMM_GET_DECODED_CHUK,
    COMM_FORWARD_CAN,
    COMM_SET_CHUK_DATA,
    COMM_SEND_CUSTOM_APP_DATA,
    COMM_PAIR_NRF,
    COMM_GPD_SET_FSW,
    COMM_GPD_BUFFER_NOTIFY,
    COMM_GET_GPD_BUFFER_SIZE_LEFT,
    COMM_GPD_FILL_BUFFER,
    COMM_GPD_OUTPUT_SAMPLE,
    COMM_GPD_SET_MODE,
    COMM_GPD_FILL_BUFFER_INT8,
    COMM_GPD_FILL_BUFFER_INT16,
    COMM_GPD_SET_BUFFER_INT_SCALE,
    COMM_GET_VALUES_SETUP,
    COMM_SET_MCCONF_TEMP,
    COMM_SET_MCCONF_TEMP_SETUP,
    COMM_GET_VALUES_SELECTIVE,
    COMM_GET_VALUES_SETUP_SELECTIVE,
    COMM_MEASURE_LINKAGE_OPENLOOP = 57,
    COMM_DETECT_ALL_FOC,
    COMM_JUMP_TO_BOOTLOADER_ALL_CAN,
    COMM_ERASE_NEW_APP_ALL_CAN,
    COMM_WRITE_NEW_APP_DATA_ALL_CAN,
    COMM_PING_CAN,
    COMM_DISABLE_APP_OUTPUT,
    COMM_SEND_TERMINAL_CMD_SYNC,
    COMM_GET_IMU_DATA,
    COMM_BM_CONNECT,
    COMM_BM_ERASE_FLASH_ALL,
    COMM_BM_WRITE_FLASH,
    COMM_BM_REBOOT,
    COMM_BM_DISCONNECT,
    COMM_BM_MAP_PINS_DEFAULT,
    COMM_BM_MAP_PINS_NRF5X,
    COMM_ERASE_BOOTLOADER,
    COMM_ERASE_BOOTLOADER_ALL_CAN,
    COMM_PLOT_INIT,
    COMM_PLOT_DATA,
    COMM_PLOT_ADD_GRAPH,
    COMM_PLOT_SET_GRAPH,
    COMM_BM_READ_MEM = 80,
    COMM_WRITE_NEW_APP_DATA_LZO,
    COMM_WRITE_NEW_APP_DATA_ALL_CAN_LZO,
    COMM_BM_WRITE_FLASH_LZO,
    COMM_SET_CURRENT_REL,
    COMM_FORWARD_CAN_FRAME,
    COMM_SET_BATTERY_CUT,
    COMM_SET_BLE_NAME,
    COMM_SET_BLE_PIN,
    COMM_GET_IMU_CALIBRATION = 90,
    COMM_CUSTOM_CONFIG_GET_CHUNK = 92,
    COMM_CUSTOM_CONFIG_GET,
    COMM_CUSTOM_CONFIG_GET_DEFAULT,
    COMM_CUSTOM_CONFIG_SET,
    COMM_BMS_GET_VALUES,
    COMM_BMS_SET_CHARGE_ALLOWED,
    COMM_BMS_SET_BALANCE_OVERRIDE,
    COMM_BMS_RESET_COUNTERS,
    COMM_BMS_FORCE_BALANCE,
    COMM_BMS_ZERO_CURRENT_OFFSET,
    COMM_JUMP_TO_BOOTLOADER_HW = 106,
    COMM_ERASE_NEW_APP_HW,
    COMM_WRITE_NEW_APP_DATA_HW,
    COMM_ERASE_BOOTLOADER_HW,
    COMM_SET_ODOMETER,
    COMM_PSW_GET_STATUS,
    COMM_PSW_SWITCH,
    COMM_BMS_CAN_VALUES,
    COMM_QML_UI_HW_GET = 117,
    COMM_QML_UI_APP_GET,
    COMM_SEND_CUSTOM_HW_DATA,
    COMM_QML_UI_ERASE,
    COMM_QML_UI_WRITE,
    COMM_IO_BOARD_GET_ALL,
    COMM_IO_BOARD_SET_PWM,
    COMM_IO_BOARD_SET_DIGITAL,
    COMM_GET_STATS = 128,
    COMM_RESET_STATS,
    COMM_LISP_READ_CODE,
    COMM_LISP_WRITE_CODE,
    COMM_LISP_ERASE_CODE,
    COMM_LISP_SET_RUNNING,
    COMM_LISP_GET_STATS,
    COMM_LISP_PRINT,
    COMM_LISP_SEND_REPL_CMD = 138,
    COMM_LISP_STREAM_CODE,
    COMM_FILE_LIST,
    COMM_FILE_READ,
    COMM_FILE_WRITE,
    COMM_FILE_MKDIR,
    COMM_FILE_REMOVE,
    COMM_LOG_START,
    COMM_LOG_STOP,
    COMM_LOG_CONFIG_FIELD,
    COMM_LOG_SAMPLES,
    COMM_SET_APP_CONF_NO_STORE,
    COMM_GET_GNSS,
    COMM_LOG_SAMPLES_FLOAT_PAIR,
    COMM_SHUTDOWN = 156,
    COMM_CAN_UPDATE_BAUD_ALL = 158,
    COMM_MOTOR_ESTOP,
    COMM_HUB_PROVISION,
    COMM_CRASH_DUMP,
    COMM_GET_CRASH_REPORT,
    COMM_CRASH_COLLECTED,
    COMM_AUDIO_STREAM,
    COMM_GET_NET_STATUS,
    COMM_PKG,
    COMM_CAMERA = 168,
    COMM_MC_CONFIG_STORED,
    COMM_APP_CONFIG_STORED,
    COMM_CUSTOM_CONFIG_STORED,
    COMM_PACKET_ID_LAST = COMM_CUSTOM_CONFIG_STORED
};

// The protocol object: one request method per command, one typed signal per
// kind of reply, and the send step (limited mode, CAN forwarding, friend
// filter) and request guards around them. The implementation is split by
// command family into commands_<family>.cpp.
class Commands : public QObject
{
    Q_OBJECT

public:
    explicit Commands(QObject *parent = nullptr);

    // The send step every request goes through; canId -1 sends to the
    // connected board itself.
    void emitData(KByteArray data, int canId);

    Q_INVOKABLE bool setSendCan(bool sendCan, int id = -1);
    Q_INVOKABLE bool getSendCan() const;
    Q_INVOKABLE void setCanSendId(unsigned int id);
    Q_INVOKABLE int getCanSendId() const;

    Q_INVOKABLE bool isLimitedMode() const;
    void setLimitedMode(bool isLimited);
    bool getLimitedSupportsFwdAllCan() const;
    void setLimitedSupportsFwdAllCan(bool supported);
    bool getLimitedSupportsEraseBootloader() const;
    void setLimitedSupportsEraseBootloader(bool supported);
    QList<int> getLimitedCompatibilityCommands() const;
    void setLimitedCompatibilityCommands(const QList<int> &compatibilityCommands);

    void setFriendLink(bool isFriendLink);
    bool isFriendLink() const;

    Q_INVOKABLE static QString faultToStr(mc_fault_code fault);

    // -- firmware update and bootloader --
    // -- SWD programmer --
    // -- motor control --
    // -- detection, measurement and sampling --
    // -- configuration transfer --
    // -- realtime values --
    // -- input decoding --
    // -- terminal, plot and custom data --
    // -- CAN, battery, power switch and IO board --
    // -- signal output and log stream --
    // -- scripts and QML interfaces --
    // -- network status and hub provisioning --
    // -- packages, audio stream and camera --
    // -- board files --
    // -- crash dumps and crash reports --

signals:
    void dataToSend(QByteArray &data);
    void refusedForFriend(int packetId);
    void ackReceived(QString ackType);

    // -- firmware update and bootloader --
    // -- SWD programmer --
    // -- motor control --
    // -- detection, measurement and sampling --
    // -- configuration transfer --
    // -- realtime values --
    // -- input decoding --
    // -- terminal, plot and custom data --
    // -- CAN, battery, power switch and IO board --
    void pingCanRx(QList<int> devs, bool isTimeout);
    // -- signal output and log stream --
    // -- scripts and QML interfaces --
    // -- network status and hub provisioning --
    // -- packages, audio stream and camera --
    // -- board files --
    // -- crash dumps and crash reports --

public slots:
    void processPacket(QByteArray data);

    // -- firmware update and bootloader --
    void getFwVersion();
    // -- SWD programmer --
    // -- motor control --
    // -- detection, measurement and sampling --
    // -- configuration transfer --
    // -- realtime values --
    void getValues();
    // -- input decoding --
    // -- terminal, plot and custom data --
    // -- CAN, battery, power switch and IO board --
    void pingCan();
    // -- signal output and log stream --
    // -- scripts and QML interfaces --
    // -- network status and hub provisioning --
    // -- packages, audio stream and camera --
    // -- board files --
    // -- crash dumps and crash reports --

private slots:
    void timerSlot();

private:
    // The CAN target of a request: the stored id while forwarding is on.
    int canTarget() const { return mSendCan ? mCanId : -1; }
    // A guarded read sends only while its guard is free; arming it starts the
    // wait for the reply.
    bool armGuard(int &guard);
    void clearGuardForReply(int id);

    // Reply decoders by family; each returns false for ids it does not decode.
    bool rxFirmware(int id, KByteArray &vb);
    bool rxSwd(int id, KByteArray &vb);
    bool rxMotor(int id, KByteArray &vb);
    bool rxDetect(int id, KByteArray &vb);
    bool rxConfig(int id, KByteArray &vb);
    bool rxRealtime(int id, KByteArray &vb);
    bool rxInput(int id, KByteArray &vb);
    bool rxTerminal(int id, KByteArray &vb);
    bool rxCan(int id, KByteArray &vb);
    bool rxSignalOutput(int id, KByteArray &vb);
    bool rxScripts(int id, KByteArray &vb);
    bool rxNetwork(int id, KByteArray &vb);
    bool rxMedia(int id, KByteArray &vb);
    bool rxFiles(int id, KByteArray &vb);
    bool rxCrash(int id, KByteArray &vb);

    QElapsedTimer mEraseTimer;
    QTimer *mTimer = nullptr;
    bool mSendCan = false;
    int mCanId = -1;
    bool mIsLimitedMode = false;
    bool mIsFriendLink = false;
    bool mLimitedSupportsFwdAllCan = false;
    bool mLimitedSupportsEraseBootloader = false;
    bool mMaxPowerLossBug = false;
    QList<int> mCompatibilityCommands;
    QMap<int, BMS_VALUES> mBmsValues;

    ConfigParams *mMcConfig = nullptr;
    ConfigParams *mAppConfig = nullptr;
    std::function<void(bool isMc, quint32 signature)> mConfigSignatureMismatchHandler;
    bool mCheckNextMcConfig = false;
    bool mMcConfigStoredRequested = false;
    bool mAppConfigStoredRequested = false;
    QList<bool> mCustomConfigStoredRequested;

    int mTimeoutCount = 100;
    int mTimeoutFwVer = 0;
    int mTimeoutMcconf = 0;
    int mTimeoutAppconf = 0;
    int mTimeoutValues = 0;
    int mTimeoutValuesSetup = 0;
    int mTimeoutImuData = 0;
    int mTimeoutDecPpm = 0;
    int mTimeoutDecAdc = 0;
    int mTimeoutDecChuk = 0;
    int mTimeoutPingCan = 0;
    QList<int> mTimeoutCustomConf;
    int mTimeoutBmsVal = 0;
    int mTimeoutStats = 0;
    int mTimeoutLispStats = 0;

    // -- private state of the families --
};
