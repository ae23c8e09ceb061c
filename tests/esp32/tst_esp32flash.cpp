/*
 * Drives the flasher through its public calls while a fake ROM answers on a pseudo-terminal, then
 * checks the commands the ROM counted, the bytes in its flash and the state texts emitted.
 * Connection, detected chip and busy flag are read through static functions, so they belong to the
 * process and not to one flasher. For that reason a fresh flasher is made before every test, and
 * after it the connection is closed first, then the flasher destroyed and the ROM last. The
 * framing, parsing and reset-kind tests use neither flasher nor ROM and call static functions or
 * the codec directly.
 */
#include "esp32flash.h"

#include "espchips.h"
#include "esploader.h"
#include "fakeesprom.h"
#include "modemlines.h"
#include "slipcodec.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>
#include <QtSerialPort/QSerialPort>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Collects the first argument of each recorded emission in order, so the signal must have at least
// one.
QStringList texts(const QSignalSpy &spy)
{
    QStringList out;
    for (const QVariantList &args : spy) {
        out << args.at(0).toString();
    }
    return out;
}

// The seed is fixed, so two calls with the same size give the same bytes and a test can build the
// expected image again. The size must be at least 12, since bytes 10 and 11 are written below.
QByteArray image(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (char &c : out) {
        c = char(gen.bounded(256));
    }
    // The bytes the framing must escape.
    out[10] = char(0xC0);
    out[11] = char(0xDB);
    return out;
}

}

// The ESP32 flasher and its ROM-loader layer against a fake ROM on a
// pseudo-terminal, one chip per test.
class TestEsp32Flash : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void slipFraming();
    void responseParsing_data();
    void responseParsing();
    void resetKind_data();
    void resetKind();

    void connectsAndForgetsTheChipOnDisconnect();
    void flashesInBlocksAndVerifies_data();
    void flashesInBlocksAndVerifies();
    void bootloaderOffsetOfEveryChip_data();
    void bootloaderOffsetOfEveryChip();
    void refusedRateChangeStaysAt115200();
    void portHeldElsewhere();
    void regionsOffTheSectorsOrPastTheFlash_data();
    void regionsOffTheSectorsOrPastTheFlash();
    void verifyTimeoutLeavesTheFlashUnverified();
    void oneOperationAtATime();
    void callbackEdges();
    void flashSizeFromTheChip_data();
    void flashSizeFromTheChip();
    void readCollectsWhatArrivesDuringItsWait();

private:
    // Tests that must set up the ROM before it starts, or keep the port occupied, build it
    // themselves instead of calling this.
    bool connectTo(FakeEspRom::Chip chip, QSignalSpy *states = nullptr);

    // Declared before the flasher, so it is destroyed after it and the port's other end outlives
    // the port's user.
    std::unique_ptr<FakeEspRom> mRom;
    std::unique_ptr<Esp32Flash> mFlash;
};

void TestEsp32Flash::init()
{
    // The recorded line changes are static. Left over from the test before, they would look like a
    // reset that this test never made.
    ModemLines::clear();
    mFlash = std::make_unique<Esp32Flash>();
}

void TestEsp32Flash::cleanup()
{
    // The connection belongs to the process, so one left open would carry over into the next test.
    if (Esp32Flash::isEspConnected()) {
        mFlash->disconnectEsp();
    }
    mFlash.reset();
    mRom.reset();
    // Objects released with deleteLater() wait for an event loop. They are deleted here, before
    // the next test begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns false both when no pseudo-terminal could be had and when the flasher does not connect.
bool TestEsp32Flash::connectTo(FakeEspRom::Chip chip, QSignalSpy *states)
{
    mRom = std::make_unique<FakeEspRom>(chip);
    if (!mRom->isValid()) {
        return false;
    }
    // Set before start(), so it is in place when the first byte arrives.
    mRom->setResetGate([] { return ModemLines::resetSeen(); });
    mRom->start();
    Q_UNUSED(states)
    return mFlash->connectEsp(mRom->slavePath());
}

void TestEsp32Flash::slipFraming()
{
    // C0 marks both ends of a frame. Inside it C0 becomes DB DC and DB becomes DB DD, which gives
    // C0, DB DC, DB DD, C0.
    QCOMPARE(SlipCodec::encode(QByteArray::fromHex("c0db")), QByteArray::fromHex("c0dbdcdbddc0"));
    // The ROM's checksum starts at EF and XORs in the unescaped bytes: EF with C0 is 2F, and 2F
    // with DB is F4.
    QCOMPARE(EspLoader::checksum(QByteArray::fromHex("c0db")), quint8(0xF4));
    SlipCodec dec(16);
    // Three C0 in a row enclose empty frames, which are not returned. The blank in the hex text is
    // skipped by fromHex().
    QCOMPARE(dec.decodeAll(QByteArray::fromHex("c0dbdcdbddc0c0c0 01c0")),
             (QList<QByteArray>{QByteArray::fromHex("c0db"), QByteArray::fromHex("01")}));
    // A frame longer than the cap is dropped, and the next one still arrives.
    QCOMPARE(dec.decodeAll(QByteArray(1, char(0xC0)) + QByteArray(40, 'a') + QByteArray::fromHex("c002c0")),
             QList<QByteArray>{QByteArray::fromHex("02")});
    QCOMPARE(dec.dropped(), 1);
}

// A response is 01, the command, a 16-bit size and a 32-bit value, low byte first, then data that
// ends in the status bytes. In the first row the size 4 covers AA BB and two zero status bytes.
void TestEsp32Flash::responseParsing_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::newRow("ok with data") << QByteArray::fromHex("0113040078563412aabb0000") << true << 0;
    // Parsing succeeds here: the frame is well formed, and what it reports is a failed command.
    QTest::newRow("failed status") << QByteArray::fromHex("010f0200000000000105") << true << 1;
    QTest::newRow("request direction") << QByteArray::fromHex("000f0200000000000000") << false << 0;
    // The size says 9, but only two bytes follow the eight of the header.
    QTest::newRow("size beyond the frame") << QByteArray::fromHex("010f0900000000000000") << false << 0;
    QTest::newRow("no status bytes") << QByteArray::fromHex("010f000000000000") << false << 0;
    QTest::newRow("short") << QByteArray::fromHex("0108") << false << 0;
}

void TestEsp32Flash::responseParsing()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, ok);
    QFETCH(int, status);
    EspLoader::Response r;
    QCOMPARE(EspLoader::parseResponse(frame, &r), ok);
    // For a refused frame the response's content is not looked at.
    if (ok) {
        QCOMPARE(int(r.status), status);
    }
}

// A product id decides alone when there is one: 0x1001 means built-in USB under any maker's name,
// and another id does not, even with the maker's own name. The name counts only without an id, and
// then in any letter case and as part of a longer text.
void TestEsp32Flash::resetKind_data()
{
    QTest::addColumn<bool>("hasPid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("maker");
    QTest::addColumn<bool>("builtin");
    QTest::newRow("product id 0x1001, other maker") << true << 0x1001 << "Silicon Labs" << true;
    QTest::newRow("other product id, the maker's name") << true << 0xEA60 << "Espressif" << false;
    QTest::newRow("no product id, maker in capitals") << false << 0 << "ESPRESSIF Systems Co" << true;
    QTest::newRow("no product id, other maker") << false << 0 << "FTDI" << false;
    QTest::newRow("nothing known") << false << 0 << "" << false;
}

void TestEsp32Flash::resetKind()
{
    QFETCH(bool, hasPid);
    QFETCH(int, pid);
    QFETCH(QString, maker);
    QFETCH(bool, builtin);
    QCOMPARE(Esp32Flash::resetKind(hasPid, quint16(pid), maker) == Esp32Flash::ResetKind::BuiltinUsb, builtin);
}

void TestEsp32Flash::connectsAndForgetsTheChipOnDisconnect()
{
    QSignalSpy states(mFlash.get(), &Esp32Flash::stateUpdate);
    // 14 is the answer while no chip is known. The kinds 0 to 13 belong to the chips.
    QCOMPARE(Esp32Flash::getTarget(), 14);
    // A detect register of 0 names no chip, so the id 13 has to decide.
    QVERIFY(connectTo({0, 13}));
    QCOMPARE(texts(states), QStringList{"Connected to ESP32-C6"});
    QCOMPARE(Esp32Flash::getTarget(), 8);
    // The chip answers the rate change before it takes the new rate.
    QTRY_COMPARE(mRom->baud(), 460800u);

    // The first frame on the line is the SYNC request.
    QByteArray sync = QByteArray::fromHex("c0000824000000000007071220");
    sync += QByteArray(32, char(0x55)) + QByteArray(1, char(0xC0));
    QCOMPARE(sync.size(), 46);
    QCOMPARE(mRom->received().left(46), sync);
    // A pseudo-terminal names no product: the external bridge's sequence ran.
    const auto lines = ModemLines::changes();
    QVERIFY(!lines.isEmpty());
    // The sequence begins by switching RTS on.
    QCOMPARE(lines.first(), (QPair<ModemLines::Line, bool>{ModemLines::Rts, true}));

    QVERIFY(mFlash->disconnectEsp());
    QCOMPARE(texts(states).last(), QStringLiteral("Disconnected"));
    QCOMPARE(Esp32Flash::getTarget(), 14);
    QCOMPARE(Esp32Flash::getBootloaderOffset(), 0u);
    // The name is not reset with the target and still gives the chip connected last.
    QCOMPARE(Esp32Flash::getTargetName(), QStringLiteral("ESP32-C6"));
}

void TestEsp32Flash::flashesInBlocksAndVerifies_data()
{
    QTest::addColumn<int>("size");
    // One byte, a block's edges and a short last block.
    for (int size : {1, 1023, 1024, 1025, 2500}) {
        QTest::newRow(qPrintable(QString::number(size))) << size;
    }
}

void TestEsp32Flash::flashesInBlocksAndVerifies()
{
    QFETCH(int, size);
    QVERIFY(connectTo({0x00F01D83, -1})); // an ESP32, by its detect register
    QCOMPARE(Esp32Flash::getTargetName(), QStringLiteral("ESP32"));
    QSignalSpy progress(mFlash.get(), &Esp32Flash::flashProgress);
    QSignalSpy states(mFlash.get(), &Esp32Flash::stateUpdate);
    // image() needs room for 12 bytes, so for a size of 1 a longer image is made and cut.
    const QByteArray img = image(qMax(size, 12)).left(size);
    QVERIFY(mFlash->flashFirmware(img, 0x10000));

    // Rounds up: 1024 bytes need one block, 1025 need two.
    const int blocks = (size + 1023) / 1024;
    // The size announced is that of the image, not of the padded blocks.
    QCOMPARE(mRom->announcedSize(), quint32(size));
    QCOMPARE(mRom->announcedBlocks(), quint32(blocks));
    QCOMPARE(mRom->announcedBlockSize(), 1024u);
    QCOMPARE(mRom->commandCount(EspLoader::FlashData), blocks);
    QCOMPARE(mRom->badBlocks(), 0);
    QList<double> fractions;
    for (const QVariantList &a : progress) {
        fractions << a.at(0).toDouble();
    }
    QList<double> expected;
    for (int i = 1; i <= blocks; i++) {
        // Progress comes once per block and is capped at the image's size. For 2500 bytes it is
        // 0.4096, 0.8192 and 1.
        expected << double(qMin(i * 1024, size)) / double(size);
    }
    QCOMPARE(fractions, expected);
    QCOMPARE(texts(states).last(), QStringLiteral("Flash verified"));
    const QByteArray mem = mRom->flash();
    QCOMPARE(mem.mid(0x10000, size), img);
    // The rest of the last block must read FF: 572 bytes for an image of 2500, none for 1024.
    QCOMPARE(mem.mid(0x10000 + size, blocks * 1024 - size), QByteArray(blocks * 1024 - size, char(0xFF)));
    // Everything below the start address must still read as erased.
    QCOMPARE(mem.left(0x10000), QByteArray(0x10000, char(0xFF)));
}

void TestEsp32Flash::bootloaderOffsetOfEveryChip_data()
{
    QTest::addColumn<quint32>("magic");
    QTest::addColumn<int>("chipId");
    // The number getTarget() has to return, 0 to 13 down the rows.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("offset");

    // Older chips are told by their detect register, newer ones by the chip
    // id of their security information.
    QTest::newRow("ESP8266") << 0xFFF0C101u << -1 << 0 << "ESP8266" << 0u;
    QTest::newRow("ESP32") << 0x00F01D83u << -1 << 1 << "ESP32" << 0x1000u;
    QTest::newRow("ESP32-S2") << 0x000007C6u << -1 << 2 << "ESP32-S2" << 0x1000u;
    QTest::newRow("ESP32-C3") << 0u << 5 << 3 << "ESP32-C3" << 0u;
    QTest::newRow("ESP32-S3") << 0u << 9 << 4 << "ESP32-S3" << 0u;
    QTest::newRow("ESP32-C2") << 0u << 12 << 5 << "ESP32-C2" << 0u;
    QTest::newRow("ESP32-C5") << 0u << 23 << 6 << "ESP32-C5" << 0x2000u;
    QTest::newRow("ESP32-H2") << 0u << 16 << 7 << "ESP32-H2" << 0u;
    QTest::newRow("ESP32-C6") << 0u << 13 << 8 << "ESP32-C6" << 0u;
    QTest::newRow("ESP32-P4") << 0u << 18 << 9 << "ESP32-P4" << 0x2000u;
    QTest::newRow("ESP32-S31") << 0u << 32 << 10 << "ESP32-S31" << 0x2000u;
    QTest::newRow("ESP32-C61") << 0u << 20 << 11 << "ESP32-C61" << 0u;
    QTest::newRow("ESP32-H21") << 0u << 25 << 12 << "ESP32-H21" << 0u;
    QTest::newRow("ESP32-H4") << 0u << 28 << 13 << "ESP32-H4" << 0x2000u;
}

// The three getters are static and give these values once connecting has identified the chip.
void TestEsp32Flash::bootloaderOffsetOfEveryChip()
{
    QFETCH(quint32, magic);
    QFETCH(int, chipId);
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(uint, offset);
    QVERIFY(connectTo({magic, chipId}));
    QCOMPARE(Esp32Flash::getTarget(), kind);
    QCOMPARE(Esp32Flash::getTargetName(), name);
    QCOMPARE(Esp32Flash::getBootloaderOffset(), offset);
}

void TestEsp32Flash::refusedRateChangeStaysAt115200()
{
    // Built by hand and not through connectTo(), because the refusal must be set before the ROM
    // starts.
    mRom = std::make_unique<FakeEspRom>(FakeEspRom::Chip{0, 5});
    QVERIFY(mRom->isValid());
    mRom->setResetGate([] { return ModemLines::resetSeen(); });
    mRom->setRefuseBaud(true);
    mRom->start();
    QSignalSpy states(mFlash.get(), &Esp32Flash::stateUpdate);
    // A refused rate is no failed connection: the flasher goes on at the rate it used for the
    // first contact.
    QVERIFY(mFlash->connectEsp(mRom->slavePath()));
    QCOMPARE(texts(states), QStringList{"Connected to ESP32-C3"});
    QCOMPARE(mRom->baud(), 115200u);
    QVERIFY(Esp32Flash::isEspConnected());
}

void TestEsp32Flash::portHeldElsewhere()
{
    mRom = std::make_unique<FakeEspRom>(FakeEspRom::Chip{0, 5});
    QVERIFY(mRom->isValid());
    mRom->start();
    QSerialPort other(mRom->slavePath());
    // QSerialPort opens a port for exclusive use, so the flasher's own attempt must fail while
    // this one is open.
    QVERIFY(other.open(QIODevice::ReadWrite));
    QSignalSpy states(mFlash.get(), &Esp32Flash::stateUpdate);
    QVERIFY(!mFlash->connectEsp(mRom->slavePath()));
    const QStringList t = texts(states);
    QCOMPARE(t.size(), 2);
    // What follows the prefix is the system's message, which can differ, so only the start is
    // compared.
    QVERIFY2(t[0].startsWith("Serial port error: "), qPrintable(t[0]));
    QCOMPARE(t[1], QStringLiteral("Cannot open port"));
    QVERIFY(!Esp32Flash::isEspConnected());
}

// 0x8100 is no multiple of 0x1000. 0x3FF000 plus 0x2000 ends at 0x401000, one sector past 4 MiB.
// 0x100000000 would turn into address 0 if it were cut to 32 bits, so the range has to be checked
// on the full value.
void TestEsp32Flash::regionsOffTheSectorsOrPastTheFlash_data()
{
    QTest::addColumn<quint64>("address");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<int>("code");
    QTest::newRow("not on a 4 KiB boundary") << quint64(0x8100) << quint64(0x1000) << int(EspLoader::NotAligned);
    QTest::newRow("ends past 4 MiB") << quint64(0x3FF000) << quint64(0x2000) << int(EspLoader::OutOfFlash);
    QTest::newRow("beyond 32 bits") << quint64(0x100000000ull) << quint64(0x1000) << int(EspLoader::OutOfFlash);
}

void TestEsp32Flash::regionsOffTheSectorsOrPastTheFlash()
{
    QFETCH(quint64, address);
    QFETCH(quint64, size);
    QFETCH(int, code);
    QVERIFY(connectTo({0, 9}));
    QSignalSpy states(mFlash.get(), &Esp32Flash::stateUpdate);
    // The size comes first and the address second.
    QVERIFY(!mFlash->eraseFlash(size, address));
    QCOMPARE(texts(states), QStringList{QStringLiteral("Erasing flash failed with error: %1").arg(code)});
    // Ends at 0x3E0000, within 4 MiB, and shows that the refusal before it left the connection
    // usable.
    QVERIFY(mFlash->eraseFlash(0x20000, 0x3C0000));
    // Just one: the refused erase sent nothing to the ROM.
    QTRY_COMPARE(mRom->commandCount(EspLoader::FlashBegin), 1);
}

void TestEsp32Flash::verifyTimeoutLeavesTheFlashUnverified()
{
    QVERIFY(connectTo({0, 5}));
    mRom->setMd5Silent(true);
    QSignalSpy states(mFlash.get(), &Esp32Flash::stateUpdate);
    // Must stand before the call that warns. The test also fails if the expected warning never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unverified"));
    // All blocks were written, but without the ROM's MD5 nothing proves it, so the call reports
    // failure.
    QVERIFY(!mFlash->flashFirmware(image(100), 0));
    QCOMPARE(texts(states).last(), QStringLiteral("MD5 Timeout: the flash is unverified"));
}

void TestEsp32Flash::oneOperationAtATime()
{
    QVERIFY(connectTo({0, 5}));
    Esp32Flash second;
    QStringList secondStates;
    connect(&second, &Esp32Flash::stateUpdate, this, [&](const QString &t) { secondStates << t; });
    bool refused = false;
    // The signal is emitted from inside flashFirmware(), so the calls below come in the middle of
    // a running operation.
    connect(mFlash.get(), &Esp32Flash::flashProgress, this, [&](double) {
        // 3000 bytes make three blocks and so three signals. Without this guard the refusal would
        // be counted six times and not twice.
        if (!refused) {
            QVERIFY(Esp32Flash::isBusy());
            // If either call were let through, the flag would stay false and the check after
            // flashing would fail.
            refused = !second.eraseFlash(0x1000, 0) && !second.disconnectEsp();
        }
    });
    QVERIFY(mFlash->flashFirmware(image(3000), 0x20000));
    QVERIFY(refused);
    QCOMPARE(secondStates.count("Another flasher operation is running"), 2);
    // The second flasher's erase never reached the ROM.
    QCOMPARE(mRom->commandCount(EspLoader::FlashBegin), 1);
    QVERIFY(!Esp32Flash::isBusy());
}

void TestEsp32Flash::callbackEdges()
{
    QVERIFY(connectTo({0, 5}));
    uint8_t buf[4];
    // The results are 0 for done, 1 for failure and 2 for a budget that ran out. With a budget of
    // 0 both directions run out at once, but writing no bytes counts as done.
    QCOMPARE(Esp32Flash::portRead(buf, 4, 0), 2);
    QCOMPARE(Esp32Flash::portWrite(buf, 4, 0), 2);
    QCOMPARE(Esp32Flash::portWrite(buf, 0, 0), 0);
    QVERIFY(mFlash->disconnectEsp());
    // Without a connection the answer is 1, whatever the budget.
    QCOMPARE(Esp32Flash::portRead(buf, 4, 10), 1);
    QCOMPARE(Esp32Flash::portWrite(buf, 4, 10), 1);
}

// The top byte of the flash's identification is the exponent of its size: 0x15 is 21, and 2 to the
// power of 21 is 0x200000, or 2 MiB. 0x17 gives 8 MiB and 0x18 gives 16 MiB.
void TestEsp32Flash::flashSizeFromTheChip_data()
{
    QTest::addColumn<quint32>("magic");
    QTest::addColumn<int>("chipId");
    QTest::addColumn<quint32>("flashId");
    QTest::addColumn<quint32>("size");
    QTest::addColumn<bool>("writeLastSector");
    QTest::newRow("ESP32-C3, 2 MiB") << 0u << 5 << 0x1540C8u << 0x200000u << false;
    QTest::newRow("ESP32-S3, 8 MiB") << 0u << 9 << 0x1740EFu << 0x800000u << false;
    QTest::newRow("ESP32-C6, 16 MiB") << 0u << 13 << 0x18701Cu << 0x1000000u << true;
    QTest::newRow("ESP32 by its register, 8 MiB") << 0x00F01D83u << -1 << 0x174020u << 0x800000u << false;
    // No flash answering: the line reads all ones, and 4 MiB is kept.
    QTest::newRow("no identification") << 0u << 5 << 0xFFFFFFu << 0x400000u << false;
    // A chip whose controller is not placed keeps 4 MiB without asking.
    QTest::newRow("ESP8266") << 0xFFF0C101u << -1 << 0x1840EFu << 0x400000u << false;
}

void TestEsp32Flash::flashSizeFromTheChip()
{
    QFETCH(quint32, magic);
    QFETCH(int, chipId);
    QFETCH(quint32, flashId);
    QFETCH(quint32, size);
    QFETCH(bool, writeLastSector);
    QVERIFY(connectTo({magic, chipId, flashId}));
    QCOMPARE(mRom->describedFlashSize(), size);

    // The last sector is within the flash, one more is not.
    QSignalSpy states(mFlash.get(), &Esp32Flash::stateUpdate);
    QVERIFY(mFlash->eraseFlash(0x1000, size - 0x1000));
    // Starts in the last sector but ends 0x1000 past the flash.
    QVERIFY(!mFlash->eraseFlash(0x2000, size - 0x1000));
    QCOMPARE(texts(states),
             QStringList{QStringLiteral("Erasing flash failed with error: %1").arg(int(EspLoader::OutOfFlash))});
    if (writeLastSector) {
        // Three blocks of 1024 are 3072 bytes and fit into the last sector's 4096. The row that
        // does this lies far beyond the default of 4 MiB.
        QVERIFY(mFlash->flashFirmware(image(3000), size - 0x1000));
        QCOMPARE(mRom->flash().right(0x1000).left(3000), image(3000));
    }
}

void TestEsp32Flash::readCollectsWhatArrivesDuringItsWait()
{
    QVERIFY(connectTo({0, 5}));
    uint8_t buf[64];
    // Nothing left over from the connection: a moment for the last of its
    // answers, then whatever came is read away.
    QTest::qWait(50);
    // Reads single bytes until a call returns something other than 0, that is, until a wait brings
    // nothing.
    while (Esp32Flash::portRead(buf, 1, 5) == 0) {
    }

    // Bytes that wait on the line, not yet taken in by the port: one wait
    // of the smallest budget brings them all.
    QByteArray line;
    for (int i = 0; i < 36; i++) {
        // The values 1 to 36 are all different, so a lost or swapped byte would show.
        line.append(char(i + 1));
    }
    mRom->inject(line);
    // The terminal hands what was written on to its reading side a moment
    // later: once all of it waits there, it is read.
    // The port's own descriptor, found among this process's open files.
    const QByteArray terminal = QFile::encodeName(mRom->slavePath());
    int portFd = -1;
    // Linux lists a process's open files as links under /proc/self/fd. The first link that names
    // the terminal is the port's descriptor, and numbers that are not open make readlink fail.
    for (int fd = 0; fd < 1024 && portFd < 0; fd++) {
        char target[256];
        const ssize_t n
            = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target);
        // readlink adds no terminating zero, so the length it returned bounds the text.
        portFd = n > 0 && QByteArray(target, int(n)) == terminal ? fd : -1;
    }
    QVERIFY(portFd >= 0);
    QDeadlineTimer onTheLine(10000);
    int there = 0;
    // FIONREAD counts the bytes waiting in the kernel without taking them. The thread sleeps here
    // and does not run the event loop, because the port would then move the bytes into its own
    // buffer and the count would never reach 36.
    while ((::ioctl(portFd, FIONREAD, &there) != 0 || there < line.size()) && !onTheLine.hasExpired()) {
        QThread::usleep(200);
    }
    QCOMPARE(there, int(line.size()));
    // A read that took a single portion per wait, or gave up after the first, would run out of its
    // budget of 1 here.
    QCOMPARE(Esp32Flash::portRead(buf, 36, 1), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buf), 36), line);

    // With nothing coming, the budget runs out.
    QCOMPARE(Esp32Flash::portRead(buf, 1, 3), 2);
}

// Creates the application object that posted events and the serial port's notifications depend on.
QTEST_MAIN(TestEsp32Flash)
#include "tst_esp32flash.moc"
