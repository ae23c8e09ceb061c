#pragma once

class BoardView;
class QWidget;

// Makes the board attitude view for the IMU pages.
class BoardViewFactory
{
public:
    static BoardView *create(QWidget *parent);
};
