#pragma once

#include <QtCore/QHash>

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPixmap>

// The process-wide table of named colours, the dark-mode flag and the themed
// icons that every interface takes its look from.
class ThemeColors
{
public:
    static void setAppQColor(QString colorName, QColor color);
    static void setAppRgb(QString colorName, QRgb rgba);
    // Red when the name is not in the table (which is logged).
    static QRgb getAppRgb(QString colorName);
    static QColor getAppQColor(QString colorName);
    static QString getAppHexColor(QString colorName);
    // Every colour by name, as the theme has it now.
    static QHash<QString, QRgb> all();
    static void setDarkMode(bool isDark);
    static bool isDarkMode();
    // The mode the colours were last set for, which the windows show; a
    // mode chosen since (isDarkMode) waits for the restart.
    static bool shownDarkMode();
    // Resource prefix of the current theme: ":/res/" or ":/res/+theme_light/".
    static QString getThemePath();
    // path is relative to the theme folder. Cached by that path alone, so an
    // icon keeps the theme it was first loaded in for the rest of the run.
    // Drawn icons come at the application's device pixel ratio.
    static QPixmap getIcon(QString path);
};
