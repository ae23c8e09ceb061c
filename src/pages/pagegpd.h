#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class ParamTable;

// The settings of the GPD motor type, one table of the group GPD, which only
// definitions of older firmware carry.
class PageGPD : public QWidget
{
    Q_OBJECT

public:
    explicit PageGPD(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

private:
    BoardSession *mKelb = nullptr;
    ParamTable *mParamTab;
};
