/*
 * Runs the erase, upload and reboot operations of SwdProgrammer over a real BoardSession and
 * checks the requests sent, the signals emitted and the bytes that end up in a simulated flash. A
 * test starts a FakeBoard, scripts its replies, connects with connectTo() and then calls the
 * operation. The reply handlers work on members of the test class: mFlash is the target memory,
 * and the result codes, reply queue and read-back mode decide how the fake answers. init() resets
 * these members, so a test sets only what differs from a programmer that succeeds.
 */
#include "kelbtestenv.h"
#include "swdprogrammer.h"
#include "testsession.h"

#include "fakeboard.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

#include <lzo/lzo1x.h>

#include <memory>
#include <vector>

using kelbtest::fwReply;

namespace {

constexpr uint32_t kFlashBase = 0x08000000;
// The fake target covers 0x08000000 to 0x08000FFF; reads and writes that reach outside get an
// error code instead of data.
constexpr int kFlashSize = 4096;

// What a 6.x Kelb accepts, the programmer's read (80) and compressed write
// (83) among it.
QList<int> fullCommandList()
{
    QList<int> ids;
    for (int id = 4; id <= 166; id++) {
        ids.append(id);
    }
    return ids;
}

// The same seed gives the same bytes on each run, so chunk contents and their compressed sizes are
// repeatable.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out) {
        c = char(gen.bounded(256));
    }
    return out;
}

QByteArray compressible(int size)
{
    QByteArray out;
    while (out.size() < size) {
        out.append("Kelb flash text ");
    }
    return out.left(size);
}

// Measures the LZO1X-999 size of a block by compressing it into a scratch buffer that is then
// dropped.
int lzoSize(const QByteArray &in)
{
    // The work memory is allocated in lzo_align_t units so that it is aligned as LZO requires; the
    // division rounds up, so the buffer is not smaller than LZO1X_999_MEM_COMPRESS bytes.
    std::vector<lzo_align_t> work((LZO1X_999_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t));
    // Data that does not compress grows, so the buffer has room beyond the input: 400 bytes get
    // 400 + 25 + 64 + 3 = 492.
    QByteArray out(in.size() + in.size() / 16 + 64 + 3, Qt::Uninitialized);
    lzo_uint outLen = lzo_uint(out.size());
    lzo1x_999_compress(reinterpret_cast<const unsigned char *>(in.constData()), lzo_uint(in.size()),
                       reinterpret_cast<unsigned char *>(out.data()), &outLen, work.data());
    return int(outLen);
}

// 400 bytes that LZO1X-999 shrinks to exactly target bytes: random bytes
// with a tail of zeros long enough to save what is asked for.
QByteArray chunkCompressingTo(int target)
{
    // A trial search: one more zero in the tail changes the compressed size by small steps, and a
    // new seed starts over with other noise if a pass does not hit the target.
    for (quint32 seed = 1; seed < 50; seed++) {
        for (int zeros = 0; zeros < 200; zeros++) {
            const QByteArray chunk = randomBytes(400 - zeros, seed) + QByteArray(zeros, '\0');
            if (lzoSize(chunk) == target) {
                return chunk;
            }
        }
    }
    // An empty array means that no combination matched. The caller checks for a size of 400, so a
    // failed search shows up there and not as a wrong upload.
    return QByteArray();
}

// The reply shared by the erase, write and reboot commands: the command id in one byte, then the
// result as a signed 16-bit number. 1 means success.
QByteArray int16Reply(int id, int res)
{
    KByteArray vb;
    vb.appendUint8(quint8(id));
    vb.appendInt16(qint16(res));
    return vb;
}

// Collects the process's diagnostic output while it lives.
class MessageCapture
{
public:
    MessageCapture()
    {
        // The lines are shared by all instances, so a new capture starts by dropping those of the
        // one before. Two captures alive at once would therefore disturb each other.
        sLines.clear();
        mPrevious = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture() { qInstallMessageHandler(mPrevious); }
    bool contains(const QString &text) const
    {
        for (const QString &line : std::as_const(sLines)) {
            if (line.contains(text)) {
                return true;
            }
        }
        return false;
    }

private:
    // Qt takes a plain function pointer as message handler, with no room for an object. That is
    // why this function and the list it fills are static. Messages are stored and not passed on to
    // the previous handler.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &msg) { sLines.append(msg); }
    static inline QStringList sLines;
    QtMessageHandler mPrevious = nullptr;
};

}

// The SWD programmer operations against a scripted programmer on loopback
// TCP with a fake target flash behind it.
class TestSwdProgrammer : public QObject
{
    Q_OBJECT

private:
    // How readMem() treats the data it returns: unchanged, one byte short, or with the first byte
    // changed. The last two provoke the two verification errors.
    enum ReadBack {
        ReadExact,
        ReadShort,
        ReadAltered
    };

    // Keeps the directory from freshSettings() alive for the duration of a test; init() replaces
    // it before the next one.
    std::unique_ptr<QTemporaryDir> mStore;
    // Content of the fake target; index 0 stands for address kFlashBase.
    QByteArray mFlash;
    int mEraseRes = 1;
    int mWriteRes = 1;
    // Replies the programmer gives to the next writes before mWriteRes;
    // 0 stands for silence. The write itself always reaches the flash.
    QList<int> mWriteReplies;
    ReadBack mReadBack = ReadExact;
    // Called with the number of writes so far whenever one arrives.
    std::function<void(int)> mOnWrite;
    // Counts writes that reached the flash, including those whose reply is held back. Requests
    // refused for a bad address or bad LZO data are not counted.
    int mWrites = 0;

    // Serves both write commands. A request holds the id, a 32-bit address and the data; the
    // compressed form puts the 16-bit unpacked length between address and data. The bytes are
    // stored first and the reply is chosen afterwards, so a scripted error or silence still leaves
    // the flash changed.
    QList<FakeBoard::Reply> writeFlash(const QByteArray &req)
    {
        KByteArray vb(req.mid(1));
        const uint32_t addr = vb.popFrontUint32();
        QByteArray data;
        if (quint8(req.at(0)) == COMM_BM_WRITE_FLASH_LZO) {
            const int len = vb.popFrontUint16();
            data.resize(len);
            // On entry outLen is the room in data, on return the number of bytes produced. The
            // decompressor stops with an error rather than write past that room, and a stream that
            // yields fewer bytes than announced is refused by the length check.
            lzo_uint outLen = lzo_uint(len);
            const int r
                = lzo1x_decompress_safe(reinterpret_cast<const unsigned char *>(vb.constData()), lzo_uint(vb.size()),
                                        reinterpret_cast<unsigned char *>(data.data()), &outLen, nullptr);
            if (r != LZO_E_OK || int(outLen) != len) {
                return {FakeBoard::Reply::payload(int16Reply(req.at(0), -2))};
            }
        } else {
            data = vb;
        }

        // Signed 64-bit arithmetic makes an address below the base negative: 0x07FFFFFF gives -1.
        // In 32 unsigned bits it would wrap to a huge offset.
        const qint64 offset = qint64(addr) - qint64(kFlashBase);
        if (offset < 0 || offset + data.size() > mFlash.size()) {
            return {FakeBoard::Reply::payload(int16Reply(req.at(0), -2))};
        }
        // Replaces as many bytes as it inserts, so the size of mFlash stays the same.
        mFlash.replace(int(offset), data.size(), data);

        mWrites++;
        // Runs before the reply is handed back, so whatever the callback does happens while the
        // upload is still waiting for this chunk.
        if (mOnWrite) {
            mOnWrite(mWrites);
        }
        const int res = mWriteReplies.isEmpty() ? mWriteRes : mWriteReplies.takeFirst();
        // An empty list sends nothing, which looks to the upload like a lost reply.
        if (res == 0) {
            return {};
        }
        return {FakeBoard::Reply::payload(int16Reply(req.at(0), res))};
    }

    // Answers a request of a 32-bit address and a 16-bit size with the id, the result 1 and the
    // bytes. A range outside the flash gets the id and -1 with no data. Distortions are applied to
    // a copy, so mFlash itself stays correct.
    QList<FakeBoard::Reply> readMem(const QByteArray &req)
    {
        KByteArray vb(req.mid(1));
        const qint64 offset = qint64(vb.popFrontUint32()) - qint64(kFlashBase);
        const int size = vb.popFrontUint16();
        KByteArray reply;
        reply.appendUint8(COMM_BM_READ_MEM);
        if (offset < 0 || offset + size > mFlash.size()) {
            reply.appendInt16(-1);
            return {FakeBoard::Reply::payload(reply)};
        }
        QByteArray data = mFlash.mid(int(offset), size);
        if (mReadBack == ReadShort) {
            data.chop(1);
        } else if (mReadBack == ReadAltered) {
            // XOR with a non-zero value changes the byte whatever it was, while the length stays
            // right; only a comparison of the contents can notice it.
            data[0] = char(data.at(0) ^ 0x5a);
        }
        reply.appendInt16(1);
        reply.append(data);
        return {FakeBoard::Reply::payload(reply)};
    }

    // Registers the handlers for erase, both writes and read. They look up the members when a
    // request arrives, so a test may still set mEraseRes or mWriteReplies after this call.
    void scriptProgrammer(FakeBoard &board)
    {
        board.setHandler(COMM_BM_ERASE_FLASH_ALL, [this](const QByteArray &) {
            // The flash is blanked only when success is reported; a failed erase leaves the old
            // content.
            if (mEraseRes == 1) {
                mFlash.fill(char(0xff));
            }
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(int16Reply(COMM_BM_ERASE_FLASH_ALL, mEraseRes))};
        });
        board.setHandler(COMM_BM_WRITE_FLASH, [this](const QByteArray &req) { return writeFlash(req); });
        board.setHandler(COMM_BM_WRITE_FLASH_LZO, [this](const QByteArray &req) { return writeFlash(req); });
        board.setHandler(COMM_BM_READ_MEM, [this](const QByteArray &req) { return readMem(req); });
    }

    // A connection to board whose firmware reply was handled, so that the
    // supervision keeps the link however long an operation waits.
    static std::unique_ptr<BoardSession> connectTo(FakeBoard &board, HW_TYPE hwType = HW_TYPE_KELB)
    {
        QByteArray reply = fwReply(6, 6);
        // The hardware type is the second byte from the end of this firmware reply. Overwriting it
        // lets a test pose as another kind of board.
        reply[reply.size() - 2] = char(hwType);
        board.setReply(COMM_GET_FW_VERSION, reply);

        testsession::Options options;
        options.skipCustomConfigs = true;
        auto k = testsession::make(options);
        testsession::connectTcp(k.get(), board.port());
        // Processes events until the firmware reply has been handled, for at most five seconds. On
        // a timeout the result is null, which is why the tests check k before they use it.
        if (!QTest::qWaitFor([&]() { return k->fwRx(); }, 5000)) {
            return nullptr;
        }
        k->commands()->setLimitedMode(false);
        k->commands()->setLimitedCompatibilityCommands(fullCommandList());
        // Forgets the requests made while connecting, so that the counts and lists in the tests
        // cover only the operation under test.
        board.clearReceived();
        return k;
    }

    // The programmer the connection owns.
    static SwdProgrammer *swd(BoardSession *k)
    {
        // The session stays the owner: the pointer is valid as long as k lives and must not be
        // deleted here.
        return k->findChild<SwdProgrammer *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // An upload as the connection starts one: for the hardware its board
    // reported on connect.
    static bool swdUploadFw(BoardSession *k, const QByteArray &image, uint32_t start, bool verify, bool lzo)
    {
        return swd(k)->uploadFw(image, start, verify, lzo, k->getLastFwRxParams().hwType);
    }

    // Reads the target address of a write request, which sits in the four bytes after the id.
    static uint32_t addrOf(const QByteArray &req)
    {
        KByteArray vb(req.mid(1));
        return vb.popFrontUint32();
    }

    // addr must not lie below kFlashBase. A range past the end comes back shorter, which a
    // comparison with the full image then reports.
    QByteArray flashAt(uint32_t addr, int size) const { return mFlash.mid(int(addr - kFlashBase), size); }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<FW_RX_PARAMS>();
        // LZO has to be initialised before its other functions are called; lzoSize() and
        // writeFlash() depend on this.
        QCOMPARE(lzo_init(), LZO_E_OK);
    }

    // QtTest calls this before each test and again before each data row, so no queued reply,
    // callback or flash content passes from one row to the next.
    void init()
    {
        mStore = kelbtest::freshSettings();
        mFlash = QByteArray(kFlashSize, char(0xff));
        mEraseRes = 1;
        mWriteRes = 1;
        mWriteReplies.clear();
        mReadBack = ReadExact;
        mOnWrite = nullptr;
        mWrites = 0;
    }

    void eraseReportsTheProgrammersResult_data()
    {
        QTest::addColumn<int>("res");
        QTest::addColumn<QString>("failure");
        // An empty failure text marks the row that must succeed.
        QTest::newRow("done") << 1 << QString();
        QTest::newRow("not connected") << -1 << "Not connected to target";
        QTest::newRow("unknown target") << -2 << "Could not recognize target";
        QTest::newRow("erase failed") << -3 << "Erase failed";
        // The reply does arrive here, but with the code -10, which is reported in the same words
        // as a missing one.
        QTest::newRow("no-reply code") << -10 << "Erase timed out";
        QTest::newRow("other code") << 7 << "Unknown failure";
    }

    void eraseReportsTheProgrammersResult()
    {
        QFETCH(int, res);
        QFETCH(QString, failure);
        FakeBoard board;
        QVERIFY(board.listen());
        scriptProgrammer(board);
        mEraseRes = res;
        // Filled with something other than 0xff, so that the comparison after a successful erase
        // proves that the flash was really blanked.
        mFlash.fill('\x11');
        auto k = connectTo(board);
        QVERIFY(k);
        QSignalSpy status(swd(k.get()), &SwdProgrammer::fwUploadStatus);
        QSignalSpy dialog(k.get(), &BoardSession::messageDialog);

        QCOMPARE(swd(k.get())->eraseFlash(), failure.isEmpty());

        QCOMPARE(board.received(COMM_BM_ERASE_FLASH_ALL),
                 (QList<QByteArray>{QByteArray(1, char(COMM_BM_ERASE_FLASH_ALL))}));
        // The arguments are the text, the progress and a flag that is true while the operation
        // runs and false in its closing status.
        QCOMPARE(status.first(), (QVariantList{QStringLiteral("Erasing flash..."), 0.0, true}));
        if (failure.isEmpty()) {
            QCOMPARE(status.last(), (QVariantList{QStringLiteral("Erase done"), 0.0, false}));
            QVERIFY(dialog.isEmpty());
            QCOMPARE(mFlash, QByteArray(kFlashSize, char(0xff)));
        } else {
            QCOMPARE(status.last(), (QVariantList{failure, 0.0, false}));
            QCOMPARE(dialog.size(), 1);
            // A failure is reported twice with the same text: in the closing status and in a
            // single dialog.
            QCOMPARE(dialog.first(), (QVariantList{QStringLiteral("SWD Upload"), failure, false, false}));
        }
    }

    void uploadWritesTheImage_data()
    {
        QTest::addColumn<bool>("lzo");
        QTest::addColumn<bool>("verify");
        QTest::newRow("plain") << false << false;
        QTest::newRow("plain, verified") << false << true;
        QTest::newRow("lzo") << true << false;
        QTest::newRow("lzo, verified") << true << true;
    }

    // Text, noise and zeros: the first and last chunks shrink, the middle
    // one does not.
    void uploadWritesTheImage()
    {
        QFETCH(bool, lzo);
        QFETCH(bool, verify);
        FakeBoard board;
        QVERIFY(board.listen());
        scriptProgrammer(board);
        auto k = connectTo(board);
        QVERIFY(k);
        QSignalSpy status(swd(k.get()), &SwdProgrammer::fwUploadStatus);
        QSignalSpy dialog(k.get(), &BoardSession::messageDialog);
        // Installed after the connection is up, so only messages from the upload itself are
        // searched.
        MessageCapture messages;

        // The 1000 bytes go out as chunks of 400, 400 and 200. With compression allowed, the first
        // and last are sent compressed and the noise in the middle plain, which gives the counts 2
        // and 1 below; without it all three are plain.
        const QByteArray image = compressible(400) + randomBytes(400, 7) + QByteArray(200, '\0');
        const uint32_t start = kFlashBase + 0x40;
        QVERIFY(swdUploadFw(k.get(), image, start, verify, lzo));

        QCOMPARE(flashAt(start, image.size()), image);
        // The upload starts 0x40 bytes into the flash. Checking the 64 bytes before it and the
        // 3032 behind it shows that nothing was written outside the image.
        QCOMPARE(mFlash.left(0x40), QByteArray(0x40, char(0xff)));
        QCOMPARE(mFlash.mid(0x40 + image.size()), QByteArray(kFlashSize - 0x40 - image.size(), char(0xff)));
        QCOMPARE(board.receivedCount(COMM_BM_WRITE_FLASH_LZO), lzo ? 2 : 0);
        QCOMPARE(board.receivedCount(COMM_BM_WRITE_FLASH), lzo ? 1 : 3);
        // Verification reads back once per chunk, not once for the whole image.
        QCOMPARE(board.receivedCount(COMM_BM_READ_MEM), verify ? 3 : 0);
        QCOMPARE(messages.contains(QStringLiteral("Uploaded:")), lzo);
        QVERIFY(dialog.isEmpty());

        // All statuses but the last are progress reports, one per finished chunk: 400, 800 and
        // 1000 of 1000 bytes.
        QList<double> progress;
        for (int i = 0; i < status.size() - 1; i++) {
            QCOMPARE(status.at(i).at(0).toString(), QStringLiteral("Uploading firmware over SWD"));
            progress.append(status.at(i).at(1).toDouble());
        }
        QCOMPARE(progress, (QList<double>{0.4, 0.8, 1.0}));
        QCOMPARE(status.last(), (QVariantList{QStringLiteral("Upload done"), 1.0, false}));
    }

    void lastChunkFollowsTheFullOne_data()
    {
        QTest::addColumn<bool>("lzo");
        QTest::newRow("plain") << false;
        QTest::newRow("lzo") << true;
    }

    void lastChunkFollowsTheFullOne()
    {
        QFETCH(bool, lzo);
        FakeBoard board;
        QVERIFY(board.listen());
        scriptProgrammer(board);
        auto k = connectTo(board);
        QVERIFY(k);

        // One byte more than a chunk, so the second request carries a single byte. Compression
        // cannot save anything there, and that request must be plain in both rows.
        const QByteArray image = compressible(401);
        const uint32_t start = kFlashBase + 0x100;
        QVERIFY(swdUploadFw(k.get(), image, start, true, lzo));

        // The full list keeps the order in which requests arrived. The read-backs of the
        // verification are among them and are filtered out below.
        const QList<QByteArray> writes = board.received();
        QList<QByteArray> chunks;
        for (const QByteArray &req : writes) {
            const int id = quint8(req.at(0));
            if (id == COMM_BM_WRITE_FLASH || id == COMM_BM_WRITE_FLASH_LZO) {
                chunks.append(req);
            }
        }
        QCOMPARE(chunks.size(), 2);
        QCOMPARE(quint8(chunks.at(0).at(0)), quint8(lzo ? COMM_BM_WRITE_FLASH_LZO : COMM_BM_WRITE_FLASH));
        QCOMPARE(addrOf(chunks.at(0)), start);
        if (lzo) {
            // Skips the id and the four address bytes; the next field is the unpacked length, not
            // the compressed one.
            KByteArray vb(chunks.at(0).mid(5));
            QCOMPARE(int(vb.popFrontUint16()), 400);
        } else {
            QCOMPARE(chunks.at(0).size(), 1 + 4 + 400);
        }
        // Builds the second request by hand: id, address 0x08000290 and one data byte, six bytes
        // in all. The comparison would catch a wrong step between chunks as well as padding at the
        // end.
        KByteArray last;
        last.appendUint8(COMM_BM_WRITE_FLASH);
        last.appendUint32(start + 400);
        last.append(image.right(1));
        QCOMPARE(chunks.at(1), QByteArray(last));
        QCOMPARE(flashAt(start, 401), image);
    }

    void compressedOnlyWhenItSavesMoreThanTheLengthField_data()
    {
        QTest::addColumn<int>("compressedSize");
        QTest::addColumn<bool>("sentCompressed");
        // The compressed form carries two more bytes for the length. 397 + 2 = 399 is less than
        // 400 and pays off; 398 + 2 = 400 saves nothing, so that chunk goes plain.
        QTest::newRow("397 bytes") << 397 << true;
        QTest::newRow("398 bytes") << 398 << false;
    }

    void compressedOnlyWhenItSavesMoreThanTheLengthField()
    {
        QFETCH(int, compressedSize);
        QFETCH(bool, sentCompressed);
        const QByteArray chunk = chunkCompressingTo(compressedSize);
        // Stops the test if the search found no chunk of the wanted compressed size.
        QCOMPARE(chunk.size(), 400);
        FakeBoard board;
        QVERIFY(board.listen());
        scriptProgrammer(board);
        auto k = connectTo(board);
        QVERIFY(k);

        QVERIFY(swdUploadFw(k.get(), chunk, kFlashBase, false, true));
        QCOMPARE(board.receivedCount(COMM_BM_WRITE_FLASH_LZO), sentCompressed ? 1 : 0);
        QCOMPARE(board.receivedCount(COMM_BM_WRITE_FLASH), sentCompressed ? 0 : 1);
        QCOMPARE(flashAt(kFlashBase, 400), chunk);
    }

    void plainWithoutLzoSupport_data()
    {
        QTest::addColumn<bool>("listHas83");
        QTest::addColumn<int>("hwType");
        QTest::addColumn<bool>("allowed");
        // Each row rules out compression in one way only: the command is absent from the
        // firmware's list, the board is a battery type, or the caller passes lzo as false.
        QTest::newRow("firmware without compressed write") << false << int(HW_TYPE_KELB) << true;
        QTest::newRow("battery board") << true << int(HW_TYPE_KELB_BMS) << true;
        QTest::newRow("compression not allowed") << true << int(HW_TYPE_KELB) << false;
    }

    void plainWithoutLzoSupport()
    {
        QFETCH(bool, listHas83);
        QFETCH(int, hwType);
        QFETCH(bool, allowed);
        FakeBoard board;
        QVERIFY(board.listen());
        scriptProgrammer(board);
        auto k = connectTo(board, HW_TYPE(hwType));
        QVERIFY(k);
        // Makes sure that the patched type byte reached the session; the battery row would
        // otherwise test an ordinary board.
        QCOMPARE(k->getLastFwRxParams().hwType, HW_TYPE(hwType));
        if (!listHas83) {
            // connectTo() has set the full list, so the shorter one has to be set after it.
            QList<int> ids = fullCommandList();
            ids.removeAll(COMM_BM_WRITE_FLASH_LZO);
            k->commands()->setLimitedCompatibilityCommands(ids);
        }
        MessageCapture messages;

        // The text compresses well, so chunks of 400, 400 and 100 in plain form can only be due to
        // the condition under test.
        const QByteArray image = compressible(900);
        QVERIFY(swdUploadFw(k.get(), image, kFlashBase, false, allowed));
        QCOMPARE(board.receivedCount(COMM_BM_WRITE_FLASH_LZO), 0);
        QCOMPARE(board.receivedCount(COMM_BM_WRITE_FLASH), 3);
        QCOMPARE(flashAt(kFlashBase, image.size()), image);
        QVERIFY(!messages.contains(QStringLiteral("Uploaded:")));
    }

    void emptyImageSendsNothing()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        scriptProgrammer(board);
        auto k = connectTo(board);
        QVERIFY(k);
        QSignalSpy status(swd(k.get()), &SwdProgrammer::fwUploadStatus);

        // Verification and compression are both requested, yet with no chunk to send the upload
        // succeeds at once and emits just its closing status.
        QVERIFY(swdUploadFw(k.get(), QByteArray(), kFlashBase, true, true));
        // A while for a request that must not be sent.
        QTest::qWait(50);
        QCOMPARE(board.receivedCount(COMM_BM_WRITE_FLASH) + board.receivedCount(COMM_BM_WRITE_FLASH_LZO)
                     + board.receivedCount(COMM_BM_READ_MEM),
                 0);
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.first(), (QVariantList{QStringLiteral("Upload done"), 1.0, false}));
    }

    void writeFailuresStopTheUpload_data()
    {
        QTest::addColumn<int>("writeRes");
        QTest::addColumn<int>("readBack");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("failure");
        QTest::newRow("not connected") << -1 << int(ReadExact) << 1 << "Not connected to target";
        QTest::newRow("write failed") << -2 << int(ReadExact) << 1 << "Write failed";
        QTest::newRow("other code") << 9 << int(ReadExact) << 1 << "Unknown failure";
        // The code -10 is the one write result in this table that is retried: three attempts, then
        // the time-out. The others end the upload after one write.
        QTest::newRow("no-reply code three times") << -10 << int(ReadExact) << 3 << "Timed out";
        // The write succeeds in the last two rows and the read-back fails: -11 for a wrong length,
        // -12 for wrong contents.
        QTest::newRow("short read-back") << 1 << int(ReadShort) << 1 << "Verification failed (-11)";
        QTest::newRow("altered read-back") << 1 << int(ReadAltered) << 1 << "Verification failed (-12)";
    }

    void writeFailuresStopTheUpload()
    {
        QFETCH(int, writeRes);
        QFETCH(int, readBack);
        QFETCH(int, writes);
        QFETCH(QString, failure);
        FakeBoard board;
        QVERIFY(board.listen());
        scriptProgrammer(board);
        mWriteRes = writeRes;
        mReadBack = ReadBack(readBack);
        auto k = connectTo(board);
        QVERIFY(k);
        QSignalSpy status(swd(k.get()), &SwdProgrammer::fwUploadStatus);
        QSignalSpy dialog(k.get(), &BoardSession::messageDialog);

        // 800 bytes make two chunks, so an upload that went on after the failure would show up as
        // a request with another address.
        QVERIFY(!swdUploadFw(k.get(), randomBytes(800, 3), kFlashBase, true, false));

        // Every attempt is the same first chunk; the second is never sent.
        const QList<QByteArray> sent = board.received(COMM_BM_WRITE_FLASH);
        QCOMPARE(sent.size(), writes);
        for (const QByteArray &req : sent) {
            QCOMPARE(req, sent.first());
        }
        QCOMPARE(addrOf(sent.first()), kFlashBase);
        QCOMPARE(dialog.size(), 1);
        QCOMPARE(dialog.first(), (QVariantList{QStringLiteral("SWD Upload"), failure, false, false}));
        QCOMPARE(status.last(), (QVariantList{failure, 0.0, false}));
    }

    // A board in limited mode whose firmware lacks the programmer's read
    // would drop the read-back, so the upload goes on unverified.
    void limitedModeWithoutReadSkipsVerification()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        scriptProgrammer(board);
        // Any read-back would now fail the upload, so its success below confirms that verification
        // was left out although it was asked for.
        mReadBack = ReadAltered;
        auto k = connectTo(board);
        QVERIFY(k);
        QList<int> ids = fullCommandList();
        ids.removeAll(COMM_BM_READ_MEM);
        // The shortened list is in place before limited mode is switched on, so the mode never
        // applies with the read command still listed.
        k->commands()->setLimitedCompatibilityCommands(ids);
        k->commands()->setLimitedMode(true);

        const QByteArray image = randomBytes(500, 5);
        QVERIFY(swdUploadFw(k.get(), image, kFlashBase, true, true));
        QCOMPARE(board.receivedCount(COMM_BM_READ_MEM), 0);
        QCOMPARE(flashAt(kFlashBase, image.size()), image);
    }

    void cancelTakesEffectAfterTheChunk_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("during the first of three chunks") << 1000;
        // 300 bytes fit in one chunk, so the cancel arrives when nothing is left to send. The
        // upload must still report that it was cancelled, not that it is done.
        QTest::newRow("during the last chunk") << 300;
    }

    void cancelTakesEffectAfterTheChunk()
    {
        QFETCH(int, size);
        FakeBoard board;
        QVERIFY(board.listen());
        scriptProgrammer(board);
        auto k = connectTo(board);
        QVERIFY(k);
        BoardSession *kelb = k.get();
        // Calls cancel() from inside the fake's write handler, while uploadFw() waits for the
        // reply. The chunk is already in the flash by then, so one write is expected for either
        // size.
        mOnWrite = [kelb](int writes) {
            if (writes == 1) {
                swd(kelb)->cancel();
            }
        };
        QSignalSpy status(swd(kelb), &SwdProgrammer::fwUploadStatus);
        QSignalSpy dialog(kelb, &BoardSession::messageDialog);

        const QByteArray image = randomBytes(size, 11);
        QVERIFY(!swdUploadFw(k.get(), image, kFlashBase, false, true));
        QCOMPARE(mWrites, 1);
        QCOMPARE(status.last(), (QVariantList{QStringLiteral("Upload cancelled"), 0.0, false}));
        // A cancel is the user's wish and not an error, so it appears in the status but opens no
        // dialog.
        QVERIFY(dialog.isEmpty());

        // The next upload starts without the old cancel request.
        mOnWrite = nullptr;
        QVERIFY(swdUploadFw(k.get(), image, kFlashBase, false, true));
        QCOMPARE(flashAt(kFlashBase, size), image);
    }

    void rebootAcceptsAnyReply_data()
    {
        QTest::addColumn<int>("res");
        QTest::newRow("done") << 1;
        // Here 0 is a code that is really sent, unlike in mWriteReplies, where it means silence.
        QTest::newRow("zero") << 0;
        QTest::newRow("error code") << -3;
        // For an erase or a write this code counts as a time-out; for a reboot the arrival of a
        // reply is enough.
        QTest::newRow("no-reply code") << -10;
    }

    void rebootAcceptsAnyReply()
    {
        QFETCH(int, res);
        FakeBoard board;
        QVERIFY(board.listen());
        // A fixed reply is enough, as a reboot does not touch the fake flash and needs none of the
        // scripted handlers.
        board.setReply(COMM_BM_REBOOT, int16Reply(COMM_BM_REBOOT, res));
        auto k = connectTo(board);
        QVERIFY(k);
        QSignalSpy dialog(k.get(), &BoardSession::messageDialog);

        QVERIFY(swd(k.get())->reboot());
        QCOMPARE(board.received(COMM_BM_REBOOT), (QList<QByteArray>{QByteArray(1, char(COMM_BM_REBOOT))}));
        QVERIFY(dialog.isEmpty());
    }

    // Slow: the programmer stays silent for whole waits.
    void lostRepliesAreRetried()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        scriptProgrammer(board);
        // The data reaches the flash each time; only the replies get lost.
        mWriteReplies = {0, 0, 1};
        auto k = connectTo(board);
        QVERIFY(k);

        // One chunk of 300 bytes, so the three writes expected below are three attempts at the
        // same request.
        const QByteArray image = randomBytes(300, 13);
        QVERIFY(swdUploadFw(k.get(), image, kFlashBase, true, false));
        const QList<QByteArray> sent = board.received(COMM_BM_WRITE_FLASH);
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.at(1), sent.first());
        QCOMPARE(sent.at(2), sent.first());
        // There is a read-back for each of the three writes, including the two left unanswered. A
        // matching read-back does not make up for the lost reply: the chunk is still written
        // again.
        QCOMPARE(board.receivedCount(COMM_BM_READ_MEM), 3);
        QCOMPARE(flashAt(kFlashBase, image.size()), image);
    }

    void threeSilentAttemptsTimeOut()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        scriptProgrammer(board);
        // The first chunk is confirmed and the second meets silence three times, which makes four
        // writes. The limit of three attempts applies to a chunk, not to the whole upload.
        mWriteReplies = {1, 0, 0, 0};
        auto k = connectTo(board);
        QVERIFY(k);
        QSignalSpy status(swd(k.get()), &SwdProgrammer::fwUploadStatus);
        QSignalSpy dialog(k.get(), &BoardSession::messageDialog);

        const QByteArray image = randomBytes(700, 17);
        QVERIFY(!swdUploadFw(k.get(), image, kFlashBase, false, false));
        const QList<QByteArray> sent = board.received(COMM_BM_WRITE_FLASH);
        QCOMPARE(sent.size(), 4);
        // The second request already has the address of the second chunk, 0x08000190, and the last
        // one repeats it unchanged.
        QCOMPARE(addrOf(sent.at(1)), kFlashBase + 400);
        QCOMPARE(sent.at(3), sent.at(1));
        QCOMPARE(dialog.size(), 1);
        QCOMPARE(dialog.first(),
                 (QVariantList{QStringLiteral("SWD Upload"), QStringLiteral("Timed out"), false, false}));
        QCOMPARE(status.last(), (QVariantList{QStringLiteral("Timed out"), 0.0, false}));
        // The confirmed chunk stays in the flash; a failed upload does not undo what it has
        // written.
        QCOMPARE(flashAt(kFlashBase, 400), image.left(400));
    }

    void rebootWithoutReplyTimesOut()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        // The board receives the request but gives no answer, in contrast to the -10 row above,
        // where a reply with that code is accepted.
        board.setSilent(COMM_BM_REBOOT);
        auto k = connectTo(board);
        QVERIFY(k);
        QSignalSpy status(swd(k.get()), &SwdProgrammer::fwUploadStatus);
        QSignalSpy dialog(k.get(), &BoardSession::messageDialog);

        QVERIFY(!swd(k.get())->reboot());
        QCOMPARE(dialog.size(), 1);
        QCOMPARE(dialog.first(),
                 (QVariantList{QStringLiteral("SWD Upload"), QStringLiteral("Reboot: Timed out"), false, false}));
        // The closing status of a failed reboot carries the progress 1.0, where a failed erase or
        // upload reports 0.0.
        QCOMPARE(status.last(), (QVariantList{QStringLiteral("Reboot: Timed out"), 1.0, false}));
    }
};

// Runs the test slots under a QCoreApplication, without a GUI. The .moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSwdProgrammer)
#include "tst_swdprogrammer.moc"
