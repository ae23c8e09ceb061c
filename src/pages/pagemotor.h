#pragma once

#include "pagelayout.h"

#include <QtWidgets/QWidget>

class BatteryCalculator;
class DirSetup;
class BoardSession;

// The general motor settings: nine tabs of the motor configuration's group
// General, with the direction set-up and the battery calculator.
class PageMotor : public QWidget
{
    Q_OBJECT

public:
    explicit PageMotor(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

private:
    BoardSession *mKelb = nullptr;
    DirSetup *mDirSetup;
    BatteryCalculator *mBatteryCalc;
    QList<PageLayout::Table> mTables;
};
