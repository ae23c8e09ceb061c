#pragma once

#include <QtWidgets/QWidget>

class DisplayPercentage;
class BoardSession;
class QCheckBox;
class QDoubleSpinBox;
class QPushButton;

// Live measurement of a PPM receiver's pulse lengths: the shortest, longest
// and centre pulse seen, shown beside the tool's preview and the firmware's
// own output, and applied to the PPM settings of the app configuration.
class PpmMap : public QWidget
{
    Q_OBJECT

public:
    explicit PpmMap(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);

    double minimum() const;
    double maximum() const;
    double center() const;

private slots:
    void decodedPpmReceived(double value, double last_len);
    void on_dualBox_toggled(bool checked);
    void on_resetButton_clicked();
    void on_applyButton_clicked();
    void on_helpButton_clicked();

private:
    BoardSession *mKelb = nullptr;
    bool mResetPending = true;
    QDoubleSpinBox *mMinBox;
    QDoubleSpinBox *mMaxBox;
    QDoubleSpinBox *mCenterBox;
    QCheckBox *mDualBox;
    DisplayPercentage *mDisplay;
    DisplayPercentage *mDisplayKelb;
};
