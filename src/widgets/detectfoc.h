#pragma once

#include "datatypes.h"

#include <QtWidgets/QWidget>

class BoardSession;
class QComboBox;
class QDoubleSpinBox;

// Measures a motor for field-oriented control (R and L, then the flux
// linkage), works out the current-loop gains and the observer gain, and
// copies them into the local motor configuration; the embedding page or
// wizard writes them to the board. The values live in the boxes, so each
// box's range and decimals bound what is used and written.
class DetectFoc : public QWidget
{
    Q_OBJECT

public:
    explicit DetectFoc(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    BoardSession *kelb() const { return mKelb; }

    bool resultApplied() const { return mApplied; }
    bool valuesValid() const { return mAllValuesOk; }

private slots:
    void motorRLReceived(double r, double l, double ld_lq_diff);
    void motorLinkageReceived(double flux_linkage);
    void encoderParamReceived(ENCODER_DETECT_RES res);
    void paramChangedDouble(QObject *src, QString name, double newParam);
    void on_rlButton_clicked();
    void on_lambdaButton_clicked();
    void on_helpButton_clicked();
    void on_applyAllButton_clicked();
    void on_calcKpKiButton_clicked();
    void on_calcGainButton_clicked();
    void on_calcApplyLocalButton_clicked();
    void on_encApplyButton_clicked();

private:
    void updateBoxStyles();
    bool linkOpen();
    bool askBeforeMotorRuns(const QString &title, const QString &text);
    void applyEncoder();
    double motorTemperatureNow();

    BoardSession *mKelb = nullptr;
    bool mCalcOk = false;
    bool mAllValuesOk = false;
    bool mApplied = false;
    bool mAwaitingResult = false;
    double mMotorTempAtMeasurement = -100.0;
    bool mEncoderValuesOk = false;

    QDoubleSpinBox *mCurrentBox;
    QDoubleSpinBox *mDutyBox;
    QDoubleSpinBox *mErpmBox;
    QDoubleSpinBox *mResistanceBox;
    QDoubleSpinBox *mInductanceBox;
    QDoubleSpinBox *mInductanceDiffBox;
    QDoubleSpinBox *mLambdaBox;
    QDoubleSpinBox *mTcBox;
    QDoubleSpinBox *mKpBox;
    QDoubleSpinBox *mKiBox;
    QDoubleSpinBox *mObsGainBox;
    QDoubleSpinBox *mEncOffsetBox;
    QDoubleSpinBox *mEncRatioBox;
    QComboBox *mEncInvertedBox;
};
