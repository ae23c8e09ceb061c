#pragma once

#include "codeloader.h"
#include "qmlwindowhost.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <memory>

class BoardSession;
class KTextBrowser;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QQuickWidget;
class QSplitter;
class QTabWidget;
class QTimer;
class ScriptEditor;
class ScriptTabSet;
class Utility;

// The QML scripting page: QML in editor tabs around a main file, run in a
// panel beside the editor; its console, recent files and examples; the
// board's own QML interfaces (upload, erase, size, open) and the export of
// the compressed QML as a C array.
class PageScripting : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kEraseMargin = 100;
    static constexpr int kEraseOnlySize = 16;
    static constexpr int kBytesPerLine = 16;

    explicit PageScripting(QWidget *parent = nullptr);
    ~PageScripting() override;

    void setKelb(BoardSession *kelb);
    void saveStateToSettings();
    bool hasUnsavedTabs() const;

    QTabWidget *fileTabs() const { return mFileTabs; }
    ScriptEditor *mainEditor() const { return mMainEdit; }
    ScriptEditor *editorAt(int index) const;
    QQuickWidget *qmlWidget() const { return mQmlWidget; }
    QString mainFileDir() const { return mMainFileDir; }
    // The text handed to QML: the imports, then the main tab's content.
    QString qmlToRun(bool importDir, bool importKelb) const;
    // The main tab's QML as the board stores it.
    QByteArray compressedQml() const;
    // Writes name's array as a .c and .h pair beside the chosen file.
    bool exportCArray(const QString &name);
    // The header guard for a header file name: letters upper case, anything
    // outside A-Z, 0-9 and _ made _, and a trailing _.
    static QString headerGuard(const QString &headerFileName);
    // Delays of a run in the window: the loader file, then the run text.
    static constexpr int kWindowFileDelayMs = 10;
    static constexpr int kWindowTextDelayMs = 1000;

public slots:
    bool openFileInNewTab(const QString &path);
    void debugMsgRx(QtMsgType type, const QString &msg);

signals:
    void reloadQml(QString str);

private slots:
    void on_runButton_clicked();
    void on_stopButton_clicked();
    void on_reloadAndRunButton_clicked();
    void on_runWindowButton_clicked();
    void on_fullscreenButton_clicked();
    void on_openRecentButton_clicked();
    void on_removeSelectedButton_clicked();
    void on_clearRecentButton_clicked();
    void on_openExampleButton_clicked();
    void on_helpButton_clicked();
    void on_exportCArrayHwButton_clicked();
    void on_exportCArrayAppButton_clicked();
    void on_openQmluiHwButton_clicked();
    void on_openQmluiAppButton_clicked();
    void on_uploadButton_clicked();
    void on_eraseOnlyButton_clicked();
    void on_calcSizeButton_clicked();

private:
    void buildForm();
    QQuickWidget *makeQmlPanel();
    void connectEditorSignals(ScriptEditor *editor);
    void fillMain(const QString &text);
    bool eraseQmlUi(int size, bool reload);
    void log(const QString &line);
    void openBoardQml(bool hw);
    void noWindowHost();
    void clearStartupMessages();

    QPointer<BoardSession> mKelb;
    ScriptTabSet *mTabSet = nullptr;
    QString mMainFileDir;
    Utility *mUtility = nullptr;
    CodeLoader mLoader;
    std::unique_ptr<QmlWindowHost> mWindow;

    QSplitter *mSplitter = nullptr;
    QSplitter *mSplitter2 = nullptr;
    QTabWidget *mFileTabs = nullptr;
    ScriptEditor *mMainEdit = nullptr;
    QQuickWidget *mQmlWidget = nullptr;
    QPushButton *mRunWindowButton = nullptr;
    KTextBrowser *mDebugEdit = nullptr;
    // The messages of building the page are cleared once: when the page has
    // settled, or when a run starts before that, so that a run's own
    // messages are never the ones cleared.
    QTimer *mStartupClear = nullptr;
    QLineEdit *mRecentFilterEdit = nullptr;
    QListWidget *mRecentList = nullptr;
    QLineEdit *mExampleFilterEdit = nullptr;
    QListWidget *mExampleList = nullptr;
    QPushButton *mUploadButton = nullptr;
    QPushButton *mEraseOnlyButton = nullptr;
    QCheckBox *mUploadFullscreenBox = nullptr;
    QPlainTextEdit *mUploadTextEdit = nullptr;
};
