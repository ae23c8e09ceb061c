/*
 * Checks the text forms of a parameter set: the definitions document that describes the
 * parameters, the values document that carries their settings, the compressed variants of both,
 * and the generated C header. Many tests load the shared definitions.xml, alter a few values,
 * write, and compare the text literally or read it into a second set. Others feed damaged,
 * oversized or outdated input and look at the return value, the status from getXmlStatus and the
 * values together. How much survives a failure depends on its kind: a refused value leaves the
 * whole set untouched, while broken XML in a values document keeps what came before the break.
 */
#include "configparams.h"
#include "zlibbomb.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QtTest>

namespace {

const QString kFixture = QStringLiteral(CONFIG_TEST_DATA "/definitions.xml");

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// the expected text fails without a separate check.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return f.readAll();
}

// Turns a set into text so that two sets can be compared as a whole. Auto-formatting has to stay
// on, because the result is also compared with what getParamsXmlCompressed packs.
QByteArray definitionsText(ConfigParams &c)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    c.getParamsXML(w);
    return out;
}

// The reader is handed over at the very start of the document; setParamsXML looks for the root
// element itself.
bool loadDefinitions(ConfigParams &c, const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    return c.setParamsXML(r);
}

// name is the root element to look for. A document with another root is refused, which keeps motor
// and app settings apart.
bool loadValues(ConfigParams &c, const QByteArray &xml, const QString &name = QStringLiteral("MCConfiguration"))
{
    QXmlStreamReader r(xml);
    return c.setXML(r, name);
}

// children is inserted as raw XML, so a caller with free text has to escape it first, as
// valuesTakenOrRefused does.
QByteArray valuesDoc(const QByteArray &children, const QByteArray &root = "MCConfiguration")
{
    return "<?xml version=\"1.0\"?><" + root + ">" + children + "</" + root + ">";
}

// With TX_FLOAT32_AUTO no scale is involved, so a value from a file is measured against the range
// of a float alone.
ConfigParam doubleParam(double value)
{
    ConfigParam p;
    p.type = ConfigParam::TypeDouble;
    p.valDouble = value;
    p.vTx = TX_FLOAT32_AUTO;
    return p;
}

}

// One temporary directory serves the whole class and is removed with it. The tests write under
// different names, so none depends on what another left behind.
class TestConfigParamsXml : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;

    QString path(const QString &name) const { return mDir.filePath(name); }

private slots:
    // Runs once before the tests, and a failure here keeps them from running. Test mode moves the
    // standard paths away from the user's own settings.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(mDir.isValid());
    }

    // Loads the fixture, writes it, checks the written text and reads it into a second set. The
    // two sets must then agree in order, grouping, text and signature.
    void definitionsRoundTrip()
    {
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        QCOMPARE(c.getXmlStatus(), QStringLiteral("OK"));
        // Ten parameters are defined but nine are sent; help_limits has no field on the wire.
        QCOMPARE(c.getParamOrder().size(), 10);
        QCOMPARE(c.getSerializeOrder().size(), 9);
        QCOMPARE(c.getParamEnumNames(QStringLiteral("pwm_mode")).size(), 3);
        QCOMPARE(c.getParamSuffix(QStringLiteral("l_temp_fet_start")), QStringLiteral(" °C"));
        QCOMPARE(c.getDescription(QStringLiteral("l_current_max")),
                 QStringLiteral("Maximum motor current <b>in amperes</b>."));
        // A separator is an ordinary entry in the list and takes up an index, so code that wants
        // parameters alone has to skip it.
        QCOMPARE(c.getParamsFromSubgroup(QStringLiteral("motor"), QStringLiteral("limits")).at(2),
                 QStringLiteral("::sep::Temperature"));
        QVERIFY(c.getParamsFromSubgroup(QStringLiteral("App"), QStringLiteral("Empty")).isEmpty());

        // These three exercise the number format, which keeps six significant digits: 0.1234567 is
        // written as 0.123457, 1e6 as 1e+06 and 7e-6 as 7e-06.
        c.getParam(QStringLiteral("l_current_max"))->valDouble = 0.1234567;
        c.getParam(QStringLiteral("foc_f_zv"))->valDouble = 1e6;
        c.getParam(QStringLiteral("l_temp_fet_start"))->stepDouble = 7e-6;
        QVERIFY(c.saveParamsXml(path(QStringLiteral("defs.xml"))));

        const QByteArray written = readAll(path(QStringLiteral("defs.xml")));
        QVERIFY(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ConfigParams>\n    <Params>\n"
                                   "        <l_current_max>\n            <longName>Motor Current Max</longName>\n"));
        QVERIFY(written.contains("<valDouble>0.123457</valDouble>"));
        QVERIFY(written.contains("<valDouble>1e+06</valDouble>"));
        QVERIFY(written.contains("<stepDouble>7e-06</stepDouble>"));
        QVERIFY(written.contains("<description>Maximum motor current &lt;b&gt;in amperes&lt;/b&gt;.</description>"));
        // A subgroup without parameters still gets its element; if it were left out, the grouping
        // read back would differ.
        QVERIFY(written.contains("            <subgroupParams/>\n"));
        QVERIFY(written.endsWith("</ConfigParams>\n"));

        ConfigParams d;
        QVERIFY(d.loadParamsXml(path(QStringLiteral("defs.xml"))));
        QCOMPARE(d.getParamOrder(), c.getParamOrder());
        QCOMPARE(d.getSerializeOrder(), c.getSerializeOrder());
        QCOMPARE(d.getGrouping(), c.getGrouping());
        QCOMPARE(d.getParamDouble(QStringLiteral("l_current_max")), 0.123457);
        QCOMPARE(d.getParamDouble(QStringLiteral("foc_f_zv")), 1000000.0);
        // c still holds 0.1234567 while d holds 0.123457. The texts agree because both are cut to
        // six digits when written; comparing the stored values directly would fail.
        QCOMPARE(definitionsText(d), definitionsText(c));
        QCOMPARE(d.getSignature(), c.getSignature());
    }

    void definitionsCompressed()
    {
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        const QByteArray packed = c.getParamsXmlCompressed();
        // The packed form is that of qCompress, a four-byte length with the high byte first and
        // then a zlib stream, so qUncompress can open it.
        QCOMPARE(qUncompress(packed), definitionsText(c));

        ConfigParams d;
        QVERIFY(d.loadParamsXmlCompressed(packed));
        QCOMPARE(definitionsText(d), definitionsText(c));
    }

    void definitionsCompressedDamaged_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        // The length is passed because the data begins with zero bytes, where a constructor given
        // just the pointer would stop. Three bytes are one too few for the length field.
        QTest::newRow("three bytes") << QByteArray("\x00\x00\x01", 3);
        // The length field promises 16 bytes, but no stream follows.
        QTest::newRow("no zlib stream") << QByteArray::fromHex("00000010") + QByteArray("not a zlib stream");
        // ffffffff announces 4294967295 bytes ahead of a stream of a few bytes. The row must end
        // like the others, with a missing root element and not with a failed allocation.
        QTest::newRow("announces 4 GiB") << QByteArray::fromHex("ffffffff789c030000000001");
    }

    // Data that cannot be unpacked is reported as a document without its root element, and the
    // definitions loaded before stay in place.
    void definitionsCompressedDamaged()
    {
        QFETCH(QByteArray, data);
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        QTest::ignoreMessage(QtWarningMsg, "tag ConfigParams not found");
        // Fails the test on a warning that does not begin with qUncompress, the prefix of Qt's own
        // complaints about bad data. The message about the missing tag is claimed by ignoreMessage
        // and does not count.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!qUncompress)")));
        QVERIFY(!c.loadParamsXmlCompressed(data));
        // The status carries markup around the tag name while the warning has none, so the two
        // texts are spelled out separately.
        QCOMPARE(c.getXmlStatus(), QStringLiteral("tag <b>ConfigParams</b> not found"));
        QCOMPARE(c.getParamOrder().size(), 10);
    }

    // Definitions that announce a small document and unpack to a gigabyte
    // are refused with the reason, the set untouched.
    void definitionsCompressedBomb()
    {
        // 1 << 30 is 1073741824 bytes, 64 times the 16777216 that the loader accepts. The limit
        // has to apply to what really comes out of the stream, since the announced length can say
        // anything.
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        const QString reason = QStringLiteral("Compressed data too large: it unpacks to more than 16777216 bytes");
        QTest::ignoreMessage(QtWarningMsg, qPrintable(reason));
        QVERIFY(!c.loadParamsXmlCompressed(ZlibBomb::qtBlob(qint64(1) << 30, 300)));
        QCOMPARE(c.getXmlStatus(), reason);
        QCOMPARE(c.getParamOrder().size(), 10);
    }

    // One document gathers the oddities: an empty parameter, a repeated one, an unknown field, a
    // number in hex, and groups whose name comes late or without subgroups. Loading goes on past
    // each of them, so the results can be checked together.
    void definitionEdgeCases()
    {
        const QByteArray xml = "<ConfigParams><Params>"
                               "<bare/>"
                               "<e><type>4</type><enumNames>A</enumNames><enumNames>A</enumNames>"
                               "<transmittable>true</transmittable></e>"
                               "<e><type>2</type></e>"
                               "<odd><type>2</type><colour>red</colour><valInt>0x10</valInt><maxInt>5</maxInt></odd>"
                               "</Params>"
                               "<Grouping><group><subgroup><subgroupName>Early</subgroupName>"
                               "<subgroupParams><param>bare</param></subgroupParams></subgroup>"
                               "<groupName>G</groupName><subgroup><subgroupName>S</subgroupName></subgroup></group>"
                               "<group><groupName>unknownGroup</groupName></group>"
                               "</Grouping></ConfigParams>";

        ConfigParams c;
        c.setSerializeOrder({QStringLiteral("kept")});
        QTest::ignoreMessage(QtWarningMsg, "\"e\" already present.");
        QTest::ignoreMessage(QtWarningMsg, "Parameter not found: \"colour\"");
        // The unknown field colour is what turns the result to false; a repeated parameter alone
        // does not, as duplicateParamStillSucceeds shows. What was read is kept in spite of the
        // false.
        QVERIFY(!loadDefinitions(c, xml));
        QCOMPARE(c.getXmlStatus(), QStringLiteral("Error"));

        // A parameter without any fields is still added, with type 0 and these placeholder texts.
        const ConfigParam bare = c.getParamCopy(QStringLiteral("bare"));
        QCOMPARE(bare.type, 0);
        QCOMPARE(bare.longName, QStringLiteral("none"));
        QCOMPARE(bare.description, QStringLiteral("TODO"));

        // The first e stands and the second is dropped, not merged, so the type stays 4. Repeated
        // enumNames elements are collected in order with duplicates kept, because the position of
        // a name is its value. The word true does not count as true for transmittable.
        const ConfigParam e = c.getParamCopy(QStringLiteral("e"));
        QCOMPARE(e.type, 4);
        QCOMPARE(e.vTx, 0);
        QCOMPARE(e.enumNames, (QStringList{QStringLiteral("A"), QStringLiteral("A")}));
        QVERIFY(!e.transmittable);

        const ConfigParam odd = c.getParamCopy(QStringLiteral("odd"));
        // Numbers are read as decimal, and 0x10 silently becomes 0 here. In a values document the
        // same text is refused, see valuesTakenOrRefused_data.
        QCOMPARE(odd.valInt, 0);
        QCOMPARE(odd.maxInt, 5);

        // A section that is not in the file keeps what was there.
        QCOMPARE(c.getSerializeOrder(), QStringList{QStringLiteral("kept")});
        // The subgroup met before its group's name went to the later "unknownGroup".
        QCOMPARE(c.getParamGroups(), (QStringList{QStringLiteral("G"), QStringLiteral("unknownGroup")}));
        QCOMPARE(c.getParamSubgroups(QStringLiteral("G")), QStringList{QStringLiteral("S")});
        QVERIFY(c.getParamSubgroups(QStringLiteral("unknownGroup")).isEmpty());
    }

    // A repeated parameter causes a warning but no failure, and the first definition wins: type 2
    // stays, type 1 is ignored.
    void duplicateParamStillSucceeds()
    {
        ConfigParams c;
        QTest::ignoreMessage(QtWarningMsg, "\"a\" already present.");
        QVERIFY(loadDefinitions(c,
                                "<ConfigParams><Params><a><type>2</type></a><a><type>1</type></a></Params>"
                                "</ConfigParams>"));
        QCOMPARE(c.getParamCopy(QStringLiteral("a")).type, 2);
    }

    // tagFound tells whether the reader gets as far as the ConfigParams element before the
    // document breaks, which decides the status text to expect.
    void definitionsMalformed_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("tagFound");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not xml") << QByteArray("\x00\xff garbage", 10) << false;
        QTest::newRow("other root") << QByteArray("<Other><Params/></Other>") << false;
        QTest::newRow("cut in a parameter") << QByteArray("<ConfigParams><Params><a><type>2</ty") << true;
        QTest::newRow("nested in a field") << QByteArray("<ConfigParams><Params><a><type><x>1</x></type></a>"
                                                         "</Params></ConfigParams>")
                                           << true;
        QTest::newRow("mismatched tags") << QByteArray("<ConfigParams><SerOrder><ser>a</SerOrder></ser>"
                                                       "</ConfigParams>")
                                         << true;
        // Each entity repeats the one before it ten times: a has 10 characters, b 100, and f
        // 1000000, all from a few hundred bytes. The XML reader limits how far entities may expand
        // and reports an error instead.
        QTest::newRow("entity bomb") << QByteArray(
            "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
            "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
            "<ConfigParams><Params><a><longName>&f;</longName></a></Params></ConfigParams>")
                                     << true;
        // 20000 elements are opened and never closed. Code that went down one call per level could
        // run out of stack here; it has to end as an ordinary XML error.
        QByteArray deep = "<ConfigParams><Params><a>";
        for (int i = 0; i < 20000; i++) {
            deep += "<x>";
        }
        QTest::newRow("deep nesting") << deep << true;
    }

    // The set is filled from the fixture first, so that a document without the right root can be
    // shown to leave the earlier definitions alone.
    void definitionsMalformed()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, tagFound);
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        // The wording differs from row to row, so the pattern accepts whatever single message
        // comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*")));
        const bool ok = loadDefinitions(c, xml);
        QVERIFY(!ok);
        // Broken XML is named by where it breaks and why.
        if (tagFound) {
            QVERIFY2(c.getXmlStatus().contains(QRegularExpression(QStringLiteral("^Line \\d+, column \\d+: \\S"))),
                     qPrintable(c.getXmlStatus()));
        } else {
            QCOMPARE(c.getXmlStatus(), QStringLiteral("tag <b>ConfigParams</b> not found"));
        }
        // Once the root has been found, loading may already have changed the set, so its size is
        // checked just for the other rows.
        if (!tagFound) {
            QCOMPARE(c.getParamOrder().size(), 10);
        }
    }

    // Compares the whole file literally: the version comes first, then the values in the order
    // they were added. A parameter without a type gets no element, markup characters are escaped,
    // and a bool is written as a number.
    void valuesDocument()
    {
        ConfigParams c;
        c.addParam(QStringLiteral("d"), doubleParam(0.1234567));
        ConfigParam s;
        s.type = ConfigParam::TypeString;
        s.valString = QStringLiteral("a<b & c");
        c.addParam(QStringLiteral("s"), s);
        c.addParam(QStringLiteral("help"), ConfigParam());
        ConfigParam b;
        b.type = ConfigParam::TypeBool;
        b.valInt = 1;
        c.addParam(QStringLiteral("b"), b);

        QSignalSpy saving(&c, &ConfigParams::savingXml);
        QVERIFY(c.saveXml(path(QStringLiteral("values.xml")), QStringLiteral("APPConfiguration")));
        QCOMPARE(saving.count(), 1);
        QCOMPARE(readAll(path(QStringLiteral("values.xml"))),
                 QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<APPConfiguration>\n"
                            "    <ConfigVersion>4</ConfigVersion>\n"
                            "    <d>0.123457</d>\n"
                            "    <s>a&lt;b &amp; c</s>\n"
                            "    <b>1</b>\n"
                            "</APPConfiguration>\n"));
    }

    // Five values of different kinds are moved away from the fixture's, written, and read into a
    // fresh set, where the file is then the only source they can have come from.
    void valuesRoundTrip()
    {
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        c.updateParamDouble(QStringLiteral("l_current_max"), 0.1234567);
        // The fixture has 1 here, so loading 2 into the second set must give exactly one enum
        // signal.
        c.updateParamEnum(QStringLiteral("pwm_mode"), 2);
        c.updateParamString(QStringLiteral("ble_name"), QStringLiteral("Grüße"));
        // 31 sets the lowest five bits, 1 + 2 + 4 + 8 + 16.
        c.updateParamInt(QStringLiteral("can_status_msgs_r1"), 31);
        c.updateParamBool(QStringLiteral("m_invert_direction"), true);
        const QString file = path(QStringLiteral("mc.xml"));
        QVERIFY(c.saveXml(file, QStringLiteral("MCConfiguration")));
        // testXml answers whether a file has the given root element, without a warning when it has
        // another.
        QVERIFY(c.testXml(file, QStringLiteral("MCConfiguration")));
        QVERIFY(!c.testXml(file, QStringLiteral("APPConfiguration")));

        ConfigParams d;
        QVERIFY(d.loadParamsXml(kFixture));
        QSignalSpy updated(&d, &ConfigParams::updated);
        QSignalSpy enumSpy(&d, &ConfigParams::paramChangedEnum);
        QVERIFY(d.loadXml(file, QStringLiteral("MCConfiguration")));
        // updated marks the end of a load and comes once for the document, however many values it
        // carries.
        QCOMPARE(updated.count(), 1);
        QCOMPARE(enumSpy.count(), 1);
        QCOMPARE(d.getParamDouble(QStringLiteral("l_current_max")), 0.123457);
        QCOMPARE(d.getParamEnum(QStringLiteral("pwm_mode")), 2);
        QCOMPARE(d.getParamQString(QStringLiteral("ble_name")), QStringLiteral("Grüße"));
        QCOMPARE(d.getParamInt(QStringLiteral("can_status_msgs_r1")), 31);
        QVERIFY(d.getParamBool(QStringLiteral("m_invert_direction")));
        QCOMPARE(d.getConfigVersion(), 4);

        // Loading the same values again changes nothing and still completes.
        QSignalSpy anyDouble(&d, &ConfigParams::paramChangedDouble);
        QVERIFY(d.loadXml(file, QStringLiteral("MCConfiguration")));
        QCOMPARE(anyDouble.count(), 0);
        QCOMPARE(updated.count(), 2);

        // A file with the wrong root is not a completed load: updated stays at 2 and the version
        // keeps what the last good load gave it.
        QTest::ignoreMessage(QtWarningMsg, "tag APPConfiguration not found");
        QVERIFY(!d.loadXml(file, QStringLiteral("APPConfiguration")));
        QCOMPARE(d.getXmlStatus(), QStringLiteral("tag <b>APPConfiguration</b> not found"));
        QCOMPARE(updated.count(), 2);
        QCOMPARE(d.getConfigVersion(), 4);
    }

    // Updates are switched off throughout, so each value that arrives shows that a file is not
    // held back by the gate.
    void valueConversions()
    {
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        QSignalSpy boolSpy(&c, &ConfigParams::paramChangedBool);
        c.setUpdatesEnabled(false);

        QTest::ignoreMessage(QtWarningMsg, "Parameter not found: \"unknown_thing\"");
        // An unknown name and a parameter without a type are skipped with a warning; neither makes
        // the load fail.
        QTest::ignoreMessage(QtWarningMsg, "\"help_limits\": type not supported.");
        QVERIFY(loadValues(c,
                           valuesDoc("<l_current_max>9000</l_current_max>"
                                     "<pwm_mode>7</pwm_mode>"
                                     "<m_invert_direction>3</m_invert_direction>"
                                     "<ble_name>a name longer than eight</ble_name>"
                                     "<unknown_thing>1</unknown_thing>"
                                     "<help_limits>1</help_limits>")));
        // No ConfigVersion element: the version stays unknown.
        QCOMPARE(c.getConfigVersion(), -1);
        // Files bypass the gate, the limits and maxLen.
        QCOMPARE(c.getParamDouble(QStringLiteral("l_current_max")), 9000.0);
        // The fixture names three modes, yet 7 is stored as it is: an enum from a file is not
        // checked against its names.
        QCOMPARE(c.getParamEnum(QStringLiteral("pwm_mode")), 7);
        // The raw 3 is kept in valInt, while the signal passes it on as true.
        QCOMPARE(c.getParamCopy(QStringLiteral("m_invert_direction")).valInt, 3);
        QCOMPARE(boolSpy.count(), 1);
        QCOMPARE(boolSpy.at(0).at(2).toBool(), true);
        QCOMPARE(c.getParamQString(QStringLiteral("ble_name")), QStringLiteral("a name longer than eight"));

        // The version stands after the value this time, so its place in the document does not
        // matter.
        QVERIFY(loadValues(c,
                           valuesDoc("<m_invert_direction>0</m_invert_direction>"
                                     "<ConfigVersion>3</ConfigVersion>")));
        QCOMPARE(c.getParamCopy(QStringLiteral("m_invert_direction")).valInt, 0);
        QCOMPARE(c.getConfigVersion(), 3);
    }

    // Values are stored as the file gives them or the whole file is refused:
    // a text that is no number, not finite, or beyond what the parameter's
    // field carries on the wire. Within the field, the limits do not matter.
    void valuesTakenOrRefused_data()
    {
        // param names an entry of the table in valuesTakenOrRefused, and stored is what must be
        // found there afterwards. The parameters have an upper limit of 10 and, apart from the
        // float, a scale of 1000.
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("stored");

        auto taken = [](const char *tag, const char *param, const char *text, double stored) {
            QTest::newRow(tag) << QString::fromLatin1(param) << QString::fromLatin1(text) << true << stored;
        };
        // stored is just a filler here, since the test compares a refused value with the one from
        // before the load.
        auto refused = [](const char *tag, const char *param, const char *text) {
            QTest::newRow(tag) << QString::fromLatin1(param) << QString::fromLatin1(text) << false << 0.0;
        };
        taken("u8 top", "u8", "255", 255);
        // Sent to the controller, 300 would wrap to 44 in a one-byte field, so it is turned away
        // while loading.
        refused("u8 300", "u8", "300");
        refused("u8 negative", "u8", "-1");
        taken("i8 bottom", "i8", "-128", -128);
        refused("i8 128", "i8", "128");
        refused("i8 -129", "i8", "-129");
        taken("u16 top", "u16", "65535", 65535);
        refused("u16 65536", "u16", "65536");
        taken("i16 bottom", "i16", "-32768", -32768);
        refused("i16 32768", "i16", "32768");
        // valInt is a signed int, so the highest unsigned value is stored as -1; both have the
        // bits ffffffff.
        taken("u32 top", "u32", "4294967295", -1);
        // Saving writes that stored -1 back as text, so -1 must be readable for a 32-bit unsigned
        // field, although the one-byte field above refuses it.
        taken("u32 as the program writes it", "u32", "-1", -1);
        refused("u32 2^32", "u32", "4294967296");
        taken("i32 top", "i32", "2147483647", 2147483647);
        refused("i32 2^31", "i32", "2147483648");
        refused("i32 below", "i32", "-2147483649");
        // 200 is far above the limit of 10 but fits the byte, and the field is what counts.
        taken("int past its limits", "u8", "200", 200);
        // Spaces around a number are dropped before it is read.
        taken("int with spaces", "i16", " 7 ", 7);
        refused("int with a fraction", "i32", "10.5");
        refused("int in hex", "i32", "0x10");
        refused("int empty", "i32", "");
        refused("int a word", "i32", "many");
        refused("enum 99999", "en", "99999");
        // An enum is sent as a signed byte, so 127 is its top and 128 would come back as -128.
        refused("enum 128", "en", "128");
        taken("enum past its names", "en", "127", 127);
        taken("bool past 1", "bo", "2", 2);
        refused("bool true", "bo", "true");
        // A bool has the same signed byte, which is why 2 passes and 200 does not.
        refused("bool 200", "bo", "200");
        // A bitfield is an unsigned byte and runs from 0 to 255.
        taken("bitfield top", "bf", "255", 255);
        refused("bitfield 256", "bf", "256");
        // With the scale of 1000 the field holds 32.767 x 1000 = 32767, the largest signed 16-bit
        // number; -32.768 is the matching bottom.
        taken("scaled16 top", "s16", "32.767", 32.767);
        taken("scaled16 bottom", "s16", "-32.768", -32.768);
        refused("scaled16 40", "s16", "40");
        // 32.7675 x 1000 is 32767.5, which rounds to 32768 and no longer fits. The check therefore
        // has to look at the rounded number, not at the value itself.
        refused("scaled16 just past", "s16", "32.7675");
        taken("scaled32 top", "s32", "2147483.647", 2147483.647);
        refused("scaled32 past", "s32", "2147483.648");
        // The largest float is about 3.4028e38, so 3.4e38 still fits while 1e39 would turn into
        // infinity.
        taken("float32 large", "f32", "3.4e+38", 3.4e38);
        taken("double past its limits", "f32", "9000", 9000);
        refused("float32 past", "f32", "1e39");
        refused("double nan", "f32", "nan");
        refused("double inf", "s32", "-inf");
        refused("double a word", "f32", "abc");
        refused("double empty", "s16", "");
    }

    // Builds one parameter for each kind of field, loads a document that sets the string s and
    // then the parameter in question, and checks either that both were taken or that neither was.
    void valuesTakenOrRefused()
    {
        QFETCH(QString, param);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(double, stored);

        struct Field
        {
            const char *name;
            int type;
            int vTx;
        };
        static const Field fields[] = {
            {"u8", ConfigParam::TypeInt, TX_UINT8},
            {"i8", ConfigParam::TypeInt, TX_INT8},
            {"u16", ConfigParam::TypeInt, TX_UINT16},
            {"i16", ConfigParam::TypeInt, TX_INT16},
            {"u32", ConfigParam::TypeInt, TX_UINT32},
            {"i32", ConfigParam::TypeInt, TX_INT32},
            {"s16", ConfigParam::TypeDouble, TX_SCALED16},
            {"s32", ConfigParam::TypeDouble, TX_SCALED32},
            {"f32", ConfigParam::TypeDouble, TX_FLOAT32_AUTO},
            {"en", ConfigParam::TypeEnum, TX_NONE},
            {"bo", ConfigParam::TypeBool, TX_NONE},
            {"bf", ConfigParam::TypeBitfield, TX_NONE},
        };
        ConfigParams c;
        for (const Field &f : fields) {
            ConfigParam p;
            p.type = f.type;
            p.vTx = f.vTx;
            // The float field sends the value as it is; the scaled fields need 1000 for the limits
            // used in the rows.
            p.vTxDoubleScale = f.vTx == TX_FLOAT32_AUTO ? 1.0 : 1000.0;
            // The low limits are there to be exceeded: several rows are taken with values far
            // above 10.
            p.maxInt = 10;
            p.maxDouble = 10.0;
            // 3 is the value that a refused row must still find afterwards.
            p.valInt = 3;
            p.valDouble = 3.0;
            p.enumNames = {QStringLiteral("A"), QStringLiteral("B")};
            c.addParam(QString::fromLatin1(f.name), p);
        }
        ConfigParam s;
        s.type = ConfigParam::TypeString;
        s.valString = QStringLiteral("before");
        c.addParam(QStringLiteral("s"), s);

        QSignalSpy updated(&c, &ConfigParams::updated);
        QSignalSpy strings(&c, &ConfigParams::paramChangedQString);
        // A value before the one in question, so a refusal shows that
        // nothing at all was taken.
        const QByteArray doc = valuesDoc("<ConfigVersion>4</ConfigVersion><s>after</s><" + param.toUtf8() + ">"
                                         + text.toHtmlEscaped().toUtf8() + "</" + param.toUtf8() + ">");
        // A snapshot from before the load, to which the refused rows compare.
        const ConfigParam p = c.getParamCopy(param);
        // Reads the set again at each call, and picks the member that the parameter's type uses.
        const auto value = [&c, &param]() {
            const ConfigParam now = c.getParamCopy(param);
            return now.type == ConfigParam::TypeDouble ? now.valDouble : double(now.valInt);
        };

        if (taken) {
            QVERIFY(loadValues(c, doc));
            QCOMPARE(value(), stored);
            QCOMPARE(c.getParamQString(QStringLiteral("s")), QStringLiteral("after"));
            QCOMPARE(updated.count(), 1);
            QCOMPARE(c.getXmlStatus(), QStringLiteral("OK"));
            return;
        }

        // The status quotes the text without surrounding spaces, hence the trimmed copy.
        const QString prefix = QStringLiteral("Value \"%1\" of %2 refused: ").arg(text.trimmed(), param);
        // The text goes into a pattern, so characters such as the dot in 10.5 or the plus in an
        // exponent have to be escaped. The reason after the colon varies and is left open.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
        QVERIFY(!loadValues(c, doc));
        QVERIFY2(c.getXmlStatus().startsWith(prefix), qPrintable(c.getXmlStatus()));
        QCOMPARE(value(), p.type == ConfigParam::TypeDouble ? p.valDouble : double(p.valInt));
        QCOMPARE(c.getParamQString(QStringLiteral("s")), QStringLiteral("before"));
        // s precedes the refused value in the document, yet not even a signal was sent for it. The
        // values must therefore be checked in full before the first one is stored.
        QCOMPARE(strings.count(), 0);
        QCOMPARE(updated.count(), 0);
        QCOMPARE(c.getConfigVersion(), 4);
    }

    // An old name takes the same check against its current parameter.
    void renamedValueRefused()
    {
        // send_can_status_rate_hz is an old name for can_status_rate_1, a two-byte field with a
        // top of 65535, so 70000 cannot be carried.
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        // The status names the current parameter, not the old name that stands in the file.
        const QString status = QStringLiteral("Value \"70000\" of can_status_rate_1 refused: outside what the "
                                              "parameter's field holds");
        QTest::ignoreMessage(QtWarningMsg, qPrintable(status));
        QVERIFY(!loadValues(c,
                            valuesDoc("<controller_id>9</controller_id>"
                                      "<send_can_status_rate_hz>70000</send_can_status_rate_hz>")));
        QCOMPARE(c.getXmlStatus(), status);
        // controller_id was valid and came first, but the refusal covers the whole file, so the
        // fixture's 12 stays.
        QCOMPARE(c.getParamInt(QStringLiteral("controller_id")), 12);
        QCOMPARE(c.getParamInt(QStringLiteral("can_status_rate_1")), 50);
    }

    // expected is the target's value after the load; in the rows that are not taken it is the
    // fixture's own value.
    void renamedParams_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("target");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("taken");
        // The old parameter counted messages, the new one has a bit for each, so a count of n
        // turns into the lowest n bits: 3 gives 1 + 2 + 4 = 7.
        QTest::newRow("count 3 to bits") << QByteArray("<send_can_status>3</send_can_status>")
                                         << QStringLiteral("can_status_msgs_r1") << 7.0 << true;
        QTest::newRow("count 0") << QByteArray("<send_can_status>0</send_can_status>")
                                 << QStringLiteral("can_status_msgs_r1") << 0.0 << true;
        // A count of 6 and a count of 2.5 have no counterpart among the bits, so the old name is
        // treated as unknown and the bits stay at 1.
        QTest::newRow("count 6 refused") << QByteArray("<send_can_status>6</send_can_status>")
                                         << QStringLiteral("can_status_msgs_r1") << 1.0 << false;
        QTest::newRow("count 2.5 refused") << QByteArray("<send_can_status>2.5</send_can_status>")
                                           << QStringLiteral("can_status_msgs_r1") << 1.0 << false;
        QTest::newRow("rate") << QByteArray("<send_can_status_rate_hz>100</send_can_status_rate_hz>")
                              << QStringLiteral("can_status_rate_1") << 100.0 << true;
        QTest::newRow("switching frequency")
            << QByteArray("<foc_f_sw>30000</foc_f_sw>") << QStringLiteral("foc_f_zv") << 30000.0 << true;
        QTest::newRow("not a number") << QByteArray("<foc_f_sw>fast</foc_f_sw>") << QStringLiteral("foc_f_zv")
                                      << 25000.0 << false;
    }

    // An old name that cannot be converted is reported like an unknown parameter, and the load
    // still succeeds. That differs from a converted value too large for its field, which refuses
    // the file, see renamedValueRefused.
    void renamedParams()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, target);
        QFETCH(double, expected);
        QFETCH(bool, taken);

        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        if (!taken) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Parameter not found: ")));
        }
        QVERIFY(loadValues(c, valuesDoc(element)));
        const ConfigParam p = c.getParamCopy(target);
        QCOMPARE(p.type == ConfigParam::TypeDouble ? p.valDouble : double(p.valInt), expected);
    }

    // Covers when an old name is translated at all: just when the set lacks a parameter of that
    // name, with the gate open, and with the exact spelling.
    void renamedParamsRules()
    {
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        // A set that still has the old name takes the value there.
        ConfigParam old = doubleParam(1.0);
        c.addParam(QStringLiteral("foc_f_sw"), old);
        QVERIFY(loadValues(c, valuesDoc("<foc_f_sw>30000</foc_f_sw>")));
        QCOMPARE(c.getParamDouble(QStringLiteral("foc_f_sw")), 30000.0);
        QCOMPARE(c.getParamDouble(QStringLiteral("foc_f_zv")), 25000.0);

        // Old names go through the gate, unlike the file's own names.
        ConfigParams d;
        QVERIFY(d.loadParamsXml(kFixture));
        d.setUpdatesEnabled(false);
        // With updates off the translated value is dropped without failing the load, so the bits
        // stay at 1, while controller_id under its current name is stored.
        QVERIFY(loadValues(d, valuesDoc("<send_can_status>3</send_can_status><controller_id>5</controller_id>")));
        QCOMPARE(d.getParamInt(QStringLiteral("can_status_msgs_r1")), 1);
        QCOMPARE(d.getParamInt(QStringLiteral("controller_id")), 5);

        QString newName;
        double newValue = 0.0;
        // A current name is not an old one, so there is nothing to translate.
        QVERIFY(!d.getRenamedParam(QStringLiteral("can_status_rate_1"), 1.0, newName, newValue));
        // The lookup distinguishes upper and lower case.
        QVERIFY(!d.updateRenamedParam(QStringLiteral("Foc_f_sw"), 1.0));
    }

    // Each document holds a good controller_id before the damage, which lets the test see how far
    // the load got.
    void valuesMalformed_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("cut short") << QByteArray("<MCConfiguration><controller_id>7</controller_id><pwm_mo");
        QTest::newRow("no closing root") << QByteArray("<MCConfiguration><controller_id>7</controller_id>");
        QTest::newRow("nested value") << QByteArray("<MCConfiguration><controller_id>7</controller_id>"
                                                    "<pwm_mode><x/></pwm_mode></MCConfiguration>");
        QTest::newRow("bad tag") << QByteArray("<MCConfiguration><controller_id>7</controller_id><1a/>"
                                               "</MCConfiguration>");
    }

    // Unlike a refused value, a syntax error does not undo anything: controller_id changes from 12
    // to 7. updated stays silent, so listeners are not told that a load was completed.
    void valuesMalformed()
    {
        QFETCH(QByteArray, xml);
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        QSignalSpy updated(&c, &ConfigParams::updated);
        // The reason and the position go into the warning, while the status just says Error.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^The configuration file is not well-formed XML: .* at line \\d+, column \\d+\\.$")));
        QVERIFY(!loadValues(c, xml));
        QCOMPARE(c.getXmlStatus(), QStringLiteral("Error"));
        QCOMPARE(updated.count(), 0);
        // What came before the damage has been taken.
        QCOMPARE(c.getParamInt(QStringLiteral("controller_id")), 7);
        QCOMPARE(c.getParamEnum(QStringLiteral("pwm_mode")), 1);
    }

    // Paths may arrive as plain names or as file URLs. Saving and loading decode a URL in full,
    // and each way of failing to open a file has its own message.
    void fileUrlsAndFailures()
    {
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        const QString file = path(QStringLiteral("with space.xml"));
        // The space in the file name becomes %20 in the URL, so saving to the right file requires
        // decoding it.
        const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        QVERIFY(url.contains(QStringLiteral("%20")));
        QVERIFY(c.saveXml(url, QStringLiteral("MCConfiguration")));
        QVERIFY(QFile::exists(file));
        QVERIFY(c.loadXml(url, QStringLiteral("MCConfiguration")));
        // testXml only strips the scheme; an escaped name is not decoded.
        QVERIFY(c.testXml(QStringLiteral("file:/") + file, QStringLiteral("MCConfiguration")));
        // The name still contains %20 after the scheme is gone, and no such file exists.
        QVERIFY(!c.testXml(url, QStringLiteral("MCConfiguration")));
        QVERIFY(!c.testXml(path(QStringLiteral("missing.xml")), QStringLiteral("MCConfiguration")));

        // The parent directories do not exist and are not created, so opening for writing has to
        // fail.
        const QString missingDir = path(QStringLiteral("no/such/dir/x.xml"));
        // The system's reason comes after the path.
        const QString notOpened
            = QStringLiteral("Could not open %1 for writing: No such file or directory").arg(missingDir);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(notOpened));
        QVERIFY(!c.saveXml(missingDir, QStringLiteral("MCConfiguration")));
        QCOMPARE(c.getXmlStatus(), notOpened);
        // The message for reading ends after the path, without the system's reason.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Could not open %1 for reading").arg(missingDir)));
        QVERIFY(!c.loadXml(missingDir, QStringLiteral("MCConfiguration")));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(notOpened));
        QVERIFY(!c.saveParamsXml(missingDir));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Could not open %1 for reading").arg(missingDir)));
        QVERIFY(!c.loadParamsXml(missingDir));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(notOpened));
        QVERIFY(!c.saveCDefines(missingDir, false));

        // Writing over a directory fails and leaves it as it was.
        const QString dirPath = path(QStringLiteral("adir"));
        QVERIFY(QDir().mkpath(dirPath));
        // The wording after the first two words is left open, since it depends on the step at
        // which writing fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not")));
        QVERIFY(!c.saveXml(dirPath, QStringLiteral("MCConfiguration")));
        QVERIFY(QFileInfo(dirPath).isDir());
    }

    // The packed text is Base64 around compressed data. It is read into a second set under the
    // right root, then under a wrong one, and then in several damaged forms.
    void compressedValues()
    {
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        c.updateParamInt(QStringLiteral("controller_id"), 42);
        const QString packed = c.saveCompressed(QStringLiteral("APPConfiguration"));
        QVERIFY(!packed.isEmpty());
        // Decoding and encoding again gives the same text, so it is plain Base64 without line
        // breaks or stray characters.
        QCOMPARE(QByteArray::fromBase64(packed.toLatin1()).toBase64(), packed.toLatin1());

        ConfigParams d;
        QVERIFY(d.loadParamsXml(kFixture));
        QVERIFY(d.loadCompressed(packed, QStringLiteral("APPConfiguration")));
        QCOMPARE(d.getParamInt(QStringLiteral("controller_id")), 42);

        QTest::ignoreMessage(QtWarningMsg, "tag MCConfiguration not found");
        QVERIFY(!d.loadCompressed(packed, QStringLiteral("MCConfiguration")));
        QCOMPARE(d.getXmlStatus(), QStringLiteral("tag <b>MCConfiguration</b> not found"));

        // Damaged texts fail silently, without touching the status.
        d.updateParamInt(QStringLiteral("controller_id"), 1);
        // Taken after the failed load above, so it holds that error; damaged input must not
        // replace it.
        const QString status = d.getXmlStatus();
        const QByteArray raw = QByteArray::fromBase64(packed.toLatin1());
        // From here to the end of this test a warning of whatever kind is a failure.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // The first half of a good stream unpacks to a beginning without an end, which must not be
        // parsed as a document.
        QVERIFY(!d.loadCompressed(QString::fromLatin1(raw.left(raw.size() / 2).toBase64()),
                                  QStringLiteral("APPConfiguration")));
        // Two bytes after a complete stream are enough for a refusal.
        QVERIFY(!d.loadCompressed(QString::fromLatin1((raw + "xx").toBase64()), QStringLiteral("APPConfiguration")));
        // Decodes to two zero bytes, too few to hold anything useful.
        QVERIFY(!d.loadCompressed(QStringLiteral("AAA="), QStringLiteral("APPConfiguration")));
        // By default Qt skips characters outside the Base64 alphabet when decoding, so this still
        // gives some bytes, and those have to be refused as data.
        QVERIFY(!d.loadCompressed(QStringLiteral("not base64 at all!"), QStringLiteral("APPConfiguration")));
        QVERIFY(!d.loadCompressed(QString::fromLatin1(QByteArray(64, '\xff').toBase64()),
                                  QStringLiteral("APPConfiguration")));
        QCOMPARE(d.getParamInt(QStringLiteral("controller_id")), 1);
        QCOMPARE(d.getXmlStatus(), status);
    }

    void compressedValuesTooLarge()
    {
        // A string value that makes the document larger than 2 MiB.
        ConfigParams c;
        ConfigParam s;
        s.type = ConfigParam::TypeString;
        // 0x200000 is 2097152 characters, exactly 2 MiB, and the elements around the value push
        // the document past that.
        s.valString = QString(0x200000, QLatin1Char('a'));
        c.addParam(QStringLiteral("s"), s);
        // Saving has no such limit; a long run of one letter packs into a short text, so the size
        // shows only when it is unpacked.
        const QString packed = c.saveCompressed(QStringLiteral("CustomConfiguration"));
        QVERIFY(!packed.isEmpty());

        ConfigParams d;
        s.valString.clear();
        d.addParam(QStringLiteral("s"), s);
        QVERIFY(!d.loadCompressed(packed, QStringLiteral("CustomConfiguration")));
        QVERIFY(d.getParamQString(QStringLiteral("s")).isEmpty());
    }

    // Compares generated headers literally, once with a guard around each define and once without.
    // The serialize order decides which parameters appear and in what order.
    void cHeader()
    {
        ConfigParams c;
        ConfigParam p = doubleParam(60.0);
        p.longName = QStringLiteral("Motor Current Max");
        p.cDefine = QStringLiteral("MCCONF_L_CURRENT_MAX");
        c.addParam(QStringLiteral("l_current_max"), p);
        // The numbers sit around the points where six significant digits switch notation: 0.0001
        // stays as it is, 0.00001 becomes 1e-05, and 1234567 becomes 1.23457e+06.
        for (const auto &[name, value] :
             {std::pair{"small", 0.0001}, std::pair{"smaller", 0.00001}, std::pair{"big", 1234567.0}}) {
            ConfigParam d = doubleParam(value);
            d.longName = QLatin1String(name);
            d.cDefine = QLatin1String(name).toString().toUpper();
            c.addParam(QLatin1String(name), d);
        }
        ConfigParam s;
        s.type = ConfigParam::TypeString;
        s.longName = QStringLiteral("Name");
        s.cDefine = QStringLiteral("NAME");
        s.valString = QStringLiteral("Kelb");
        c.addParam(QStringLiteral("name"), s);
        ConfigParam e;
        e.type = ConfigParam::TypeEnum;
        e.longName = QStringLiteral("Mode");
        e.cDefine = QStringLiteral("MODE");
        // An enum is written as its number; the names play no part.
        e.valInt = 2;
        c.addParam(QStringLiteral("mode"), e);
        // Without a cDefine the parameter leaves no trace in the header, not even its comment.
        ConfigParam noDefine = doubleParam(1.0);
        c.addParam(QStringLiteral("noDefine"), noDefine);
        // Has a cDefine but is left out of the serialize order below, so it must not appear.
        c.addParam(QStringLiteral("notSerialized"), p);
        c.setSerializeOrder({QStringLiteral("l_current_max"), QStringLiteral("small"), QStringLiteral("smaller"),
                             QStringLiteral("big"), QStringLiteral("name"), QStringLiteral("mode"),
                             QStringLiteral("noDefine")});

        // The guard around the whole header comes from the file name in upper case, with dots
        // turned into underscores and one more at the end: mcconf_default.h gives
        // MCCONF_DEFAULT_H_.
        const QString wrapped = path(QStringLiteral("mcconf_default.h"));
        QVERIFY(c.saveCDefines(wrapped, true));
        QCOMPARE(readAll(wrapped),
                 QByteArray("// This file is autogenerated by Fernwick Tool\n\n"
                            "#ifndef MCCONF_DEFAULT_H_\n#define MCCONF_DEFAULT_H_\n\n"
                            "// Motor Current Max\n#ifndef MCCONF_L_CURRENT_MAX\n#define MCCONF_L_CURRENT_MAX 60\n"
                            "#endif\n\n"
                            "// small\n#ifndef SMALL\n#define SMALL 0.0001\n#endif\n\n"
                            "// smaller\n#ifndef SMALLER\n#define SMALLER 1e-05\n#endif\n\n"
                            "// big\n#ifndef BIG\n#define BIG 1.23457e+06\n#endif\n\n"
                            "// Name\n#ifndef NAME\n#define NAME \"Kelb\"\n#endif\n\n"
                            "// Mode\n#ifndef MODE\n#define MODE 2\n#endif\n\n"
                            "// MCCONF_DEFAULT_H_\n#endif\n\n"));

        // The extra dot shows that the whole name counts: conf.rev.h becomes CONF_REV_H_.
        const QString plain = path(QStringLiteral("conf.rev.h"));
        ConfigParam help;
        help.cDefine = QStringLiteral("HELP");
        help.longName = QStringLiteral("Help");
        c.addParam(QStringLiteral("help"), help);
        c.setSerializeOrder({QStringLiteral("l_current_max"), QStringLiteral("ghost"), QStringLiteral("help")});
        QTest::ignoreMessage(QtWarningMsg, "\"ghost\" not found.");
        QTest::ignoreMessage(QtWarningMsg, "\"help\": type not supported.");
        // An unknown name and a type that cannot be written make the result false, but the file is
        // written all the same. The parameter without a usable type leaves its comment there and
        // no define.
        QVERIFY(!c.saveCDefines(plain, false));
        QCOMPARE(readAll(plain),
                 QByteArray("// This file is autogenerated by Fernwick Tool\n\n"
                            "#ifndef CONF_REV_H_\n#define CONF_REV_H_\n\n"
                            "// Motor Current Max\n#define MCCONF_L_CURRENT_MAX 60\n\n"
                            "// Help\n\n"
                            "// CONF_REV_H_\n#endif\n\n"));
    }

    // When no parameter has a define, the header consists of its frame alone, and that still
    // counts as success.
    void cHeaderWithoutDefines()
    {
        ConfigParams c;
        QVERIFY(c.loadParamsXml(kFixture));
        for (const QString &name : c.getParamOrder()) {
            // getParam gives access to the stored parameter itself, so the change reaches the set
            // without being written back.
            c.getParam(name)->cDefine.clear();
        }
        const QString file = path(QStringLiteral("empty.h"));
        QVERIFY(c.saveCDefines(file, true));
        QCOMPARE(readAll(file),
                 QByteArray("// This file is autogenerated by Fernwick Tool\n\n"
                            "#ifndef EMPTY_H_\n#define EMPTY_H_\n\n// EMPTY_H_\n#endif\n\n"));
        QCOMPARE(c.getXmlStatus(), QStringLiteral("OK"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConfigParamsXml)
#include "tst_configparams_xml.moc"
