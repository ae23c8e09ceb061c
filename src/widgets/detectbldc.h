#pragma once

#include "datatypes.h"

#include <QtWidgets/QWidget>

class BoardSession;
class QDoubleSpinBox;
class QGridLayout;
class QTextBrowser;

// Detection of the sensorless BLDC commutation figures (cycle integrator
// limit, BEMF coupling and the hall table when halls answer), applied to
// the local motor configuration on request; the embedding page or wizard
// writes them to the board.
class DetectBldc : public QWidget
{
    Q_OBJECT

public:
    explicit DetectBldc(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    BoardSession *kelb() const { return mKelb; }

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void bldcDetectReceived(bldc_detect param);
    void on_runButton_clicked();
    void on_applyButton_clicked();
    void on_helpButton_clicked();

private:
    BoardSession *mKelb = nullptr;
    bldc_detect mResult;
    bool mResultReceived = false;
    bool mRequested = false;
    QGridLayout *mGrid;
    QDoubleSpinBox *mCurrentBox;
    QDoubleSpinBox *mErpmBox;
    QDoubleSpinBox *mDutyBox;
    QTextBrowser *mResultBrowser;
};
