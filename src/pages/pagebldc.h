#pragma once

#include "pagelayout.h"

#include <QtWidgets/QWidget>

class DetectBldc;
class KelbInterface;

// The settings of the BLDC motor type: four tabs of the group BLDC and the
// BLDC detection tool below them.
class PageBldc : public QWidget
{
    Q_OBJECT

public:
    explicit PageBldc(QWidget *parent = nullptr);

    void setKelb(KelbInterface *kelb);
    void reloadParams();

private:
    KelbInterface *mKelb = nullptr;
    DetectBldc *mDetectBldc;
    QList<PageLayout::Table> mTables;
};
