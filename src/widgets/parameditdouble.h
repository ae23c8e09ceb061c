#pragma once

#include "configparam.h"
#include "parameditbase.h"

class DisplayPercentage;
class QDoubleSpinBox;
class QSpinBox;

// Editor of one double parameter: a value box in editor units or a whole
// percent box, and an optional bar.
class ParamEditDouble : public ParamEditBase
{
    Q_OBJECT

public:
    explicit ParamEditDouble(QWidget *parent = nullptr);

    void setSuffix(const QString &suffix);
    void setDecimals(int decimals);
    void setShowAsPercentage(bool show);
    void showDisplay(bool show);
    void setConfig(ConfigParams *config);

private slots:
    void paramChangedDouble(QObject *src, QString name, double newParam);
    void doubleChanged(double d);
    void percentageChanged(int p);

private:
    // A value box that says when a typed value was set to its limit.
    template <typename Box> Box *clamping();
    void updateDisplay(double v);
    void write(double v);

    ConfigParam mParam;
    double mMaxVal = 1.0;
    DisplayPercentage *mDisplay;
    QDoubleSpinBox *mDoubleBox;
    QSpinBox *mPercentageBox;
};
