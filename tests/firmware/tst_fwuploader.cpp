#include "commands.h"
#include "firmwareimage.h"
#include "fwuploader.h"
#include "heatshrinkcodec.h"
#include "kbytearray.h"
#include "kelbtestenv.h"
#include "testsession.h"

#include "fakeboard.h"
#include "fakeflash.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <memory>

namespace {

// The connection's report of an upload: the uploader's own, and what the
// supervision repeats on its 20 ms tick while and after one runs. The signal
// belongs to the connection's QML face, so it is named as QML names it.
const char *const kStatusSignal = SIGNAL(fwUploadStatus(QString, double, bool));

QByteArray writeReply(bool ok, bool withOffset = false, quint32 offset = 0)
{
    KByteArray vb;
    vb.appendUint8(COMM_WRITE_NEW_APP_DATA);
    vb.appendUint8(ok ? 1 : 0);
    if (withOffset) {
        vb.appendUint32(offset);
    }
    return vb;
}

quint32 writeOffset(const QByteArray &request)
{
    KByteArray vb(request.mid(1));
    return vb.popFrontUint32();
}

// The offsets of the chunk writes, plain and LZO, in arrival order.
QList<quint32> writeOffsets(const FakeBoard &board)
{
    QList<quint32> res;
    for (const QByteArray &r : board.received()) {
        const int id = quint8(r.at(0));
        if (id == COMM_WRITE_NEW_APP_DATA || id == COMM_WRITE_NEW_APP_DATA_LZO) {
            res.append(writeOffset(r));
        }
    }
    return res;
}

struct Status
{
    QString text;
    double progress;
    bool ongoing;
};

QList<Status> statuses(const QSignalSpy &spy)
{
    QList<Status> res;
    for (const QList<QVariant> &args : spy) {
        res.append({args.at(0).toString(), args.at(1).toDouble(), args.at(2).toBool()});
    }
    return res;
}

// The upload's report up to the first end it announced.
QList<Status> untilEnd(const QSignalSpy &spy)
{
    QList<Status> res;
    for (const Status &s : statuses(spy)) {
        res.append(s);
        if (!s.ongoing) {
            break;
        }
    }
    return res;
}

QStringList dialogsTitled(const QSignalSpy &spy, const QString &title)
{
    QStringList res;
    for (const QList<QVariant> &args : spy) {
        if (args.at(0).toString() == title) {
            res.append(args.at(1).toString());
        }
    }
    return res;
}

// The board's end of every connection goes at once, as when a board loses
// power or its cable.
void dropBoardLinks(FakeBoard &board)
{
    const QList<QTcpSocket *> sockets = board.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets) {
        socket->abort();
    }
}

// A board with its flash on loopback TCP and a connection to it that has
// read the firmware version. The board reports no UUID, so the upload takes
// no settings snapshot and goes straight to the board.
struct Rig
{
    FakeBoard board;
    FakeFlash flash{&board};
    std::unique_ptr<BoardSession> k;

    bool start(const QByteArray &uuid = QByteArray())
    {
        flash.setUuid(uuid);
        flash.setVersionAfterUpdate(7, 2);
        if (!board.listen()) {
            return false;
        }
        k = testsession::make();
        testsession::connectTcp(k.get(), board.port());
        QDeadlineTimer deadline(15000);
        while (!k->fwRx() && !deadline.hasExpired()) {
            QTest::qWait(10);
        }
        return k->fwRx();
    }

    // What the board's firmware version enables.
    void supportFeatures(bool lzo, bool eraseBootloader)
    {
        k->commands()->setLimitedCompatibilityCommands(lzo ? QList<int>{81, 82, 83} : QList<int>{});
        k->commands()->setLimitedSupportsEraseBootloader(eraseBootloader);
    }

    FwUploader *uploader() const { return FwUploader::of(k.get()); }
};

}

// The firmware and bootloader upload of the connection object against a
// scripted board whose flash keeps what it is sent and installs it on the
// jump to the bootloader.
class TestFwUploader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;

    static std::unique_ptr<Rig> rig(bool lzo = true)
    {
        auto r = std::make_unique<Rig>();
        if (!r->start()) {
            return nullptr;
        }
        r->supportFeatures(lzo, true);
        return r;
    }

private slots:
    void initTestCase() { qRegisterMetaType<FW_RX_PARAMS>(); }

    void init() { mStore = kelbtest::freshSettings(); }

    void boardHoldsTheUploadedImage_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("useLzo");
        QTest::addColumn<bool>("compressed");

        const QByteArray small = FakeFlash::firmwareLike(1000, 1);
        const QByteArray medium = FakeFlash::firmwareLike(60000, 2);
        const QByteArray large = FakeFlash::firmwareLike(450000, 3);
        QByteArray packed;
        FirmwareImage::packFirmwareImage(medium, packed);
        QByteArray packedLarge;
        FirmwareImage::packFirmwareImage(large, packedLarge);

        QTest::newRow("plain chunks") << medium << medium << false << false;
        QTest::newRow("LZO chunks") << medium << medium << true << false;
        QTest::newRow("heatshrink, too large for the bootloader plain") << large << large << true << true;
        QTest::newRow("packed file is unpacked first") << medium << packed << true << false;
        QTest::newRow("packed compressed file") << large << packedLarge << false << true;
        QTest::newRow("three chunks") << small << small << false << false;
    }

    void boardHoldsTheUploadedImage()
    {
        QFETCH(QByteArray, image);
        QFETCH(QByteArray, file);
        QFETCH(bool, useLzo);
        QFETCH(bool, compressed);

        auto r = rig();
        QVERIFY(r);
        QCOMPARE(r->uploader()->progress(), -1.0);
        QSignalSpy status(r->k.get(), kStatusSignal);

        QByteArray fw = file;
        QVERIFY(r->uploader()->upload(fw, false, false, useLzo, false));
        QVERIFY(fw.isEmpty());
        QTRY_COMPARE(r->flash.rebootCount(), 1);
        QCOMPARE(r->flash.installError(), QString());
        QCOMPARE(r->flash.installedImage(), image);
        QCOMPARE(r->uploader()->compressed(), compressed);
        QVERIFY(!r->uploader()->isRunning());
        QVERIFY(!r->uploader()->isBootloader());
        QCOMPARE(r->uploader()->progress(), -1.0);
        QCOMPARE(r->uploader()->status(), QStringLiteral("Upload done"));
        // LZO only where the image was not heatshrink-compressed.
        QCOMPARE(r->flash.lzoWriteCount() > 0, useLzo && !compressed);
        QCOMPARE(r->board.receivedCount(COMM_JUMP_TO_BOOTLOADER), 1);

        // Ongoing reports with growing progress, then one end with 1.0.
        const QList<Status> report = untilEnd(status);
        QVERIFY(report.size() > 2);
        double last = 0.0;
        for (int i = 0; i < report.size() - 1; ++i) {
            QVERIFY2(report[i].ongoing, qPrintable(report[i].text));
            QVERIFY(report[i].progress >= last);
            last = report[i].progress;
        }
        QCOMPARE(report.last().text, QStringLiteral("Upload done"));
        QCOMPARE(report.last().progress, 1.0);
        QCOMPARE(report.at(report.size() - 2).text, QStringLiteral("Uploading Firmware"));
        // The header lets the written share end slightly above the image.
        QVERIFY(last > 1.0 && last < 1.01);
        // Whatever the 20 ms timer repeats afterwards carries the same verdict:
        // a while of its repeats.
        QTest::qWait(100);
        const QList<Status> after = statuses(status).mid(report.size());
        for (const Status &s : after) {
            QCOMPARE(s.text, QStringLiteral("Upload done"));
            QCOMPARE(s.progress, 1.0);
            QVERIFY(!s.ongoing);
        }

        if (image.size() == 1000) {
            QCOMPARE(writeOffsets(r->board), (QList<quint32>{0, 384, 768}));
            const QList<QByteArray> writes = r->board.received(COMM_WRITE_NEW_APP_DATA);
            QCOMPARE(writes.at(2).size(), 1 + 4 + 238);
            QCOMPARE(last, 1.006);
        }
    }

    void bootloaderUpload_data()
    {
        QTest::addColumn<int>("hwType");
        QTest::addColumn<QString>("hw");
        QTest::addColumn<QString>("largeModel");
        QTest::addColumn<bool>("eraseSupported");
        QTest::addColumn<quint32>("offset");

        QTest::newRow("Kelb") << int(HW_TYPE_KELB) << "HW60" << QString() << true << 0x60000u;
        QTest::newRow("battery board") << int(HW_TYPE_KELB_BMS) << "BMS1" << QString() << true << 0x1E000u;
        QTest::newRow("module") << int(HW_TYPE_CUSTOM_MODULE) << "IOX" << QString() << true << 0xE000u;
        QTest::newRow("module of the large model") << int(HW_TYPE_CUSTOM_MODULE) << "IOX"
                                                   << "IOX" << true << 0x1E000u;
        QTest::newRow("firmware without bootloader erase")
            << int(HW_TYPE_KELB) << "HW60" << QString() << false << 0x60000u;
    }

    void bootloaderUpload()
    {
        QFETCH(int, hwType);
        QFETCH(QString, hw);
        QFETCH(QString, largeModel);
        QFETCH(bool, eraseSupported);
        QFETCH(quint32, offset);

        Rig r;
        r.flash.setHardware(hw, HW_TYPE(hwType));
        QVERIFY(r.start());
        r.supportFeatures(true, eraseSupported);
        r.uploader()->setLargeBootloaderModel(largeModel);

        const QByteArray image = FakeFlash::firmwareLike(5000, 4);
        QByteArray fw = image;
        QVERIFY(r.uploader()->upload(fw, true, false, true, true));
        QVERIFY(r.uploader()->isBootloader());
        QCOMPARE(r.uploader()->snapshotCount(), 0);
        QCOMPARE(writeOffsets(r.board).first(), offset);
        // No header, no jump, and the link stays.
        QCOMPARE(r.board.receivedCount(COMM_JUMP_TO_BOOTLOADER), 0);
        QVERIFY(r.k->isPortConnected());
        QCOMPARE(r.board.receivedCount(COMM_ERASE_BOOTLOADER), eraseSupported ? 1 : 0);
        QCOMPARE(r.board.receivedCount(COMM_ERASE_NEW_APP), 0);
        if (eraseSupported) {
            QCOMPARE(r.flash.read(offset, image.size()), image);
        }
        QCOMPARE(r.uploader()->status(), QStringLiteral("Upload done"));
    }

    void compressedBootloaderCarriesItsHeader()
    {
        // Large enough to be compressed; the compressed bytes are only
        // readable with the header that marks them.
        auto r = rig();
        QVERIFY(r);
        QByteArray image;
        const QByteArray block = FakeFlash::firmwareLike(2048, 5);
        for (int i = 0; image.size() < 400000; ++i) {
            QByteArray b = block;
            b[i % b.size()] = char(i);
            image += b;
        }
        image.truncate(400000);
        QByteArray fw = image;
        QVERIFY(r->uploader()->upload(fw, true, false, true, false));
        QVERIFY(!r->uploader()->compressed());
        QString why;
        QCOMPARE(r->flash.unpackAt(0x60000, &why), image);
        QCOMPARE(why, QString());
    }

    void allBoardsOfTheBus()
    {
        auto r = rig();
        QVERIFY(r);
        r->flash.setCanNodes({{5, QStringLiteral("HW60")}, {9, QStringLiteral("HW60")}});
        const QByteArray image = FakeFlash::firmwareLike(20000, 6);
        QByteArray fw = image;
        QVERIFY(r->uploader()->upload(fw, false, true, true, false));
        QTRY_COMPARE(r->flash.rebootCount(), 1);
        QCOMPARE(r->flash.installedImage(), image);
        // Both nodes were asked for their hardware, then every request went
        // to the whole bus.
        QVERIFY(r->board.receivedCount(COMM_FORWARD_CAN) >= 2);
        QCOMPARE(r->board.receivedCount(COMM_ERASE_NEW_APP_ALL_CAN), 1);
        QCOMPARE(r->board.receivedCount(COMM_ERASE_NEW_APP), 0);
        QCOMPARE(r->board.receivedCount(COMM_WRITE_NEW_APP_DATA), 0);
        QVERIFY(r->board.receivedCount(COMM_WRITE_NEW_APP_DATA_ALL_CAN)
                    + r->board.receivedCount(COMM_WRITE_NEW_APP_DATA_ALL_CAN_LZO)
                > 0);
        QCOMPARE(r->board.receivedCount(COMM_JUMP_TO_BOOTLOADER_ALL_CAN), 1);
        QVERIFY(!r->k->commands()->getSendCan());
    }

    // The bus list comes from the board: a node listed twice is asked once,
    // and the broadcast id, where no board answers, is not asked at all; the
    // caller's hold on CAN changes survives the scan.
    void allBoardsCheckTakesEachNodeOnce()
    {
        auto r = rig();
        QVERIFY(r);
        r->flash.setCanNodes({{5, QStringLiteral("HW60")}});
        KByteArray ping;
        ping.appendUint8(COMM_PING_CAN);
        for (const int id : {5, 5, 5, 255}) {
            ping.appendUint8(quint8(id));
        }
        r->board.setReply(COMM_PING_CAN, ping);
        // A caller that holds the CAN changes itself keeps holding them.
        r->k->ignoreCanChange(true);
        QByteArray fw = FakeFlash::firmwareLike(2000, 8);
        QVERIFY(r->uploader()->upload(fw, false, true, true, false));
        QVERIFY(r->k->isIgnoringCanChanges());
        int versionAsks = 0;
        for (const QByteArray &request : r->board.received(COMM_FORWARD_CAN)) {
            QVERIFY(quint8(request.at(1)) != 255);
            versionAsks += quint8(request.at(2)) == COMM_GET_FW_VERSION ? 1 : 0;
        }
        // Once by the settings snapshot, once by the hardware check.
        QCOMPARE(versionAsks, 2);
        QVERIFY(!r->k->commands()->getSendCan());
    }

    void allBoardsRefusedForMixedHardware()
    {
        auto r = rig();
        QVERIFY(r);
        r->flash.setCanNodes({{5, QStringLiteral("HW60")}, {9, QStringLiteral("HW75")}});
        QSignalSpy dialogs(r->k.get(), &BoardSession::messageDialog);
        const bool ignoring = r->k->isIgnoringCanChanges();
        QByteArray fw = FakeFlash::firmwareLike(2000, 7);
        QVERIFY(!r->uploader()->upload(fw, false, true, true, false));
        QCOMPARE(dialogsTitled(dialogs, QStringLiteral("Firmware Upload")),
                 QStringList{QStringLiteral("All Kelbs on the CAN-bus must have the same hardware version to upload "
                                            "firmware to all of them at the same time. You must update them "
                                            "individually.")});
        QCOMPARE(r->uploader()->status(), QStringLiteral("CAN check failed"));
        QCOMPARE(r->uploader()->progress(), -1.0);
        QCOMPARE(r->flash.eraseCount(), 0);
        QVERIFY(!r->k->commands()->getSendCan());
        QCOMPARE(r->k->isIgnoringCanChanges(), ignoring);
    }

    void refusedImages_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");

        QByteArray badStream = QByteArray::fromHex("00000000");
        const quint16 crc = Packet::crc16(reinterpret_cast<const unsigned char *>(badStream.constData()), 4);
        QByteArray damaged = QByteArray::fromHex("cc000004");
        damaged.append(char(crc >> 8));
        damaged.append(char(crc));
        damaged += badStream;

        QByteArray noise(400000, '\0');
        QRandomGenerator rng(8);
        for (char &c : noise) {
            c = char(rng.bounded(256));
        }

        QTest::newRow("empty") << QByteArray() << "Firmware Upload"
                               << "The firmware image is empty.";
        QTest::newRow("damaged compressed file")
            << damaged << "Firmware Upload"
            << "The firmware image is damaged: its compressed content does not unpack.";
        QTest::newRow("too large after compression")
            << noise << "Firmware too big"
            << "The firmware you are trying to upload is too large for the bootloader even after compression.";
        QTest::newRow("unreasonably large")
            << QByteArray(8000001, char(1)) << "Firmware too big"
            << "The firmware you are trying to upload is unreasonably large, most likely it is an invalid file";
    }

    void refusedImages()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, title);
        QFETCH(QString, text);

        auto r = rig();
        QVERIFY(r);
        QSignalSpy dialogs(r->k.get(), &BoardSession::messageDialog);
        QSignalSpy status(r->k.get(), kStatusSignal);
        QVERIFY(!r->uploader()->upload(file, false, false, true, false));
        QCOMPARE(dialogsTitled(dialogs, title), QStringList{text});
        // Refused before the board's buffer is touched: what it held stays.
        QCOMPARE(r->flash.eraseCount(), 0);
        QCOMPARE(r->flash.writeCount(), 0);
        QCOMPARE(r->board.receivedCount(COMM_JUMP_TO_BOOTLOADER), 0);
        QCOMPARE(r->uploader()->progress(), -1.0);
        const QList<Status> report = untilEnd(status);
        QVERIFY(!report.isEmpty());
        QCOMPARE(report.last().progress, -1.0);
    }

    void eraseFailures_data()
    {
        QTest::addColumn<bool>("bootloader");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("print");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");

        const int refuse = int(FakeFlash::EraseAnswer::Refuse);
        const int silent = int(FakeFlash::EraseAnswer::Silent);
        QTest::newRow("buffer refused") << false << refuse << QString() << "Erasing buffer failed"
                                        << "Erasing buffer failed";
        QTest::newRow("buffer refused with the board's reason") << false << refuse << "Flash locked"
                                                                << "Erasing buffer failed: Flash locked"
                                                                << "Erasing buffer failed: Flash locked";
        QTest::newRow("buffer silent") << false << silent << QString() << "Erase timed out"
                                       << "Erase timed out";
        QTest::newRow("bootloader refused") << true << refuse << QString() << "Erasing bootloader failed"
                                            << "Erasing bootloader failed";
        QTest::newRow("bootloader silent") << true << silent << QString() << "Erase timed out"
                                           << "Erasing bootloader failed";
    }

    void eraseFailures()
    {
        QFETCH(bool, bootloader);
        QFETCH(int, answer);
        QFETCH(QString, print);
        QFETCH(QString, message);
        QFETCH(QString, status);

        auto r = rig();
        QVERIFY(r);
        r->uploader()->setTimeouts(3000, 60000, 300, 300);
        r->flash.setEraseAnswer(FakeFlash::EraseAnswer(answer));
        r->flash.setErasePrint(print);
        QSignalSpy dialogs(r->k.get(), &BoardSession::messageDialog);
        QSignalSpy report(r->k.get(), kStatusSignal);

        QByteArray fw = FakeFlash::firmwareLike(3000, 9);
        QVERIFY(!r->uploader()->upload(fw, bootloader, false, true, false));
        QCOMPARE(dialogsTitled(dialogs, QStringLiteral("Firmware Upload")), QStringList{message});
        QCOMPARE(r->uploader()->status(), status);
        QCOMPARE(r->uploader()->progress(), -1.0);
        QCOMPARE(r->flash.writeCount(), 0);
        // The erase step reports its own end, then the upload ends.
        const QList<Status> s = statuses(report);
        int at = -1;
        for (int i = 0; i < s.size(); ++i) {
            if (!s[i].ongoing) {
                at = i;
                break;
            }
        }
        QVERIFY(at >= 0 && at + 1 < s.size());
        QCOMPARE(s[at].text, message);
        QCOMPARE(s[at].progress, 0.0);
        QCOMPARE(s[at + 1].text, status);
        QCOMPARE(s[at + 1].progress, -1.0);
        QVERIFY(!s[at + 1].ongoing);
    }

    void chunkRetriedThenWritten()
    {
        auto r = rig(false);
        QVERIFY(r);
        r->uploader()->setTimeouts(200, 60000, 90000, 20000);
        // The chunk at 384 is refused once; the one at 768 gets no answer once.
        QMap<quint32, int> seen;
        r->board.setHandler(COMM_WRITE_NEW_APP_DATA, [&](const QByteArray &req) {
            const quint32 offset = writeOffset(req);
            const int n = seen[offset]++;
            if (offset == 384 && n == 0) {
                return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(writeReply(false, true, 384))};
            }
            if (offset == 768 && n == 0) {
                return QList<FakeBoard::Reply>{};
            }
            return r->flash.answer(req);
        });
        QSignalSpy report(r->k.get(), kStatusSignal);

        const QByteArray image = FakeFlash::firmwareLike(3000, 10, false);
        QByteArray fw = image;
        QVERIFY(r->uploader()->upload(fw, false, false, true, false));
        QTRY_COMPARE(r->flash.installedImage(), image);
        QCOMPARE(seen.value(384), 2);
        QCOMPARE(seen.value(768), 2);
        QStringList texts;
        for (const Status &s : untilEnd(report)) {
            texts.append(s.text);
        }
        QVERIFY(texts.contains(QStringLiteral("Uploading Firmware (retrying, 1 retries)")));
        QVERIFY(texts.contains(QStringLiteral("Uploading Firmware (retrying, 2 retries)")));
        QVERIFY(texts.contains(QStringLiteral("Uploading Firmware (2 retries)")));
    }

    void chunkFailures_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("attempts");

        QTest::newRow("refused three times")
            << false << "^Firmware upload failed: the board refused the chunk at 384$" << 3;
        QTest::newRow("never answered")
            << true << "^Firmware upload timed out: no reply for the chunk at 384 in 1 s, \\d+ retries in all$" << -1;
    }

    void chunkFailures()
    {
        QFETCH(bool, silent);
        QFETCH(QString, pattern);
        QFETCH(int, attempts);

        auto r = rig(false);
        QVERIFY(r);
        r->uploader()->setTimeouts(100, 1000, 90000, 20000);
        int tries = 0;
        r->board.setHandler(COMM_WRITE_NEW_APP_DATA, [&](const QByteArray &req) {
            if (writeOffset(req) != 384) {
                return r->flash.answer(req);
            }
            tries++;
            return silent ? QList<FakeBoard::Reply>{}
                          : QList<FakeBoard::Reply>{FakeBoard::Reply::payload(writeReply(false, true, 384))};
        });
        QSignalSpy dialogs(r->k.get(), &BoardSession::messageDialog);

        QByteArray fw = FakeFlash::firmwareLike(3000, 11, false);
        QVERIFY(!r->uploader()->upload(fw, false, false, true, false));
        const QStringList shown = dialogsTitled(dialogs, QStringLiteral("Firmware Upload"));
        QCOMPARE(shown.size(), 1);
        QVERIFY2(QRegularExpression(pattern).match(shown.first()).hasMatch(), qPrintable(shown.first()));
        QCOMPARE(r->uploader()->status(), shown.first());
        QCOMPARE(r->uploader()->progress(), -1.0);
        if (attempts > 0) {
            QCOMPARE(tries, attempts);
        } else {
            QVERIFY(tries > 2);
        }
        QCOMPARE(r->board.receivedCount(COMM_JUMP_TO_BOOTLOADER), 0);
    }

    void refusedLzoChunksGoPlainThenLzoStops()
    {
        auto r = rig(true);
        QVERIFY(r);
        r->board.setHandler(COMM_WRITE_NEW_APP_DATA_LZO, [](const QByteArray &req) {
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(writeReply(false, true, writeOffset(req)))};
        });
        // Compressible throughout, so that every chunk is worth an LZO try.
        QByteArray image;
        while (image.size() < 384 * 12) {
            image += "mov r0, r1; bl 0x08004000; ";
        }
        QByteArray fw = image;
        QVERIFY(r->uploader()->upload(fw, false, false, true, false));
        QTRY_COMPARE(r->flash.installedImage(), image);
        // Each refused LZO chunk was rewritten plain; the fourth in a row
        // switched LZO off.
        QCOMPARE(r->board.receivedCount(COMM_WRITE_NEW_APP_DATA_LZO), 4);
        QCOMPARE(r->board.receivedCount(COMM_WRITE_NEW_APP_DATA), 13);
    }

    void cancelDuringAChunk()
    {
        auto r = rig(false);
        QVERIFY(r);
        int tries = 0;
        r->board.setHandler(COMM_WRITE_NEW_APP_DATA, [&](const QByteArray &req) {
            if (writeOffset(req) != 768) {
                return r->flash.answer(req);
            }
            // The user cancels while this chunk waits for its answer, which
            // is a refusal: no further attempt follows.
            tries++;
            r->uploader()->cancel();
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(writeReply(false, true, 768), 100)};
        });
        QSignalSpy report(r->k.get(), kStatusSignal);

        QByteArray fw = FakeFlash::firmwareLike(5000, 12, false);
        QVERIFY(!r->uploader()->upload(fw, false, false, true, false));
        QCOMPARE(tries, 1);
        QCOMPARE(r->uploader()->status(), QStringLiteral("Upload cancelled"));
        QCOMPARE(r->uploader()->progress(), -1.0);
        QCOMPARE(untilEnd(report).last().text, QStringLiteral("Upload cancelled"));
        QCOMPARE(untilEnd(report).last().progress, -1.0);
        QCOMPARE(r->board.receivedCount(COMM_JUMP_TO_BOOTLOADER), 0);

        // The next upload starts afresh.
        const QByteArray image = FakeFlash::firmwareLike(2000, 13);
        fw = image;
        r->board.setHandler(COMM_WRITE_NEW_APP_DATA, [&](const QByteArray &req) { return r->flash.answer(req); });
        QVERIFY(r->uploader()->upload(fw, false, false, true, false));
        QTRY_COMPARE(r->flash.installedImage(), image);
    }

    void secondUploadIsRefused()
    {
        auto r = rig();
        QVERIFY(r);
        QSignalSpy dialogs(r->k.get(), &BoardSession::messageDialog);
        const QByteArray image = FakeFlash::firmwareLike(20000, 14);
        QByteArray second = FakeFlash::firmwareLike(3000, 15);
        bool secondResult = true;
        bool tried = false;
        connect(r->uploader(), &FwUploader::fwUploadStatus, this, [&](QString text, double, bool) {
            if (!tried && text.startsWith(QStringLiteral("Uploading"))) {
                tried = true;
                QByteArray copy = second;
                secondResult = r->uploader()->upload(copy, false, false, true, false);
            }
        });

        QByteArray fw = image;
        QVERIFY(r->uploader()->upload(fw, false, false, true, false));
        QVERIFY(tried);
        QVERIFY(!secondResult);
        // The first upload's own finish dialog shares the title.
        const QStringList refusals
            = dialogsTitled(dialogs, QStringLiteral("Firmware Upload")).filter(QStringLiteral("Another"));
        QCOMPARE(refusals,
                 QStringList{QStringLiteral("Another firmware upload is running. Wait until it has "
                                            "finished or cancel it before starting a new one.")});
        QTRY_COMPARE(r->flash.installedImage(), image);
        QCOMPARE(r->flash.eraseCount(), 1);
        QCOMPARE(r->uploader()->status(), QStringLiteral("Upload done"));
    }

    // The finish dialogs come from the upload's own end, so an upload that
    // starts and ends between two ticks of the supervision still shows one.
    void finishDialogAfterAShortUpload_data()
    {
        QTest::addColumn<bool>("bootloader");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");

        QTest::newRow("firmware") << false << "Firmware Upload"
                                  << "Firmware upload finished! Give the KELB around 10 seconds to apply the "
                                     "firmware and reboot, then reconnect.";
        QTest::newRow("bootloader") << true << "Bootloader Upload"
                                    << "Bootloader upload finished! You can now upload new firmware to the KELB.";
    }

    void finishDialogAfterAShortUpload()
    {
        QFETCH(bool, bootloader);
        QFETCH(QString, title);
        QFETCH(QString, text);

        auto r = rig();
        QVERIFY(r);
        QSignalSpy dialogs(r->k.get(), &BoardSession::messageDialog);
        QByteArray fw = FakeFlash::firmwareLike(300, 20);
        QVERIFY(r->uploader()->upload(fw, bootloader, false, true, false));
        QCOMPARE(r->uploader()->status(), QStringLiteral("Upload done"));
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first().at(0).toString(), title);
        QCOMPARE(dialogs.first().at(1).toString(), text);
        QVERIFY(dialogs.first().at(2).toBool());
        // The board restarts after a firmware image; a bootloader keeps it.
        QCOMPARE(r->k->isPortConnected(), bootloader);
        // A while for a second box that must not come.
        QTest::qWait(60);
        QCOMPARE(dialogs.size(), 1);
    }

    // The board never got the jump that installs the image: nothing was
    // updated, whatever the chunks did.
    void jumpNotSentIsAFailure()
    {
        auto r = rig(false);
        QVERIFY(r);
        QSignalSpy dialogs(r->k.get(), &BoardSession::messageDialog);
        QSignalSpy report(r->k.get(), kStatusSignal);
        connect(r->uploader(), &FwUploader::fwUploadStatus, this, [&](QString text, double progress, bool) {
            // The last chunk is written once the progress passes the image.
            if (text == QStringLiteral("Uploading Firmware") && progress > 1.0) {
                dropBoardLinks(r->board);
            }
        });

        QByteArray fw = FakeFlash::firmwareLike(2000, 21);
        QVERIFY(!r->uploader()->upload(fw, false, false, true, false));
        const QString message = QStringLiteral("Firmware upload failed: the connection closed before the jump to "
                                               "the bootloader could be sent");
        QCOMPARE(dialogsTitled(dialogs, QStringLiteral("Firmware Upload")), QStringList{message});
        QCOMPARE(r->uploader()->status(), message);
        QCOMPARE(r->uploader()->progress(), -1.0);
        QCOMPARE(untilEnd(report).last().text, message);
        QCOMPARE(r->board.receivedCount(COMM_JUMP_TO_BOOTLOADER), 0);
        QCOMPARE(r->flash.rebootCount(), 0);
    }

    // An erase waits long for a busy board, not for one that is gone.
    void eraseStopsWhenTheLinkCloses_data()
    {
        QTest::addColumn<bool>("bootloader");
        QTest::addColumn<QString>("status");

        QTest::newRow("application buffer") << false << "Firmware upload failed: the connection closed";
        QTest::newRow("bootloader area") << true << "Erasing bootloader failed";
    }

    void eraseStopsWhenTheLinkCloses()
    {
        QFETCH(bool, bootloader);
        QFETCH(QString, status);

        auto r = rig();
        QVERIFY(r);
        r->flash.setEraseAnswer(FakeFlash::EraseAnswer::Silent);
        connect(&r->board, &FakeBoard::requestReceived, this, [&](const QByteArray &request) {
            const int id = quint8(request.at(0));
            if (id == COMM_ERASE_NEW_APP || id == COMM_ERASE_BOOTLOADER) {
                QTimer::singleShot(50, &r->board, [&]() { dropBoardLinks(r->board); });
            }
        });
        QSignalSpy dialogs(r->k.get(), &BoardSession::messageDialog);

        QByteArray fw = FakeFlash::firmwareLike(3000, 22);
        QVERIFY(!r->uploader()->upload(fw, bootloader, false, true, false));
        QCOMPARE(r->flash.eraseCount(), 1);
        QCOMPARE(dialogsTitled(dialogs, QStringLiteral("Firmware Upload")),
                 QStringList{QStringLiteral("Firmware upload failed: the connection closed")});
        QCOMPARE(r->uploader()->status(), status);
        QCOMPARE(r->uploader()->progress(), -1.0);
        QCOMPARE(r->flash.writeCount(), 0);
    }

    // Before the erase the board's settings are read for the restore after
    // the update: the bar says so from the first step, and a board lost
    // meanwhile ends the read at once and is reported.
    void boardLostWhileItsSettingsAreRead()
    {
        Rig r;
        QVERIFY(r.start(QByteArray::fromHex("0102030405060708090a0b0c")));
        r.supportFeatures(true, true);
        QSignalSpy status(r.k.get(), kStatusSignal);
        QSignalSpy dialogs(r.k.get(), &BoardSession::messageDialog);
        connect(r.uploader(), &FwUploader::fwUploadStatus, this, [&r](const QString &text) {
            if (text == QLatin1String("Reading the board's settings")) {
                QTimer::singleShot(50, &r.board, [&r]() { dropBoardLinks(r.board); });
            }
        });
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("the connection closed while the configuration of "
                                                               "0102030405060708090A0B0C was read")));

        QByteArray fw = FakeFlash::firmwareLike(3000, 22);
        QVERIFY(!r.uploader()->upload(fw, false, false, true, false));
        const QList<Status> report = untilEnd(status);
        QVERIFY(!report.isEmpty());
        QCOMPARE(report.first().text, QStringLiteral("Reading the board's settings"));
        QCOMPARE(report.first().progress, 0.0);
        QVERIFY(report.first().ongoing);
        QCOMPARE(dialogsTitled(dialogs, QStringLiteral("Firmware Upload")),
                 QStringList{QStringLiteral("Firmware upload failed: the connection closed")});
        QCOMPARE(r.uploader()->snapshotCount(), 0);
        QCOMPARE(r.flash.eraseCount(), 0);
    }

    void replyForAnotherAddressIsIgnored()
    {
        auto r = rig(false);
        QVERIFY(r);
        r->uploader()->setTimeouts(200, 60000, 90000, 20000);
        int tries = 0;
        r->board.setHandler(COMM_WRITE_NEW_APP_DATA, [&](const QByteArray &req) {
            if (writeOffset(req) == 384 && tries++ == 0) {
                // An acknowledgement, but of the chunk at 0.
                return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(writeReply(true, true, 0))};
            }
            return r->flash.answer(req);
        });
        const QByteArray image = FakeFlash::firmwareLike(2000, 16, false);
        QByteArray fw = image;
        QVERIFY(r->uploader()->upload(fw, false, false, true, false));
        QCOMPARE(tries, 2);
        QTRY_COMPARE(r->flash.installedImage(), image);
    }

    void lateReplyWithoutAddressAcknowledgesNoOtherChunk()
    {
        // A board that reports no offsets answers the first chunk late; the
        // answer to the repeat of that chunk comes while the next chunk
        // waits, and the next chunk itself is refused at first. Taking the
        // late answer for the next chunk would leave that chunk unwritten.
        auto r = rig(false);
        QVERIFY(r);
        r->flash.setReplyOffsets(false);
        r->uploader()->setTimeouts(250, 60000, 90000, 20000);
        QMap<quint32, int> seen;
        r->board.setHandler(COMM_WRITE_NEW_APP_DATA, [&](const QByteArray &req) {
            const quint32 offset = writeOffset(req);
            const int n = seen[offset]++;
            QList<FakeBoard::Reply> replies = r->flash.answer(req);
            if (offset == 0 && n == 0) {
                replies.first().delayMs = 400;
            } else if (offset == 0 && n == 1) {
                replies.first().delayMs = 150;
            } else if (offset == 384 && n == 0) {
                return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(writeReply(false), 100)};
            }
            return replies;
        });
        const QByteArray image = FakeFlash::firmwareLike(2000, 17, false);
        QByteArray fw = image;
        QVERIFY(r->uploader()->upload(fw, false, false, true, false));
        QCOMPARE(seen.value(384), 2);
        QTRY_COMPARE(r->flash.rebootCount(), 1);
        QCOMPARE(r->flash.installError(), QString());
        QCOMPARE(r->flash.installedImage(), image);
    }
};

QTEST_MAIN(TestFwUploader)
#include "tst_fwuploader.moc"
