/*
 * Runs KelbInterface against a scripted board on loopback TCP and checks what it fetches after
 * connecting. A test fills a Board, script() turns it into replies of the FakeBoard, and
 * connectAndFetch() connects and waits for the load to finish; then the loaded models, the
 * requests the board saw and the files in the cache are compared. Tests for misbehaving boards
 * replace a handler after script() has run, since script() would overwrite it. Home folder,
 * settings and application data are redirected or emptied before each test, because the cache on
 * disk would otherwise carry results from one test into the next.
 */
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "legacyscriptnames.h"

#include "configparams.h"
#include "fakeboard.h"
#include "zlibbomb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

// What a board describes of itself after connect: its custom configurations
// and QML interfaces, read in chunks from a scripted board over loopback TCP,
// the board cache that saves the transfer at the next connection, and the
// package interfaces.
class TestBoardFetch : public QObject
{
    Q_OBJECT

private:
    // What the scripted board carries.
    struct Board
    {
        // The position in this list is the board index that requests carry, and the list's length
        // is the count announced in the firmware reply.
        QList<QByteArray> customBlobs;
        QByteArray qmlHw;
        QByteArray qmlApp;
        // Names the cache folder. The default 0 means that nothing is cached, so a test about the
        // cache has to set it.
        quint32 hwConfCrc = 0;
        // The whole payload, command byte included. Left empty, script() sets no reply for the
        // package request.
        QByteArray pkgReply;
        // Custom configuration indexes that never answer a chunk request.
        QList<int> silentCustom;
    };

    QTemporaryDir mHome;
    // Holds the folder behind the current test's settings. Replacing it in init() deletes the
    // previous one, so it has to live as long as the test runs.
    std::unique_ptr<QTemporaryDir> mStore;
    QString mAppData;

    // The fields are read by position, so their order and widths have to stay as they are. The two
    // QML flags and the configuration count are derived from the Board, which keeps what is
    // announced in step with what the chunk handlers can serve.
    static QByteArray fwReply(const Board &b)
    {
        KByteArray vb;
        vb.appendUint8(COMM_GET_FW_VERSION);
        vb.appendInt8(6);
        vb.appendInt8(6);
        vb.appendString(QStringLiteral("HW60"));
        // Twelve bytes of UUID. In upper case hex they name the folder of cached values that
        // cacheUsedOnReconnect() fills, so a change here needs the same change there.
        vb.append(QByteArray::fromHex("0102030405060708090a0b0c"));
        vb.appendUint8(0); // paired
        vb.appendUint8(0); // test build
        vb.appendUint8(HW_TYPE_KELB);
        vb.appendUint8(quint8(b.customBlobs.size()));
        vb.appendUint8(0); // phase filters
        vb.appendUint8(b.qmlHw.isEmpty() ? 0 : 1);
        vb.appendUint8(b.qmlApp.isEmpty() ? 0 : 1);
        vb.appendUint8(0); // NRF flags
        vb.appendString(QStringLiteral("fw"));
        vb.appendUint32(b.hwConfCrc);
        return vb;
    }

    // The total is repeated in every chunk, and the offset says where the data belongs. The index
    // is a byte array so that one function serves both layouts: one byte for a custom
    // configuration, empty for the QML interfaces, which have no index field.
    static QByteArray chunkReply(quint8 id, const QByteArray &index, qint32 total, qint32 offset,
                                 const QByteArray &data)
    {
        KByteArray vb;
        vb.appendUint8(id);
        vb.append(index);
        vb.appendInt32(total);
        vb.appendInt32(offset);
        vb.append(data);
        return vb;
    }

    // (len, offset) of a chunk request; the custom request carries its index
    // in front.
    static QPair<int, int> chunkRequest(const QByteArray &request, int *index = nullptr)
    {
        // Skips the command byte. What follows for a custom configuration is index, length,
        // offset; for QML it is length, offset. The index therefore has to be taken off even when
        // the caller does not want it, or it would be read as the first byte of the length.
        KByteArray vb(request.mid(1));
        if (request.at(0) == char(COMM_CUSTOM_CONFIG_GET_CHUNK)) {
            const int ind = vb.popFrontUint8();
            if (index) {
                *index = ind;
            }
        }
        const int len = vb.popFrontInt32();
        const int ofs = vb.popFrontInt32();
        return {len, ofs};
    }

    // Sets the normal, well-behaved replies. The handlers capture copies, so changing the Board
    // afterwards has no effect on them; a test that wants other behaviour sets its own handler or
    // silence after this call.
    static void script(FakeBoard &fake, const Board &b)
    {
        fake.setReply(COMM_GET_FW_VERSION, fwReply(b));
        fake.setHandler(COMM_CUSTOM_CONFIG_GET_CHUNK, [b](const QByteArray &req) {
            int ind = -1;
            const auto [len, ofs] = chunkRequest(req, &ind);
            if (ind < 0 || ind >= b.customBlobs.size() || b.silentCustom.contains(ind)) {
                // An empty list means no answer at all, which the interface sees as a board that
                // stays silent.
                return QList<FakeBoard::Reply>();
            }
            const QByteArray &blob = b.customBlobs.at(ind);
            // The total is the full blob size whatever part was asked for. mid() shortens the last
            // piece by itself: of 1000 bytes, a request for 400 at 810 would get 190.
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(chunkReply(
                COMM_CUSTOM_CONFIG_GET_CHUNK, QByteArray(1, char(ind)), qint32(blob.size()), ofs, blob.mid(ofs, len)))};
        });
        for (const int id : {int(COMM_QML_UI_HW_GET), int(COMM_QML_UI_APP_GET)}) {
            const QByteArray blob = id == COMM_QML_UI_HW_GET ? b.qmlHw : b.qmlApp;
            fake.setHandler(id, [blob, id](const QByteArray &req) {
                const auto [len, ofs] = chunkRequest(req);
                return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(
                    chunkReply(quint8(id), QByteArray(), qint32(blob.size()), ofs, blob.mid(ofs, len)))};
            });
        }
        // Values: each configuration's defaults.
        fake.setHandler(COMM_CUSTOM_CONFIG_GET, [b](const QByteArray &req) {
            const int ind = quint8(req.at(1));
            ConfigParams conf;
            // The definitions are unpacked on the board's side too, since the values have to be
            // written in the serialize order they contain. An unknown index or a blob that does
            // not parse gets no answer.
            if (ind >= b.customBlobs.size() || !conf.loadParamsXmlCompressed(b.customBlobs.at(ind))) {
                return QList<FakeBoard::Reply>();
            }
            KByteArray vb;
            vb.appendUint8(COMM_CUSTOM_CONFIG_GET);
            vb.appendUint8(quint8(ind));
            conf.serialize(vb);
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(vb)};
        });
        if (!b.pkgReply.isEmpty()) {
            fake.setReply(COMM_PKG, b.pkgReply);
        }
    }

    // A custom configuration's definitions as a board carries them.
    static QByteArray definition(const QString &title, double speedLimit = 25.0)
    {
        ConfigParams params;
        ConfigParam name;
        // This entry carries no value, just the configuration's name in longName. It is left out
        // of the serialize order below, so it takes no room in the values a board sends.
        name.type = ConfigParam::TypeNone;
        name.longName = title;
        params.addParam(QStringLiteral("hw_name"), name);
        ConfigParam p;
        p.type = ConfigParam::TypeDouble;
        p.longName = QStringLiteral("Speed limit");
        // The default lives inside the definitions, so a model that has loaded nothing else reads
        // 25.0 unless the caller asked for another limit.
        p.valDouble = speedLimit;
        p.maxDouble = 100.0;
        p.vTx = TX_SCALED32;
        p.vTxDoubleScale = 1000.0;
        params.addParam(QStringLiteral("speed_limit"), p);
        params.setSerializeOrder({QStringLiteral("speed_limit")});
        return params.getParamsXmlCompressed();
    }

    // The same definitions stored uncompressed in a blob of exactly size
    // bytes: one stored zlib block costs 15 bytes with the length word.
    static QByteArray definitionOfSize(const QString &title, int size)
    {
        QByteArray xml = qUncompress(definition(title));
        // The 15 bytes are 4 for Qt's length word, 2 for the zlib header, 5 for the stored block's
        // header and 4 for the checksum. A size of 700 thus pads the XML to 685 bytes. The size
        // must be at least 15 more than the XML itself, otherwise there is nothing to pad and the
        // blob comes out larger than asked.
        xml.append(QByteArray(size - 15 - xml.size(), ' '));
        return qCompress(xml, 0);
    }

    // A QML interface in a blob of exactly size bytes.
    static QByteArray qmlOfSize(int size)
    {
        QByteArray text = "import QtQuick 2.0\nItem {}\n";
        // Trailing blanks keep the text valid QML while filling it up: for 1000 bytes the text
        // becomes 985 long. Compression level 0 keeps them from shrinking again.
        text.append(QByteArray(size - 15 - text.size(), ' '));
        return qCompress(text, 0);
    }

    QString cacheFolder(quint32 crc) const { return mAppData + QStringLiteral("/hw_cache/") + QString::number(crc); }

    static std::unique_ptr<KelbInterface> makeKelb()
    {
        auto k = std::make_unique<KelbInterface>();
        k->setSkipTestNotice(true);
        return k;
    }

    // Connects and waits for the whole fetch.
    static bool connectAndFetch(KelbInterface &k, FakeBoard &fake, int timeoutMs = 15000)
    {
        // The spy has to exist before the connect, so that no early signal is missed. The count is
        // looked at as well because wait() reports just signals that arrive while it is waiting.
        QSignalSpy done(&k, &KelbInterface::customConfigLoadDone);
        k.connectTcp(QStringLiteral("127.0.0.1"), fake.port());
        return done.wait(timeoutMs) || done.count() > 0;
    }

    // Picks one argument out of each recorded signal: 0 for a status message, 1 for the text of a
    // message dialog.
    static QStringList texts(const QSignalSpy &spy, int arg = 0)
    {
        QStringList out;
        for (const auto &args : spy) {
            out.append(args.at(arg).toString());
        }
        return out;
    }

    // The process's peak resident memory in bytes, from a mark set by
    // resetPeakMemory; -1 where the kernel offers neither.
    static qint64 peakMemory()
    {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly)) {
            return -1;
        }
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                // The kernel writes the value in kB. A line "VmHWM: 51200 kB" leaves "51200 kB"
                // after the label is cut off, then 51200, which times 1024 gives 52428800 bytes.
                return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
            }
        }
        return -1;
    }

    static bool resetPeakMemory()
    {
        // Writing 5 makes Linux set the peak back to the memory in use now. Without it the peak
        // would include whatever earlier tests needed. False means that the figures cannot be
        // compared.
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
    }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void writeFile(const QString &path, const QByteArray &data)
    {
        // The cache folders do not exist yet when a test plants a file, so the path is made first.
        // The function returns void because QVERIFY leaves it with a plain return.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        // Has to happen before the first lookup of a standard path, so that settings and cache end
        // up in the temporary home and not in that of the user running the tests.
        qputenv("HOME", mHome.path().toLocal8Bit());
        // Registered so that signals with this type can be queued and recorded by spies.
        qRegisterMetaType<FW_RX_PARAMS>();
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        mAppData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Guards the next statement: the folder is deleted recursively, and if the redirected home
        // had not taken effect that would be the user's real data.
        QVERIFY(mAppData.startsWith(mHome.path()));
        // An empty folder at the start means that cache files found later were written by the test
        // or by the interface under test.
        QDir(mAppData).removeRecursively();
    }

    // A transfer of 1000 bytes: a first request of 10 bytes, then at most
    // 400 at a time; the model is built, named and asked for its values.
    void chunksModelsAndValues()
    {
        Board b;
        b.customBlobs = {definition(QStringLiteral("Lights"))};
        b.qmlHw = qmlOfSize(1000);
        QCOMPARE(b.qmlHw.size(), 1000);
        FakeBoard fake;
        QVERIFY(fake.listen());
        script(fake, b);

        auto k = makeKelb();
        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        QSignalSpy qmlDone(k.get(), &KelbInterface::qmlLoadDone);
        QVERIFY(connectAndFetch(*k, fake));

        QList<QPair<int, int>> requests;
        for (const QByteArray &req : fake.received(COMM_QML_UI_HW_GET)) {
            requests.append(chunkRequest(req));
        }
        // The pairs are length and offset. After the first 10 bytes the offsets run 10, 410, 810,
        // and the last request asks for just the 1000 - 810 = 190 bytes left, not for another 400.
        const QList<QPair<int, int>> expected = {{10, 0}, {400, 10}, {400, 410}, {190, 810}};
        QCOMPARE(requests, expected);
        QVERIFY(k->qmlHwLoaded());
        QCOMPARE(k->qmlHw().toUtf8(), qUncompress(b.qmlHw));
        for (const QByteArray &req : fake.received(COMM_CUSTOM_CONFIG_GET_CHUNK)) {
            int ind = -1;
            chunkRequest(req, &ind);
            QCOMPARE(ind, 0);
        }

        QVERIFY(k->customConfigsLoaded());
        QVERIFY(k->customConfigRxDone());
        QCOMPARE(k->customConfigNum(), 1);
        QVERIFY(k->customConfig(0));
        QCOMPARE(k->customConfig(0)->getLongName(QStringLiteral("hw_name")), QStringLiteral("Lights"));
        QVERIFY(texts(status).contains(QStringLiteral("Got Lights")));
        // 5d is the command byte and 00 the configuration index. This request may go out after the
        // load is reported as done, so it is waited for.
        QTRY_VERIFY(fake.received(COMM_CUSTOM_CONFIG_GET).contains(QByteArray::fromHex("5d00")));
        // Not waited for separately: the QML has to be finished by the time the custom
        // configurations are.
        QCOMPARE(qmlDone.count(), 1);
    }

    // Everything read from the board lands in hw_cache/<crc>; the next
    // connection takes it from there without a transfer. Cached values are
    // loaded before the board's own arrive, and a disconnect forgets it all.
    void cacheUsedOnReconnect()
    {
        Board b;
        // Larger than 2147483647 on purpose. Printed as a signed number it would give a folder
        // called -1294967296, so this catches a checksum that lost its unsigned type.
        b.hwConfCrc = 3000000000u;
        b.customBlobs = {definition(QStringLiteral("Lights")), definition(QStringLiteral("Horn"))};
        b.qmlHw = qCompress(QByteArray("import QtQuick 2.0\nItem { id: hw }\n"));
        b.qmlApp = qCompress(QByteArray("import QtQuick 2.0\nItem { id: app }\n"));
        FakeBoard fake;
        QVERIFY(fake.listen());
        script(fake, b);
        // No values from the board: what the models hold comes from the cache.
        fake.setSilent(COMM_CUSTOM_CONFIG_GET);

        auto k = makeKelb();
        QSignalSpy qmlDone(k.get(), &KelbInterface::qmlLoadDone);
        QVERIFY(connectAndFetch(*k, fake));
        QCOMPARE(qmlDone.count(), 1);
        QCOMPARE(k->qmlHw(), QStringLiteral("import QtQuick 2.0\nItem { id: hw }\n"));
        QVERIFY(k->qmlAppLoaded());
        QCOMPARE(k->qmlAppCount(), 1);
        QCOMPARE(k->qmlAppAt(0), QStringLiteral("import QtQuick 2.0\nItem { id: app }\n"));
        QVERIFY(k->qmlAppAt(1).isEmpty());

        const QString folder = cacheFolder(b.hwConfCrc);
        // The cache holds the compressed blobs exactly as received, not the unpacked text, so a
        // cached copy goes through the same unpacking as a fresh one.
        QCOMPARE(readFile(folder + QStringLiteral("/conf_custom_0.bin")), b.customBlobs.at(0));
        QCOMPARE(readFile(folder + QStringLiteral("/conf_custom_1.bin")), b.customBlobs.at(1));
        QCOMPARE(readFile(folder + QStringLiteral("/qml_hw.bin")), b.qmlHw);
        QCOMPARE(readFile(folder + QStringLiteral("/qml_app.bin")), b.qmlApp);

        // Values cached for this board's UUID by an earlier session.
        ConfigParams values;
        // 61.0 differs from the default of 25.0 in the board's definitions, and the board sends no
        // values, so finding 61.0 later proves that this file was read.
        QVERIFY(values.loadParamsXmlCompressed(definition(QStringLiteral("Horn"), 61.0)));
        const QString valuesPath = mAppData + QStringLiteral("/conf_cache/0102030405060708090A0B0C/custom_1.xml");
        QVERIFY(QDir().mkpath(QFileInfo(valuesPath).path()));
        QVERIFY(values.saveXml(valuesPath, QStringLiteral("CustomConfiguration")));

        k->disconnectPort();
        // Everything fetched has to be gone at once, or the next board would be shown with the
        // configurations and pages of this one.
        QVERIFY(!k->customConfigsLoaded());
        QVERIFY(!k->customConfigRxDone());
        QVERIFY(!k->qmlHwLoaded());
        QVERIFY(k->qmlHw().isEmpty());
        QCOMPARE(k->qmlAppCount(), 0);
        QVERIFY(!k->customConfig(0));

        // From here on the counts and the new status spy cover the second connection alone; the
        // transfers of the first would hide a missing cache hit.
        fake.clearReceived();
        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        QVERIFY(connectAndFetch(*k, fake));
        QCOMPARE(fake.receivedCount(COMM_CUSTOM_CONFIG_GET_CHUNK), 0);
        QCOMPARE(fake.receivedCount(COMM_QML_UI_HW_GET), 0);
        QCOMPARE(fake.receivedCount(COMM_QML_UI_APP_GET), 0);
        const QStringList got = texts(status);
        QVERIFY(got.contains(QStringLiteral("Got cached Lights")));
        QVERIFY(got.contains(QStringLiteral("Got cached Horn")));
        QVERIFY(got.contains(QStringLiteral("Got cached qmlui HW")));
        QVERIFY(got.contains(QStringLiteral("Got cached qmlui App")));
        QVERIFY(got.contains(QStringLiteral("Loaded Cached Custom Config")));
        QCOMPARE(k->customConfigNum(), 2);
        QCOMPARE(k->customConfig(1)->getParamDouble(QStringLiteral("speed_limit")), 61.0);
        QCOMPARE(k->qmlHw(), QStringLiteral("import QtQuick 2.0\nItem { id: hw }\n"));
        // Cached values are a first filling. The board still gets asked for its own, for both
        // configurations.
        QTRY_VERIFY(fake.received(COMM_CUSTOM_CONFIG_GET).contains(QByteArray::fromHex("5d00")));
        QTRY_VERIFY(fake.received(COMM_CUSTOM_CONFIG_GET).contains(QByteArray::fromHex("5d01")));
    }

    // A cached interface that does not decode, or fails the check, is
    // deleted and read from the board again; the fresh copy replaces it.
    void corruptCachedQml_data()
    {
        QTest::addColumn<QByteArray>("cached");
        QTest::addColumn<bool>("warns");

        // The length is given because the text contains a NUL: without it the constructor would
        // stop there and leave a valid "Item {}".
        QTest::newRow("NUL in the text") << qCompress(QByteArray("Item {}\0", 8)) << true;
        QTest::newRow("only white space") << qCompress(QByteArray(" \n\t ")) << true;
        QTest::newRow("invalid UTF-8") << qCompress(QByteArray("Item { \xff\xfe }")) << true;
        // Fails at unpacking and so never reaches the check of the text, which is why no warning
        // is expected for it.
        QTest::newRow("not compressed") << QByteArray("import QtQuick 2.0") << false;
    }

    void corruptCachedQml()
    {
        QFETCH(QByteArray, cached);
        QFETCH(bool, warns);

        Board b;
        b.hwConfCrc = 77;
        b.qmlHw = qCompress(QByteArray("Item { id: fresh }"));
        FakeBoard fake;
        QVERIFY(fake.listen());
        script(fake, b);
        const QString path = cacheFolder(b.hwConfCrc) + QStringLiteral("/qml_hw.bin");
        // Planted before the connect, in the folder named by the checksum the board will report,
        // so the interface finds it and does not start with a transfer.
        writeFile(path, cached);

        auto k = makeKelb();
        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        if (warns) {
            // An announced message that does not come fails the test, so this also asserts that
            // the warning is given.
            QTest::ignoreMessage(QtWarningMsg, "Cached QML seems invalid, reloading...");
        }
        QVERIFY(connectAndFetch(*k, fake));

        QVERIFY(texts(status).contains(QStringLiteral("Cached qmlui HW unreadable, reading it again")));
        QVERIFY(fake.receivedCount(COMM_QML_UI_HW_GET) > 0);
        QVERIFY(k->qmlHwLoaded());
        QCOMPARE(k->qmlHw(), QStringLiteral("Item { id: fresh }"));
        // The bad copy must be replaced on disk as well, otherwise the next connection would
        // stumble over it again.
        QCOMPARE(readFile(path), b.qmlHw);
    }

    // Checked cached data against unchecked fresh data, and blobs whose
    // announced size is refused before anything is allocated.
    void qmlFromCompressedRules_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("ok");

        const QByteArray invalidUtf8 = qCompress(QByteArray("Item { \xff }"));
        QTest::newRow("valid, checked") << qCompress(QByteArray("Item {}")) << true << true;
        // The same blob appears twice with different outcomes. Fresh data from the board is taken
        // as it is; the check applies to cached copies, where a refusal leads to reading it again.
        QTest::newRow("invalid UTF-8, fresh") << invalidUtf8 << false << true;
        QTest::newRow("invalid UTF-8, cached") << invalidUtf8 << true << false;
        QTest::newRow("NUL, fresh") << qCompress(QByteArray("a\0b", 3)) << false << true;
        QTest::newRow("empty") << QByteArray() << false << false;
        QByteArray huge = qCompress(QByteArray("Item {}"));
        // The first four bytes are the unpacked length, most significant first. Setting the top
        // one turns 7 into 0x7f000007, which is 2130706439 bytes, while the stream behind it still
        // unpacks to 7.
        huge[0] = char(0x7f);
        QTest::newRow("announces 2 GB") << huge << false << false;
        // Here the announced length is true, 20971520 bytes, and the refusal comes from the bound
        // and not from a mismatch.
        QTest::newRow("bomb past the bound") << qCompress(QByteArray(20 * 1024 * 1024, 'x')) << false << false;
        QTest::newRow("cut off stream") << qCompress(QByteArray(5000, 'y')).left(20) << false << false;
    }

    void qmlFromCompressedRules()
    {
        QFETCH(QByteArray, blob);
        QFETCH(bool, check);
        QFETCH(bool, ok);

        if (check && !ok) {
            QTest::ignoreMessage(QtWarningMsg, "Cached QML seems invalid, reloading...");
        }
        QString out = QStringLiteral("untouched");
        QCOMPARE(qmlFromCompressed(blob, &out, check), ok);
        if (!ok) {
            // On failure the caller's string must keep its old content, so a caller may pass one
            // that is already in use.
            QCOMPARE(out, QStringLiteral("untouched"));
        } else {
            QCOMPARE(out.toUtf8().isEmpty(), false);
        }
    }

    // A board answering its custom configuration with a megabyte that
    // unpacks to a gigabyte while announcing a few kilobytes: refused with
    // the reason, the process staying far from the gigabyte on the way.
    void customConfigBombRefused()
    {
        Board b;
        b.customBlobs = {ZlibBomb::qtBlob(qint64(1) << 30, 4096)};
        // The blob has to pass the limit on the transferred length, otherwise the test would end
        // with that refusal and never reach the unpacking.
        QVERIFY(b.customBlobs.first().size() <= KelbInterface::kMaxCustomConfigLen);
        FakeBoard fake;
        QVERIFY(fake.listen());
        script(fake, b);
        fake.setSilent(COMM_CUSTOM_CONFIG_GET);
        // A board may send more than asked; large chunks keep the transfer short.
        const QByteArray bomb = b.customBlobs.first();
        fake.setHandler(COMM_CUSTOM_CONFIG_GET_CHUNK, [bomb](const QByteArray &req) {
            const int ofs = chunkRequest(req).second;
            // Sends up to 9000 bytes whatever length was asked for. A megabyte then takes about
            // 117 round trips; at 400 bytes each it would be more than 2600.
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(chunkReply(
                COMM_CUSTOM_CONFIG_GET_CHUNK, QByteArray(1, 0), qint32(bomb.size()), ofs, bomb.mid(ofs, 9000)))};
        });

        auto k = makeKelb();
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        // Taken after the blob has been built, so that the memory for making it does not count
        // towards the interface.
        const bool measured = resetPeakMemory();
        const qint64 before = peakMemory();
        QVERIFY(connectAndFetch(*k, fake, 60000));
        const qint64 peak = peakMemory();

        QVERIFY(texts(dialogs, 1)
                    .contains(QStringLiteral("Could not load custom config 0 from hardware: Compressed "
                                             "data too large: it unpacks to more than 16777216 bytes")));
        QVERIFY(!k->customConfigsLoaded());
        QVERIFY(!k->customConfig(0));
        QVERIFY(!QFile::exists(cacheFolder(b.hwConfCrc) + QStringLiteral("/conf_custom_0.bin")));
        if (measured && before > 0) {
            // Unpacking may use up to the bound of 16777216 bytes plus working copies. 100 MiB
            // leaves room for that and is still less than a tenth of the gigabyte the blob would
            // unpack to.
            QVERIFY2(peak - before < 100 * 1024 * 1024,
                     qPrintable(QStringLiteral("peak grew by %1 bytes").arg(peak - before)));
        }
    }

    // hwConfCrc 0: no cache folder; every connection reads from the board.
    void noCacheWithoutCrc()
    {
        Board b;
        b.customBlobs = {definition(QStringLiteral("Lights"))};
        b.qmlHw = qCompress(QByteArray("Item {}"));
        FakeBoard fake;
        QVERIFY(fake.listen());
        script(fake, b);

        auto k = makeKelb();
        for (int round = 0; round < 2; round++) {
            // Each round counts for itself; without this the requests of the first connection
            // would satisfy the checks of the second.
            fake.clearReceived();
            QVERIFY(connectAndFetch(*k, fake));
            QVERIFY(fake.receivedCount(COMM_CUSTOM_CONFIG_GET_CHUNK) > 0);
            QVERIFY(fake.receivedCount(COMM_QML_UI_HW_GET) > 0);
            QVERIFY(k->qmlHwLoaded());
            k->disconnectPort();
        }
        // The folder itself must be missing: an entry under "0" would be shared by all boards that
        // report no checksum.
        QVERIFY(!QDir(mAppData + QStringLiteral("/hw_cache")).exists());
    }

    // The skip flag and the load-QML setting leave their transfers out, yet
    // both completion signals come.
    void flagsSkipTransfers()
    {
        Board b;
        b.customBlobs = {definition(QStringLiteral("Lights"))};
        b.qmlHw = qCompress(QByteArray("Item {}"));
        b.qmlApp = qCompress(QByteArray("Item {}"));
        FakeBoard fake;
        QVERIFY(fake.listen());
        script(fake, b);

        auto k = makeKelb();
        // Both switches have to be set before the connect, since the fetch that follows it is what
        // they act on.
        k->setSkipCustomConfigs(true);
        k->setLoadQmlUiOnConnect(false);
        QSignalSpy qmlDone(k.get(), &KelbInterface::qmlLoadDone);
        QVERIFY(connectAndFetch(*k, fake));
        QCOMPARE(qmlDone.count(), 1);
        QVERIFY(k->customConfigRxDone());
        // Stays 0 although the firmware reply announced one configuration, so no model slots are
        // made for a skipped transfer.
        QCOMPARE(k->customConfigNum(), 0);
        QVERIFY(!k->qmlHwLoaded());
        QCOMPARE(k->qmlAppCount(), 0);
        QCOMPARE(fake.receivedCount(COMM_CUSTOM_CONFIG_GET_CHUNK), 0);
        QCOMPARE(fake.receivedCount(COMM_QML_UI_HW_GET), 0);
        QCOMPARE(fake.receivedCount(COMM_QML_UI_APP_GET), 0);
        QCOMPARE(fake.receivedCount(COMM_PKG), 0);
        QCOMPARE(fake.receivedCount(COMM_CUSTOM_CONFIG_GET), 0);
    }

    // Chunks a board should not have sent: a repeat is appended once, a
    // chunk for another configuration or past a gap is dropped.
    void strayChunksDropped()
    {
        Board b;
        b.customBlobs = {definitionOfSize(QStringLiteral("Lights"), 700)};
        // Stored without compression, the text keeps its 3000 bytes and needs many chunks.
        // Compressed, the repeated letter would shrink so far that there would be little to
        // repeat.
        b.qmlHw = qCompress(QByteArray(3000, 'q'), 0);
        FakeBoard fake;
        QVERIFY(fake.listen());
        script(fake, b);

        const QByteArray custom = b.customBlobs.first();
        fake.setHandler(COMM_CUSTOM_CONFIG_GET_CHUNK, [custom](const QByteArray &req) {
            const auto [len, ofs] = chunkRequest(req);
            const qint32 total = qint32(custom.size());
            auto reply = [total](const QByteArray &ind, qint32 at, const QByteArray &data) {
                return FakeBoard::Reply::payload(chunkReply(COMM_CUSTOM_CONFIG_GET_CHUNK, ind, total, at, data));
            };
            // The wrong chunks come before the right one, so taking the first reply that arrives
            // would spoil the blob. For a request of 400 bytes at offset 10, the second reply
            // claims offset 410 and would leave a hole from 10 to 409. The last one, at offset 0,
            // has to be recognized as already received.
            return QList<FakeBoard::Reply>{
                reply(QByteArray(1, 1), ofs, QByteArray(len, 'X')),       // another configuration
                reply(QByteArray(1, 0), ofs + len, QByteArray(len, 'G')), // past a gap
                reply(QByteArray(1, 0), ofs, custom.mid(ofs, len)),
                reply(QByteArray(1, 0), 0, custom.left(len)), // an old chunk again
            };
        });
        const QByteArray qml = b.qmlHw;
        fake.setHandler(COMM_QML_UI_HW_GET, [qml](const QByteArray &req) {
            const auto [len, ofs] = chunkRequest(req);
            const QByteArray r
                = chunkReply(COMM_QML_UI_HW_GET, QByteArray(), qint32(qml.size()), ofs, qml.mid(ofs, len));
            // The second copy arrives when the offset has already moved past it. Appending it
            // would lengthen the blob and the text would no longer match.
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(r), FakeBoard::Reply::payload(r)};
        });

        auto k = makeKelb();
        QVERIFY(connectAndFetch(*k, fake, 30000));
        QVERIFY(k->customConfigsLoaded());
        QVERIFY(k->customConfig(0));
        QCOMPARE(k->customConfig(0)->getLongName(QStringLiteral("hw_name")), QStringLiteral("Lights"));
        QVERIFY(k->qmlHwLoaded());
        QCOMPARE(k->qmlHw(), QString(3000, QLatin1Char('q')));
    }

    // A board that announces too much, or that answers without ever moving
    // the transfer on, ends with the dialog instead of a loop.
    void customTransferFails_data()
    {
        QTest::addColumn<qint32>("total");
        QTest::addColumn<bool>("advances");

        // One byte over the limit, to pin down the edge. Its chunks do advance, so the announced
        // size is the reason for the failure.
        QTest::newRow("announces more than allowed") << qint32(KelbInterface::kMaxCustomConfigLen + 1) << true;
        QTest::newRow("never moves on") << qint32(500) << false;
    }

    void customTransferFails()
    {
        QFETCH(qint32, total);
        QFETCH(bool, advances);

        Board b;
        b.customBlobs = {definition(QStringLiteral("Lights"))};
        FakeBoard fake;
        QVERIFY(fake.listen());
        script(fake, b);
        fake.setHandler(COMM_CUSTOM_CONFIG_GET_CHUNK, [total, advances](const QByteArray &req) {
            const auto [len, ofs] = chunkRequest(req);
            // Without advances the offset is 0 whatever was requested. The first chunk is still
            // right, but a request at offset 10 gets one labelled 0 again, so the transfer cannot
            // reach its 500 bytes.
            const qint32 at = advances || ofs == 0 ? ofs : 0;
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(
                chunkReply(COMM_CUSTOM_CONFIG_GET_CHUNK, QByteArray(1, 0), total, at, QByteArray(len, 'z')))};
        });

        auto k = makeKelb();
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        QVERIFY(connectAndFetch(*k, fake));
        QVERIFY(texts(dialogs, 1).contains(QStringLiteral("Could not read custom config from hardware")));
        QVERIFY(!k->customConfigsLoaded());
        QVERIFY(!k->customConfig(0));
        // Bounds the number of attempts, so that a retry loop shows up as a failure even if it
        // ends within the time limit.
        QVERIFY(fake.receivedCount(COMM_CUSTOM_CONFIG_GET_CHUNK) <= 10);
    }

    // A configuration whose first chunk goes unanswered keeps its place
    // empty, so the next one is still found under its own board index.
    void skippedIndexKeepsPlace()
    {
        Board b;
        b.customBlobs = {definition(QStringLiteral("Lights")), definition(QStringLiteral("Horn"))};
        b.silentCustom = {0};
        FakeBoard fake;
        QVERIFY(fake.listen());
        script(fake, b);

        auto k = makeKelb();
        QSignalSpy values(k->commands(), &Commands::customConfigRx);
        // Allows more time than usual because the first configuration has to run into its time-out
        // before the second is read.
        QVERIFY(connectAndFetch(*k, fake, 20000));

        int firstIndex = -1;
        chunkRequest(fake.received(COMM_CUSTOM_CONFIG_GET_CHUNK).first(), &firstIndex);
        // Shows that index 0 really was tried and then given up, rather than left out from the
        // start.
        QCOMPARE(firstIndex, 0);
        QVERIFY(k->customConfigsLoaded());
        // Counts places and not loaded models: it stays 2 with the first one null, so code that
        // walks the configurations has to expect null entries.
        QCOMPARE(k->customConfigNum(), 2);
        QVERIFY(!k->customConfig(0));
        QVERIFY(k->customConfig(1));
        QCOMPARE(k->customConfig(1)->getLongName(QStringLiteral("hw_name")), QStringLiteral("Horn"));
        QTRY_VERIFY(!values.isEmpty());
        for (const QByteArray &req : fake.received(COMM_CUSTOM_CONFIG_GET)) {
            // Values are asked for by board index. Had the empty place been closed up, Horn would
            // be requested as 0 and its values would come from Lights.
            QCOMPARE(req, QByteArray::fromHex("5d01"));
        }

        // The model's own requests also go to its board index. A request
        // still waiting for its reply holds the next one back, so ask again
        // until one goes out.
        ConfigParams *horn = k->customConfig(1);
        QTRY_VERIFY([&]() {
            emit horn->updateRequestDefault();
            return fake.received(COMM_CUSTOM_CONFIG_GET_DEFAULT).contains(QByteArray::fromHex("5e01"));
        }());
    }

    // Package interfaces: cached copies are taken when valid, the others
    // read from the board and cached under their checksum and length.
    void packageInterfaces_data()
    {
        QTest::addColumn<QVariantList>("packages");
        QTest::addColumn<QStringList>("cached");   // labels of packages with a valid cache file
        QTest::addColumn<QStringList>("readable"); // labels the board serves
        QTest::addColumn<QStringList>("read");     // names asked of the board
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("status");

        // The label is the name in upper case, which lets the test tell whether the interface uses
        // the name, to ask the board, or the label, to show it.
        auto pkg = [](const QString &name, bool hasQml, int crc, int len) {
            return QVariant(QVariantMap{{QStringLiteral("name"), name},
                                        {QStringLiteral("label"), name.toUpper()},
                                        {QStringLiteral("hasQml"), hasQml},
                                        {QStringLiteral("qmlCrc"), crc},
                                        {QStringLiteral("qmlLen"), len}});
        };
        // Package x has no QML and must drop out without being read or counted, which is why the
        // status speaks of 2 packages out of 3.
        const QVariantList two = {pkg(QStringLiteral("a"), true, 26, 900), pkg(QStringLiteral("x"), false, 1, 1),
                                  pkg(QStringLiteral("b"), true, 0x1234, 50)};
        QTest::newRow("one cached, one read")
            << two << QStringList{QStringLiteral("A")} << QStringList{QStringLiteral("A"), QStringLiteral("B")}
            << QStringList{QStringLiteral("b")} << QStringList{QStringLiteral("A"), QStringLiteral("B")}
            << QStringLiteral("Got the QML of 2 packages");
        const QVariantList three = {pkg(QStringLiteral("a"), true, 26, 900), pkg(QStringLiteral("b"), true, 27, 900),
                                    pkg(QStringLiteral("c"), true, 28, 900)};
        // One failure must not end the loop: b and c are still read after a, and the status names
        // the missing package by its label.
        QTest::newRow("one of three unreadable")
            << three << QStringList() << QStringList{QStringLiteral("B"), QStringLiteral("C")}
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
            << QStringList{QStringLiteral("B"), QStringLiteral("C")} << QStringLiteral("Could not read the QML of A");
        // With a single interface the text already read by the ordinary app request is used, so no
        // package is asked for. An empty status means that the message is not checked.
        QTest::newRow("exactly one with QML")
            << QVariantList{pkg(QStringLiteral("a"), true, 26, 900), pkg(QStringLiteral("x"), false, 1, 1)}
            << QStringList() << QStringList{QStringLiteral("A")} << QStringList() << QStringList{QStringLiteral("A")}
            << QString();
    }

    // A board without a package table names no package: its page's own tab
    // title, read from the text, names it; control characters become
    // blanks; no title, no name.
    // A package this program installed there under its name keeps it, for
    // that text only, before any title its page gives itself.
    void unlistedPackageNamedByItsTabTitle_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QByteArray>("installedQml");
        QTest::addColumn<QString>("installedName");
        QTest::addColumn<QString>("name");
        QTest::newRow("title") << QByteArray("Item { property string tabTitle: \"UX Test\" }") << QByteArray()
                               << QString() << "UX Test";
        // Just the escape character is replaced by a blank. The printable rest of the sequence
        // stays, which gives "UX [2J Test".
        QTest::newRow("escape in it") << QByteArray("Item { property string tabTitle: \"UX\x1b[2J Test\" }")
                                      << QByteArray() << QString() << "UX [2J Test";
        QTest::newRow("no title") << QByteArray("Item { id: app }") << QByteArray() << QString() << QString();
        QTest::newRow("installed by name")
            << QByteArray("Item { id: app }") << QByteArray("Item { id: app }") << "Lights"
            << "Lights";
        QTest::newRow("installed name with an escape")
            << QByteArray("Item { id: app }") << QByteArray("Item { id: app }") << "Li\x1b[2Jghts"
            << "Li [2Jghts";
        QTest::newRow("the installed name before the title")
            << QByteArray("Item { property string tabTitle: \"UX Test\" }")
            << QByteArray("Item { property string tabTitle: \"UX Test\" }") << "Lights"
            << "Lights";
        // The remembered name belongs to the text it was stored with. The board now carries
        // another one without a title, so the page ends up with no name instead of an outdated
        // one.
        QTest::newRow("another text since")
            << QByteArray("Item { id: other }") << QByteArray("Item { id: app }") << "Lights" << QString();
    }

    void unlistedPackageNamedByItsTabTitle()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QByteArray, installedQml);
        QFETCH(QString, installedName);
        QFETCH(QString, name);
        if (!installedName.isEmpty()) {
            // Stored before the connect, as an earlier installation would have left it.
            LegacyScriptNames::remember(QByteArray(), QString::fromUtf8(installedQml), installedName);
        }
        Board b;
        b.qmlApp = qCompress(qml);
        FakeBoard fake;
        QVERIFY(fake.listen());
        script(fake, b);
        auto k = makeKelb();
        QVERIFY(connectAndFetch(*k, fake));
        QCOMPARE(k->qmlAppCount(), 1);
        QCOMPARE(k->qmlAppName(0), name);
    }

    void packageInterfaces()
    {
        QFETCH(QVariantList, packages);
        QFETCH(QStringList, cached);
        QFETCH(QStringList, readable);
        QFETCH(QStringList, read);
        QFETCH(QStringList, names);
        QFETCH(QString, status);

        Board b;
        b.hwConfCrc = 99;
        b.qmlApp = qCompress(QByteArray("Item { id: app }"));
        b.pkgReply = QByteArray::fromHex("a600");
        FakeBoard fake;
        QVERIFY(fake.listen());
        script(fake, b);

        // Stand-in for the code loader: a blob is "OK:" and its text.
        QStringList asked;
        KelbInterface::PackageQmlSource source;
        source.decodePkgInfo = [packages](const QByteArray &reply) {
            // The decoder gets the reply without its command byte: a600 arrives as the single byte
            // 00. Anything else yields an empty map, and the test fails for want of packages.
            return reply == QByteArray(1, 0) ? QVariantMap{{QStringLiteral("packages"), packages}} : QVariantMap();
        };
        source.readPkgQml = [&asked, readable](const QString &name) {
            asked.append(name);
            // "bad" lacks the OK: mark, so the decoding below turns it into an empty text, which
            // is how an unreadable package shows itself.
            return readable.contains(name.toUpper()) ? "OK:qml of " + name.toUtf8() : QByteArray("bad");
        };
        source.qmlFromPkgData = [](const QByteArray &blob) {
            return blob.startsWith("OK:") ? QString::fromUtf8(blob.mid(3)) : QString();
        };

        const QString folder = cacheFolder(b.hwConfCrc);
        for (const QVariant &p : packages) {
            const QVariantMap m = p.toMap();
            if (cached.contains(m.value(QStringLiteral("label")).toString())) {
                // The file name is built here independently of the interface: checksum as at least
                // four hex digits, then the length in decimal. Checksum 26 and length 900 give
                // qml_pkg_001a_900.bin. Changing the scheme makes existing caches useless.
                writeFile(QStringLiteral("%1/qml_pkg_%2_%3.bin")
                              .arg(folder,
                                   QString::number(m.value(QStringLiteral("qmlCrc")).toInt(), 16)
                                       .rightJustified(4, QLatin1Char('0')))
                              .arg(m.value(QStringLiteral("qmlLen")).toInt()),
                          "OK:qml of " + m.value(QStringLiteral("name")).toByteArray());
            }
        }

        auto k = makeKelb();
        k->setPackageQmlSource(source);
        QSignalSpy statusSpy(k.get(), &KelbInterface::statusMessage);
        QVERIFY(connectAndFetch(*k, fake));
        QCOMPARE(fake.received(COMM_PKG).first(), QByteArray::fromHex("a600"));

        // Compares the order too: packages are asked for in table order, and one with a valid
        // cache file is not asked for.
        QCOMPARE(asked, read);
        QCOMPARE(k->qmlAppLoaded(), true);
        if (names.size() > 1) {
            QCOMPARE(k->qmlAppCount(), names.size());
            for (int i = 0; i < names.size(); i++) {
                QCOMPARE(k->qmlAppName(i), names.at(i));
                // Text and name have to stay paired by index. After an unreadable first package,
                // index 0 must give B with the text of b.
                QCOMPARE(k->qmlAppAt(i), QStringLiteral("qml of ") + names.at(i).toLower());
            }
            QCOMPARE(k->qmlApp(), k->qmlAppAt(0));
        } else {
            QCOMPARE(k->qmlAppCount(), 1);
            QCOMPARE(k->qmlAppName(0), names.first());
            // This text came through the app request; one from the package source would read "qml
            // of a". The package table contributes the name alone.
            QCOMPARE(k->qmlAppAt(0), QStringLiteral("Item { id: app }"));
        }
        if (!status.isEmpty()) {
            QVERIFY(texts(statusSpy).contains(status));
        }
        if (QTest::currentDataTag() == QByteArrayLiteral("one cached, one read")) {
            // The copy already cached has to survive, and the one just read is stored undecoded,
            // with its mark, under its own checksum and length.
            QVERIFY(QFile::exists(folder + QStringLiteral("/qml_pkg_001a_900.bin")));
            QCOMPARE(readFile(folder + QStringLiteral("/qml_pkg_1234_50.bin")), QByteArray("OK:qml of b"));
        }
    }
};

// Unlike the Bluetooth tests this one runs with the full application object that QTEST_MAIN picks
// for the linked Qt modules.
QTEST_MAIN(TestBoardFetch)
#include "tst_boardfetch.moc"
