#include "anthropicprovider.h"
#include "insightsprovider.h"
#include "openaicompatprovider.h"
#include "providerchoice.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>

#include <memory>

namespace {

const QString kPresetList = QStringLiteral("ollama, local, anthropic, openai, openrouter");

QString unknownProvider(const QString &text)
{
    return QStringLiteral("Unknown provider \"%1\". Use one of: %2, or \"kind:baseUrl:model\" where kind is anthropic "
                          "or openai.")
        .arg(text, kPresetList);
}

ProviderSpec spec(int kind, const QString &baseUrl, const QString &reasoning = QString())
{
    ProviderSpec s;
    s.kind = kind;
    s.name = QStringLiteral("custom");
    s.baseUrl = baseUrl;
    s.model = QStringLiteral("m");
    s.reasoning = reasoning;
    return s;
}

const QString kNoTextAnthropic = QStringLiteral(
    "The reply carried no text. If the endpoint is not the one this dialect expects, it can answer 200 in a shape "
    "this cannot read -- check the provider kind against the base URL.");

QString noTextOpenAi(const QString &finish)
{
    return QStringLiteral("The reply carried no text (finish_reason \"%1\"). If the endpoint is not the one this "
                          "dialect expects it can answer 200 in a shape this cannot read -- check the provider kind "
                          "against the base URL.")
        .arg(finish);
}

QString parseErrorOfEmpty()
{
    QJsonParseError e;
    QJsonDocument::fromJson(QByteArray(), &e);
    return QStringLiteral("Could not parse the reply: ") + e.errorString();
}

} // namespace

// Provider choices and the two request dialects, without a network.
class TestInsightsProviders : public QObject
{
    Q_OBJECT

private slots:
    void init() { qunsetenv("ANTHROPIC_BASE_URL"); }
    void cleanupTestCase() { qunsetenv("ANTHROPIC_BASE_URL"); }

    void parseSpec_data();
    void parseSpec();
    void presetsInOrder();
    void anthropicBaseUrl_data();
    void anthropicBaseUrl();
    void localEndpoint_data();
    void localEndpoint();
    void bodyOfThePresetIsExact();
    void reasoningObject_data();
    void reasoningObject();
    void requestHeadersAndAddress();
    void userPartNeverShown();
    void anthropicReplies_data();
    void anthropicReplies();
    void openAiReplies_data();
    void openAiReplies();
};

void TestInsightsProviders::parseSpec_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("keyEnv");

    QTest::newRow("preset") << "ollama" << QString() << "http://localhost:11434" << 1 << QString();
    QTest::newRow("preset other case") << "Ollama" << unknownProvider("Ollama") << QString() << 1 << QString();
    QTest::newRow("empty") << "" << unknownProvider("") << QString() << 1 << QString();
    QTest::newRow("one colon") << "openai:gpt" << unknownProvider("openai:gpt") << QString() << 1 << QString();
    QTest::newRow("plain url and model") << "http://127.0.0.1:8080:m"
                                         << "Unknown provider kind \"http\". Use anthropic or openai." << QString() << 1
                                         << QString();
    QTest::newRow("capital kind") << "OpenAI:http://h:m"
                                  << "Unknown provider kind \"OpenAI\". Use anthropic or openai." << QString() << 1
                                  << QString();
    QTest::newRow("empty base url") << "openai::model"
                                    << "A custom provider needs \"kind:baseUrl:model\"." << QString() << 1 << QString();
    QTest::newRow("empty model") << "anthropic:http://h:"
                                 << "A custom provider needs \"kind:baseUrl:model\"." << QString() << 1 << QString();
    QTest::newRow("openai custom") << "openai:http://127.0.0.1:8080/v1:llama" << QString() << "http://127.0.0.1:8080/v1"
                                   << 1 << QString();
    QTest::newRow("anthropic custom") << "anthropic:https://gw.example:m" << QString() << "https://gw.example" << 0
                                      << "ANTHROPIC_API_KEY";
}

void TestInsightsProviders::parseSpec()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(QString, baseUrl);
    QFETCH(int, kind);
    QFETCH(QString, keyEnv);

    QString got;
    const ProviderSpec s = parseProviderSpec(text, &got);
    QCOMPARE(got, error);
    QCOMPARE(s.baseUrl, baseUrl);
    QCOMPARE(s.kind, kind);
    QCOMPARE(s.keyEnv, keyEnv);
    QVERIFY(s.reasoning.isEmpty());
    if (error.isEmpty() && !text.contains(':')) {
        QCOMPARE(s.name, text);
    } else if (error.isEmpty()) {
        QCOMPARE(s.name, QStringLiteral("custom"));
        QCOMPARE(s.model, text.mid(text.lastIndexOf(':') + 1));
    } else {
        QVERIFY(s.name.isEmpty() && s.model.isEmpty());
    }
}

void TestInsightsProviders::presetsInOrder()
{
    QStringList names;
    for (const ProviderSpec &p : insightsProviderPresets()) {
        names.append(p.name);
        QVERIFY(!p.baseUrl.isEmpty() && !p.model.isEmpty());
        // Only the two on this machine need no key.
        QCOMPARE(p.keyEnv.isEmpty(), isLocalEndpoint(p));
    }
    QCOMPARE(names.join(", "), kPresetList);
    bool found = true;
    QVERIFY(findProviderPreset("nope", &found).baseUrl.isEmpty());
    QVERIFY(!found);
}

void TestInsightsProviders::anthropicBaseUrl_data()
{
    QTest::addColumn<QByteArray>("env");
    QTest::addColumn<bool>("taken");
    QTest::newRow("unset") << QByteArray() << false;
    QTest::newRow("other domain") << QByteArray("https://evil.example/v") << false;
    QTest::newRow("same letters, no dot") << QByteArray("https://notanthropic.com/x") << false;
    QTest::newRow("the domain") << QByteArray("https://anthropic.com") << true;
    QTest::newRow("subdomain with path") << QByteArray("  https://gw.anthropic.com/proxy///  ") << true;
}

void TestInsightsProviders::anthropicBaseUrl()
{
    QFETCH(QByteArray, env);
    QFETCH(bool, taken);
    if (!env.isEmpty()) {
        qputenv("ANTHROPIC_BASE_URL", env);
    }
    const QString base = findProviderPreset("anthropic").baseUrl;
    if (!taken) {
        QCOMPARE(base, QStringLiteral("https://api.anthropic.com"));
        return;
    }
    QString expected = QString::fromLatin1(env).trimmed();
    while (expected.endsWith('/')) {
        expected.chop(1);
    }
    QCOMPARE(base, expected);
}

void TestInsightsProviders::localEndpoint_data()
{
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<bool>("local");
    QTest::newRow("localhost") << "http://localhost:11434" << true;
    QTest::newRow("127.0.0.5") << "http://127.0.0.5:80" << true;
    QTest::newRow("::1") << "http://[::1]:8080" << true;
    QTest::newRow("any address") << "http://0.0.0.0:8080" << false;
    QTest::newRow("lan") << "http://192.168.1.20:8080" << false;
    QTest::newRow("localhost prefix") << "http://localhost.example.com" << false;
    QTest::newRow("name starting like loopback") << "http://127.evil.example" << false;
    QTest::newRow("no scheme") << "localhost:8080" << false;
}

void TestInsightsProviders::localEndpoint()
{
    QFETCH(QString, baseUrl);
    QFETCH(bool, local);
    QCOMPARE(isLocalEndpoint(spec(1, baseUrl)), local);
}

void TestInsightsProviders::bodyOfThePresetIsExact()
{
    ProviderSpec s = findProviderPreset("ollama");
    s.reasoning = QStringLiteral("OFF");
    const std::unique_ptr<InsightsProvider> p(createInsightsProvider(s));
    QCOMPARE(p->buildBody("hi", 100),
             QByteArray(R"({"max_tokens":100,"messages":[{"content":"hi","role":"user"}],"model":"llama3.1",)"
                        R"("reasoning":{"enabled":false},"stream":false})"));
    const std::unique_ptr<InsightsProvider> a(createInsightsProvider(findProviderPreset("anthropic")));
    QCOMPARE(a->buildBody("hi", 7),
             QByteArray(R"({"max_tokens":7,"messages":[{"content":"hi","role":"user"}],"model":"claude-sonnet-5"})"));
}

void TestInsightsProviders::reasoningObject_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QByteArray>("reasoning");
    QTest::newRow("off") << "OFF" << QByteArray(R"({"enabled":false})");
    QTest::newRow("effort") << "High" << QByteArray(R"({"effort":"high"})");
    QTest::newRow("tokens") << "2048" << QByteArray(R"({"max_tokens":2048})");
    QTest::newRow("negative") << "-1" << QByteArray(R"({"max_tokens":-1})");
    QTest::newRow("beyond 32 bits") << "99999999999" << QByteArray(R"({"effort":"99999999999"})");
    QTest::newRow("empty") << "" << QByteArray();
}

void TestInsightsProviders::reasoningObject()
{
    QFETCH(QString, setting);
    QFETCH(QByteArray, reasoning);
    const std::unique_ptr<InsightsProvider> p(createInsightsProvider(spec(1, "http://h", setting)));
    const QJsonObject body = QJsonDocument::fromJson(p->buildBody("x", 1)).object();
    QCOMPARE(body.contains("reasoning"), !reasoning.isEmpty());
    if (!reasoning.isEmpty()) {
        QCOMPARE(QJsonDocument(body.value("reasoning").toObject()).toJson(QJsonDocument::Compact), reasoning);
    }
    // The Anthropic dialect never sends it.
    const std::unique_ptr<InsightsProvider> a(createInsightsProvider(spec(0, "http://h", setting)));
    QVERIFY(!QJsonDocument::fromJson(a->buildBody("x", 1)).object().contains("reasoning"));
}

void TestInsightsProviders::requestHeadersAndAddress()
{
    const AnthropicProvider a(spec(0, "http://h:1/"));
    QCOMPARE(a.endpointUrl(), QStringLiteral("http://h:1//v1/messages"));
    QNetworkRequest r = a.buildRequest(QString());
    QCOMPARE(r.rawHeader("anthropic-version"), QByteArray("2023-06-01"));
    QVERIFY(!r.hasRawHeader("x-api-key") && !r.hasRawHeader("Authorization"));
    QCOMPARE(r.header(QNetworkRequest::ContentTypeHeader).toByteArray(), QByteArray("application/json"));
    QCOMPARE(a.buildRequest("k1").rawHeader("x-api-key"), QByteArray("k1"));

    const OpenAiCompatProvider o(spec(1, "http://h:1"));
    QCOMPARE(o.endpointUrl(), QStringLiteral("http://h:1/v1/chat/completions"));
    QCOMPARE(o.buildRequest(QString()).url(), QUrl("http://h:1/v1/chat/completions"));
    QVERIFY(!o.buildRequest(QString()).hasRawHeader("Authorization"));
    QCOMPARE(o.buildRequest("k2").rawHeader("Authorization"), QByteArray("Bearer k2"));
    QVERIFY(!o.buildBody("m", 1).contains("k2"));
}

void TestInsightsProviders::userPartNeverShown()
{
    const OpenAiCompatProvider o(spec(1, "https://me:s3cret@host.example:8443/api"));
    QCOMPARE(o.endpointUrl(), QStringLiteral("https://host.example:8443/api/v1/chat/completions"));
    // The request itself still carries it to the server.
    QCOMPARE(o.buildRequest(QString()).url().password(), QStringLiteral("s3cret"));
    QCOMPARE(InsightsProvider::withoutUserInfo("http://h/p@q"), QStringLiteral("http://h/p@q"));
}

void TestInsightsProviders::anthropicReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("text after other element")
        << QByteArray(R"({"content":[{"type":"thinking","text":"no"},{"type":"text","text":"yes"}]})") << "yes"
        << QString();
    QTest::newRow("two texts joined") << QByteArray(
        R"({"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]})")
                                      << "ab" << QString();
    QTest::newRow("error object") << QByteArray(
        R"({"type":"error","error":{"type":"authentication_error","message":"bad key"}})")
                                  << QString() << "authentication_error: bad key";
    QTest::newRow("error string") << QByteArray(R"({"error":"x"})") << QString() << "error: no message";
    QTest::newRow("openai shape") << QByteArray(R"({"choices":[{"message":{"content":"hi"}}]})") << QString()
                                  << kNoTextAnthropic;
    QTest::newRow("array document") << QByteArray("[1]") << QString() << kNoTextAnthropic;
    QTest::newRow("empty body") << QByteArray() << QString() << parseErrorOfEmpty();
}

void TestInsightsProviders::anthropicReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, answer);
    QFETCH(QString, error);
    const AnthropicProvider a(spec(0, "http://h"));
    QString got = QStringLiteral("untouched");
    QCOMPARE(a.parseReply(reply, &got), answer);
    QCOMPARE(got, error.isEmpty() ? QStringLiteral("untouched") : error);
}

void TestInsightsProviders::openAiReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("withoutPointer");
    const QString note = QStringLiteral("\n\n[cut off at the token cap; raise --insightsMaxTokens for the rest]");

    QTest::newRow("text") << QByteArray(R"({"choices":[{"message":{"content":"ok"},"finish_reason":"stop"}]})") << "ok"
                          << QString() << "ok";
    QTest::newRow("text cut") << QByteArray(R"({"choices":[{"message":{"content":"ok"},"finish_reason":"length"}]})")
                              << "ok" + note << QString() << "ok" + note;
    QTest::newRow("cut in reasoning")
        << QByteArray(R"({"choices":[{"message":{"content":""},"finish_reason":"length"}],)"
                      R"("usage":{"completion_tokens_details":{"reasoning_tokens":1800}}})")
        << QString()
        << "The answer was cut off before any text: all 1800 tokens went to the model's reasoning. Raise the token "
           "cap (--insightsMaxTokens), which has to cover the thinking as well as the answer."
        << note;
    QTest::newRow("cut before text")
        << QByteArray(R"({"choices":[{"message":{},"finish_reason":"length"}]})") << QString()
        << "The answer was cut off before any text. Raise the token cap (--insightsMaxTokens)." << note;
    QTest::newRow("empty, stop") << QByteArray(R"({"choices":[{"message":{"content":""},"finish_reason":"stop"}]})")
                                 << QString() << noTextOpenAi("stop") << QString();
    QTest::newRow("empty, no reason") << QByteArray(R"({"choices":[{"message":{"content":""}}]})") << QString()
                                      << noTextOpenAi("none") << QString();
    QTest::newRow("error object") << QByteArray(R"({"error":{"message":"quota"}})") << QString() << "quota"
                                  << QString();
    QTest::newRow("error string") << QByteArray(R"({"error":"down"})") << QString() << "down" << QString();
    QTest::newRow("empty error object") << QByteArray(R"({"error":{}})") << QString() << "unknown error" << QString();
    QTest::newRow("anthropic shape") << QByteArray(R"({"content":[{"type":"text","text":"a"}]})") << QString()
                                     << "The reply carried no choices." << QString();
    QTest::newRow("empty body") << QByteArray() << QString() << parseErrorOfEmpty() << QString();
}

void TestInsightsProviders::openAiReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, answer);
    QFETCH(QString, error);
    QFETCH(QString, withoutPointer);
    const OpenAiCompatProvider o(spec(1, "http://h"));
    QString got;
    QCOMPARE(o.parseReply(reply, &got), answer);
    QCOMPARE(got, error);
    QCOMPARE(o.parseReply(reply), withoutPointer);
}

QTEST_GUILESS_MAIN(TestInsightsProviders)
#include "tst_insightsproviders.moc"
