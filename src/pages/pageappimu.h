#pragma once

#include "datatypes.h"
#include "imuhistory.h"

#include <QtWidgets/QWidget>

class BoardView;
class DeferredPlot;
class BoardSession;
class ParamTable;
class QCheckBox;
class QTabWidget;
class QTimer;

// The IMU settings of the app configuration beside live attitude,
// acceleration and rotation-rate plots and the board's attitude, so that the
// effect of a setting shows while it is edited.
class PageAppImu : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppImu(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

    ImuHistory &history() { return mHistory; }
    ParamTable *tableWidget() const { return mTable; }
    QTabWidget *tabWidget() const { return mTabWidget; }
    QList<DeferredPlot *> plots() const { return {mRpyPlot, mAccelPlot, mGyroPlot}; }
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
    bool mNewData = false;

    ParamTable *mTable;
    QTabWidget *mTabWidget;
    DeferredPlot *mRpyPlot;
    DeferredPlot *mAccelPlot;
    DeferredPlot *mGyroPlot;
    QCheckBox *mUseYawBox;
    BoardView *mView;
};
