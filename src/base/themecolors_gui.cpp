#include "themecolors.h"

#include <QtCore/QDebug>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QPixmapCache>

// The parts of the theme that need Qt Gui: colours given as QColor and the
// themed icons. Apart from themecolors.cpp, so that the headless modes,
// which only name colours, never map Qt Gui.

void ThemeColors::setAppQColor(QString colorName, QColor color)
{
    setAppRgb(colorName, color.rgba());
}

QPixmap ThemeColors::getIcon(QString path)
{
    while (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }

    QPixmap pixmap;
    if (QPixmapCache::find(path, &pixmap)) {
        return pixmap;
    }

    const QString fullPath = getThemePath() + path;
    QImageReader reader(fullPath);
    // The icons are drawings: on a high-density screen draw them with as many
    // pixels as the screen shows, rather than enlarging a small picture.
    const qreal ratio = qGuiApp ? qMax<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0;
    const QSize logicalSize = reader.size();
    const bool drawn = ratio > 1.0 && logicalSize.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize);
    if (drawn) {
        reader.setScaledSize(QSize(qRound(logicalSize.width() * ratio), qRound(logicalSize.height() * ratio)));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning() << "icon not found:" << fullPath;
    } else {
        pixmap = QPixmap::fromImage(image);
        if (drawn) {
            pixmap.setDevicePixelRatio(ratio);
        }
    }
    QPixmapCache::insert(path, pixmap);
    return pixmap;
}
