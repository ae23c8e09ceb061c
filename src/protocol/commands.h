#pragma once

#include "configparams.h"
#include "crashreport.h"
#include "datatypes.h"
#include "kbytearray.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>

class BoardFileTransfer;
class CommandWaits;
class ConfigParams;
class ConfigTransfer;
class CrashDumpReader;

// Command ids of the controller protocol: the first byte of every payload.
enum COMM_PACKET_ID : int {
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
// kind of reply, a table of reply decoders keyed by command id, and the send
// step (limited mode, CAN forwarding, friend filter) and request guards
// around them. The implementation is split by command family into
// commands_<family>.cpp; the jobs with state of their own (board files, crash
// dumps, configuration transfer, blocking waits) are classes it owns.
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
    Q_INVOKABLE bool getLimitedSupportsFwdAllCan() const;
    void setLimitedSupportsFwdAllCan(bool supported);
    Q_INVOKABLE bool getLimitedSupportsEraseBootloader() const;
    void setLimitedSupportsEraseBootloader(bool supported);
    QList<int> getLimitedCompatibilityCommands() const;
    void setLimitedCompatibilityCommands(const QList<int> &compatibilityCommands);

    void setFriendLink(bool isFriendLink);
    bool isFriendLink() const;

    Q_INVOKABLE static QString faultToStr(mc_fault_code fault);

    // -- firmware update and bootloader --
    // -- SWD programmer --
    // Block in a nested event loop until the first reply of their kind or
    // timeoutMs; a time-out gives an empty array or -10.
    Q_INVOKABLE QByteArray bmReadMemWait(uint32_t addr, ushort size, int timeoutMs = 3000);
    Q_INVOKABLE int bmWriteMemWait(uint32_t addr, QByteArray data, int timeoutMs = 3000);
    // -- motor control --
    // -- detection, measurement and sampling --
    Q_INVOKABLE void samplePrintQml(int mode, int sample_len, int dec, bool raw);
    Q_INVOKABLE bool getMaxPowerLossBug() const;
    void setMaxPowerLossBug(bool maxPowerLossBug);
    // -- configuration transfer --
    // The connection's models, which reads fill and writes send; each model's
    // own refresh requests are routed to the matching read.
    void setMcConfig(ConfigParams *mcConfig);
    void setAppConfig(ConfigParams *appConfig);
    // Called before a received motor or app configuration is decoded when its
    // signature differs from the model's, so that matching definitions can
    // be loaded into the model first.
    void setConfigSignatureMismatchHandler(std::function<void(bool isMc, quint32 signature)> handler);
    // Asked before a motor or app configuration write goes out; false keeps
    // the write back.
    void setConfigWriteGate(std::function<bool(bool isMc)> gate);
    // The last stored (flash) configurations received, valid after
    // mcConfigStoredRx(true) and appConfigStoredRx(true).
    Q_INVOKABLE ConfigParams *storedMcConfig();
    Q_INVOKABLE ConfigParams *storedAppConfig();
    // -- realtime values --
    Q_INVOKABLE void setOdometer(uint odometer_meters);
    Q_INVOKABLE void emitEmptyValues();
    Q_INVOKABLE void emitEmptySetupValues();
    Q_INVOKABLE void emitEmptyStats();
    // -- input decoding --
    Q_INVOKABLE QString ppmFeaturesWarning(uint missing) const;
    Q_INVOKABLE QString ppmFeaturesRunningText(uint running) const;
    Q_INVOKABLE QString cppmMovedNote() const;
    // -- terminal, plot and custom data --
    // Draw into the experiment plot from a script, without a controller.
    Q_INVOKABLE void emitPlotInit(QString xLabel, QString yLabel);
    Q_INVOKABLE void emitPlotData(double x, double y);
    Q_INVOKABLE void emitPlotAddGraph(QString name);
    Q_INVOKABLE void emitPlotSetGraph(int graph);
    // -- CAN, battery, power switch and IO board --
    Q_INVOKABLE int bmsGetCanDevNum() const;
    Q_INVOKABLE BMS_VALUES bmsGetCanValues(int can_id) const;
    Q_INVOKABLE bool bmsHasCanValues(int can_id) const;
    // -- signal output and log stream --
    // -- scripts and QML interfaces --
    // A board that is erasing may not answer polls for a while.
    bool isEraseInProgress() const;
    // -- network status and hub provisioning --
    Q_INVOKABLE static QString hubText(QVariantMap st);
    Q_INVOKABLE static QString batteryText(QVariantMap st);
    static QString netStatusText(QVariantMap st);
    // -- packages, audio stream and camera --
    // -- board files --
    // Whole transfers that wait for their replies in a nested event loop,
    // re-sending a request that got no answer (BoardFileTransfer).
    Q_INVOKABLE QVariantList fileBlockList(QString path);
    Q_INVOKABLE QByteArray fileBlockRead(QString path);
    Q_INVOKABLE bool fileBlockWrite(QString path, QByteArray data);
    Q_INVOKABLE bool fileBlockMkdir(QString path);
    Q_INVOKABLE bool fileBlockRemove(QString path);
    Q_INVOKABLE void fileBlockCancel();
    Q_INVOKABLE bool fileBlockDidCancel();
    // Whether the last fileBlockList failed or went unanswered.
    bool fileBlockListFailed() const;
    // Whether the most recent blocking wait of any family ended by its timer.
    Q_INVOKABLE bool lastWaitTimedOut() const;
    Q_INVOKABLE double getFilePercentage() const;
    Q_INVOKABLE double getFileSpeed() const;
    // -- crash dumps and crash reports --
    // Blocking reads (CrashDumpReader). Null out-parameters are not written.
    Q_INVOKABLE QByteArray crashDumpBlockRead(int *res = nullptr, QString *appSha = nullptr, int index = 0);
    Q_INVOKABLE int crashDumpBlockList(int *slotCount = nullptr, QList<int> *sizes = nullptr,
                                       QStringList *shas = nullptr);
    Q_INVOKABLE int crashDumpBlockErase();
    Q_INVOKABLE CRASH_REPORT crashReportBlocking(bool *ok = nullptr);
    Q_INVOKABLE QList<CRASH_COLLECTED_ENTRY> crashCollectedList(bool *ok = nullptr);
    Q_INVOKABLE QByteArray crashCollectedRead(int index = 0, bool *ok = nullptr);

    // The jobs with state of their own, owned by this object; the methods
    // above forward to them.
    BoardFileTransfer *fileTransfer() const { return mFileTransfer; }
    CrashDumpReader *crashDumpReader() const { return mCrashDumpReader; }
    ConfigTransfer *configTransfer() const { return mConfigTransfer; }
    CommandWaits *waits() const { return mWaits; }

signals:
    void dataToSend(QByteArray &data);
    void refusedForFriend(int packetId);
    void ackReceived(QString ackType);

    // -- firmware update and bootloader --
    void fwVersionReceived(FW_RX_PARAMS params);
    void eraseNewAppResReceived(bool ok);
    void eraseBootloaderResReceived(bool ok);
    void writeNewAppDataResReceived(bool ok, bool hasOffset, uint offset);
    void canUpdateBaudRx(bool ok);
    // -- SWD programmer --
    void bmConnRes(int res);
    void bmEraseFlashAllRes(int res);
    void bmWriteFlashRes(int res);
    void bmRebootRes(int res);
    void bmMapPinsDefaultRes(bool ok);
    void bmMapPinsNrf5xRes(bool ok);
    void bmReadMemRes(int res, QByteArray data);
    // -- motor control --
    void nrfPairingRes(int res);
    // -- detection, measurement and sampling --
    void sampleDataQmlStarted(int sampleLen);
    void samplesReceived(QByteArray bytes);
    void rotorPosReceived(double pos);
    void experimentSamplesReceived(QList<double> samples);
    void bldcDetectReceived(bldc_detect param);
    void motorRLReceived(double r, double l, double ld_lq_diff);
    void motorLinkageReceived(double flux_linkage);
    void encoderParamReceived(ENCODER_DETECT_RES res);
    void focHallTableReceived(QList<int> hall_table, int res);
    void detectAllFocReceived(int result);
    // -- configuration transfer --
    void mcConfigFromDevice();
    void mcConfigReadFromDevice();
    void appConfigFromDevice();
    void appConfigReadFromDevice();
    void mcConfigStoredRx(bool stored);
    void appConfigStoredRx(bool stored);
    void customConfigStoredRx(int confInd, bool stored, QByteArray data);
    void customConfigFromDevice(int confInd);
    void customConfigChunkRx(int confInd, int lenConf, int ofsConf, QByteArray data);
    void customConfigRx(int confInd, QByteArray data);
    void customConfigAckReceived(int confId);
    void mcConfigCheckResult(QStringList paramsNotSet);
    // The check read after a motor configuration write came back before any
    // confirmation of the write: the board did not take it, and the model
    // keeps the values that were to be written.
    void mcConfigWriteUnconfirmed();
    void mcConfigWriteSent(bool checkSet);
    void appConfigWriteSent();
    void deserializeConfigFailed(bool isMc, bool isApp);
    // -- realtime values --
    void valuesReceived(MC_VALUES values, uint mask);
    void valuesSetupReceived(SETUP_VALUES values, uint mask);
    void valuesImuReceived(IMU_VALUES values, uint mask);
    void imuCalibrationReceived(QList<double> cal);
    void statsRx(STAT_VALUES val, uint mask);
    void gnssRx(GNSS_DATA val, uint mask);
    // -- input decoding --
    void decodedPpmReceived(double value, double last_len);
    void decodedPpmFeaturesReceived(bool reported, uint running, uint missing);
    void decodedAdcReceived(double value, double voltage, double value2, double voltage2);
    void adcCruiseReceived(bool reported, int flags, double setSpeed, int lastExit);
    void adcFeaturesReceived(bool reported, int features);
    void decodedChukReceived(double value);
    // -- terminal, plot and custom data --
    void printReceived(QString str);
    void customAppDataReceived(QByteArray data);
    void customHwDataReceived(QByteArray data);
    void plotInitReceived(QString xLabel, QString yLabel);
    void plotDataReceived(double x, double y);
    void plotAddGraphReceived(QString name);
    void plotSetGraphReceived(int graph);
    // -- CAN, battery, power switch and IO board --
    void pingCanRx(QList<int> devs, bool isTimeout);
    void canFrameRx(QByteArray data, uint id, bool isExtended);
    void bmsValuesRx(BMS_VALUES val);
    void pswStatusRx(PSW_STATUS stat);
    void ioBoardValRx(IO_BOARD_VALUES val);
    // -- signal output and log stream --
    void gpdBufferNotifyReceived();
    void gpdBufferSizeLeftReceived(int sizeLeft);
    void logStart(int fieldNum, double rateHz, bool appendTime, bool appendGnss, bool appendGnssTime);
    void logStop();
    void logConfigField(int fieldInd, LOG_HEADER header);
    void logSamples(int fieldStart, QList<double> samples);
    // -- scripts and QML interfaces --
    void qmluiHwRx(int lenQml, int ofsQml, QByteArray data);
    void qmluiAppRx(int lenQml, int ofsQml, QByteArray data);
    void eraseQmluiResReceived(bool ok);
    void writeQmluiResReceived(bool ok, uint offset);
    void lispReadCodeRx(int lenQml, int ofsQml, QByteArray data);
    void lispWriteCodeRx(bool ok, uint offset);
    void lispEraseCodeRx(bool ok);
    void lispRunningResRx(bool ok);
    void lispStatsRxMap(QVariantMap stats);
    void lispStatsRx(LISP_STATS stats);
    void lispPrintReceived(QString str);
    void lispStreamCodeRx(uint offset, short res);
    // -- network status and hub provisioning --
    void netStatusRx(QVariantMap status);
    void hubProvisionRx(QByteArray payload);
    // -- packages, audio stream and camera --
    void pkgRx(QByteArray data);
    void audioStreamRx(int sub, int freeSlots, int queued, int underruns, bool playing, int dropped);
    void cameraRx(QByteArray packet);
    // -- board files --
    void fileListRx(bool hasMore, QList<FILE_LIST_ENTRY> files);
    void fileReadRx(int offset, int size, QByteArray data);
    void fileWriteRx(int offset, bool ok);
    void fileMkdirRx(bool ok);
    void fileRemoveRx(bool ok);
    void fileProgress(int32_t prog, int32_t tot, double percentage, double bytesPerSec);
    // -- crash dumps and crash reports --
    void crashDumpInfoRx(short res, uint size, uint addr, QString appSha);
    void crashDumpReadRx(short res, uint offset, uint size, QByteArray data);
    void crashDumpEraseRx(short res);
    void crashDumpListRx(short res, int slotCount, QList<int> sizes, QStringList shas);
    void crashReportRx(CRASH_REPORT report);
    void crashCollectedListRx(QList<CRASH_COLLECTED_ENTRY> entries);
    void crashCollectedReadRx(short res, int index, uint offset, uint len, QByteArray data);

public slots:
    void processPacket(QByteArray data);

    // -- firmware update and bootloader --
    void eraseNewApp(bool fwdCan, uint fwSize, HW_TYPE hwType, QString hwName);
    void eraseBootloader(bool fwdCan, HW_TYPE hwType, QString hwName);
    void writeNewAppData(QByteArray data, uint offset, bool fwdCan, HW_TYPE hwType, QString hwName);
    void writeNewAppDataLzo(QByteArray data, uint offset, ushort decompressedLen, bool fwdCan);
    void jumpToBootloader(bool fwdCan, HW_TYPE hwType, QString hwName);
    void canUpdateBaudAll(int newBaud, int delayMs);
    void getFwVersion();
    // -- SWD programmer --
    void bmConnect();
    void bmEraseFlashAll();
    void bmWriteFlash(uint32_t addr, QByteArray data);
    void bmWriteFlashLzo(uint32_t addr, ushort decompressedLen, QByteArray data);
    void bmReboot();
    void bmDisconnect();
    void bmMapPinsDefault();
    void bmMapPinsNrf5x();
    void bmReadMem(uint32_t addr, ushort size);
    // -- motor control --
    void setDutyCycle(double dutyCycle);
    void setCurrent(double current);
    void setCurrentBrake(double current);
    void setRpm(int rpm);
    void setPos(double pos);
    void setHandbrake(double current);
    void setDetect(disp_pos_mode mode);
    void setServoPos(double pos);
    void setCurrentRel(double current);
    void reboot();
    void shutdown();
    void sendAlive();
    void motorEstop(int stopMs);
    void disableAppOutput(int time_ms, bool fwdCan);
    void setChukData(chuck_data &data);
    void pairNrf(int ms);
    void setMcconfTemp(const MCCONF_TEMP &conf, bool is_setup, bool store, bool forward_can, bool divide_by_controllers,
                       bool ack);
    void setMcconfTempBattery(const MCCONF_TEMP &conf, bool store, double inMin, double inMax);
    void setBatteryCut(double start, double end, bool store, bool fwdCan);
    // -- detection, measurement and sampling --
    void samplePrint(debug_sampling_mode mode, int sample_len, int dec, bool raw);
    void detectMotorParam(double current, double min_rpm, double low_duty);
    void measureRL();
    void measureLinkage(double current, double min_rpm, double low_duty, double resistance);
    void measureEncoder(double current);
    void measureHallFoc(double current);
    void measureLinkageOpenloop(double current, double erpm_per_sec, double low_duty, double resistance,
                                double inductance);
    void detectAllFoc(bool detect_can, double max_power_loss, double min_current_in, double max_current_in,
                      double openloop_rpm, double sl_erpm);
    // -- configuration transfer --
    void getMcconf();
    void getMcconfDefault();
    void getMcconfStored();
    void setMcconf(bool check = true);
    void getAppConf();
    void getAppConfDefault();
    void getAppConfStored();
    void setAppConf();
    void setAppConfNoStore();
    void customConfigGetChunk(int confInd, int len, int offset);
    void customConfigGet(int confInd, bool isDefault);
    void customConfigGetStored(int confInd);
    void customConfigSet(int confInd, ConfigParams *conf);
    // -- realtime values --
    void getValues();
    void getValuesSelective(uint mask);
    void getValuesSetup();
    void getValuesSetupSelective(uint mask);
    void getImuData(uint mask);
    void getImuCalibration(double yaw);
    void getStats(uint mask);
    void resetStats(bool sendAck);
    void getGnss(uint mask);
    // -- input decoding --
    void getDecodedPpm();
    void getDecodedAdc();
    void getDecodedChuk();
    // -- terminal, plot and custom data --
    void sendTerminalCmd(QString cmd);
    void sendTerminalCmdSync(QString cmd);
    void sendCustomAppData(QByteArray data);
    void sendCustomAppData(unsigned char *data, unsigned int len);
    void sendCustomAppDataTo(int canId, QByteArray data);
    void sendCustomHwData(QByteArray data);
    // -- CAN, battery, power switch and IO board --
    void pingCan();
    void forwardCanFrame(QByteArray data, uint id, bool isExtended);
    void bmsGetValues();
    void bmsSetChargeAllowed(bool allowed);
    void bmsSetBalanceOverride(uint8_t cell, uint8_t override);
    void bmsResetCounters(bool ah, bool wh);
    void bmsForceBalance(bool bal_en);
    void bmsZeroCurrentOffset();
    void pswGetStatus(bool by_id, int id_ind);
    void pswSwitch(int id, bool is_on, bool plot);
    void ioBoardGetAll(int id);
    void ioBoardSetPwm(int id, int channel, double duty);
    void ioBoardSetDigital(int id, int channel, bool on);
    void setBleName(QString name);
    void setBlePin(QString pin);
    // -- signal output and log stream --
    void gpdSetFsw(float fsw);
    void getGpdBufferSizeLeft();
    void gpdFillBuffer(QList<float> samples);
    void gpdOutputSample(float sample);
    void gpdSetMode(gpd_output_mode mode);
    void gpdFillBufferInt8(QList<qint8> samples);
    void gpdFillBufferInt16(QList<qint16> samples);
    void gpdSetBufferIntScale(float scale);
    // -- scripts and QML interfaces --
    void qmlUiHwGet(int len, int offset);
    void qmlUiAppGet(int len, int offset);
    void qmlUiErase(int size);
    void qmlUiWrite(QByteArray data, uint offset);
    void lispReadCode(int len, int offset);
    void lispWriteCode(QByteArray data, uint offset);
    void lispEraseCode(int size);
    void lispSetRunning(bool running);
    void lispGetStats(bool all);
    void lispSendReplCmd(QString str);
    void lispStreamCode(QByteArray data, uint offset, uint totLen, signed char mode);
    // -- network status and hub provisioning --
    void getNetStatus();
    void sendHubProvision(QByteArray payload);
    // -- packages, audio stream and camera --
    void pkgCmd(QByteArray payload);
    void audioStream(int sub, QByteArray payload = QByteArray());
    // Bypasses the send step: always to the connected board itself.
    void sendCameraPacket(QByteArray payload);
    // -- board files --
    void fileList(QString path, QString from);
    void fileRead(QString path, int offset);
    void fileWrite(QString path, int offset, int size, QByteArray data);
    void fileMkdir(QString path);
    void fileRemove(QString path);
    // -- crash dumps and crash reports --
    void crashDumpInfo(int index = 0);
    void crashDumpRead(uint offset, ushort len, int index = 0);
    void crashDumpErase();
    void crashDumpList();
    void crashReportGet();
    void crashCollectedGetList();
    void crashCollectedGetChunk(int index, uint offset, ushort len);

private slots:
    void timerSlot();

private:
    // One decoder per reply id, told the id it decodes (some serve several).
    using Decoder = void (*)(Commands &c, int id, KByteArray &vb);
    struct DecoderEntry
    {
        Decoder decode = nullptr;
        // The guard a reply of this id frees before it is decoded.
        int Commands::*guard = nullptr;
    };
    using DecoderTable = std::array<DecoderEntry, 256>;

    // The table every Commands object dispatches through, filled once by
    // the families' registration functions (one in each commands_<family>.cpp).
    static const DecoderTable &decoderTable();
    static void addDecoder(DecoderTable &table, std::initializer_list<int> ids, Decoder decoder,
                           int Commands::*guard = nullptr);
    static void registerFirmwareDecoders(DecoderTable &t);
    static void registerSwdDecoders(DecoderTable &t);
    static void registerMotorDecoders(DecoderTable &t);
    static void registerDetectDecoders(DecoderTable &t);
    static void registerConfigDecoders(DecoderTable &t);
    static void registerRealtimeDecoders(DecoderTable &t);
    static void registerInputDecoders(DecoderTable &t);
    static void registerTerminalDecoders(DecoderTable &t);
    static void registerCanDecoders(DecoderTable &t);
    static void registerSignalOutputDecoders(DecoderTable &t);
    static void registerScriptsDecoders(DecoderTable &t);
    static void registerNetworkDecoders(DecoderTable &t);
    static void registerMediaDecoders(DecoderTable &t);
    static void registerFilesDecoders(DecoderTable &t);
    static void registerCrashDecoders(DecoderTable &t);

    // The CAN target of a request: the stored id while forwarding is on.
    int canTarget() const { return mSendCan ? mCanId : -1; }
    // A guarded read sends only while its guard is free; arming it starts the
    // wait for the reply.
    bool armGuard(int &guard);
    // The guards count down only while one of them waits: an idle protocol
    // object never wakes its process.
    void startGuardClock();
    bool anyGuardArmed() const;
    // Grows the custom guard list to cover confInd; false for an index one
    // byte cannot carry.
    bool coverCustomGuard(int confInd);

    const DecoderTable *mDecoders = nullptr;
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

    CommandWaits *mWaits = nullptr;
    BoardFileTransfer *mFileTransfer = nullptr;
    CrashDumpReader *mCrashDumpReader = nullptr;
    ConfigTransfer *mConfigTransfer = nullptr;
};
