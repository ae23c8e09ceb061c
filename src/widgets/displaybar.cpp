#include "displaybar.h"

#include "themecolors.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <cmath>

DisplayBar::DisplayBar(QWidget *parent)
    : QWidget(parent)
{
}

void DisplayBar::setName(const QString &name)
{
    mName = name;
    update();
}

void DisplayBar::setValue(double value)
{
    mValue = value;
    update();
}

void DisplayBar::setRange(double range)
{
    mRange = range;
    update();
}

void DisplayBar::setUnit(const QString &unit)
{
    mUnit = unit;
}

void DisplayBar::setDecimals(int decimals)
{
    mDecimals = decimals;
}

void DisplayBar::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const int w = width();
    const int h = height();

    painter.fillRect(event->rect(), Qt::transparent);
    painter.setBrush(ThemeColors::getAppQColor(QStringLiteral("black")));
    painter.drawRoundedRect(event->rect(), 5, 5);

    painter.fillRect(w / 2 - 1, 0, 2, h, QColor(150, 37, 37));

    const double k = 0.3 * h;
    painter.fillRect(0, int(k - 1), w, 2, ThemeColors::getAppQColor(QStringLiteral("darkAccent")));

    const QPen textPen(ThemeColors::getAppQColor(QStringLiteral("white")));
    painter.setPen(textPen);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setWeight(QFont::Bold);
    font.setPixelSize(qMax(1, int(0.7 * h - 2)));
    painter.setFont(font);
    const int y = int(1 + k);
    const int th = int(0.7 * h - 1);
    painter.drawText(QRect(0, y, w / 2 - 2, th), Qt::AlignCenter, mName);
    painter.drawText(QRect(w / 2 + 1, y, w / 2 - 2, th), Qt::AlignCenter,
                     QStringLiteral("%1%2").arg(mValue, 0, 'f', mDecimals).arg(mUnit));

    // A zero range or a value that is not a number would make the length
    // infinite or undefined; such a bar is simply not drawn.
    if (mRange == 0.0 || !std::isfinite(mRange) || !std::isfinite(mValue)) {
        return;
    }
    const double half = 0.5 * w;
    // Far beyond the range the bar is clipped at the edge anyway.
    const double len = qBound(-4.0 * w, (half - 2) * mValue / mRange, 4.0 * w);
    if (std::fabs(len) <= 0.1) {
        return;
    }
    if (len >= 0) {
        painter.setBrush(ThemeColors::getAppQColor(QStringLiteral("green")));
        painter.drawRect(int(half + 1), 1, int(len), int(k - 2));
    } else {
        painter.setBrush(ThemeColors::getAppQColor(QStringLiteral("red")));
        painter.drawRect(int(half - 1 + len), 1, int(-len), int(k - 2));
    }
}
