#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class NrfPair;
class ParamTable;

// The NRF radio app's settings of the app configuration, above the pairing
// of an NRF remote.
class PageAppNrf : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppNrf(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

private:
    BoardSession *mKelb = nullptr;
    ParamTable *mGeneralTab;
    NrfPair *mNrfPair;
};
