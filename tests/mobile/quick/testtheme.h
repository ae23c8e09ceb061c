#pragma once

#include "apptheme.h"

#include <QtCore/QObject>

// Lets a QML test case switch the program's theme colours, so a screen can be
// captured in both themes in one run. Items read the colours when they are
// made: switch before creating the screen.
class TestTheme : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void apply(bool dark) const { applyThemeColors(dark); }
};
