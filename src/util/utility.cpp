#include "utility.h"

#include "apptexts.h"
#include "boardqueries.h"
#include "boardsession.h"
#include "compressedconfigexport.h"
#include "configparams.h"
#include "connectiondefinitions.h"
#include "conversions.h"
#include "crashelfindex.h"
#include "crc32c.h"
#include "datatypes.h"
#include "defaultconfrestore.h"
#include "definitionsets.h"
#include "eventwaits.h"
#include "fileutil.h"
#include "geodetic.h"
#include "motordetection.h"
#include "multiboardsetup.h"
#include "netrequests.h"
#include "parsercodegen.h"
#include "platformservices.h"
#include "plotstyle.h"
#include "signalwait.h"
#include "themecolors.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaObject>

Utility::Utility(QObject *parent)
    : QObject(parent)
{
}

namespace {

// The signal of sender that signal names in the SIGNAL() text form; not
// valid when sender has no such signal.
QMetaMethod namedSignal(const QObject *sender, const QByteArray &signal)
{
    if (!sender || signal.size() < 2 || signal.at(0) != '2') {
        return QMetaMethod();
    }
    const QByteArray signature = QMetaObject::normalizedSignature(signal.constData() + 1);
    const QMetaObject *meta = sender->metaObject();
    const int index = meta->indexOfSignal(signature.constData());
    return index >= 0 ? meta->method(index) : QMetaMethod();
}

}

bool Utility::waitSignal(QObject *sender, QString signal, int timeoutMs)
{
    const QByteArray signalText = signal.toLocal8Bit();

    // Waiting out the whole time-out on a misspelt signal would read as a
    // controller that did not answer.
    const QMetaMethod method = namedSignal(sender, signalText);
    if (!method.isValid()) {
        qWarning() << "waitSignal: no signal" << signal << "on"
                   << (sender ? sender->metaObject()->className() : "null sender");
        return false;
    }

    return SignalWait::waitMethod(sender, method, timeoutMs);
}

bool Utility::waitProcess(QProcess &process, int timeoutMs)
{
    return EventWaits::waitProcess(process, timeoutMs);
}

void Utility::sleepWithEventLoop(int timeMs)
{
    EventWaits::sleepWithEventLoop(timeMs);
}

QString Utility::readLineBlocking(QIODevice *device, int timeoutMs)
{
    return EventWaits::readLineBlocking(device, timeoutMs);
}

bool Utility::canUpdateBaudAllBlocking(BoardSession *kelb, int newBaud)
{
    return BoardQueries::canUpdateBaudAllBlocking(kelb, newBaud);
}

uint32_t Utility::crc32c(const void *data, uint32_t length)
{
    return Crc32c::compute(data, length);
}

void Utility::setAppQColor(QString colorName, QColor color)
{
    ThemeColors::setAppQColor(colorName, color);
}

QColor Utility::getAppQColor(QString colorName)
{
    return ThemeColors::getAppQColor(colorName);
}

QString Utility::getAppHexColor(QString colorName)
{
    return ThemeColors::getAppHexColor(colorName);
}

void Utility::setDarkMode(bool isDark)
{
    ThemeColors::setDarkMode(isDark);
}

bool Utility::isDarkMode()
{
    return ThemeColors::isDarkMode();
}

QString Utility::getThemePath()
{
    return ThemeColors::getThemePath();
}

QPixmap Utility::getIcon(QString path)
{
    return ThemeColors::getIcon(path);
}

QString Utility::fwChangeLog()
{
    return AppTexts::fwChangeLog();
}

QString Utility::kelbToolChangeLog()
{
    return AppTexts::kelbToolChangeLog();
}

QString Utility::aboutText()
{
    return AppTexts::aboutText();
}

QString Utility::versionText()
{
    return AppTexts::versionText();
}

QString Utility::md2html(QString md)
{
    return AppTexts::md2html(md);
}

int Utility::netStallMs()
{
    return NetRequests::netStallMs();
}

QNetworkRequest Utility::makeNetworkRequest(const QUrl &url)
{
    return NetRequests::makeNetworkRequest(url);
}

bool Utility::downloadUrlEventloop(QString path, QString dest)
{
    return NetRequests::downloadUrlEventloop(path, dest);
}

QString Utility::crashElfIndexPath()
{
    return CrashElfIndex::indexPath();
}

QString Utility::fileSha256Hex(const QString &path)
{
    return CrashElfIndex::fileSha256Hex(path);
}

QString Utility::elfBuildId(const QString &path)
{
    return CrashElfIndex::elfBuildId(path);
}

QString Utility::crashElfIndexAdd(const QString &elfPath)
{
    return CrashElfIndex::add(elfPath);
}

QString Utility::crashElfIndexFind(const QString &id)
{
    return CrashElfIndex::find(id);
}

double Utility::map(double x, double inMin, double inMax, double outMin, double outMax)
{
    return Conversions::map(x, inMin, inMax, outMin, outMax);
}

float Utility::applyThrottleCurve(float val, float curveAcc, float curveBrake, int mode)
{
    return Conversions::applyThrottleCurve(val, curveAcc, curveBrake, mode);
}

QString Utility::uuid2Str(QByteArray uuid, bool space)
{
    return Conversions::uuid2Str(uuid, space);
}

QByteArray Utility::readAllFromFile(QString filePath)
{
    return FileUtil::readAllFromFile(filePath);
}

bool Utility::writeFileAtomic(const QString &path, const QByteArray &data)
{
    return FileUtil::writeFileAtomic(path, data);
}

QString Utility::arr2str(QByteArray a)
{
    return Conversions::arr2str(a);
}

QVariantMap Utility::getSafeAreaMargins(QWindow *window)
{
    return PlatformServices::getSafeAreaMargins(window);
}

bool Utility::matchScreenOrientation(QWindow *window)
{
    return PlatformServices::matchScreenOrientation(window);
}

bool Utility::hasSerialport()
{
    return PlatformServices::hasSerialport();
}

bool Utility::almostEqual(double A, double B, double eps)
{
    return Conversions::almostEqual(A, B, eps);
}

QVariantList Utility::getNetworkAddresses()
{
    return PlatformServices::getNetworkAddresses();
}

QString Utility::strCrc32(QString str)
{
    return PlatformServices::strCrc32(str);
}

void Utility::updateConnectionNotice(bool connected, QString text)
{
    PlatformServices::updateConnectionNotice(connected, text);
}

QPair<bool, QString> Utility::connectionNotice()
{
    return PlatformServices::connectionNotice();
}

int Utility::createFileInLogDirectory(QString fileName)
{
    return PlatformServices::createFileInLogDirectory(fileName);
}

bool Utility::requestFilePermission()
{
    return PlatformServices::requestFilePermission();
}

bool Utility::hasLocationPermission()
{
    return PlatformServices::hasLocationPermission();
}

bool Utility::hasBleScanPermission()
{
    return PlatformServices::hasBleScanPermission();
}

bool Utility::requestBleScanPermission()
{
    return PlatformServices::requestBleScanPermission();
}

bool Utility::requestBleConnectPermission()
{
    return PlatformServices::requestBleConnectPermission();
}

bool Utility::isBleScanEnabled()
{
    return PlatformServices::isBleScanEnabled();
}

void Utility::keepScreenOn(bool on)
{
    PlatformServices::keepScreenOn(on);
}

void Utility::allowScreenRotation(bool enabled)
{
    PlatformServices::allowScreenRotation(enabled);
}

void Utility::startGnssForegroundService()
{
    PlatformServices::startGnssForegroundService();
}

void Utility::stopGnssForegroundService()
{
    PlatformServices::stopGnssForegroundService();
}

void Utility::pickLogDirectory()
{
    PlatformServices::pickLogDirectory();
}

QString Utility::logDirectoryUri()
{
    return PlatformServices::logDirectoryUri();
}

QString Utility::logDirectoryName()
{
    return PlatformServices::logDirectoryName();
}

bool Utility::hasLogDirectory()
{
    return PlatformServices::hasLogDirectory();
}

void Utility::llhToEnu(const double *llh0, const double *llh, double *xyz)
{
    Geodetic::llhToEnu(llh0, llh, xyz);
}

void Utility::enuToLlh(const double *llh0, const double *xyz, double *llh)
{
    Geodetic::enuToLlh(llh0, xyz, llh);
}

double Utility::llhDistance(double lat1, double lon1, double h1, double lat2, double lon2, double h2)
{
    return Geodetic::llhDistance(lat1, lon1, h1, lat2, lon2, h2);
}

QString Utility::configPath(QString subPath)
{
    return DefinitionSets::configPath(subPath);
}

QStringList Utility::configDirNames()
{
    return DefinitionSets::configDirNames();
}

QList<QPair<int, int>> Utility::configOwnFwVersions()
{
    return DefinitionSets::configOwnFwVersions();
}

QString Utility::configDirForFw(int major, int minor)
{
    return DefinitionSets::configDirForFw(major, minor);
}

QPair<int, int> Utility::toolFwVersion()
{
    return DefinitionSets::toolFwVersion();
}

QList<QPair<int, int>> Utility::configFwVersions()
{
    return DefinitionSets::configFwVersions();
}

QString Utility::configDirForSignature(bool mc, quint32 signature, quint32 otherSignature)
{
    return DefinitionSets::configDirForSignature(mc, signature, otherSignature);
}

bool Utility::createCompressedConfigC(ConfigParams *params, QString name, QString fileName)
{
    return CompressedConfigExport::createCompressedConfigC(params, name, fileName);
}

void Utility::setPlotColors(QCustomPlot *plot)
{
    PlotStyle::setPlotColors(plot);
}

void Utility::plotSavePdf(QCustomPlot *plot, int width, int height, QString title)
{
    PlotStyle::savePdf(plot, width, height, title);
}

void Utility::plotSavePng(QCustomPlot *plot, int width, int height, QString title)
{
    PlotStyle::savePng(plot, width, height, title);
}

bool Utility::createParamParserC(BoardSession *kelb, QString fileName)
{
    return kelb ? ParserCodeGen::createParamParserC(kelb->mcConfig(), kelb->appConfig(), fileName) : false;
}

bool Utility::createParamParserC(ConfigParams *mcConf, ConfigParams *appConf, QString fileName)
{
    return ParserCodeGen::createParamParserC(mcConf, appConf, fileName);
}

bool Utility::createParamParserC(ConfigParams *params, QString name, QString fileName)
{
    return ParserCodeGen::createParamParserC(params, name, fileName);
}

bool Utility::serialFunc(ConfigParams *params, QTextStream &out)
{
    return ParserCodeGen::serialFunc(params, out);
}

bool Utility::deserialFunc(ConfigParams *params, QTextStream &out)
{
    return ParserCodeGen::deserialFunc(params, out);
}

bool Utility::defaultFunc(ConfigParams *params, QTextStream &out)
{
    return ParserCodeGen::defaultFunc(params, out);
}

bool Utility::calculateSerializedLength(ConfigParams *params, uint32_t &length)
{
    return ParserCodeGen::calculateSerializedLength(params, length);
}

QByteArray Utility::removeFirmwareHeader(const QByteArray &image, bool *ok)
{
    return FirmwareImage::removeFirmwareHeader(image, ok);
}

QByteArray Utility::firmwareHeader(const QByteArray &finalImage, bool compressed)
{
    return FirmwareImage::firmwareHeader(finalImage, compressed);
}

Utility::FwPackResult Utility::packFirmwareImage(const QByteArray &image, QByteArray &packed)
{
    return FirmwareImage::packFirmwareImage(image, packed);
}

bool Utility::configLoadDir(BoardSession *kelb, QString dir)
{
    return ConnectionDefinitions::loadDir(kelb, dir);
}

bool Utility::configLoadFw(BoardSession *kelb, int major, int minor)
{
    return ConnectionDefinitions::loadFw(kelb, major, minor);
}

bool Utility::configLoadLatest(BoardSession *kelb)
{
    return ConnectionDefinitions::loadLatest(kelb);
}

bool Utility::configLoadConnected(BoardSession *kelb, QString &uuid)
{
    return ConnectionDefinitions::loadConnected(kelb, uuid);
}

bool Utility::getFwVersionBlocking(BoardSession *kelb, FW_RX_PARAMS *params, int timeoutMs)
{
    return BoardQueries::getFwVersionBlocking(kelb, params, timeoutMs);
}

FW_RX_PARAMS Utility::getFwVersionBlocking(BoardSession *kelb)
{
    return BoardQueries::getFwVersionBlocking(kelb);
}

bool Utility::getFwVersionBlockingCan(BoardSession *kelb, FW_RX_PARAMS *params, int canId, int timeoutMs)
{
    return BoardQueries::getFwVersionBlockingCan(kelb, params, canId, timeoutMs);
}

FW_RX_PARAMS Utility::getFwVersionBlockingCan(BoardSession *kelb, int canId)
{
    return BoardQueries::getFwVersionBlockingCan(kelb, canId);
}

bool Utility::pingConnectedDevice(BoardSession *kelb, int timeout)
{
    return BoardQueries::pingConnectedDevice(kelb, timeout);
}

QString Utility::readInternalImuType(BoardSession *kelb)
{
    return BoardQueries::readInternalImuType(kelb);
}

bool Utility::checkFwCompatibility(BoardSession *kelb)
{
    return MultiBoardSetup::checkFwCompatibility(kelb);
}

bool Utility::isConnectedToHwKelb(BoardSession *kelb)
{
    return MultiBoardSetup::isConnectedToHwKelb(kelb);
}

QList<int> Utility::scanCanKelbOnly(BoardSession *kelb)
{
    return MultiBoardSetup::scanCanKelbOnly(kelb);
}

MC_VALUES Utility::getMcValuesBlocking(BoardSession *kelb)
{
    return MultiBoardSetup::getMcValuesBlocking(kelb);
}

bool Utility::setMcParamsFromCurrentConfigAllCan(BoardSession *kelb, QList<int> canIds, QStringList params)
{
    return MultiBoardSetup::setMcParamsFromCurrentConfigAllCan(kelb, canIds, params);
}

bool Utility::setBatteryCutCan(BoardSession *kelb, QList<int> canIds, double cutStart, double cutEnd)
{
    return MultiBoardSetup::setBatteryCutCan(kelb, canIds, cutStart, cutEnd);
}

bool Utility::setBatteryCutCanFromCurrentConfig(BoardSession *kelb, QList<int> canIds, bool cautious)
{
    return MultiBoardSetup::setBatteryCutCanFromCurrentConfig(kelb, canIds, cautious);
}

bool Utility::resetInputCan(BoardSession *kelb, QList<int> canIds)
{
    return MultiBoardSetup::resetInputCan(kelb, canIds);
}

bool Utility::setInvertDirection(BoardSession *kelb, int canId, bool inverted)
{
    return MultiBoardSetup::setInvertDirection(kelb, canId, inverted);
}

bool Utility::getInvertDirection(BoardSession *kelb, int canId)
{
    return MultiBoardSetup::getInvertDirection(kelb, canId);
}

QString Utility::testDirection(BoardSession *kelb, int canId, double duty, int ms)
{
    return MultiBoardSetup::testDirection(kelb, canId, duty, ms);
}

bool Utility::restoreConfAll(BoardSession *kelb, bool can, bool mc, bool app)
{
    return DefaultConfRestore::restoreConfAll(kelb, can, mc, app);
}

QString Utility::detectAllFoc(BoardSession *kelb, bool detect_can, double max_power_loss, double min_current_in,
                              double max_current_in, double openloop_rpm, double sl_erpm)
{
    return MotorDetection::detectAllFoc(kelb, detect_can, max_power_loss, min_current_in, max_current_in, openloop_rpm,
                                        sl_erpm);
}

QString Utility::detectAllFocKeepingCutoffs(BoardSession *kelb, QList<int> canIds, bool detect_can,
                                            double max_power_loss, double min_current_in, double max_current_in,
                                            double openloop_rpm, double sl_erpm, bool cautious)
{
    return MotorDetection::detectAllFocKeepingCutoffs(kelb, canIds, detect_can, max_power_loss, min_current_in,
                                                      max_current_in, openloop_rpm, sl_erpm, cautious);
}

QString Utility::detectCurrentLimitNote(double current)
{
    return MotorDetection::detectCurrentLimitNote(current);
}

QString Utility::detectResultReason(int result, double currentLimit)
{
    return MotorDetection::detectResultReason(result, currentLimit);
}

QList<double> Utility::measureRLBlocking(BoardSession *kelb)
{
    return MotorDetection::measureRLBlocking(kelb);
}

double Utility::measureLinkageOpenloopBlocking(BoardSession *kelb, double current, double erpm_per_sec, double low_duty,
                                               double resistance, double inductance)
{
    return MotorDetection::measureLinkageOpenloopBlocking(kelb, current, erpm_per_sec, low_duty, resistance,
                                                          inductance);
}

QList<int> Utility::measureHallFocBlocking(BoardSession *kelb, double current)
{
    return MotorDetection::measureHallFocBlocking(kelb, current);
}

ENCODER_DETECT_RES Utility::measureEncoderBlocking(BoardSession *kelb, double current)
{
    return MotorDetection::measureEncoderBlocking(kelb, current);
}

bool Utility::waitMotorStop(BoardSession *kelb, double erpmTres, int timeoutMs)
{
    return MotorDetection::waitMotorStop(kelb, erpmTres, timeoutMs);
}

// The invokables take and return records and connection objects that this
// header only declares; the meta-object is built here, where they are whole.
#include "moc_utility.cpp"
