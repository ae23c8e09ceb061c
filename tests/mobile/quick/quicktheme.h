#pragma once

#include <QtCore/QObject>

// Switches the colour table between the dark and the light theme the way
// the program does at start, so a test case can show its screens in both.
class QuickTheme : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void apply(bool dark);
};
