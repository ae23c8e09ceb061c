#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class QComboBox;
class QLabel;
class QSpinBox;

// Battery-voltage cut-off limits worked out from the chemistry and the
// cells in series, copied into the local motor configuration on request;
// the embedding page writes them to the board.
class BatteryCalculator : public QWidget
{
    Q_OBJECT

public:
    explicit BatteryCalculator(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    BoardSession *kelb() const { return mKelb; }

    double cutoffStart() const { return mCutoffStart; }
    double cutoffEnd() const { return mCutoffEnd; }

private slots:
    void on_batteryCalcButton_clicked();
    void on_batteryCellBox_valueChanged(int);
    void on_batteryTypeBox_currentIndexChanged(int index);
    void on_helpButton_clicked();

private:
    void calculate();

    BoardSession *mKelb = nullptr;
    QComboBox *mTypeBox;
    QSpinBox *mCellBox;
    QLabel *mCutoffLabel;
    double mCutoffStart = 0.0;
    double mCutoffEnd = 0.0;
};
