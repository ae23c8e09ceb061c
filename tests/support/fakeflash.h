#pragma once

#include "datatypes.h"
#include "fakeboard.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>

// The flash of a controller behind a FakeBoard, for firmware-upload tests.
// Attached to a board it scripts the board's answers to the firmware-version
// request and to the whole upload: erase of the application buffer and of the
// bootloader area, plain and LZO chunk writes at their offsets (the
// single-board, all-CAN and typed forms), and the jump to the bootloader,
// after which the board "reboots": it reads the packed image at offset 0
// (6-byte header, heatshrink-unpacked when the length word's top byte is
// 0xCC, CRC-checked), installs it and from then on reports the version set
// with setVersionAfterUpdate. Every write is answered with the
// COMM_WRITE_NEW_APP_DATA reply (ok byte, then the offset unless
// setReplyOffsets(false)).
//
// It behaves like flash: erased bytes read 0xFF and a write can only clear
// bits, so a chunk written before the erase, or to the wrong offset, comes
// out wrong. Before any erase the flash holds an old image (0x5A bytes).
// Erasing the application buffer erases the 128 KiB sectors from 0 that the
// announced size plus the header reach; erasing the bootloader erases the
// 128 KiB from bootloaderOffset() on.
//
//     FakeBoard board;
//     QVERIFY(board.listen());
//     FakeFlash flash(&board);          // must live as long as the board is used
//     flash.setVersionAfterUpdate(7, 2);
//     ... kelb->fwUpload(image, false, false, true, false) ...
//     QTRY_COMPARE(flash.rebootCount(), 1);
//     QCOMPARE(flash.installedImage(), original);
//
// A test that needs a misbehaving board replaces the script of one id with
// its own handler and calls answer() for the replies it keeps.
class FakeFlash : public QObject
{
    Q_OBJECT

public:
    enum class EraseAnswer {
        Accept,
        Refuse,
        Silent
    };

    static constexpr quint32 kFlashSize = 8u * 1024u * 1024u;
    static constexpr quint32 kSectorSize = 128u * 1024u;

    // Bytes shaped like a compiled image: instruction words drawn mostly
    // from a small set, literal pools of flash addresses, a few erased gaps
    // (unless every chunk is to be sent) and some data that does not repeat.
    // The same seed gives the same bytes.
    static QByteArray firmwareLike(int size, quint32 seed, bool gaps = true);

    explicit FakeFlash(FakeBoard *board, QObject *parent = nullptr);

    // What the firmware-version reply reports (defaults: 7.1, "HW60",
    // HW_TYPE_KELB, UUID 0102...0c).
    void setVersion(int major, int minor);
    void setHardware(const QString &hwName, HW_TYPE hwType = HW_TYPE_KELB);
    void setUuid(const QByteArray &uuid);
    // The version reported once an image has been installed; unchanged
    // unless set.
    void setVersionAfterUpdate(int major, int minor);

    // How both erase requests are answered (default Accept). A refusal of
    // the application-buffer erase is preceded by the print line, if set.
    void setEraseAnswer(EraseAnswer answer);
    void setErasePrint(const QString &line);
    void setReplyOffsets(bool withOffset);

    // Other boards on the CAN bus, by CAN id with their hardware name: they
    // answer the CAN ping and forwarded firmware-version requests (same
    // version as this board, HW_TYPE_KELB). Nothing is installed on them.
    void setCanNodes(const QMap<int, QString> &hwNameById);

    // The replies this flash gives to one request payload (id included).
    QList<FakeBoard::Reply> answer(const QByteArray &request);

    // Where the bootloader of the board's hardware type starts.
    quint32 bootloaderOffset() const;
    QByteArray read(quint32 offset, int size) const;
    // The packed image stored at offset, header removed and unpacked; empty
    // with error set when there is no valid one.
    QByteArray unpackAt(quint32 offset, QString *error = nullptr) const;

    // The image installed by the last jump; empty before. installError says
    // why the last jump installed nothing.
    QByteArray installedImage() const { return mInstalled; }
    QString installError() const { return mInstallError; }
    int rebootCount() const { return mReboots; }
    // Chunk writes received (plain and LZO) and the LZO ones among them.
    int writeCount() const { return mWrites; }
    int lzoWriteCount() const { return mLzoWrites; }
    int eraseCount() const { return mErases; }

signals:
    void rebooted(bool installed);

private:
    QByteArray versionReply(int major, int minor, const QString &hw, HW_TYPE hwType) const;
    QList<FakeBoard::Reply> eraseReply(int replyId, bool ok);
    QByteArray writeReply(bool ok, quint32 offset) const;
    bool program(quint32 offset, const QByteArray &data);
    void erase(quint32 from, quint32 size);
    void reboot();

    FakeBoard *mBoard = nullptr;
    QByteArray mFlash;
    int mMajor = 7;
    int mMinor = 1;
    int mMajorAfter = -1;
    int mMinorAfter = -1;
    QString mHwName = QStringLiteral("HW60");
    HW_TYPE mHwType = HW_TYPE_KELB;
    QByteArray mUuid = QByteArray::fromHex("0102030405060708090a0b0c");
    EraseAnswer mEraseAnswer = EraseAnswer::Accept;
    QString mErasePrint;
    bool mReplyOffsets = true;
    QMap<int, QString> mCanNodes;
    QByteArray mInstalled;
    QString mInstallError;
    int mReboots = 0;
    int mWrites = 0;
    int mLzoWrites = 0;
    int mErases = 0;
};
