#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTimer;

// Puts the board into NRF pairing mode for the chosen time, counts the
// time left down and reports how the pairing ended.
class NrfPair : public QWidget
{
    Q_OBJECT

public:
    explicit NrfPair(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    BoardSession *kelb() const { return mKelb; }

public slots:
    void on_startButton_clicked();

private slots:
    void nrfPairingRes(int res);
    void timerSlot();
    void on_helpButton_clicked();

private:
    void sendPairRequest();
    void showCountdown();

    BoardSession *mKelb = nullptr;
    QTimer *mTimer;
    double mCountdown = 0.0;
    bool mPairing = false;
    QPushButton *mStartButton;
    QDoubleSpinBox *mTimeBox;
    QLabel *mCountLabel;
};
