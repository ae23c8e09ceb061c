#pragma once

#include "insightsgather.h"
#include "providerchoice.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class BoardSession;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTextBrowser;

// Asks a chat-model service for tuning observations on the connected
// controller: the provider and its key, the log to include, a preview of the
// exact payload, the answer rendered from Markdown as outside text, and saves
// of the answer, the configurations, the log as sent and a bundle of them.
// Advisory only: nothing here writes to the controller.
class PageTuningInsights : public QWidget
{
    Q_OBJECT

public:
    explicit PageTuningInsights(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);

    // Filled by the desktop automation, in this order.
    void setRequestLimits(int maxTokens, int timeoutMs, int maxRows);
    void setInstructions(const QString &text);
    void setReasoning(const QString &value);
    void prefillRequest(const QString &provider, const QString &model, const QString &keyEnv, const QString &logPath,
                        bool logOnSd);

    ProviderSpec currentSpec() const;
    void refreshState();

    QJsonObject gatherPayload(QString *error);
    bool readLogText(InsightsGather::Log *log, QString *error);
    // The log block of the last payload as the CSV it was read from: only the
    // columns and rows that were sent.
    QString sentLogCsv() const;
    static QString sentLogCsv(const QJsonObject &payload);

    void showAnswer(const QString &text, bool asMarkdown);
    bool writeAnswer(const QString &path, QString *error);
    bool writeSentLog(const QString &path, QString *error);
    bool writeConfigs(const QString &directory, QString *error);
    bool writeBundle(const QString &directory, QString *error);

    // How long a silent board is waited for; the defaults unless a test
    // shortens them.
    void setReplyWaits(int configWaitMs, int valuesWaitMs);

    QJsonObject lastPayload() const { return mLastPayload; }
    QString answer() const { return mAnswer; }
    int maxTokens() const { return mMaxTokens; }
    int timeoutMs() const { return mTimeoutMs; }
    int maxRows() const { return mMaxRows; }

private slots:
    void on_providerBox_currentIndexChanged(int index);
    void on_logBrowseButton_clicked();
    void on_previewButton_clicked();
    void on_analyseButton_clicked();
    void on_copyButton_clicked();
    void on_keySaveButton_clicked();
    void on_promptResetButton_clicked();
    void on_saveAnswerButton_clicked();
    void on_saveConfigButton_clicked();
    void on_saveLogButton_clicked();
    void on_saveBundleButton_clicked();

private:
    // Writes text, or says why not: nothing when the text is empty, else the path.
    bool writeTextOrSay(const QString &path, const QString &text, const QString &nothing, QString *error);
    void buildForm();
    void showPlain(const QString &text);

    QTabWidget *mTabs;
    QWidget *mSetupTab;
    QWidget *mAnswerTab;
    QComboBox *mProviderBox;
    QLineEdit *mModelEdit;
    QLabel *mEndpointLabel;
    QComboBox *mReasoningBox;
    QGroupBox *mCustomGroup;
    QComboBox *mKindBox;
    QLineEdit *mBaseUrlEdit;
    QLineEdit *mKeyEnvEdit;
    QGroupBox *mKeyGroup;
    QLabel *mKeyStatusLabel;
    QLineEdit *mKeyEdit;
    QLineEdit *mLogEdit;
    QCheckBox *mSdBox;
    QSpinBox *mMaxRowsBox;
    QGroupBox *mPromptGroup;
    QPlainTextEdit *mPromptEdit;
    QPushButton *mPreviewButton;
    QPushButton *mAnalyseButton;
    QTextBrowser *mAnswerView;

    QPointer<BoardSession> mKelb;
    int mMaxTokens = 2048;
    int mTimeoutMs = 120000;
    int mMaxRows = 0;
    int mConfigWaitMs = InsightsGather::kConfigWaitMs;
    int mValuesWaitMs = InsightsGather::kValuesWaitMs;
    QJsonObject mLastPayload;
    QString mAnswer;
    // Whether mAnswer answered mLastPayload: a later preview replaces the
    // payload, and a bundle must not pair the answer with data it never saw.
    bool mAnswerMatchesPayload = false;
    // The store's refusal of the last key save, shown until the next save.
    QString mKeyStoreProblem;
};
