#pragma once

#include <QtWidgets/QWidget>

class DeferredPlot;
class BoardSession;
class PpmMap;
class ParamTable;
class QLabel;
class QTimer;

// The PPM app's settings, with live pulse mapping, the throttle curve, the
// CPPM note and the warning when a configured input feature is not running;
// while shown it asks the board for its decoded PPM input once a second.
class PageAppPpm : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppPpm(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();
    void setFeatureWarning(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void paramChangedDouble(QObject *src, QString name, double newParam);
    void paramChangedEnum(QObject *src, QString name, int newParam);
    void ppmFeaturesReceived(bool reported, uint running, uint missing);
    void pollFeatures();

private:
    BoardSession *mKelb = nullptr;
    QTimer *mPollTimer;
    QLabel *mFeatureWarning;
    QLabel *mCppmNote;
    QLabel *mFeatureInfo;
    ParamTable *mGeneralTab;
    ParamTable *mMappingTab;
    ParamTable *mThrottleCurveTab;
    ParamTable *mCppmTab;
    PpmMap *mPpmMap;
    DeferredPlot *mThrottlePlot;
};
