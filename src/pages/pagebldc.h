#pragma once

#include "pagelayout.h"

#include <QtWidgets/QWidget>

class DetectBldc;
class BoardSession;

// The settings of the BLDC motor type: four tabs of the group BLDC and the
// BLDC detection tool below them.
class PageBldc : public QWidget
{
    Q_OBJECT

public:
    explicit PageBldc(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

private:
    BoardSession *mKelb = nullptr;
    DetectBldc *mDetectBldc;
    QList<PageLayout::Table> mTables;
};
