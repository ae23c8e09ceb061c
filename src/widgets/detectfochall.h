#pragma once

#include <QtCore/QList>
#include <QtWidgets/QWidget>

class BoardSession;
class QDoubleSpinBox;
class QSpinBox;

// Has the board detect the hall-sensor table while it turns the motor
// slowly, and copies the shown table into the local motor configuration
// on request.
class DetectFocHall : public QWidget
{
    Q_OBJECT

public:
    explicit DetectFocHall(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    BoardSession *kelb() const { return mKelb; }

private slots:
    void focHallTableReceived(QList<int> hall_table, int res);
    void on_helpButton_clicked();
    void on_startButton_clicked();
    void on_applyButton_clicked();

private:
    BoardSession *mKelb = nullptr;
    QDoubleSpinBox *mCurrentBox;
    QList<QSpinBox *> mHallBoxes;
};
