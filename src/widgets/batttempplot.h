#pragma once

#include "datatypes.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

// A picture of the pictured battery board with its temperatures and humidity
// written at the sensors' places.
class BattTempPlot : public QWidget
{
    Q_OBJECT

public:
    // The hardware name of the board in the picture.
    static const char *const kPicturedHardware;

    explicit BattTempPlot(QWidget *parent = nullptr);
    ~BattTempPlot() override;

    void setValues(BMS_VALUES val);
    void loadBattery();
    void unloadBattery();

    bool isLoaded() const { return mLoaded; }
    const QPixmap &picture() const { return mPicture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap mPicture;
    BMS_VALUES mValues;
    bool mLoaded = false;
};
