#pragma once

#include <QtWidgets/QWidget>

class BoardSession;

// The motor direction set-up hosted by the motor pages; until it is built it names what is
// missing and only keeps the interface it is given.
class DirSetup : public QWidget
{
    Q_OBJECT

public:
    explicit DirSetup(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    BoardSession *kelb() const { return mKelb; }

private:
    BoardSession *mKelb = nullptr;
};
