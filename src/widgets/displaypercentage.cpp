#include "displaypercentage.h"

#include "themecolors.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <cmath>

DisplayPercentage::DisplayPercentage(QWidget *parent)
    : QWidget(parent)
    , mTimer(new QTimer(this))
{
    connect(mTimer, &QTimer::timeout, this, &DisplayPercentage::timerSlot);
    mTimer->start(34);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void DisplayPercentage::setText(const QString &text)
{
    mText = text;
}

void DisplayPercentage::setDual(bool dual)
{
    mDual = dual;
}

void DisplayPercentage::setValue(double value)
{
    mValue = value;
}

bool DisplayPercentage::isDual() const
{
    return mDual;
}

void DisplayPercentage::timerSlot()
{
    const bool textSame = mText.size() == mPaintedText.size() && mText == mPaintedText;
    if (textSame && mDual == mPaintedDual && mValue == mPaintedValue) {
        return;
    }
    update();
    mPaintedText = mText;
    mPaintedDual = mDual;
    mPaintedValue = mValue;
}

void DisplayPercentage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor background = ThemeColors::getAppQColor(QStringLiteral("black"));
    QColor separator = ThemeColors::getAppQColor(QStringLiteral("darkAccent"));
    QColor centre = ThemeColors::getAppQColor(QStringLiteral("red"));
    QColor negative = ThemeColors::getAppQColor(QStringLiteral("red"));
    QColor positive = ThemeColors::getAppQColor(QStringLiteral("lightAccent"));
    QColor textColor = ThemeColors::getAppQColor(QStringLiteral("white"));
    if (!isEnabled()) {
        background = QColor(80, 80, 80);
        separator = centre = negative = QColor(120, 120, 120);
        positive = textColor = QColor(180, 180, 180);
    }

    const int w = width();
    const int h = height();

    painter.fillRect(event->rect(), Qt::transparent);
    painter.setBrush(background);
    painter.drawRoundedRect(event->rect(), 5, 5);

    if (mDual) {
        painter.fillRect(w / 2 - 1, 0, 2, h / 3, centre);
    }
    painter.fillRect(0, h / 3 - 1, w, 2, separator);

    const QPen textPen(textColor);
    painter.setPen(textPen);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setWeight(QFont::Bold);
    font.setPixelSize(qMax(1, 2 * h / 3 - 2));
    painter.setFont(font);
    painter.drawText(QRect(0, h / 3 + 1, w - 2, 2 * h / 3 - 1), Qt::AlignCenter, mText);

    if (!std::isfinite(mValue)) {
        return;
    }
    // Beyond ±100 % the bar is clipped by the widget anyway; bounding it here
    // keeps the int conversions defined.
    const double value = qBound(-1000.0, mValue, 1000.0);
    const int o = int(h / 3.0 - 2);
    if (mDual) {
        const double half = 0.5 * w;
        const double len = (half - 2) * value / 100.0;
        if (std::fabs(len) <= 0.1) {
            return;
        }
        if (len >= 0) {
            painter.setBrush(positive);
            painter.drawRect(int(half + 1), 0, int(len), o);
        } else {
            painter.setBrush(negative);
            painter.drawRect(int(half - 1 + len), 1, int(-len), o);
        }
    } else if (value >= 0) {
        painter.setBrush(positive);
        painter.drawRect(0, 1, int(w * value / 100.0), o);
    } else {
        painter.setBrush(negative);
        painter.drawRect(int(w + w * value / 100.0), 1, w, o);
    }
}
