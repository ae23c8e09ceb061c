#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class ParamTable;
class QSlider;

// The general app settings, and a servo output test that sends every
// position of its slider to the board.
class PageAppGeneral : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppGeneral(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

private slots:
    void on_servoSlider_valueChanged(int position);
    void on_servoCenterButton_clicked();

private:
    BoardSession *mKelb = nullptr;
    ParamTable *mAppTab;
    QSlider *mServoSlider;
};
