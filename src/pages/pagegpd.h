#pragma once

#include <QtWidgets/QWidget>

class KelbInterface;
class ParamTable;

// The settings of the GPD motor type, one table of the group GPD, which only
// definitions of older firmware carry.
class PageGPD : public QWidget
{
    Q_OBJECT

public:
    explicit PageGPD(QWidget *parent = nullptr);

    void setKelb(KelbInterface *kelb);
    void reloadParams();

private:
    KelbInterface *mKelb = nullptr;
    ParamTable *mParamTab;
};
