#pragma once

#include "datatypes.h"

#include <QtWidgets/QWidget>

class BoardSession;
class QComboBox;
class QDoubleSpinBox;

// Has the board detect the encoder's offset, ratio and direction while it
// turns the motor slowly, and copies the shown result into the local motor
// configuration on request.
class DetectFocEncoder : public QWidget
{
    Q_OBJECT

public:
    explicit DetectFocEncoder(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    BoardSession *kelb() const { return mKelb; }

private slots:
    void encoderParamReceived(ENCODER_DETECT_RES res);
    void on_helpButton_clicked();
    void on_startButton_clicked();
    void on_applyButton_clicked();

private:
    BoardSession *mKelb = nullptr;
    QDoubleSpinBox *mCurrentBox;
    QDoubleSpinBox *mOffsetBox;
    QDoubleSpinBox *mRatioBox;
    QComboBox *mInvertedBox;
};
