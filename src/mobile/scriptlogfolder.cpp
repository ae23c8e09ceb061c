#include "scriptlogfolder.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QSettings>

namespace ScriptLogFolder {

QString stripFileScheme(const QString &path)
{
    const QLatin1String scheme("file:/");
    return path.startsWith(scheme) ? path.mid(scheme.size()) : path;
}

QString prepare(const char *settingsKey)
{
    const QString folder
        = stripFileScheme(QSettings().value(QLatin1String(settingsKey), QStringLiteral("./log")).toString());
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
    }
    if (!QDir(folder).exists()) {
        qWarning() << "Output directory does not exist";
        return QString();
    }
    return folder;
}

bool isBareName(const QString &name)
{
    // A script names a file in the chosen folder; a board's or a package's
    // script must not reach past it.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !QDir::isAbsolutePath(name);
}

} // namespace ScriptLogFolder
