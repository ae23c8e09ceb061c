#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtNetwork/QNetworkRequest>

#include "firmwareimage.h"

#include <cstdint>

class ConfigParams;
class BoardSession;
class QCustomPlot;
class QIODevice;
class QTextStream;
class QWidget;
class QWindow;
struct ENCODER_DETECT_RES;
struct FW_RX_PARAMS;
struct MC_VALUES;

// The one object that QML reaches as "Utility": every helper of the
// interfaces, as one-line forwarders to the classes that do the work
// (src/base, src/config, src/firmware, src/boards). C++ code calls those
// classes directly; this face is for QML and the top of the program.
class Utility : public QObject
{
    Q_OBJECT

public:
    explicit Utility(QObject *parent = nullptr);

    // For QML, which names signals as text: signal is the text form of Qt's
    // SIGNAL() macro, "2" followed by the signature. A signal the sender does
    // not have fails at once with a warning. C++ code waits with SignalWait.
    Q_INVOKABLE static bool waitSignal(QObject *sender, QString signal, int timeoutMs);

    static constexpr qsizetype kFwMaxPlainSize = FirmwareImage::kFwMaxPlainSize;
    static constexpr qsizetype kFwMinLargePlainSize = FirmwareImage::kFwMinLargePlainSize;
    static constexpr qsizetype kFwMaxImageSize = FirmwareImage::kFwMaxImageSize;
    using FwPackResult = FirmwareImage::FwPackResult;

    Q_INVOKABLE static bool waitProcess(QProcess &process, int timeoutMs);
    Q_INVOKABLE static void sleepWithEventLoop(int timeMs);
    static QString readLineBlocking(QIODevice *device, int timeoutMs);
    Q_INVOKABLE static bool canUpdateBaudAllBlocking(BoardSession *kelb, int newBaud);
    static uint32_t crc32c(const void *data, uint32_t length);
    Q_INVOKABLE static void setAppQColor(QString colorName, QColor color);
    Q_INVOKABLE static QColor getAppQColor(QString colorName);
    Q_INVOKABLE static QString getAppHexColor(QString colorName);
    Q_INVOKABLE static void setDarkMode(bool isDark);
    Q_INVOKABLE static bool isDarkMode();
    Q_INVOKABLE static QString getThemePath();
    static QPixmap getIcon(QString path);
    Q_INVOKABLE static QString fwChangeLog();
    Q_INVOKABLE static QString kelbToolChangeLog();
    Q_INVOKABLE static QString aboutText();
    Q_INVOKABLE static QString versionText();
    Q_INVOKABLE static QString md2html(QString md);
    static int netStallMs();
    static QNetworkRequest makeNetworkRequest(const QUrl &url);
    Q_INVOKABLE static bool downloadUrlEventloop(QString path, QString dest);
    static QString crashElfIndexPath();
    static QString fileSha256Hex(const QString &path);
    static QString elfBuildId(const QString &path);
    static QString crashElfIndexAdd(const QString &elfPath);
    static QString crashElfIndexFind(const QString &id);
    static double map(double x, double inMin, double inMax, double outMin, double outMax);
    static float applyThrottleCurve(float val, float curveAcc, float curveBrake, int mode);
    Q_INVOKABLE static QString uuid2Str(QByteArray uuid, bool space);
    Q_INVOKABLE static QByteArray readAllFromFile(QString filePath);
    static bool writeFileAtomic(const QString &path, const QByteArray &data);
    Q_INVOKABLE static QString arr2str(QByteArray a);
    Q_INVOKABLE static QVariantMap getSafeAreaMargins(QWindow *window);
    Q_INVOKABLE static bool matchScreenOrientation(QWindow *window);
    Q_INVOKABLE static bool hasSerialport();
    Q_INVOKABLE static bool almostEqual(double A, double B, double eps);
    Q_INVOKABLE static QVariantList getNetworkAddresses();
    Q_INVOKABLE static QString strCrc32(QString str);
    static void updateConnectionNotice(bool connected, QString text);
    static QPair<bool, QString> connectionNotice();
    static int createFileInLogDirectory(QString fileName);
    Q_INVOKABLE static bool requestFilePermission();
    Q_INVOKABLE static bool hasLocationPermission();
    Q_INVOKABLE static bool hasBleScanPermission();
    Q_INVOKABLE static bool requestBleScanPermission();
    Q_INVOKABLE static bool requestBleConnectPermission();
    Q_INVOKABLE static bool isBleScanEnabled();
    Q_INVOKABLE static void keepScreenOn(bool on);
    Q_INVOKABLE static void allowScreenRotation(bool enabled);
    Q_INVOKABLE static void startGnssForegroundService();
    Q_INVOKABLE static void stopGnssForegroundService();
    Q_INVOKABLE static void pickLogDirectory();
    Q_INVOKABLE static QString logDirectoryUri();
    Q_INVOKABLE static QString logDirectoryName();
    Q_INVOKABLE static bool hasLogDirectory();
    static void llhToEnu(const double *llh0, const double *llh, double *xyz);
    static void enuToLlh(const double *llh0, const double *xyz, double *llh);
    static double llhDistance(double lat1, double lon1, double h1, double lat2, double lon2, double h2);
    Q_INVOKABLE static QString configPath(QString subPath);
    static QStringList configDirNames();
    static QList<QPair<int, int>> configOwnFwVersions();
    static QString configDirForFw(int major, int minor);
    static QPair<int, int> toolFwVersion();
    static QList<QPair<int, int>> configFwVersions();
    static QString configDirForSignature(bool mc, quint32 signature, quint32 otherSignature);
    static bool createCompressedConfigC(ConfigParams *params, QString name, QString fileName);
    static void setPlotColors(QCustomPlot *plot);
    static void plotSavePdf(QCustomPlot *plot, int width, int height, QString title);
    static void plotSavePng(QCustomPlot *plot, int width, int height, QString title);
    static bool createParamParserC(BoardSession *kelb, QString fileName);
    static bool createParamParserC(ConfigParams *mcConf, ConfigParams *appConf, QString fileName);
    static bool createParamParserC(ConfigParams *params, QString name, QString fileName);
    static bool serialFunc(ConfigParams *params, QTextStream &out);
    static bool deserialFunc(ConfigParams *params, QTextStream &out);
    static bool defaultFunc(ConfigParams *params, QTextStream &out);
    static bool calculateSerializedLength(ConfigParams *params, uint32_t &length);
    static QByteArray removeFirmwareHeader(const QByteArray &image, bool *ok = nullptr);
    static QByteArray firmwareHeader(const QByteArray &finalImage, bool compressed);
    static FwPackResult packFirmwareImage(const QByteArray &image, QByteArray &packed);
    static bool configLoadDir(BoardSession *kelb, QString dir);
    static bool configLoadFw(BoardSession *kelb, int major, int minor);
    static bool configLoadLatest(BoardSession *kelb);
    static bool configLoadConnected(BoardSession *kelb, QString &uuid);
    Q_INVOKABLE static bool getFwVersionBlocking(BoardSession *kelb, FW_RX_PARAMS *params, int timeoutMs);
    Q_INVOKABLE static FW_RX_PARAMS getFwVersionBlocking(BoardSession *kelb);
    Q_INVOKABLE static bool getFwVersionBlockingCan(BoardSession *kelb, FW_RX_PARAMS *params, int canId, int timeoutMs);
    Q_INVOKABLE static FW_RX_PARAMS getFwVersionBlockingCan(BoardSession *kelb, int canId);
    Q_INVOKABLE static bool pingConnectedDevice(BoardSession *kelb, int timeout);
    Q_INVOKABLE static QString readInternalImuType(BoardSession *kelb);
    static bool checkFwCompatibility(BoardSession *kelb);
    Q_INVOKABLE static bool isConnectedToHwKelb(BoardSession *kelb);
    Q_INVOKABLE static QList<int> scanCanKelbOnly(BoardSession *kelb);
    Q_INVOKABLE static MC_VALUES getMcValuesBlocking(BoardSession *kelb);
    Q_INVOKABLE static bool setMcParamsFromCurrentConfigAllCan(BoardSession *kelb, QList<int> canIds,
                                                               QStringList params);
    Q_INVOKABLE static bool setBatteryCutCan(BoardSession *kelb, QList<int> canIds, double cutStart, double cutEnd);
    Q_INVOKABLE static bool setBatteryCutCanFromCurrentConfig(BoardSession *kelb, QList<int> canIds, bool cautious);
    Q_INVOKABLE static bool resetInputCan(BoardSession *kelb, QList<int> canIds);
    Q_INVOKABLE static bool setInvertDirection(BoardSession *kelb, int canId, bool inverted);
    Q_INVOKABLE static bool getInvertDirection(BoardSession *kelb, int canId);
    Q_INVOKABLE static QString testDirection(BoardSession *kelb, int canId, double duty, int ms);
    Q_INVOKABLE static bool restoreConfAll(BoardSession *kelb, bool can, bool mc, bool app);
    Q_INVOKABLE static QString detectAllFoc(BoardSession *kelb, bool detect_can, double max_power_loss,
                                            double min_current_in, double max_current_in, double openloop_rpm,
                                            double sl_erpm);
    Q_INVOKABLE static QString detectAllFocKeepingCutoffs(BoardSession *kelb, QList<int> canIds, bool detect_can,
                                                          double max_power_loss, double min_current_in,
                                                          double max_current_in, double openloop_rpm, double sl_erpm,
                                                          bool cautious);
    static QString detectCurrentLimitNote(double current);
    static QString detectResultReason(int result, double currentLimit);
    Q_INVOKABLE static QList<double> measureRLBlocking(BoardSession *kelb);
    Q_INVOKABLE static double measureLinkageOpenloopBlocking(BoardSession *kelb, double current, double erpm_per_sec,
                                                             double low_duty, double resistance, double inductance);
    Q_INVOKABLE static QList<int> measureHallFocBlocking(BoardSession *kelb, double current);
    Q_INVOKABLE static ENCODER_DETECT_RES measureEncoderBlocking(BoardSession *kelb, double current);
    Q_INVOKABLE static bool waitMotorStop(BoardSession *kelb, double erpmTres, int timeoutMs);

signals:
    // For the log-folder picker of the touch interfaces.
    void logDirectoryChanged(QString name);
};
