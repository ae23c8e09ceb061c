/*
 * Works PageTuningInsights from outside: it finds widgets by object name, sets them, clicks, and
 * compares labels, the answer view and saved files. PageRig supplies a simulated controller with a
 * log of its requests, and HttpTestServer plays the chat provider, so a test can tell what went to
 * either side. init() clears environment keys, proxies, settings and stored keys before each test,
 * which keeps the machine's own setup out. Clicks on Preview and Analyse return when the work is
 * done, so results are read on the next line; only analyse() looks at the page during the wait,
 * from a timer.
 */
#include "commands.h"
#include "configparams.h"
#include "credentialstore.h"
#include "fakeboard.h"
#include "httptestserver.h"
#include "insightspayload.h"
#include "pagerig.h"
#include "pagetuninginsights.h"
#include "providerchoice.h"
#include "scriptedaskuser.h"
#include "settle.h"
#include "smalltmpfs.h"
#include "themecolors.h"
#include "tuningclient.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QTextBlock>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextBrowser>

namespace {

// Suffix of the endpoint label for a provider on this machine. The tests expect it both for the
// ollama preset and for a custom address on loopback.
const QString kTuningLocalNote = QStringLiteral("  -- on this machine, nothing leaves it");

// The smallest chat completion the tests need: one choice that holds the text and finished with
// "stop". Building it through QJsonObject escapes quotes and line breaks in the content.
QByteArray tuningOpenAiReply(const QString &content)
{
    QJsonObject message{{"content", content}};
    QJsonObject choice{{"message", message}, {"finish_reason", "stop"}};
    return QJsonDocument(QJsonObject{{"choices", QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
}

// Server address without trailing slashes. Appending "/v1/chat/completions" then gives exactly one
// slash, which matters where the page's "Asking ..." text is compared as a whole.
QString tuningBase(const HttpTestServer &server)
{
    QString base = server.url(QString()).toString();
    while (base.endsWith('/')) {
        base.chop(1);
    }
    return base;
}

// A file that cannot be opened gives empty bytes, the same as an empty file. A test that depends
// on the file being there compares it with its expected content.
QByteArray tuningReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records every URL the desktop would be asked to open.
class TuningUrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Stays empty as long as no link reaches the desktop. QDesktopServices calls open() by name
    // through the meta-object, so the recorder has to be a QObject and open() a slot.
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// The tuning insights page offscreen: its settings, gathering on the
// simulated controller, requests to a chat server on loopback, the answer as
// outside text, and the saves.
class TstPageTuningInsights : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mStore;

    // Looks a widget up by type and object name. A renamed or retyped widget aborts the run with
    // its name in the message, instead of a null pointer being used somewhere later.
    template <typename T> static T *child(QWidget &page, const char *name)
    {
        T *found = page.findChild<T *>(QLatin1String(name));
        if (!found) {
            qFatal("no child %s", name);
        }
        return found;
    }
    static QString labelText(QWidget &page, const char *name) { return child<QLabel>(page, name)->text(); }
    static QString viewText(QWidget &page) { return child<QTextBrowser>(page, "answerView")->toPlainText(); }
    static void click(QWidget &page, const char *name) { child<QPushButton>(page, name)->click(); }

    // A custom OpenAI-compatible provider at base, needing no key unless keyEnv is given.
    static void useCustom(PageTuningInsights &page, const QString &base, const QString &keyEnv = QString())
    {
        page.prefillRequest(QStringLiteral("openai:%1:tuner").arg(base), QString(), QString(), QString(), false);
        child<QLineEdit>(page, "keyEnvEdit")->setText(keyEnv);
    }

private slots:
    void initTestCase()
    {
        mStore = kelbtest::freshSettings();
        // A QSettings built without arguments is located by the application name, so the name is
        // set before init() clears the settings for the first time.
        QCoreApplication::setApplicationName(QStringLiteral("tst_pagetuninginsights"));
    }

    // An inherited key would make a provider usable where a test expects it to be refused, and a
    // proxy could draw in the requests meant for the loopback server. sync() writes the cleared
    // settings out at once.
    void init()
    {
        for (const char *name :
             {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "OPENAI_API_KEY", "OPENROUTER_API_KEY", "ANTHROPIC_BASE_URL",
              "FW_PAGE_KEY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
            qunsetenv(name);
        }
        QSettings().clear();
        QSettings().sync();
        QFile::remove(CredentialStore::path());
    }

    // Follows one page through its states: without a controller, connected, on a custom provider,
    // and disconnected again.
    void settingsOfANewPage()
    {
        PageTuningInsights page;
        const ProviderSpec ollama = findProviderPreset(QStringLiteral("ollama"));
        QCOMPARE(child<QComboBox>(page, "providerBox")->currentData().toString(), QStringLiteral("ollama"));
        QCOMPARE(child<QLineEdit>(page, "modelEdit")->text(), ollama.model);
        // The page is never shown here, so isVisible() would be false for every child. isHidden()
        // tells whether the group itself was hidden.
        QVERIFY(child<QGroupBox>(page, "customGroup")->isHidden());
        QCOMPARE(labelText(page, "keyStatusLabel"), QStringLiteral("This provider needs no key, so none is read."));
        QVERIFY(!child<QGroupBox>(page, "keyGroup")->isEnabled());
        for (const char *name : {"previewButton", "analyseButton"}) {
            QVERIFY(!child<QPushButton>(page, name)->isEnabled());
            QCOMPARE(child<QPushButton>(page, name)->toolTip(), QStringLiteral("Connect to a controller first"));
        }
        QVERIFY2(labelText(page, "endpointLabel").endsWith(kTuningLocalNote),
                 qPrintable(labelText(page, "endpointLabel")));
        QCOMPARE(child<QSpinBox>(page, "maxRowsBox")->value(), 200);
        QVERIFY(!child<QGroupBox>(page, "promptGroup")->isChecked());
        QCOMPARE(child<QPlainTextEdit>(page, "promptEdit")->toPlainText(), defaultInsightsPrompt());

        // A link that opens or closes is followed without user action.
        PageRig rig;
        QVERIFY(rig.start());
        page.setKelb(rig.kelb.get());
        QVERIFY(child<QPushButton>(page, "previewButton")->isEnabled());
        QVERIFY(child<QPushButton>(page, "analyseButton")->isEnabled());
        QCOMPARE(child<QPushButton>(page, "previewButton")->toolTip(),
                 QStringLiteral("Show the exact bytes; sends nothing"));

        // Custom starts from the last preset; without a base URL it cannot be asked.
        auto *provider = child<QComboBox>(page, "providerBox");
        provider->setCurrentIndex(provider->findData(QStringLiteral("openai")));
        const ProviderSpec openai = findProviderPreset(QStringLiteral("openai"));
        // Custom is the last entry. Choosing it copies model, base URL and key variable from the
        // preset picked before, so the user can edit from there.
        provider->setCurrentIndex(provider->count() - 1);
        QVERIFY(!child<QGroupBox>(page, "customGroup")->isHidden());
        QCOMPARE(child<QLineEdit>(page, "modelEdit")->text(), openai.model);
        QCOMPARE(child<QLineEdit>(page, "baseUrlEdit")->text(), openai.baseUrl);
        QCOMPARE(child<QLineEdit>(page, "keyEnvEdit")->text(), openai.keyEnv);
        // With the key variable gone no key is needed, which leaves the missing base URL as the
        // reason the button is off.
        child<QLineEdit>(page, "keyEnvEdit")->clear();
        child<QLineEdit>(page, "baseUrlEdit")->clear();
        QVERIFY(!child<QPushButton>(page, "analyseButton")->isEnabled());
        ProviderSpec noBase = page.currentSpec();
        QCOMPARE(child<QPushButton>(page, "analyseButton")->toolTip(), TuningClient::validate(noBase));
        // The comparison above would also hold if both texts were empty, so the reason is checked
        // to be there at all.
        QVERIFY(!child<QPushButton>(page, "analyseButton")->toolTip().isEmpty());

        rig.kelb->disconnectPort();
        // The link closes through events, so the state is polled. The base URL is still missing at
        // this point, yet the tooltip names the missing controller, which therefore comes first.
        QTRY_VERIFY(!child<QPushButton>(page, "previewButton")->isEnabled());
        QCOMPARE(child<QPushButton>(page, "analyseButton")->toolTip(), QStringLiteral("Connect to a controller first"));
    }

    // Covers the setters through which a caller fills the page: reasoning, instructions, limits
    // and the request itself.
    void outsideSetters()
    {
        PageTuningInsights page;
        auto *reasoning = child<QComboBox>(page, "reasoningBox");
        const int items = reasoning->count();
        // A value that is not in the list is added as an item of its own, and only once: "2048" is
        // set twice and the count grows by one. The empty string selects the provider default.
        const QList<QPair<QString, QString>> picks
            = {{"medium", "Medium"}, {"", "Provider default"}, {"2048", "2048"}, {"2048", "2048"}};
        for (const auto &pick : picks) {
            page.setReasoning(pick.first);
            QCOMPARE(reasoning->currentText(), pick.second);
        }
        QCOMPARE(reasoning->count(), items + 1);

        page.setInstructions(QStringLiteral("Look at the brakes."));
        QVERIFY(child<QGroupBox>(page, "promptGroup")->isChecked());
        QCOMPARE(child<QPlainTextEdit>(page, "promptEdit")->toPlainText(), QStringLiteral("Look at the brakes."));
        // Text of nothing but white space counts as no instructions. The group is unchecked and
        // the default prompt returns in place of the earlier text.
        page.setInstructions(QStringLiteral(" \n\t "));
        QVERIFY(!child<QGroupBox>(page, "promptGroup")->isChecked());
        QCOMPARE(child<QPlainTextEdit>(page, "promptEdit")->toPlainText(), defaultInsightsPrompt());

        // Limits of zero or below are not taken over: the page answers 2048 tokens and 120000 ms.
        // The row limit of 300 is held back, and the box keeps 200 until the next prefillRequest()
        // puts it in.
        page.setRequestLimits(0, -5, 300);
        QCOMPARE(page.maxTokens(), 2048);
        QCOMPARE(page.timeoutMs(), 120000);
        QCOMPARE(child<QSpinBox>(page, "maxRowsBox")->value(), 200);
        page.prefillRequest({}, {}, {}, {}, true);
        QCOMPARE(child<QSpinBox>(page, "maxRowsBox")->value(), 300);
        // The request asked for the SD card but named no log, so the box stays off. Further down
        // the same flag with "/log.csv" turns it on.
        QVERIFY(!child<QCheckBox>(page, "sdBox")->isChecked());

        child<QLineEdit>(page, "keyEnvEdit")->setText(QStringLiteral("MY_VAR"));
        page.prefillRequest(QStringLiteral("anthropic:http://127.0.0.1:9:m7"), {}, {}, QStringLiteral("/log.csv"),
                            true);
        QCOMPARE(child<QComboBox>(page, "providerBox")->currentText(), QStringLiteral("Custom"));
        QCOMPARE(child<QComboBox>(page, "kindBox")->currentText(), QStringLiteral("anthropic"));
        QCOMPARE(child<QLineEdit>(page, "baseUrlEdit")->text(), QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(child<QLineEdit>(page, "modelEdit")->text(), QStringLiteral("m7"));
        // The variable typed before the call survives it, because the provider text carries none.
        QCOMPARE(child<QLineEdit>(page, "keyEnvEdit")->text(), QStringLiteral("MY_VAR"));
        QCOMPARE(child<QLineEdit>(page, "logEdit")->text(), QStringLiteral("/log.csv"));
        QVERIFY(child<QCheckBox>(page, "sdBox")->isChecked());

        QString parseError;
        // The expected message is taken from the parser itself, so the test follows a change of
        // its wording.
        parseProviderSpec(QStringLiteral("nonsense"), &parseError);
        QVERIFY(!parseError.isEmpty());
        // A provider text that does not parse shows the error and leaves the chosen provider
        // alone, but the model given beside it is still applied.
        page.prefillRequest(QStringLiteral("nonsense"), QStringLiteral("m8"), {}, {}, false);
        QCOMPARE(viewText(page), parseError);
        QCOMPARE(child<QComboBox>(page, "providerBox")->currentText(), QStringLiteral("Custom"));
        QCOMPARE(child<QLineEdit>(page, "modelEdit")->text(), QStringLiteral("m8"));
    }

    // Saving goes through the page's own field and button, and the result is read back from the
    // credential store and from the files on disk.
    void savedKeys()
    {
        PageTuningInsights page;
        auto *provider = child<QComboBox>(page, "providerBox");
        provider->setCurrentIndex(provider->findData(QStringLiteral("openai")));
        QVERIFY(child<QGroupBox>(page, "keyGroup")->isEnabled());
        // Until a key is saved, the status shows the same text that validate() gives for the
        // current settings.
        QCOMPARE(labelText(page, "keyStatusLabel"), TuningClient::validate(page.currentSpec()));

        const QString key = QStringLiteral("sk-page-SENTINEL-41");
        child<QLineEdit>(page, "keyEdit")->setText(key);
        click(page, "keySaveButton");
        QCOMPARE(CredentialStore::read(QStringLiteral("insights/openai/key")), key);
        QVERIFY(child<QLineEdit>(page, "keyEdit")->text().isEmpty());
        QCOMPARE(labelText(page, "keyStatusLabel"), QStringLiteral("A key was found for OPENAI_API_KEY."));
        // Written out first, so that the search below sees all settings and not only those already
        // on disk.
        QSettings().sync();
        // The raw bytes of both files are searched: the key must not be in the settings, nor stand
        // in the store as plain text.
        QVERIFY(!tuningReadAll(QSettings().fileName()).contains(key.toUtf8()));
        QVERIFY(!tuningReadAll(CredentialStore::path()).contains(key.toUtf8()));

        // A store that others may read is refused, and the status says so.
        provider->setCurrentIndex(provider->findData(QStringLiteral("openrouter")));
        QVERIFY(
            QFile::setPermissions(CredentialStore::path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        child<QLineEdit>(page, "keyEdit")->setText(QStringLiteral("other"));
        // One save logs the warning twice, and each ignoreMessage() accounts for one. The test
        // fails if either does not come.
        for (int i = 0; i < 2; i++) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("credential store: the file may be read by others"));
        }
        click(page, "keySaveButton");
        QVERIFY2(labelText(page, "keyStatusLabel").startsWith(QStringLiteral("The key was not saved")),
                 qPrintable(labelText(page, "keyStatusLabel")));
    }

    // Each row pairs a payload with the log text expected from it. The header has one
    // "key:name:unit:2:0:0" group per column, joined by semicolons like the cells of a row.
    void sentLogCsv_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("csv");
        // Builds a payload with a log block. "column_fields" is left out when empty, which gives
        // the case of columns without any description.
        auto log = [](const QStringList &columns, const QJsonObject &fields, const QJsonArray &rows) {
            QJsonObject block{{"columns", QJsonArray::fromStringList(columns)}, {"rows", rows}};
            if (!fields.isEmpty()) {
                block.insert("column_fields", fields);
            }
            return QJsonObject{{"log", block}};
        };
        QTest::newRow("no log") << QJsonObject{{"mcconf", QJsonObject()}} << QString();
        // The last part in parentheses becomes the unit: "Current (A)" is split into the name
        // Current and the unit A. Cell texts are passed through as they are.
        QTest::newRow("described") << log({"current_in"}, {{"current_in", "Current (A)"}},
                                          QJsonArray{QJsonArray{"1.5"}, QJsonArray{"-2"}})
                                   << QStringLiteral("current_in:Current:A:2:0:0\n1.5\n-2\n");
        // Without a description the column key serves as the name as well, and the unit stays
        // empty between two colons.
        QTest::newRow("no description") << log({"current_in", "erpm"}, {}, QJsonArray{QJsonArray{"1", "2"}})
                                        << QStringLiteral("current_in:current_in::2:0:0;erpm:erpm::2:0:0\n1;2\n");
        // Only the last pair of parentheses is the unit, so "(R)" stays in the name. The log has
        // no rows, and the header line is still written.
        QTest::newRow("parenthesised name") << log({"r"}, {{"r", QStringLiteral("Motor Resistance (R) (mΩ)")}}, {})
                                            << QStringLiteral("r:Motor Resistance (R):mΩ:2:0:0\n");
        // The parenthesis never closes, so there is no unit and the whole text is the name.
        QTest::newRow("no unit") << log({"a"}, {{"a", "Odd (x"}}, {}) << QStringLiteral("a:Odd (x::2:0:0\n");
    }

    void sentLogCsv()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QString, csv);
        QCOMPARE(PageTuningInsights::sentLogCsv(payload), csv);
    }

    // Checks that a preview shows the payload and contacts no provider, then that a log on the
    // card is read and reduced to what may be sent.
    void previewAndCardLog()
    {
        PageRig rig;
        QVERIFY(rig.start());
        HttpTestServer server;
        QVERIFY(server.listen());
        PageTuningInsights page;
        page.setKelb(rig.kelb.get());
        useCustom(page, tuningBase(server));

        click(page, "previewButton");
        QCOMPARE(child<QTabWidget>(page, "tabs")->currentWidget(), child<QWidget>(page, "answerTab"));
        const QString shown = viewText(page);
        // A line that begins with four spaces and a quote shows the payload is indented, not on
        // one line. Parsing the shown text must then give back lastPayload(), so the view holds
        // the payload and nothing else.
        QVERIFY(shown.contains(QStringLiteral("\n    \"")));
        const QJsonObject payload = QJsonDocument::fromJson(shown.toUtf8()).object();
        QCOMPARE(payload, page.lastPayload());
        QCOMPARE(payload.value("firmware").toString(), QStringLiteral("V7.01 VIRTUAL hw:60"));
        QVERIFY(!payload.value("mcconf").toObject().isEmpty());
        QVERIFY(!payload.value("appconf").toObject().isEmpty());
        QVERIFY(!payload.contains("log"));
        QCOMPARE(server.totalRequests(), 0);

        // A log on the simulator's card, read past the forwarding that is on.
        const QByteArray log = "ms_today:Time:ms:0:0:0;erpm:ERPM::0:0:0;gnss_lat:Latitude::6:0:0\n"
                               "1;100;47.1\n\n2;200;47.2\n3;300;47.3\n";
        QVERIFY(rig.kelb->commands()->fileBlockWrite(QStringLiteral("/ride.csv"), log));
        page.prefillRequest({}, {}, {}, QStringLiteral("/ride.csv"), true);
        // The log lies on the controller at the near end of the link, so the page has to read past
        // the forwarding to CAN 7. Afterwards forwarding must be on as before and the temporary
        // override gone.
        rig.kelb->commands()->setSendCan(true, 7);
        InsightsGather::Log read;
        QString error;
        QVERIFY2(page.readLogText(&read, &error), qPrintable(error));
        // The empty line is not counted as a row. All three columns are still present here;
        // gnss_lat is only left out when the payload is built.
        QCOMPARE(read.header.size(), 3);
        QCOMPARE(read.rows.size(), 3);
        QVERIFY(rig.kelb->commands()->getSendCan());
        QVERIFY(!rig.kelb->canTmpOverrideActive());
        rig.kelb->commands()->setSendCan(false);
        click(page, "previewButton");
        const QJsonObject withLog = page.lastPayload().value("log").toObject();
        QCOMPARE(withLog.value("columns").toArray(), (QJsonArray{"ms_today", "erpm"}));
        QCOMPARE(withLog.value("rows_total").toInt(), 3);
        QVERIFY(!viewText(page).contains("47.1"));
        // Rebuilt from the payload and not copied from the card: the latitude is gone and the
        // fourth header field is 2 where the original had 0.
        QCOMPARE(page.sentLogCsv(), QStringLiteral("ms_today:Time:ms:2:0:0;erpm:ERPM::2:0:0\n1;100\n2;200\n3;300\n"));
        QCOMPARE(server.totalRequests(), 0);
    }

    // Each case ends gathering at a different point and checks the message, whether a payload was
    // left behind, and what the controller was asked.
    void gatheringRefusals()
    {
        PageRig rig;
        QVERIFY(rig.start());
        PageTuningInsights page;
        page.setKelb(rig.kelb.get());
        // Short waits, so that the configuration that never comes fails quickly.
        page.setReplyWaits(200, 100);
        // Counts the requests since from whose first byte is id. Here 0x0e asks for the motor
        // configuration and 0x11 for the app configuration. Empty requests are skipped because
        // at(0) needs at least one byte.
        auto configReads = [&rig](qsizetype from, char id) {
            int n = 0;
            for (const QByteArray &r : rig.requests.mid(from)) {
                n += !r.isEmpty() && r.at(0) == id ? 1 : 0;
            }
            return n;
        };

        const QString missing = QStringLiteral("/nonexistent/ride.csv");
        page.prefillRequest({}, {}, {}, missing, false);
        qsizetype from = rig.requests.size();
        click(page, "previewButton");
        QCOMPARE(viewText(page), QStringLiteral("Could not open %1").arg(missing));
        // The error is written into the answer view, yet the page is on the setup tab, where the
        // log path can be corrected.
        QCOMPARE(child<QTabWidget>(page, "tabs")->currentWidget(), child<QWidget>(page, "setupTab"));
        // A read the click sent would have reached the board before this.
        QVERIFY(rig.flushed());
        // The log is opened before the controller is asked for anything, so a wrong path costs no
        // configuration read.
        QCOMPARE(configReads(from, 0x0e) + configReads(from, 0x11), 0);

        page.prefillRequest({}, {}, {}, QStringLiteral("/none.csv"), true);
        click(page, "previewButton");
        QCOMPARE(viewText(page), QStringLiteral("Could not read /none.csv from the SD card"));
        QVERIFY(page.lastPayload().isEmpty());

        // A controller that never sends its motor configuration.
        child<QLineEdit>(page, "logEdit")->clear();
        // The script answers this request with nothing, and the page has to run into its wait.
        rig.peer.addScript(QByteArray(1, 0x0e), {});
        from = rig.requests.size();
        click(page, "previewButton");
        QCOMPARE(viewText(page),
                 QStringLiteral("Could not read the motor configuration from the controller, so there "
                                "is nothing current to analyse."));
        // The app configuration is still read after the motor one failed.
        QVERIFY(configReads(from, 0x0e) >= 1);
        QCOMPARE(configReads(from, 0x11), 1);
        QVERIFY(page.lastPayload().isEmpty());

        // A battery board on the link is named and not asked.
        FakeBoard bms;
        QVERIFY(bms.listen());
        bms.setReply(COMM_GET_FW_VERSION,
                     kelbtest::fwReply(6, 5, QStringLiteral("BMS16"), QByteArray::fromHex("0102030405060708090a0b0d"),
                                       false, HW_TYPE_KELB_BMS));
        auto session = testsession::connected(bms.port());
        QVERIFY(session);
        page.setKelb(session.get());
        // Drops what was exchanged while connecting, so the counts below belong to the click.
        bms.clearReceived();
        click(page, "previewButton");
        QCOMPARE(viewText(page),
                 QStringLiteral("The connected device (BMS16) is not a motor controller, so it has no "
                                "motor configuration to analyse. Select the controller under "
                                "CAN-Devices and try again."));
        QCOMPARE(bms.receivedCount(COMM_GET_MCCONF) + bms.receivedCount(COMM_GET_APP_CONF), 0);
    }

    // One request held open to see the page while it waits, then a refusal in place of the answer.
    void analyse()
    {
        PageRig rig;
        QVERIFY(rig.start());
        HttpTestServer server;
        QVERIFY(server.listen());
        HttpTestServer::Route held = HttpTestServer::route(200, tuningOpenAiReply("Raise foc_motor_r and _gently_"));
        // The server keeps this reply back until releaseHeld(), which gives the timer a moment in
        // which the request has arrived and is unanswered.
        held.delivery = HttpTestServer::Delivery::Held;
        server.setRoute("/v1/chat/completions", held);
        PageTuningInsights page;
        page.setKelb(rig.kelb.get());
        // The user part of an address is never shown.
        useCustom(page, tuningBase(server).replace("http://", "http://u:pw@"));
        QVERIFY(!labelText(page, "endpointLabel").contains("pw"));
        QVERIFY(labelText(page, "endpointLabel").endsWith(kTuningLocalNote));

        const QString endpoint = tuningBase(server) + QStringLiteral("/v1/chat/completions");
        QString whileWaiting;
        // Starts as true, the opposite of what is expected, so the check below fails if the timer
        // never got to look.
        bool buttonWhileWaiting = true;
        // Polled without blocking: the page's own waits run nested loops.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&]() {
            // Until the server holds a request the page is still gathering, and its text would not
            // yet be the one looked for.
            if (server.heldCount() == 0) {
                return;
            }
            poll.stop();
            whileWaiting = viewText(page);
            buttonWhileWaiting = child<QPushButton>(page, "analyseButton")->isEnabled();
            server.releaseHeld();
        });
        poll.start();
        click(page, "analyseButton");
        QCOMPARE(whileWaiting, QStringLiteral("Asking %1...").arg(endpoint));
        QVERIFY(!buttonWhileWaiting);
        QVERIFY(child<QPushButton>(page, "analyseButton")->isEnabled());
        QCOMPARE(child<QTabWidget>(page, "tabs")->currentWidget(), child<QWidget>(page, "answerTab"));
        // answer() is the Markdown as it arrived, while the view shows it rendered, without the
        // underscores around "gently".
        QCOMPARE(page.answer(), QStringLiteral("Raise foc_motor_r and _gently_"));
        const QString html = child<QTextBrowser>(page, "answerView")->toHtml();
        QVERIFY2(viewText(page).contains("Raise foc_motor_r and gently"), qPrintable(viewText(page)));
        QVERIFY(html.contains("font-style:italic;\">gently"));
        // Underscores inside a word are no emphasis in Markdown. Otherwise foc_motor_r would lose
        // them and "motor" would be set in italics, and parameter names would reach the user
        // misspelt.
        QVERIFY(!html.contains("italic;\">motor"));
        QVERIFY(server.requests().last().body.contains("V7.01 VIRTUAL hw:60"));

        // Copy takes the raw Markdown, even after a preview shows the payload.
        click(page, "previewButton");
        click(page, "copyButton");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Raise foc_motor_r and _gently_"));

        // A refusal clears the stored answer and is reported; nothing of the
        // address's user part shows.
        server.setRoute("/v1/chat/completions",
                        HttpTestServer::route(401, "{\"error\":{\"message\":\"bad key at http://u:pw@x\"}}"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^insights: bad key"));
        click(page, "analyseButton");
        QVERIFY(page.answer().isEmpty());
        QVERIFY2(viewText(page).startsWith("bad key"), qPrintable(viewText(page)));
        QVERIFY(!viewText(page).contains("pw"));
        // With no answer stored, Copy takes what the view shows, here the error.
        click(page, "copyButton");
        QCOMPARE(QGuiApplication::clipboard()->text(), viewText(page));
        QString error;
        QVERIFY(!page.writeAnswer(QDir::temp().filePath("never.md"), &error));
        QCOMPARE(error, QStringLiteral("No answer to save yet."));
    }

    // The answer tries four ways out: an HTML image, a Markdown image, an HTML link and a Markdown
    // link. The HTML is shown as plain text, no image is fetched and a click on the link opens
    // nothing.
    void answerIsOutsideText()
    {
        HttpTestServer counter;
        QVERIFY(counter.listen());
        counter.setRoute("/hit", HttpTestServer::route(200, "GIF89a"));
        TuningUrlRecorder recorder;
        // With these handlers in place a link that is opened lands in the recorder and no program
        // of the desktop starts. The answer itself uses http and file addresses.
        for (const char *scheme : {"file", "http", "https", "mailto"}) {
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "open");
        }
        PageTuningInsights page;
        page.resize(760, 720);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The click below goes to real coordinates in the view, so the page has to be shown and
        // the answer tab in front for the layout to exist.
        child<QTabWidget>(page, "tabs")->setCurrentIndex(1);
        const QString hit = counter.url("/hit").toString();
        page.showAnswer(
            QStringLiteral("Look <img src=\"%1\"> here ![x](%1) and <a href=\"file:///etc/passwd\">open</a> "
                           "or [click](file:///etc/passwd)\n\nplain \x01 mark")
                .arg(hit),
            true);
        auto *view = child<QTextBrowser>(page, "answerView");
        const QString text = view->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("<img src=\"")) && text.contains(QStringLiteral("/hit")),
                 qPrintable(text));
        QVERIFY(text.contains("<a href=\"file:///etc/passwd\">"));
        QVERIFY(!view->toHtml().contains("src=\"" + hit));

        // Click the one link there is.
        QTextCursor cursor = view->document()->find(QStringLiteral("click"));
        QVERIFY(!cursor.isNull());
        // Two characters into the word, between "cl" and "ick", so the point taken from the cursor
        // lies on the link and not at its edge.
        cursor.setPosition(cursor.selectionStart() + 2);
        const QPoint at = view->cursorRect(cursor).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        // The click is handled in its call, and what it queued has run; a
        // fetch it started would be on its way over loopback, which the
        // short wait leaves time for.
        QVERIFY(settle::queuedWorkRan());
        QTest::qWait(300);
        QCOMPARE(counter.totalRequests(), 0);
        QVERIFY(recorder.opened.isEmpty());
        // No navigation took place either: the view has no source, and the text it was given is
        // still there.
        QVERIFY(view->source().isEmpty());
        QVERIFY(view->toPlainText().contains("click"));
        // The recorder is a local object, so the handlers are taken off before it is destroyed.
        for (const char *scheme : {"file", "http", "https", "mailto"}) {
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        }
    }

    // A key saved for a custom provider belongs to the address it was saved for. Both servers are
    // on loopback and differ only in the port, and the name of the key variable stays the same, so
    // the changed base URL alone has to keep the key back.
    void customKeyStaysWithItsOrigin()
    {
        PageRig rig;
        QVERIFY(rig.start());
        HttpTestServer first;
        HttpTestServer second;
        QVERIFY(first.listen() && second.listen());
        for (HttpTestServer *s : {&first, &second}) {
            s->setRoute("/v1/chat/completions", HttpTestServer::route(200, tuningOpenAiReply("ok")));
        }
        PageTuningInsights page;
        page.setKelb(rig.kelb.get());
        useCustom(page, tuningBase(first), QStringLiteral("FW_PAGE_KEY"));
        QVERIFY(!child<QPushButton>(page, "analyseButton")->isEnabled());
        child<QLineEdit>(page, "keyEdit")->setText(QStringLiteral("sk-bound"));
        click(page, "keySaveButton");
        QCOMPARE(labelText(page, "keyStatusLabel"), QStringLiteral("A key was found for FW_PAGE_KEY."));
        click(page, "analyseButton");
        QCOMPARE(page.answer(), QStringLiteral("ok"));
        // The key typed into the page reaches the first server as a bearer token.
        QCOMPARE(first.requests().last().header("authorization"), QByteArray("Bearer sk-bound"));

        child<QLineEdit>(page, "baseUrlEdit")->setText(tuningBase(second));
        QVERIFY(!child<QPushButton>(page, "analyseButton")->isEnabled());
        QCOMPARE(labelText(page, "keyStatusLabel"), TuningClient::validate(page.currentSpec()));
        QVERIFY(labelText(page, "keyStatusLabel").contains("No API key"));
        // click() on a disabled button does nothing, and the second server's count confirms that
        // no request, with or without the key, went out.
        click(page, "analyseButton");
        QCOMPARE(second.totalRequests(), 0);
    }

    // Goes from an empty page through preview and analysis to a second preview, and checks at each
    // stage which files can be saved.
    void saves()
    {
        PageRig rig;
        QVERIFY(rig.start());
        HttpTestServer server;
        QVERIFY(server.listen());
        server.setRoute("/v1/chat/completions", HttpTestServer::route(200, tuningOpenAiReply("Answer *one*")));
        ScriptedAskUser ask;
        QTemporaryDir dir;
        PageTuningInsights page;
        page.setKelb(rig.kelb.get());
        useCustom(page, tuningBase(server));

        QString error;
        QVERIFY(!page.writeBundle(dir.path(), &error));
        QCOMPARE(error, QStringLiteral("Nothing to save yet: press Preview payload or Analyse first."));
        // ScriptedAskUser answers the page's file dialog with this path, so it is set before each
        // click that asks for one.
        ask.path = dir.filePath("a.md");
        click(page, "saveAnswerButton");
        QCOMPARE(viewText(page), QStringLiteral("No answer to save yet."));
        QCOMPARE(ask.asked.last().title, QStringLiteral("Save answer"));
        ask.path = dir.filePath("log.csv");
        click(page, "saveLogButton");
        QCOMPARE(viewText(page), QStringLiteral("No log was included in what was sent."));

        // A bundle after a preview alone: the payload and both configurations.
        click(page, "previewButton");
        const QString bundle = dir.filePath("b1");
        QVERIFY(QDir().mkpath(bundle));
        ask.path = bundle;
        click(page, "saveBundleButton");
        // The exact list also shows what is absent: no answer and no log, since there has been
        // neither.
        QCOMPARE(QDir(bundle).entryList(QDir::Files, QDir::Name),
                 (QStringList{"appconf.xml", "mcconf.xml", "payload.json"}));
        QCOMPARE(QJsonDocument::fromJson(tuningReadAll(bundle + "/payload.json")).object(), page.lastPayload());
        ConfigParams *mc = rig.kelb->mcConfig();
        const QString param = mc->getParamOrder().value(10);
        const double sentValue = mc->getParamDouble(param);
        // Moves the parameter away from the value that was sent. If loading the saved file brings
        // the old value back, the file really holds it; without this step an ineffective load
        // would pass as well.
        mc->updateParamDouble(param, sentValue + 1.0);
        QVERIFY(mc->loadXml(bundle + "/mcconf.xml", QStringLiteral("MCConfiguration")));
        QCOMPARE(mc->getParamDouble(param), sentValue);
        QVERIFY(rig.kelb->appConfig()->loadXml(bundle + "/appconf.xml", QStringLiteral("APPConfiguration")));

        // Below a regular file nothing can be written.
        QFile blocker(dir.filePath("plain"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!page.writeBundle(dir.filePath("plain/sub"), &error));
        QCOMPARE(error, QStringLiteral("Could not write: payload.json, mcconf.xml/appconf.xml"));

        // The answer goes into a bundle only beside the payload it answered.
        click(page, "analyseButton");
        QCOMPARE(page.answer(), QStringLiteral("Answer *one*"));
        const QString b2 = dir.filePath("b2");
        QVERIFY(QDir().mkpath(b2));
        QVERIFY(page.writeBundle(b2, &error));
        QCOMPARE(tuningReadAll(b2 + "/answer.md"), QByteArray("Answer *one*"));
        // The new preview replaces the payload, so the stored answer no longer belongs to it. The
        // next bundle leaves answer.md out, though the answer itself is kept.
        click(page, "previewButton");
        const QString b3 = dir.filePath("b3");
        QVERIFY(QDir().mkpath(b3));
        QVERIFY(page.writeBundle(b3, &error));
        QVERIFY(!QFile::exists(b3 + "/answer.md"));
        // Save answer still has the answer, as it arrived.
        QVERIFY(page.writeAnswer(dir.filePath("answer.md"), &error));
        QCOMPARE(tuningReadAll(dir.filePath("answer.md")), QByteArray("Answer *one*"));
        QVERIFY(!page.writeAnswer(dir.filePath("plain/x.md"), &error));
        QCOMPARE(error, QStringLiteral("Could not write %1").arg(dir.filePath("plain/x.md")));
    }

    // The answer has 40 * 1024 = 40960 bytes and is meant to outgrow the small file system, while
    // the old file of 4000 bytes fits. The save has to fail without having touched what was there
    // before.
    void failedWriteKeepsTheOldFile()
    {
        SmallTmpfs disk(16);
        if (!disk.mounted()) {
            QSKIP("no tmpfs can be mounted here");
        }
        PageRig rig;
        QVERIFY(rig.start());
        HttpTestServer server;
        QVERIFY(server.listen());
        const QString big = QString(40 * 1024, QLatin1Char('a'));
        server.setRoute("/v1/chat/completions", HttpTestServer::route(200, tuningOpenAiReply(big)));
        PageTuningInsights page;
        page.setKelb(rig.kelb.get());
        useCustom(page, tuningBase(server));
        click(page, "analyseButton");
        // Shows that the whole answer arrived, so the failure further down comes from the disk and
        // not from the reply.
        QCOMPARE(page.answer().size(), big.size());
        const QString path = disk.filePath(QStringLiteral("answer.md"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write(QByteArray(4000, 'o')) == 4000);
        old.close();
        QString error;
        QVERIFY(!page.writeAnswer(path, &error));
        QCOMPARE(error, QStringLiteral("Could not write %1").arg(path));
        // Compared in full: a save that emptied or partly overwrote the target before running out
        // of space would show here.
        QCOMPARE(tuningReadAll(path), QByteArray(4000, 'o'));
    }

    // Writes the setup and answer tabs in both themes as four PNG files. The pictures are not
    // compared with anything; the test fails only if the page does not show or a file cannot be
    // saved.
    void screenshots()
    {
        PageRig rig;
        QVERIFY(rig.start());
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        // The palette belongs to the whole application, so the original is kept and put back at
        // the end for whatever runs next.
        const QPalette light = QApplication::palette();
        for (const bool dark : {false, true}) {
            ThemeColors::setDarkMode(dark);
            QPalette p = light;
            if (dark) {
                const QColor window = ThemeColors::getAppQColor("normalBackground");
                const QColor text = ThemeColors::getAppQColor("lightText");
                p.setColor(QPalette::Window, window);
                p.setColor(QPalette::Base, ThemeColors::getAppQColor("darkBackground"));
                p.setColor(QPalette::Button, ThemeColors::getAppQColor("lightBackground"));
                for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
                    p.setColor(role, text);
                    // setColor() without a group sets all groups, so the disabled colour has to
                    // come after it or it would be overwritten.
                    p.setColor(QPalette::Disabled, role, text.darker(170));
                }
            }
            // Set before the page is built, so the page and its rendered answer start out with
            // this theme's colours.
            QApplication::setPalette(p);
            PageTuningInsights page;
            page.setKelb(rig.kelb.get());
            page.resize(760, 720);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            const QImage setup = page.grab().toImage();
            page.showAnswer(QStringLiteral("## Observations\n\n- `foc_motor_r` looks *high* for this motor.\n"
                                           "- Raise l_current_max gently.\n\n```\nfoc_current_kp = 0.02\n```\n"),
                            true);
            child<QTabWidget>(page, "tabs")->setCurrentIndex(1);
            const QImage answer = page.grab().toImage();
            const char *theme = dark ? "dark" : "light";
            QVERIFY(setup.save(QStringLiteral(FW_ARTIFACT_DIR "/page-tuninginsights-%1.png").arg(theme)));
            QVERIFY(answer.save(QStringLiteral(FW_ARTIFACT_DIR "/page-tuninginsights-answer-%1.png").arg(theme)));
        }
        ThemeColors::setDarkMode(false);
        QApplication::setPalette(light);
    }
};

QTEST_MAIN(TstPageTuningInsights)
#include "tst_pagetuninginsights.moc"
