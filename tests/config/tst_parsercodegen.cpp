/*
 * Checks the C source and header that ParserCodeGen writes from ConfigParams sets. Most tests
 * compare generated text, either single statement lists captured through the helpers at the top or
 * whole files in a temporary folder. The last two tests compile the generated pair with CHarness,
 * run it, and compare bytes and fields with what ConfigParams::serialize and deSerialize make of
 * the same values. Those two need the compiler path that initTestCase looks up, and skip when
 * there is none. Pseudo-random values come from fixed seeds, so a failure repeats.
 */
#include "charness.h"
#include "configparams.h"
#include "parsercodegen.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtTest/QtTest>

#include <cmath>

using namespace charness;

namespace {

// With the defaults a parameter has transmit type 0, scale 1 and an empty define. That is enough
// for strings, enums, bools and bitfields, but the generator rejects doubles and ints with
// transmit type 0, and the defaults pass rejects an empty define.
ConfigParam makeParam(int type, int vTx = 0, double scale = 1.0, const QString &cDefine = QString())
{
    ConfigParam p;
    p.type = type;
    p.vTx = vTx;
    p.vTxDoubleScale = scale;
    p.cDefine = cDefine;
    return p;
}

// A set whose serialisation order is exactly the parameters added, in order.
void addAll(ConfigParams &set, const QList<QPair<QString, ConfigParam>> &params)
{
    QStringList order;
    for (const auto &entry : params) {
        set.addParam(entry.first, entry.second);
        order.append(entry.first);
    }
    // The generator walks this list. A listed name that has no parameter is a case of its own,
    // tested further down, which is why that test sets its order by hand.
    set.setSerializeOrder(order);
}

QString serialText(ConfigParams &set, bool *ok = nullptr)
{
    // Captures just the statements of the writing pass, without the function around them or the
    // signature line, which createParamParserC adds. The result goes out apart from the text
    // because a failing pass still writes the lines it can.
    QString text;
    QTextStream out(&text);
    const bool result = ParserCodeGen::serialFunc(&set, out);
    out.flush();
    if (ok) {
        *ok = result;
    }
    return text;
}

QString deserialText(ConfigParams &set, bool *ok = nullptr)
{
    // The reading counterpart: it captures the assignments to the fields, again without the
    // signature check that precedes them in a whole file.
    QString text;
    QTextStream out(&text);
    const bool result = ParserCodeGen::deserialFunc(&set, out);
    out.flush();
    if (ok) {
        *ok = result;
    }
    return text;
}

QString defaultText(ConfigParams &set, bool *ok = nullptr)
{
    // This pass fails for other reasons than the two above: a listed parameter that is missing or
    // has an empty define. An unknown type does not make it fail.
    QString text;
    QTextStream out(&text);
    const bool result = ParserCodeGen::defaultFunc(&set, out);
    out.flush();
    if (ok) {
        *ok = result;
    }
    return text;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened reads as empty. Two missing files would therefore compare
        // equal, so a comparison of two files needs a second one against known text.
        return QByteArray();
    }
    return f.readAll();
}

QByteArray serialized(ConfigParams &set)
{
    // The bytes start with the set's four-byte signature, as the generated writer's do, so the two
    // can be compared whole.
    KByteArray vb;
    set.serialize(vb);
    return vb;
}

// Values that every field carries without loss, different for each seed.
// longStrings writes strings past their maximum length.
void assignValues(ConfigParams &set, quint32 seed, bool longStrings = false)
{
    // A linear congruential generator that wraps at 32 bits. The same seed and the same serialise
    // order give the same values, and checkAgainstTool relies on that to rebuild the values that
    // were compiled into the harness.
    quint32 state = seed;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped. What
        // is left has at most 24 bits.
        return state >> 8;
    };

    for (const QString &name : set.getSerializeOrder()) {
        // The order may list names without a parameter. They are skipped before a number is drawn,
        // so they do not shift the values of the others.
        if (!set.hasParam(name)) {
            continue;
        }
        ConfigParam *p = set.getParam(name);
        // r lies between -20000 and 20000 and so fits 16 bits. With seed 1 the first draw is
        // 3967065, which modulo 40001 is 6966, so r becomes -13034. This number is drawn for each
        // parameter, including those whose branch below does not use it.
        const int r = int(next() % 40001) - 20000;
        switch (p->type) {
        case ConfigParam::TypeDouble:
            if (p->vTx == TX_SCALED16) {
                // Dividing by the scale makes the transmitted number a whole one again: r = -13034
                // at scale 1000 is stored as -13.034 and travels as -13034.
                p->valDouble = r / p->vTxDoubleScale;
            } else if (p->vTx == TX_SCALED32) {
                // The factor 50 stretches the transmitted number to as much as 1000000 either way,
                // which 16 bits could not hold. A mix-up of the two scaled types would show.
                p->valDouble = r * 50 / p->vTxDoubleScale;
            } else {
                // No scale applies here. The values reach about 742 either way and mostly have
                // fractions a float has to round, which is why fieldAgrees compares with a
                // tolerance.
                p->valDouble = r * 0.0371;
            }
            break;
        case ConfigParam::TypeInt:
            switch (p->vTx) {
            case TX_UINT8:
                p->valInt = int(next() % 256);
                break;
            case TX_INT8:
                // Shifts 0..255 to -128..127, so the whole signed range can occur, negative values
                // included. The 16-bit case below does the same with 32768.
                p->valInt = int(next() % 256) - 128;
                break;
            case TX_UINT16:
                p->valInt = int(next() % 65536);
                break;
            case TX_INT16:
                p->valInt = int(next() % 65536) - 32768;
                break;
            // The draw has at most 24 bits, so bit 31 comes from the constant alone. The stored
            // int is negative, and fieldAgrees has to turn it back into the unsigned number the C
            // side prints.
            case TX_UINT32:
                // Above 2^31, where the tool's int and C's uint32_t part ways.
                p->valInt = int(0x80000000u | next());
                break;
            default:
                // Reaches about 20 million either way, so a 32-bit field cut to 16 bits would be
                // noticed.
                p->valInt = r * 1000 + 7;
                break;
            }
            break;
        case ConfigParam::TypeString: {
            // A string without a limit gets 12 letters. With a limit of 10 the result is exactly
            // 10 letters, or 15 with longStrings, which is more than the C field can take.
            const int len = (p->maxLen > 0 ? p->maxLen : 12) + (longStrings ? 5 : 0);
            QString text;
            for (int i = 0; i < len; i++) {
                text += QLatin1Char(char('a' + (next() % 26)));
            }
            p->valString = text;
            break;
        }
        case ConfigParam::TypeEnum:
            // The lower bound of 1 keeps the modulo from dividing by zero when an enum has no
            // names; such an enum gets 0. The upper bound keeps the value at 126 or below, so it
            // fits one byte, signed or not.
            p->valInt = int(next() % quint32(qBound(1, int(p->enumNames.size()), 127)));
            break;
        case ConfigParam::TypeBool:
            p->valInt = int(next() & 1);
            break;
        default:
            // Bitfields end up here and use all eight bits of the byte they travel in.
            p->valInt = int(next() % 256);
            break;
        }
    }
}

// What the generated parser printed for a field, against what
// ConfigParams::deSerialize made of the same bytes.
bool fieldAgrees(const ConfigParam &p, const QString &printed, QString &why)
{
    switch (p.type) {
    case ConfigParam::TypeDouble: {
        bool ok = false;
        // A field that the harness did not print arrives as an empty string. The conversion then
        // fails, and the missing field counts as a mismatch instead of as zero.
        const double c = printed.toDouble(&ok);
        // The tolerance below is one millionth of the larger value, wider than the rounding of a
        // float, which is about 6e-8 of the value. At 3000.5 it allows a difference of about
        // 0.003. The tiny constant added to it matters just for values next to zero.
        const double tool = p.valDouble;
        // The C side reads into a float.
        if (ok && std::fabs(c - tool) <= 1e-6 * qMax(std::fabs(c), std::fabs(tool)) + 1e-30) {
            return true;
        }
        // Seventeen digits show a double exactly enough to tell it from its neighbours, so the
        // message does not print two equal numbers for a mismatch.
        why = QStringLiteral("%1 against %2").arg(printed).arg(tool, 0, 'g', 17);
        return false;
    }
    // The expected text carries brackets because the harness prints strings that way, which keeps
    // an empty string apart from a missing field. With a limit of 10, a 15-letter string is
    // expected as its first 10 letters. The reason is filled in on success too, but the caller
    // uses it after a mismatch.
    case ConfigParam::TypeString: {
        // The field holds at most maxLen characters.
        const QString expected = "[" + p.valString.left(stringSize(p) - 1) + "]";
        why = printed + " against " + expected;
        return printed == expected;
    }
    default: {
        // A transmitted 2147483653 sits in valInt as -2147483643. The cast to quint32 restores the
        // unsigned number, and qint64 holds it without loss. The other types compare as plain
        // signed decimals.
        const qint64 expected
            = p.type == ConfigParam::TypeInt && p.vTx == TX_UINT32 ? qint64(quint32(p.valInt)) : p.valInt;
        why = printed + " against " + QString::number(expected);
        return printed == QString::number(expected);
    }
    }
}

}

// The tests share no more than the two members below. Each test builds its own parameter sets and
// its own temporary folder, so one can be run alone or moved without affecting the others.
class TestCodegen : public QObject
{
    Q_OBJECT

private:
    // Stays empty when no C compiler is on the path. The tests that compare text still run in that
    // case; those that build a harness skip.
    QString compiler;
    // A member, so that the folder exists for as long as the settings may be written, and is
    // removed with the test object.
    QTemporaryDir settingsDir;

    // Both directions against the tool for one configuration of a built harness.
    void checkAgainstTool(CHarness &harness, int which, ConfigParams &definitions, quint32 seedA, quint32 seedB,
                          bool longStrings)
    {
        ConfigParams a;
        a = definitions;
        // seedA has to be the seed used for the set handed to CHarness::build: 1 for the fixture,
        // 3 and 4 for the tool's definitions. The harness prints the bytes of the values compiled
        // into it, so another seed would give different hex.
        assignValues(a, seedA);
        // The number picks the configuration by its place in the list given to build, starting at
        // 0. A failed check leaves just this helper, so a caller with two configurations goes on
        // to the second.
        QCOMPARE(harness.run({QString::number(which), "ser"}), QString::fromLatin1(serialized(a).toHex()));

        ConfigParams defaults;
        defaults = definitions;
        // The generated defaults set controller_id to HW_DEFAULT_ID instead of its own define. The
        // expected set needs the same value: the fixture defines 99, and comparing with that would
        // fail.
        if (defaults.hasParam("controller_id")) {
            defaults.getParam("controller_id")->valInt = hwDefaultId;
        }
        QCOMPARE(harness.run({QString::number(which), "def"}), QString::fromLatin1(serialized(defaults).toHex()));

        ConfigParams b;
        b = definitions;
        assignValues(b, seedB, longStrings);
        const QByteArray bytes = serialized(b);
        // The C parser is measured against what the tool itself reads from these bytes, not
        // against the values before serialising. Rounding done while writing therefore affects
        // both sides alike.
        ConfigParams readBack;
        readBack = definitions;
        KByteArray vb(bytes);
        QVERIFY(readBack.deSerialize(vb));

        const QMap<QString, QString> fields = harness.deserialize(which, bytes);
        QCOMPARE(fields.value("status"), QStringLiteral("ok"));
        const QStringList order = definitions.getSerializeOrder();
        // One entry more than there are parameters, for the status. The count catches a field the
        // harness prints that is not in the order, which the loop below would not look at.
        QCOMPARE(fields.size(), order.size() + 1);
        for (const QString &name : order) {
            QString why;
            if (!fieldAgrees(readBack.getParamCopy(name), fields.value(name), why)) {
                // QFAIL ends the helper at the first field that differs. When reading has gone out
                // of step, the fields after it are usually wrong as well, so the first name is the
                // useful one.
                QFAIL(qPrintable(name + ": " + why));
            }
        }

        QByteArray foreign = bytes;
        // Byte 3 is the last of the four signature bytes. One flipped bit makes the signature a
        // foreign one, and the generated parser must then return false although the rest of the
        // data is unchanged.
        foreign[3] = char(foreign.at(3) ^ 0x01);
        QCOMPARE(harness.deserialize(which, foreign).value("status"), QStringLiteral("bad"));
    }

private slots:
    void initTestCase()
    {
        // The connection keeps settings; they go to a folder of this run.
        QStandardPaths::setTestModeEnabled(true);
        // QSettings objects that already exist keep their old path, so this is done here, before
        // the first test runs. Both formats are redirected because either may be used to store
        // settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

        // The first name found is used, so the system's own cc goes before a particular compiler.
        for (const char *name : {"cc", "gcc", "clang"}) {
            compiler = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!compiler.isEmpty()) {
                break;
            }
        }
    }

    void fileNamesOfThePair_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("guard");
        QTest::addColumn<QString>("prefix");
        // In each row the base name is the given name without a final .c or .h. The guard is that
        // base in upper case, with dots turned into underscores and _H_ added.
        QTest::newRow("source name") << "conf.c"
                                     << "conf.c"
                                     << "conf.h"
                                     << "CONF_H_"
                                     << "conf";
        QTest::newRow("header name") << "conf.h"
                                     << "conf.c"
                                     << "conf.h"
                                     << "CONF_H_"
                                     << "conf";
        QTest::newRow("bare name") << "conf"
                                   << "conf.c"
                                   << "conf.h"
                                   << "CONF_H_"
                                   << "conf";
        // The extension is matched with regard to case, so conf.C is taken as a base name and both
        // files get their extension added to it. The guard shows the dot replaced: CONF_C_H_.
        QTest::newRow("upper-case C is no extension") << "conf.C"
                                                      << "conf.C.c"
                                                      << "conf.C.h"
                                                      << "CONF_C_H_"
                                                      << "conf.C";
        QTest::newRow("further dots") << "my.conf.h"
                                      << "my.conf.c"
                                      << "my.conf.h"
                                      << "MY_CONF_H_"
                                      << "my.conf";
    }

    void fileNamesOfThePair()
    {
        QFETCH(QString, given);
        QFETCH(QString, source);
        QFETCH(QString, header);
        QFETCH(QString, guard);
        QFETCH(QString, prefix);

        QTemporaryDir dir;
        // File names and guards do not depend on the parameters, and an empty set gives no
        // warnings to deal with.
        ConfigParams empty;
        QVERIFY(ParserCodeGen::createParamParserC(&empty, "cfg", dir.filePath(given)));
        QStringList expected = {source, header};
        expected.sort();
        // The folder must hold exactly this pair, so a temporary file left behind by the writer
        // would fail here as well.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);

        const QString h = QString::fromUtf8(readFile(dir.filePath(header)));
        QVERIFY(h.contains("#ifndef " + guard + "\n#define " + guard + "\n"));
        QVERIFY(h.endsWith("// " + guard + "\n#endif\n"));
        QVERIFY(h.contains("int32_t " + prefix + "_serialize_cfg(uint8_t *buffer, const cfg *conf);\n"));
        QVERIFY(readFile(dir.filePath(source)).contains("#include \"" + header.toUtf8() + "\"\n"));
    }

    void fieldNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("field");
        // The last double underscore followed by nothing but digits marks an array element:
        // hall_table__3 becomes hall_table[3]. The rows below cover the names that look similar
        // and must stay as they are.
        QTest::newRow("element") << "hall_table__3"
                                 << "hall_table[3]";
        // The index is written as a number, not copied as text. In C a leading zero would make it
        // octal, so 010 would mean element 8.
        QTest::newRow("leading zeros") << "gains__007"
                                       << "gains[7]";
        QTest::newRow("nested element") << "imu_conf.gyro_offsets__2"
                                        << "imu_conf.gyro_offsets[2]";
        // An earlier pair remains part of the field name, so this is element 2 of a__1 and not an
        // array with two dimensions.
        QTest::newRow("only the last pair") << "a__1__2"
                                            << "a__1[2]";
        // Without anything before the pair there would be no array name left, so the whole name is
        // kept.
        QTest::newRow("pair at the start") << "__3"
                                           << "__3";
        QTest::newRow("not a number") << "mode__x"
                                      << "mode__x";
        QTest::newRow("number with junk") << "mode__3b"
                                          << "mode__3b";
        QTest::newRow("no pair") << "plain_name"
                                 << "plain_name";
        QTest::newRow("single underscore") << "l_current_max"
                                           << "l_current_max";
    }

    // The listed name still finds the record; only the C side changes.
    void fieldNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, field);

        ConfigParams set;
        addAll(set, {{name, makeParam(ConfigParam::TypeInt, TX_INT32, 1.0, "DEF")}});
        bool ok = false;
        // All three passes have to turn the name into the same field. If one differed, a value
        // would be written from one place and read into another.
        QCOMPARE(serialText(set, &ok), "\tbuffer_append_int32(buffer, conf->" + field + ", &ind);\n");
        QVERIFY(ok);
        QCOMPARE(deserialText(set, &ok), "\tconf->" + field + " = buffer_get_int32(buffer, &ind);\n");
        QVERIFY(ok);
        QCOMPARE(defaultText(set, &ok), "\tconf->" + field + " = DEF;\n");
        QVERIFY(ok);
    }

    void scalesAsCWritesThem_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("text");
        QTest::newRow("1000") << 1000.0 << "1000";
        // The text has six significant digits and turns to an exponent at a million, the way C's
        // %g prints: 1000 stays plain, 1000000 becomes 1e+06. On the small side 0.001 stays plain
        // and 0.00001 becomes 1e-05.
        QTest::newRow("1e6") << 1000000.0 << "1e+06";
        QTest::newRow("0.001") << 0.001 << "0.001";
        QTest::newRow("0.5") << 0.5 << "0.5";
        QTest::newRow("1e-5") << 0.00001 << "1e-05";
        // The seventh digit is rounded away. The same rounded text appears in the writing and in
        // the reading statement, so both sides apply one scale.
        QTest::newRow("six digits") << 1234567.0 << "1.23457e+06";
    }

    void scalesAsCWritesThem()
    {
        QFETCH(double, scale);
        QFETCH(QString, text);

        ConfigParams set;
        // The third parameter is given the scale too, but the float32_auto statements take none.
        // The expected text shows that it is ignored there.
        addAll(set,
               {{"a", makeParam(ConfigParam::TypeDouble, TX_SCALED16, scale)},
                {"b", makeParam(ConfigParam::TypeDouble, TX_SCALED32, scale)},
                {"c", makeParam(ConfigParam::TypeDouble, TX_FLOAT32_AUTO, scale)}});
        QCOMPARE(serialText(set),
                 "\tbuffer_append_float16(buffer, conf->a, " + text
                     + ", &ind);\n"
                       "\tbuffer_append_float32(buffer, conf->b, "
                     + text
                     + ", &ind);\n"
                       "\tbuffer_append_float32_auto(buffer, conf->c, &ind);\n");
        QCOMPARE(deserialText(set),
                 "\tconf->a = buffer_get_float16(buffer, " + text
                     + ", &ind);\n"
                       "\tconf->b = buffer_get_float32(buffer, "
                     + text
                     + ", &ind);\n"
                       "\tconf->c = buffer_get_float32_auto(buffer, &ind);\n");
    }

    void intAndByteStatements()
    {
        ConfigParams set;
        addAll(set,
               {{"u8", makeParam(ConfigParam::TypeInt, TX_UINT8)},
                {"s8", makeParam(ConfigParam::TypeInt, TX_INT8)},
                {"u16", makeParam(ConfigParam::TypeInt, TX_UINT16)},
                {"s16", makeParam(ConfigParam::TypeInt, TX_INT16)},
                {"u32", makeParam(ConfigParam::TypeInt, TX_UINT32)},
                {"s32", makeParam(ConfigParam::TypeInt, TX_INT32)},
                {"e", makeParam(ConfigParam::TypeEnum)},
                {"b", makeParam(ConfigParam::TypeBool)},
                {"bits", makeParam(ConfigParam::TypeBitfield)}});
        QCOMPARE(serialText(set),
                 QStringLiteral("\tbuffer[ind++] = (uint8_t)conf->u8;\n"
                                "\tbuffer[ind++] = (uint8_t)conf->s8;\n"
                                "\tbuffer_append_uint16(buffer, conf->u16, &ind);\n"
                                "\tbuffer_append_int16(buffer, conf->s16, &ind);\n"
                                "\tbuffer_append_uint32(buffer, conf->u32, &ind);\n"
                                "\tbuffer_append_int32(buffer, conf->s32, &ind);\n"
                                "\tbuffer[ind++] = conf->e;\n"
                                "\tbuffer[ind++] = conf->b;\n"
                                "\tbuffer[ind++] = conf->bits;\n"));
        // The signed byte needs its cast on reading because the buffer holds uint8_t: -5 travels
        // as 251 and would stay 251 in a field wider than eight bits. On writing, both byte types
        // use the same cast. Enum, bool and bitfield take one byte without any cast.
        QCOMPARE(deserialText(set),
                 QStringLiteral("\tconf->u8 = buffer[ind++];\n"
                                "\tconf->s8 = (int8_t)buffer[ind++];\n"
                                "\tconf->u16 = buffer_get_uint16(buffer, &ind);\n"
                                "\tconf->s16 = buffer_get_int16(buffer, &ind);\n"
                                "\tconf->u32 = buffer_get_uint32(buffer, &ind);\n"
                                "\tconf->s32 = buffer_get_int32(buffer, &ind);\n"
                                "\tconf->e = buffer[ind++];\n"
                                "\tconf->b = buffer[ind++];\n"
                                "\tconf->bits = buffer[ind++];\n"));
    }

    void defaultsUseDefinesExceptTheBoardId()
    {
        ConfigParams set;
        ConfigParam text = makeParam(ConfigParam::TypeString, 0, 1.0, "CONF_NAME");
        text.maxLen = 10;
        // The board id replaces the define just for the exact name controller_id; a nested
        // sub.controller_id keeps its own. The last entry has type 0, which the other passes
        // reject, to show that defaults are written without regard to the type. A string is copied
        // with strcpy, since C cannot assign to an array.
        addAll(set,
               {{"name", text},
                {"controller_id", makeParam(ConfigParam::TypeInt, TX_UINT8, 1.0, "APPCONF_CONTROLLER_ID")},
                {"sub.controller_id", makeParam(ConfigParam::TypeInt, TX_UINT8, 1.0, "SUB_ID")},
                {"odd", makeParam(0, 0, 1.0, "ODD_DEF")}});
        bool ok = false;
        QCOMPARE(defaultText(set, &ok),
                 QStringLiteral("\tstrcpy(conf->name, CONF_NAME);\n"
                                "\tconf->controller_id = HW_DEFAULT_ID;\n"
                                "\tconf->sub.controller_id = SUB_ID;\n"
                                "\tconf->odd = ODD_DEF;\n"));
        QVERIFY(ok);
    }

    // A parameter that cannot be expressed is warned about, adds nothing and
    // fails the pass, while the parameters after it are still written.
    void unsupportedParametersFailButTheRestIsWritten_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("vTx");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("warning");
        // Each row makes one parameter unusable in a different way. The pattern asks for quotes
        // around the name in this row and accepts them as optional in the two after it.
        QTest::newRow("missing") << 0 << 0 << true << "\"bad\\[2\\]\" not found\\.";
        QTest::newRow("type 0") << 0 << 0 << false << "\"?bad\\[2\\]\"?: type not supported\\.";
        QTest::newRow("type 7") << 7 << 0 << false << "\"?bad\\[2\\]\"?: type not supported\\.";
        // Type 1 is a double and type 2 an int, as the row names tell. Both are tried without a
        // transmit type and with one that belongs to the other, so a valid number in the wrong
        // combination must be rejected too.
        QTest::newRow("double tx none") << 1 << 0 << false << "Serialization type not supported";
        QTest::newRow("double tx uint32") << 1 << 5 << false << "Serialization type not supported";
        QTest::newRow("int tx none") << 2 << 0 << false << "Serialization type not supported";
        QTest::newRow("int tx scaled") << 2 << 7 << false << "Serialization type not supported";
    }

    void unsupportedParametersFailButTheRestIsWritten()
    {
        QFETCH(int, type);
        QFETCH(int, vTx);
        QFETCH(bool, missing);
        QFETCH(QString, warning);

        ConfigParams set;
        if (!missing) {
            // In the missing row the name is in the order below but never gets a parameter.
            set.addParam("bad__2", makeParam(type, vTx, 1.0, "BAD"));
        }
        set.addParam("after", makeParam(ConfigParam::TypeInt, TX_INT32, 1.0, "AFTER"));
        set.setSerializeOrder({"bad__2", "after"});
        const QRegularExpression expected(warning);

        bool ok = true;
        // ignoreMessage covers a single message and fails the test if it does not come. It is
        // therefore set again before each pass, which proves that every pass warns by itself.
        QTest::ignoreMessage(QtWarningMsg, expected);
        QCOMPARE(serialText(set, &ok), QStringLiteral("\tbuffer_append_int32(buffer, conf->after, &ind);\n"));
        QVERIFY(!ok);

        ok = true;
        QTest::ignoreMessage(QtWarningMsg, expected);
        QCOMPARE(deserialText(set, &ok), QStringLiteral("\tconf->after = buffer_get_int32(buffer, &ind);\n"));
        QVERIFY(!ok);

        // The length names the parameter as listed.
        uint32_t length = 0;
        // Turns the pattern for bad[2] into one for bad__2. The rows that expect a message without
        // a name are not changed by the replacement.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString(warning).replace("\\[2\\]", "__2")));
        QVERIFY(!ParserCodeGen::calculateSerializedLength(&set, length));
        // Four bytes for the signature and four for the int32 that follows; the rejected parameter
        // adds nothing.
        QCOMPARE(length, 8u);

        // The defaults do not look at the type.
        if (missing) {
            QTest::ignoreMessage(QtWarningMsg, expected);
        }
        QCOMPARE(defaultText(set, &ok),
                 (missing ? QString() : QStringLiteral("\tconf->bad[2] = BAD;\n")) + "\tconf->after = AFTER;\n");
        // Of all the rows, just the missing parameter fails here. The others still have a define,
        // and that is enough for a default line.
        QCOMPARE(ok, !missing);
    }

    // Without a define the default line would not compile.
    void defaultWithoutDefineFails()
    {
        ConfigParams set;
        // The first parameter keeps the empty define that makeParam gives it. Its line is left out
        // and the pass fails, yet the parameter after it is still written.
        addAll(set,
               {{"nodef", makeParam(ConfigParam::TypeInt, TX_INT32)},
                {"after", makeParam(ConfigParam::TypeBool, 0, 1.0, "AFTER")}});
        bool ok = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("nodef"));
        QCOMPARE(defaultText(set, &ok), QStringLiteral("\tconf->after = AFTER;\n"));
        QVERIFY(!ok);
    }

    void serializedLength()
    {
        ConfigParams set;
        ConfigParam text = makeParam(ConfigParam::TypeString);
        text.maxLen = 10;
        addAll(set,
               {{"name", text},
                {"on", makeParam(ConfigParam::TypeBool)},
                {"count", makeParam(ConfigParam::TypeInt, TX_UINT32)},
                {"f16", makeParam(ConfigParam::TypeDouble, TX_SCALED16)},
                {"f32", makeParam(ConfigParam::TypeDouble, TX_SCALED32)},
                {"auto", makeParam(ConfigParam::TypeDouble, TX_FLOAT32_AUTO)},
                {"i8", makeParam(ConfigParam::TypeInt, TX_INT8)},
                {"i16", makeParam(ConfigParam::TypeInt, TX_INT16)},
                {"e", makeParam(ConfigParam::TypeEnum)},
                {"bits", makeParam(ConfigParam::TypeBitfield)}});
        uint32_t length = 0;
        QVERIFY(ParserCodeGen::calculateSerializedLength(&set, length));
        // The signature comes first, then one number per parameter in the order above. The string
        // counts 11, its limit of 10 plus the terminating zero. The sum is 35, and a shorter
        // string makes the real data shorter than that.
        QCOMPARE(length, 4u + 11 + 1 + 4 + 2 + 4 + 4 + 1 + 2 + 1 + 1);

        ConfigParams small;
        addAll(small,
               {{"name", text},
                {"on", makeParam(ConfigParam::TypeBool)},
                {"count", makeParam(ConfigParam::TypeInt, TX_UINT32)}});
        QVERIFY(ParserCodeGen::calculateSerializedLength(&small, length));
        // 4 + 11 + 1 + 4. The variable still held 35 from the call before, so this also shows that
        // the length is set anew and not added to.
        QCOMPARE(length, 20u);

        // Unlimited strings have no fixed length, but still travel.
        ConfigParams unlimited;
        addAll(unlimited, {{"name", makeParam(ConfigParam::TypeString)}, {"on", makeParam(ConfigParam::TypeBool)}});
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Serializing unlimited \\(max length 0\\) strings not supported"));
        QVERIFY(!ParserCodeGen::calculateSerializedLength(&unlimited, length));
        // The signature and the bool. The string is left out of the sum, but counting goes on
        // after it.
        QCOMPARE(length, 5u);
        bool ok = false;
        // A missing length limit does not stop the statements: writing moves on by the real length
        // of the string plus its terminating zero, so no fixed size is needed. The checks look at
        // the start of the text, as the bool's line follows.
        QVERIFY(serialText(unlimited, &ok)
                    .startsWith("\tstrcpy((char*)buffer + ind, conf->name);\n"
                                "\tind += strlen(conf->name) + 1;\n"));
        QVERIFY(ok);
        QVERIFY(deserialText(unlimited, &ok).startsWith("\tstrncpy("));
        QVERIFY(ok);
    }

    void namedVariantText()
    {
        QTemporaryDir dir;
        ConfigParams set;
        ConfigParam text = makeParam(ConfigParam::TypeString, 0, 1.0, "CONF_NAME");
        text.maxLen = 10;
        addAll(set,
               {{"name", text},
                {"enabled", makeParam(ConfigParam::TypeBool, 0, 1.0, "CONF_ENABLED")},
                {"count", makeParam(ConfigParam::TypeInt, TX_UINT32, 1.0, "CONF_COUNT")}});
        QVERIFY(ParserCodeGen::createParamParserC(&set, "device_config", dir.filePath("confparser.c")));

        // The signature is filled in from the set, and the rest is literal, with tabs and blank
        // lines counting. The length 20 is the one worked out for the same three fields in
        // serializedLength. The path given above names the .c file, and the header is written
        // beside it.
        const QString header
            = QStringLiteral("// This file is autogenerated by Fernwick Tool\n"
                             "\n"
                             "#ifndef CONFPARSER_H_\n"
                             "#define CONFPARSER_H_\n"
                             "\n"
                             "#include \"datatypes.h\"\n"
                             "#include <stdint.h>\n"
                             "#include <stdbool.h>\n"
                             "\n"
                             "// Constants\n"
                             "#define DEVICE_CONFIG_SIGNATURE\t\t%1\n"
                             "#define SERIALIZED_CONFIG_LENGTH\t20\n"
                             "\n"
                             "// Functions\n"
                             "int32_t confparser_serialize_device_config(uint8_t *buffer, const device_config *conf);\n"
                             "bool confparser_deserialize_device_config(const uint8_t *buffer, device_config *conf);\n"
                             "void confparser_set_defaults_device_config(device_config *conf);\n"
                             "\n"
                             "// CONFPARSER_H_\n"
                             "#endif\n")
                  .arg(set.getSignature());
        QCOMPARE(QString::fromUtf8(readFile(dir.filePath("confparser.h"))), header);

        // When reading a string, the copy is cut to the size of the field and terminated, but the
        // index moves by the length found in the buffer. For 15 letters and a field of 11 bytes,
        // 10 are kept and the index moves 16, so the next field is read from its right place.
        const QString source = QStringLiteral(
            "// This file is autogenerated by Fernwick Tool\n"
            "\n"
            "#include <string.h>\n"
            "#include \"buffer.h\"\n"
            "#include \"conf_general.h\"\n"
            "#include \"confparser.h\"\n"
            "\n"
            "int32_t confparser_serialize_device_config(uint8_t *buffer, const device_config *conf) {\n"
            "\tint32_t ind = 0;\n"
            "\n"
            "\tbuffer_append_uint32(buffer, DEVICE_CONFIG_SIGNATURE, &ind);\n"
            "\n"
            "\tstrcpy((char*)buffer + ind, conf->name);\n"
            "\tind += strlen(conf->name) + 1;\n"
            "\tbuffer[ind++] = conf->enabled;\n"
            "\tbuffer_append_uint32(buffer, conf->count, &ind);\n"
            "\n"
            "\treturn ind;\n"
            "}\n"
            "\n"
            "bool confparser_deserialize_device_config(const uint8_t *buffer, device_config *conf) {\n"
            "\tint32_t ind = 0;\n"
            "\n"
            "\tuint32_t signature = buffer_get_uint32(buffer, &ind);\n"
            "\tif (signature != DEVICE_CONFIG_SIGNATURE) {\n"
            "\t\treturn false;\n"
            "\t}\n"
            "\n"
            "\tstrncpy(conf->name, (char*)buffer + ind, sizeof(conf->name) - 1);\n"
            "\tconf->name[sizeof(conf->name) - 1] = '\\0';\n"
            "\tind += strlen((char*)buffer + ind) + 1;\n"
            "\tconf->enabled = buffer[ind++];\n"
            "\tconf->count = buffer_get_uint32(buffer, &ind);\n"
            "\n"
            "\treturn true;\n"
            "}\n"
            "\n"
            "void confparser_set_defaults_device_config(device_config *conf) {\n"
            "\tstrcpy(conf->name, CONF_NAME);\n"
            "\tconf->enabled = CONF_ENABLED;\n"
            "\tconf->count = CONF_COUNT;\n"
            "}\n"
            "\n");
        QCOMPARE(QString::fromUtf8(readFile(dir.filePath("confparser.c"))), source);
    }

    void connectionVariantText()
    {
        QTemporaryDir dir;
        ConfigParams mc;
        addAll(mc,
               {{"l_current_max", makeParam(ConfigParam::TypeDouble, TX_SCALED32, 1000.0, "MCCONF_L_CURRENT_MAX")}});
        ConfigParams app;
        addAll(app, {{"controller_id", makeParam(ConfigParam::TypeInt, TX_UINT8, 1.0, "APPCONF_CONTROLLER_ID")}});
        // Named by its header or by its base, the pair is the same. (The
        // connection's own variant forwards here; the face suite checks it.)
        QVERIFY(ParserCodeGen::createParamParserC(&mc, &app, dir.filePath("confgenerator.h")));
        // The second pair has the same base name, so it needs a folder of its own to avoid
        // replacing the first one.
        QVERIFY(QDir(dir.path()).mkdir("direct"));
        QVERIFY(ParserCodeGen::createParamParserC(&mc, &app, dir.filePath("direct/confgenerator")));
        // Equal files alone could also mean that neither was written. The comparisons with literal
        // text further down rule that out.
        QCOMPARE(readFile(dir.filePath("direct/confgenerator.h")), readFile(dir.filePath("confgenerator.h")));
        QCOMPARE(readFile(dir.filePath("direct/confgenerator.c")), readFile(dir.filePath("confgenerator.c")));

        // Unlike the named variant, this header has one signature per configuration and no length
        // constant. The first arg fills %1 and the second %2, so the motor set has to come before
        // the app set.
        const QString header
            = QStringLiteral(
                  "// This file is autogenerated by Fernwick Tool\n"
                  "\n"
                  "#ifndef CONFGENERATOR_H_\n"
                  "#define CONFGENERATOR_H_\n"
                  "\n"
                  "#include \"datatypes.h\"\n"
                  "#include <stdint.h>\n"
                  "#include <stdbool.h>\n"
                  "\n"
                  "// Constants\n"
                  "#define MCCONF_SIGNATURE\t\t%1\n"
                  "#define APPCONF_SIGNATURE\t\t%2\n"
                  "\n"
                  "// Functions\n"
                  "int32_t confgenerator_serialize_mcconf(uint8_t *buffer, const mc_configuration *conf);\n"
                  "int32_t confgenerator_serialize_appconf(uint8_t *buffer, const app_configuration *conf);\n"
                  "\n"
                  "bool confgenerator_deserialize_mcconf(const uint8_t *buffer, mc_configuration *conf);\n"
                  "bool confgenerator_deserialize_appconf(const uint8_t *buffer, app_configuration *conf);\n"
                  "\n"
                  "void confgenerator_set_defaults_mcconf(mc_configuration *conf);\n"
                  "void confgenerator_set_defaults_appconf(app_configuration *conf);\n"
                  "\n"
                  "// CONFGENERATOR_H_\n"
                  "#endif\n")
                  .arg(mc.getSignature())
                  .arg(app.getSignature());
        QCOMPARE(QString::fromUtf8(readFile(dir.filePath("confgenerator.h"))), header);

        // The functions are grouped by task, with the motor configuration first in each group. The
        // text ends right after the last brace, while the named variant has one more blank line
        // there.
        const QString source = QStringLiteral(
            "// This file is autogenerated by Fernwick Tool\n"
            "\n"
            "#include <string.h>\n"
            "#include \"buffer.h\"\n"
            "#include \"conf_general.h\"\n"
            "#include \"confgenerator.h\"\n"
            "\n"
            "int32_t confgenerator_serialize_mcconf(uint8_t *buffer, const mc_configuration *conf) {\n"
            "\tint32_t ind = 0;\n"
            "\n"
            "\tbuffer_append_uint32(buffer, MCCONF_SIGNATURE, &ind);\n"
            "\n"
            "\tbuffer_append_float32(buffer, conf->l_current_max, 1000, &ind);\n"
            "\n"
            "\treturn ind;\n"
            "}\n"
            "\n"
            "int32_t confgenerator_serialize_appconf(uint8_t *buffer, const app_configuration *conf) {\n"
            "\tint32_t ind = 0;\n"
            "\n"
            "\tbuffer_append_uint32(buffer, APPCONF_SIGNATURE, &ind);\n"
            "\n"
            "\tbuffer[ind++] = (uint8_t)conf->controller_id;\n"
            "\n"
            "\treturn ind;\n"
            "}\n"
            "\n"
            "bool confgenerator_deserialize_mcconf(const uint8_t *buffer, mc_configuration *conf) {\n"
            "\tint32_t ind = 0;\n"
            "\n"
            "\tuint32_t signature = buffer_get_uint32(buffer, &ind);\n"
            "\tif (signature != MCCONF_SIGNATURE) {\n"
            "\t\treturn false;\n"
            "\t}\n"
            "\n"
            "\tconf->l_current_max = buffer_get_float32(buffer, 1000, &ind);\n"
            "\n"
            "\treturn true;\n"
            "}\n"
            "\n"
            "bool confgenerator_deserialize_appconf(const uint8_t *buffer, app_configuration *conf) {\n"
            "\tint32_t ind = 0;\n"
            "\n"
            "\tuint32_t signature = buffer_get_uint32(buffer, &ind);\n"
            "\tif (signature != APPCONF_SIGNATURE) {\n"
            "\t\treturn false;\n"
            "\t}\n"
            "\n"
            "\tconf->controller_id = buffer[ind++];\n"
            "\n"
            "\treturn true;\n"
            "}\n"
            "\n"
            "void confgenerator_set_defaults_mcconf(mc_configuration *conf) {\n"
            "\tconf->l_current_max = MCCONF_L_CURRENT_MAX;\n"
            "}\n"
            "\n"
            "void confgenerator_set_defaults_appconf(app_configuration *conf) {\n"
            "\tconf->controller_id = HW_DEFAULT_ID;\n"
            "}\n");
        QCOMPARE(QString::fromUtf8(readFile(dir.filePath("confgenerator.c"))), source);
    }

    void emptyOrderGivesEmptyFunctions()
    {
        QTemporaryDir dir;
        ConfigParams empty;
        uint32_t length = 0;
        QVERIFY(ParserCodeGen::calculateSerializedLength(&empty, length));
        // With no parameters the signature is all that is left, and it still takes its four bytes.
        QCOMPARE(length, 4u);
        QVERIFY(ParserCodeGen::createParamParserC(&empty, "cfg", dir.filePath("p")));
        const QString h = QString::fromUtf8(readFile(dir.filePath("p.h")));
        QVERIFY(h.contains("#define CFG_SIGNATURE\t\t0\n#define SERIALIZED_CONFIG_LENGTH\t4\n"));
        const QString c = QString::fromUtf8(readFile(dir.filePath("p.c")));
        // The three line breaks are the end of the signature line, the blank line after it and the
        // one before the return. An empty parameter list adds nothing between them.
        QVERIFY(c.contains("\tbuffer_append_uint32(buffer, CFG_SIGNATURE, &ind);\n\n\n\treturn ind;\n}\n"));
        QVERIFY(c.endsWith("void p_set_defaults_cfg(cfg *conf) {\n}\n\n"));
    }

    // A failed generator still leaves both files complete; only the result
    // tells.
    void failedGeneratorStillWritesThePair()
    {
        QTemporaryDir dir;
        ConfigParams set;
        addAll(set,
               {{"text", makeParam(ConfigParam::TypeString, 0, 1.0, "TEXT")},
                {"after", makeParam(ConfigParam::TypeBool, 0, 1.0, "AFTER")}});
        // Calculating the length is what fails here, because the string has no limit. The
        // statements for it can still be written.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unlimited"));
        QVERIFY(!ParserCodeGen::createParamParserC(&set, "cfg", dir.filePath("p")));
        // The length that was reached goes into the header even so: four bytes for the signature
        // and one for the bool. A caller has to look at the result to know that the string is not
        // included.
        QVERIFY(readFile(dir.filePath("p.h")).contains("#define SERIALIZED_CONFIG_LENGTH\t5\n"));
        QVERIFY(readFile(dir.filePath("p.c")).endsWith("\tconf->after = AFTER;\n}\n\n"));
    }

    void unwritablePairIsReportedAndLeavesOldFiles()
    {
        QTemporaryDir dir;
        ConfigParams set;
        addAll(set, {{"on", makeParam(ConfigParam::TypeBool, 0, 1.0, "ON")}});

        // Both variants are tried with a folder that does not exist. The warning names the source
        // file, and the check after them makes sure that no folders were created on the way.
        const QString missing = dir.filePath("no/such/dir/conf");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not open .*no/such/dir/conf\\.c for writing"));
        QVERIFY(!ParserCodeGen::createParamParserC(&set, "cfg", missing));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not open .*no/such/dir/conf\\.c for writing"));
        QVERIFY(!ParserCodeGen::createParamParserC(&set, &set, missing));
        QVERIFY(!QFile::exists(dir.filePath("no")));

        // Only the header fails: the source keeps what it held.
        QVERIFY(writeFile(dir.filePath("conf.c"), "old source\n"));
        // A folder with the header's name stops the header from being written while the source
        // path remains writable. The failure may come up on opening or on writing, so the pattern
        // accepts both.
        QVERIFY(QDir(dir.path()).mkdir("conf.h"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not (open|write) .*conf\\.h"));
        QVERIFY(!ParserCodeGen::createParamParserC(&set, "cfg", dir.filePath("conf")));
        // The old source must survive, as a new source beside an old header would be a pair that
        // does not match. The second variant is held to the same rule below.
        QCOMPARE(readFile(dir.filePath("conf.c")), QByteArray("old source\n"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not (open|write) .*conf\\.h"));
        QVERIFY(!ParserCodeGen::createParamParserC(&set, &set, dir.filePath("conf")));
        QCOMPARE(readFile(dir.filePath("conf.c")), QByteArray("old source\n"));
    }

    // Every transmit type, an array, a nested structure and a string, through
    // the generated C and back.
    void fixtureAgreesWithTheTool()
    {
        if (compiler.isEmpty()) {
            QSKIP("no C compiler found");
        }

        ConfigParams defs;
        ConfigParam text = makeParam(ConfigParam::TypeString, 0, 1.0, "FX_NAME");
        text.maxLen = 10;
        // The default is shorter than the limit of 10, so the comparison of defaults also covers a
        // string that does not fill its field.
        text.valString = "board";
        ConfigParam mode = makeParam(ConfigParam::TypeEnum, 0, 1.0, "FX_MODE");
        mode.enumNames = QStringList{"Off", "Slow", "Fast"};
        mode.valInt = 2;
        // Takes the parameter by value and returns the changed copy, so the entries can be built
        // in place. Both numbers are set, and the one that does not fit the type is given as 0.
        auto withValue = [](ConfigParam p, double d, int i) {
            p.valDouble = d;
            p.valInt = i;
            return p;
        };
        // Values are chosen to expose wrong widths and signs: 60000 does not fit a signed 16-bit
        // field, 0xA5 has its top bit set, and the signed fields are negative. The string stands
        // in the middle, so the fields after it would shift if its length were handled wrongly.
        // The scaled 16-bit values stay in range: 12.5 at scale 1000 travels as 12500.
        addAll(defs,
               {{"current_max",
                 withValue(makeParam(ConfigParam::TypeDouble, TX_SCALED16, 1000.0, "FX_CURRENT_MAX"), 12.5, 0)},
                {"ratio", withValue(makeParam(ConfigParam::TypeDouble, TX_SCALED32, 1000000.0, "FX_RATIO"), -0.25, 0)},
                {"speed", withValue(makeParam(ConfigParam::TypeDouble, TX_FLOAT32_AUTO, 1.0, "FX_SPEED"), 3000.5, 0)},
                {"tenths", withValue(makeParam(ConfigParam::TypeDouble, TX_SCALED16, 10.0, "FX_TENTHS"), -7.5, 0)},
                {"u8", withValue(makeParam(ConfigParam::TypeInt, TX_UINT8, 1.0, "FX_U8"), 0, 200)},
                {"s8", withValue(makeParam(ConfigParam::TypeInt, TX_INT8, 1.0, "FX_S8"), 0, -5)},
                {"u16", withValue(makeParam(ConfigParam::TypeInt, TX_UINT16, 1.0, "FX_U16"), 0, 60000)},
                {"s16", withValue(makeParam(ConfigParam::TypeInt, TX_INT16, 1.0, "FX_S16"), 0, -30000)},
                {"u32", withValue(makeParam(ConfigParam::TypeInt, TX_UINT32, 1.0, "FX_U32"), 0, 100000)},
                {"s32", withValue(makeParam(ConfigParam::TypeInt, TX_INT32, 1.0, "FX_S32"), 0, -100000)},
                {"name", text},
                {"mode", mode},
                {"enabled", withValue(makeParam(ConfigParam::TypeBool, 0, 1.0, "FX_ENABLED"), 0, 1)},
                {"flags", withValue(makeParam(ConfigParam::TypeBitfield, 0, 1.0, "FX_FLAGS"), 0, 0xA5)},
                {"gains__0", withValue(makeParam(ConfigParam::TypeInt, TX_INT16, 1.0, "FX_GAIN0"), 0, 11)},
                {"gains__1", withValue(makeParam(ConfigParam::TypeInt, TX_INT16, 1.0, "FX_GAIN1"), 0, 12)},
                {"sub.offsets__0",
                 withValue(makeParam(ConfigParam::TypeDouble, TX_FLOAT32_AUTO, 1.0, "FX_OFS0"), 0.125, 0)},
                {"sub.offsets__1",
                 withValue(makeParam(ConfigParam::TypeDouble, TX_FLOAT32_AUTO, 1.0, "FX_OFS1"), -1.5, 0)},
                {"sub.level", withValue(makeParam(ConfigParam::TypeInt, TX_UINT8, 1.0, "FX_LEVEL"), 0, 3)},
                {"controller_id", withValue(makeParam(ConfigParam::TypeInt, TX_UINT8, 1.0, "FX_ID"), 0, 99)}});

        QTemporaryDir dir;
        // The generated defaults refer to the FX_ defines. This header supplies them and is passed
        // to build below; without it the source would not compile.
        QVERIFY(defs.saveCDefines(dir.filePath("fixture_defaults.h"), false));
        QVERIFY(ParserCodeGen::createParamParserC(&defs, "fixture_config", dir.filePath("fixparser.h")));

        ConfigParams fill;
        fill = defs;
        // Seed 1 is repeated as seedA in the last call of this test, and the two have to stay the
        // same.
        assignValues(fill, 1);
        CHarness harness;
        const bool built
            = harness.build(dir.path(), compiler, "fixparser",
                            {{&fill, "fixture_config", "fixparser_serialize_fixture_config",
                              "fixparser_deserialize_fixture_config", "fixparser_set_defaults_fixture_config"}},
                            {"fixture_defaults.h"});
        QVERIFY2(built, qPrintable(harness.error));

        // Strings in the values are at their full length, so the announced
        // length is the real one.
        QCOMPARE(harness.run({"len"}).toInt(), int(serialized(fill).size()));
        // Strings in the second set are longer than their field: the parser
        // cuts them and the fields after them still line up.
        checkAgainstTool(harness, 0, defs, 1, 2, true);
    }

    // The tool's own motor and app definitions in one connection pair.
    void toolDefinitionsAgreeWithTheTool()
    {
        if (compiler.isEmpty()) {
            QSKIP("no C compiler found");
        }

        ConfigParams mc;
        ConfigParams app;
        QVERIFY(mc.loadParamsXml(QStringLiteral(FW_CONFIG_DIR "/fernwick/parameters_mcconf.xml")));
        QVERIFY(app.loadParamsXml(QStringLiteral(FW_CONFIG_DIR "/fernwick/parameters_appconf.xml")));
        // An empty or nearly empty set would agree with the tool without proving much, so both
        // sets must have a real number of parameters before the comparison starts.
        QVERIFY(mc.getSerializeOrder().size() > 100);
        QVERIFY(app.getSerializeOrder().size() > 100);

        QTemporaryDir dir;
        // One header of defines for each set, and both are listed for build below, as the single
        // generated source uses defines from the two of them.
        QVERIFY(mc.saveCDefines(dir.filePath("mcconf_default.h"), false));
        QVERIFY(app.saveCDefines(dir.filePath("appconf_default.h"), false));
        QVERIFY(ParserCodeGen::createParamParserC(&mc, &app, dir.filePath("confgenerator")));

        ConfigParams mcFill;
        mcFill = mc;
        // The seeds 3 and 4 come back as seedA in the two calls at the end of this test.
        assignValues(mcFill, 3);
        ConfigParams appFill;
        appFill = app;
        assignValues(appFill, 4);
        CHarness harness;
        // The place in this list is the number used to choose a configuration later: 0 for motor,
        // 1 for app.
        const bool built = harness.build(dir.path(), compiler, "confgenerator",
                                         {{&mcFill, "mc_configuration", "confgenerator_serialize_mcconf",
                                           "confgenerator_deserialize_mcconf", "confgenerator_set_defaults_mcconf"},
                                          {&appFill, "app_configuration", "confgenerator_serialize_appconf",
                                           "confgenerator_deserialize_appconf", "confgenerator_set_defaults_appconf"}},
                                         {"mcconf_default.h", "appconf_default.h"});
        QVERIFY2(built, qPrintable(harness.error));

        // The second seed differs from the first, so the values being read are not those compiled
        // into the harness, and a parser that left those in place would be noticed. Strings stay
        // within their limits here; the fixture covers the longer ones.
        checkAgainstTool(harness, 0, mc, 3, 5, false);
        checkAgainstTool(harness, 1, app, 4, 6, false);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestCodegen)
#include "tst_parsercodegen.moc"
