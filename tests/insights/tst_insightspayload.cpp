#include "configparam.h"
#include "configparams.h"
#include "datatypes.h"
#include "insightsinputs.h"
#include "insightspayload.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <sys/stat.h>

namespace {

QList<QStringList> rowsOf(int n, int cells)
{
    QList<QStringList> rows;
    for (int r = 0; r < n; r++) {
        QStringList row;
        for (int c = 0; c < cells; c++) {
            row.append(QStringLiteral("%1.%2").arg(r).arg(c));
        }
        rows.append(row);
    }
    return rows;
}

QJsonObject logOf(const QStringList &header, const QList<QStringList> &rows, int maxRows = 200)
{
    return buildInsightsPayload({}, {}, MC_VALUES(), header, rows, maxRows, QString())
        .value(QStringLiteral("log"))
        .toObject();
}

ConfigParam param(int type, const QString &longName, const QString &suffix, double d, int i)
{
    ConfigParam p;
    p.type = type;
    p.longName = longName;
    p.suffix = suffix;
    p.valDouble = d;
    p.valInt = i;
    return p;
}

} // namespace

// The payload that describes a controller to a chat model, and the message
// that carries it.
class TestInsightsPayload : public QObject
{
    Q_OBJECT

private slots:
    void rowIndices_data();
    void rowIndices();
    void rowIndicesLongLog();
    void logColumns_data();
    void logColumns();
    void logCellsStayTextAndShortRowsArePadded();
    void configFieldsFromDefinitions();
    void configValuesByType();
    void documentShape();
    void messageJoinsInstructionsAndData_data();
    void messageJoinsInstructionsAndData();
    void builtInPromptIsFiveParagraphs();
    void logFileAndCardReading();
    void streamedLogKeepsOnlySentRows();
    void streamedLogAcrossReads_data();
    void streamedLogAcrossReads();
    void firmwareLine();
};

void TestInsightsPayload::rowIndices_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("100 by 7") << 100 << 7 << QList<int>{0, 17, 33, 50, 66, 83, 99};
    QTest::newRow("10 by 4") << 10 << 4 << QList<int>{0, 3, 6, 9};
    QTest::newRow("5 by 1: first and last") << 5 << 1 << QList<int>{0, 4};
    QTest::newRow("5 by 2") << 5 << 2 << QList<int>{0, 4};
    QTest::newRow("3 by 3: all") << 3 << 3 << QList<int>{0, 1, 2};
    QTest::newRow("limit 0") << 10 << 0 << QList<int>{};
    QTest::newRow("negative limit") << 10 << -3 << QList<int>{};
    QTest::newRow("no rows") << 0 << 10 << QList<int>{};
}

void TestInsightsPayload::rowIndices()
{
    QFETCH(int, total);
    QFETCH(int, limit);
    QFETCH(QList<int>, rows);
    QCOMPARE(insightsRowIndices(total, limit), rows);
}

void TestInsightsPayload::rowIndicesLongLog()
{
    const QList<int> rows = insightsRowIndices(1000, 200);
    QCOMPARE(rows.size(), 200);
    QCOMPARE(rows.mid(0, 3), (QList<int>{0, 5, 10}));
    QCOMPARE(rows.mid(197), (QList<int>{989, 994, 999}));
    QVERIFY(std::is_sorted(rows.cbegin(), rows.cend()));
    QCOMPARE(QSet<int>(rows.cbegin(), rows.cend()).size(), 200);
}

void TestInsightsPayload::logColumns_data()
{
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<QJsonObject>("fields");

    QTest::newRow("position column dropped")
        << QStringList{"ms_today", "gnss_lat", "erpm"} << QStringList{"ms_today", "erpm"} << 1 << QJsonObject();
    QTest::newRow("letter case matters") << QStringList{"ERPM", "erpm", "Erpm"} << QStringList{"erpm"} << 2
                                         << QJsonObject();
    QTest::newRow("blanks around key, name and unit")
        << QStringList{" current_motor : Current : A :2:0:0", "input_voltage:Voltage"}
        << QStringList{"current_motor", "input_voltage"} << 0
        << QJsonObject{{"current_motor", "Current (A)"}, {"input_voltage", "Voltage"}};
    QTest::newRow("unit without a name gives no label")
        << QStringList{"erpm::rpm", "duty_cycle"} << QStringList{"erpm", "duty_cycle"} << 0 << QJsonObject();
    QTest::newRow("key kept twice: later label stands")
        << QStringList{"erpm:First", "erpm:Second", "erpm"} << QStringList{"erpm", "erpm", "erpm"} << 0
        << QJsonObject{{"erpm", "Second"}};
}

void TestInsightsPayload::logColumns()
{
    QFETCH(QStringList, header);
    QFETCH(QStringList, columns);
    QFETCH(int, dropped);
    QFETCH(QJsonObject, fields);

    const QJsonObject log = logOf(header, rowsOf(3, int(header.size())));
    QStringList got;
    for (const QJsonValue &v : log.value("columns").toArray()) {
        got.append(v.toString());
    }
    QCOMPARE(got, columns);
    QCOMPARE(log.value("columns_dropped").toInt(), dropped);
    QCOMPARE(log.value("rows_total").toInt(), 3);
    QCOMPARE(log.contains("column_fields"), !fields.isEmpty());
    QCOMPARE(log.value("column_fields").toObject(), fields);
}

void TestInsightsPayload::logCellsStayTextAndShortRowsArePadded()
{
    const QStringList header{"erpm", "gnss_lon", "current_in"};
    const QJsonObject log = logOf(header, {{"12.5", "7.1", "3"}, {"13"}});
    QCOMPARE(QJsonDocument(log.value("rows").toArray()).toJson(QJsonDocument::Compact),
             QByteArray(R"([["12.5","3"],["13",""]])"));

    // Only position columns, no rows or no header: no log at all.
    const auto hasLog = [](const QStringList &h, const QList<QStringList> &r) {
        return buildInsightsPayload({}, {}, MC_VALUES(), h, r, 10, QString()).contains("log");
    };
    QVERIFY(!hasLog({"gnss_lat", "gnss_lon"}, rowsOf(4, 2)));
    QVERIFY(!hasLog({"erpm"}, {}));
    QVERIFY(!hasLog({}, rowsOf(4, 2)));

    // A limit of 0 sends the block with no rows.
    const QJsonObject none = logOf({"erpm"}, rowsOf(4, 1), 0);
    QCOMPARE(none.value("rows").toArray().size(), 0);
    QCOMPARE(none.value("rows_sent").toInt(), 0);
    QCOMPARE(none.value("rows_total").toInt(), 4);
}

void TestInsightsPayload::configFieldsFromDefinitions()
{
    ConfigParams mc;
    QVERIFY(mc.loadParamsXml(QStringLiteral(":/res/config/fernwick/parameters_mcconf.xml")));
    const QList<InsightsConfigField> fields = insightsConfigFields(&mc);
    QVERIFY(!fields.isEmpty());
    const QJsonObject described = insightsFieldDescriptions(fields);
    QCOMPARE(described.value("l_current_max").toString(), QStringLiteral("Motor Current Max (A)"));
    for (const InsightsConfigField &f : fields) {
        QVERIFY2(f.type != ConfigParam::TypeString && f.type != ConfigParam::TypeNone, qPrintable(f.name));
        QCOMPARE(f.unit, f.unit.trimmed());
    }
    QVERIFY(insightsConfigFields(nullptr).isEmpty());
}

void TestInsightsPayload::configValuesByType()
{
    ConfigParams c;
    c.addParam("d", param(ConfigParam::TypeDouble, "Resistance", " mΩ ", 0.015, 0));
    c.addParam("i", param(ConfigParam::TypeInt, "Poles", "", 0, 14));
    c.addParam("s", param(ConfigParam::TypeString, "Name", "", 0, 0));
    c.addParam("b", param(ConfigParam::TypeBool, "   ", "", 0, 2));
    c.addParam("e", param(ConfigParam::TypeEnum, "Mode", "", 0, 3));
    c.addParam("f", param(ConfigParam::TypeBitfield, "Flags", "", 0, 5));
    c.setParamOrder({"d", "i", "s", "missing", "b", "e", "f"});

    const QList<InsightsConfigField> fields = insightsConfigFields(&c);
    QCOMPARE(fields.size(), 5);
    QCOMPARE(QJsonDocument(insightsConfigValues(fields)).toJson(QJsonDocument::Compact),
             QByteArray(R"({"b":true,"d":0.015,"e":3,"f":5,"i":14})"));
    QCOMPARE(QJsonDocument(insightsFieldDescriptions(fields)).toJson(QJsonDocument::Compact),
             QByteArray(R"j({"d":"Resistance (mΩ)","e":"Mode","f":"Flags","i":"Poles"})j"));
}

void TestInsightsPayload::documentShape()
{
    MC_VALUES v;
    v.v_in = 48.5;
    v.tachometer = -12;
    v.fault_str = QStringLiteral("FAULT_CODE_NONE");
    v.position = 60;
    const QJsonObject payload = buildInsightsPayload({}, {}, v, {}, {}, 200, QString());
    QCOMPARE(payload.keys(), (QStringList{"appconf", "appconf_fields", "mcconf", "mcconf_fields", "realtime"}));
    const QJsonObject rt = payload.value("realtime").toObject();
    QCOMPARE(rt.size(), 17);
    QCOMPARE(rt.value("fault_str").toString(), QStringLiteral("FAULT_CODE_NONE"));

    // Whole numbers are written as integers; four-space indentation.
    const QByteArray text = insightsPayloadText(payload);
    QVERIFY(text.contains("\n        \"position\": 60,\n"));
    QVERIFY(text.contains("\"tachometer\": -12,"));
    QVERIFY(text.endsWith("}\n"));

    QCOMPARE(buildInsightsPayload({}, {}, v, {}, {}, 1, "fw").value("firmware").toString(), QStringLiteral("fw"));
}

void TestInsightsPayload::messageJoinsInstructionsAndData_data()
{
    QTest::addColumn<QString>("instructions");
    QTest::addColumn<QString>("head");
    QTest::newRow("empty") << QString() << defaultInsightsPrompt();
    QTest::newRow("blanks only") << QStringLiteral(" \n\t\n ") << defaultInsightsPrompt();
    QTest::newRow("blank lines around") << QStringLiteral("\n\n  Look at the brakes.\n\n\n")
                                        << QStringLiteral("Look at the brakes.\n\n");
    QTest::newRow("ends in Data:") << QStringLiteral("Read this Data:") << QStringLiteral("Read this Data:\n\n");
}

void TestInsightsPayload::messageJoinsInstructionsAndData()
{
    QFETCH(QString, instructions);
    QFETCH(QString, head);
    const QJsonObject payload{{"firmware", "x"}};
    QCOMPARE(insightsMessage(payload, instructions),
             head + QStringLiteral("Data:\n") + QString::fromUtf8(QJsonDocument(payload).toJson()));
    QVERIFY(insightsMessage(payload, instructions).endsWith("{\n    \"firmware\": \"x\"\n}\n"));
}

void TestInsightsPayload::builtInPromptIsFiveParagraphs()
{
    const QString prompt = defaultInsightsPrompt();
    QVERIFY(prompt.startsWith(QStringLiteral("You are reviewing")));
    QVERIFY(prompt.endsWith(QStringLiteral("times the pole pairs.\n\n")));
    const QStringList paragraphs = prompt.split(QStringLiteral("\n\n"));
    QCOMPARE(paragraphs.size(), 6);
    QVERIFY(paragraphs.last().isEmpty());
    QVERIFY(!prompt.contains(QStringLiteral("\n\n\n")));
}

void TestInsightsPayload::logFileAndCardReading()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("ms_today;erpm;\r\n1;;3  \r\n\r\n   \n4;5;6\n");
    f.close();

    QStringList header;
    QList<QStringList> rows;
    QVERIFY(readInsightsLogFile(path, &header, &rows));
    QCOMPARE(header, (QStringList{"ms_today", "erpm", ""}));
    QCOMPARE(rows, (QList<QStringList>{{"1", "", "3"}, {"4", "5", "6"}}));
    QVERIFY(!readInsightsLogFile(dir.filePath("missing.csv"), &header, &rows));

    // A blank first line is the header on this machine, skipped on a card.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("\nerpm\n1\n");
    f.close();
    QVERIFY(readInsightsLogFile(path, &header, &rows));
    QCOMPARE(header, QStringList{QString()});
    splitInsightsCardLog("\xEF\xBB\xBF\n  \nerpm;x\r\n1;2\r\n", &header, &rows);
    QCOMPARE(header, (QStringList{"erpm", "x\r"}));
    QCOMPARE(rows, (QList<QStringList>{{"1", "2\r"}}));
}

void TestInsightsPayload::streamedLogKeepsOnlySentRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBFms_today;erpm;current_motor\r\n");
    for (int i = 0; i < 5000; i++) {
        f.write(QByteArray::number(i) + ";" + QByteArray::number(i * 7) + ";1.5\r\n");
        if (i % 1000 == 0) {
            f.write("   \n");
        }
    }
    f.close();

    QStringList header;
    QList<QStringList> rows;
    qint64 total = -1;
    QVERIFY(readInsightsLogSample(path, 25, &header, &rows, &total));
    QCOMPARE(total, qint64(5000));
    QCOMPARE(rows.size(), 25);
    QCOMPARE(header, (QStringList{"ms_today", "erpm", "current_motor"}));

    // What is sent is what the whole log in memory would have sent.
    QStringList wholeHeader;
    QList<QStringList> wholeRows;
    QVERIFY(readInsightsLogFile(path, &wholeHeader, &wholeRows));
    const QJsonObject whole
        = buildInsightsPayload({}, {}, MC_VALUES(), {"ms_today", "erpm", "current_motor"}, wholeRows, 25, QString());
    QCOMPARE(buildInsightsPayload({}, {}, MC_VALUES(), header, rows, 25, QString(), total), whole);

    // An endless line is cut; a FIFO or device is not read at all.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("erpm\n" + QByteArray(3 * 1024 * 1024, '9') + "\n5\n");
    f.close();
    QVERIFY(readInsightsLogSample(path, 10, &header, &rows, &total));
    QCOMPARE(total, qint64(2));
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows.at(0).at(0).size() <= 64 * 1024);

    // A stray byte-order mark opening a data line stays in its cell (what was
    // sent reads back the same), and a line of only a no-break space is blank
    // for the count as for the pick.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("erpm\n\xEF\xBB\xBF"
            "1\n\xC2\xA0\n2\n");
    f.close();
    QVERIFY(readInsightsLogSample(path, 10, &header, &rows, &total));
    QCOMPARE(total, qint64(2));
    QCOMPARE(rows, (QList<QStringList>{{QString(QChar(0xFEFF)) + "1"}, {"2"}}));
    const QString fifo = dir.filePath("pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!readInsightsLogSample(fifo, 10, &header, &rows, &total));
    QVERIFY(!readInsightsLogSample(QStringLiteral("/dev/zero"), 10, &header, &rows, &total));
}

// The reader takes the file 64 KiB at a time: a line that a read cuts, a
// carriage return and its line feed on either side of a cut, an overlong
// line over several reads and a last line without a line end read as they
// would a line at a time.
void TestInsightsPayload::streamedLogAcrossReads_data()
{
    QTest::addColumn<int>("at");
    // The byte of a 100-byte row ending "\r\n" that the second read starts
    // with.
    QTest::newRow("cut before the carriage return") << 98;
    QTest::newRow("cut between carriage return and line feed") << 99;
    QTest::newRow("cut right after the line feed") << 0;
    QTest::newRow("cut inside a row") << 41;
}

void TestInsightsPayload::streamedLogAcrossReads()
{
    QFETCH(int, at);
    constexpr int kBlock = 64 * 1024;
    const QByteArray head = "t;v\n";
    // A first row as long as puts the cut at `at` of a later row.
    const int pad = ((kBlock - int(head.size()) - at) % 100 + 100) % 100 + 100;
    QByteArray text = head + "p;" + QByteArray(pad - 4, 'x') + "\r\n";
    for (int i = 0; i < 1500; i++) {
        const QByteArray start = QByteArray::number(i) + ";";
        text += start + QByteArray(98 - start.size(), char('a' + i % 26)) + "\r\n";
        if (i == 700) {
            text += "7;" + QByteArray(150000, 'z') + "\r\n";
        }
        if (i == 900) {
            text += " \t \r\n";
        }
    }
    text += "last;\r";
    QCOMPARE(text.at(kBlock - at - 1), '\n');
    QCOMPARE(text.indexOf("\r\n", kBlock - at), qsizetype(kBlock - at + 98));

    // The same text a line at a time.
    QList<QStringList> expected;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 1; i < lines.size(); i++) {
        QByteArray line = lines.at(i).left(64 * 1024);
        if (i + 1 < lines.size() && line.endsWith('\r')) {
            line.chop(1);
        }
        const QString trimmed = QString::fromUtf8(line).trimmed();
        if (!trimmed.isEmpty()) {
            expected.append(trimmed.split(QLatin1Char(';')));
        }
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("cut.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    QStringList header;
    QList<QStringList> rows;
    qint64 total = -1;
    QVERIFY(readInsightsLogSample(path, 5000, &header, &rows, &total));
    QCOMPARE(header, (QStringList{"t", "v"}));
    QCOMPARE(total, qint64(expected.size()));
    QCOMPARE(rows, expected);
}

void TestInsightsPayload::firmwareLine()
{
    QCOMPARE(insightsFirmwareLine(6, 5, "fw", "60"), QStringLiteral("V6.05 fw hw:60"));
    QCOMPARE(insightsFirmwareLine(6, 12, "", "60"), QStringLiteral("V6.12  hw:60"));
}

QTEST_GUILESS_MAIN(TestInsightsPayload)
#include "tst_insightspayload.moc"
