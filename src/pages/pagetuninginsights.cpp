/*
 * Gathers controller data and an optional log into a JSON payload, sends it to a chosen language
 * model and shows the reply, which can then be saved. The provider widgets are turned into a
 * ProviderSpec by currentSpec, and refreshState derives the endpoint text, key status and button
 * states from that spec and the connection. Preview and Analyse both go through gatherPayload and
 * keep the result in mLastPayload, from which the saved log and the bundle are later made. mAnswer
 * holds the reply as it arrived, and mAnswerMatchesPayload tells whether it belongs to that
 * payload. Errors travel as strings, an empty one meaning success, and end up in the answer view.
 */
#include "pagetuninginsights.h"

#include "askuser.h"
#include "atomicfile.h"
#include "boardsession.h"
#include "configparams.h"
#include "credentialstore.h"
#include "insightspayload.h"
#include "insightsprovider.h"
#include "markdownhtml.h"
#include "themecolors.h"
#include "tuningclient.h"

#include <QtCore/QDebug>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {

// Stands in for an underscore while showAnswer renders Markdown. It must be a character the
// Markdown reader gives no meaning to, and showAnswer strips it from the incoming text first.
const QChar kInsightsUnderscoreMark(0x0001);

// Writes the text as UTF-8. The chain stops at the first failing step, so commit is reached only
// once the whole text was written.
bool writeInsightsTextFile(const QString &path, const QString &text)
{
    AtomicFile file(path);
    return file.open() && file.write(text.toUtf8()) && file.commit();
}

// Sets the object name and hands the widget back with its own type, so it can be created, named
// and placed in one expression. Layouts work too, as setObjectName belongs to QObject.
template <typename W> W *insightsNamed(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// The order matters: buildForm has already joined the slots by name, so adding the first preset
// below runs on_providerBox_currentIndexChanged at once, while the reasoning and dialect boxes are
// still empty.
PageTuningInsights::PageTuningInsights(QWidget *parent)
    : QWidget(parent)
{
    buildForm();

    // The first preset fills the edits through the provider change.
    for (const ProviderSpec &preset : insightsProviderPresets()) {
        mProviderBox->addItem(preset.name, preset.name);
    }
    // Empty item data is what marks the custom entry, here and in currentSpec and the provider
    // slot. It must also stay last, because prefillRequest selects it as count() - 1.
    mProviderBox->addItem(tr("Custom"), QString());

    // The item data, not the translated label, is what goes into the spec. Empty data means no
    // reasoning setting was chosen.
    mReasoningBox->addItem(tr("Provider default"), QString());
    mReasoningBox->addItem(tr("Off"), QStringLiteral("off"));
    mReasoningBox->addItem(tr("Low"), QStringLiteral("low"));
    mReasoningBox->addItem(tr("Medium"), QStringLiteral("medium"));
    mReasoningBox->addItem(tr("High"), QStringLiteral("high"));
    mKindBox->addItem(QStringLiteral("openai"), int(ProviderKind::OpenAiCompat));
    mKindBox->addItem(QStringLiteral("anthropic"), int(ProviderKind::Anthropic));

    const int ollama = mProviderBox->findData(QStringLiteral("ollama"));
    // Index 0 is already current after the first addItem, so falling back to it emits no signal;
    // the edits were filled then.
    mProviderBox->setCurrentIndex(ollama >= 0 ? ollama : 0);

    // textChanged also fires for setText, so filling the edits from code refreshes the state after
    // each one, as typing does.
    connect(mModelEdit, &QLineEdit::textChanged, this, &PageTuningInsights::refreshState);
    connect(mBaseUrlEdit, &QLineEdit::textChanged, this, &PageTuningInsights::refreshState);
    connect(mKeyEnvEdit, &QLineEdit::textChanged, this, &PageTuningInsights::refreshState);
    connect(mKindBox, &QComboBox::currentIndexChanged, this, &PageTuningInsights::refreshState);

    mPromptEdit->setPlainText(defaultInsightsPrompt());
    refreshState();
}

// Builds both tabs. Most widgets are created without a parent and get one when they are put into a
// layout, tab or scroll area; one left out of the tree would be missed by connectSlotsByName at
// the end.
void PageTuningInsights::buildForm()
{
    setWindowTitle(tr("Tuning Insights"));
    resize(760, 720);

    auto *outerLayout = insightsNamed(new QVBoxLayout(this), "outerLayout");
    outerLayout->setContentsMargins(0, 0, 0, 0);
    mTabs = insightsNamed(new QTabWidget(this), "tabs");
    outerLayout->addWidget(mTabs);
    mSetupTab = insightsNamed(new QWidget, "setupTab");
    mAnswerTab = insightsNamed(new QWidget, "answerTab");
    mTabs->addTab(mSetupTab, tr("Setup"));
    mTabs->addTab(mAnswerTab, tr("Answer"));
    // Scrolled, so that the page never makes the main window taller than
    // the other pages do.
    auto *setupScroll = new QScrollArea;
    setupScroll->setWidgetResizable(true);
    setupScroll->setFrameShape(QFrame::NoFrame);
    auto *setupBody = new QWidget;
    setupScroll->setWidget(setupBody);
    auto *setupTabLayout = new QVBoxLayout(mSetupTab);
    setupTabLayout->setContentsMargins(0, 0, 0, 0);
    setupTabLayout->addWidget(setupScroll);
    auto *setupLayout = insightsNamed(new QVBoxLayout(setupBody), "setupLayout");

    auto *providerGroup = insightsNamed(new QGroupBox(tr("Provider")), "providerGroup");
    auto *providerLayout = insightsNamed(new QGridLayout(providerGroup), "providerLayout");
    providerLayout->addWidget(insightsNamed(new QLabel(tr("Provider")), "providerLabel"), 0, 0);
    mProviderBox = insightsNamed(new QComboBox, "providerBox");
    providerLayout->addWidget(mProviderBox, 0, 1);
    providerLayout->addWidget(insightsNamed(new QLabel(tr("Model")), "modelLabel"), 0, 2);
    mModelEdit = insightsNamed(new QLineEdit, "modelEdit");
    providerLayout->addWidget(mModelEdit, 0, 3);
    mEndpointLabel = insightsNamed(new QLabel(tr("Endpoint:")), "endpointLabel");
    mEndpointLabel->setTextFormat(Qt::PlainText);
    mEndpointLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    providerLayout->addWidget(mEndpointLabel, 1, 0, 1, 4);
    providerLayout->addWidget(insightsNamed(new QLabel(tr("Thinking")), "reasoningLabel"), 2, 0);
    mReasoningBox = insightsNamed(new QComboBox, "reasoningBox");
    mReasoningBox->setToolTip(tr("A reasoning model spends the answer's token budget thinking first, and on a large "
                                 "payload it can spend all of it. \"Off\" is the predictable choice."));
    providerLayout->addWidget(mReasoningBox, 2, 1);
    setupLayout->addWidget(providerGroup);

    mCustomGroup = insightsNamed(new QGroupBox(tr("Custom provider")), "customGroup");
    auto *customLayout = insightsNamed(new QGridLayout(mCustomGroup), "customLayout");
    customLayout->addWidget(insightsNamed(new QLabel(tr("Dialect")), "kindLabel"), 0, 0);
    mKindBox = insightsNamed(new QComboBox, "kindBox");
    customLayout->addWidget(mKindBox, 0, 1);
    customLayout->addWidget(insightsNamed(new QLabel(tr("Base URL")), "baseUrlLabel"), 0, 2);
    mBaseUrlEdit = insightsNamed(new QLineEdit, "baseUrlEdit");
    mBaseUrlEdit->setPlaceholderText(QStringLiteral("http://127.0.0.1:11434"));
    customLayout->addWidget(mBaseUrlEdit, 0, 3);
    customLayout->addWidget(insightsNamed(new QLabel(tr("Key variable")), "keyEnvLabel"), 1, 0);
    mKeyEnvEdit = insightsNamed(new QLineEdit, "keyEnvEdit");
    mKeyEnvEdit->setPlaceholderText(tr("Leave empty for a server that needs no key"));
    customLayout->addWidget(mKeyEnvEdit, 1, 1, 1, 3);
    // Shown by the provider slot when the custom entry is chosen.
    mCustomGroup->hide();
    setupLayout->addWidget(mCustomGroup);

    mKeyGroup = insightsNamed(new QGroupBox(tr("API key")), "keyGroup");
    auto *keyLayout = insightsNamed(new QGridLayout(mKeyGroup), "keyLayout");
    mKeyStatusLabel = insightsNamed(new QLabel(tr("Key:")), "keyStatusLabel");
    mKeyStatusLabel->setTextFormat(Qt::PlainText);
    mKeyStatusLabel->setWordWrap(true);
    keyLayout->addWidget(mKeyStatusLabel, 0, 0, 1, 3);
    mKeyEdit = insightsNamed(new QLineEdit, "keyEdit");
    mKeyEdit->setPlaceholderText(tr("Optional: store a key for this provider"));
    mKeyEdit->setEchoMode(QLineEdit::Password);
    keyLayout->addWidget(mKeyEdit, 1, 0);
    keyLayout->addWidget(insightsNamed(new QPushButton(tr("Save key")), "keySaveButton"), 1, 1);
    auto *keyWarnLabel = insightsNamed(
        new QLabel(tr("An environment variable is read first and is never written to disk.")), "keyWarnLabel");
    keyWarnLabel->setMinimumHeight(22);
    keyWarnLabel->setWordWrap(true);
    keyLayout->addWidget(keyWarnLabel, 2, 0, 1, 3);
    setupLayout->addWidget(mKeyGroup);

    auto *dataGroup = insightsNamed(new QGroupBox(tr("What is sent")), "dataGroup");
    auto *dataLayout = insightsNamed(new QGridLayout(dataGroup), "dataLayout");
    dataLayout->addWidget(insightsNamed(new QLabel(tr("Log file")), "logLabel"), 0, 0);
    mLogEdit = insightsNamed(new QLineEdit, "logEdit");
    mLogEdit->setPlaceholderText(tr("Optional: a CSV log to include"));
    dataLayout->addWidget(mLogEdit, 0, 1);
    dataLayout->addWidget(insightsNamed(new QPushButton(tr("Browse")), "logBrowseButton"), 0, 2);
    mSdBox = insightsNamed(new QCheckBox(tr("On SD card")), "sdBox");
    mSdBox->setToolTip(tr("Read the log off the connected device's SD card instead of this machine, e.g. "
                          "/log_can/log_007_2026-09-30_18-58-25.csv"));
    dataLayout->addWidget(mSdBox, 0, 3);
    dataLayout->addWidget(insightsNamed(new QLabel(tr("Log rows")), "maxRowsLabel"), 1, 0);
    mMaxRowsBox = insightsNamed(new QSpinBox, "maxRowsBox");
    // setValue clamps to this range, so a row limit handed to prefillRequest is bounded as well:
    // 7000 becomes 5000 and 3 becomes 10.
    mMaxRowsBox->setRange(10, 5000);
    mMaxRowsBox->setValue(200);
    dataLayout->addWidget(mMaxRowsBox, 1, 1);
    auto *redactionLabel = insightsNamed(
        new QLabel(tr("Location is never included: log columns pass an allowlist, so a column this build does not "
                      "know is left out rather than sent. Preview payload shows the exact bytes before anything "
                      "leaves this machine.")),
        "redactionLabel");
    redactionLabel->setMinimumHeight(40);
    redactionLabel->setWordWrap(true);
    dataLayout->addWidget(redactionLabel, 2, 0, 1, 3);
    setupLayout->addWidget(dataGroup);

    mPromptGroup = insightsNamed(new QGroupBox(tr("Instructions to the model")), "promptGroup");
    mPromptGroup->setToolTip(
        tr("What the model is asked to do with the data. Tick to edit; left alone, the built-in text is used."));
    mPromptGroup->setCheckable(true);
    // Unticking a checkable group disables its children, so the text and the restore button stay
    // locked until the user ticks it. Analyse reads the same tick to decide whether the text is
    // used.
    mPromptGroup->setChecked(false);
    auto *promptLayout = insightsNamed(new QVBoxLayout(mPromptGroup), "promptLayout");
    mPromptEdit = insightsNamed(new QPlainTextEdit, "promptEdit");
    mPromptEdit->setMinimumHeight(90);
    promptLayout->addWidget(mPromptEdit);
    promptLayout->addWidget(insightsNamed(new QPushButton(tr("Restore default instructions")), "promptResetButton"));
    setupLayout->addWidget(mPromptGroup);

    auto *buttonLayout = insightsNamed(new QHBoxLayout, "buttonLayout");
    mPreviewButton = insightsNamed(new QPushButton(tr("Preview payload")), "previewButton");
    mAnalyseButton = insightsNamed(new QPushButton(tr("Analyse")), "analyseButton");
    buttonLayout->addWidget(mPreviewButton);
    buttonLayout->addWidget(mAnalyseButton);
    buttonLayout->addWidget(insightsNamed(new QPushButton(tr("Copy")), "copyButton"));
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    setupLayout->addLayout(buttonLayout);

    auto *answerLayout = insightsNamed(new QVBoxLayout(mAnswerTab), "answerLayout");
    mAnswerView = insightsNamed(new QTextBrowser, "answerView");
    // The answer is outside text: its links go nowhere, not even inside.
    mAnswerView->setOpenLinks(false);
    mAnswerView->setOpenExternalLinks(false);
    mAnswerView->setHtml(tr("Advisory only. Nothing on this page writes a configuration value; any change is yours "
                            "to make on the page that owns the setting."));
    answerLayout->addWidget(mAnswerView);
    auto *saveLayout = insightsNamed(new QHBoxLayout, "saveLayout");
    // Each name must match an on_<name>_clicked slot. QT_TR_NOOP only marks the strings for
    // translation; the tr calls in the loop do the lookup.
    const struct
    {
        const char *name;
        const char *text;
        const char *tip;
    } saves[] = {
        {"saveAnswerButton", QT_TR_NOOP("Save answer"), QT_TR_NOOP("The reply as Markdown, exactly as it arrived.")},
        {"saveConfigButton", QT_TR_NOOP("Save config"),
         QT_TR_NOOP("The motor and app configuration as XML, in the same format this program loads, so it can be "
                    "restored.")},
        {"saveLogButton", QT_TR_NOOP("Save log sent"),
         QT_TR_NOOP("Only the rows and columns that were actually sent, in the package logger's CSV format.")},
        {"saveBundleButton", QT_TR_NOOP("Save bundle"),
         QT_TR_NOOP("All of the above plus the exact payload, into one directory.")},
    };
    for (const auto &save : saves) {
        auto *button = insightsNamed(new QPushButton(tr(save.text)), save.name);
        button->setToolTip(tr(save.tip));
        saveLayout->addWidget(button);
    }
    saveLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    answerLayout->addLayout(saveLayout);

    // Runs last, since it joins slots to the named children that exist by now.
    QMetaObject::connectSlotsByName(this);
}

// Drops the old session's connections before taking the new one, otherwise a session no longer
// shown would keep refreshing the page. Null is accepted and leaves the page in its unconnected
// state.
void PageTuningInsights::setKelb(BoardSession *kelb)
{
    if (mKelb) {
        disconnect(mKelb, nullptr, this, nullptr);
    }
    mKelb = kelb;
    if (kelb) {
        connect(kelb, &BoardSession::portConnectedChanged, this, &PageTuningInsights::refreshState);
    }
    refreshState();
}

// Kept for gatherPayload, which hands both waits to the gatherer. readLogText does not use them.
void PageTuningInsights::setReplyWaits(int configWaitMs, int valuesWaitMs)
{
    mConfigWaitMs = configWaitMs;
    mValuesWaitMs = valuesWaitMs;
}

// Zero or a negative value leaves that limit as it was. The row limit reaches the spin box through
// prefillRequest, so call this first; the other two are read at each Analyse.
void PageTuningInsights::setRequestLimits(int maxTokens, int timeoutMs, int maxRows)
{
    if (maxTokens > 0) {
        mMaxTokens = maxTokens;
    }
    if (timeoutMs > 0) {
        mTimeoutMs = timeoutMs;
    }
    if (maxRows > 0) {
        mMaxRows = maxRows;
    }
}

// Blank text, including only spaces, puts the default back and unticks the group, so Analyse then
// passes no instructions of its own. Other text is kept untrimmed and ticks the group.
void PageTuningInsights::setInstructions(const QString &text)
{
    const bool given = !text.trimmed().isEmpty();
    mPromptEdit->setPlainText(given ? text : defaultInsightsPrompt());
    mPromptGroup->setChecked(given);
}

// A value missing from the box is added under its own name rather than refused. "max", for
// example, becomes a sixth entry at index 5 and is selected. An empty value never adds an entry.
void PageTuningInsights::setReasoning(const QString &value)
{
    int index = mReasoningBox->findData(value);
    if (index < 0 && !value.isEmpty()) {
        mReasoningBox->addItem(value, value);
        index = mReasoningBox->count() - 1;
    }
    if (index >= 0) {
        mReasoningBox->setCurrentIndex(index);
    }
}

// Fills the page from values given from outside; empty ones leave their widgets alone. The
// provider goes first because selecting a preset overwrites the model and key variable, which the
// explicit arguments must then be able to replace.
void PageTuningInsights::prefillRequest(const QString &provider, const QString &model, const QString &keyEnv,
                                        const QString &logPath, bool logOnSd)
{
    if (!provider.isEmpty()) {
        const int preset = mProviderBox->findData(provider);
        if (preset >= 0) {
            mProviderBox->setCurrentIndex(preset);
        } else {
            // Not a preset name, so it is read as a provider description. If that fails, the error
            // is shown, the provider stays as it was and the remaining arguments are still
            // applied.
            QString error;
            const ProviderSpec parsed = parseProviderSpec(provider, &error);
            if (!error.isEmpty()) {
                showPlain(error);
            } else {
                // Selecting the custom entry leaves the edits untouched, so they are filled here
                // from the parsed description.
                mProviderBox->setCurrentIndex(mProviderBox->count() - 1);
                const int kind = mKindBox->findData(parsed.kind);
                if (kind >= 0) {
                    mKindBox->setCurrentIndex(kind);
                }
                mBaseUrlEdit->setText(parsed.baseUrl);
                mModelEdit->setText(parsed.model);
            }
        }
    }
    if (!model.isEmpty()) {
        mModelEdit->setText(model);
    }
    if (!keyEnv.isEmpty()) {
        mKeyEnvEdit->setText(keyEnv);
    }
    if (!logPath.isEmpty()) {
        // The card tick belongs to the path, so it is changed only together with one.
        mLogEdit->setText(logPath);
        mSdBox->setChecked(logOnSd);
    }
    if (mMaxRows > 0) {
        mMaxRowsBox->setValue(mMaxRows);
    }
    refreshState();
}

// Turns the widgets into the spec that validation, the request and the key storage all use. For a
// preset, the base URL, dialect and key variable come from the preset itself, and those widgets
// are ignored.
ProviderSpec PageTuningInsights::currentSpec() const
{
    const QString name = mProviderBox->currentData().toString();
    ProviderSpec spec;
    if (!name.isEmpty()) {
        spec = findProviderPreset(name);
    } else {
        spec.name = QStringLiteral("custom");
        spec.kind = mKindBox->currentData().toInt();
        spec.baseUrl = mBaseUrlEdit->text().trimmed();
        spec.keyEnv = mKeyEnvEdit->text().trimmed();
        spec.model.clear();
    }
    const QString model = mModelEdit->text().trimmed();
    // An emptied model edit falls back to the preset's own model; a custom provider is left with
    // none.
    if (!model.isEmpty()) {
        spec.model = model;
    }
    spec.reasoning = mReasoningBox->currentData().toString();
    return spec;
}

// Recomputes everything that depends on the provider or the connection, so it can be called at any
// time and in any order. It must run after each change to either, or the buttons and labels show
// the previous state.
void PageTuningInsights::refreshState()
{
    const ProviderSpec spec = currentSpec();
    // Created just to ask for its URL, and freed on return.
    const std::unique_ptr<InsightsProvider> provider(createInsightsProvider(spec));
    QString endpoint = provider->endpointUrl();
    if (isLocalEndpoint(spec)) {
        endpoint += QStringLiteral("  -- on this machine, nothing leaves it");
    }
    mEndpointLabel->setText(tr("Endpoint: %1").arg(endpoint));

    const bool connected = mKelb && mKelb->isPortConnected();
    const QString problem = TuningClient::validate(spec);
    const QString notConnected = tr("Connect to a controller first");
    // Analyse needs a connection and a valid spec. Preview needs just the connection, as it sends
    // nothing and so works with a missing key or model.
    mAnalyseButton->setEnabled(connected && problem.isEmpty());
    mAnalyseButton->setToolTip(connected ? problem : notConnected);
    mPreviewButton->setEnabled(connected);
    mPreviewButton->setToolTip(connected ? tr("Show the exact bytes; sends nothing") : notConnected);

    if (!spec.keyEnv.isEmpty()) {
        mKeyGroup->setEnabled(true);
        // A failed save outranks the validation result, so its message stays until a later save
        // succeeds or the provider changes.
        if (!mKeyStoreProblem.isEmpty()) {
            mKeyStatusLabel->setText(mKeyStoreProblem);
        } else {
            mKeyStatusLabel->setText(problem.isEmpty() ? tr("A key was found for %1.").arg(spec.keyEnv) : problem);
        }
    } else {
        mKeyStatusLabel->setText(tr("This provider needs no key, so none is read."));
        mKeyGroup->setEnabled(false);
    }
}

// Copies the preset into the edits. For the custom entry they keep the last preset's values, which
// serve as a starting point.
void PageTuningInsights::on_providerBox_currentIndexChanged(int index)
{
    const QString name = mProviderBox->itemData(index).toString();
    mCustomGroup->setVisible(name.isEmpty());
    // The message was about the previous provider's key, so it goes before refreshState could show
    // it again.
    mKeyStoreProblem.clear();
    if (!name.isEmpty()) {
        const ProviderSpec preset = findProviderPreset(name);
        mModelEdit->setText(preset.model);
        mBaseUrlEdit->setText(preset.baseUrl);
        mKeyEnvEdit->setText(preset.keyEnv);
    }
    refreshState();
}

// Stores the key under the name TuningClient derives from the current spec. An empty edit changes
// nothing, so this cannot be used to erase a stored key.
void PageTuningInsights::on_keySaveButton_clicked()
{
    const QString key = mKeyEdit->text();
    if (key.isEmpty()) {
        return;
    }
    const ProviderSpec spec = currentSpec();
    const bool stored = CredentialStore::write(TuningClient::keySettingsName(spec), key);
    // Cleared whether or not the store took it, so the key does not linger in the widget. After a
    // refusal it has to be entered again.
    mKeyEdit->clear();
    mKeyStoreProblem = stored
        ? QString()
        : tr("The key was not saved: the credential store at %1 refused it.").arg(CredentialStore::path());
    refreshState();
}

void PageTuningInsights::on_logBrowseButton_clicked()
{
    const QString path
        = AskUser::current()->openFile(this, tr("Choose a log"), QString(), tr("CSV files (*.csv);;All files (*)"));
    if (!path.isEmpty()) {
        mLogEdit->setText(path);
    }
}

void PageTuningInsights::on_promptResetButton_clicked()
{
    mPromptEdit->setPlainText(defaultInsightsPrompt());
}

// Reads just the log, from the same three widgets as gatherPayload, without asking for a whole
// payload.
bool PageTuningInsights::readLogText(InsightsGather::Log *log, QString *error)
{
    InsightsGather gatherer(mKelb);
    InsightsGather::LogSource source;
    source.path = mLogEdit->text();
    source.onCard = mSdBox->isChecked();
    source.maxRows = mMaxRowsBox->value();
    return gatherer.readLog(source, log, error);
}

// Callers must test the error, not the returned object, to tell whether the gathering worked.
QJsonObject PageTuningInsights::gatherPayload(QString *error)
{
    InsightsGather gatherer(mKelb);
    gatherer.setWaits(mConfigWaitMs, mValuesWaitMs);
    InsightsGather::LogSource source;
    source.path = mLogEdit->text();
    source.onCard = mSdBox->isChecked();
    source.maxRows = mMaxRowsBox->value();
    return gatherer.gather(source, error);
}

QString PageTuningInsights::sentLogCsv() const
{
    return sentLogCsv(mLastPayload);
}

// Rebuilds a CSV from the payload's own columns and rows, so it holds what was sent and not what
// the log file contains. Without columns it returns an empty string, which the callers take as "no
// log".
QString PageTuningInsights::sentLogCsv(const QJsonObject &payload)
{
    const QJsonObject log = payload.value(QStringLiteral("log")).toObject();
    const QJsonArray columns = log.value(QStringLiteral("columns")).toArray();
    if (columns.isEmpty()) {
        return QString();
    }
    const QJsonObject fields = log.value(QStringLiteral("column_fields")).toObject();
    QStringList cells;
    for (const QJsonValue &column : columns) {
        const QString key = column.toString();
        QString name = key;
        QString unit;
        const QString description = fields.value(key).toString();
        if (!description.isEmpty()) {
            // Splits a trailing unit off the description. "Input Voltage (V)" is 17 characters
            // with " (" at 13, so the name is the first 13 and the unit is mid(15, 1), "V".
            // Searching from the end leaves earlier brackets in the name, and open > 0 keeps the
            // name from being empty.
            const qsizetype open = description.lastIndexOf(QLatin1String(" ("));
            if (open > 0 && description.endsWith(QLatin1Char(')'))) {
                name = description.left(open);
                unit = description.mid(open + 2, description.size() - open - 3);
            } else {
                name = description;
            }
        }
        // For key v_in and the description above this gives "v_in:Input Voltage:V:2:0:0"; without
        // a description it is "v_in:v_in::2:0:0". The three-argument arg fills all places in one
        // pass, so a percent sign in a name is not taken for a placeholder.
        cells.append(QStringLiteral("%1:%2:%3:2:0:0").arg(key, name, unit));
    }
    QString csv = cells.join(QLatin1Char(';')) + QLatin1Char('\n');
    for (const QJsonValue &row : log.value(QStringLiteral("rows")).toArray()) {
        QStringList values;
        for (const QJsonValue &value : row.toArray()) {
            // QJsonValue::toString gives an empty string for a number, so other types go through
            // QVariant. A null becomes an empty cell, which keeps the later cells under their
            // columns.
            values.append(value.isString() ? value.toString() : value.toVariant().toString());
        }
        csv += values.join(QLatin1Char(';')) + QLatin1Char('\n');
    }
    return csv;
}

// Used for errors, payloads and progress. Plain text mode keeps any markup in them from being
// interpreted.
void PageTuningInsights::showPlain(const QString &text)
{
    mAnswerView->setPlainText(text);
}

// Renders a reply in three steps: hide the underscores of parameter names, convert the Markdown to
// HTML, put the underscores back.
void PageTuningInsights::showAnswer(const QString &text, bool asMarkdown)
{
    if (!asMarkdown) {
        showPlain(text);
        return;
    }
    // Underscores inside snake_case parameter names are hidden from the
    // Markdown reader, so a name is never read as emphasis.
    static const QRegularExpression identifier(QStringLiteral("\\b[A-Za-z][A-Za-z0-9]*(?:_[A-Za-z0-9]+)+\\b"));
    QString marked = text;
    // The mark must stand only for the underscores put in here.
    marked.remove(kInsightsUnderscoreMark);
    // In "foc_current_kp" both underscores are replaced. "_note_" does not match, because an
    // underscore counts as a word character and leaves no boundary before the n, so it still reads
    // as emphasis.
    QRegularExpressionMatchIterator it = identifier.globalMatch(marked);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); i++) {
            if (marked.at(i) == QLatin1Char('_')) {
                // One character replaces one character, so the positions of later matches stay
                // valid while the text is being changed.
                marked[i] = kInsightsUnderscoreMark;
            }
        }
    }
    // The answer is outside text: its raw HTML is shown as text, and its
    // images are neither fetched nor read from disk.
    MarkdownHtml renderer;
    renderer.setRawHtml(false);
    renderer.setImageSource([](const QString &) { return QString(); });
    renderer.setCodeBlockStyle([]() {
        return QStringLiteral("background: %1; margin-left:12px; color:%2;")
            .arg(ThemeColors::getAppHexColor(QStringLiteral("lightBackground")),
                 ThemeColors::getAppHexColor(QStringLiteral("lightText")));
    });
    QString html = renderer.toHtml(marked);
    // Has to happen after the conversion and before the view gets the text, or the marks would end
    // up in the displayed names.
    html.replace(kInsightsUnderscoreMark, QLatin1Char('_'));
    mAnswerView->setHtml(html);
}

// Shows the payload and keeps it for saving without contacting the provider. If gathering fails,
// the earlier payload stays in place.
void PageTuningInsights::on_previewButton_clicked()
{
    QString error;
    const QJsonObject payload = gatherPayload(&error);
    if (!error.isEmpty()) {
        showPlain(error);
        return;
    }
    mLastPayload = payload;
    // An earlier reply is kept, but it no longer belongs to this payload, so writeBundle leaves it
    // out.
    mAnswerMatchesPayload = false;
    showPlain(QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Indented)));
    mTabs->setCurrentWidget(mAnswerTab);
}

// Validates, gathers, asks and shows, in that order. The spec is checked first, so a missing
// setting is reported before the controller is asked for anything.
void PageTuningInsights::on_analyseButton_clicked()
{
    const ProviderSpec spec = currentSpec();
    const QString problem = TuningClient::validate(spec);
    if (!problem.isEmpty()) {
        showPlain(problem);
        return;
    }
    QString error;
    const QJsonObject payload = gatherPayload(&error);
    if (!error.isEmpty()) {
        showPlain(error);
        return;
    }
    // Stored before the request, so the payload can still be saved when the provider fails to
    // answer.
    mLastPayload = payload;
    mAnswerMatchesPayload = false;

    const std::unique_ptr<InsightsProvider> provider(createInsightsProvider(spec));
    mAnalyseButton->setEnabled(false);
    showPlain(tr("Asking %1...").arg(provider->endpointUrl()));
    // Override cursors are stacked, so each one set must be restored. Do not return between here
    // and restoreOverrideCursor, or the wait cursor stays for the whole program.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Edited text in an unticked group is ignored, and an empty string goes to insightsMessage in
    // its place.
    const QString instructions = mPromptGroup->isChecked() ? mPromptEdit->toPlainText() : QString();
    const QString message = insightsMessage(payload, instructions);
    QString answer;
    {
        TuningClient client;
        // The error string is known to be empty here, as a failed gathering has already returned,
        // so anything in it afterwards comes from the request.
        answer = client.askBlocking(provider.get(), message, mMaxTokens, mTimeoutMs, &error);
    }
    QApplication::restoreOverrideCursor();
    mAnalyseButton->setEnabled(true);

    if (!error.isEmpty()) {
        // Otherwise Save answer would write the reply to an earlier question after this one
        // failed.
        mAnswer.clear();
        showPlain(error);
        qWarning().noquote() << "insights:" << error;
    } else {
        mAnswer = answer;
        mAnswerMatchesPayload = true;
        showAnswer(answer, true);
    }
    mTabs->setCurrentWidget(mAnswerTab);
}

// Prefers the reply's Markdown to the rendered text. Without a reply it copies what the view
// shows, such as a previewed payload or an error.
void PageTuningInsights::on_copyButton_clicked()
{
    QGuiApplication::clipboard()->setText(mAnswer.isEmpty() ? mAnswerView->toPlainText() : mAnswer);
}

bool PageTuningInsights::writeAnswer(const QString &path, QString *error)
{
    return writeTextOrSay(path, mAnswer, tr("No answer to save yet."), error);
}

bool PageTuningInsights::writeSentLog(const QString &path, QString *error)
{
    return writeTextOrSay(path, sentLogCsv(), tr("No log was included in what was sent."), error);
}

// Shared by the answer and log savers. Empty text is reported with the caller's own message and
// creates no file. The error pointer is written unchecked on failure, so it must not be null.
bool PageTuningInsights::writeTextOrSay(const QString &path, const QString &text, const QString &nothing,
                                        QString *error)
{
    if (text.isEmpty()) {
        *error = nothing;
        return false;
    }
    if (!writeInsightsTextFile(path, text)) {
        *error = tr("Could not write %1").arg(path);
        return false;
    }
    return true;
}

// Saves the configurations the session holds now, which may have changed since the payload was
// gathered. Both files are attempted before either result is looked at, so one failing does not
// stop the other.
bool PageTuningInsights::writeConfigs(const QString &directory, QString *error)
{
    if (!mKelb) {
        *error = tr("Not connected.");
        return false;
    }
    const bool mcSaved
        = mKelb->mcConfig()->saveXml(directory + QStringLiteral("/mcconf.xml"), QStringLiteral("MCConfiguration"));
    const bool appSaved
        = mKelb->appConfig()->saveXml(directory + QStringLiteral("/appconf.xml"), QStringLiteral("APPConfiguration"));
    if (!mcSaved || !appSaved) {
        *error = tr("Could not write the configuration to %1").arg(directory);
        return false;
    }
    return true;
}

// Writes whatever is available into one directory and carries on after a failure, collecting the
// names. If two files fail, the error reads "Could not write: answer.md, sent-log.csv". A payload
// is required; the answer, log and configurations are optional.
bool PageTuningInsights::writeBundle(const QString &directory, QString *error)
{
    if (mLastPayload.isEmpty()) {
        *error = tr("Nothing to save yet: press Preview payload or Analyse first.");
        return false;
    }
    QStringList failed;
    if (!writeInsightsTextFile(directory + QStringLiteral("/payload.json"),
                               QString::fromUtf8(QJsonDocument(mLastPayload).toJson(QJsonDocument::Indented)))) {
        failed.append(QStringLiteral("payload.json"));
    }
    // A reply to an earlier payload is skipped without an error, so the files in a bundle belong
    // together.
    if (!mAnswer.isEmpty() && mAnswerMatchesPayload
        && !writeInsightsTextFile(directory + QStringLiteral("/answer.md"), mAnswer)) {
        failed.append(QStringLiteral("answer.md"));
    }
    const QString csv = sentLogCsv();
    if (!csv.isEmpty() && !writeInsightsTextFile(directory + QStringLiteral("/sent-log.csv"), csv)) {
        failed.append(QStringLiteral("sent-log.csv"));
    }
    QString configError;
    // The detailed message is dropped in favour of the list of names. Without a session the
    // configurations are left out and do not count as failed.
    if (mKelb && !writeConfigs(directory, &configError)) {
        failed.append(QStringLiteral("mcconf.xml/appconf.xml"));
    }
    if (!failed.isEmpty()) {
        *error = tr("Could not write: %1").arg(failed.join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

// An empty path means the dialog was cancelled, and the && then skips the write. An error replaces
// the text in the view but not mAnswer, so saving can be tried again; the other save slots follow
// the same pattern.
void PageTuningInsights::on_saveAnswerButton_clicked()
{
    const QString path = AskUser::current()->saveFile(this, tr("Save answer"), QStringLiteral("tuning-answer.md"),
                                                      tr("Markdown (*.md);;All files (*)"));
    QString error;
    if (!path.isEmpty() && !writeAnswer(path, &error)) {
        showPlain(error);
    }
}

void PageTuningInsights::on_saveConfigButton_clicked()
{
    const QString dir = AskUser::current()->folder(this, tr("Where to save the configuration"));
    QString error;
    if (!dir.isEmpty() && !writeConfigs(dir, &error)) {
        showPlain(error);
    }
}

void PageTuningInsights::on_saveLogButton_clicked()
{
    const QString path = AskUser::current()->saveFile(this, tr("Save the log that was sent"),
                                                      QStringLiteral("sent-log.csv"), tr("CSV (*.csv);;All files (*)"));
    QString error;
    if (!path.isEmpty() && !writeSentLog(path, &error)) {
        showPlain(error);
    }
}

void PageTuningInsights::on_saveBundleButton_clicked()
{
    const QString dir = AskUser::current()->folder(this, tr("Where to save the bundle"));
    QString error;
    if (!dir.isEmpty() && !writeBundle(dir, &error)) {
        showPlain(error);
    }
}
