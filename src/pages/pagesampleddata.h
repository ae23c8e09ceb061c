/*
 * Declares a widget that keeps two captures apart, the one being received and the finished one
 * that is plotted and saved. Slots starting with on_ are connected by object name, so renaming one
 * without its widget breaks the link without a compile error. The other slots are connected in the
 * constructor or in setKelb.
 */
#pragma once

#include "sampledcapture.h"

#include <QtWidgets/QWidget>

class DeferredPlot;
class BoardSession;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QToolButton;
struct SampleRecord;

// Captures the controller's high-rate samples of the phase currents and
// voltages, asks again for the ones that did not arrive, and shows them over
// time, as spectra or through a current filter; captures go to and come from
// CSV files.
class PageSampledData : public QWidget
{
    Q_OBJECT

public:
    explicit PageSampledData(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);

    // The references point at live members, whose content changes with the next capture or loaded
    // file; copy it to keep it.
    const SampledCapture &capture() const { return mCapture; }
    const QVector<int> &rxIndex() const { return mRxIndex; }
    const SampledCapture &received() const { return mRx; }
    int samplesToGet() const { return mSamplesToGet; }
    QTimer *sampleGetTimer() const { return mSampleGetTimer; }

    DeferredPlot *currentPlot() const { return mCurrentPlot; }
    DeferredPlot *voltagePlot() const { return mVoltagePlot; }
    DeferredPlot *filterPlot() const { return mFilterPlot; }
    DeferredPlot *filterResponsePlot() const { return mFilterResponsePlot; }
    QProgressBar *progressBar() const { return mSampProgBar; }
    QSpinBox *samplesBox() const { return mSamplesBox; }
    QSpinBox *decimationBox() const { return mDecimationBox; }
    QSpinBox *fftFreqBox() const { return mFftFreqBox; }
    QSpinBox *tapBox() const { return mTapBox; }
    QComboBox *plotModeBox() const { return mPlotModeBox; }
    QComboBox *filterBox() const { return mFilterBox; }
    QCheckBox *compDelayBox() const { return mCompDelayBox; }
    QCheckBox *truncateBox() const { return mTruncateBox; }
    QPushButton *sampleButton(const QString &objectName) const;

private slots:
    void timerSlot();
    void sampleGetTimerSlot();
    void samplesReceived(QByteArray bytes);
    void replotAll();
    void on_sampleStopButton_clicked();
    void on_zoomHButton_toggled(bool checked);
    void on_zoomVButton_toggled(bool checked);
    void on_rescaleButton_clicked();
    void on_filterLogScaleBox_toggled(bool checked);
    void on_plotModeBox_currentIndexChanged(int index);
    void on_saveDataButton_clicked();
    void on_loadDataButton_clicked();

private:
    void startCapture(int mode, bool fullCapture);
    void resetReceiveBuffers();
    void updateZoom();
    void filterUpdate();
    void plotUpdate();
    void styleLegend(DeferredPlot *plot);
    void showError(const QString &title, const QString &text);

    // Null until setKelb is called. The page uses the session but does not delete it.
    BoardSession *mKelb = nullptr;
    QTimer *mTimer;
    QTimer *mSampleGetTimer;

    // The last complete or loaded capture.
    SampledCapture mCapture;
    SampledCapture mRx;
    // Runs parallel to the lists in mRx: a filled slot holds its own index, a gap holds -1.
    QVector<int> mRxIndex;
    // For indexed records this counts filled slots, so it can be smaller than the size of
    // mRxIndex.
    int mSamplesReceived = 0;
    // Timer ticks since the last indexed record or reset.
    int mGetRetries = 0;
    int mSamplesToGet = 0;
    bool mDoReplot = false;
    bool mDoRescale = false;
    bool mDoFilterReplot = false;

    // Written by filterUpdate and read by plotUpdate.
    QVector<double> mFilterTaps;
    int mLastFilterBits = 0;
    bool mLastFftMode = false;

    QStackedWidget *mCurrentStack;
    DeferredPlot *mCurrentPlot;
    DeferredPlot *mVoltagePlot;
    DeferredPlot *mFilterPlot;
    DeferredPlot *mFilterResponsePlot;
    // Both arrays are indexed by curve, in the order of the name lists in the constructor.
    QCheckBox *mShowCurrent[6];
    QCheckBox *mShowVoltage[6];
    QCheckBox *mFilterLogScaleBox;
    QCheckBox *mFilterScatterBox;
    QCheckBox *mCompDelayBox;
    QCheckBox *mHammingBox;
    QCheckBox *mTruncateBox;
    QCheckBox *mRawBox;
    QComboBox *mPlotModeBox;
    QComboBox *mFilterBox;
    QDoubleSpinBox *mFilterFreqBox;
    QSpinBox *mTapBox;
    QSpinBox *mFftFreqBox;
    QSpinBox *mSamplesBox;
    QSpinBox *mDecimationBox;
    QProgressBar *mSampProgBar;
    QToolButton *mZoomHButton;
    QToolButton *mZoomVButton;
    // The sampling buttons in table order, followed by the stop button.
    QList<QPushButton *> mSampleButtons;
};
