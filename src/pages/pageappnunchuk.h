#pragma once

#include <QtWidgets/QWidget>

class DeferredPlot;
class DisplayPercentage;
class BoardSession;
class NrfPair;
class ParamTable;

// The remote app's settings, with the remote's decoded throttle shown live,
// the throttle curve the settings give, and remote pairing.
class PageAppNunchuk : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppNunchuk(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

private slots:
    void decodedChukReceived(double value);
    void paramChangedDouble(QObject *src, QString name, double newParam);
    void paramChangedEnum(QObject *src, QString name, int newParam);

private:
    BoardSession *mKelb = nullptr;
    ParamTable *mGeneralTab;
    ParamTable *mThrottleCurveTab;
    DisplayPercentage *mDisplay;
    DeferredPlot *mThrottlePlot;
    NrfPair *mNrfPair;
};
