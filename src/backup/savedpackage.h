#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// One package as read from a board before a firmware update: its identity, the
// script-settings range it owns and its stored code and QML blobs, each with
// the board's six-byte head.
struct SavedPackage
{
    QString name;
    QString version;
    int settingsBase = 0;
    int settingsCount = 0;
    QByteArray code;
    QByteArray qml;

    bool operator==(const SavedPackage &other) const = default;
};
