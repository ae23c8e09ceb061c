#pragma once

#include <QtWidgets/QWidget>

class KelbInterface;
class NrfPair;
class ParamTable;

// The NRF radio app's settings of the app configuration, above the pairing
// of an NRF remote.
class PageAppNrf : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppNrf(QWidget *parent = nullptr);

    void setKelb(KelbInterface *kelb);
    void reloadParams();

private:
    KelbInterface *mKelb = nullptr;
    ParamTable *mGeneralTab;
    NrfPair *mNrfPair;
};
