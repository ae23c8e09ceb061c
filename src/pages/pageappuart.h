#pragma once

#include <QtWidgets/QWidget>

class KelbInterface;
class ParamTable;

// The UART app's settings of the app configuration.
class PageAppUart : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppUart(QWidget *parent = nullptr);

    void setKelb(KelbInterface *kelb);
    void reloadParams();

private:
    KelbInterface *mKelb = nullptr;
    ParamTable *mGeneralTab;
};
