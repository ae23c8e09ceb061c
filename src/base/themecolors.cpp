#include "themecolors.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QPixmapCache>

namespace {

bool gDarkMode = false; // start-up applies the stored theme

// Built on first use rather than as a global, so that code running from other
// static initialisers already sees the defaults.
QHash<QString, QColor> &colorTable()
{
    static QHash<QString, QColor> table = {
        {QStringLiteral("lightestBackground"), QColor(0x50, 0x50, 0x50)},
        {QStringLiteral("lightBackground"), QColor(0x42, 0x42, 0x42)},
        {QStringLiteral("normalBackground"), QColor(0x30, 0x30, 0x30)},
        {QStringLiteral("darkBackground"), QColor(0x27, 0x27, 0x27)},
        {QStringLiteral("normalText"), QColor(0xb4, 0xb4, 0xb4)},
        {QStringLiteral("lightText"), QColor(0xdc, 0xdc, 0xdc)},
        {QStringLiteral("disabledText"), QColor(0x7f, 0x7f, 0x7f)},
        {QStringLiteral("lightAccent"), QColor(0x81, 0xd4, 0xfa)},
        {QStringLiteral("darkAccent"), QColor(0x47, 0x75, 0x89)},
        {QStringLiteral("pink"), QColor(0xdb, 0x62, 0x8b)},
        {QStringLiteral("red"), QColor(0xc8, 0x34, 0x34)},
        {QStringLiteral("orange"), QColor(0xce, 0x7d, 0x2c)},
        {QStringLiteral("yellow"), QColor(0xd2, 0xd2, 0x7f)},
        {QStringLiteral("green"), QColor(0x7f, 0xc8, 0x7f)},
        {QStringLiteral("cyan"), QColor(0x4f, 0xcb, 0xcb)},
        {QStringLiteral("blue"), QColor(0x4d, 0x7f, 0xc4)},
        {QStringLiteral("magenta"), QColor(0x9d, 0x7f, 0xd2)},
        {QStringLiteral("white"), QColor(0xff, 0xff, 0xff)},
        {QStringLiteral("black"), QColor(0x00, 0x00, 0x00)},
        {QStringLiteral("brightHighlightActive"), QColor(0x5a, 0x9b, 0xba)},
        {QStringLiteral("brightHighlightInactive"), QColor(0x47, 0x75, 0x89)},
        {QStringLiteral("plot_graph1"), QColor(0x4d, 0x7f, 0xc4)},
        {QStringLiteral("plot_graph2"), QColor(0xc8, 0x34, 0x34)},
        {QStringLiteral("plot_graph3"), QColor(0x7f, 0xc8, 0x7f)},
        {QStringLiteral("plot_graph4"), QColor(0xce, 0x7d, 0x2c)},
        {QStringLiteral("plot_graph5"), QColor(0xd2, 0xd2, 0x7f)},
        {QStringLiteral("plot_graph6"), QColor(0x4f, 0xcb, 0xcb)},
        {QStringLiteral("plot_graph7"), QColor(0x9d, 0x7f, 0xd2)},
        {QStringLiteral("plot_graph8"), QColor(0x81, 0xd4, 0xfa)},
        {QStringLiteral("plot_graph9"), QColor(0xb4, 0xb4, 0xb4)},
        {QStringLiteral("plot_graph10"), QColor(0xdb, 0x62, 0x8b)},
        {QStringLiteral("plot_graph11"), QColor(0xfa, 0xfa, 0xc8)},
    };
    return table;
}

}

void ThemeColors::setAppQColor(QString colorName, QColor color)
{
    colorTable().insert(colorName, color);
}

QColor ThemeColors::getAppQColor(QString colorName)
{
    const auto &table = colorTable();
    const auto it = table.constFind(colorName);
    if (it != table.constEnd()) {
        return it.value();
    }
    qWarning() << colorName << "not found in standard colors";
    return QColor(0xff, 0x00, 0x00);
}

QString ThemeColors::getAppHexColor(QString colorName)
{
    return getAppQColor(colorName).name(QColor::HexRgb);
}

void ThemeColors::setDarkMode(bool isDark)
{
    gDarkMode = isDark;
}

bool ThemeColors::isDarkMode()
{
    return gDarkMode;
}

QString ThemeColors::getThemePath()
{
    return gDarkMode ? QStringLiteral(":/res/") : QStringLiteral(":/res/+theme_light/");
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
