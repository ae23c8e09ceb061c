#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

// One colouring rule of a highlighter: what to find and the style format
// name to give it.
struct QHighlightRule
{
    QRegularExpression pattern;
    QString formatName;
};
