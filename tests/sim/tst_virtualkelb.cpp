/*
 * Exercises a VirtualKelb inside the test process through SimRig. Most replies are collected
 * before the asking call returns, so they can be compared as raw bytes, and several tests then
 * pass the same bytes to Commands to check what the tool reads from them. Static helpers build the
 * request payloads and take configuration replies apart. Audio playback, the position stream and
 * queued decoding need the event loop, so those tests wait or retry. Tests build their own rigs
 * and expect each to start from default settings, even after an earlier rig stored others.
 */
#include "definitionsets.h"
#include "simrig.h"

#include <QtTest/QtTest>

#include <cmath>

// The simulated controller's answers, byte for byte and through the real
// reply decoder: identity, fixed answers, realtime values, configurations
// with their stored copies, the terminal, the board file store, the audio
// stream and the position stream.
class TestVirtualKelb : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the folder HOME points to exists through all the tests.
    QTemporaryDir mHome;

    static QByteArray zeros(int n) { return QByteArray(n, '\0'); }

    // The command byte comes first, then the extra bytes, then the serialised parameters. With no
    // extra bytes this is the layout that readConfig takes apart.
    static QByteArray configPayload(quint8 id, ConfigParams &params, const QByteArray &extra = QByteArray())
    {
        KByteArray vb;
        vb.appendUint8(id);
        vb.append(extra);
        params.serialize(vb);
        return vb;
    }

    // Reads a configuration reply body into a fresh set of the definitions.
    static std::unique_ptr<ConfigParams> readConfig(const QByteArray &reply, const QString &file)
    {
        auto params = SimRig::definitions(file);
        // The first byte is the command id and not part of the configuration.
        KByteArray vb(reply.mid(1));
        // Null when the bytes do not fit these definitions, so configurationReads can test the
        // pointer itself.
        if (!params->deSerialize(vb)) {
            return nullptr;
        }
        return params;
    }

    // After the id come store, 0, ack and 0, one byte each, then every value as a float32. Eight
    // values leave the battery limits out and ten include them. The second value ends up in
    // l_current_max_scale and the tenth in l_in_current_max.
    static QByteArray tempLimits(bool store, bool ack, const QList<double> &values, int id = COMM_SET_MCCONF_TEMP)
    {
        KByteArray vb;
        vb.appendUint8(quint8(id));
        vb.appendUint8(store);
        vb.appendUint8(0);
        vb.appendUint8(ack);
        vb.appendUint8(0);
        for (double v : values) {
            vb.appendFloat32(v);
        }
        return vb;
    }

    // The size is that of the whole file, not of the data sent: four bytes with size 10 make a
    // file of ten bytes. This lets a large file be written in several requests.
    static QByteArray fileWrite(const QString &path, qint32 offset, qint32 size, const QByteArray &data)
    {
        KByteArray vb;
        vb.appendUint8(COMM_FILE_WRITE);
        vb.appendString(path);
        vb.appendInt32(offset);
        vb.appendInt32(size);
        vb.append(data);
        return vb;
    }

    // The request has no length; the simulator decides how much it returns, and the caller goes on
    // from a higher offset.
    static QByteArray fileRead(const QString &path, qint32 offset)
    {
        KByteArray vb;
        vb.appendUint8(COMM_FILE_READ);
        vb.appendString(path);
        vb.appendInt32(offset);
        return vb;
    }

    // A listing goes on after the entry named in from; an empty name starts at the beginning.
    static QByteArray fileList(const QString &path, const QString &from = QString())
    {
        KByteArray vb;
        vb.appendUint8(COMM_FILE_LIST);
        vb.appendString(path);
        vb.appendString(from);
        return vb;
    }

    // The status that answers every audio request, with sub repeating the request's own second
    // byte. Free and queued count chunks, not bytes.
    static QByteArray audioStatus(int sub, int free, int queued, int underruns, bool playing)
    {
        KByteArray vb;
        vb.appendUint8(COMM_AUDIO_STREAM);
        vb.appendUint8(quint8(sub));
        vb.appendUint8(quint8(free));
        vb.appendUint8(quint8(queued));
        vb.appendUint16(quint16(underruns));
        vb.appendUint8(playing);
        vb.appendUint16(0);
        return vb;
    }

    // Relative for large values and absolute for small ones: 1234 may be off by 1.234, and 0 by
    // 0.001. Values that went through the wire format can lose digits, so an exact comparison
    // would be too strict.
    static bool near(double a, double b) { return std::fabs(a - b) <= 1e-3 * std::max(1.0, std::fabs(b)); }

    static QByteArray withString(quint8 id, const QString &text)
    {
        KByteArray vb;
        vb.appendUint8(id);
        vb.appendString(text);
        return vb;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        // Set before the first simulator is built, so that paths derived from HOME lead into the
        // temporary folder and not into the user's own.
        qputenv("HOME", mHome.path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        // The spies below store these types as signal arguments and the tests read them back with
        // value().
        qRegisterMetaType<FW_RX_PARAMS>();
        qRegisterMetaType<MC_VALUES>();
        qRegisterMetaType<SETUP_VALUES>();
        qRegisterMetaType<QList<FILE_LIST_ENTRY>>();
    }

    void firmwareVersion()
    {
        SimRig rig;
        const QByteArray reply = rig.askOne(QByteArray(1, COMM_GET_FW_VERSION));

        QByteArray expected = QByteArray::fromHex("000701");
        // Length 3 takes in the literal's terminating zero, as length 8 does for the name below;
        // the twelve identity bytes have none.
        expected += QByteArray("60", 3);
        expected += "VIRTUALKELB1";
        expected += zeros(8);
        expected += QByteArray("VIRTUAL", 8);
        // Compared as hex, so that a failure prints readable bytes.
        QCOMPARE(reply.toHex(), expected.toHex());

        QSignalSpy spy(&rig.commands, &Commands::fwVersionReceived);
        // The same bytes now go through the decoder, which ties the layout checked above to the
        // fields the tool shows.
        rig.commands.processPacket(reply);
        QCOMPARE(spy.size(), 1);
        const auto fw = spy.first().first().value<FW_RX_PARAMS>();
        QCOMPARE(fw.major, 7);
        QCOMPARE(fw.minor, 1);
        QCOMPARE(fw.hw, QStringLiteral("60"));
        QCOMPARE(fw.uuid, QByteArray("VIRTUALKELB1"));
        QCOMPARE(fw.fwName, QStringLiteral("VIRTUAL"));
        QCOMPARE(fw.hwType, HW_TYPE_KELB);
        QCOMPARE(fw.customConfigNum, 0);
        QVERIFY(!fw.hasQmlApp);
        QVERIFY(!fw.isPaired);
    }

    // A read that holds many requests, garbage between them and half of the
    // next: each whole one is answered once, in order, and the half when the
    // rest comes.
    void requestsOfOneRead()
    {
        SimRig rig;
        QByteArray stream;
        Packet framer;
        // Appends, where the other framers in these tests overwrite, because here all frames have
        // to end up in one buffer.
        connect(&framer, &Packet::dataToSend, &framer, [&stream](QByteArray &frame) { stream += frame; });
        // Even turns ask for the values and odd ones for the firmware, so a lost or swapped answer
        // shows in the reply ids. The garbage goes in after requests 7, 57, 107 and 157.
        for (int i = 0; i < 200; ++i) {
            framer.sendPacket(QByteArray(1, i % 2 ? COMM_GET_FW_VERSION : COMM_GET_VALUES));
            if (i % 50 == 7) {
                stream += QByteArray::fromHex("ff0007");
            }
        }
        // Where the complete frames end. The first call gets two bytes more than this, the
        // beginning of the last frame, and the second call gets the rest.
        const qsizetype whole = stream.size();
        framer.sendPacket(QByteArray(1, COMM_GET_FW_VERSION));
        rig.replies.clear();
        rig.kelb->processData(stream.left(whole + 2));
        // Copied, because the list in the rig is cleared before the second call.
        const QList<QByteArray> replies = rig.replies;
        QCOMPARE(replies.size(), 200);
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(quint8(replies.at(i).at(0)), quint8(i % 2 ? COMM_GET_FW_VERSION : COMM_GET_VALUES));
        }
        rig.replies.clear();
        rig.kelb->processData(stream.mid(whole + 2));
        QCOMPARE(rig.replies.size(), 1);
        QCOMPARE(quint8(rig.replies.first().at(0)), quint8(COMM_GET_FW_VERSION));
    }

    void fixedAnswers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");

        // Both columns hold whole payloads, with the command id as the first byte. Framing is left
        // to the rig.
        auto row = [](const char *name, const char *request, const QByteArray &reply) {
            QTest::newRow(name) << QByteArray::fromHex(request) << reply;
        };
        auto hex = [](const char *h) { return QByteArray::fromHex(h); };

        row("erase refused", "0200001000", hex("0200"));
        // The form for all CAN devices is answered under the id of the plain command: 3c comes
        // back as 02, as 3d does as 03 and 52 as 51.
        row("erase to all CAN refused", "3c", hex("0200"));
        row("write refused", "0300000000aabb", hex("0300"));
        row("write to all CAN refused", "3d", hex("0300"));
        row("lzo write refused", "51", hex("5100"));
        row("lzo write to all CAN refused", "52", hex("5100"));
        row("motor parameters", "18", hex("18") + zeros(17));
        row("resistance and inductance", "19", hex("19") + zeros(12));
        row("flux linkage", "1a", hex("1a") + zeros(4));
        row("flux linkage open loop", "39", hex("39") + zeros(4));
        row("encoder", "1b", hex("1b3baa0c400000000000"));
        row("hall table", "1c", hex("1c") + zeros(8) + hex("01"));
        row("ppm", "1f", hex("1f") + zeros(12));
        row("adc", "20", hex("20") + zeros(16));
        row("nunchuk", "21", hex("21") + zeros(4));
        // A reply of the id alone, which is not the same as silence: the tool learns that the
        // search has ended without a find.
        row("can ping finds nobody", "3e", hex("3e"));
        row("script stats", "8601", hex("86") + zeros(8) + hex("00"));
        row("mkdir", "8f2f6100", hex("8f01"));

        // Silent: no reply at all.
        for (const char *silent :
             {"01", "1d", "05000001f4", "06", "07", "08", "09", "0a", "0c",   "13", "1e", "2205000000", "2401",
              "25", "31", "3f",         "75", "8a", "8b", "96", "a0", "a600", "a7", "a9", "c8",         "ff"}) {
            // An empty reply column marks a request that must stay unanswered; fixedAnswers
            // branches on it.
            QTest::newRow(qPrintable(QStringLiteral("silent %1").arg(QLatin1String(silent))))
                << QByteArray::fromHex(silent) << QByteArray();
        }
    }

    void fixedAnswers()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);

        SimRig rig;
        // Uses ask and not askOne, since askOne returns an empty array both for no reply and for
        // several, and would hide a surplus reply to a silent request.
        const QList<QByteArray> got = rig.ask(request);
        if (reply.isEmpty()) {
            QVERIFY(got.isEmpty());
        } else {
            QCOMPARE(got.size(), 1);
            QCOMPARE(got.first().toHex(), reply.toHex());
        }
    }

    void canForwardedRequestsAreNotAnswered()
    {
        SimRig rig;
        // From here on the requests are addressed to CAN id 5. The simulator has no such device
        // behind it and must not answer in its place.
        QVERIFY(rig.commands.setSendCan(true, 5));
        rig.commands.getFwVersion();
        rig.commands.getValues();
        QVERIFY(rig.replies.isEmpty());
    }

    void values_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");

        // Puts in the controller id 7 that values() writes before it asks. The array is taken by
        // value, so the caller's bytes are not touched.
        auto withId = [](QByteArray bytes, int at) {
            bytes[at] = 7;
            return bytes;
        };
        // All values are zero but the controller id. It sits at byte 58 of 74 here and at byte 56
        // of 70 in the setup reply, counted with the command byte.
        const QByteArray values = withId(QByteArray(1, COMM_GET_VALUES) + zeros(73), 58);
        const QByteArray setup = withId(QByteArray(1, COMM_GET_VALUES_SETUP) + zeros(69), 56);

        QTest::newRow("values") << QByteArray(1, COMM_GET_VALUES) << values;
        QTest::newRow("setup values") << QByteArray(1, COMM_GET_VALUES_SETUP) << setup;
        // A selective reply repeats the mask after the id and then gives the chosen values, so
        // with all bits set the rest equals the full reply without its id.
        QTest::newRow("selective all") << QByteArray::fromHex("32ffffffff")
                                       << QByteArray::fromHex("32ffffffff") + values.mid(1);
        QTest::newRow("selective setup all")
            << QByteArray::fromHex("33ffffffff") << QByteArray::fromHex("33ffffffff") + setup.mid(1);
        QTest::newRow("selective mask 0") << QByteArray::fromHex("3200000000") << QByteArray::fromHex("3200000000");
        // Two bytes are too few for a 32-bit mask. The request is still answered, as if the mask
        // were 0.
        QTest::newRow("selective short mask") << QByteArray::fromHex("320102") << QByteArray::fromHex("3200000000");
        // The mask 00020000 has only bit 17 set, which selects the one byte with the controller
        // id, 07.
        QTest::newRow("controller id alone")
            << QByteArray::fromHex("3200020000") << QByteArray::fromHex("320002000007");
        // The mask ffc00000 sets bits 22 to 31. They select nothing, yet the reply repeats them
        // unchanged.
        QTest::newRow("bits above 21") << QByteArray::fromHex("32ffc00000") << QByteArray::fromHex("32ffc00000");
        // The mask 00200000 is bit 21, and the uptime adds four bytes to the reply.
        QTest::newRow("setup uptime alone")
            << QByteArray::fromHex("3300200000") << QByteArray::fromHex("330020000000000000");
        QTest::newRow("imu all") << QByteArray::fromHex("41ffff") << QByteArray::fromHex("41ffff") + zeros(64);
        // The request has a 16-bit mask but the reply gives it back in 32 bits, so ffff returns as
        // 0000ffff. In the next row 0005 sets bits 0 and 2, which makes two values of four bytes
        // each.
        QTest::newRow("stats all") << QByteArray::fromHex("80ffff") << QByteArray::fromHex("800000ffff") + zeros(44);
        QTest::newRow("stats two") << QByteArray::fromHex("800005") << QByteArray::fromHex("8000000005") + zeros(8);
    }

    void values()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);

        SimRig rig;
        // The controller id comes from the app configuration as it is now.
        auto app = SimRig::definitions(QStringLiteral("parameters_appconf.xml"));
        app->updateParamInt(QStringLiteral("controller_id"), 7);
        // Has to come before the request under test, which is expected to report id 7. The single
        // reply shows that the write was accepted.
        QCOMPARE(rig.ask(configPayload(COMM_SET_APP_CONF, *app)).size(), 1);

        QCOMPARE(rig.askOne(request).toHex(), reply.toHex());
    }

    void valuesDecodeAndIgnoreSetPoints()
    {
        SimRig rig;
        // Neither set point is answered, and the duty cycle and speed read back below are still 0,
        // so the simulated motor does not follow them.
        rig.commands.setDutyCycle(0.5);
        rig.commands.setRpm(3000);
        QVERIFY(rig.replies.isEmpty());

        QSignalSpy values(&rig.commands, &Commands::valuesReceived);
        QSignalSpy setup(&rig.commands, &Commands::valuesSetupReceived);
        rig.commands.processPacket(rig.askOne(QByteArray(1, COMM_GET_VALUES)));
        rig.commands.processPacket(rig.askOne(QByteArray(1, COMM_GET_VALUES_SETUP)));
        QCOMPARE(values.size(), 1);
        QCOMPARE(setup.size(), 1);

        const auto v = values.first().first().value<MC_VALUES>();
        QCOMPARE(v.duty_now, 0.0);
        QCOMPARE(v.rpm, 0.0);
        QCOMPARE(v.kelb_id, 0);
        QCOMPARE(v.fault_code, FAULT_CODE_NONE);
        QCOMPARE(v.position, 0.0);
        const auto s = setup.first().first().value<SETUP_VALUES>();
        QCOMPARE(s.kelb_id, 0);
        QCOMPARE(s.uptime_ms, 0u);
    }

    void configurationReads()
    {
        SimRig rig;
        for (quint8 id : {COMM_GET_MCCONF, COMM_GET_MCCONF_DEFAULT}) {
            const QByteArray reply = rig.askOne(QByteArray(1, char(id)));
            QCOMPARE(quint8(reply.at(0)), id);
            // readConfig gives null on a mismatch, so this checks that the whole body can be read
            // with the simulator's own definitions.
            QVERIFY(readConfig(reply, QStringLiteral("parameters_mcconf.xml")));
        }
        for (quint8 id : {COMM_GET_APP_CONF, COMM_GET_APP_CONF_DEFAULT}) {
            const QByteArray reply = rig.askOne(QByteArray(1, char(id)));
            QCOMPARE(quint8(reply.at(0)), id);
            QVERIFY(readConfig(reply, QStringLiteral("parameters_appconf.xml")));
        }

        // A stored read of an unchanged configuration is the configuration.
        const QByteArray stored = rig.askOne(QByteArray::fromHex("0e01"));
        QCOMPARE(quint8(stored.at(0)), quint8(COMM_MC_CONFIG_STORED));
        // Only the bodies are compared, since the two replies carry different command ids.
        QCOMPARE(stored.mid(1), rig.askOne(QByteArray(1, COMM_GET_MCCONF)).mid(1));

        // Another definition set's signature is refused without an answer.
        auto other = std::make_unique<ConfigParams>();
        QVERIFY(other->loadParamsXml(DefinitionSets::configPath(QStringLiteral("6.06/parameters_appconf.xml"))));
        QVERIFY(rig.ask(configPayload(COMM_SET_APP_CONF, *other)).isEmpty());
        QVERIFY(rig.ask(configPayload(COMM_SET_APP_CONF_NO_STORE, *other)).isEmpty());
        // Two bytes after the command cannot hold a configuration, and such a write gets no answer
        // either.
        QVERIFY(rig.ask(QByteArray::fromHex("0d0102")).isEmpty());
    }

    void storedCopiesAndReboot_data()
    {
        QTest::addColumn<QList<int>>("writes"); // command id per write; value = 10 + index
        QTest::addColumn<int>("afterReboot");
        QTest::addColumn<int>("storedBeforeReboot");

        // 0 is the default controller id, which is what remains when none of the writes was
        // stored.
        QTest::newRow("unstored write is lost") << QList<int>{COMM_SET_APP_CONF_NO_STORE} << 0 << 0;
        QTest::newRow("stored write stays") << QList<int>{COMM_SET_APP_CONF} << 10 << 10;
        // The second unstored write must not take the first one as the stored copy. If it did, the
        // reboot would bring back 10 and not 0.
        QTest::newRow("two unstored writes keep the first copy")
            << QList<int>{COMM_SET_APP_CONF_NO_STORE, COMM_SET_APP_CONF_NO_STORE} << 0 << 0;
        // Writes 10 with store and then 11 without. The current value is 11 until the reboot,
        // which goes back to 10.
        QTest::newRow("stored then unstored") << QList<int>{COMM_SET_APP_CONF, COMM_SET_APP_CONF_NO_STORE} << 10 << 10;
        // A stored write after an unstored one replaces the stored copy, so 11 counts both before
        // and after the reboot.
        QTest::newRow("unstored then stored") << QList<int>{COMM_SET_APP_CONF_NO_STORE, COMM_SET_APP_CONF} << 11 << 11;
    }

    void storedCopiesAndReboot()
    {
        QFETCH(QList<int>, writes);
        QFETCH(int, afterReboot);
        QFETCH(int, storedBeforeReboot);

        SimRig rig;
        auto app = SimRig::definitions(QStringLiteral("parameters_appconf.xml"));
        const QString idName = QStringLiteral("controller_id");
        for (int i = 0; i < writes.size(); i++) {
            app->updateParamInt(idName, 10 + i);
            const QByteArray reply = rig.askOne(configPayload(quint8(writes.at(i)), *app));
            // The acknowledgement of a write is its command id and nothing more.
            QCOMPARE(reply, QByteArray(1, char(writes.at(i))));
        }

        // Before the reboot the last write counts, stored or not: after two writes that is 10 + 2
        // - 1 = 11.
        const QByteArray current = rig.askOne(QByteArray(1, COMM_GET_APP_CONF));
        QCOMPARE(readConfig(current, QStringLiteral("parameters_appconf.xml"))->getParamInt(idName),
                 10 + int(writes.size()) - 1);

        // Asks for the stored copy while the current one may differ, which shows the two are kept
        // apart before the reboot is tried.
        const QByteArray stored = rig.askOne(QByteArray::fromHex("1101"));
        QCOMPARE(quint8(stored.at(0)), quint8(COMM_APP_CONFIG_STORED));
        QCOMPARE(readConfig(stored, QStringLiteral("parameters_appconf.xml"))->getParamInt(idName), storedBeforeReboot);

        QSignalSpy rebooted(rig.kelb.get(), &VirtualKelb::rebooted);
        // The reboot has no reply; the signal is the only sign of it. The same VirtualKelb object
        // goes on answering afterwards.
        QVERIFY(rig.ask(QByteArray(1, COMM_REBOOT)).isEmpty());
        QCOMPARE(rebooted.size(), 1);

        const QByteArray after = rig.askOne(QByteArray(1, COMM_GET_APP_CONF));
        QCOMPARE(readConfig(after, QStringLiteral("parameters_appconf.xml"))->getParamInt(idName), afterReboot);
    }

    void temporaryLimits()
    {
        SimRig rig;
        const QString maxScale = QStringLiteral("l_current_max_scale");
        const QString inMax = QStringLiteral("l_in_current_max");
        // Asks the simulator anew on each call, so every check sees the configuration as it is at
        // that moment.
        auto mc = [&rig]() {
            return readConfig(rig.askOne(QByteArray(1, COMM_GET_MCCONF)), QStringLiteral("parameters_mcconf.xml"));
        };
        const double defaultInMax = mc()->getParamDouble(inMax);

        // Unstored, without ack: silent, reverted by a reboot.
        QVERIFY(rig.ask(tempLimits(false, false, {0.1, 0.5, -1000, 1000, 0.01, 0.9, -500, 500})).isEmpty());
        QVERIFY(std::fabs(mc()->getParamDouble(maxScale) - 0.5) < 1e-3);
        // This request had eight values, without the battery limits, so the input current limit
        // keeps its default.
        QCOMPARE(mc()->getParamDouble(inMax), defaultInMax);

        // Stored, with ack and the battery limits: the second values survive.
        const QByteArray ack
            = rig.askOne(tempLimits(true, true, {0.2, 0.6, -2000, 2000, 0.02, 0.8, -600, 600, -3, 33}));
        QCOMPARE(ack, QByteArray(1, COMM_SET_MCCONF_TEMP));
        QSignalSpy acks(&rig.commands, &Commands::ackReceived);
        rig.commands.processPacket(ack);
        QCOMPARE(acks.size(), 1);

        // Only a reboot can tell a stored change from an unstored one, since both show up in the
        // current configuration.
        rig.ask(QByteArray(1, COMM_REBOOT));
        QVERIFY(std::fabs(mc()->getParamDouble(maxScale) - 0.6) < 1e-3);
        QVERIFY(std::fabs(mc()->getParamDouble(inMax) - 33.0) < 1e-3);

        // A request cut short is not answered and changes nothing.
        for (int id : {COMM_SET_MCCONF_TEMP, COMM_SET_MCCONF_TEMP_SETUP}) {
            QVERIFY(rig.ask(QByteArray(1, char(id)) + QByteArray::fromHex("01000100")).isEmpty());
        }
        QVERIFY(std::fabs(mc()->getParamDouble(maxScale) - 0.6) < 1e-3);

        // The setup-wide form gives speeds in m/s at the wheel: the motor
        // turns them into ERPM by its poles, gear and wheel.
        const auto held = mc();
        // Pole pairs times gear ratio times wheel turns per minute at 1 m/s. With 14 poles, a gear
        // ratio of 3 and a wheel of 0.1 m that is 7 * 3 * 60 / 0.314, about 4011 ERPM.
        const double erpmPerMs = held->getParamInt(QStringLiteral("si_motor_poles")) / 2.0
            * held->getParamDouble(QStringLiteral("si_gear_ratio")) * 60.0
            / (held->getParamDouble(QStringLiteral("si_wheel_diameter")) * M_PI);
        // The fourth value, 25 km/h written in m/s as 25 / 3.6 or about 6.94, has to arrive in
        // l_max_erpm multiplied by that factor. The scale in second place is taken over without
        // conversion.
        const QByteArray setupAck = rig.askOne(
            tempLimits(false, true, {0.3, 0.7, -2.0, 25 / 3.6, 0.02, 0.8, -600, 600}, COMM_SET_MCCONF_TEMP_SETUP));
        QCOMPARE(setupAck, QByteArray(1, COMM_SET_MCCONF_TEMP_SETUP));
        QVERIFY(std::fabs(mc()->getParamDouble(maxScale) - 0.7) < 1e-3);
        const double maxErpm = mc()->getParamDouble(QStringLiteral("l_max_erpm"));
        // A tolerance of 1 ERPM, because the speed travels as a float32 and is then multiplied by
        // a large factor.
        QVERIFY2(std::fabs(maxErpm - 25 / 3.6 * erpmPerMs) < 1.0, qPrintable(QString::number(maxErpm)));
    }

    // The battery cut-offs are acknowledged; unstored ones last until a
    // reboot.
    void batteryCutoffs()
    {
        SimRig rig;
        auto cut = [&rig]() {
            auto mc = readConfig(rig.askOne(QByteArray(1, COMM_GET_MCCONF)), QStringLiteral("parameters_mcconf.xml"));
            return qMakePair(mc->getParamDouble(QStringLiteral("l_battery_cut_start")),
                             mc->getParamDouble(QStringLiteral("l_battery_cut_end")));
        };
        auto request = [](double start, double end, bool store) {
            KByteArray vb;
            vb.appendUint8(COMM_SET_BATTERY_CUT);
            // Sent as an integer in thousandths: 30.0 travels as 30000 and 38.25 as 38250.
            vb.appendScaled32(start, 1000.0);
            vb.appendScaled32(end, 1000.0);
            vb.appendUint8(store);
            vb.appendUint8(1);
            return QByteArray(vb);
        };
        const auto before = cut();

        QCOMPARE(rig.askOne(request(30.0, 28.0, false)), QByteArray(1, COMM_SET_BATTERY_CUT));
        // The pairs are compared exactly, which works because 30, 28, 40.5 and 38.25 have exact
        // binary forms. A value such as 38.1 would need a tolerance.
        QCOMPARE(cut(), qMakePair(30.0, 28.0));
        rig.ask(QByteArray(1, COMM_REBOOT));
        // The unstored pair is gone and both cut-offs are back at what was read at the start.
        QCOMPARE(cut(), before);

        QCOMPARE(rig.askOne(request(40.5, 38.25, true)), QByteArray(1, COMM_SET_BATTERY_CUT));
        rig.ask(QByteArray(1, COMM_REBOOT));
        QCOMPARE(cut(), qMakePair(40.5, 38.25));
    }

    void detectAllFocTakesDefaultsForZero()
    {
        SimRig rig;
        // In the order of the last four arguments of detectAllFoc below; the loop and the final
        // check rely on it.
        const QStringList names = {QStringLiteral("l_in_current_min"), QStringLiteral("l_in_current_max"),
                                   QStringLiteral("foc_openloop_rpm"), QStringLiteral("foc_sl_erpm")};
        auto defaults = SimRig::definitions(QStringLiteral("parameters_mcconf.xml"));

        // Move all four away from their defaults first.
        auto changed = SimRig::definitions(QStringLiteral("parameters_mcconf.xml"));
        for (const QString &name : names) {
            // Without this shift a parameter reset to its default could not be told from one that
            // was left alone.
            changed->updateParamDouble(name, defaults->getParamDouble(name) + 3.0);
        }
        QCOMPARE(rig.ask(configPayload(COMM_SET_MCCONF, *changed)).size(), 1);

        // Passes replies on to Commands as well, but through a queued call, so the decoded result
        // needs a turn of the event loop. The raw reply is there at once.
        rig.decodeReplies = true;
        rig.replies.clear();
        QSignalSpy result(&rig.commands, &Commands::detectAllFocReceived);
        // The first three of the named parameters are given as 0 and have to return to their
        // defaults. The fourth is given as 1234 and has to be kept.
        rig.commands.detectAllFoc(false, 100.0, 0.0, 0.0, 0.0, 1234.0);
        QCOMPARE(rig.replies.size(), 1);
        // The result is a signed 16-bit number: ff9c is 65436, and 65436 - 65536 = -100. The
        // parameters change although the detection itself reports this negative result.
        QCOMPARE(rig.replies.first().toHex(), QByteArray("3aff9c"));
        QTRY_COMPARE(result.size(), 1);
        QCOMPARE(result.first().first().toInt(), -100);

        auto now = readConfig(rig.askOne(QByteArray(1, COMM_GET_MCCONF)), QStringLiteral("parameters_mcconf.xml"));
        for (int i = 0; i < 3; i++) {
            QVERIFY2(near(now->getParamDouble(names.at(i)), defaults->getParamDouble(names.at(i))),
                     qPrintable(names.at(i)));
        }
        QVERIFY(near(now->getParamDouble(names.at(3)), 1234.0));
    }

    void terminal_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("answer");

        const QByteArray faults = "No faults registered since startup";
        const QByteArray none = "Simulated controller: this terminal answers only \"faults\"";
        QTest::newRow("faults") << QByteArray("faults") << faults;
        // White space around the command is ignored and only the first word decides. In the last
        // row "fault" gets the general answer, so the word has to match in full.
        QTest::newRow("faults with more and white space") << QByteArray(" \t\nfaults now\r\n") << faults;
        QTest::newRow("help") << QByteArray("help") << none;
        // A request with no text after the id is still answered, so the terminal does not wait in
        // vain.
        QTest::newRow("empty") << QByteArray() << none;
        QTest::newRow("fault alone") << QByteArray("fault") << none;
    }

    void terminal()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, answer);

        for (quint8 id : {COMM_SEND_TERMINAL_CMD, COMM_SEND_TERMINAL_CMD_SYNC}) {
            SimRig rig;
            // Both forms of the command are answered with a print message and not under their own
            // id.
            const QByteArray reply = rig.askOne(QByteArray(1, char(id)) + command);
            QCOMPARE(reply, QByteArray(1, COMM_PRINT) + answer);

            QSignalSpy print(&rig.commands, &Commands::printReceived);
            rig.commands.processPacket(reply);
            QCOMPARE(print.size(), 1);
            QCOMPARE(print.first().first().toString(), QString::fromLatin1(answer));
        }
    }

    void fileStore()
    {
        SimRig rig;
        // The reply to a write repeats the offset in four bytes and ends with 1 for success or 0
        // for a refusal.
        const QByteArray ok0 = QByteArray::fromHex("8e0000000001");

        // A write at 0 sizes the file; a write past its end is refused.
        QCOMPARE(rig.askOne(fileWrite(QStringLiteral("/f"), 0, 10, "abcd")), ok0);
        // Offset 8 and six bytes would end at 14, beyond the size of 10. The read that follows
        // shows nothing of it was written, and that the size 0 given here did not shrink the file.
        QCOMPARE(rig.askOne(fileWrite(QStringLiteral("/f"), 8, 0, "123456")).toHex(), QByteArray("8e0000000800"));
        // A read returns the offset, the size of the whole file (0a is 10) and then the data. The
        // six bytes that were not written read as zero.
        QCOMPARE(rig.askOne(fileRead(QStringLiteral("/f"), 0)),
                 QByteArray::fromHex("8d000000000000000a") + QByteArray("abcd") + zeros(6));

        // Reads serve at most 400 bytes from the offset.
        QByteArray big(1000, 'x');
        for (int i = 0; i < big.size(); i++) {
            // The pattern repeats every 251 bytes, which does not divide 400, so a read served
            // from the wrong offset would give other bytes.
            big[i] = char(i % 251);
        }
        QCOMPARE(rig.askOne(fileWrite(QStringLiteral("/big"), 0, 1000, big.left(300))), ok0);
        QCOMPARE(rig.askOne(fileWrite(QStringLiteral("/big"), 300, 1000, big.mid(300, 700))).toHex(),
                 QByteArray("8e0000012c01"));
        struct Case
        {
            qint32 offset;
            int bytes;
        };
        // From 800 only 200 bytes are left. At the end of the file and beyond it the data is
        // empty, but the offset and the size of 1000 still come back, so a reader can tell that it
        // has finished.
        for (const Case c : {Case{0, 400}, Case{400, 400}, Case{800, 200}, Case{1000, 0}, Case{5000, 0}}) {
            KByteArray vb(rig.askOne(fileRead(QStringLiteral("/big"), c.offset)));
            QCOMPARE(vb.popFrontUint8(), quint8(COMM_FILE_READ));
            QCOMPARE(vb.popFrontInt32(), c.offset);
            QCOMPARE(vb.popFrontInt32(), 1000);
            // The pops have taken the header off the front, so what is left in vb is the file
            // data.
            QCOMPARE(QByteArray(vb), big.mid(c.offset, c.bytes));
        }
        // A file that does not exist reads as one of size 0; the reply has no error mark of its
        // own.
        QCOMPARE(rig.askOne(fileRead(QStringLiteral("/absent"), 0)).toHex(), QByteArray("8d0000000000000000"));

        // Listing: files with their sizes, folders with their file counts.
        rig.ask(fileWrite(QStringLiteral("/a/x"), 0, 3, "xyz"));
        rig.ask(fileWrite(QStringLiteral("/a/b/y"), 0, 1, "y"));
        rig.ask(fileWrite(QStringLiteral("/a/b/z"), 0, 1, "z"));
        rig.ask(fileWrite(QStringLiteral("/a/b/c/w"), 0, 1, "w"));
        rig.ask(fileWrite(QStringLiteral("/ab"), 0, 1, "a"));
        // After the id comes a byte that is 0 when no page follows, then for each entry a folder
        // flag, a 32-bit size and the name with a zero. Folder b counts 3: y, z and the nested
        // c/w. The folder c is not an entry of /a itself.
        QByteArray listing = QByteArray::fromHex("8c00") + QByteArray::fromHex("0100000003") + QByteArray("b", 2)
            + QByteArray::fromHex("0000000003") + QByteArray("x", 2);
        QCOMPARE(rig.askOne(fileList(QStringLiteral("/a"))).toHex(), listing.toHex());
        // The slash at the end makes no difference, and going on after "b" leaves only x.
        QCOMPARE(rig.askOne(fileList(QStringLiteral("/a/"), QStringLiteral("b"))).toHex(),
                 (QByteArray::fromHex("8c00") + QByteArray::fromHex("0000000003") + QByteArray("x", 2)).toHex());

        QSignalSpy listed(&rig.commands, &Commands::fileListRx);
        rig.commands.processPacket(rig.askOne(fileList(QStringLiteral("/a"))));
        QCOMPARE(listed.size(), 1);
        const auto entries = listed.first().at(1).value<QList<FILE_LIST_ENTRY>>();
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries.at(0).isDir);
        QCOMPARE(entries.at(0).name, QStringLiteral("b"));
        QCOMPARE(entries.at(0).size, 3);

        // Removing /a takes what is below it, not /ab.
        QCOMPARE(rig.askOne(withString(COMM_FILE_REMOVE, QStringLiteral("/a"))).toHex(), QByteArray("9001"));
        // The second removal finds nothing left under that name and reports 0.
        QCOMPARE(rig.askOne(withString(COMM_FILE_REMOVE, QStringLiteral("/a"))).toHex(), QByteArray("9000"));
        // Bytes 5 to 8 are the size field, behind the id and the four offset bytes. Zero there
        // means that the file is gone.
        QCOMPARE(rig.askOne(fileRead(QStringLiteral("/a/x"), 0)).mid(5, 4), zeros(4));
        QCOMPARE(rig.askOne(fileRead(QStringLiteral("/ab"), 0)).mid(5, 4), QByteArray::fromHex("00000001"));
    }

    void fileStoreRefusesHugeSizesAndEscapes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint32>("size");
        // Whether the refused write leaves an empty entry behind. A bad size does, since the name
        // itself is valid; a bad path does not.
        QTest::addColumn<bool>("created");

        QTest::newRow("2 GiB") << QStringLiteral("/huge") << qint32(0x7FFFFFFF) << true;
        // One byte above what a single file may have, so a limit that is off by one is noticed.
        QTest::newRow("above the file limit") << QStringLiteral("/huge") << qint32(VirtualKelb::kFileMax + 1) << true;
        QTest::newRow("negative") << QStringLiteral("/neg") << qint32(-1) << true;
        QTest::newRow("parent step") << QStringLiteral("/a/../../etc/passwd") << qint32(4) << false;
        QTest::newRow("parent alone") << QStringLiteral("..") << qint32(4) << false;
        QTest::newRow("dot") << QStringLiteral("/a/./b") << qint32(4) << false;
        QTest::newRow("backslash") << QStringLiteral("\\a\\b") << qint32(4) << false;
        QTest::newRow("empty") << QString() << qint32(4) << false;
    }

    void fileStoreRefusesHugeSizesAndEscapes()
    {
        QFETCH(QString, path);
        QFETCH(qint32, size);
        QFETCH(bool, created);

        SimRig rig;
        const QByteArray reply = rig.askOne(fileWrite(path, 0, size, "data"));
        QCOMPARE(reply.toHex(), QByteArray("8e0000000000"));

        // A refused size leaves at most the empty entry the write names.
        const QByteArray listing = rig.askOne(fileList(QStringLiteral("/")));
        if (created && path.startsWith(QLatin1Char('/'))) {
            // One file entry of size 0 in the root, whose name is the path without its leading
            // slash. For a refused path the listing has no entries.
            QCOMPARE(listing, QByteArray::fromHex("8c000000000000") + path.mid(1).toLatin1() + QByteArray(1, 0));
        } else {
            QCOMPARE(listing, QByteArray::fromHex("8c00"));
        }
        // The removal confirms the listing: it succeeds only where an entry was left.
        QCOMPARE(rig.askOne(withString(COMM_FILE_REMOVE, path)).toHex(), QByteArray(created ? "9001" : "9000"));
    }

    void fileStoreTotalLimit()
    {
        SimRig rig;
        const qint32 chunk = qint32(VirtualKelb::kFileMax);
        // How many files of the greatest size fill the store. The refusal of one more byte below
        // relies on the total being a whole multiple of the file limit; with a remainder that byte
        // would fit.
        const int fit = int(VirtualKelb::kFileStoreMax / chunk);
        for (int i = 0; i < fit; i++) {
            // One byte of data is sent, but the file is sized to the full limit, and it is this
            // size that counts against the total.
            QCOMPARE(rig.askOne(fileWrite(QStringLiteral("/f%1").arg(i), 0, chunk, "x")).right(1), QByteArray(1, 1));
        }
        QCOMPARE(rig.askOne(fileWrite(QStringLiteral("/more"), 0, 1, "x")).right(1), QByteArray(1, 0));
        // Rewriting a file counts its new size, not both.
        QCOMPARE(rig.askOne(fileWrite(QStringLiteral("/f0"), 0, chunk, "y")).right(1), QByteArray(1, 1));
    }

    void longListingIsPaged()
    {
        SimRig rig;
        const QString pad(60, QLatin1Char('n'));
        for (int i = 0; i < 300; i++) {
            // The number is padded to three digits, so the names sort in the order they are
            // written, 000 to 299. Each name has 64 characters and takes 70 bytes in a listing, so
            // 300 of them need about 21000 bytes.
            rig.ask(fileWrite(QStringLiteral("/logs/%1_%2").arg(i, 3, 10, QLatin1Char('0')).arg(pad), 0, 1, "x"));
        }

        // One page would be far above the packet limit and never arrive.
        const QByteArray first = rig.askOne(fileList(QStringLiteral("/logs")));
        QVERIFY(!first.isEmpty());
        QVERIFY(first.size() <= Packet::kMaxPacketLen);
        // The byte after the id is 1 when more entries follow. The short listings in fileStore
        // have 0 there.
        QCOMPARE(quint8(first.at(1)), quint8(1));

        // fileBlockList waits for decoded replies, so they have to reach Commands. The first and
        // last names show that no entry is lost or repeated where the pages meet.
        rig.decodeReplies = true;
        const QVariantList all = rig.commands.fileBlockList(QStringLiteral("/logs"));
        QCOMPARE(all.size(), 300);
        QCOMPARE(all.first().value<FILE_LIST_ENTRY>().name, QStringLiteral("000_") + pad);
        QCOMPARE(all.last().value<FILE_LIST_ENTRY>().name, QStringLiteral("299_") + pad);
    }

    void audioStream()
    {
        SimRig rig;
        auto status = &TestVirtualKelb::audioStatus;
        const QByteArray chunk = QByteArray::fromHex("a401") + QByteArray(800, 'a');

        // The second byte chooses the action: 0 starts, 1 brings data, 2 asks for the status and 3
        // stops. An idle stream has all 12 buffers free.
        QCOMPARE(rig.askOne(QByteArray::fromHex("a402")).toHex(), status(2, 12, 0, 0, false).toHex());
        // Data before a start is dropped.
        QCOMPARE(rig.askOne(chunk).toHex(), status(1, 12, 0, 0, false).toHex());

        KByteArray start;
        start.appendUint8(COMM_AUDIO_STREAM);
        start.appendUint8(0);
        start.appendFloat32(8000.0);
        start.appendFloat32(1.0);
        start.appendUint8(0);
        QCOMPARE(rig.askOne(start).toHex(), status(0, 12, 0, 0, true).toHex());
        // The first chunk goes straight to playback, so it takes a buffer (11 free) without being
        // counted as queued. The next two wait behind it, which gives 10 and 1, then 9 and 2.
        QCOMPARE(rig.askOne(chunk).toHex(), status(1, 11, 0, 0, true).toHex());
        QCOMPARE(rig.askOne(chunk).toHex(), status(1, 10, 1, 0, true).toHex());
        QCOMPARE(rig.askOne(chunk).toHex(), status(1, 9, 2, 0, true).toHex());

        QSignalSpy decoded(&rig.commands, &Commands::audioStreamRx);
        rig.commands.processPacket(rig.askOne(QByteArray::fromHex("a402")));
        QCOMPARE(decoded.size(), 1);
        QVERIFY(decoded.first().at(4).toBool());

        // The queue plays out at the rate and the dry queue counts once.
        QTRY_COMPARE_WITH_TIMEOUT(rig.askOne(QByteArray::fromHex("a402")).toHex(), status(2, 12, 0, 1, true).toHex(),
                                  5000);

        // Stop keeps the count until the next start.
        QCOMPARE(rig.askOne(QByteArray::fromHex("a403")).toHex(), status(3, 12, 0, 1, false).toHex());
        // After a stop, data is dropped as it was before the first start: the free count stays at
        // 12.
        QCOMPARE(rig.askOne(chunk).toHex(), status(1, 12, 0, 1, false).toHex());
        QCOMPARE(rig.askOne(start).toHex(), status(0, 12, 0, 0, true).toHex());
    }

    void audioBufferHoldsTwelve()
    {
        SimRig rig;
        KByteArray start;
        start.appendUint8(COMM_AUDIO_STREAM);
        start.appendUint8(0);
        // The start ends here, without the fields that follow the rate in audioStream, and it is
        // still accepted.
        start.appendFloat32(0.0); // never plays, so the queue only fills
        rig.ask(start);

        const QByteArray chunk = QByteArray::fromHex("a401") + QByteArray(100, 'a');
        QByteArray last;
        // Twelve chunks fill the buffer, one in playback and 11 queued. The thirteenth has no room
        // and is dropped, so the status stays at 0 free and 11 queued.
        for (int i = 0; i < 13; i++) {
            last = rig.askOne(chunk);
        }
        QCOMPARE(last.toHex(), audioStatus(1, 0, 11, 0, true).toHex());
        // Takes out the free and queued bytes, 00 and 0b, which is 11. A chunk without data does
        // not change them.
        QCOMPARE(rig.askOne(QByteArray::fromHex("a401")).mid(2, 2).toHex(), QByteArray("000b")); // empty chunk
    }

    void positionStream()
    {
        SimRig rig;
        const QByteArray encoder = QByteArray::fromHex("0b03");
        // The request itself has no reply. The positions come later from the event loop, so
        // nothing can be there yet.
        QVERIFY(rig.ask(encoder).isEmpty());
        QVERIFY(rig.ask(encoder).isEmpty());

        // More than one reply is awaited, since a single one would not show that the stream goes
        // on by itself.
        QTRY_VERIFY(rig.replies.size() >= 3);
        for (const QByteArray &reply : std::as_const(rig.replies)) {
            QCOMPARE(reply.toHex(), QByteArray("1600000000"));
        }

        QSignalSpy pos(&rig.commands, &Commands::rotorPosReceived);
        rig.commands.processPacket(rig.replies.first());
        QCOMPARE(pos.size(), 1);
        QCOMPARE(pos.first().first().toDouble(), 0.0);

        // Any other mode stops it.
        rig.ask(QByteArray::fromHex("0b00"));
        // A while for a reply that must not come.
        QTest::qWait(150);
        QVERIFY(rig.replies.isEmpty());

        // So does closing the link: nothing is framed for a link that is gone.
        rig.ask(encoder);
        QTRY_VERIFY(!rig.replies.isEmpty());
        // The reset stops the stream as well as dropping half-read frames. Replies that came
        // before it are cleared afterwards, so only later ones would count.
        rig.kelb->resetPacketState();
        rig.replies.clear();
        // A while for a reply that must not come.
        QTest::qWait(150);
        QVERIFY(rig.replies.isEmpty());
    }

    void requestSplitAcrossCalls()
    {
        SimRig rig;
        QByteArray frame;
        Packet framer;
        connect(&framer, &Packet::dataToSend, &framer, [&frame](QByteArray &data) { frame = data; });
        framer.sendPacket(QByteArray(1, COMM_GET_FW_VERSION));

        // Two bytes are not a complete frame, so they have to be kept until the next call brings
        // the rest.
        rig.kelb->processData(frame.left(2));
        QVERIFY(rig.replies.isEmpty());
        rig.kelb->processData(frame.mid(2));
        QCOMPARE(rig.replies.size(), 1);

        rig.replies.clear();
        rig.kelb->processData(frame.left(2));
        // The same split as above, but with a reset between the halves. The first half is
        // forgotten, and the second must not be taken for a request.
        rig.kelb->resetPacketState();
        rig.kelb->processData(frame.mid(2));
        QVERIFY(rig.replies.isEmpty());
        // What is left of the broken frame may wait for more bytes; a new
        // connection starts clean.
        rig.kelb->resetPacketState();
        rig.kelb->processData(frame);
        QCOMPARE(rig.replies.size(), 1);
    }
};

QTEST_MAIN(TestVirtualKelb)
#include "tst_virtualkelb.moc"
