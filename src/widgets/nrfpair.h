#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class QPushButton;

// Stands in for the NRF remote pairing widget until motor detection and
// input calibration land: it keeps the connection object and says, when
// asked to pair, that pairing is not part of this build.
class NrfPair : public QWidget
{
    Q_OBJECT

public:
    explicit NrfPair(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    BoardSession *kelb() const { return mKelb; }

public slots:
    void startPairing();

private:
    BoardSession *mKelb = nullptr;
};
