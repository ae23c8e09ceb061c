/*
 * Sends raw command packets to a simulated controller through SimRig and checks the exact bytes
 * that come back. Small static helpers build images and requests, and writeImage and readPayload
 * use them to move whole areas in chunks. Test bodies create their own SimRig after init has
 * emptied the data folder, so stored state carries over only where a test restarts the rig or
 * plants a file itself. Saving is delayed, so the file checks either restart the rig or poll with
 * the QTRY macros. A refused write is answered with a zero flag, while a refused read gets no
 * reply.
 */
#include "fileutil.h"
#include "simrig.h"

#include <QtTest/QtTest>

// The script and QML areas of the simulated controller: which images count,
// the limits of writes and chunked reads, the custom configuration a script
// carries, and the files that keep both areas from one run to the next.
class TestVirtualKelbStorage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    // Set once by initTestCase and deleted with all its contents by init, so it must never point
    // outside mHome.
    QString mDataDir;

    // Layout: payload length in 4 bytes, CRC in 2, flags in 2, then the payload. The CRC covers
    // flags and payload but not the length, and the length counts the payload alone, so a 600 byte
    // payload gives a 608 byte image.
    static QByteArray codeImage(const QByteArray &payload, quint16 flags = 0)
    {
        KByteArray body;
        body.appendUint16(flags);
        body.append(payload);
        KByteArray image;
        image.appendUint32(quint32(payload.size()));
        image.appendUint16(Packet::crc16(reinterpret_cast<const unsigned char *>(body.constData()), uint(body.size())));
        image.append(body);
        return image;
    }

    static QByteArray writeRequest(quint8 id, quint32 offset, const QByteArray &data)
    {
        KByteArray vb;
        vb.appendUint8(id);
        vb.appendUint32(offset);
        vb.append(data);
        return vb;
    }

    // The acknowledgement repeats the offset of the request, so comparing whole replies also
    // catches an answer that belongs to another chunk.
    static QByteArray writeReply(quint8 id, bool ok, quint32 offset)
    {
        KByteArray vb;
        vb.appendUint8(id);
        vb.appendUint8(ok);
        vb.appendUint32(offset);
        return vb;
    }

    static QByteArray readRequest(quint8 id, qint32 len, qint32 offset)
    {
        KByteArray vb;
        vb.appendUint8(id);
        vb.appendInt32(len);
        vb.appendInt32(offset);
        return vb;
    }

    // Writes a whole image in chunks as the code loader does; false when a
    // chunk is not acknowledged.
    static bool writeImage(SimRig &rig, quint8 id, const QByteArray &image, int chunk = 384)
    {
        // Only the acknowledgement of the write is checked here, not whether the image is valid;
        // imageValidity relies on broken images being written successfully too. A 608 byte image
        // goes out as 384 and 224 bytes.
        for (int offset = 0; offset < image.size(); offset += chunk) {
            const QByteArray reply = rig.askOne(writeRequest(id, quint32(offset), image.mid(offset, chunk)));
            if (reply != writeReply(id, true, quint32(offset))) {
                return false;
            }
        }
        return true;
    }

    // Reads an area's payload in chunks; empty when the area reads as empty.
    static QByteArray readPayload(SimRig &rig, quint8 id)
    {
        QByteArray payload;
        qint32 total = -1;
        while (total < 0 || payload.size() < total) {
            // A first read of nothing learns the size.
            const qint32 len = total < 0 ? 0 : qMin<qint32>(400, total - qint32(payload.size()));
            KByteArray vb(rig.askOne(readRequest(id, len, qint32(payload.size()))));
            // Nine bytes are the id, the total and the offset, which is all that a read of length
            // 0 returns. The size test must come first, because the pops after it rely on those
            // bytes being there.
            if (vb.size() < 9 || vb.popFrontUint8() != id) {
                return QByteArray("no reply");
            }
            total = vb.popFrontInt32();
            const qint32 offset = vb.popFrontInt32();
            if (total == 0) {
                return QByteArray();
            }
            if (offset != payload.size()) {
                return QByteArray("bad offset");
            }
            // The pops have removed the nine header bytes, so what is left in vb is data only.
            payload.append(vb);
        }
        return payload;
    }

    static FW_RX_PARAMS fwVersion(SimRig &rig)
    {
        // The spy has to exist before the packet is processed, because the signal is looked for
        // directly afterwards without running an event loop. If nothing was emitted, the caller
        // gets a default constructed value.
        QSignalSpy spy(&rig.commands, &Commands::fwVersionReceived);
        rig.commands.processPacket(rig.askOne(QByteArray(1, COMM_GET_FW_VERSION)));
        return spy.isEmpty() ? FW_RX_PARAMS() : spy.first().first().value<FW_RX_PARAMS>();
    }

    // A definition of one double parameter, in the qCompress form a script
    // carries it in.
    static QByteArray customDefinition()
    {
        ConfigParams params;
        ConfigParam p;
        p.type = ConfigParam::TypeDouble;
        p.longName = QStringLiteral("Speed limit");
        p.valDouble = 25.0;
        p.maxDouble = 100.0;
        p.vTx = TX_SCALED32;
        // With this scale 25.0 and 32.5 become the whole numbers 25000 and 32500, so the exact
        // comparisons in customConfiguration are not disturbed by rounding.
        p.vTxDoubleScale = 1000.0;
        params.addParam(QStringLiteral("speed_limit"), p);
        // Needed for the definition to be accepted at all: the "no serialisation order" row shows
        // that a block without one is ignored.
        params.setSerializeOrder({QStringLiteral("speed_limit")});
        return params.getParamsXmlCompressed();
    }

    // Script text around embedded blocks, as a packed script carries them.
    static QByteArray scriptWith(const QList<QByteArray> &blocks)
    {
        QByteArray script = "(define speed 1)\n";
        for (const QByteArray &block : blocks) {
            script += block;
            script += "\n(print speed)\n";
        }
        return script;
    }

    // The rest depends on the command: length and offset for a chunk, serialized values for a set,
    // or a single byte 1 that makes a get answer as a stored read.
    static QByteArray customRequest(quint8 id, quint8 index, const QByteArray &rest = QByteArray())
    {
        return QByteArray(1, char(id)) + QByteArray(1, char(index)) + rest;
    }

    QString dataFile(const QString &name) const { return mDataDir + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        // Must happen before the data location is queried below, since Qt derives the path from
        // the home folder on Unix.
        qputenv("HOME", mHome.path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        // Lets QSignalSpy record the argument of fwVersionReceived, which fwVersion reads back as
        // a QVariant.
        qRegisterMetaType<FW_RX_PARAMS>();
        mDataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/virtual_kelb");
        // Guards the recursive delete in init: should the path resolve outside the temporary home,
        // this fails and Qt Test runs none of the tests, so no real user data is removed.
        QVERIFY(mDataDir.startsWith(mHome.path()));
    }

    // Qt Test calls this before each test function and each data row. It is needed because a rig
    // also saves when it is destroyed, which can leave files behind from the previous row.
    void init() { QDir(mDataDir).removeRecursively(); }

    void freshFolder()
    {
        SimRig rig;
        const FW_RX_PARAMS fw = fwVersion(rig);
        QCOMPARE(fw.customConfigNum, 0);
        QVERIFY(!fw.hasQmlApp);
        for (quint8 id : {COMM_LISP_READ_CODE, COMM_QML_UI_APP_GET}) {
            // An empty area still answers, with total 0 and offset 0 after the id, although 100
            // bytes were asked for.
            QCOMPARE(rig.askOne(readRequest(id, 100, 0)).mid(1).toHex(), QByteArray("0000000000000000"));
        }
        QVERIFY(rig.ask(QByteArray::fromHex("750000006400000000")).isEmpty()); // hardware QML is not served
        QVERIFY(rig.ask(customRequest(COMM_CUSTOM_CONFIG_GET, 0)).isEmpty());
    }

    void imageValidity_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QByteArray>("payload");

        QByteArray payload(600, 'p');
        for (int i = 0; i < payload.size(); i++) {
            // The pattern repeats only every 256 bytes, and neither the 384 byte write step nor
            // the 400 byte read step is a multiple of that, so a misplaced chunk changes the
            // result.
            payload[i] = char(i * 7);
        }
        const QByteArray valid = codeImage(payload, 1);
        QByteArray flipped = valid;
        // Byte 100 lies in the payload, past the 8 byte header, so length and flags stay correct
        // and only the CRC can reveal the change.
        flipped[100] = char(flipped.at(100) ^ 0x10);
        KByteArray tooLong;
        // One more than the 131072 bytes an area holds.
        tooLong.appendUint32(131073);
        tooLong.append(QByteArray(100, 'x'));

        // One byte less than the header. In this table an empty expected payload means that the
        // image must read back as an empty area.
        QTest::newRow("seven bytes") << QByteArray(7, '\0') << QByteArray();
        QTest::newRow("empty payload") << codeImage(QByteArray(), 1) << QByteArray();
        QTest::newRow("length above the area") << QByteArray(tooLong) << QByteArray();
        QTest::newRow("one byte short") << valid.chopped(1) << QByteArray();
        QTest::newRow("one bit flipped") << flipped << QByteArray();
        QTest::newRow("exact") << valid << payload;
        // Bytes after the stated length are ignored, so the 100 extra ones must not show up in the
        // payload.
        QTest::newRow("erased flash after it") << valid + QByteArray(100, char(0xFF)) << payload;
    }

    void imageValidity()
    {
        QFETCH(QByteArray, image);
        QFETCH(QByteArray, payload);

        SimRig rig;
        QVERIFY(writeImage(rig, COMM_LISP_WRITE_CODE, image));
        QVERIFY(writeImage(rig, COMM_QML_UI_WRITE, image));
        QCOMPARE(readPayload(rig, COMM_LISP_READ_CODE), payload);
        QCOMPARE(readPayload(rig, COMM_QML_UI_APP_GET), payload);
        // The QML image counts as an app under the same condition that makes its payload readable.
        QCOMPARE(fwVersion(rig).hasQmlApp, !payload.isEmpty());
    }

    void writeLimitsAndGaps()
    {
        SimRig rig;
        const quint8 id = COMM_LISP_WRITE_CODE;
        // The last byte of the area is offset 131071, so one byte fits there and two do not.
        QCOMPARE(rig.askOne(writeRequest(id, 131071, "a")), writeReply(id, true, 131071));
        QCOMPARE(rig.askOne(writeRequest(id, 131071, "ab")), writeReply(id, false, 131071));
        // In 32 bits 0xFFFFFFFF + 2 wraps round to 1, which would pass a plain comparison of the
        // end with the area size.
        QCOMPARE(rig.askOne(writeRequest(id, 0xFFFFFFFF, "ab")), writeReply(id, false, 0xFFFFFFFF));

        // A gap left by a write beyond the end reads as erased flash.
        rig.ask(QByteArray::fromHex("8400000000"));
        const QByteArray data = "0123456789";
        QCOMPARE(rig.askOne(writeRequest(id, 20, data)), writeReply(id, true, 20));
        // The header takes bytes 0 to 7 and the data starts at 20, so the 12 bytes from 8 to 19
        // were never written. They count towards both the length and the CRC, so the image is
        // valid only if they read as 0xFF.
        const QByteArray payload = QByteArray(12, char(0xFF)) + data;
        // Only the header is sent, and it comes last; the data already stored at offset 20 has to
        // survive this write at offset 0.
        QCOMPARE(rig.askOne(writeRequest(id, 0, codeImage(payload).left(8))), writeReply(id, true, 0));
        QCOMPARE(readPayload(rig, COMM_LISP_READ_CODE), payload);
    }

    void readChunkLimits_data()
    {
        QTest::addColumn<qint32>("len");
        QTest::addColumn<qint32>("offset");
        QTest::addColumn<bool>("answered");

        // The longest read that is answered; its reply is 9 + 502 = 511 bytes. One byte more gets
        // no reply, even though the 600 byte payload could supply it.
        QTest::newRow("502") << 502 << 0 << true;
        QTest::newRow("503") << 503 << 0 << false;
        // 500 + 100 ends exactly at the payload size of 600; the next row ends at 601.
        QTest::newRow("to the end") << 100 << 500 << true;
        QTest::newRow("past the end") << 101 << 500 << false;
        QTest::newRow("negative offset") << 10 << -1 << false;
        QTest::newRow("negative length") << -1 << 0 << false;
        // The sum of offset and length does not fit a signed 32 bit number, so a check that adds
        // them first could see a negative end.
        QTest::newRow("offset overflow") << 10 << 0x7FFFFFFF << false;
    }

    void readChunkLimits()
    {
        QFETCH(qint32, len);
        QFETCH(qint32, offset);
        QFETCH(bool, answered);

        SimRig rig;
        const QByteArray payload(600, 'q');
        QVERIFY(writeImage(rig, COMM_LISP_WRITE_CODE, codeImage(payload)));
        const QList<QByteArray> replies = rig.ask(readRequest(COMM_LISP_READ_CODE, len, offset));
        QCOMPARE(replies.size(), answered ? 1 : 0);
        if (answered) {
            KByteArray expected;
            expected.appendUint8(COMM_LISP_READ_CODE);
            expected.appendInt32(600);
            expected.appendInt32(offset);
            expected.append(payload.mid(offset, len));
            QCOMPARE(replies.first().toHex(), QByteArray(expected).toHex());
        }
    }

    void qmlFlagsInFirmwareVersion()
    {
        SimRig rig;
        // Flag value 2 marks a fullscreen app and value 1 a normal one; both count as an app.
        QVERIFY(writeImage(rig, COMM_QML_UI_WRITE, codeImage("import QtQuick", 2)));
        FW_RX_PARAMS fw = fwVersion(rig);
        QVERIFY(fw.hasQmlApp);
        QVERIFY(fw.qmlAppFullscreen);

        QCOMPARE(rig.askOne(QByteArray::fromHex("7800000010")).toHex(), QByteArray("7801"));
        fw = fwVersion(rig);
        QVERIFY(!fw.hasQmlApp);
        QCOMPARE(readPayload(rig, COMM_QML_UI_APP_GET), QByteArray());

        QVERIFY(writeImage(rig, COMM_QML_UI_WRITE, codeImage("import QtQuick", 1)));
        fw = fwVersion(rig);
        QVERIFY(fw.hasQmlApp);
        QVERIFY(!fw.qmlAppFullscreen);
    }

    void customConfiguration()
    {
        SimRig rig;
        const QByteArray definition = customDefinition();
        // Decompresses without error but holds no definition, and stands before the real one, so
        // the search has to carry on after a block it cannot use.
        const QByteArray junk = qCompress(QByteArray(300, 'j') + "not a definition", 9);
        QVERIFY(writeImage(rig, COMM_LISP_WRITE_CODE, codeImage(scriptWith({junk, definition}))));

        // A write alone does not look into the script; running it does.
        QCOMPARE(fwVersion(rig).customConfigNum, 0);
        QVERIFY(rig.ask(customRequest(COMM_CUSTOM_CONFIG_GET, 0)).isEmpty());
        QCOMPARE(rig.askOne(QByteArray::fromHex("8501")).toHex(), QByteArray("8501"));
        QCOMPARE(fwVersion(rig).customConfigNum, 1);

        // The definition in chunks: the second block, recompressed.
        QByteArray xml;
        qint32 total = -1;
        while (total < 0 || xml.size() < total) {
            KByteArray rest;
            rest.appendInt32(total < 0 ? 0 : qMin<qint32>(VirtualKelb::kChunkMax, total - qint32(xml.size())));
            rest.appendInt32(qint32(xml.size()));
            KByteArray vb(rig.askOne(customRequest(COMM_CUSTOM_CONFIG_GET_CHUNK, 0, rest)));
            QCOMPARE(vb.popFrontUint8(), quint8(COMM_CUSTOM_CONFIG_GET_CHUNK));
            QCOMPARE(vb.popFrontUint8(), quint8(0));
            total = vb.popFrontInt32();
            QCOMPARE(vb.popFrontInt32(), qint32(xml.size()));
            xml.append(vb);
        }
        KByteArray tooLong;
        tooLong.appendInt32(VirtualKelb::kChunkMax + 1);
        tooLong.appendInt32(0);
        QVERIFY(rig.ask(customRequest(COMM_CUSTOM_CONFIG_GET_CHUNK, 0, tooLong)).isEmpty());
        // The XML is compared rather than the compressed bytes, as recompression may yield a
        // different stream for the same text.
        QCOMPARE(qUncompress(xml), qUncompress(definition));

        // Values, defaults and the stored read, which answers with the values.
        ConfigParams client;
        // The client works from the definition the controller served, not from the local one, so
        // the values below also prove that the served copy is usable.
        QVERIFY(client.loadParamsXmlCompressed(xml));
        for (const QByteArray &request :
             {customRequest(COMM_CUSTOM_CONFIG_GET, 0), customRequest(COMM_CUSTOM_CONFIG_GET_DEFAULT, 0)}) {
            KByteArray vb(rig.askOne(request));
            QCOMPARE(vb.popFrontUint8(), quint8(request.at(0)));
            QCOMPARE(vb.popFrontUint8(), quint8(0));
            QVERIFY(client.deSerialize(vb));
            QCOMPARE(client.getParamDouble(QStringLiteral("speed_limit")), 25.0);
        }

        client.updateParamDouble(QStringLiteral("speed_limit"), 32.5);
        KByteArray set;
        set.appendUint8(COMM_CUSTOM_CONFIG_SET);
        set.appendUint8(0);
        client.serialize(set);
        QCOMPARE(rig.askOne(set).toHex(), QByteArray("5f"));
        // Values that cannot be read get no acknowledgement, and the 32.5 found further down shows
        // that they changed nothing. Index 1 is refused because there is one configuration, at
        // index 0.
        QVERIFY(rig.ask(customRequest(COMM_CUSTOM_CONFIG_SET, 0, "bad")).isEmpty());
        QVERIFY(rig.ask(customRequest(COMM_CUSTOM_CONFIG_GET, 1)).isEmpty());

        // Running the same script again does not reload the definition.
        rig.ask(QByteArray::fromHex("8501"));
        // Returns -1.0 on a bad reply because QCOMPARE leaves a function with a plain return,
        // which a lambda returning a double cannot do. The pops depend on the left to right order
        // of the condition: id, index, then values.
        auto storedValue = [&rig, &client]() {
            KByteArray vb(rig.askOne(customRequest(COMM_CUSTOM_CONFIG_GET, 0, QByteArray(1, 1))));
            if (vb.popFrontUint8() != COMM_CUSTOM_CONFIG_STORED || vb.popFrontUint8() != 0 || !client.deSerialize(vb)) {
                return -1.0;
            }
            return client.getParamDouble(QStringLiteral("speed_limit"));
        };
        // A reload would have brought back the default of 25.0.
        QCOMPARE(storedValue(), 32.5);

        // A stopped script reports no configuration, which still answers.
        rig.ask(QByteArray::fromHex("8500"));
        QCOMPARE(fwVersion(rig).customConfigNum, 0);
        QCOMPARE(storedValue(), 32.5);

        // Erasing the script takes it away.
        QCOMPARE(rig.askOne(QByteArray::fromHex("8400000000")).toHex(), QByteArray("8401"));
        QVERIFY(rig.ask(customRequest(COMM_CUSTOM_CONFIG_GET, 0)).isEmpty());
    }

    void embeddedDefinitionRules_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("taken");

        const QByteArray inner = "<SerOrder><ser>a</ser></SerOrder></ConfigParams>";
        // Fills with spaces to exactly the requested size. The fixed parts take 14 + 48 = 62
        // bytes, so padded(100) holds 38 spaces, and a size below 62 cannot be met.
        auto padded = [&inner](int size) {
            QByteArray xml = "<ConfigParams>";
            xml += QByteArray(size - xml.size() - inner.size(), ' ');
            return xml + inner;
        };
        QTest::newRow("100 bytes") << qCompress(padded(100), 9) << true;
        QTest::newRow("99 bytes") << qCompress(padded(99), 9) << false;
        // The declaration and the comment put the root element at byte 328, while the rest is the
        // block accepted in the first row.
        QTest::newRow("root past 300 bytes")
            << qCompress("<?xml version=\"1.0\"?><!--" + QByteArray(300, 'c') + "-->" + padded(100), 9) << false;
        // 129 bytes long, so the size limit is not what rejects it.
        QTest::newRow("no serialisation order")
            << qCompress("<ConfigParams>" + QByteArray(100, ' ') + "</ConfigParams>", 9) << false;
        // The zlib header differs by level: level 9 streams start with 78 DA, level 6 streams with
        // 78 9C.
        QTest::newRow("lower compression level") << qCompress(padded(200), 6) << false;
        QByteArray lying = qCompress(padded(200), 9);
        // qCompress puts the uncompressed size in front as four big-endian bytes, so this turns
        // 200 into 199. That is still above the 100 byte limit, which leaves the mismatch as the
        // only reason to refuse the block.
        lying[3] = char(quint8(lying.at(3)) - 1);
        QTest::newRow("stated length too small") << lying << false;
        QTest::newRow("definition block") << customDefinition() << true;
    }

    void embeddedDefinitionRules()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, taken);

        SimRig rig;
        QVERIFY(writeImage(rig, COMM_LISP_WRITE_CODE, codeImage(scriptWith({block}))));
        rig.ask(QByteArray::fromHex("8501"));
        QCOMPARE(fwVersion(rig).customConfigNum, taken ? 1 : 0);
    }

    void areasSurviveRestart()
    {
        SimRig rig;
        const QByteArray script = codeImage(scriptWith({customDefinition()}));
        // The tail of erased flash is part of what was written, so the file must keep all 5072
        // bytes, while reading the payload returns 5000.
        const QByteArray qml = codeImage(QByteArray(5000, 'Q'), 1) + QByteArray(64, char(0xFF));
        QVERIFY(writeImage(rig, COMM_LISP_WRITE_CODE, script));
        QVERIFY(writeImage(rig, COMM_QML_UI_WRITE, qml));
        rig.ask(QByteArray::fromHex("8500")); // stopped before the restart

        // Within the second after the last write: the destructor saves.
        QVERIFY(!QFile::exists(dataFile(QStringLiteral("lisp.bin"))));
        rig.restart();
        QCOMPARE(FileUtil::readAllFromFile(dataFile(QStringLiteral("lisp.bin"))), script);
        QCOMPARE(FileUtil::readAllFromFile(dataFile(QStringLiteral("qml.bin"))), qml);

        QCOMPARE(readPayload(rig, COMM_LISP_READ_CODE), scriptWith({customDefinition()}));
        QCOMPARE(readPayload(rig, COMM_QML_UI_APP_GET), QByteArray(5000, 'Q'));
        const FW_RX_PARAMS fw = fwVersion(rig);
        QCOMPARE(fw.customConfigNum, 1); // running again after the restart
        QVERIFY(fw.hasQmlApp);

        // An erased area leaves no file behind once the save has run.
        QCOMPARE(rig.askOne(QByteArray::fromHex("8400000000")).toHex(), QByteArray("8401"));
        // Polling keeps the event loop running, without which the delayed save could not fire.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(dataFile(QStringLiteral("lisp.bin"))), 5000);
        QVERIFY(QFile::exists(dataFile(QStringLiteral("qml.bin"))));

        rig.restart();
        QCOMPARE(readPayload(rig, COMM_LISP_READ_CODE), QByteArray());
        QCOMPARE(fwVersion(rig).customConfigNum, 0);
    }

    void saveFollowsTheLastWrite()
    {
        SimRig rig;
        const QByteArray first = codeImage(QByteArray(3000, 'a'));
        QVERIFY(writeImage(rig, COMM_LISP_WRITE_CODE, first, 60)); // 51 chunks in a row
        QVERIFY(!QFile::exists(dataFile(QStringLiteral("lisp.bin"))));
        QTRY_COMPARE_WITH_TIMEOUT(FileUtil::readAllFromFile(dataFile(QStringLiteral("lisp.bin"))), first, 5000);

        // An upload that pauses half way is not valid at the save: the old
        // file goes rather than a half image being kept as code.
        const QByteArray second = codeImage(QByteArray(3000, 'b'));
        // The other 2008 bytes still come from the first image, so the stated length of 3000 is
        // covered and only the CRC shows that the upload is unfinished.
        QVERIFY(writeImage(rig, COMM_LISP_WRITE_CODE, second.left(1000)));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(dataFile(QStringLiteral("lisp.bin"))), 5000);
        // Completing the image without sending its first part again works only if the save that
        // removed the file left the area in memory alone.
        QCOMPARE(rig.askOne(writeRequest(COMM_LISP_WRITE_CODE, 1000, second.mid(1000))),
                 writeReply(COMM_LISP_WRITE_CODE, true, 1000));
        QTRY_COMPARE_WITH_TIMEOUT(FileUtil::readAllFromFile(dataFile(QStringLiteral("lisp.bin"))), second, 5000);
    }

    void invalidStoredFile()
    {
        // init has removed the folder, and the file must be complete and closed before the rig is
        // created, since the areas are loaded at start.
        QVERIFY(QDir().mkpath(mDataDir));
        QFile bad(dataFile(QStringLiteral("lisp.bin")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The header states 16 payload bytes but only 5 follow.
        bad.write(QByteArray::fromHex("000000100000000068656c6c6f"));
        bad.close();

        SimRig rig;
        QCOMPARE(readPayload(rig, COMM_LISP_READ_CODE), QByteArray());
        QCOMPARE(fwVersion(rig).customConfigNum, 0);

        // The next save, whatever area started it, removes it.
        rig.ask(QByteArray::fromHex("7800000000"));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(dataFile(QStringLiteral("lisp.bin"))), 5000);
    }
};

// Provides the application object that the delayed saves and the QTRY waits need for their event
// loop.
QTEST_MAIN(TestVirtualKelbStorage)
#include "tst_virtualkelb_storage.moc"
