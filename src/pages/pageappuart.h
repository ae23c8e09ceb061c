#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class ParamTable;

// The UART app's settings of the app configuration.
class PageAppUart : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppUart(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

private:
    BoardSession *mKelb = nullptr;
    ParamTable *mGeneralTab;
};
