/*
 * Draws the battery board's picture scaled to fit and writes the latest readings on it at fixed
 * positions. setValues and the load and unload calls only change the stored state; paintEvent
 * turns it into pixels, so values handed over before the picture is loaded are kept until then.
 */
#include "batttempplot.h"

#include "themecolors.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

const char *const BattTempPlot::kPicturedHardware = "KELB BMS 16S";

BattTempPlot::BattTempPlot(QWidget *parent)
    : QWidget(parent)
{
}

BattTempPlot::~BattTempPlot() = default;

void BattTempPlot::setValues(BMS_VALUES val)
{
    mValues = val;
    update();
}

void BattTempPlot::loadBattery()
{
    // A repeated call keeps the picture already in memory; only a call after unloadBattery reads
    // the resource again.
    if (mLoaded) {
        return;
    }
    mPicture = QPixmap(QStringLiteral(":/res/images/bms_board.png"));
    mLoaded = true;
}

void BattTempPlot::unloadBattery()
{
    mPicture = QPixmap();
    mLoaded = false;
    update();
}

void BattTempPlot::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // No background of its own: whatever the page painted behind the widget
    // stays. Clearing with the source mode would punch a hole that an opaque
    // window shows as black.

    const double pw = mPicture.isNull() ? width() : mPicture.width();
    const double ph = mPicture.isNull() ? height() : mPicture.height();
    const double ew = event->rect().width();
    const double eh = event->rect().height();
    double dw = 0.0;
    double dh = 0.0;
    // Fits the picture by width if the resulting height leaves room, otherwise by height, so both
    // scale factors come out equal. A 4000 x 2000 picture in 800 x 600 becomes 800 x 400, factor
    // 0.2; in 800 x 300 it becomes 600 x 300, factor 0.15.
    if (ew * ph / pw < eh) {
        dw = ew;
        dh = ew * ph / pw;
    } else {
        dh = eh;
        dw = eh * pw / ph;
    }
    if (pw > 0 && ph > 0) {
        painter.setTransform(QTransform::fromScale(dw / pw, dh / ph));
    }

    if (mLoaded) {
        if (!mPicture.isNull()) {
            painter.drawPixmap(0, 0, mPicture);
        }
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        // The size and the text positions below are in the picture's own pixels and shrink with
        // the transform; another picture size would need new numbers.
        font.setPointSize(72);
        painter.setFont(font);
        painter.setPen(ThemeColors::getAppQColor(QStringLiteral("green")));
        const QList<double> &t = mValues.temps;
        // Indexes 0 to 5 are read below, so a shorter list leaves out the whole set of readings,
        // humidity included.
        if (t.size() >= 6) {
            const auto deg = [](double v) { return QStringLiteral("%1 °C").arg(v, 0, 'f', 1); };
            painter.drawText(QPointF(2985, 1840), deg(mValues.temp_ic));
            painter.drawText(QPointF(2985, 1467), deg(t.at(0)));
            painter.drawText(QPointF(30, 890), deg(t.at(1)));
            painter.drawText(QPointF(2985, 260), deg(t.at(2)));
            painter.drawText(QPointF(2985, 600), deg(t.at(3)));
            painter.drawText(QPointF(2985, 945), deg(mValues.temp_hum_sensor));
            painter.drawText(QPointF(2985, 1050), QStringLiteral("%1 %RH").arg(mValues.humidity, 0, 'f', 1));
            painter.drawText(QPointF(30, 1506), deg(t.at(5)));
            painter.drawText(QPointF(30, 1794), deg(t.at(4)));
        }
    } else {
        painter.drawText(QPoint(10, height() / 2), QStringLiteral("No battery loaded..."));
    }
}
