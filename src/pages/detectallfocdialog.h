#pragma once

#include "configparams.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QPair>
#include <QtWidgets/QDialog>

class BoardSession;
class DirSetup;
class QCheckBox;
class QDoubleSpinBox;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolBox;

// The wizard that detects every motor of a vehicle in one run: a motor size
// from pictured presets, the battery, the gearing and the wheel, one FOC
// detection on this controller and, if asked, on every one on its CAN bus,
// then each motor's direction.
class DetectAllFocDialog : public QDialog
{
    Q_OBJECT

public:
    struct MotorData
    {
        double maxPowerLoss = 0.0;
        double openloopErpm = 0.0;
        double sensorlessErpm = 0.0;
        int poles = 14;
    };

    DetectAllFocDialog(BoardSession *kelb, QWidget *parent = nullptr);
    ~DetectAllFocDialog() override;

    static int showDialog(BoardSession *kelb, QWidget *parent);

    bool isRunning() const { return !mCanClose; }

public slots:
    void reject() override;

private slots:
    void updateGearRatio();
    void on_nextMotorButton_clicked();
    void on_prevBattButton_clicked();
    void on_nextBattButton_clicked();
    void on_prevSetupButton_clicked();
    void on_prevDirButton_clicked();
    void on_directDriveBox_toggled(bool checked);
    void on_motorList_currentRowChanged(int currentRow);
    void on_runButton_clicked();
    void on_runNoCanButton_clicked();
    void on_closeButton_clicked();

private:
    void runDetection(bool detectCan);
    void setRunning(bool running);
    void stopMotors();

    BoardSession *mKelb;
    bool mCanClose = true;
    bool mRan = false;
    int mSavedMotorPulley = 1;
    int mSavedWheelPulley = 1;
    // The vehicle set-up as it was before the wizard touched it, put back
    // when the wizard closes without a run.
    QList<QPair<QString, ConfigParam>> mSetupBefore;

    QTabWidget *mTabWidget;
    QToolBox *mSimpleSetupBox;
    QListWidget *mMotorList;
    QCheckBox *mDirectDriveBox;
    QSpinBox *mPulleyMotorBox;
    QSpinBox *mPulleyWheelBox;
    QPushButton *mRunButton;
    QPushButton *mRunNoCanButton;
    QPushButton *mCloseButton;
    DirSetup *mDirSetup;
    QDoubleSpinBox *mMaxPowerLossBox;
    QDoubleSpinBox *mCurrentInMinBox;
    QDoubleSpinBox *mCurrentInMaxBox;
    QDoubleSpinBox *mOpenloopErpmBox;
    QDoubleSpinBox *mSensorlessErpmBox;
    QProgressBar *mProgressBar;
};

Q_DECLARE_METATYPE(DetectAllFocDialog::MotorData)
