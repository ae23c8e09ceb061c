#pragma once

#include "pagelayout.h"

#include <QtWidgets/QWidget>

class BoardSession;
class MRichTextEdit;

// The descriptive part of the motor configuration: set-up figures, motor
// facts and quality ratings, and the description and quality documents kept
// as HTML in two string parameters that travel only in configuration files.
class PageMotorInfo : public QWidget
{
    Q_OBJECT

public:
    explicit PageMotorInfo(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

private slots:
    void savingXml();
    void paramChangedQString(QObject *src, QString name, QString newParam);
    void on_descriptionHelpButton_clicked();

private:
    BoardSession *mKelb = nullptr;
    MRichTextEdit *mDescriptionEdit;
    MRichTextEdit *mQualityEdit;
    QList<PageLayout::Table> mTables;
};
