#pragma once

#include <QtWidgets/QWidget>

class KelbInterface;

// The FOC hall sensor detection tool hosted by the motor pages; until it is built it names what is
// missing and only keeps the interface it is given.
class DetectFocHall : public QWidget
{
    Q_OBJECT

public:
    explicit DetectFocHall(QWidget *parent = nullptr);

    void setKelb(KelbInterface *kelb);
    KelbInterface *kelb() const { return mKelb; }

private:
    KelbInterface *mKelb = nullptr;
};
