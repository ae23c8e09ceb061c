/*
 * Declares a page that takes IMU samples in through one slot and draws them from a timer slot,
 * with the history and a flag shared between the two.
 */
#pragma once

#include "datatypes.h"
#include "imuhistory.h"

#include <QtWidgets/QWidget>

class BoardView;
class DeferredPlot;
class BoardSession;
class QCheckBox;
class QTabWidget;
class QTimer;

// The controller's IMU live: attitude, acceleration, rotation rate and
// magnetic field over the last 500 samples, and the board's attitude.
class PageImu : public QWidget
{
    Q_OBJECT

public:
    explicit PageImu(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);

    ImuHistory &history() { return mHistory; }
    QTabWidget *tabWidget() const { return mTabWidget; }
    // The order is part of the contract: timerSlot multiplies a plot's index by three to find its
    // series, so moving an entry would put curves in the wrong plot.
    QList<DeferredPlot *> plots() const { return {mRpyPlot, mAccelPlot, mGyroPlot, mMagPlot}; }
    QCheckBox *useYawBox() const { return mUseYawBox; }
    BoardView *boardView() const { return mView; }

public slots:
    void valuesReceived(IMU_VALUES values, unsigned int mask);

private slots:
    void timerSlot();

private:
    BoardSession *mKelb = nullptr;
    QTimer *mTimer;
    ImuHistory mHistory;
    // Set by valuesReceived and cleared by timerSlot.
    bool mNewData = false;

    QTabWidget *mTabWidget;
    DeferredPlot *mRpyPlot;
    DeferredPlot *mAccelPlot;
    DeferredPlot *mGyroPlot;
    DeferredPlot *mMagPlot;
    QCheckBox *mUseYawBox;
    BoardView *mView;
};
