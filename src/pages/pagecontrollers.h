#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class ParamTable;
class QDoubleSpinBox;
class QPushButton;

// The speed and position controller settings, and the calculator that has
// the controller store the position offset for an entered angle.
class PageControllers : public QWidget
{
    Q_OBJECT

public:
    explicit PageControllers(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

private slots:
    void on_posOffsetApplyButton_clicked();

private:
    BoardSession *mKelb = nullptr;
    ParamTable *mParamTab;
    QDoubleSpinBox *mPosOffsetBox;
    QPushButton *mPosOffsetApplyButton;
};
