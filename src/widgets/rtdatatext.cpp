#include "rtdatatext.h"

#include "themecolors.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

RtDataText::RtDataText(QWidget *parent)
    : QWidget(parent)
    , mFont(QStringLiteral("DejaVu Sans Mono"))
{
    mFont.setPointSize(11);
    mValues.fault_str = QStringLiteral("None");
    mTexts = formatTexts();
}

void RtDataText::setValues(const MC_VALUES &values)
{
    mValues = values;
    // Fault names all carry this prefix; an unknown code's text is shown whole
    // rather than losing its first letters.
    static const QString prefix = QStringLiteral("FAULT_CODE_");
    if (mValues.fault_str.startsWith(prefix)) {
        mValues.fault_str.remove(0, prefix.size());
    }
    // A board at rest sends the same values on every poll; laying the text
    // out and painting it again would show nothing new.
    QStringList texts = formatTexts();
    if (texts != mTexts) {
        mTexts = std::move(texts);
        update();
    }
}

QSize RtDataText::sizeHint() const
{
    return QSize(2 * mBorder + mTextWidth, 2 * mBorder + mTextHeight);
}

QStringList RtDataText::formatTexts() const
{
    const MC_VALUES &v = mValues;
    return {QString::asprintf("Power   : %.1f W\nDuty    : %.2f %%\nERPM    : %.1f\nI Batt  : %.2f A\n"
                              "I Motor : %.2f A\n",
                              v.v_in * v.current_in, v.duty_now * 100.0, v.rpm, v.current_in, v.current_motor),
            QString::asprintf("T FET   : %.2f \u00B0C\nT Motor : %.2f \u00B0C\nFault   : %s\nTac     : %i\n"
                              "Tac ABS : %i\n",
                              v.temp_mos, v.temp_motor, v.fault_str.toUtf8().constData(), v.tachometer,
                              v.tachometer_abs),
            QString::asprintf("Ah Draw   : %.1f mAh\nAh Charge : %.1f mAh\nWh Draw   : %.2f Wh\n"
                              "Wh Charge : %.2f Wh\nVolts In  : %.1f V",
                              v.amp_hours * 1000.0, v.amp_hours_charged * 1000.0, v.watt_hours, v.watt_hours_charged,
                              v.v_in)};
}

void RtDataText::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(event->rect(), Qt::transparent);
    // The boxes sit by the whole width: a repaint of a part of the strip
    // (another window uncovering it) draws that part of the same picture.
    const double W = width();

    painter.setFont(mFont);

    if (mMeasuredDpi != logicalDpiY()) {
        mMeasuredDpi = logicalDpiY();
        const QRectF bounds
            = painter.boundingRect(QRectF(0, 0, 4000, 4000), QStringLiteral("Fault   : 00000000000000000T\nT\nT\nT\n"));
        mMeasuredHeight = int(bounds.height());
        mMeasuredWidth = int(bounds.width());
    }
    const int h = mMeasuredHeight;
    const int w = mMeasuredWidth;
    if (h != mTextHeight || w != mTextWidth || mBorder != 5) {
        mTextHeight = h;
        mTextWidth = w;
        mBorder = 5;
        setMinimumHeight(h + 10);
        updateGeometry();
    }
    const int b = mBorder;
    const int boxW = w + 2 * b;
    const int boxH = h + 2 * b;
    const QColor background = ThemeColors::getAppQColor(QStringLiteral("normalBackground"));
    const QPen pen(ThemeColors::getAppQColor(QStringLiteral("normalText")));
    const QStringList &texts = mTexts;
    const double lefts[3] = {0.0, 0.5 * W - 0.5 * boxW, W - boxW};

    for (int i = 0; i < 3; ++i) {
        painter.setOpacity(0.7);
        painter.fillRect(int(lefts[i]), 0, boxW, boxH, background);
        painter.setOpacity(1.0);
        painter.setPen(pen);
        painter.drawText(QRectF(lefts[i] + b, b, w, h), Qt::AlignLeft, texts.at(i));
    }
}
