#include "themecolors.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>

namespace {

bool gDarkMode = false; // start-up applies the stored theme
// The mode the colour table was filled for: what the windows show, until a
// restart applies a mode chosen since.
bool gShownDarkMode = false;

// Built on first use rather than as a global, so that code running from other
// static initialisers already sees the defaults. Kept as plain values, so
// that the headless modes need nothing of Qt Gui for them.
QHash<QString, QRgb> &colorTable()
{
    static QHash<QString, QRgb> table = {
        {QStringLiteral("lightestBackground"), qRgb(0x50, 0x50, 0x50)},
        {QStringLiteral("lightBackground"), qRgb(0x42, 0x42, 0x42)},
        {QStringLiteral("normalBackground"), qRgb(0x30, 0x30, 0x30)},
        {QStringLiteral("darkBackground"), qRgb(0x27, 0x27, 0x27)},
        {QStringLiteral("normalText"), qRgb(0xb4, 0xb4, 0xb4)},
        {QStringLiteral("lightText"), qRgb(0xdc, 0xdc, 0xdc)},
        {QStringLiteral("disabledText"), qRgb(0x7f, 0x7f, 0x7f)},
        {QStringLiteral("lightAccent"), qRgb(0x81, 0xd4, 0xfa)},
        {QStringLiteral("darkAccent"), qRgb(0x47, 0x75, 0x89)},
        {QStringLiteral("pink"), qRgb(0xdb, 0x62, 0x8b)},
        {QStringLiteral("red"), qRgb(0xc8, 0x34, 0x34)},
        {QStringLiteral("orange"), qRgb(0xce, 0x7d, 0x2c)},
        {QStringLiteral("yellow"), qRgb(0xd2, 0xd2, 0x7f)},
        {QStringLiteral("green"), qRgb(0x7f, 0xc8, 0x7f)},
        {QStringLiteral("cyan"), qRgb(0x4f, 0xcb, 0xcb)},
        {QStringLiteral("blue"), qRgb(0x4d, 0x7f, 0xc4)},
        {QStringLiteral("magenta"), qRgb(0x9d, 0x7f, 0xd2)},
        {QStringLiteral("white"), qRgb(0xff, 0xff, 0xff)},
        {QStringLiteral("black"), qRgb(0x00, 0x00, 0x00)},
        {QStringLiteral("brightHighlightActive"), qRgb(0x5a, 0x9b, 0xba)},
        {QStringLiteral("brightHighlightInactive"), qRgb(0x47, 0x75, 0x89)},
        {QStringLiteral("plot_graph1"), qRgb(0x4d, 0x7f, 0xc4)},
        {QStringLiteral("plot_graph2"), qRgb(0xc8, 0x34, 0x34)},
        {QStringLiteral("plot_graph3"), qRgb(0x7f, 0xc8, 0x7f)},
        {QStringLiteral("plot_graph4"), qRgb(0xce, 0x7d, 0x2c)},
        {QStringLiteral("plot_graph5"), qRgb(0xd2, 0xd2, 0x7f)},
        {QStringLiteral("plot_graph6"), qRgb(0x4f, 0xcb, 0xcb)},
        {QStringLiteral("plot_graph7"), qRgb(0x9d, 0x7f, 0xd2)},
        {QStringLiteral("plot_graph8"), qRgb(0x81, 0xd4, 0xfa)},
        {QStringLiteral("plot_graph9"), qRgb(0xb4, 0xb4, 0xb4)},
        {QStringLiteral("plot_graph10"), qRgb(0xdb, 0x62, 0x8b)},
        {QStringLiteral("plot_graph11"), qRgb(0xfa, 0xfa, 0xc8)},
    };
    return table;
}

}

QHash<QString, QRgb> ThemeColors::all()
{
    return colorTable();
}

void ThemeColors::setAppRgb(QString colorName, QRgb rgba)
{
    colorTable().insert(colorName, rgba);
    gShownDarkMode = gDarkMode;
}

bool ThemeColors::shownDarkMode()
{
    return gShownDarkMode;
}

QRgb ThemeColors::getAppRgb(QString colorName)
{
    const auto &table = colorTable();
    const auto it = table.constFind(colorName);
    if (it != table.constEnd()) {
        return it.value();
    }
    qWarning() << colorName << "not found in standard colors";
    return qRgb(0xff, 0x00, 0x00);
}

// Made from its parts, which QColor does inline: the headless modes name
// colours this way too, and QColor::fromRgba would bring in Qt Gui.
QColor ThemeColors::getAppQColor(QString colorName)
{
    const QRgb v = getAppRgb(colorName);
    return QColor(qRed(v), qGreen(v), qBlue(v), qAlpha(v));
}

QString ThemeColors::getAppHexColor(QString colorName)
{
    const QRgb v = getAppRgb(colorName);
    return QString::asprintf("#%02x%02x%02x", qRed(v), qGreen(v), qBlue(v));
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
