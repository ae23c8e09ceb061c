#pragma once

#include <QtWidgets/QWidget>

class DisplayPercentage;
class BoardSession;
class QCheckBox;
class QDoubleSpinBox;

// Live measurement of the voltage ranges of the two ADC inputs (a throttle on
// CH1, a brake or second throttle on CH2), applied to the ADC settings of the
// app configuration.
class AdcMap : public QWidget
{
    Q_OBJECT

public:
    explicit AdcMap(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);

private slots:
    void decodedAdcReceived(double value, double voltage, double value2, double voltage2);
    void on_dualBox_toggled(bool checked);
    void on_resetButton_clicked();
    void on_applyButton_clicked();
    void on_helpButton_clicked();

private:
    BoardSession *mKelb = nullptr;
    bool mResetPending = true;
    QDoubleSpinBox *mMinCh1Box;
    QDoubleSpinBox *mMaxCh1Box;
    QDoubleSpinBox *mCenterCh1Box;
    QDoubleSpinBox *mMinCh2Box;
    QDoubleSpinBox *mMaxCh2Box;
    QCheckBox *mDualBox;
    DisplayPercentage *mDisplayCh1;
    DisplayPercentage *mDisplayCh2;
};
