/*
 * Drives PageSwdProg through its slots and widgets and checks what reached the chip, which boxes
 * and dialogs came up, and what the page shows. Each test that needs a link calls start(), which
 * builds board, target, session and page in that order, clicks Connect and then empties the
 * board's log, so later counts cover only the test's own clicks. cleanup() takes the chain down
 * again after every test function and data row. Uploads and UICR writes are finished when their
 * slot returns, so results are compared on the next line; where nothing should have been sent,
 * linkFlushed() comes before the count.
 */
#include "pageswdprog.h"

#include "commands.h"
#include "displaypercentage.h"
#include "fakeboard.h"
#include "fakeswdtarget.h"
#include "kelbtestenv.h"
#include "scriptedaskuser.h"
#include "setkelb.h"
#include "settle.h"
#include "swdprogrammer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QResource>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

#include <memory>

using kelbtest::fwReply;

namespace {

// Start of flash for the STM32 cases, as a target address. The addresses in
// FakeSwdTarget::writes() include this base, while flash() is indexed from 0, so address 0x80E0000
// is byte 0xE0000 there.
constexpr quint32 kStm32 = 0x8000000;

// Builds one Intel HEX record: length, 16-bit offset with the high byte first, type, data and
// checksum. hexRecord(0, 4, 08 00) gives ":020000040800F2". The length field is one byte, so data
// may hold at most 255 bytes.
QByteArray hexRecord(quint16 offset, int type, const QByteArray &data)
{
    QByteArray rec;
    rec.append(char(data.size()));
    rec.append(char(offset >> 8));
    rec.append(char(offset));
    rec.append(char(type));
    rec.append(data);
    quint8 sum = 0;
    for (char c : rec) {
        sum = quint8(sum + quint8(c));
    }
    // The checksum is the two's complement of the byte sum, so all bytes of a record add up to 0
    // modulo 256. For 02 00 00 04 08 00 the sum is 0x0E and the checksum 0xF2.
    rec.append(char(quint8(-sum)));
    return ":" + rec.toHex().toUpper() + "\r\n";
}

// Test data in which a shifted or swapped block shows up: neighbouring bytes differ by 31 modulo
// 256, and the seed is the first byte. pattern(n, 7) starts 7, 38, 69. The sequence repeats every
// 256 bytes, so a shift by a multiple of 256 would look the same.
QByteArray pattern(int size, int seed)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; i++) {
        out[i] = char((i * 31 + seed) & 0xFF);
    }
    return out;
}

// Command ids 4 to 166 inclusive, 163 in all. start() hands them to the session; the ids 0x44 and
// 0x50 that the UICR test sees on the wire fall inside the range.
QList<int> fullCommandList()
{
    QList<int> ids;
    for (int id = 4; id <= 166; id++) {
        ids.append(id);
    }
    return ids;
}

}

// The SWD programming page against a scripted programmer with a target chip
// behind it, on loopback TCP.
class TestPageSwdProg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectResults();
    void includedImagesLandAtTheirAddresses();
    void customFiles_data();
    void customFiles();
    void refusalsLeaveTheChipAlone_data();
    void refusalsLeaveTheChipAlone();
    void failedWriteStopsBeforeTheReboot();
    void uicrTable();
    void uicrReadAndWrite();
    void uicrSilentTarget();
    void uicrValueParsing_data();
    void uicrValueParsing();
    void uicrTabOnlyReboots();
    void targetClearsWhenTheLinkCloses();

private:
    bool start(quint32 flashBase, int connectRes);
    // What was queued before now went out and has reached the board: a
    // keep-alive sent after it arrives after it on the same link.
    bool linkFlushed();
    QString file(const QString &name, const QByteArray &bytes);

    // Lives for the whole run and holds the resource bundle as well as the firmware files written
    // by file(). A test that reuses a name overwrites the earlier file.
    QTemporaryDir mDir;
    std::unique_ptr<QTemporaryDir> mSettings;
    // Must outlive mTarget, which is built on a raw pointer to it.
    std::unique_ptr<FakeBoard> mBoard;
    std::unique_ptr<FakeSwdTarget> mTarget;
    std::unique_ptr<BoardSession> mKelb;
    std::unique_ptr<PageSwdProg> mPage;
    // Counts messageDialog signals of the session. These are separate from the boxes in mBoxes,
    // which come through mAsk, so a test has to look at the right one of the two.
    std::unique_ptr<QSignalSpy> mDialogs;
    ScriptedAskUser mAsk;
    // One "title / text" string for each question asked since init(), in the order asked.
    QStringList mBoxes;
    QString mRcc;
};

void TestPageSwdProg::initTestCase()
{
    QVERIFY(mDir.isValid());
    mSettings = kelbtest::freshSettings();
    qRegisterMetaType<FW_RX_PARAMS>();
    // The hardware folders the STM32 target is offered images from.
    const QString root = mDir.filePath(QStringLiteral("bundle"));
    const QMap<QString, QByteArray> files = {
        {"res/firmwares/HW60_o_HW75/kelb_default.bin", pattern(700, 1)},
        {"res/firmwares/HW410/KELB_default.bin", pattern(300, 2)},
        {"res/firmwares/NoDefault/other.bin", "x"},
        {"res/bootloaders/generic.bin", pattern(500, 3)},
    };
    // The prefix "/" makes each file reachable as ":/" plus its relative path, for example
    // ":/res/bootloaders/generic.bin". rcc resolves the file entries against the folder of the
    // .qrc, which is why that file is written into the bundle root.
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">\n");
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QDir().mkpath(QFileInfo(root + "/" + it.key()).absolutePath());
        QFile f(root + "/" + it.key());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value());
        qrc += QStringLiteral("<file>%1</file>\n").arg(it.key());
    }
    qrc += QStringLiteral("</qresource></RCC>\n");
    QFile q(root + "/bundle.qrc");
    QVERIFY(q.open(QIODevice::WriteOnly));
    q.write(qrc.toUtf8());
    // rcc reads this file from another process while q is still in scope, so the buffered text has
    // to be on disk before it starts. The image files above are closed by their destructors at the
    // end of each loop pass.
    q.close();
    mRcc = mDir.filePath(QStringLiteral("bundle.rcc"));
    QProcess rcc;
    rcc.start(QStringLiteral(FW_RCC_PATH), {QStringLiteral("-binary"), QStringLiteral("-o"), mRcc, q.fileName()});
    QVERIFY(rcc.waitForFinished(60000) && rcc.exitCode() == 0);
    QVERIFY(QResource::registerResource(mRcc));

    mAsk.onAsk = [this](const ScriptedAskUser::Asked &a) { mBoxes << a.title + " / " + a.text; };
}

void TestPageSwdProg::init()
{
    mBoxes.clear();
}

// Users go before what they use: the page and the spy before the session, the session before the
// peer it is linked to, and the target before the board it points at. QtTest also calls this after
// a failed test, so each pointer may still be null here.
void TestPageSwdProg::cleanup()
{
    mPage.reset();
    mDialogs.reset();
    mKelb.reset();
    mTarget.reset();
    mBoard.reset();
}

// Proves a negative: once it returns true, a command queued earlier would already be in the
// board's log, so a count of 0 means it was not sent. Returns false if the keep-alive does not
// arrive within 20 seconds.
bool TestPageSwdProg::linkFlushed()
{
    if (!settle::queuedWorkRan()) {
        return false;
    }
    // Taken before sending and compared with "greater than", since keep-alives from earlier may
    // already be in the log.
    const int before = mBoard->receivedCount(COMM_SEND_ALIVE);
    mKelb->commands()->sendAlive();
    return QTest::qWaitFor([this, before]() { return mBoard->receivedCount(COMM_SEND_ALIVE) > before; }, 20000);
}

// Brings up the whole chain and leaves the page with the given connect result. The chip has
// 0x100000 bytes of flash from flashBase. Returns false on any timeout, so callers wrap it in
// QVERIFY and cleanup() disposes of whatever was built.
bool TestPageSwdProg::start(quint32 flashBase, int connectRes)
{
    mBoard = std::make_unique<FakeBoard>();
    if (!mBoard->listen()) {
        return false;
    }
    mBoard->setReply(COMM_GET_FW_VERSION, fwReply(6, 6));
    mTarget = std::make_unique<FakeSwdTarget>(mBoard.get(), flashBase, 0x100000);
    mTarget->setConnectResult(connectRes);
    mKelb = testsession::make({.skipCustomConfigs = true});
    testsession::connectTcp(mKelb.get(), mBoard->port());
    BoardSession *k = mKelb.get();
    if (!QTest::qWaitFor([k] { return k->fwRx(); }, 20000)) {
        return false;
    }
    k->commands()->setLimitedMode(false);
    k->commands()->setLimitedCompatibilityCommands(fullCommandList());
    mDialogs = std::make_unique<QSignalSpy>(k, &BoardSession::messageDialog);
    mPage = std::make_unique<PageSwdProg>();
    pagetest::setKelb(*mPage, k);
    // Created before the click, so an answer that arrives while the slot runs is recorded too.
    QSignalSpy connected(k->commands(), &Commands::bmConnRes);
    QMetaObject::invokeMethod(mPage.get(), "on_connectButton_clicked");
    // Results 1 to 13 put a name in the target label, so the label is the sign that the page has
    // handled the answer. Other results may leave it empty, and there the signal itself is
    // awaited. QSignalSpy::wait() reports only a signal that arrives while it waits, so isEmpty()
    // covers one recorded earlier.
    if (connectRes >= 1 && connectRes <= 13) {
        const QLabel *label = mPage->form()->targetLabel;
        if (!QTest::qWaitFor([label] { return !label->text().isEmpty(); }, 20000)) {
            return false;
        }
    } else if (!connected.wait(20000) && connected.isEmpty()) {
        // The page took the target's answer before this spy heard it.
        return false;
    }
    // Drops the handshake and connect traffic from the log.
    mBoard->clearReceived();
    return true;
}

// Writes a file into mDir and returns its path, or an empty string when it could not be opened or
// written in full. An empty path makes the page raise a box, so the calling test fails on its box
// check.
QString TestPageSwdProg::file(const QString &name, const QByteArray &bytes)
{
    const QString path = mDir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        return QString();
    }
    return path;
}

void TestPageSwdProg::connectResults()
{
    QVERIFY(start(kStm32, 1));
    const PageSwdProgForm *ui = mPage->form();
    QCOMPARE(ui->targetLabel->text(), QStringLiteral("STM32F40x"));
    QCOMPARE(mPage->flashOffset(), kStm32);
    // One entry per folder with a default image, whatever the case of its name.
    QCOMPARE(ui->fwList->count(), 2);
    // HW410 comes before HW60 because names sort as text, '4' before '6'. The "_o_" in a folder
    // name is shown as " & ", and the folder without a default image is left out.
    QCOMPARE(ui->fwList->item(0)->text(), QStringLiteral("HW410"));
    QCOMPARE(ui->fwList->item(1)->text(), QStringLiteral("HW60 & HW75"));
    const auto fw = ui->fwList->item(1)->data(Qt::UserRole).value<PageSwdProg::SwdFw>();
    QVERIFY(fw.fwPath.endsWith("/HW60_o_HW75/kelb_default.bin"));
    QCOMPARE(fw.blPath, QStringLiteral(":/res/bootloaders/generic.bin"));
    // blOffset is relative to the start of flash: 0x80E0000 less 0x8000000 is 0xE0000, the index
    // at which the upload test looks for the bootloader.
    QCOMPARE(kStm32 + fw.blOffset, 0x80E0000u);
    QCOMPARE(QMetaType::fromName("PageSwdProg::SwdFw").id(), qMetaTypeId<PageSwdProg::SwdFw>());

    // A second result never duplicates; the NRF images the program does not
    // carry are not offered.
    mTarget->setConnectResult(5);
    QMetaObject::invokeMethod(mPage.get(), "on_connectButton_clicked");
    QTRY_COMPARE(ui->targetLabel->text(), QStringLiteral("NRF52832 256K/32K"));
    QCOMPARE(ui->fwList->count(), 0);
    QCOMPARE(mPage->flashOffset(), 0u);

    // An unknown result keeps the label and shows nothing.
    mTarget->setConnectResult(0);
    // Neither label nor dialogs change for this result, so there is nothing on the page to poll.
    // The signal shows that the answer came, and only then do the unchanged values mean something.
    QSignalSpy answered(mKelb->commands(), &Commands::bmConnRes);
    QMetaObject::invokeMethod(mPage.get(), "on_connectButton_clicked");
    // The page takes the answer before this spy hears it.
    QVERIFY(answered.wait(20000) || !answered.isEmpty());
    QCOMPARE(ui->targetLabel->text(), QStringLiteral("NRF52832 256K/32K"));
    QCOMPARE(mDialogs->size(), 0);

    mTarget->setConnectResult(-1);
    QMetaObject::invokeMethod(mPage.get(), "on_connectButton_clicked");
    QTRY_COMPARE(mDialogs->size(), 1);
    QCOMPARE(ui->targetLabel->text(), QString());
    QCOMPARE(mDialogs->first().at(0).toString(), QStringLiteral("Connect to SWD Target"));
    QCOMPARE(mDialogs->first().at(1).toString(), QStringLiteral("Could not connect to target"));
}

// Uploads the second list entry, HW60 & HW75, which has a bootloader beside its firmware. Both
// images land after a single erase and are followed by a single reboot; an erase between them
// would wipe the first one.
void TestPageSwdProg::includedImagesLandAtTheirAddresses()
{
    QVERIFY(start(kStm32, 1));
    const PageSwdProgForm *ui = mPage->form();
    ui->fwList->setCurrentRow(1);
    QMetaObject::invokeMethod(mPage.get(), "on_uploadButton_clicked");
    QCOMPARE(mTarget->eraseCount(), 1);
    QCOMPARE(mTarget->rebootCount(), 1);
    QCOMPARE(mTarget->flash().left(700), pattern(700, 1));
    QCOMPARE(mTarget->flash().mid(0xE0000, 500), pattern(500, 3));
    QCOMPARE(mBoxes, QStringList());
}

void TestPageSwdProg::customFiles_data()
{
    QTest::addColumn<quint32>("base");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // Where each block is expected, as an address from the flash base.
    QTest::addColumn<QList<quint32>>("offsets");
    QTest::addColumn<QList<QByteArray>>("blocks");

    const QByteArray bin = pattern(1000, 7);
    QTest::newRow("binary on an STM32 at 0x8000000")
        << kStm32 << 1 << "a.bin" << bin << QList<quint32>{0} << QList<QByteArray>{bin};
    QTest::newRow("binary on an NRF at 0") << 0u << 5 << "b.bin" << bin << QList<quint32>{0} << QList<QByteArray>{bin};
    const QByteArray first = pattern(16, 9);
    const QByteArray second = pattern(20, 11);
    // The type 4 record sets the upper 16 address bits to 0x0800, so the data records land at
    // 0x8000100 and 0x8000000. They stand in descending order with a gap from 0x10 to 0x100, and
    // the upper-case suffix still has to be taken as HEX.
    const QByteArray hex = hexRecord(0, 4, QByteArray::fromHex("0800")) + hexRecord(0x0100, 0, second)
        + hexRecord(0, 0, first) + ":00000001FF\r\n";
    QTest::newRow("HEX blocks at their own addresses")
        << kStm32 << 1 << "c.HEX" << hex << QList<quint32>{0, 0x100} << QList<QByteArray>{first, second};
}

void TestPageSwdProg::customFiles()
{
    QFETCH(quint32, base);
    QFETCH(int, result);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QList<quint32>, offsets);
    QFETCH(QList<QByteArray>, blocks);

    QVERIFY(start(base, result));
    const PageSwdProgForm *ui = mPage->form();
    // Tab 1 takes files chosen by path. The second file field is used here with its radio button
    // checked; the refusal tests fill the first field and leave the buttons alone.
    ui->tabWidget->setCurrentIndex(1);
    ui->fw2Edit->setText(file(name, content));
    ui->useFw2Button->setChecked(true);
    QMetaObject::invokeMethod(mPage.get(), "on_uploadButton_clicked");
    QCOMPARE(mBoxes, QStringList());
    QCOMPARE(mTarget->eraseCount(), 1);
    QCOMPARE(mTarget->rebootCount(), 1);
    // An image may go out in several writes, so only the start of each block is looked up in this
    // list, in any order. The bytes are then compared in the flash itself.
    QList<quint32> starts;
    for (const auto &w : mTarget->writes()) {
        starts << w.first;
    }
    for (int i = 0; i < offsets.size(); i++) {
        QVERIFY(starts.contains(base + offsets[i]));
        QCOMPARE(mTarget->flash().mid(int(offsets[i]), int(blocks[i].size())), blocks[i]);
    }
}

void TestPageSwdProg::refusalsLeaveTheChipAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("box");

    // One byte over the limit; failedWriteStopsBeforeTheReboot uses 0x500000 bytes, which are
    // accepted.
    QTest::newRow("0x500001 bytes") << "big.bin" << QByteArray(0x500001, '\0')
                                    << "Upload Error / The selected file is too large to be a firmware.";
    QTest::newRow("empty path") << "" << QByteArray() << "File Error / The FW file does not exist.";
    QTest::newRow("HEX that does not parse") << "bad.hex" << QByteArray(":0000000") << "File Error / Could not parse";
    // The first record covers 0x10 to 0x15 and the second 0x12 to 0x13, so the second lies wholly
    // inside the first.
    QTest::newRow("overlapping HEX segments")
        << "overlap.hex" << QByteArray(hexRecord(0x10, 0, "abcdef") + hexRecord(0x12, 0, "xy") + ":00000001FF\r\n")
        << "File Error / The HEX file has overlapping segments.";
}

void TestPageSwdProg::refusalsLeaveTheChipAlone()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, box);

    QVERIFY(start(kStm32, 1));
    const PageSwdProgForm *ui = mPage->form();
    ui->tabWidget->setCurrentIndex(1);
    ui->fwEdit->setText(name.isEmpty() ? QString() : file(name, content));
    if (name == "bad.hex") {
        // Any non-empty debug line matches. QtTest fails a test whose expected message does not
        // come, so this also requires the parser to log its failure.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("."));
    }
    QMetaObject::invokeMethod(mPage.get(), "on_uploadButton_clicked");
    QCOMPARE(mBoxes.size(), 1);
    QVERIFY2(mBoxes[0].startsWith(box), qPrintable(mBoxes[0]));
    // An erase the click started would have reached the board before this.
    QVERIFY(linkFlushed());
    QCOMPARE(mBoard->receivedCount(COMM_BM_ERASE_FLASH_ALL), 0);
    QCOMPARE(mBoard->receivedCount(COMM_BM_REBOOT), 0);
}

void TestPageSwdProg::failedWriteStopsBeforeTheReboot()
{
    QVERIFY(start(kStm32, 1));
    const PageSwdProgForm *ui = mPage->form();
    ui->tabWidget->setCurrentIndex(1);

    // Exactly 0x500000 bytes pass the size check: the chip is erased and
    // written until the user cancels.
    ui->fwEdit->setText(file("limit.bin", QByteArray(0x500000, '\x42')));
    // The programmer the session owns, as the page's cancel button reaches it.
    auto *swd = mKelb->findChild<SwdProgrammer *>();
    QVERIFY(swd);
    // Runs inside the upload, as the target takes a write. The file is five times the size of the
    // chip's flash, so the cancel has to end the upload before the end of flash would.
    mTarget->setOnWrite([swd](int) { swd->cancel(); });
    QMetaObject::invokeMethod(mPage.get(), "on_uploadButton_clicked");
    QCOMPARE(mTarget->eraseCount(), 1);
    QVERIFY(mTarget->writeCount() >= 1);
    QCOMPARE(mTarget->writes().first().first, kStm32);
    QCOMPARE(mTarget->rebootCount(), 0);
    // Without this the next upload would be cancelled too, and its failure would say nothing about
    // the size.
    mTarget->setOnWrite(nullptr);

    // A write the programmer refuses (past the end of the chip's flash)
    // ends the upload without the reboot.
    ui->fwEdit->setText(file("toolong.bin", QByteArray(0x100000 + 400, '\x42')));
    // The file is 400 bytes longer than the 0x100000 bytes of flash. The erase count still rises
    // to 2, because the chip is erased before the write that fails.
    QMetaObject::invokeMethod(mPage.get(), "on_uploadButton_clicked");
    QCOMPARE(mTarget->eraseCount(), 2);
    QCOMPARE(mTarget->rebootCount(), 0);
    QVERIFY(!mDialogs->isEmpty());
}

// Needs no session, since the table is filled when the page is built. Addresses are offsets into
// the UICR area in steps of 4 within a group: NRFFW[14] is 0x014 + 14 * 4 = 0x04C. Column 0 is the
// name, 1 the address, 2 the value field, 3 Read and 4 Write.
void TestPageSwdProg::uicrTable()
{
    PageSwdProg page;
    const QTableWidget *t = page.form()->uicrTable;
    QCOMPARE(t->rowCount(), 65);
    QCOMPARE(t->columnCount(), 5);
    const QList<QPair<int, QPair<QString, QString>>> rows = {
        {0, {"NRFFW[0]", "0x014"}},      {14, {"NRFFW[14]", "0x04C"}},    {15, {"NRFHW[0]", "0x050"}},
        {58, {"CUSTOMER[31]", "0x0FC"}}, {59, {"PSELRESET[0]", "0x200"}}, {61, {"APPROTECT", "0x208"}},
        {63, {"DEBUGCTRL", "0x210"}},    {64, {"REGOUT0", "0x304"}},
    };
    for (const auto &r : rows) {
        QCOMPARE(t->item(r.first, 0)->text(), r.second.first);
        QCOMPARE(t->item(r.first, 1)->text(), r.second.second);
        QCOMPARE(qobject_cast<QLineEdit *>(t->cellWidget(r.first, 2))->text(), QStringLiteral("0xFFFFFFFF"));
    }
}

void TestPageSwdProg::uicrReadAndWrite()
{
    QVERIFY(start(0, 5));
    const PageSwdProgForm *ui = mPage->form();
    auto edit = [ui](int row) { return qobject_cast<QLineEdit *>(ui->uicrTable->cellWidget(row, 2)); };
    mTarget->setUicrWord(0x080, 165);
    mTarget->setUicrWord(0x210, 0x12345678);
    QMetaObject::invokeMethod(mPage.get(), "on_uicrReadButton_clicked");
    // Row 27 is CUSTOMER[0] at 0x080, as CUSTOMER[31] is row 58. The decimal 165 comes back as
    // eight hex digits.
    QCOMPARE(edit(27)->text(), QStringLiteral("0x000000A5"));
    QCOMPARE(edit(0)->text(), QStringLiteral("0xFFFFFFFF"));
    QCOMPARE(edit(63)->text(), QStringLiteral("0xFFFFFFFF")); // DEBUGCTRL only through its own row

    // A bad value is named and nothing is sent.
    edit(30)->setText(QStringLiteral("0x1G"));
    mBoard->clearReceived();
    QMetaObject::invokeMethod(mPage.get(), "on_uicrWriteButton_clicked");
    // Row 30 is CUSTOMER[30 - 27]. The rows above it hold valid values, yet none is sent, so all
    // values are parsed before the first write goes out.
    QCOMPARE(mBoxes, QStringList{"Write UICR / Unable to parse value for CUSTOMER[3]"});
    QCOMPARE(mBoard->receivedCount(COMM_BM_WRITE_FLASH), 0);
    mBoxes.clear();

    edit(30)->setText(QStringLiteral("0x0"));
    edit(0)->setText(QStringLiteral("0x1"));
    QMetaObject::invokeMethod(mPage.get(), "on_uicrWriteButton_clicked");
    QCOMPARE(mBoxes, QStringList());
    const QList<QByteArray> writes = mBoard->received(COMM_BM_WRITE_FLASH);
    // Two writes, each the command byte 0x44, a four-byte address from 0x10001000 up and the data.
    // The first covers 0x014 to 0x0FF, 236 bytes or 59 registers, and the second 0x200 to 0x20F,
    // 16 bytes. DEBUGCTRL at 0x210 and REGOUT0 at 0x304 are in neither.
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[0].left(5), QByteArray::fromHex("4410001014"));
    QCOMPARE(writes[0].size(), 5 + 236);
    QCOMPARE(writes[1].left(5), QByteArray::fromHex("4410001200"));
    QCOMPARE(writes[1].size(), 5 + 16);
    QCOMPARE(mTarget->uicr().mid(0x014, 4), QByteArray::fromHex("00000001"));
    QCOMPARE(mTarget->uicr().mid(0x08C, 4), QByteArray::fromHex("00000000"));

    // The row Read of APPROTECT asks for its own word.
    mBoard->clearReceived();
    auto *readApprotect = qobject_cast<QPushButton *>(ui->uicrTable->cellWidget(61, 3));
    readApprotect->click();
    // Command byte 0x50, address 0x10001208 and a two-byte length of 4.
    QCOMPARE(mBoard->received(COMM_BM_READ_MEM), QList<QByteArray>{QByteArray::fromHex("50100012080004")});

    // Row Write of DEBUGCTRL.
    edit(63)->setText(QStringLiteral("31"));
    qobject_cast<QPushButton *>(ui->uicrTable->cellWidget(63, 4))->click();
    QCOMPARE(mTarget->uicr().mid(0x210, 4), QByteArray::fromHex("00000018"));
    QCOMPARE(mBoxes, QStringList());
}

void TestPageSwdProg::uicrSilentTarget()
{
    QVERIFY(start(0, 5));
    mTarget->setSilent(true);
    QMetaObject::invokeMethod(mPage.get(), "on_uicrWriteButton_clicked");
    // Res1 and Res2 belong to the two block writes. The second is still tried after the first got
    // no answer.
    QCOMPARE(mBoxes, QStringList{"Write UICR / Unable to write UICR registers. Res1: -10, Res2: -10"});
    // Without a target the UICR actions and Reset refuse and send nothing.
    mBoxes.clear();
    QMetaObject::invokeMethod(mPage.get(), "on_disconnectButton_clicked");
    mBoard->clearReceived();
    QMetaObject::invokeMethod(mPage.get(), "on_resetButton_clicked");
    QMetaObject::invokeMethod(mPage.get(), "on_uicrEraseButton_clicked");
    QCOMPARE(mBoxes,
             (QStringList{"Reset Target / SWD must be connected for this command to work.",
                          "Write UICR / SWD must be connected for this command to work."}));
    // A command either click sent would have reached the board before this.
    QVERIFY(linkFlushed());
    QCOMPARE(mBoard->receivedCount(COMM_SEND_TERMINAL_CMD), 0);
}

// Hex is accepted with either case of prefix and digits, and decimal without a prefix. The range
// ends at 0xFFFFFFFF, so one more is refused in both notations, as are a sign, even behind the
// prefix, and a prefix without digits.
void TestPageSwdProg::uicrValueParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("value");
    QTest::newRow("0X1f") << "0X1f" << true << 31u;
    QTest::newRow("0x1F") << "0x1F" << true << 31u;
    QTest::newRow("31") << "31" << true << 31u;
    QTest::newRow("max") << "0xFFFFFFFF" << true << 0xFFFFFFFFu;
    QTest::newRow("prefix alone") << "0x" << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
    QTest::newRow("negative") << "-1" << false << 0u;
    QTest::newRow("negative hex") << "0x-1" << false << 0u;
    QTest::newRow("too large") << "0x100000000" << false << 0u;
    QTest::newRow("decimal too large") << "4294967296" << false << 0u;
}

void TestPageSwdProg::uicrValueParsing()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(quint32, value);
    quint32 out = 0;
    QCOMPARE(PageSwdProg::parseUicrValue(text, &out), ok);
    // The output value is only defined by this test for text that parses.
    if (ok) {
        QCOMPARE(out, value);
    }
}

// With the third tab in front, the upload button neither erases nor writes, and the target is just
// restarted.
void TestPageSwdProg::uicrTabOnlyReboots()
{
    QVERIFY(start(0, 5));
    mPage->form()->tabWidget->setCurrentIndex(2);
    QMetaObject::invokeMethod(mPage.get(), "on_uploadButton_clicked");
    QCOMPARE(mTarget->eraseCount(), 0);
    QCOMPARE(mTarget->writeCount(), 0);
    QCOMPARE(mTarget->rebootCount(), 1);
}

void TestPageSwdProg::targetClearsWhenTheLinkCloses()
{
    QVERIFY(start(kStm32, 1));
    const PageSwdProgForm *ui = mPage->form();
    QVERIFY(ui->fwList->count() > 0);
    mKelb->disconnectPort();
    // Shorter than the usual 5 seconds of QTRY_VERIFY, so the page has to notice the closed link
    // within 600 ms.
    QTRY_VERIFY_WITH_TIMEOUT(ui->targetLabel->text().isEmpty() && ui->fwList->count() == 0, 600);
}

// The generated main runs initTestCase() once, then init(), the test and cleanup() for each
// function and data row. The .moc include is needed because the Q_OBJECT class is declared in this
// source file.
QTEST_MAIN(TestPageSwdProg)
#include "tst_pageswdprog.moc"
