#pragma once

#include "datatypes.h"

#include <QtCore/QVector>
#include <QtWidgets/QWidget>

#include <functional>

class DeferredPlot;
class BoardSession;
class QCheckBox;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class RtDataText;

// Realtime values as they stream in: current and duty, temperatures, ERPM,
// FOC d/q values and the rotor position, each on its own tab, redrawn from
// bounded histories by a 20 ms timer.
class PageRtData : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxSamples = 500;
    static constexpr int kMaxPositions = 1500;

    explicit PageRtData(QWidget *parent = nullptr);

    // The realtime log file the log button opens and closes; the connection
    // object keeps it.
    struct RtLog
    {
        std::function<bool()> isOpen;
        std::function<bool(const QString &dir)> open;
        std::function<void()> close;
    };
    void setKelb(BoardSession *kelb, RtLog rtLog = {});

    // Milliseconds of a clock that never goes back; the page measures the gaps
    // between samples with it.
    void setClock(std::function<qint64()> clock);

    QTabWidget *tabWidget() const { return mTabWidget; }
    DeferredPlot *currentPlot() const { return mCurrentPlot; }
    DeferredPlot *tempPlot() const { return mTempPlot; }
    DeferredPlot *rpmPlot() const { return mRpmPlot; }
    DeferredPlot *focPlot() const { return mFocPlot; }
    DeferredPlot *posPlot() const { return mPosPlot; }
    QList<DeferredPlot *> plots() const;
    QProgressBar *posBar() const { return mPosBar; }
    QCheckBox *tempShowMosfetBox() const { return mTempShowMosfetBox; }
    QCheckBox *tempShowMotorBox() const { return mTempShowMotorBox; }
    QToolButton *autoscaleButton() const { return mAutoscaleButton; }
    QToolButton *zoomHButton() const { return mZoomHButton; }
    QToolButton *zoomVButton() const { return mZoomVButton; }
    QToolButton *rescaleButton() const { return mRescaleButton; }
    QToolButton *logRtButton() const { return mLogRtButton; }
    QPushButton *positionButton(const QString &objectName) const;
    RtDataText *rtText() const { return mRtText; }

    // The histories, oldest first: "time", the thirteen value names of the
    // record, and "position".
    QVector<double> history(const QString &name) const;

private slots:
    void timerSlot();
    void valuesReceived(MC_VALUES values, unsigned int mask);
    void rotorPosReceived(double pos);
    void on_zoomHButton_toggled(bool checked);
    void on_zoomVButton_toggled(bool checked);
    void on_rescaleButton_clicked();
    void on_tempShowMosfetBox_toggled(bool checked);
    void on_tempShowMotorBox_toggled(bool checked);
    void on_logRtButton_toggled(bool checked);

private:
    enum Series {
        TempMos,
        TempMos1,
        TempMos2,
        TempMos3,
        TempMotor,
        CurrentIn,
        CurrentMotor,
        Id,
        Iq,
        Duty,
        Rpm,
        Vd,
        Vq,
        SeriesCount
    };

    DeferredPlot *makePlot(QWidget *parent, const char *name);
    QPushButton *makePosButton(QWidget *parent, const char *name, const QString &text, const QString &tip,
                               disp_pos_mode mode);
    void applyZoom();
    void rebuildTempGraphs();

    BoardSession *mKelb = nullptr;
    RtLog mRtLog;
    QTimer *mTimer;
    std::function<qint64()> mClock;

    QVector<double> mSeconds;
    QVector<double> mSeries[SeriesCount];
    QVector<double> mPositions;
    double mRunTime = 0.0;
    qint64 mLastSampleMs = 0;
    bool mHaveLastSample = false;
    bool mValuesChanged = false;
    bool mPositionChanged = false;

    QTabWidget *mTabWidget;
    DeferredPlot *mCurrentPlot;
    DeferredPlot *mTempPlot;
    DeferredPlot *mRpmPlot;
    DeferredPlot *mFocPlot;
    DeferredPlot *mPosPlot;
    QCheckBox *mTempShowMosfetBox;
    QCheckBox *mTempShowMotorBox;
    QProgressBar *mPosBar;
    QToolButton *mAutoscaleButton;
    QToolButton *mZoomHButton;
    QToolButton *mZoomVButton;
    QToolButton *mRescaleButton;
    QToolButton *mLogRtButton;
    QList<QPushButton *> mPosButtons;
    RtDataText *mRtText;
};
