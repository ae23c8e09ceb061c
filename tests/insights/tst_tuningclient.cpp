/*
 * Drives TuningClient's blocking call against HttpTestServer instances on loopback and checks the
 * answer or error text, the progress text on stderr and the requests that reached the server. The
 * request tests build a ProviderSpec with specFor(), hand it to ask(), which creates a provider
 * and a client for that one call, and then look at what the server recorded. Spec kind 0 talks to
 * /v1/messages with an x-api-key header, kind 1 to /v1/chat/completions with a bearer key. The
 * environment, QSettings and the credential store outlive a single test, so init() empties them
 * first and a test that needs a key puts it there itself.
 */
#include "anthropicprovider.h"
#include "credentialstore.h"
#include "httptestserver.h"
#include "insightsprovider.h"
#include "openaicompatprovider.h"
#include "settingssecret.h"
#include "tuningclient.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslSocket>
#include <QtTest/QtTest>

#include <memory>
#include <unistd.h>

namespace {

// A distinctive key text that tests search for in headers, bodies, stderr and files, so that a
// match shows exactly where the key went.
const QByteArray kSentinel = QByteArrayLiteral("sk-SENTINEL-7f3a9c");
// A complete reply in the shape kind 1 parses. It is 83 bytes long, and 83 / 1024 = 0.08, which
// the progress line shows as 0.1 kB.
const QByteArray kOpenAiOk = R"({"choices":[{"message":{"content":"Raise l_current_max."},"finish_reason":"stop"}]})";

// Standard error of this process, caught in a file for one request.
class StderrCapture
{
public:
    // Points descriptor 2 at the temporary file, so text is caught whether it goes through stdio
    // or straight to the descriptor. Only finish() puts the old target back, so each capture needs
    // exactly one call to it.
    StderrCapture()
    {
        // The file has a descriptor only once it is open, and dup2 below needs that descriptor.
        mFile.open();
        // Anything still buffered belongs to earlier output and must leave before the switch, or
        // it would be caught with this request.
        std::fflush(stderr);
        mSaved = ::dup(2);
        ::dup2(mFile.handle(), 2);
    }
    QByteArray finish()
    {
        // Flush while descriptor 2 still points at the file; after the switch back, the rest would
        // land on the real stderr.
        std::fflush(stderr);
        ::dup2(mSaved, 2);
        ::close(mSaved);
        // The file and the redirected descriptor share one offset, which the writes left at the
        // end, so reading needs a rewind.
        mFile.seek(0);
        return mFile.readAll();
    }

private:
    QTemporaryFile mFile;
    // Duplicate of the original stderr, kept from the constructor until finish() restores and
    // closes it.
    int mSaved = -1;
};

// The name is custom, so a saved key is tied to the origin of baseUrl; tests that need another
// name change it afterwards. With an empty keyEnv no key is looked up and the request goes out
// without one.
ProviderSpec specFor(int kind, const QString &baseUrl, const QString &keyEnv = QString())
{
    ProviderSpec s;
    s.kind = kind;
    s.name = QStringLiteral("custom");
    s.baseUrl = baseUrl;
    s.model = QStringLiteral("m1");
    s.keyEnv = keyEnv;
    return s;
}

// Strips trailing slashes, because the expected texts and the redirect tests append paths that
// begin with a slash; a base ending in one would give a double slash.
QString baseOf(const HttpTestServer &server)
{
    QString base = server.url(QString()).toString();
    while (base.endsWith('/')) {
        base.chop(1);
    }
    return base;
}

// Runs one request from start to finish. The provider is owned here and outlives the blocking call
// that borrows it. An empty result means failure, with the reason in error; err, when given,
// receives what was printed to stderr during the call.
QString ask(const ProviderSpec &spec, int timeoutMs, QString *error, QByteArray *err = nullptr)
{
    const std::unique_ptr<InsightsProvider> provider(createInsightsProvider(spec));
    // Starts before the client exists and ends right after the call, so the caught text holds this
    // request's output and none of Qt Test's own.
    StderrCapture capture;
    TuningClient client;
    const QString answer = client.askBlocking(provider.get(), QStringLiteral("hello"), 64, timeoutMs, error);
    const QByteArray caught = capture.finish();
    if (err) {
        *err = caught;
    }
    return answer;
}

// True only if openssl started, ended by itself within 30 seconds and returned 0. Relative file
// names in args resolve against dir.
bool runOpenssl(const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An unreadable or absent file gives an empty array, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One chat-model request against a fake service on loopback, and the keys
// it may carry.
class TestTuningClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void dialectsCarryTheirHeaders();
    void progressLines();
    void silentServerTimesOut();
    void serviceErrorCarriesStatus();
    // Qt Test pairs a _data slot with the slot of the same name and runs the test once per row,
    // with init() before each row.
    void refusalsBeforeSending_data();
    void refusalsBeforeSending();
    void keyLookupOrder();
    void sentinelKeyOnlyInItsHeader();
    void customKeyBoundToOrigin_data();
    void customKeyBoundToOrigin();
    void sharedCustomKeyMovesToFirstOrigin_data();
    void sharedCustomKeyMovesToFirstOrigin();
    void redirectsStayOnTheOrigin();
    void serverTextShownAsSent();
    void crossOriginRedirectsRefused_data();
    void crossOriginRedirectsRefused();
    void oversizedReplyIsDropped();
    void tlsNeedsATrustedCertificate();

private:
    // Holds the certificate files of the TLS test; the directory is deleted along with the test
    // object.
    QTemporaryDir mDir;
};

void TestTuningClient::initTestCase()
{
    // Test mode and the two names decide where standard paths and a default QSettings point, so
    // they are set before init() clears anything. Otherwise the clearing would hit the user's own
    // data.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("FernwickTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_tuningclient"));
    QVERIFY(mDir.isValid());
}

void TestTuningClient::init()
{
    // Key variables inherited from the shell would win over saved keys, and proxy variables could
    // lead loopback requests elsewhere.
    for (const char *name :
         {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "OPENAI_API_KEY", "OPENROUTER_API_KEY", "ANTHROPIC_BASE_URL",
          "FW_TEST_KEY", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        qunsetenv(name);
    }
    // A saved key left by one row would change what the next row finds, so both places that can
    // hold one are emptied.
    QSettings().clear();
    QSettings().sync();
    QFile::remove(CredentialStore::path());
}

void TestTuningClient::dialectsCarryTheirHeaders()
{
    HttpTestServer server;
    QVERIFY(server.listen());
    server.setRoute("/v1/messages", HttpTestServer::route(200, R"({"content":[{"type":"text","text":"A"}]})"));
    server.setRoute("/v1/chat/completions", HttpTestServer::route(200, kOpenAiOk));

    QString error;
    // FW_TEST_KEY is named but not set and nothing is saved, so the call ends before connecting
    // and the server counts no request.
    QCOMPARE(ask(specFor(0, baseOf(server), "FW_TEST_KEY"), 10000, &error), QString());
    QCOMPARE(error, QStringLiteral("No API key. Set FW_TEST_KEY in the environment, or save one in Preferences."));
    QCOMPARE(server.totalRequests(), 0);

    qputenv("FW_TEST_KEY", "k-anthropic");
    QCOMPARE(ask(specFor(0, baseOf(server), "FW_TEST_KEY"), 10000, &error), QStringLiteral("A"));
    // Without a key variable no key goes out, the version header still does.
    QCOMPARE(ask(specFor(0, baseOf(server)), 10000, &error), QStringLiteral("A"));
    QCOMPARE(ask(specFor(1, baseOf(server), "FW_TEST_KEY"), 10000, &error), QStringLiteral("Raise l_current_max."));

    // The refused first call left no entry, so indexes 0 to 2 are the keyed kind 0, the keyless
    // kind 0 and the keyed kind 1 request.
    const QList<HttpTestServer::Request> r = server.requests();
    QCOMPARE(r.size(), 3);
    QCOMPARE(r[0].method, QByteArray("POST"));
    QCOMPARE(r[0].path, QStringLiteral("/v1/messages"));
    QCOMPARE(r[0].header("anthropic-version"), QByteArray("2023-06-01"));
    QCOMPARE(r[0].header("x-api-key"), QByteArray("k-anthropic"));
    QCOMPARE(r[0].header("content-type"), QByteArray("application/json"));
    QVERIFY(!r[1].hasHeader("x-api-key"));
    QCOMPARE(r[1].header("anthropic-version"), QByteArray("2023-06-01"));
    QCOMPARE(r[2].path, QStringLiteral("/v1/chat/completions"));
    QCOMPARE(r[2].header("authorization"), QByteArray("Bearer k-anthropic"));
    QVERIFY(!r[2].hasHeader("x-api-key"));
    // The body on the wire must equal what the provider builds for the same prompt and token
    // limit; ask() uses "hello" and 64.
    QCOMPARE(r[2].body, OpenAiCompatProvider(specFor(1, "x")).buildBody("hello", 64));
}

void TestTuningClient::progressLines()
{
    HttpTestServer server;
    QVERIFY(server.listen());
    HttpTestServer::Route slow = HttpTestServer::route(200, kOpenAiOk);
    slow.delivery = HttpTestServer::Delivery::Trickle;
    // Stretches the reply past one second so that at least one waiting tick appears. Integer
    // division gives 1300 / 83 = 15, plus 1 makes 16 ms; sent a byte at a time, 83 bytes take
    // about 1.3 seconds.
    slow.intervalMs = 1300 / int(kOpenAiOk.size()) + 1;
    server.setRoute("/v1/chat/completions", slow);

    const ProviderSpec spec = specFor(1, baseOf(server));
    // Built a second time only to know its size, which the first progress line reports in kB with
    // one decimal.
    const QByteArray body = OpenAiCompatProvider(spec).buildBody("hello", 64);
    QString error;
    QByteArray err;
    QCOMPARE(ask(spec, 20000, &error, &err), QStringLiteral("Raise l_current_max."));

    const QByteArray first = QStringLiteral("insights: POST %1/v1/chat/completions, %2 kB, model m1, up to 64 tokens\n")
                                 .arg(baseOf(server))
                                 .arg(double(body.size()) / 1024.0, 0, 'f', 1)
                                 .toUtf8();
    QVERIFY2(err.startsWith(first), err.constData());
    // Each tick rewrites the same line with the whole seconds waited so far.
    const QRegularExpression waiting(QStringLiteral("\\rinsights: waiting on provider, [1-9]\\d*s\\r"));
    QVERIFY2(waiting.match(QString::fromUtf8(err)).hasMatch(), err.constData());
    // A tick ends in a carriage return, not a newline, so the next text overwrites it in place.
    QVERIFY(!err.contains("provider, 1s\n"));
    // The twenty spaces blank out what is left of the longer waiting line before the newline
    // closes it.
    const QRegularExpression last(QStringLiteral("\\rinsights: 0\\.1 kB reply in \\d+\\.\\ds {20}\\n$"));
    QVERIFY2(last.match(QString::fromUtf8(err)).hasMatch(), err.constData());

    // A quick reply prints no waiting line.
    server.setRoute("/v1/chat/completions", HttpTestServer::route(200, kOpenAiOk));
    QCOMPARE(ask(spec, 20000, &error, &err), QStringLiteral("Raise l_current_max."));
    QVERIFY(!err.contains("waiting"));
    // The newline that ends the POST line is followed directly by the reply line, with no tick
    // between them.
    QVERIFY(err.contains("\n\rinsights: 0.1 kB reply in "));
}

void TestTuningClient::silentServerTimesOut()
{
    HttpTestServer server;
    QVERIFY(server.listen());
    HttpTestServer::Route silent;
    // The server accepts the request but never answers, so only the client's own 300 ms limit can
    // end the call.
    silent.delivery = HttpTestServer::Delivery::Silent;
    server.setRoute("/v1/chat/completions", silent);

    QString error;
    QByteArray err;
    QCOMPARE(ask(specFor(1, baseOf(server)), 300, &error, &err), QString());
    QCOMPARE(error,
             QStringLiteral("No reply from http://127.0.0.1:%1/v1/chat/completions within 300 ms.").arg(server.port()));
    // The closing line is printed after a time-out too. No byte arrived, hence 0.0 kB.
    const QRegularExpression last(QStringLiteral("\\rinsights: 0\\.0 kB reply in \\d+\\.\\ds {20}\\n$"));
    QVERIFY2(last.match(QString::fromUtf8(err)).hasMatch(), err.constData());
}

void TestTuningClient::serviceErrorCarriesStatus()
{
    HttpTestServer server;
    QVERIFY(server.listen());
    server.setRoute("/v1/messages",
                    HttpTestServer::route(401,
                                          R"({"type":"error","error":{"type":"authentication_error",)"
                                          R"("message":"invalid x-api-key"}})"));
    QString error;
    // An empty keyEnv lets the request out without a key, so the 401 comes from the server. The
    // error text joins the type, the message and the status from the reply.
    QCOMPARE(ask(specFor(0, baseOf(server)), 10000, &error), QString());
    QCOMPARE(error, QStringLiteral("authentication_error: invalid x-api-key (HTTP 401)"));

    // Nothing listens: an empty body, no status, the parser's text alone.
    quint16 port = 0;
    {
        // Listening briefly yields a port number that was free a moment ago; the end of the block
        // closes the server, so the connection is refused.
        HttpTestServer gone;
        QVERIFY(gone.listen());
        port = gone.port();
    }
    QCOMPARE(ask(specFor(1, QStringLiteral("http://127.0.0.1:%1").arg(port)), 10000, &error), QString());
    QVERIFY2(error.startsWith(QStringLiteral("Could not parse the reply: ")), qPrintable(error));
    QVERIFY(!error.contains("HTTP"));
}

void TestTuningClient::refusalsBeforeSending_data()
{
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("error");
    // The first two rows carry no key, which shows that a missing address or model is reported on
    // its own account.
    QTest::newRow("no base url") << QString() << "m" << false << "No provider is selected.";
    QTest::newRow("no model") << "http://127.0.0.1:9" << QString() << false << "No model is set for this provider.";
    // The expected text lacks user:pw@, so login details in the address must be cut before it is
    // shown.
    QTest::newRow("key over plain http")
        << "http://user:pw@192.0.2.7:8080/api"
        << "m" << true
        << "Refusing to send the API key over plain http to http://192.0.2.7:8080/api/v1/chat/completions. Use an "
           "https address.";
    // Only the address counts, never a name that starts like one.
    for (const char *host : {"127.evil.example", "127.0.0.1.nip.io", "0x7f000001.example"}) {
        QTest::newRow(host) << QStringLiteral("http://%1:9").arg(host) << "m" << true
                            << QStringLiteral("Refusing to send the API key over plain http to "
                                              "http://%1:9/v1/chat/completions. Use an https address.")
                                   .arg(host);
    }
}

void TestTuningClient::refusalsBeforeSending()
{
    QFETCH(QString, baseUrl);
    QFETCH(QString, model);
    QFETCH(bool, withKey);
    QFETCH(QString, error);
    ProviderSpec spec = specFor(1, baseUrl, withKey ? QStringLiteral("FW_TEST_KEY") : QString());
    spec.model = model;
    if (withKey) {
        qputenv("FW_TEST_KEY", kSentinel);
    }
    QString got;
    QByteArray err;
    QCOMPARE(ask(spec, 2000, &got, &err), QString());
    QCOMPARE(got, error);
    // A refusal comes before the first progress line, so stderr stays empty.
    QCOMPARE(err, QByteArray());

    TuningClient client;
    // A null provider is reported through the error text as well, and is not dereferenced.
    QCOMPARE(client.askBlocking(nullptr, "x", 1, 1, &got), QString());
    QCOMPARE(got, QStringLiteral("No provider."));
}

void TestTuningClient::keyLookupOrder()
{
    ProviderSpec anthropic = specFor(0, "https://api.anthropic.com", "ANTHROPIC_API_KEY");
    anthropic.name = QStringLiteral("anthropic");
    const QString name = TuningClient::keySettingsName(anthropic);
    QCOMPARE(name, QStringLiteral("insights/anthropic/key"));
    QCOMPARE(TuningClient::keySettingsName(ProviderSpec()), QStringLiteral("insights/custom/key"));

    // The sources are added from weakest to strongest and none is taken away, so each new value
    // must win over those before it: settings, credential store, token variable, and last the
    // provider's own key variable.
    QCOMPARE(TuningClient::apiKey(anthropic), QString());
    QSettings().setValue(name, "from-settings");
    QCOMPARE(TuningClient::apiKey(anthropic), QStringLiteral("from-settings"));
    QVERIFY(CredentialStore::write(name, "from-store"));
    QCOMPARE(TuningClient::apiKey(anthropic), QStringLiteral("from-store"));
    qputenv("ANTHROPIC_AUTH_TOKEN", "from-token");
    QCOMPARE(TuningClient::apiKey(anthropic), QStringLiteral("from-token"));
    qputenv("ANTHROPIC_API_KEY", "from-env");
    QCOMPARE(TuningClient::apiKey(anthropic), QStringLiteral("from-env"));

    // The token is the Anthropic dialect's only; a provider without a key
    // variable reads no saved key at all.
    ProviderSpec openai = specFor(1, "https://api.openai.com", "OPENAI_API_KEY");
    // Sharing the name means sharing the saved entry. ANTHROPIC_AUTH_TOKEN is still set here, yet
    // kind 1 passes over it and finds the stored key.
    openai.name = QStringLiteral("anthropic");
    QCOMPARE(TuningClient::apiKey(openai), QStringLiteral("from-store"));
    openai.keyEnv.clear();
    QCOMPARE(TuningClient::apiKey(openai), QString());
    // Having no key variable means that no key is needed, so validate() accepts the spec although
    // apiKey() is empty.
    QCOMPARE(TuningClient::validate(openai), QString());

    // The store holds only sealed values, in a file for its owner alone.
    QVERIFY(!readAll(CredentialStore::path()).contains("from-store"));
    const QFile::Permissions mode = QFile::permissions(CredentialStore::path());
    QVERIFY(mode.testFlag(QFile::ReadOwner) && mode.testFlag(QFile::WriteOwner));
    QVERIFY(!(mode
              & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                 | QFile::ExeOther)));
    // Writing an empty value clears the entry; reading it then gives an empty string.
    QVERIFY(CredentialStore::write(name, QString()));
    QCOMPARE(CredentialStore::read(name), QString());
}

void TestTuningClient::sentinelKeyOnlyInItsHeader()
{
    HttpTestServer server;
    QVERIFY(server.listen());
    // A service that echoes the key back in its error.
    server.setRoute("/v1/chat/completions",
                    HttpTestServer::route(401, R"({"error":{"message":"bad key )" + kSentinel + R"("}})"));
    // Saved under the shared entry while FW_TEST_KEY stays unset, so the bearer key has to come
    // from the store.
    QVERIFY(CredentialStore::write("insights/custom/key", QString::fromLatin1(kSentinel)));

    // Puts a user name and password into the address; neither may turn up in the progress text.
    const QString base = baseOf(server).replace("http://", "http://bob:pw@");
    QString error;
    QByteArray err;
    QCOMPARE(ask(specFor(1, base, "FW_TEST_KEY"), 10000, &error, &err), QString());
    // The echoed key is replaced before the message reaches the caller. This reply has no type
    // field, so no "type: " prefix appears.
    QCOMPARE(error, QStringLiteral("bad key [key removed] (HTTP 401)"));
    QVERIFY(!err.contains(kSentinel) && !err.contains("bob") && !err.contains(":pw@"));

    QCOMPARE(server.requests().size(), 1);
    const HttpTestServer::Request r = server.requests().first();
    QCOMPARE(r.header("authorization"), "Bearer " + kSentinel);
    QVERIFY(!r.body.contains(kSentinel));
    // Counts headers whose value contains the key. Exactly one may, and the check above has shown
    // it to be authorization.
    int carriers = 0;
    for (const auto &h : r.headers) {
        carriers += h.second.contains(kSentinel) ? 1 : 0;
    }
    QCOMPARE(carriers, 1);

    QSettings settings;
    settings.sync();
    // Neither file may hold the key as readable text, even though it was saved and used.
    QVERIFY(!readAll(settings.fileName()).contains(kSentinel));
    QVERIFY(!readAll(CredentialStore::path()).contains(kSentinel));
}

void TestTuningClient::customKeyBoundToOrigin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<QString>("entry");
    // A name other than custom keeps a plain entry whatever its address is.
    QTest::newRow("preset") << "openai"
                            << "https://elsewhere.example:9"
                            << "insights/openai/key";
    QTest::newRow("custom, user part dropped") << "custom"
                                               << "http://u:pw@127.0.0.1:8080/api"
                                               << "insights/custom/key@http://127.0.0.1:8080";
    // An empty name counts as custom. Scheme and host are lowered and the default port is written
    // out, so different spellings of one origin share one entry.
    QTest::newRow("custom, default port, case") << ""
                                                << "HTTPS://Example.COM/v1"
                                                << "insights/custom/key@https://example.com:443";
    QTest::newRow("custom, IPv6") << "custom"
                                  << "http://[::1]:11434"
                                  << "insights/custom/key@http://[::1]:11434";
    QTest::newRow("custom, no host") << "custom"
                                     << ""
                                     << "insights/custom/key";
}

void TestTuningClient::customKeyBoundToOrigin()
{
    QFETCH(QString, name);
    QFETCH(QString, baseUrl);
    QFETCH(QString, entry);
    ProviderSpec spec = specFor(1, baseUrl, "FW_TEST_KEY");
    spec.name = name;
    QCOMPARE(TuningClient::keySettingsName(spec), entry);
    QVERIFY(CredentialStore::write(entry, "bound"));
    // Without a host there is no origin to bind to, so the key saved under the shared entry is not
    // handed out.
    QCOMPARE(TuningClient::apiKey(spec), entry == "insights/custom/key" ? QString() : QStringLiteral("bound"));
    // The openai entry does not depend on the address, and an empty address has no port to change.
    if (name != "openai" && !baseUrl.isEmpty()) {
        // The same key is missing for any other port.
        QUrl moved(baseUrl);
        moved.setUserInfo(QString());
        moved.setPort(1);
        spec.baseUrl = moved.toString();
        QCOMPARE(TuningClient::apiKey(spec), QString());
        QVERIFY(!TuningClient::validate(spec).isEmpty());
    }
}

void TestTuningClient::sharedCustomKeyMovesToFirstOrigin_data()
{
    QTest::addColumn<bool>("inSettings");
    QTest::newRow("credential store") << false;
    QTest::newRow("settings file") << true;
}

void TestTuningClient::sharedCustomKeyMovesToFirstOrigin()
{
    QFETCH(bool, inSettings);
    const QString shared = QStringLiteral("insights/custom/key");
    if (inSettings) {
        // A settings value may be wrapped by SettingsSecret; the bearer check below shows that it
        // is unwrapped before use. keyLookupOrder() covers a plain one.
        QSettings().setValue(shared, SettingsSecret::protect(QString::fromLatin1(kSentinel)));
    } else {
        QVERIFY(CredentialStore::write(shared, QString::fromLatin1(kSentinel)));
    }
    HttpTestServer first;
    // Same host, different port: enough to make it another origin.
    HttpTestServer second;
    QVERIFY(first.listen() && second.listen());
    first.setRoute("/v1/chat/completions", HttpTestServer::route(200, kOpenAiOk));
    second.setRoute("/v1/chat/completions", HttpTestServer::route(200, kOpenAiOk));

    QString error;
    QByteArray err;
    QCOMPARE(ask(specFor(1, baseOf(first), "FW_TEST_KEY"), 10000, &error, &err),
             QStringLiteral("Raise l_current_max."));
    QCOMPARE(first.requests().last().header("authorization"), "Bearer " + kSentinel);
    QVERIFY2(err.contains("insights: the saved custom key is now kept for " + baseOf(first).toUtf8() + " only"),
             err.constData());
    // The move must leave no copy under the shared name in either place, or a second origin could
    // claim the key again.
    QCOMPARE(CredentialStore::read(shared), QString());
    QSettings settings;
    QVERIFY(!settings.contains(shared));
    QCOMPARE(CredentialStore::read(TuningClient::keySettingsName(specFor(1, baseOf(first)))),
             QString::fromLatin1(kSentinel));

    // Once bound, another origin finds no key and is never asked.
    QCOMPARE(ask(specFor(1, baseOf(second), "FW_TEST_KEY"), 10000, &error, &err), QString());
    QCOMPARE(error, QStringLiteral("No API key. Set FW_TEST_KEY in the environment, or save one in Preferences."));
    QCOMPARE(second.totalRequests(), 0);
}

void TestTuningClient::redirectsStayOnTheOrigin()
{
    HttpTestServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.setRoute("/v1/chat/completions", HttpTestServer::route(200, kOpenAiOk));
    HttpTestServer server;
    QVERIFY(server.listen());
    server.setRoute("/v1/chat/completions", HttpTestServer::route(200, kOpenAiOk));

    // Status 307 keeps the method and body, so the followed request is again a POST that the chat
    // route can answer.
    HttpTestServer::Route moved = HttpTestServer::route(307, QByteArray());
    moved.location = server.url("/v1/chat/completions").toEncoded();
    server.setRoute("/same/v1/chat/completions", moved);
    moved.location = elsewhere.url("/v1/chat/completions").toEncoded();
    server.setRoute("/away/v1/chat/completions", moved);

    qputenv("FW_TEST_KEY", kSentinel);
    QString error;
    // /same leads back to the same scheme, host and port, so the client follows it and the key
    // goes along.
    QCOMPARE(ask(specFor(1, baseOf(server) + "/same", "FW_TEST_KEY"), 10000, &error),
             QStringLiteral("Raise l_current_max."));
    QCOMPARE(server.requests().last().header("authorization"), "Bearer " + kSentinel);

    QCOMPARE(ask(specFor(1, baseOf(server) + "/away", "FW_TEST_KEY"), 10000, &error), QString());
    // The error alone would not prove it; the count shows that the other server was never
    // contacted.
    QCOMPARE(elsewhere.totalRequests(), 0);
    QCOMPARE(error,
             QStringLiteral("%1/away/v1/chat/completions sent the request on to another address, which was "
                            "not followed.")
                 .arg(baseOf(server)));
}

void TestTuningClient::serverTextShownAsSent()
{
    // A percent sign is the server's own, the key comes back in capitals,
    // and an escape sequence would clear the terminal.
    HttpTestServer server;
    QVERIFY(server.listen());
    server.setRoute("/v1/chat/completions",
                    HttpTestServer::route(
                        401, R"({"error":{"message":"bad %2D key )" + kSentinel.toUpper() + R"( \u001b[2J\r"}})"));
    qputenv("FW_TEST_KEY", kSentinel);
    QString error;
    QCOMPARE(ask(specFor(1, baseOf(server), "FW_TEST_KEY"), 10000, &error), QString());
    // Each control character becomes one question mark: escape, [2J and carriage return turn into
    // ?[2J?. The %2D must survive, though QString::arg() would read %2 as a place marker.
    QCOMPARE(error, QStringLiteral("bad %2D key [key removed] ?[2J? (HTTP 401)"));
}

void TestTuningClient::crossOriginRedirectsRefused_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("form");
    // Absolute addresses are tried with every one of these statuses, since HTTP clients may treat
    // them differently; the later rows vary the form of the address instead.
    for (int status : {301, 302, 303, 307, 308}) {
        QTest::newRow(qPrintable(QString::number(status))) << status << "absolute";
    }
    QTest::newRow("300") << 300 << "absolute";
    QTest::newRow("scheme-relative") << 302 << "scheme-relative";
    QTest::newRow("to https") << 302 << "https";
    QTest::newRow("other scheme") << 302 << "ftp";
}

void TestTuningClient::crossOriginRedirectsRefused()
{
    QFETCH(int, status);
    QFETCH(QString, form);
    HttpTestServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.setRoute("/v1/chat/completions", HttpTestServer::route(200, kOpenAiOk));
    HttpTestServer server;
    QVERIFY(server.listen());
    HttpTestServer::Route moved = HttpTestServer::route(status, QByteArray());
    // Another host name for the same machine is another origin.
    const QByteArray hostPort = "localhost:" + QByteArray::number(elsewhere.port()) + "/v1/chat/completions";
    // The scheme-relative form begins with // and takes its scheme from the request, so it reads
    // like a path but names another host.
    moved.location = form == QLatin1String("scheme-relative") ? "//" + hostPort
        : form == QLatin1String("https")                      ? "https://" + hostPort
        : form == QLatin1String("ftp")                        ? "ftp://" + hostPort
                                                              : "http://" + hostPort;
    server.setRoute("/v1/chat/completions", moved);
    QString error;
    // No key is involved here, so the refusal does not depend on having one to protect.
    QCOMPARE(ask(specFor(1, baseOf(server)), 10000, &error), QString());
    QCOMPARE(elsewhere.totalRequests(), 0);
    QCOMPARE(error,
             QStringLiteral("%1/v1/chat/completions sent the request on to another address, which was not followed.")
                 .arg(baseOf(server)));
}

void TestTuningClient::oversizedReplyIsDropped()
{
    HttpTestServer server;
    QVERIFY(server.listen());
    QByteArray huge = R"({"choices":[{"message":{"content":")";
    // The content alone is as long as the limit, so the JSON around it pushes the whole reply
    // over.
    huge += QByteArray(TuningClient::kMaxReplyBytes, 'a');
    huge += R"("}}]})";
    server.setRoute("/v1/chat/completions", HttpTestServer::route(200, huge));
    QString error;
    // The long time-out leaves room for the large transfer, so that the size limit ends the call
    // and not the clock.
    QCOMPARE(ask(specFor(1, baseOf(server)), 60000, &error), QString());
    QCOMPARE(error,
             QStringLiteral("The reply from %1/v1/chat/completions was larger than 16 MiB and was dropped.")
                 .arg(baseOf(server)));
}

void TestTuningClient::tlsNeedsATrustedCertificate()
{
    if (!QSslSocket::supportsSsl()) {
        QSKIP("No TLS backend");
    }
    const QString dir = mDir.path();
    QFile ext(mDir.filePath("ext.cnf"));
    QVERIFY(ext.open(QIODevice::WriteOnly));
    // The client connects to an IP address, and a certificate matches one through an IP entry in
    // subjectAltName.
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    // With -nodes the private keys are written unencrypted, so QSslKey can load them without a
    // passphrase.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // Three steps: a self-signed test CA, a signing request for the server, and the server
    // certificate signed by that CA. The server presents only the last, so trust hinges on whether
    // the client knows the CA.
    QVERIFY(runOpenssl(QStringList{"req", "-x509"} + ec
                           + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=test CA"},
                       dir));
    QVERIFY(runOpenssl(
        QStringList{"req"} + ec + QStringList{"-keyout", "srv.key", "-out", "srv.csr", "-subj", "/CN=127.0.0.1"}, dir));
    QVERIFY(runOpenssl({"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                        "-out", "srv.pem", "-days", "2", "-extfile", "ext.cnf"},
                       dir));

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readAll(mDir.filePath("srv.pem"))));
    tls.setPrivateKey(QSslKey(readAll(mDir.filePath("srv.key")), QSsl::Ec));
    // Set for the server's side: it asks the client for no certificate. The client's own checking
    // is not affected.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    HttpTestServer server;
    QVERIFY(server.listenTls(tls));
    server.setRoute("/v1/chat/completions", HttpTestServer::route(200, kOpenAiOk));
    qputenv("FW_TEST_KEY", kSentinel);
    const ProviderSpec spec = specFor(1, baseOf(server), "FW_TEST_KEY");
    QVERIFY(spec.baseUrl.startsWith("https://127.0.0.1:"));

    QString error;
    // The CA is unknown at first, so the handshake fails and no request, and with it no key, gets
    // through.
    QCOMPARE(ask(spec, 10000, &error), QString());
    QVERIFY(!error.isEmpty());
    QCOMPARE(server.requests().size(), 0);

    // The default configuration applies to the whole process, so the old one is kept to be put
    // back.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificates(QSslCertificate::fromData(readAll(mDir.filePath("ca.pem"))));
    QSslConfiguration::setDefaultConfiguration(trusting);
    const QString answer = ask(spec, 10000, &error);
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the test CA trusted for whatever runs next.
    QSslConfiguration::setDefaultConfiguration(before);
    QCOMPARE(answer, QStringLiteral("Raise l_current_max."));
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().header("authorization"), "Bearer " + kSentinel);
}

// Runs the slots under a QCoreApplication, which gives the network classes an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestTuningClient)
#include "tst_tuningclient.moc"
