#pragma once

#include <QtCore/QStringList>

class QApplication;

// The application's name, colours, fonts and widget style. Every mode gets
// the identity and the colour table; only the window modes load the fonts and
// install the style, right after their QApplication exists.

// Names the organisation and the application; the settings store and the
// standard folders are keyed by these names, so this comes before any of them.
void setAppIdentity();

// The dark-mode flag of ThemeColors, the pixmap cache limit, the Quick Controls
// configuration and the 30 theme colours of the mode.
void applyThemeColors(bool dark);

// The resource paths of the built-in fonts, in the order they are added.
QStringList appFontFiles();

// The built-in fonts (a file that does not load is skipped) and Roboto 12 pt.
void loadAppFonts();

// Style_tweaks over Fusion, the palette of the mode and its style sheet.
void applyAppStyle(QApplication *app, bool dark);
