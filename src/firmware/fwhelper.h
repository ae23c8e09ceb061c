#pragma once

#include "boardsession.h"
#include "datatypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The firmware object of the touch interfaces: lists the hardware folders,
// images, bootloaders and archived versions of the firmware catalogue that fit
// a board (each list maps a display name to a resource path), says why nothing
// fits, and uploads a chosen binary or Intel HEX file through the uploader of
// the board session it is given.
class FwHelper : public QObject
{
    Q_OBJECT

public:
    explicit FwHelper(QObject *parent = nullptr);

    // Registers the type for QML as "Holmer.kelb.fwhelper" 1.0.
    static void registerQmlType();

    Q_INVOKABLE QVariantMap getHardwares(FW_RX_PARAMS params, QString hw = QString());
    Q_INVOKABLE QVariantMap getFirmwares(QString hw);
    Q_INVOKABLE QVariantMap getBootloaders(FW_RX_PARAMS params, QString hw);
    Q_INVOKABLE bool uploadFirmwareV2(QString filename, BoardSession *session, bool isBootloader, bool checkName,
                                      bool fwdCan, bool autoDisconnect);
    Q_INVOKABLE bool uploadFirmware(QString filename, BoardSession *session, bool isBootloader, bool checkName,
                                    bool fwdCan);
    // Starts the upload 10 ms later, so that the QML call returns first; the
    // outcome arrives only through fwUploadRes.
    Q_INVOKABLE bool uploadFirmwareSingleShotTimer(QString filename, BoardSession *session, bool isBootloader,
                                                   bool isIncluded, bool fwdCan, QString BLfilename);
    Q_INVOKABLE QVariantMap getArchiveDirs();
    Q_INVOKABLE QVariantMap getArchiveFirmwares(QString fwPath, FW_RX_PARAMS params);
    Q_INVOKABLE void reloadLatest();
    Q_INVOKABLE QString fwDlText(BoardSession *session);
    Q_INVOKABLE QString cycNote(QString hw);

    // The outcome of the last getHardwares: 0 no catalogue, 1 nothing for the
    // board, 2 something found.
    int listState() const { return mListState; }

    // The one custom module that shares the battery-management boards'
    // bootloader.
    static const QString kBmsBootloaderModuleHw;
    // Largest image a file may hold, HEX text included.
    static constexpr qint64 kMaxFirmwareFileSize = 8000000;

    // The built-in bootloader image for a board as the command-line job picks
    // it; empty when there is none for the board.
    static QString builtinBootloaderPath(const FW_RX_PARAMS &params);
    // HEX blocks as one image from the lowest address, gaps filled with 0xFF.
    // False, with an empty image, when the gaps would make it larger than any
    // firmware.
    static bool flattenBlocks(const QMap<quint32, QByteArray> &blocks, QByteArray &image);
    // The hardware names a catalogue folder or file name lists ("_o_"
    // between them), and whether one of them is the board's (any case).
    static QStringList hwNames(const QString &list);
    static bool hwNamesContain(const QStringList &names, const QString &hw);
    // The downloaded archives, in the application-data folder.
    static QString latestArchivePath();
    static QString esp32ArchivePath();
    static QString olderArchivePath();

signals:
    void fwUploadRes(bool res, bool isBootloader);

private:
    int mListState = 0;
    QString mHeldCycNote;
};
