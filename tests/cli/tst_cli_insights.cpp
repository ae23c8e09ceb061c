/*
 * Runs the tuning-insights commands of the built program and checks the data they would send, the
 * request they do send and the way they fail. Offline tests need only a small log file, while the
 * others talk to one simulated controller that initTestCase starts for the whole suite. For a dry
 * run the JSON payload is read from standard output; for a real request it is taken out of the
 * message that a local HTTP server received. Progress and errors are expected on standard error,
 * so failing runs must leave standard output empty.
 */
#include "httptestserver.h"
#include "insightspayload.h"
#include "toolrun.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using toolrun::readFile;
using toolrun::writeFile;

namespace {

// An invented key, distinctive enough that finding it in a text can only mean that the key leaked
// there.
const QByteArray kSentinel = QByteArrayLiteral("sk-CLI-SENTINEL-41d2");
const QByteArray kOpenAiOk = R"({"choices":[{"message":{"content":"Lower the ramp."},"finish_reason":"stop"}]})";

// Output that is not valid JSON gives an empty object. Checks that something is absent or empty
// would pass on it, so each test also compares a value that must be there, such as the firmware.
QJsonObject payloadOf(const QString &out)
{
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// The log of a ride: 10 rows of a time, a position and two kept columns.
QByteArray rideLog()
{
    // A header cell has three parts divided by colons, and the last may be empty, as for erpm. The
    // row for i = 3 reads 300;47.1;3000;1.5.
    QByteArray log = "ms_today:Time:ms;gnss_lat:Latitude:deg;erpm:ERPM:;current_motor:Current:A\n";
    for (int i = 0; i < 10; i++) {
        log += QByteArray::number(i * 100) + ";47.1;" + QByteArray::number(i * 1000) + ";1.5\n";
    }
    return log;
}

} // namespace

// The tuning-insights tools and job of the built program: offline from a log,
// and against the simulated controller and a fake chat service.
class TestCliInsights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printPrompt();
    void offlineDryRun();
    void offlineRefusals_data();
    void offlineRefusals();
    void badProviderStopsAtStartup();
    void dryRunAgainstTheController();
    void askTheServiceWithEveryOption();
    void silentServiceFails();
    void logFromTheCard();

private:
    QString path(const QString &name) const { return mDir.filePath(name); }
    // Returns a new list on each call, so a test can append its own options without affecting
    // another.
    QStringList board() const { return {QStringLiteral("--kelbTcp"), mSim.tcp(), QStringLiteral("--tuningInsights")}; }

    // Declared before the simulator, and members are destroyed in reverse order, so the folder
    // outlives the board that was started in it.
    QTemporaryDir mDir;
    QProcessEnvironment mEnv;
    toolrun::SimBoard mSim;
};

void TestCliInsights::initTestCase()
{
    QVERIFY(mDir.isValid());
    mEnv = toolrun::environment(mDir);
    // Keys and addresses from the developer's shell could change which service is used, and a
    // proxy could take the requests meant for loopback. Without them the result depends on the
    // options alone.
    for (const char *name :
         {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "OPENAI_API_KEY", "OPENROUTER_API_KEY", "ANTHROPIC_BASE_URL",
          "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        mEnv.remove(QString::fromLatin1(name));
    }
    // Written once and read by several tests, so no test may change it.
    QVERIFY(writeFile(path("ride.csv"), rideLog()));
    QVERIFY(mSim.start(mEnv, path(QStringLiteral("sim"))));
}

void TestCliInsights::printPrompt()
{
    // It wins over the offline payload.
    const toolrun::Result r = toolrun::run(mEnv, {"--insightsPrintPrompt", "--tuningInsights", "--insightsOffline"});
    QCOMPARE(r.code, 0);
    // An exact comparison: the program may add nothing around the prompt, not even a newline.
    QCOMPARE(r.out, defaultInsightsPrompt());
}

void TestCliInsights::offlineDryRun()
{
    const toolrun::Result r = toolrun::run(mEnv,
                                           {"--tuningInsights", "--insightsOffline", "--dryRun", "--insightsLog",
                                            path("ride.csv"), "--insightsMaxRows", "4"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The count of 4 columns is taken before any is dropped. Further down, 3 of them are kept and
    // 1 is reported as dropped.
    QVERIFY2(r.err.contains("Read 10 log rows, 4 columns\n"), qPrintable(r.err));
    QVERIFY(r.out.endsWith("}\n\n"));
    const QJsonObject payload = payloadOf(r.out);
    QCOMPARE(payload.value("firmware").toString(), QStringLiteral("offline, no controller"));
    QVERIFY(payload.value("mcconf").toObject().isEmpty());
    const QJsonObject log = payload.value("log").toObject();
    QCOMPARE(log.value("columns").toArray(), (QJsonArray{"ms_today", "erpm", "current_motor"}));
    // The log has 10 rows, and --insightsMaxRows cuts them to 4.
    QCOMPARE(log.value("rows_sent").toInt(), 4);
    QCOMPARE(log.value("columns_dropped").toInt(), 1);
    // No other column can produce this text, so finding it would mean that the position went out
    // with the payload.
    QVERIFY(!r.out.contains("47.1"));
}

void TestCliInsights::offlineRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no dry run") << QStringList{"--insightsLog", "x.csv"} << -1
                                << "--insightsOffline only makes sense with --dryRun";
    // With both options missing, the dry run is the one reported, which fixes the order of the two
    // checks.
    QTest::newRow("no dry run, no log") << QStringList() << -1 << "--insightsOffline only makes sense with --dryRun";
    QTest::newRow("no log") << QStringList{"--dryRun"} << -1 << "--insightsOffline needs --insightsLog [path].";
    // Here the options are complete, so the program gets as far as opening the file, and the code
    // changes from -1 to -3.
    QTest::newRow("missing log") << QStringList{"--dryRun", "--insightsLog", "/nonexistent/x.csv"} << -3
                                 << "Could not open /nonexistent/x.csv";
}

void TestCliInsights::offlineRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const toolrun::Result r = toolrun::run(mEnv, QStringList{"--tuningInsights", "--insightsOffline"} + args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void TestCliInsights::badProviderStopsAtStartup()
{
    // The part between the two colons, the base URL, is empty.
    const toolrun::Result r = toolrun::run(mEnv, {"--tuningInsights", "--insightsProvider", "openai::model"});
    // A malformed option ends the program with 1, while the jobs in the other tests fail with
    // negative codes.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("A custom provider needs \"kind:baseUrl:model\"."), qPrintable(r.err));
}

void TestCliInsights::dryRunAgainstTheController()
{
    const toolrun::Result r = toolrun::run(mEnv, board() << "--dryRun");
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QJsonObject payload = payloadOf(r.out);
    QCOMPARE(payload.value("firmware").toString(), QStringLiteral("V7.01 VIRTUAL hw:60"));
    QVERIFY(payload.value("mcconf").toObject().contains("l_current_max"));
    QCOMPARE(payload.value("mcconf_fields").toObject().value("l_current_max").toString(),
             QStringLiteral("Motor Current Max (A)"));
    QVERIFY(!payload.value("appconf").toObject().isEmpty());
    // Without a log option the key is left out altogether, not sent as an empty object.
    QVERIFY(!payload.contains("log"));
}

void TestCliInsights::askTheServiceWithEveryOption()
{
    HttpTestServer service;
    QVERIFY(service.listen());
    service.setRoute("/v1/chat/completions", HttpTestServer::route(200, kOpenAiOk));
    QVERIFY(writeFile(path("prompt.txt"), "Only look at the currents."));

    QProcessEnvironment env = mEnv;
    // The command line carries only the name of the variable, and the key itself travels in the
    // child's environment.
    env.insert("FW_CLI_KEY", QString::fromLatin1(kSentinel));
    const QString debug = path("debug.txt");
    // The URL contains colons of its own, so the kind ends at the first colon and the model
    // follows the last. The model m given here has to lose against --insightsModel.
    const QString provider = QStringLiteral("openai:http://127.0.0.1:%1:m").arg(service.port());
    const toolrun::Result r
        = toolrun::run(env,
                       board() << "--insightsProvider" << provider << "--insightsModel"
                               << "tuner-2"
                               << "--insightsKeyEnv"
                               << "FW_CLI_KEY"
                               << "--insightsReasoning"
                               << "low"
                               << "--insightsPromptFile" << path("prompt.txt") << "--insightsMaxTokens"
                               << "321"
                               << "--insightsMaxRows"
                               << "3"
                               << "--insightsLog" << path("ride.csv") << "--debugOutFile" << debug);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("Lower the ramp.\n"));
    QVERIFY2(
        r.err.contains(QStringLiteral("insights: POST http://127.0.0.1:%1/v1/chat/completions, ").arg(service.port())),
        qPrintable(r.err));
    QVERIFY(r.err.contains(", model tuner-2, up to 321 tokens\n"));

    // Exactly one request: a retry or a trial call beforehand would show here.
    QCOMPARE(service.requests().size(), 1);
    const HttpTestServer::Request req = service.requests().first();
    QCOMPARE(req.header("authorization"), "Bearer " + kSentinel);
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    QCOMPARE(body.value("model").toString(), QStringLiteral("tuner-2"));
    QCOMPARE(body.value("max_tokens").toInt(), 321);
    QCOMPARE(body.value("reasoning").toObject(), (QJsonObject{{"effort", "low"}}));
    const QString message = body.value("messages").toArray().first().toObject().value("content").toString();
    // The text from the prompt file takes the place of the built-in prompt, and the payload
    // follows after the Data line.
    QVERIFY(message.startsWith("Only look at the currents.\n\nData:\n{\n"));
    // "Data:" and its newline are 6 characters, so the offset lands on the opening brace of the
    // JSON.
    const QJsonObject payload = QJsonDocument::fromJson(message.mid(message.indexOf("Data:\n") + 6).toUtf8()).object();
    QCOMPARE(payload.value("log").toObject().value("rows_sent").toInt(), 3);
    QCOMPARE(payload.value("firmware").toString(), QStringLiteral("V7.01 VIRTUAL hw:60"));

    // The key went in its header and nowhere else.
    QVERIFY(!req.body.contains(kSentinel));
    QVERIFY(!r.out.contains(QString::fromLatin1(kSentinel)) && !r.err.contains(QString::fromLatin1(kSentinel)));
    const QByteArray debugText = readFile(debug);
    // Shows that the debug file was really written; on an empty file the next check would prove
    // nothing.
    QVERIFY(debugText.contains("Sending to"));
    QVERIFY(!debugText.contains(kSentinel));
}

void TestCliInsights::silentServiceFails()
{
    HttpTestServer service;
    QVERIFY(service.listen());
    HttpTestServer::Route silent;
    // The server takes the request and never answers, so only the program's own limit of 300 ms
    // can end the wait.
    silent.delivery = HttpTestServer::Delivery::Silent;
    service.setRoute("/v1/chat/completions", silent);
    const toolrun::Result r = toolrun::run(mEnv,
                                           board() << "--insightsProvider"
                                                   << QStringLiteral("openai:http://127.0.0.1:%1:m").arg(service.port())
                                                   << "--insightsTimeout"
                                                   << "300");
    QCOMPARE(r.code, -5);
    QVERIFY2(
        r.err.contains(
            QStringLiteral("No reply from http://127.0.0.1:%1/v1/chat/completions within 300 ms.").arg(service.port())),
        qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void TestCliInsights::logFromTheCard()
{
    // The argument joins the local path and the target folder with a colon. The file ends up as
    // /ride.csv on the card, where the next run reads it.
    toolrun::Result r = toolrun::run(mEnv, {"--kelbTcp", mSim.tcp(), "--writeFileToSdCard", path("ride.csv") + ":/"});
    QVERIFY2(r.code == 0, qPrintable(r.err));

    // The card wins over a local log, which is not even opened.
    r = toolrun::run(mEnv,
                     board() << "--dryRun"
                             << "--insightsLogFromSd"
                             << "/ride.csv"
                             << "--insightsLog"
                             << "/nonexistent/x.csv");
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains("Read 10 log rows, 4 columns from the SD-card\n"), qPrintable(r.err));
    // Counts the rows that were read, so the whole file came back from the card.
    QCOMPARE(payloadOf(r.out).value("log").toObject().value("rows_total").toInt(), 10);

    r = toolrun::run(mEnv,
                     board() << "--dryRun"
                             << "--insightsLogFromSd"
                             << "/missing.csv");
    // A file missing on the card gives the same code as a missing local log.
    QCOMPARE(r.code, -3);
    QVERIFY2(r.err.contains("Could not read /missing.csv from the SD-card"), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliInsights)
#include "tst_cli_insights.moc"
