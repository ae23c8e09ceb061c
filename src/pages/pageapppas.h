#pragma once

#include <QtWidgets/QWidget>

class KelbInterface;
class ParamTable;

// The pedal-assist settings of the app configuration.
class PageAppPas : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppPas(QWidget *parent = nullptr);

    void setKelb(KelbInterface *kelb);
    void reloadParams();

private:
    KelbInterface *mKelb = nullptr;
    ParamTable *mGeneralTab;
};
