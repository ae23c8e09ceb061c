#pragma once

#include <QtWidgets/QWidget>

class BoardSession;

// The BLDC motor detection tool hosted by the motor pages; until it is built it names what is
// missing and only keeps the interface it is given.
class DetectBldc : public QWidget
{
    Q_OBJECT

public:
    explicit DetectBldc(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    BoardSession *kelb() const { return mKelb; }

private:
    BoardSession *mKelb = nullptr;
};
