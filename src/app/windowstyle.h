#pragma once

class QApplication;

// The look of the window modes, given right after their QApplication exists.

// The built-in fonts (a file that does not load is skipped) and Roboto 12 pt.
void loadAppFonts();

// Style_tweaks over Fusion, the palette of the mode and its style sheet.
void applyAppStyle(QApplication *app, bool dark);
