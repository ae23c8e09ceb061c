#pragma once

#include <QtCore/QString>

class QSettings;

// Reading arrays from the settings file without trusting their stored size.
class SettingsArrays
{
public:
    // QSettings::beginReadArray, with the size bounded by the entries the
    // file holds: a damaged or hand-edited "size" key would otherwise have
    // the reader loop (and store an entry) for every index it announces.
    // End with QSettings::endArray as usual.
    static int beginRead(QSettings &settings, const QString &array);
};
