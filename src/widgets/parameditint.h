#pragma once

#include "configparam.h"
#include "parameditbase.h"

class DisplayPercentage;
class QSpinBox;

// Editor of one int parameter: a value box in editor units or a whole percent
// box, and an optional bar.
class ParamEditInt : public ParamEditBase
{
    Q_OBJECT

public:
    explicit ParamEditInt(QWidget *parent = nullptr);

    void setSuffix(const QString &suffix);
    void setShowAsPercentage(bool show);
    void showDisplay(bool show);
    void setConfig(ConfigParams *config);

private slots:
    void paramChangedInt(QObject *src, QString name, int newParam);
    void intChanged(int i);
    void percentageChanged(int p);

private:
    // A value box that says when a typed value was set to its limit.
    QSpinBox *clamping();
    void updateDisplay(int v);
    void write(int v);
    // v × 100 / maxVal in integer arithmetic; 0 while maxVal is 0.
    int percentOf(qint64 v) const;

    ConfigParam mParam;
    // Wide enough for the magnitude of the smallest int.
    qint64 mMaxVal = 1;
    DisplayPercentage *mDisplay;
    QSpinBox *mIntBox;
    QSpinBox *mPercentageBox;
};
