#pragma once

#include "appidentity.h"

#include <QtCore/QStringList>

// The application's colours and fonts. Every mode gets the identity
// (appidentity.h) and the colour table; only the window modes load the fonts
// and install the style (windowstyle.h), right after their QApplication
// exists.

// The dark-mode flag of ThemeColors, the pixmap cache limit, the Quick Controls
// configuration and the 30 theme colours of the mode.
void applyThemeColors(bool dark);

// The resource paths of the built-in fonts, in the order they are added.
QStringList appFontFiles();
