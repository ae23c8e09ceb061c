#pragma once

#include "pagelayout.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <functional>

class DetectFoc;
class DetectFocEncoder;
class DetectFocHall;
class KelbInterface;
class QPushButton;

// The field-oriented-control settings: ten tabs of the group FOC, the three
// FOC detection tools, the open-loop presets and the offset measurement.
class PageFoc : public QWidget
{
    Q_OBJECT

public:
    // How the page asks and warns; replaced in tests so no box stays modal.
    using MessageBox = std::function<QMessageBox::StandardButton(
        QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)>;

    explicit PageFoc(QWidget *parent = nullptr);

    void setKelb(KelbInterface *kelb);
    void reloadParams();
    static void setMessageBox(MessageBox box);

private slots:
    void on_openloopOldButton_clicked();
    void on_openloopGenericButton_clicked();
    void on_openloopFastStartButton_clicked();
    void on_openloopPropellerButton_clicked();
    void on_openloopHeavyInertialButton_clicked();
    void on_offsetMeasureButton_clicked();

private:
    void applyPreset(double rpm, double rpmLow, double hyst, double time, double timeLock, double timeRamp);

    KelbInterface *mKelb = nullptr;
    DetectFoc *mDetectFoc;
    DetectFocHall *mDetectFocHall;
    DetectFocEncoder *mDetectFocEncoder;
    QPushButton *mOffsetMeasureButton;
    QList<PageLayout::Table> mTables;
};
