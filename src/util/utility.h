#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <cstdint>

class ConfigParams;
class KelbInterface;
class QCustomPlot;
class QIODevice;
class QNetworkRequest;
class QTextStream;
class QWidget;
struct ENCODER_DETECT_RES;
struct FW_RX_PARAMS;
struct MC_VALUES;

// Helpers shared by every interface and tool: blocking waits, theme colours
// and icons, texts and markdown, downloads, the crash ELF index, geodetic
// conversions and plot styling. Stateless: everything is static, and the
// invokable part is reachable from QML through any instance.
//
// The implementation is split by family: utility_waits.cpp, utility_theme.cpp,
// utility_text.cpp, utility_net.cpp, utility_crashelf.cpp,
// utility_helpers.cpp, utility_geodetic.cpp, utility_configpath.cpp and
// utility_plot.cpp (the last in its own target, fw_util_plot, so that fw_util
// needs no plotting library), and utility_configs.cpp and
// utility_compressedconfig.cpp in fw_util_configs, which needs the parameter
// model that itself builds on fw_util.
class Utility : public QObject
{
    Q_OBJECT

public:
    explicit Utility(QObject *parent = nullptr);

    // CRC-32C (Castagnoli, reflected 0x82F63B78, preset and final inversion).
    // Bitwise on purpose: the configuration signature is computed once per
    // definition set, and a table would be dead weight.
    static uint32_t crc32c(const void *data, uint32_t length);

    // Blocking waits: each runs a nested event loop until the awaited event or
    // its time-out, so timers, link input and user input keep running.
    //
    // signal is the text form of Qt's SIGNAL() macro, "2" followed by the
    // signature. A signal the sender does not have fails at once with a
    // warning instead of waiting out the time-out.
    Q_INVOKABLE static bool waitSignal(QObject *sender, QString signal, int timeoutMs);
    // False only when the process was still running at the time-out; it is
    // then killed.
    Q_INVOKABLE static bool waitProcess(QProcess &process, int timeoutMs);
    Q_INVOKABLE static void sleepWithEventLoop(int timeMs);
    // The newline of the line comes back as one NUL character; empty on time-out.
    static QString readLineBlocking(QIODevice *device, int timeoutMs);

    // Theme colours and icons.
    Q_INVOKABLE static void setAppQColor(QString colorName, QColor color);
    Q_INVOKABLE static QColor getAppQColor(QString colorName);
    Q_INVOKABLE static QString getAppHexColor(QString colorName);
    Q_INVOKABLE static void setDarkMode(bool isDark);
    Q_INVOKABLE static bool isDarkMode();
    // Resource prefix of the current theme: ":/res/" or ":/res/+theme_light/".
    Q_INVOKABLE static QString getThemePath();
    // path is relative to the theme folder. Cached by that path alone, so an
    // icon keeps the theme it was first loaded in for the rest of the run.
    static QPixmap getIcon(QString path);

    // Texts and markdown.
    Q_INVOKABLE static QString fwChangeLog();
    Q_INVOKABLE static QString kelbToolChangeLog();
    Q_INVOKABLE static QString aboutText();
    // "fernwick.<yyyymmdd>.<8 hex digits>", fixed when the build was configured.
    Q_INVOKABLE static QString versionText();
    // A complete HTML 4.0 document: the document type line, then the body.
    Q_INVOKABLE static QString md2html(QString md);

    // Network requests. The stall limit is the time a transfer may move no
    // bytes at all (KT_NET_STALL_MS, default 30000).
    static int netStallMs();
    static QNetworkRequest makeNetworkRequest(const QUrl &url);
    Q_INVOKABLE static bool downloadUrlEventloop(QString path, QString dest);

    // Crash ELF index: ELF files known by their SHA-256 and GNU build id.
    static QString crashElfIndexPath();
    static QString fileSha256Hex(const QString &path);
    static QString elfBuildId(const QString &path);
    static QString crashElfIndexAdd(const QString &elfPath);
    static QString crashElfIndexFind(const QString &id);

    // Small helpers.
    static double map(double x, double inMin, double inMax, double outMin, double outMax);
    // mode 0 power, 1 exponential, 2 polynomial; others pass the input through.
    static float applyThrottleCurve(float val, float curveAcc, float curveBrake, int mode);
    Q_INVOKABLE static QString uuid2Str(QByteArray uuid, bool space);
    Q_INVOKABLE static QByteArray readAllFromFile(QString filePath);
    // Replaces the file with data, whole or not at all: a failed write keeps
    // what was there. True when the new content is in place.
    static bool writeFileAtomic(const QString &path, const QByteArray &data);
    Q_INVOKABLE static QString arr2str(QByteArray a);
    Q_INVOKABLE static QVariantMap getSafeAreaMargins(QWindow *window);
    Q_INVOKABLE static bool matchScreenOrientation(QWindow *window);
    Q_INVOKABLE static bool hasSerialport();

    // Platform services of the touch interfaces (utility_platform.cpp). Only
    // the address list and the checksum do real work on the desktop.
    // This machine's IPv4 addresses in text form, loopback left out.
    Q_INVOKABLE static QVariantList getNetworkAddresses();
    // CRC-32C of the local 8-bit bytes of str, as unsigned decimal text.
    Q_INVOKABLE static QString strCrc32(QString str);
    // Remembers whether a link is open and its port description; nothing is
    // shown on the desktop.
    static void updateConnectionNotice(bool connected, QString text);
    static QPair<bool, QString> connectionNotice();
    // Always -1 here: no log folder can be chosen.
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

    // Geodetic conversions on WGS-84. Positions are (latitude deg, longitude
    // deg, height m) and (east, north, up) in metres around llh0.
    // Non-finite input gives NaN output.
    static void llhToEnu(const double *llh0, const double *llh, double *xyz);
    static void enuToLlh(const double *llh0, const double *xyz, double *llh);
    // The straight chord between the two points, not the surface distance.
    static double llhDistance(double lat1, double lon1, double h1, double lat2, double lon2, double h2);

    // Parameter-definition sets by firmware version. A set is a directory
    // under "://res/config/" or, from the downloaded archive "res_config.rcc"
    // in the application-data folder, under "://res/config_download/"; the
    // newer copy of a file wins. configPath, configDirNames and toolFwVersion
    // live in fw_util (configPath is reachable from QML); the rest, which
    // parse definitions, in fw_util_configs.
    Q_INVOKABLE static QString configPath(QString subPath);
    static QStringList configDirNames();
    static QList<QPair<int, int>> configOwnFwVersions();
    // Empty when no set serves the version.
    static QString configDirForFw(int major, int minor);
    static QPair<int, int> toolFwVersion();
    static QList<QPair<int, int>> configFwVersions();
    // The first set in name order whose motor (mc) or app definitions carry
    // signature, preferring one whose other half carries otherSignature
    // (0: any). Signatures are computed once per set and process.
    static QString configDirForSignature(bool mc, quint32 signature, quint32 otherSignature);
    // Writes fileName.c/.h holding the compressed definitions of params as the
    // byte array data_<name>_ (fw_util_configs).
    static bool createCompressedConfigC(ConfigParams *params, QString name, QString fileName);

    // Plot styling and export (fw_util_plot).
    static void setPlotColors(QCustomPlot *plot);
    static void plotSavePdf(QCustomPlot *plot, int width, int height, QString title);
    static void plotSavePng(QCustomPlot *plot, int width, int height, QString title);

    // C parser generation (utility_codegen.cpp, in fw_util_codegen, which also
    // links the parameter model and the connection). fileName may end in .c
    // or .h; both files of the pair are written atomically. False when a file
    // could not be written, or when a parameter could not be expressed (the
    // pair is still written then).
    // Motor and app configuration in one pair, with fixed type and function
    // names: from a connection, or from two sets without one.
    static bool createParamParserC(KelbInterface *kelb, QString fileName);
    static bool createParamParserC(ConfigParams *mcConf, ConfigParams *appConf, QString fileName);
    // One configuration; name is its C type and function suffix.
    static bool createParamParserC(ConfigParams *params, QString name, QString fileName);
    static bool serialFunc(ConfigParams *params, QTextStream &out);
    static bool deserialFunc(ConfigParams *params, QTextStream &out);
    static bool defaultFunc(ConfigParams *params, QTextStream &out);
    static bool calculateSerializedLength(ConfigParams *params, uint32_t &length);

    // Packed firmware images (utility_firmware.cpp, in fw_util_firmware with
    // the heatshrink layer): a 6-byte header of the big-endian length word
    // (top byte 0xCC when heatshrink-compressed) and the big-endian
    // CRC-16/XMODEM of the image as stored.
    static constexpr qsizetype kFwMaxPlainSize = 393208;       // the bootloader's area
    static constexpr qsizetype kFwMinLargePlainSize = 700000;  // no compression from here on
    static constexpr qsizetype kFwMaxImageSize = 8000000;
    enum class FwPackResult { Plain, Compressed, TooLargeAfterCompression, TooLarge };
    // The image without a valid header, unpacked when it was compressed; the
    // input unchanged when it carries none. ok is false, and the result empty,
    // when a compressed image does not unpack.
    static QByteArray removeFirmwareHeader(const QByteArray &image, bool *ok = nullptr);
    static QByteArray firmwareHeader(const QByteArray &finalImage, bool compressed);
    // Applies the size rules to an image without header; packed is the
    // header plus the (maybe compressed) image, empty when refused.
    static FwPackResult packFirmwareImage(const QByteArray &image, QByteArray &packed);

    // Helpers that talk to boards through a connection (fw_util_conn, which
    // links the connection manager). Callers include datatypes.h for the
    // records. Plain statics: the meta-object of this class is built into
    // fw_util, which cannot reach them.
    // Loading definition sets into a connection's models.
    static bool configLoadDir(KelbInterface *kelb, QString dir);
    static bool configLoadFw(KelbInterface *kelb, int major, int minor);
    static bool configLoadLatest(KelbInterface *kelb);
    static bool configLoadConnected(KelbInterface *kelb, QString &uuid);
    // Blocking controller queries.
    static bool getFwVersionBlocking(KelbInterface *kelb, FW_RX_PARAMS *params, int timeoutMs);
    static FW_RX_PARAMS getFwVersionBlocking(KelbInterface *kelb);
    static bool getFwVersionBlockingCan(KelbInterface *kelb, FW_RX_PARAMS *params, int canId, int timeoutMs);
    static FW_RX_PARAMS getFwVersionBlockingCan(KelbInterface *kelb, int canId);
    static bool pingConnectedDevice(KelbInterface *kelb, int timeout);
    static QString readInternalImuType(KelbInterface *kelb);
    static bool canUpdateBaudAllBlocking(KelbInterface *kelb, int newBaud);
    // Multi-controller setup over CAN.
    static bool checkFwCompatibility(KelbInterface *kelb);
    static bool isConnectedToHwKelb(KelbInterface *kelb);
    static QList<int> scanCanKelbOnly(KelbInterface *kelb);
    static MC_VALUES getMcValuesBlocking(KelbInterface *kelb);
    static bool setMcParamsFromCurrentConfigAllCan(KelbInterface *kelb, QList<int> canIds, QStringList params);
    static bool setBatteryCutCan(KelbInterface *kelb, QList<int> canIds, double cutStart, double cutEnd);
    static bool setBatteryCutCanFromCurrentConfig(KelbInterface *kelb, QList<int> canIds, bool cautious);
    static bool resetInputCan(KelbInterface *kelb, QList<int> canIds);
    static bool setInvertDirection(KelbInterface *kelb, int canId, bool inverted);
    static bool getInvertDirection(KelbInterface *kelb, int canId);
    static QString testDirection(KelbInterface *kelb, int canId, double duty, int ms);
    // Busy dialog on parent while KelbInterface::autoconnect runs; a failure
    // is reported through the connection's message dialog.
    static bool autoconnectWithProgressDialog(KelbInterface *kelb, QWidget *parent);
    static bool almostEqual(double A, double B, double eps);
    // Restoring default configurations.
    static bool restoreConfAll(KelbInterface *kelb, bool can, bool mc, bool app);
    // Motor detection.
    static QString detectAllFoc(KelbInterface *kelb, bool detect_can, double max_power_loss,
                                double min_current_in, double max_current_in,
                                double openloop_rpm, double sl_erpm);
    static QString detectAllFocKeepingCutoffs(KelbInterface *kelb, QList<int> canIds, bool detect_can,
                                              double max_power_loss, double min_current_in,
                                              double max_current_in, double openloop_rpm,
                                              double sl_erpm, bool cautious);
    static QString detectCurrentLimitNote(double current);
    static QString detectResultReason(int result, double currentLimit);
    static QList<double> measureRLBlocking(KelbInterface *kelb);
    static double measureLinkageOpenloopBlocking(KelbInterface *kelb, double current, double erpm_per_sec,
                                                 double low_duty, double resistance, double inductance);
    static QList<int> measureHallFocBlocking(KelbInterface *kelb, double current);
    static ENCODER_DETECT_RES measureEncoderBlocking(KelbInterface *kelb, double current);
    static bool waitMotorStop(KelbInterface *kelb, double erpmTres, int timeoutMs);

signals:
    // For the log-folder picker of the touch interfaces.
    void logDirectoryChanged(QString name);
};
