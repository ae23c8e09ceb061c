#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;
class DisplayPercentage;
class NrfPair;
class ParamTable;
class QTimer;

// Sets up a wired nunchuk or, for an NRF remote, pairs it; the bar shows the
// stick as the board decodes it.
class AppNunchukPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit AppNunchukPage(BoardSession *kelb, QWidget *parent = nullptr);

    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return 10; }

    ParamTable *table() const { return mTable; }
    DisplayPercentage *display() const { return mDisplay; }
    NrfPair *nrfPair() const { return mNrfPair; }
    QTimer *pollTimer() const { return mTimer; }

private slots:
    void decodedChukReceived(double value);
    void timerSlot();

private:
    BoardSession *mKelb;
    ParamTable *mTable;
    DisplayPercentage *mDisplay;
    NrfPair *mNrfPair;
    QTimer *mTimer;
};
