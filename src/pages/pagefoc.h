#pragma once

#include "pagelayout.h"

#include <QtWidgets/QWidget>

class DetectFoc;
class DetectFocEncoder;
class DetectFocHall;
class BoardSession;
class QPushButton;

// The field-oriented-control settings: ten tabs of the group FOC, the three
// FOC detection tools, the open-loop presets and the offset measurement.
class PageFoc : public QWidget
{
    Q_OBJECT

public:
    explicit PageFoc(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

private slots:
    void on_openloopOldButton_clicked();
    void on_openloopGenericButton_clicked();
    void on_openloopFastStartButton_clicked();
    void on_openloopPropellerButton_clicked();
    void on_openloopHeavyInertialButton_clicked();
    void on_offsetMeasureButton_clicked();

private:
    void applyPreset(double rpm, double rpmLow, double hyst, double time, double timeLock, double timeRamp);

    BoardSession *mKelb = nullptr;
    DetectFoc *mDetectFoc;
    DetectFocHall *mDetectFocHall;
    DetectFocEncoder *mDetectFocEncoder;
    QPushButton *mOffsetMeasureButton;
    QList<PageLayout::Table> mTables;
};
