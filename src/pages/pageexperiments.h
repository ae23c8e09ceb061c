#pragma once

#include "experimentsamples.h"
#include "serialportlister.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class BoardSession;
class DeferredPlot;
class ExperimentSweep;
class PlotEnvelope;
class PowerMeterLink;
class QCheckBox;
class QComboBox;
class QCPAxis;
class QCPGraph;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;

// Drives the connected motor through a duty, current or ERPM sweep while its
// realtime values are recorded and plotted, with an external power meter's
// supply readings in place of the controller's; recordings go to and from
// CSV files, a second one is overlaid for comparison, and the plot exports
// as PDF or PNG.
class PageExperiments : public QWidget
{
    Q_OBJECT

public:
    explicit PageExperiments(QWidget *parent = nullptr);
    ~PageExperiments() override;

    void setKelb(BoardSession *kelb);
    // Where the meter's port list comes from (the system's by default).
    void setSerialPortLister(SerialPortLister::Source source);

    ExperimentSweep *sweep() const { return mSweep; }
    PowerMeterLink *meter() const { return mMeter; }
    DeferredPlot *plot() const { return mPlot; }
    const ExperimentSamples &samples() const;
    const ExperimentSamples &comparison() const { return mCompSamples; }

    // Rebuilds every graph from the two recordings; pens are one pixel wide
    // on screen and 1 wide for a file.
    void updatePlot(bool forExport);

    // The factor a series whose largest magnitude is maxAbs is divided by to
    // stay at most limit (1 when it already does).
    static double scaleFactor(double maxAbs, double limit);

public slots:
    void on_stopButton_clicked();

private slots:
    void on_rescaleButton_clicked();
    void on_openButton_clicked();
    void on_saveCsvButton_clicked();
    void on_savePdfButton_clicked();
    void on_savePngButton_clicked();
    void on_victronRefreshButton_clicked();
    void on_victronConnectButton_clicked();
    void on_victronDisconnectButton_clicked();
    void on_openCompButton_clicked();
    void on_compCloseButton_clicked();

private:
    // One graph kind of the table, for both recordings.
    struct GraphKind
    {
        QToolButton *show = nullptr;
        QToolButton *showComp = nullptr;
        const char *colorKey = nullptr;
        const char *suffix = nullptr;
        QList<double> ExperimentSamples::*series = nullptr;
        bool scaled = false;
        bool rightAxis = false;
    };
    // A graph of the recording that grows as samples arrive.
    struct LiveGraph
    {
        QCPGraph *graph = nullptr;
        PlotEnvelope *envelope = nullptr;
        QList<double> ExperimentSamples::*series = nullptr;
        double factor = 1.0;
        double maxAbs = 0.0;
        bool scaled = false;
        bool rightAxis = false;
    };
    struct Bounds
    {
        bool any = false;
        double lo = 0.0;
        double hi = 0.0;
        void add(double v);
    };

    void buildForm();
    void applyIcons();
    void pushSettings();
    void applyZoom();
    void sampleAdded();
    void scheduleReplot();
    void applyAutoscale();
    void fitAxesToBounds();
    void addGraphs(const ExperimentSamples &s, bool comparison, bool forExport);
    bool loadCsv(const QString &caption, ExperimentSamples &into, bool keepOnNoRows);
    bool writeWhole(const QString &path, const QByteArray &data, const QString &title);
    QString askSavePath(const QString &caption, const QString &filter, const QString &ending);
    void exportPlot(bool pdf);

    ExperimentSweep *mSweep;
    PowerMeterLink *mMeter;
    ExperimentSamples mCompSamples;
    QList<GraphKind> mKinds;
    QList<LiveGraph> mLive;
    // What each shown graph draws of its series; none while exporting.
    std::vector<std::unique_ptr<PlotEnvelope>> mEnvelopes;
    qsizetype mPlottedRows = 0;
    Bounds mKeyBounds;
    Bounds mLeftBounds;
    Bounds mRightBounds;
    QTimer *mReplotTimer;
    QElapsedTimer mFrameClock;

    QTabWidget *mTabs;
    QDoubleSpinBox *mDutyFrom, *mDutyTo, *mDutyStep, *mDutyTime;
    QDoubleSpinBox *mCurrentFrom, *mCurrentTo, *mCurrentStep, *mCurrentTime;
    QDoubleSpinBox *mRpmFrom, *mRpmTo, *mRpmEnd, *mRpmStep, *mRpmTime;
    QCheckBox *mKeepRpm;
    QPushButton *mDutyRun, *mCurrentRun, *mRpmRun;
    QSpinBox *mSampleInterval;
    QLineEdit *mTitleEdit, *mCompAEdit, *mCompBEdit;
    DeferredPlot *mPlot;
    QFrame *mButtonFrame, *mCompareButtons;
    QToolButton *mAutoscale, *mZoomH, *mZoomV, *mRescale, *mCompClose;
    QComboBox *mPortBox;
    QPushButton *mRefresh, *mConnect, *mDisconnect;
    QLabel *mExtVoltage, *mExtCurrent;
    QProgressBar *mProgress;
    QPushButton *mStop, *mOpen, *mOpenComp, *mSaveCsv, *mSavePdf, *mSavePng;
    QSpinBox *mSaveWidth, *mSaveHeight;
};
