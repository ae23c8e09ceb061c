#pragma once

#include "processsandbox.h"

#include <optional>

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtQuick/QQuickItem>

#include <atomic>
#include <memory>

class BoardCodeChannel;
class ProcessWatch;
class KelbInterface;
class QProcess;

// Shows code from a board or a package inside the program's scene. The code
// runs in a process of its own (BoardCodeWorker), walled in by the kernel,
// that draws its scene into memory this item allocates; this item draws
// straight from that memory and hands it the pointer, wheel, key and focus events, its
// size, pixel ratio and theme as messages. The process' packets go to the
// board on the link, and every packet the link gets goes to it.
//
// Whatever the process sends is read as hostile. A process that stops
// answering, ends, crashes, takes too much memory or processor time, or
// sends what it may not is ended with all it started; the item then says
// "Board Interface Stopped:" with the reason and offers to load it again.
class BoardCodeView : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString tabTitle READ tabTitle NOTIFY tabTitleChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString stopReason READ stopReason NOTIFY stopped)
    Q_PROPERTY(QVariantMap themeColors READ themeColors WRITE setThemeColors NOTIFY themeColorsChanged)

public:
    // folder: where the code keeps what it stores (its board's folder).
    BoardCodeView(KelbInterface *kelb, const QString &folder, QQuickItem *parent = nullptr);
    ~BoardCodeView() override;

    // Starts a process for text under the name given; false when no
    // process could be started (the reason is shown).
    bool load(const QString &text, const QString &name);
    // Loads the same code again in a new process.
    Q_INVOKABLE void reload();
    // The code was created in its process (loaded()), and has not stopped.
    bool loaded() const { return mLoaded; }
    bool running() const { return mProcess != nullptr; }
    QString tabTitle() const { return mTabTitle; }
    // Colours by name that the window it sits in draws with instead of the
    // program's (the simple interface's night), sent to the code's scene as
    // a dark theme whose ground and ink are those colours, and painted in
    // what this item draws itself; empty for the program's own.
    QVariantMap themeColors() const { return mThemeColors; }
    void setThemeColors(const QVariantMap &colors);
    // Why the code was stopped; empty while it runs.
    QString stopReason() const { return mStopReason; }
    // The process' id while it runs, else 0.
    qint64 processId() const;
    // Where the code keeps what it stores.
    QString folder() const { return mFolder; }
    // What the code's scene drew last, as it was when asked.
    QImage frame() const;
    // How many pictures came (for captures and tests that wait for one).
    int framesShown() const { return mFramesShown; }

    // The program the process runs (the program itself when unset).
    static void setProgram(const QString &path);
    static QString program();
    // How long the process may go without answering before it is ended.
    static constexpr int kAnswerLimitMs = 3000;
    // The status the program's entry ends a walled process with when the
    // library its code is in cannot be loaded (missing, or of another
    // build); the process has no channel yet to say so.
    static constexpr int kExitLibraryUnavailable = 3;
    // How long the process may take to start, go without answering or
    // answer late, and the window its processor time is counted over. The
    // program keeps these; a machine far slower than any a user runs it on
    // (one emulated instruction by instruction) is given longer ones by the
    // harness that runs it there.
    struct WatchTimes
    {
        int startMs = 20000;
        int answerMs = kAnswerLimitMs;
        int lateMs = 1000;
        int lateWindowMs = 10000;
        int cpuWindowMs = 2000;
    };
    static void setWatchTimes(const WatchTimes &times);
    static WatchTimes watchTimes();
    // The threads its process may run at once: what the scene, its engine
    // and the loaders need, with room to spare.
    static constexpr int kMaxThreads = ProcessSandbox::kMaxThreads;
    // The memory it may hold.
    static constexpr qint64 kMemoryLimitBytes = qint64(768) * 1024 * 1024;
    // The messages and their bytes its process may send in a second: what
    // it sends as fast as these allow costs the window's thread a few
    // hundredths of a core; its board's own traffic (a request or reply
    // each few ms, a picture each 5 ms, its log past its own caps) stays
    // well within them.
    static constexpr int kMaxMessagesPerSecond = 5000;
    static constexpr qint64 kMaxBytesPerSecond = qint64(4) * 1024 * 1024;
    // Views that owe the window a picture: their code has not drawn its
    // first one (nor stopped) yet, the one shown is of a size the view no
    // longer has, or the scene is still drawing what its last picture
    // started (a canvas painted only once laid out). A capture waits for
    // them.
    static int picturesOwed();
    // What a capture that waited its while says of the views that still owe
    // a picture; empty when none does.
    static QString picturesOwedSentence();

    // The clock (milliseconds) the counts of a second and the spacing of
    // message boxes go by; nullptr puts the steady clock back.
    static void setClock(qint64 (*now)());

signals:
    void tabTitleChanged();
    void themeColorsChanged();
    void loadedChanged();
    // The code was created in its process and runs.
    void loadedInProcess();
    // The code stopped and its process is gone; reason as shown.
    void stopped(const QString &reason);
    void frameShown();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool start();
    void stop(const QString &reason);
    void endProcess();
    void brokeOff();
    void processEnded();
    void onMessage(quint8 kind, const QByteArray &payload);
    void onReady();
    void sendSurface();
    void sendTheme();
    // A colour by name as the window it sits in draws it.
    QColor color(const QString &name) const;
    void sendLink(int event, bool rx = false, bool limited = false);
    void sendConfigs();
    void sendConfig(int which);
    void sendMouse(QMouseEvent *event);
    void watch();
    qint64 waitedForAnswerMs(qint64 now, int watchesToCome) const;
    void showFrame();
    void followWindow(QQuickWindow *shownIn);
    void windowDrew();
    // What is shown once the code stopped, drawn at the size given.
    QImage stoppedPicture(QSize pixels, double dpr) const;
    void rollRateWindow();
    // A box the board's code asked for, as the window shows it.
    struct Box
    {
        QString title;
        QString text;
        bool good = false;
    };
    void reportDroppedDialogs();
    void reportDroppedLogLines();
    // A line for the program's log, form holding it as %1, within the log's
    // bounds of a second.
    void writeLog(quint8 level, const QString &form, const QString &shown);
    void readErrors();
    void offerBox(const Box &box);
    void showHeldBox();
    void boxClosed();
    void send(quint8 kind, const QByteArray &payload);
    QRectF reloadButton() const;

    QPointer<KelbInterface> mKelb;
    QString mFolder;
    QString mText;
    QString mName;
    QProcess *mProcess = nullptr;
    BoardCodeChannel *mChannel = nullptr;
    bool mReady = false;
    bool mLoaded = false;
    bool mWaitingFirstFrame = false;
    // The memory's serial the shown picture was drawn for.
    quint32 mShownSerial = 0;
    // The process said the shown picture is its scene as it stands: no
    // further picture is on its way.
    bool mAtRest = false;
    QString mTabTitle;
    QString mStopReason;
    // The picture shown: the process's memory itself, never a copy. Its
    // mapping lasts as long as the last image over it (the scene may still
    // hold one while a new memory is handed over).
    QImage mFrame;
    double mFrameDpr = 1.0;
    int mFramesShown = 0;
    // A picture came that the window has not drawn yet: the process is told
    // it was taken once it was, and draws nothing into the memory before.
    bool mFrameWaiting = false;
    // The scene was handed the waiting picture (set while the item's thread
    // waits for the scene, read once the window drew).
    std::atomic<bool> mSceneHasFrame{false};
    QMetaObject::Connection mDrewConnection;
    // The stopped item's own picture, kept while its size and text stay.
    mutable QImage mStoppedPicture;

    // The memory the process draws in: this side maps it to read only.
    struct Shared
    {
        quint32 serial = 0;
        QSize pixels;
        int stride = 0;
        QImage image;
    };
    Shared mShared;
    quint32 mNextSerial = 0;
    QTimer mSurfaceTimer;

    QTimer mWatchTimer;
    // The channel closed while the process still ran: why, and the wait for
    // its end.
    QString mBrokeOff;
    QTimer mEndWait;
    QElapsedTimer mStarted;
    // Which process the watch's word is for: one that ended meanwhile is
    // not judged by it.
    quint32 mWatchRound = 0;
    std::unique_ptr<ProcessWatch> mProcessWatch;
    // The process as the kernel's handle names it (-1 without one); its
    // watch halts and ends it by a copy of its own.
    int mPidFd = -1;
    // The process's memory count in its /proc folder, kept open while it
    // runs (-1 until first read).
    int mProcStatmFd = -1;
    // The question it has not answered yet: when it was asked (-1: none),
    // on the clock the bounds per second run on, and how many watches have
    // come since. Waited is the lesser of the two, so that neither a clock
    // that jumps (a test's) nor a machine too busy to run the watches on
    // time counts as the process's silence.
    qint64 mAskedAt = -1;
    int mWatchesSinceAsked = 0;
    QList<qint64> mLateAnswers;
    quint32 mPingSeq = 0;
    // The process' processor time against the clock, over a window.
    QElapsedTimer mCpuWindow;
    qint64 mWantedAtWindowNs = -1;
    int mBusyWindows = 0;
    // What came in the last second.
    qint64 mRateWindowAt = 0;
    qint64 mDialogShownAt = -1;
    // Boxes not shown, by the rule that held them back: more than one a
    // second, or replaced while waiting out the time after a close.
    int mDialogsDropped = 0;
    int mBoxesReplaced = 0;
    // The user's closing of this code's boxes: the next box waits a while
    // after one, and once a few were closed within a minute the boxes go
    // to the log only.
    std::optional<Box> mHeldBox;
    bool mBoxOpen = false;
    bool mBoxesToLog = false;
    QList<qint64> mBoxesClosed;
    int mMessagesInWindow = 0;
    int mLogLinesInWindow = 0;
    qint64 mLogBytesInWindow = 0;
    int mLogLinesDropped = 0;
    // What came on its standard error after the last whole line.
    QByteArray mErrorsHeld;
    int mFramesInWindow = 0;
    qint64 mBytesInWindow = 0;
    QList<QMetaObject::Connection> mKelbConnections;
    bool mThemeSent = false;
    QHash<QString, QRgb> mColorsSent;
    QVariantMap mThemeColors;
};
