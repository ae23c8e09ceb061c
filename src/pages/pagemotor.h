#pragma once

#include "pagelayout.h"

#include <QtWidgets/QWidget>

class BatteryCalculator;
class DirSetup;
class KelbInterface;

// The general motor settings: nine tabs of the motor configuration's group
// General, with the direction set-up and the battery calculator.
class PageMotor : public QWidget
{
    Q_OBJECT

public:
    explicit PageMotor(QWidget *parent = nullptr);

    void setKelb(KelbInterface *kelb);
    void reloadParams();

private:
    KelbInterface *mKelb = nullptr;
    DirSetup *mDirSetup;
    BatteryCalculator *mBatteryCalc;
    QList<PageLayout::Table> mTables;
};
