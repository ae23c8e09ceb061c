/*
 * Keeps the settings a description writes in a map owned by the object, and passes a non-empty
 * file name to one hook shared by all objects. registerQmlType fills that hook, so a name set
 * earlier is stored but reported to nobody.
 */
#include "compatchecksettings.h"

#include <QtQml/qqml.h>

namespace {

std::function<void(const QString &)> &namedFileHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

} // namespace

CompatCheckSettings::CompatCheckSettings(QObject *parent)
    : QObject(parent)
{
}

void CompatCheckSettings::setFileName(const QString &fileName)
{
    mFileName = fileName;
    // Calling an empty std::function would throw, so the hook is tested as well as the name.
    if (!fileName.isEmpty() && namedFileHook()) {
        namedFileHook()(fileName);
    }
}

QVariant CompatCheckSettings::value(const QString &key, const QVariant &defaultValue) const
{
    return mValues.value(key, defaultValue);
}

void CompatCheckSettings::setValue(const QString &key, const QVariant &value)
{
    // Bounded by the check's memory limit and gone with the object.
    mValues.insert(key, value);
}

void CompatCheckSettings::registerQmlType(std::function<void(const QString &)> namedFile)
{
    namedFileHook() = std::move(namedFile);
    qmlRegisterType<CompatCheckSettings>("Qt.labs.settings", 1, 0, "Settings");
    qmlRegisterType<CompatCheckSettings>("Qt.labs.settings", 1, 1, "Settings");
    qmlRegisterType<CompatCheckSettings>("Qt.labs.settings", 6, 0, "Settings");
}
