#pragma once

#include "datatypes.h"
#include "loganalysisdata.h"
#include "logstream.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class BoardSession;
class BoardView;
class DeferredPlot;
class DisplayPercentage;
class LocPoint;
class MapWidget;
class QCheckBox;
class QCPCurve;
class QCPItemText;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QMouseEvent;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QToolButton;
class QWheelEvent;
class SuperSlider;

// The desktop page on which a ride log is analysed: its track on a tile map,
// the chosen fields on a time plot with a cursor, a span slider, the fields
// and their values, statistics, the board's attitude, the log sources (board
// card, local folders, the connection's realtime log, a live stream) and the
// exports.
class PageLogAnalysis : public QWidget
{
    Q_OBJECT

public:
    // The samples of the connection's realtime log.
    using RtLogSamples = std::function<QList<LOG_DATA>()>;

    explicit PageLogAnalysis(QWidget *parent = nullptr);
    ~PageLogAnalysis() override;

    void setKelb(BoardSession *kelb);
    void setRealtimeLog(RtLogSamples samples);
    // Opens a local log file and plots the named series. False, with the
    // reason in *error, for a file that is missing, empty or holds no log,
    // and for a series name that no field of the log has.
    bool openLogFile(const QString &path, const QStringList &series, QString *error = nullptr);
    // Writes the whole loaded log as CSV (".csv" added when missing).
    bool saveCsvTo(QString path);

    const LogAnalysisData &log() const { return mLog; }
    const LogStream &stream() const { return mStream; }
    MapWidget *map() const { return mMap; }
    DeferredPlot *plot() const { return mPlot; }
    BoardView *boardView() const { return mBoardView; }
    double cursorTime() const { return mCursorTime; }
    QString deviceDir() const { return mDeviceDir; }
    QTimer *streamTimer() const { return mStreamTimer; }
    int viewRefreshes() const { return mViewRefreshes; }

    // The tile-cache folder of a custom tile URL, below the data folder.
    static QString customTileFolder(const QString &url);
    // "%1 KB/s, %2" of a transfer; no remaining time without a usable rate.
    static QString transferText(qint64 progress, qint64 total, double bytesPerSec);
    // The stream timer's period for a sample rate; 0 when no timer can run.
    static int streamPeriodMs(double rateHz);

    // The stream tick: commits a row and, at most every 100 ms, shows it.
    void streamTick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_openCsvButton_clicked();
    void on_openCurrentButton_clicked();
    void on_gridBox_toggled(bool checked);
    void on_tilesCustomButton_toggled(bool checked);
    void on_tilesOsmButton_toggled(bool checked);
    void on_tilesNoneButton_toggled(bool checked);
    void on_saveMapPdfButton_clicked();
    void on_saveMapPngButton_clicked();
    void on_savePlotPdfButton_clicked();
    void on_savePlotPngButton_clicked();
    void on_centerButton_clicked();
    void on_logListOpenButton_clicked();
    void on_logListRefreshButton_clicked();
    void on_logListUpButton_clicked();
    void on_logTable_cellDoubleClicked(int row, int column);
    void on_kelbLogListRefreshButton_clicked();
    void on_kelbLogListOpenButton_clicked();
    void on_kelbUpButton_clicked();
    void on_kelbLogCancelButton_clicked();
    void on_kelbLogTable_cellDoubleClicked(int row, int column);
    void on_kelbSaveAsButton_clicked();
    void on_kelbLogDeleteButton_clicked();
    void on_saveCsvButton_clicked();
    void on_logLocalOpenButton_clicked();
    void on_logLocalRefreshButton_clicked();
    void on_logLocalTable_cellDoubleClicked(int row, int column);
    void on_logLocalDeleteButton_clicked();
    void on_showLegendBox_toggled(bool checked);

private:
    // Form.
    void buildForm();
    QWidget *buildMapArea();
    QWidget *buildSourceTab();
    QWidget *buildDataTab();
    QWidget *buildExportTab();
    void setThemeIcons();

    // Frame.
    void updateTileSource();
    void gateTiles();
    void plotMouse(QMouseEvent *event);
    void plotWheel(QWheelEvent *event);
    void spanRefresh();
    void playbackTick();
    void mapPointClicked(const LocPoint &point);

    // Field and series tables.
    void openRealtimeLog(const QList<LOG_DATA> &samples);
    // Shows a realtime log that read() fills in (with the page's reference
    // and filter set), once it has rows; the page's log is kept otherwise.
    // Reads beside the shown log and shows what was read; with *refused set
    // by the read, nothing is shown or said (the caller says why). A log
    // read from a file is headed by title; the connection's own, "Realtime".
    void showRealtimeLog(const std::function<void(LogAnalysisData &)> &read, bool reportCount,
                         const bool *refused = nullptr, const QString &title = QString());
    // The page as before any log: after a log was refused while it was read
    // into the page's own rows.
    void showNoLog();
    void storeSelection();
    void restoreSelection();
    void addDataTableRow(const QString &name, bool plottable, double scaleStep, double scaleMax);
    // A field row's scale box and plot button, made when the row is first
    // in view or first used.
    void ensureRowWidgets(int row);
    void makeVisibleRowWidgets();
    void updateSeriesTable();
    void fillTables(bool fitMap);
    void dataItemChanged(QTableWidgetItem *item);
    void plotButtonClicked(int row);
    QWidget *buildAxisPill(int fieldRow);

    // Live stream and GNSS.
    void loadStream();
    void streamStart(int fieldNum, double rateHz, bool appendTime);
    void streamStop();
    void showStreamRows();
    bool appendStreamRows();
    void noteStreamInLog();
    void gnssPollTick();
    void gnssReceived(const GNSS_DATA &val);

    // Graphs, cursor and statistics.
    // grown: the log only gained rows at its end since the last refresh.
    void refreshSpan(bool fitMap, bool grown = false);
    void plotSeries();
    // How many series of `points` points each fit beside the log shown
    // within what a log of its size may cost; -1 when its size is unknown.
    qsizetype seriesThatFit(qsizetype points) const;
    // Tells, once each time more are left out, that only `plotted` of the
    // `chosen` series are plotted.
    void noteSeriesLeftOut(qsizetype plotted, qsizetype chosen, qsizetype points);
    void updateStatistics();
    void showCursorAt(double t);
    void refreshSeriesTable();
    QIcon axisSideIcon(bool right) const;
    void refreshDerivedColumns();
    void applyReferenceAndFilter();
    void applyReferenceAndFilter(LogAnalysisData &log) const;

    // Sources.
    void loadLogData(const QString &title, const QByteArray &data);
    // The same step for a local file, read in pieces; false when it cannot
    // be opened or is too large, with the reason in `error` or, without
    // one, told to the user.
    bool loadLogFile(const QString &title, const QString &path, QString *error = nullptr);
    // After a text was read as a log of the engine's format: shows the rows,
    // or says it is no log; false when the text is a realtime log instead.
    bool showCsvResult(int res);
    void refreshFolderList();
    void refreshLocalList();
    void showMessage(const QString &title, const QString &text);
    bool boardReady(const QString &action);
    void setTransferButtonsEnabled(bool enabled);
    void transferProgress(qint64 prog, qint64 tot, double percentage, double bytesPerSec);
    bool readCardFileTo(const QString &boardPath, const QString &localPath);
    QString localLogFolder() const;

    // Form widgets, named as the object names say.
    QLabel *currentLog = nullptr;
    QSplitter *mapSplitter = nullptr;
    QSplitter *statSplitter = nullptr;
    QSplitter *dataSplitter = nullptr;
    MapWidget *mMap = nullptr;
    QCheckBox *gridBox = nullptr;
    QCheckBox *followBox = nullptr;
    QCheckBox *autoZoomBox = nullptr;
    QCheckBox *pollGnssBox = nullptr;
    QCheckBox *updateRtBox = nullptr;
    QRadioButton *tilesOsmButton = nullptr;
    QRadioButton *tilesCustomButton = nullptr;
    QRadioButton *tilesNoneButton = nullptr;
    QGroupBox *filterOutlierBox = nullptr;
    QDoubleSpinBox *filterhAccBox = nullptr;
    QDoubleSpinBox *filterdMaxBox = nullptr;
    QPushButton *centerButton = nullptr;
    QPushButton *playButton = nullptr;
    DeferredPlot *mPlot = nullptr;
    QTabWidget *tabWidget = nullptr;
    QTabWidget *browseTabWidget = nullptr;
    QWidget *kelbLogTab = nullptr;
    QTableWidget *kelbLogTable = nullptr;
    DisplayPercentage *kelbDisplay = nullptr;
    QPushButton *kelbLogCancelButton = nullptr;
    QPushButton *kelbSaveAsButton = nullptr;
    QPushButton *kelbLogDeleteButton = nullptr;
    QPushButton *kelbLogListOpenButton = nullptr;
    QPushButton *kelbLogListRefreshButton = nullptr;
    QPushButton *kelbUpButton = nullptr;
    QTableWidget *logTable = nullptr;
    QLabel *pathLabel = nullptr;
    QPushButton *openCsvButton = nullptr;
    QPushButton *logListOpenButton = nullptr;
    QPushButton *logListRefreshButton = nullptr;
    QPushButton *logListUpButton = nullptr;
    QPushButton *openCurrentButton = nullptr;
    QTableWidget *logLocalTable = nullptr;
    QPushButton *logLocalDeleteButton = nullptr;
    QPushButton *logLocalOpenButton = nullptr;
    QPushButton *logLocalRefreshButton = nullptr;
    QScrollArea *seriesScroll = nullptr;
    QTableWidget *selectedDataItems = nullptr;
    QTableWidget *dataTable = nullptr;
    QTableWidget *statTable = nullptr;
    QSpinBox *saveHeightBox = nullptr;
    QSpinBox *saveWidthBox = nullptr;
    QPushButton *saveMapPdfButton = nullptr;
    QPushButton *saveMapPngButton = nullptr;
    QPushButton *savePlotPdfButton = nullptr;
    QPushButton *savePlotPngButton = nullptr;
    QCheckBox *showLegendBox = nullptr;
    QPushButton *saveCsvButton = nullptr;
    SuperSlider *spanSlider = nullptr;
    QWidget *imuTab = nullptr;

    QPointer<BoardSession> mKelb;
    RtLogSamples mRtSamples;
    QCPCurve *mCursorLine = nullptr;
    // What an empty plot tells the user to do to fill it.
    QCPItemText *mPlotHint = nullptr;
    void updatePlotHint();
    BoardView *mBoardView = nullptr;
    QCheckBox *mUseYawBox = nullptr;
    QTimer *mPlayTimer = nullptr;
    double mCursorTime = 0.0;
    QTimer *mGnssTimer = nullptr;
    QString mDeviceDir;
    int mLastGnssTime = 0;
    QString mLastCsvPath;
    QString mLastSaveAsPath;
    LogAnalysisData mLog;
    LogStream mStream;
    QTimer *mStreamTimer = nullptr;
    QTimer *mStreamViewTimer = nullptr;
    QElapsedTimer mStreamShown;
    int mViewRefreshes = 0;
    // The stream's rows and fields the log holds with its derived columns
    // since the last redraw; -1 when the log holds something else.
    qsizetype mStreamRowsInLog = -1;
    QList<LOG_HEADER> mStreamFieldsInLog;
    // While a log is opened with named series, the series its tables get.
    std::optional<QStringList> mSeriesToShow;
    // The size of the file or text the log shown was read from, -1 for a
    // log from elsewhere (the connection's own, the live stream).
    qint64 mLogBytes = -1;
    qsizetype mSeriesLeftOut = 0;
    // What openLogFile tells instead of asking.
    QString mSeriesNote;
    int mTableFills = 0;
    // What each field row's widgets are made with, and whether they are.
    struct FieldRowWidgets
    {
        bool plottable = false;
        double scaleStep = 1.0;
        double scaleMax = 1.0;
        bool made = false;
    };
    QList<FieldRowWidgets> mFieldRowWidgets;
    QStringList mSelectedNames;
    QStringList mY1Names;
    QStringList mY2Names;
    int mScrollPos = 0;
    QHash<int, QColor> mGraphColors;
};
