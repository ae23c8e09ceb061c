#pragma once

#include "codeloader.h"
#include "datatypes.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <functional>

class BoardSession;
class DeferredPlot;
class ExperimentPlot;
class HistoryLineEdit;
class KTextBrowser;
class QCheckBox;
class QComboBox;
class QListWidget;
class QLineEdit;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolButton;
class ScriptEditor;
class ScriptTabSet;

// The LispBM page: scripts in editor tabs with recent files and examples;
// upload, stream, read back and erase of the board's script; run and stop,
// the REPL console, and the script engine's statistics with a plot of the
// chosen bindings.
class PageLisp : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kReplLimit = 400;
    static constexpr int kEraseMargin = 100;
    static constexpr int kEraseButtonSize = 16;
    static constexpr qint64 kHistoryMs = 5000;

    explicit PageLisp(QWidget *parent = nullptr);
    ~PageLisp() override;

    void setKelb(BoardSession *kelb);
    void saveStateToSettings();
    bool hasUnsavedTabs() const;
    // The clock the binding history is kept on, in ms since the epoch.
    void setClock(std::function<qint64()> clock) { mClock = std::move(clock); }
    QTimer *pollTimer() { return &mPollTimer; }
    QTabWidget *fileTabs() const { return mFileTabs; }
    ScriptEditor *editorAt(int index) const;
    QMap<QString, QList<QPair<qint64, double>>> bindingHistory() const { return mBindingHistory; }

public slots:
    void stopStatsPolling();
    bool openFileInNewTab(const QString &path);
    void on_stopButton_clicked();

private slots:
    void on_openRecentButton_clicked();
    void on_removeSelectedButton_clicked();
    void on_clearRecentButton_clicked();
    void on_openExampleButton_clicked();
    void on_runButton_clicked();
    void on_uploadButton_clicked();
    void on_readExistingButton_clicked();
    void on_eraseButton_clicked();
    void on_helpButton_clicked();
    void on_replEdit_returnPressed();
    void on_replHelpButton_clicked();
    void on_streamButton_clicked();
    void on_infoButton_clicked();
    void on_rescaleButton_clicked();

private:
    void buildForm();
    void connectEditorSignals(ScriptEditor *editor);
    ScriptEditor *currentEditor() const;
    // The folder imports are looked up in: the current file's, else the
    // working folder.
    static QString importFolder(const ScriptEditor *editor);
    void noTabOpen();
    bool eraseWithProgress(int size);
    // Shows the dialog again when hidden, and turns its Cancel into an abort.
    QTimer *startWatch(QProgressDialog *dialog);
    void runBlock(const QString &text);
    void pollTick();
    void statsReceived(const LISP_STATS &stats);
    void setUpPlot();

    QPointer<BoardSession> mKelb;
    ScriptTabSet *mTabSet = nullptr;
    QTimer mPollTimer;
    QMap<QString, QList<QPair<qint64, double>>> mBindingHistory;
    CodeLoader mLoader;
    std::function<qint64()> mClock;

    QSplitter *mSplitter = nullptr;
    QSplitter *mSplitter2 = nullptr;
    QTabWidget *mFileTabs = nullptr;
    QRadioButton *mPollOffButton = nullptr;
    QRadioButton *mPollKtButton = nullptr;
    QRadioButton *mPollAllButton = nullptr;
    QSpinBox *mPollRateBox = nullptr;
    QProgressBar *mCpuBar = nullptr;
    QProgressBar *mHeapBar = nullptr;
    QProgressBar *mMemBar = nullptr;
    QTableWidget *mBindingTable = nullptr;
    QCheckBox *mAutoRunBox = nullptr;
    QComboBox *mStreamModeBox = nullptr;
    QTabWidget *mTabWidget = nullptr;
    KTextBrowser *mDebugEdit = nullptr;
    HistoryLineEdit *mReplEdit = nullptr;
    QLineEdit *mRecentFilterEdit = nullptr;
    QListWidget *mRecentList = nullptr;
    QLineEdit *mExampleFilterEdit = nullptr;
    QListWidget *mExampleList = nullptr;
    DeferredPlot *mBindingPlot = nullptr;
    QToolButton *mAutoscaleButton = nullptr;
    QToolButton *mZoomHButton = nullptr;
    QToolButton *mZoomVButton = nullptr;
    ExperimentPlot *mExperimentPlot = nullptr;
};
