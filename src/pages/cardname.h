#pragma once

#include <QtCore/QString>

// A file name read from a board's card, checked before it names anything on
// this computer or a folder to go into: the card is outside input.
class CardName
{
public:
    // A plain name: not empty, not "." or "..", no separators, no control
    // characters (NUL included) and no drive prefix.
    static bool isPlain(const QString &name);
    // The path of that name inside folder; empty when the name is not plain
    // or would still leave the folder.
    static QString localPath(const QString &folder, const QString &name);
};
