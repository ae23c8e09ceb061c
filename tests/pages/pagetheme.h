#pragma once

#include "themecolors.h"

#include <QtGui/QPalette>
#include <QtGui/QPixmapCache>
#include <QtWidgets/QApplication>

// Puts the program's theme on the application before a page is built, so a
// screenshot shows the page's icons and colours as that theme has them.
inline void applyPageTheme(bool dark)
{
    static const QPalette light = QApplication::palette();
    ThemeColors::setDarkMode(dark);
    // Icons are cached by their path alone: the other theme's would stay.
    QPixmapCache::clear();
    if (!dark) {
        QApplication::setPalette(light);
        return;
    }
    QPalette p;
    const QColor text = ThemeColors::getAppQColor(QStringLiteral("lightText"));
    p.setColor(QPalette::Window, ThemeColors::getAppQColor(QStringLiteral("normalBackground")));
    p.setColor(QPalette::Base, ThemeColors::getAppQColor(QStringLiteral("darkBackground")));
    p.setColor(QPalette::Button, ThemeColors::getAppQColor(QStringLiteral("lightBackground")));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(role, text);
    }
    QApplication::setPalette(p);
}
