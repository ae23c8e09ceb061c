#pragma once

#include <QtCore/QStringList>

// Registers the fonts built into the resources, so "DejaVu Sans Mono" and
// "Roboto" are there whatever the machine has installed.
class DesktopFonts
{
public:
    // Safe to call more than once; returns the families registered.
    static QStringList load();
};
