#include "settingsarrays.h"

#include <QtCore/QSettings>

#include <algorithm>
#include <climits>

int SettingsArrays::beginRead(QSettings &settings, const QString &array)
{
    const int size = settings.beginReadArray(array);
    // Every entry the program writes has keys, so each is a group "1".."n"
    // below the array.
    const int present = int(std::min<qsizetype>(settings.childGroups().size(), INT_MAX));
    return std::clamp(size, 0, present);
}
