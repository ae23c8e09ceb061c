/*
 * Shows the last attitude as text where the 3D view would be. Each setRollPitchYaw stores the
 * angles and requests a repaint, and paintEvent asks text() for the wording.
 */
#include "boardviewplaceholder.h"

#include "themecolors.h"

#include <QtGui/QPainter>

BoardViewPlaceholder::BoardViewPlaceholder(QWidget *parent)
    : BoardView(parent)
{
    setObjectName(QStringLiteral("boardViewPlaceholder"));
}

void BoardViewPlaceholder::setRollPitchYaw(double roll, double pitch, double yaw)
{
    mRoll = roll;
    mPitch = pitch;
    mYaw = yaw;
    // Counts calls, not changes: the same attitude sent twice adds two.
    ++mUpdates;
    update();
}

QString BoardViewPlaceholder::text() const
{
    // Angles are rounded to one decimal for display only, so 12.34 reads 12.3 while pitch() still
    // returns 12.34.
    return tr("The 3D board view is not part of this build.\nRoll %1°, pitch %2°, yaw %3°")
        .arg(mRoll, 0, 'f', 1)
        .arg(mPitch, 0, 'f', 1)
        .arg(mYaw, 0, 'f', 1);
}

void BoardViewPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeColors::getAppQColor(QStringLiteral("normalBackground")));
    p.setPen(ThemeColors::getAppQColor(QStringLiteral("lightText")));
    p.drawText(rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, text());
}
