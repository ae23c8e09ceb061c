#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class ParamTable;

// The pedal-assist settings of the app configuration.
class PageAppPas : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppPas(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

private:
    BoardSession *mKelb = nullptr;
    ParamTable *mGeneralTab;
};
