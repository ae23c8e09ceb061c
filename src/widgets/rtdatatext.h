#pragma once

#include "datatypes.h"

#include <QtCore/QStringList>
#include <QtGui/QFont>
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
    QStringList boxTexts() const { return mTexts; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList formatTexts() const;

    MC_VALUES mValues;
    QStringList mTexts;
    QFont mFont;
    // The logical DPI the text box was last measured for; the measure is a
    // text layout of its own, so it is not repeated on every repaint.
    int mMeasuredDpi = -1;
    int mMeasuredHeight = 0;
    int mMeasuredWidth = 0;
    int mTextHeight = 10;
    int mTextWidth = 10;
    int mBorder = 2;
};
