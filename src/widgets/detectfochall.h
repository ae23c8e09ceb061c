#pragma once

#include <QtWidgets/QWidget>

class BoardSession;

// The FOC hall sensor detection tool hosted by the motor pages; until it is built it names what is
// missing and only keeps the interface it is given.
class DetectFocHall : public QWidget
{
    Q_OBJECT

public:
    explicit DetectFocHall(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    BoardSession *kelb() const { return mKelb; }

private:
    BoardSession *mKelb = nullptr;
};
