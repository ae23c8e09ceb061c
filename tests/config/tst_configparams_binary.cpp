/*
 * Pins the byte format in which a configuration travels to and from the controller: a four-byte
 * signature over the parameter layout, then the fields back to back in serialize order, high byte
 * first. Nothing in the stream names a field, so both ends must agree on the layout, and the
 * signature is what checks that. The tests build sets by hand or from definitions.xml, compare the
 * serialized bytes, and read them into sets whose values were changed first, with signal spies
 * showing what was applied.
 */
#include "configparams.h"

#include "crc32c.h"

#include <QtTest/QtTest>

namespace {

// The set belongs to parent from construction on, so the early return leaks nothing; callers must
// test the result for null.
ConfigParams *loadFixture(QObject *parent)
{
    auto *c = new ConfigParams(parent);
    if (!c->loadParamsXml(QStringLiteral(CONFIG_TEST_DATA "/definitions.xml"))) {
        return nullptr;
    }
    return c;
}

ConfigParam numeric(int type, int vTx, double scale = 1.0)
{
    ConfigParam p;
    p.type = type;
    p.vTx = vTx;
    p.vTxDoubleScale = scale;
    return p;
}

// The fixture's values as the controller sends them.
const QByteArray kFixturePayload = QByteArray::fromHex("f1fb7cee"   // signature
                                                       "42700000"   // l_current_max, float 60
                                                       "0352"       // l_temp_fet_start, 85 x 10
                                                       "017d7840"   // foc_f_zv, 25000 x 1000
                                                       "01"         // pwm_mode
                                                       "0c"         // controller_id
                                                       "0032"       // can_status_rate_1
                                                       "01"         // can_status_msgs_r1
                                                       "00"         // m_invert_direction
                                                       "4b656c6200" // ble_name "Kelb"
);

}

class TestConfigParamsBinary : public QObject
{
    Q_OBJECT

private slots:
    // The signature is a CRC-32C over plain text without separators: in serialize order the name,
    // the type and the wire type as decimal numbers, then the enum names. pwm_mode of type 4 and
    // wire type 0 gives pwm_mode40 and its three names; l_current_max of type 1 and wire type 9
    // gives l_current_max19.
    void signatureOfExample()
    {
        ConfigParams c;
        ConfigParam pwm = numeric(ConfigParam::TypeEnum, TX_NONE);
        pwm.enumNames = QStringList{QStringLiteral("Nonsynchronous HISW"), QStringLiteral("Synchronous"),
                                    QStringLiteral("Bipolar")};
        c.addParam(QStringLiteral("pwm_mode"), pwm);
        c.addParam(QStringLiteral("l_current_max"), numeric(ConfigParam::TypeDouble, TX_FLOAT32_AUTO));
        c.setSerializeOrder(c.getParamOrder());

        const QByteArray text("pwm_mode40Nonsynchronous HISWSynchronousBipolarl_current_max19");
        QCOMPARE(c.getSignature(), Crc32c::compute(text.constData(), uint32_t(text.size())));
        QCOMPARE(c.getSignature(), 373913982u);
    }

    // Without parameters the CRC runs over an empty text and gives 0, hence four zero bytes.
    // serialize appends to the buffer, deSerialize consumes from its front.
    void emptyOrderIsSignatureOnly()
    {
        ConfigParams c;
        KByteArray vb;
        vb.appendInt8(7); // a command id already in the buffer stays in front
        c.serialize(vb);
        QCOMPARE(QByteArray(vb), QByteArray::fromHex("0700000000"));

        vb.remove(0, 1);
        QVERIFY(c.deSerialize(vb));
        QVERIFY(vb.isEmpty());
        // The signature expected here is 0, yet an empty buffer must fail: missing bytes may not
        // pass for zeros.
        QTest::ignoreMessage(QtWarningMsg, "Invalid signature");
        QVERIFY(!c.deSerialize(vb));
    }

    // The order, the wire types and the enum names count towards the signature; values, limits,
    // texts and the scale do not.
    void signatureTracksLayoutOnly()
    {
        QObject owner;
        ConfigParams *c = loadFixture(&owner);
        QVERIFY(c);
        const quint32 base = c->getSignature();
        // 4059790574 is f1fb7cee in hex, the first four bytes of kFixturePayload, so a layout
        // change in the definitions file has to be carried into both.
        QCOMPARE(base, 4059790574u);

        ConfigParam *p = c->getParam(QStringLiteral("l_current_max"));
        p->valDouble = 1.0;
        p->maxDouble = 7.0;
        p->longName = QStringLiteral("x");
        p->description = QStringLiteral("y");
        p->cDefine = QStringLiteral("Z");
        p->vTxDoubleScale = 3.0;
        QCOMPARE(c->getSignature(), base);

        // Each change is undone before the next, so a mismatch has a single cause; the later
        // comparison with base proves that everything was put back.
        c->getParam(QStringLiteral("pwm_mode"))->enumNames.swapItemsAt(0, 1);
        QVERIFY(c->getSignature() != base);
        c->getParam(QStringLiteral("pwm_mode"))->enumNames.swapItemsAt(0, 1);
        c->getParam(QStringLiteral("can_status_msgs_r1"))->enumNames[4] = QStringLiteral("Status five");
        QVERIFY(c->getSignature() != base);
        c->getParam(QStringLiteral("can_status_msgs_r1"))->enumNames[4] = QStringLiteral("Status 5");
        c->getParam(QStringLiteral("controller_id"))->vTx = TX_INT8;
        QVERIFY(c->getSignature() != base);
        c->getParam(QStringLiteral("controller_id"))->vTx = TX_UINT8;
        QCOMPARE(c->getSignature(), base);

        // order is a copy, so the swap has no effect until setSerializeOrder hands it back.
        QStringList order = c->getSerializeOrder();
        order.swapItemsAt(0, 1);
        c->setSerializeOrder(order);
        QVERIFY(c->getSignature() != base);
    }

    // One double, one string and one bool are changed in the second set, so exactly these must
    // come back from the payload and signal, while the integers already match and stay silent.
    void fixtureRoundTrip()
    {
        QObject owner;
        ConfigParams *c = loadFixture(&owner);
        QVERIFY(c);
        KByteArray vb;
        c->serialize(vb);
        QCOMPARE(QByteArray(vb), kFixturePayload);

        ConfigParams *d = loadFixture(&owner);
        QVERIFY(d);
        d->updateParamDouble(QStringLiteral("l_current_max"), 10.0);
        d->updateParamString(QStringLiteral("ble_name"), QStringLiteral("Other"));
        d->updateParamBool(QStringLiteral("m_invert_direction"), true);
        QSignalSpy dSpy(d, &ConfigParams::paramChangedDouble);
        QSignalSpy bSpy(d, &ConfigParams::paramChangedBool);
        QSignalSpy sSpy(d, &ConfigParams::paramChangedQString);
        QSignalSpy iSpy(d, &ConfigParams::paramChangedInt);
        QSignalSpy updated(d, &ConfigParams::updated);

        // The extra bytes show that the reader stops after its last field and leaves the rest to
        // the caller.
        KByteArray in(kFixturePayload + QByteArray("tail"));
        QVERIFY(d->deSerialize(in));
        QCOMPARE(QByteArray(in), QByteArray("tail"));
        QCOMPARE(d->getParamDouble(QStringLiteral("l_current_max")), 60.0);
        QCOMPARE(d->getParamQString(QStringLiteral("ble_name")), QStringLiteral("Kelb"));
        QCOMPARE(d->getParamBool(QStringLiteral("m_invert_direction")), false);
        // Only what differed is signalled; completing the update is the caller's.
        QCOMPARE(dSpy.count(), 1);
        QCOMPARE(bSpy.count(), 1);
        QCOMPARE(bSpy.at(0).at(2).toBool(), false);
        QCOMPARE(sSpy.count(), 1);
        QCOMPARE(iSpy.count(), 0);
        QCOMPARE(updated.count(), 0);
    }

    // Types are plain numbers here: 1 double, 2 int, 4 enum, 5 bool, 6 bitfield. readBack differs
    // from value where the field cannot carry the value.
    void fieldLayouts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("vTx");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("readBack");

        // 300 is 256 + 44, so the byte 2c is sent and 44 comes back: writing wraps, it does not
        // clamp.
        QTest::newRow("uint8 300") << 2 << int(TX_UINT8) << 1.0 << 300.0 << QByteArray::fromHex("2c") << 44.0;
        QTest::newRow("uint8 -1") << 2 << int(TX_UINT8) << 1.0 << -1.0 << QByteArray::fromHex("ff") << 255.0;
        QTest::newRow("int8 -1") << 2 << int(TX_INT8) << 1.0 << -1.0 << QByteArray::fromHex("ff") << -1.0;
        QTest::newRow("uint16 -2") << 2 << int(TX_UINT16) << 1.0 << -2.0 << QByteArray::fromHex("fffe") << 65534.0;
        QTest::newRow("int16 -2") << 2 << int(TX_INT16) << 1.0 << -2.0 << QByteArray::fromHex("fffe") << -2.0;
        // The value lives in an int, where 2^31 appears as -2147483648; the bytes are the same for
        // both, and the sign returns on reading.
        QTest::newRow("uint32 2^31") << 2 << int(TX_UINT32) << 1.0 << -2147483648.0 << QByteArray::fromHex("80000000")
                                     << -2147483648.0;
        QTest::newRow("int32") << 2 << int(TX_INT32) << 1.0 << 305419896.0 << QByteArray::fromHex("12345678")
                               << 305419896.0;
        // 40 x 1000 is 40000, hex 9c40. Read as signed that is 40000 - 65536 = -25536, and divided
        // by 1000 it gives -25.536.
        QTest::newRow("scaled16 overflow")
            << 1 << int(TX_SCALED16) << 1000.0 << 40.0 << QByteArray::fromHex("9c40") << -25.536;
        // -1.25 x 10 is -12.5, rounded away from zero to -13, hex fff3, which reads back as -1.3.
        QTest::newRow("scaled16 half away")
            << 1 << int(TX_SCALED16) << 10.0 << -1.25 << QByteArray::fromHex("fff3") << -1.3;
        QTest::newRow("scaled32") << 1 << int(TX_SCALED32) << 1000.0 << 25000.0 << QByteArray::fromHex("017d7840")
                                  << 25000.0;
        QTest::newRow("float32 ignores scale")
            << 1 << int(TX_FLOAT32_AUTO) << 1000.0 << -2.5 << QByteArray::fromHex("c0200000") << -2.5;
        // An enum is read as a signed byte, so c8 becomes 200 - 256 = -56. The bitfield in the
        // next row reads the same byte as 200 and stays one byte wide although its wire type is
        // TX_INT32.
        QTest::newRow("enum 200") << 4 << int(TX_NONE) << 1.0 << 200.0 << QByteArray::fromHex("c8") << -56.0;
        QTest::newRow("bitfield 200") << 6 << int(TX_INT32) << 1.0 << 200.0 << QByteArray::fromHex("c8") << 200.0;
        QTest::newRow("bool") << 5 << int(TX_NONE) << 1.0 << 1.0 << QByteArray::fromHex("01") << 1.0;
    }

    void fieldLayouts()
    {
        QFETCH(int, type);
        QFETCH(int, vTx);
        QFETCH(double, scale);
        QFETCH(double, value);
        QFETCH(QByteArray, bytes);
        QFETCH(double, readBack);

        ConfigParams c;
        ConfigParam p = numeric(type, vTx, scale);
        // Both members are filled so that one body serves the double and the integer rows.
        p.valDouble = value;
        p.valInt = int(value);
        c.addParam(QStringLiteral("x"), p);
        c.setSerializeOrder({QStringLiteral("x")});

        KByteArray out;
        c.getParamSerial(out, QStringLiteral("x"));
        QCOMPARE(QByteArray(out), bytes);

        ConfigParams r;
        // The receiver starts from zero, since a value already in place would not be signalled as
        // a change.
        p.valDouble = 0.0;
        p.valInt = 0;
        r.addParam(QStringLiteral("x"), p);
        r.setSerializeOrder({QStringLiteral("x")});
        QObject origin;
        QSignalSpy anyDouble(&r, &ConfigParams::paramChangedDouble);
        r.setParamSerial(out, QStringLiteral("x"), &origin);
        QVERIFY(out.isEmpty());
        if (type == ConfigParam::TypeDouble) {
            QCOMPARE(r.getParamDouble(QStringLiteral("x")), readBack);
            QCOMPARE(anyDouble.count(), 1);
            QCOMPARE(anyDouble.at(0).at(0).value<QObject *>(), &origin);
        } else {
            QCOMPARE(r.getParamCopy(QStringLiteral("x")).valInt, int(readBack));
        }
    }

    // An undefined type, an unknown name and a wire type that does not fit the type have no field.
    // Writing and reading both skip them with a warning, so the entries around them stay aligned.
    void stringAndNoFieldKinds()
    {
        ConfigParams c;
        ConfigParam s;
        s.type = ConfigParam::TypeString;
        s.valString = QStringLiteral("Grüße");
        s.maxLen = 2;
        c.addParam(QStringLiteral("s"), s);
        c.addParam(QStringLiteral("none"), ConfigParam());
        c.addParam(QStringLiteral("badTx"), numeric(ConfigParam::TypeInt, TX_SCALED16));
        c.addParam(QStringLiteral("badDouble"), numeric(ConfigParam::TypeDouble, TX_UINT8));
        c.addParam(QStringLiteral("after"), numeric(ConfigParam::TypeInt, TX_UINT8));
        c.getParam(QStringLiteral("after"))->valInt = 9;
        c.setSerializeOrder({QStringLiteral("s"), QStringLiteral("none"), QStringLiteral("ghost"),
                             QStringLiteral("badTx"), QStringLiteral("badDouble"), QStringLiteral("after")});

        KByteArray vb;
        // The unknown name warns twice in each pass, and one ignoreMessage covers one message, so
        // the call stands twice.
        QTest::ignoreMessage(QtWarningMsg, "\"ghost\" not found");
        QTest::ignoreMessage(QtWarningMsg, "\"ghost\" not found");
        QTest::ignoreMessage(QtWarningMsg, "\"none\": type not defined.");
        QTest::ignoreMessage(QtWarningMsg, "\"badTx\": wrong tx type set.");
        QTest::ignoreMessage(QtWarningMsg, "\"badDouble\": wrong tx type set.");
        c.serialize(vb);
        // Signature, the UTF-8 string with its zero, and the one byte after the
        // fieldless entries: nothing else is written for them.
        QCOMPARE(vb.size(), 4 + 8 + 1);
        // The literal is split because a hex escape takes every hex digit that follows, and the e
        // would be drawn into the one before it.
        QCOMPARE(vb.mid(4),
                 QByteArray("Gr\xc3\xbc\xc3\x9f"
                            "e",
                            7)
                     + QByteArray(1, '\0') + QByteArray(1, '\x09'));

        c.getParam(QStringLiteral("s"))->valString.clear();
        c.getParam(QStringLiteral("after"))->valInt = 0;
        QTest::ignoreMessage(QtWarningMsg, "\"ghost\" not found");
        QTest::ignoreMessage(QtWarningMsg, "\"ghost\" not found");
        QTest::ignoreMessage(QtWarningMsg, "\"none\": type not defined.");
        QTest::ignoreMessage(QtWarningMsg, "\"badTx\": wrong tx type set.");
        QTest::ignoreMessage(QtWarningMsg, "\"badDouble\": wrong tx type set.");
        QVERIFY(c.deSerialize(vb));
        // The board's string is kept as sent, beyond maxLen.
        QCOMPARE(c.getParamQString(QStringLiteral("s")), QStringLiteral("Grüße"));
        QCOMPARE(c.getParamInt(QStringLiteral("after")), 9);
    }

    // The gate decides whether a value is stored, not whether its bytes are consumed:
    // controller_id stays 1 although the payload says 12, and ble_name behind it is still found in
    // the right place.
    void gateDropsValuesButKeepsAlignment()
    {
        QObject owner;
        ConfigParams *c = loadFixture(&owner);
        QVERIFY(c);
        c->updateParamInt(QStringLiteral("controller_id"), 1);
        c->updateParamString(QStringLiteral("ble_name"), QStringLiteral("Other"));

        c->setUpdateOnly(QStringLiteral("ble_name"));
        KByteArray in(kFixturePayload);
        QVERIFY(c->deSerialize(in));
        QCOMPARE(c->getParamInt(QStringLiteral("controller_id")), 1);
        QCOMPARE(c->getParamQString(QStringLiteral("ble_name")), QStringLiteral("Kelb"));

        c->setUpdateOnly(QString());
        c->setUpdatesEnabled(false);
        c->updateParamInt(QStringLiteral("controller_id"), 1);
        QSignalSpy spy(c, &ConfigParams::paramChangedInt);
        KByteArray again(kFixturePayload);
        // Success here means that the payload was well formed, not that its values were taken.
        QVERIFY(c->deSerialize(again));
        QVERIFY(again.isEmpty());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c->getConfigVersion(), 4);
    }

    // The signature is taken off the buffer before it is compared, so a refused payload comes back
    // four bytes shorter.
    void rejectsWrongSignature()
    {
        QObject owner;
        ConfigParams *c = loadFixture(&owner);
        QVERIFY(c);
        QByteArray bad = kFixturePayload;
        bad[0] = char(0x00);
        KByteArray in(bad);
        QTest::ignoreMessage(QtWarningMsg, "Invalid signature");
        QVERIFY(!c->deSerialize(in));
        QCOMPARE(in.size(), bad.size() - 4);
        QCOMPARE(c->getParamDouble(QStringLiteral("l_current_max")), 60.0);
    }

    // The full payload has 25 bytes, 4 of signature and 21 of fields; the last row, with 24, lacks
    // just the zero that ends ble_name.
    void shortPayloadsChangeNothing_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << 0;
        QTest::newRow("half signature") << 2;
        QTest::newRow("signature only") << 4;
        QTest::newRow("half a float") << 6;
        QTest::newRow("string without zero") << kFixturePayload.size() - 1;
    }

    // Even with 24 bytes, where every number is complete, nothing may be applied, so the reader
    // must know that the payload is whole before it stores the first value.
    void shortPayloadsChangeNothing()
    {
        QFETCH(int, length);
        QObject owner;
        ConfigParams *c = loadFixture(&owner);
        QVERIFY(c);
        // Values that differ from the payload's, so a partial read would show.
        c->updateParamDouble(QStringLiteral("l_current_max"), 1.0);
        c->updateParamInt(QStringLiteral("controller_id"), 1);
        QSignalSpy dSpy(c, &ConfigParams::paramChangedDouble);
        QSignalSpy iSpy(c, &ConfigParams::paramChangedInt);
        QSignalSpy eSpy(c, &ConfigParams::paramChangedEnum);

        KByteArray in(kFixturePayload.left(length));
        // Below four bytes there is no signature to compare; from four on it matches, and the
        // missing fields are reported instead.
        if (length < 4) {
            QTest::ignoreMessage(QtWarningMsg, "Invalid signature");
        } else {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Configuration ends before")));
        }
        QVERIFY(!c->deSerialize(in));
        QCOMPARE(dSpy.count() + iSpy.count() + eSpy.count(), 0);
        QCOMPARE(c->getParamDouble(QStringLiteral("l_current_max")), 1.0);
    }
};

QTEST_GUILESS_MAIN(TestConfigParamsBinary)
#include "tst_configparams_binary.moc"
