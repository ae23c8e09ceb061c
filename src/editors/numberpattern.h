#pragma once

#include <QtCore/QString>

// The pattern of a number literal in code: decimal and hexadecimal floating
// point, decimal, octal, hexadecimal and binary integers, digit groups split
// by apostrophes, C suffixes.
class NumberPattern
{
public:
    static QString pattern();
};
