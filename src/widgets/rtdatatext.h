#pragma once

#include "datatypes.h"

#include <QtWidgets/QWidget>

// The realtime values strip: the latest MC_VALUES as three boxes of text.
class RtDataText : public QWidget
{
    Q_OBJECT

public:
    explicit RtDataText(QWidget *parent = nullptr);

    void setValues(const MC_VALUES &values);
    QSize sizeHint() const override;

    // The three box texts as painted, left to right.
    QStringList boxTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MC_VALUES mValues;
    int mTextHeight = 10;
    int mTextWidth = 10;
    int mBorder = 2;
};
