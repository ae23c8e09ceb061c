#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class ParamTable;

// The settings of the DC motor type, one table of the group DC.
class PageDc : public QWidget
{
    Q_OBJECT

public:
    explicit PageDc(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

private:
    BoardSession *mKelb = nullptr;
    ParamTable *mParamTab;
};
