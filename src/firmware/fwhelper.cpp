#include "fwhelper.h"

#include "cycsupport.h"

#include "configparams.h"
#include "definitionsets.h"
#include "fwuploader.h"
#include "hexfile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QResource>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

namespace {

const QString kFirmwaresRoot = QStringLiteral("://res/firmwares");
const QString kFirmwaresBmsRoot = QStringLiteral("://res/firmwares_bms");
const QString kFirmwaresEspRoot = QStringLiteral("://res/firmwares_esp");
const QString kBootloadersRoot = QStringLiteral("://res/bootloaders");
const QString kBootloadersBmsRoot = QStringLiteral("://res/bootloaders_bms");
const QString kBootloadersStm32g431Root = QStringLiteral("://res/bootloaders_custom_module/stm32g431");
const QString kArchiveRoot = QStringLiteral("://fw_archive");
const QString kHwSeparator = QStringLiteral("_o_");
const QString kHwJoiner = QStringLiteral(" & ");

QString appDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The direct children of a folder as the resource file system lists them.
QFileInfoList listDir(const QString &dir, QDir::Filters filters = QDir::AllEntries)
{
    return QDir(dir).entryInfoList(filters | QDir::NoDotAndDotDot, QDir::NoSort);
}

// The outside maker's note for a hardware name.
QString cycModelNoteFor(const QString &hw)
{
    return cycModelNote(cycModelFor(hw));
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool uuidEndsWithFourZeros(const QByteArray &uuid)
{
    return uuid.size() >= 4 && uuid.right(4) == QByteArray(4, '\0');
}

void reregister(const QString &rcc)
{
    if (QFileInfo::exists(rcc)) {
        QResource::unregisterResource(rcc, QString());
        if (!QResource::registerResource(rcc, QString())) {
            qWarning() << "Could not register the firmware archive" << rcc;
        }
    }
}

}

const QString FwHelper::kBmsBootloaderModuleHw = QStringLiteral("KELB_BMS_MODULE");

FwHelper::FwHelper(QObject *parent)
    : QObject(parent)
{
    reloadLatest();
}

QString FwHelper::latestArchivePath()
{
    const QPair<int, int> v = DefinitionSets::toolFwVersion();
    return appDataDir() + QStringLiteral("/res_fw_%1.%2.rcc").arg(v.first).arg(v.second, 2, 10, QLatin1Char('0'));
}

QString FwHelper::esp32ArchivePath()
{
    return appDataDir() + QStringLiteral("/res_fw_esp32.rcc");
}

QString FwHelper::olderArchivePath()
{
    return appDataDir() + QStringLiteral("/res_fw.rcc");
}

QVariantMap FwHelper::getHardwares(FW_RX_PARAMS params, QString hw)
{
    mHeldCycNote.clear();
    QVariantMap result;
    int entryCount = 0;

    if (params.hwType == HW_TYPE_CUSTOM_MODULE) {
        entryCount = listDir(kFirmwaresEspRoot).size();
        QFileInfoList groups = listDir(kFirmwaresEspRoot, QDir::Dirs);
        std::sort(groups.begin(), groups.end(),
                  [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
        for (const QFileInfo &group : groups) {
            // The name comes from the board: it names an entry of a group
            // folder and nothing else.
            if (!isPlainName(params.hw)) {
                break;
            }
            const QFileInfo entry(group.absoluteFilePath() + QLatin1Char('/') + params.hw);
            if (entry.exists()) {
                result.insert(params.hw, entry.absoluteFilePath());
                break;
            }
        }
    } else {
        const QString root = params.hwType == HW_TYPE_KELB_BMS ? kFirmwaresBmsRoot : kFirmwaresRoot;
        const QFileInfoList entries = listDir(root);
        entryCount = entries.size();
        if (params.hwType == HW_TYPE_KELB) {
            mHeldCycNote = cycModelNoteFor(hw);
        }
        for (const QFileInfo &entry : entries) {
            if (!entry.isDir()) {
                continue;
            }
            if (!hw.isEmpty() && !hwListMatches(entry.fileName(), hw)) {
                continue;
            }
            result.insert(FwHelper::hwNames(entry.fileName()).join(kHwJoiner), entry.absoluteFilePath());
        }
    }

    if (!result.isEmpty()) {
        mListState = 2;
    } else if (entryCount >= 2) {
        mListState = 1;
    } else {
        mListState = 0;
    }
    return result;
}

QVariantMap FwHelper::getFirmwares(QString hw)
{
    static const QStringList offered = {QStringLiteral("kelb_default.bin"), QStringLiteral("kelb_vorarir.bin"),
                                        QStringLiteral("kelb_lua.bin"), QStringLiteral("kelb_vorarir_lua.bin")};
    QVariantMap result;
    if (hw.isEmpty()) {
        return result;
    }
    for (const QFileInfo &entry : listDir(hw)) {
        if (offered.contains(entry.fileName().toLower())) {
            result.insert(entry.fileName(), entry.absoluteFilePath());
        }
    }
    return result;
}

QVariantMap FwHelper::getBootloaders(FW_RX_PARAMS params, QString hw)
{
    QString root;
    switch (params.hwType) {
    case HW_TYPE_KELB:
        root = kBootloadersRoot;
        break;
    case HW_TYPE_KELB_BMS:
        root = kBootloadersBmsRoot;
        break;
    case HW_TYPE_CUSTOM_MODULE:
        if (uuidEndsWithFourZeros(params.uuid)) {
            break;
        }
        root = params.hw == kBmsBootloaderModuleHw ? kBootloadersBmsRoot : kBootloadersStm32g431Root;
        break;
    default:
        break;
    }

    QVariantMap result;
    if (root.isEmpty()) {
        return result;
    }
    for (const QFileInfo &entry : listDir(root)) {
        if (entry.isDir()) {
            continue;
        }
        const QStringList names = FwHelper::hwNames(entry.fileName().remove(QStringLiteral(".bin"), Qt::CaseSensitive));
        if (hw.isEmpty() || FwHelper::hwNamesContain(names, hw)) {
            result.insert(names.join(kHwJoiner), entry.absoluteFilePath());
        }
    }
    if (result.isEmpty()) {
        const QFileInfo generic(root + QStringLiteral("/generic.bin"));
        if (generic.exists()) {
            result.insert(QStringLiteral("generic"), generic.absoluteFilePath());
        }
        const QFileInfo stm(root + QStringLiteral("/stm32g431.bin"));
        if (stm.exists()) {
            result.insert(QStringLiteral("stm32g431"), stm.absoluteFilePath());
        }
    }
    return result;
}

QString FwHelper::builtinBootloaderPath(const FW_RX_PARAMS &params)
{
    switch (params.hwType) {
    case HW_TYPE_KELB: {
        QString path = kBootloadersRoot + QStringLiteral("/generic.bin");
        if (params.hw.isEmpty()) {
            return path;
        }
        for (const QFileInfo &entry : listDir(kBootloadersRoot)) {
            if (entry.isDir()) {
                continue;
            }
            if (FwHelper::hwNamesContain(
                    FwHelper::hwNames(entry.fileName().remove(QStringLiteral(".bin"), Qt::CaseSensitive)), params.hw)) {
                path = entry.absoluteFilePath();
                break;
            }
        }
        return path;
    }
    case HW_TYPE_KELB_BMS:
        return kBootloadersBmsRoot + QStringLiteral("/generic.bin");
    case HW_TYPE_CUSTOM_MODULE:
        if (uuidEndsWithFourZeros(params.uuid)) {
            return QString();
        }
        if (params.hw == kBmsBootloaderModuleHw) {
            return kBootloadersBmsRoot + QStringLiteral("/generic.bin");
        }
        return kBootloadersStm32g431Root + QStringLiteral("/stm32g431.bin");
    default:
        return QString();
    }
}

bool FwHelper::flattenBlocks(const QMap<quint32, QByteArray> &blocks, QByteArray &image)
{
    image.clear();
    if (blocks.isEmpty()) {
        return true;
    }
    const quint32 start = blocks.firstKey();
    for (auto it = blocks.constBegin(); it != blocks.constEnd(); ++it) {
        const quint32 end = start + quint32(image.size());
        if (end < it.key()) {
            const quint64 fill = quint64(it.key() - end);
            if (quint64(image.size()) + fill + quint64(it.value().size()) > quint64(kMaxFirmwareFileSize)) {
                qDebug() << "The HEX blocks span more than a firmware image can hold";
                image.clear();
                return false;
            }
            image.append(QByteArray(qsizetype(fill), char(0xFF)));
        }
        image.append(it.value());
    }
    return true;
}

bool FwHelper::uploadFirmwareV2(QString filename, BoardSession *session, bool isBootloader, bool checkName, bool fwdCan,
                                bool autoDisconnect)
{
    if (!session) {
        qWarning() << "No connection to upload through";
        return false;
    }
    auto refuse = [session](const QString &msg) {
        session->emitMessageDialog(QStringLiteral("Upload Error"), msg, false, false);
        return false;
    };

    if (filename.startsWith(QStringLiteral("file:/"), Qt::CaseSensitive)) {
        filename.remove(0, 6);
    }

    QFile file(filename);
    const QString lowerName = QFileInfo(filename).fileName().toLower();
    if (checkName && !lowerName.endsWith(QStringLiteral(".bin")) && !lowerName.endsWith(QStringLiteral(".hex"))) {
        return refuse(QStringLiteral("The selected file name seems to be invalid."));
    }

    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << QFileInfo(file).fileName() << QFileInfo(file).absolutePath();
        return refuse(QStringLiteral("Could not open file. Make sure that the path is valid."));
    }

    if (file.size() > kMaxFirmwareFileSize) {
        return refuse(QStringLiteral("The selected file is too large to be a firmware."));
    }

    QByteArray image;
    if (filename.toLower().endsWith(QStringLiteral(".hex"))) {
        file.close();
        QMap<quint32, QByteArray> blocks;
        HexFile::Failure failure = HexFile::Failure::None;
        if (!HexFile::parseFile(filename, blocks, &failure)) {
            if (failure == HexFile::Failure::Overlap) {
                return refuse(QStringLiteral("The HEX file has overlapping segments and cannot be uploaded."));
            }
            return false;
        }
        if (!flattenBlocks(blocks, image)) {
            return false;
        }
    } else {
        // Read no more than the limit, whatever the file grew to meanwhile.
        image = file.read(kMaxFirmwareFileSize + 1);
        file.close();
        if (image.size() > kMaxFirmwareFileSize) {
            return refuse(QStringLiteral("The selected file is too large to be a firmware."));
        }
    }

    FwUploader *uploader = FwUploader::of(session);
    if (!uploader) {
        qWarning() << "The connection has no firmware uploader";
        return false;
    }
    return uploader->upload(image, isBootloader, fwdCan, true, autoDisconnect);
}

bool FwHelper::uploadFirmware(QString filename, BoardSession *session, bool isBootloader, bool checkName, bool fwdCan)
{
    return uploadFirmwareV2(filename, session, isBootloader, checkName, fwdCan, true);
}

bool FwHelper::uploadFirmwareSingleShotTimer(QString filename, BoardSession *session, bool isBootloader,
                                             bool isIncluded, bool fwdCan, QString BLfilename)
{
    // The connection may be gone by the time the timer fires.
    const QPointer<BoardSession> sessionRef(session);
    QTimer::singleShot(
        10, Qt::PreciseTimer, this, [this, filename, sessionRef, isBootloader, isIncluded, fwdCan, BLfilename]() {
            qDebug() << filename;
            if (!BLfilename.isEmpty()) {
                if (!uploadFirmwareV2(BLfilename, sessionRef.data(), true, isIncluded, fwdCan, true)) {
                    emit fwUploadRes(false, isBootloader);
                    return;
                }
            }
            const bool res = uploadFirmwareV2(filename, sessionRef.data(), isBootloader, isIncluded, fwdCan, true);
            emit fwUploadRes(res, isBootloader);
        });
    return true;
}

QVariantMap FwHelper::getArchiveDirs()
{
    QDir().mkpath(appDataDir());
    QVariantMap result;
    const QString rcc = olderArchivePath();
    if (!QFileInfo::exists(rcc)) {
        return result;
    }
    reregister(rcc);
    for (const QFileInfo &entry : listDir(kArchiveRoot)) {
        result.insert(entry.fileName(), entry.absoluteFilePath());
    }
    return result;
}

QVariantMap FwHelper::getArchiveFirmwares(QString fwPath, FW_RX_PARAMS params)
{
    QVariantMap result;
    if (fwPath.isEmpty()) {
        return result;
    }
    for (const QFileInfo &hwDir : listDir(fwPath)) {
        const QStringList names = FwHelper::hwNames(hwDir.fileName());
        if (!params.hw.isEmpty() && !FwHelper::hwNamesContain(names, params.hw)) {
            continue;
        }
        for (const QFileInfo &file : listDir(hwDir.absoluteFilePath())) {
            if (file.fileName().toLower() == QLatin1String("kelb_default.bin")) {
                result.insert(QStringLiteral("HW ") + names.join(kHwJoiner) + QStringLiteral(": ") + file.fileName(),
                              file.absoluteFilePath());
            }
        }
    }
    return result;
}

void FwHelper::reloadLatest()
{
    reregister(latestArchivePath());
    reregister(esp32ArchivePath());
}

QString FwHelper::fwDlText(BoardSession *session)
{
    if (mListState == 1 && !mHeldCycNote.isEmpty()) {
        return mHeldCycNote;
    }
    if (session && mListState != 2) {
        const QString name = mListState == 0 ? QStringLiteral("fw_not_downloaded") : QStringLiteral("fw_not_included");
        ConfigParams *info = session->infoConfig();
        if (info && info->hasParam(name)) {
            return info->getDescription(name);
        }
        return QString();
    }
    return QString();
}

QString FwHelper::cycNote(QString hw)
{
    return cycModelNoteFor(hw);
}

QStringList FwHelper::hwNames(const QString &list)
{
    return list.split(kHwSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool FwHelper::hwNamesContain(const QStringList &names, const QString &hw)
{
    for (const QString &name : names) {
        if (name.compare(hw, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}
