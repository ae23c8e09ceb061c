#pragma once

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

class ConfigParams;

// Parameter-definition sets by firmware version, and loading one into the
// motor, app and info models. A set is a directory under "://res/config/" or,
// from the downloaded archive "res_config.rcc" in the application-data folder,
// under "://res/config_download/"; the newer copy of a file wins.
class DefinitionSets
{
public:
    static QString configPath(QString subPath);
    static QStringList configDirNames();
    static QList<QPair<int, int>> configOwnFwVersions();
    // Empty when no set serves the version.
    static QString configDirForFw(int major, int minor);
    static QPair<int, int> toolFwVersion();
    static QList<QPair<int, int>> configFwVersions();
    // The first set in name order whose motor (mc) or app definitions carry
    // signature, preferring one whose other half carries otherSignature
    // (0: any). Signatures are computed once per set and process.
    static QString configDirForSignature(bool mc, quint32 signature, quint32 otherSignature);

    // Loading into the models. False, with nothing loaded, when a file of the
    // set is missing. The owner of the models tells its listeners afterwards
    // (a connection emits configurationChanged).
    static bool loadDir(ConfigParams *mc, ConfigParams *app, ConfigParams *info, QString dir);
    // False when no set serves the version.
    static bool loadFw(ConfigParams *mc, ConfigParams *app, ConfigParams *info, int major, int minor);
    // The tool's own version; false only when that version is unknown, true
    // even when no set serves it (nothing is loaded then). loaded tells
    // whether a set was loaded.
    static bool loadLatest(ConfigParams *mc, ConfigParams *app, ConfigParams *info, bool *loaded = nullptr);
};
