#pragma once

#include <QtWidgets/QWidget>

class AdcMap;
class DeferredPlot;
class BoardSession;
class ParamTable;

// The ADC app's settings, with live voltage mapping, the throttle curve, and
// rows disabled with an explaining tool tip for the input features that the
// board's firmware reports missing.
class PageAppAdc : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppAdc(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();
    void applyFeatureNotes();
    int missingFeatures() const { return mMissing; }

private slots:
    void adcFeaturesReceived(bool reported, int features);
    void paramChangedDouble(QObject *src, QString name, double newParam);
    void paramChangedEnum(QObject *src, QString name, int newParam);

private:
    BoardSession *mKelb = nullptr;
    int mMissing = 0;
    ParamTable *mGeneralTab;
    ParamTable *mMappingTab;
    ParamTable *mThrottleCurveTab;
    AdcMap *mAdcMap;
    DeferredPlot *mThrottlePlot;
};
