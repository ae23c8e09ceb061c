#pragma once

#include <QtWidgets/QWidget>

class KelbInterface;
class ParamTable;

// The settings of the DC motor type, one table of the group DC.
class PageDc : public QWidget
{
    Q_OBJECT

public:
    explicit PageDc(QWidget *parent = nullptr);

    void setKelb(KelbInterface *kelb);
    void reloadParams();

private:
    KelbInterface *mKelb = nullptr;
    ParamTable *mParamTab;
};
