#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

class KelbInterface;

// Loads definition sets into a connection's models and tells its listeners
// (configurationChanged); loadConnected first asks the board its version.
class ConnectionDefinitions
{
    // Translations keep the context they were made under.
    Q_DECLARE_TR_FUNCTIONS(Utility)

public:
    static bool loadDir(KelbInterface *kelb, QString dir);
    static bool loadFw(KelbInterface *kelb, int major, int minor);
    static bool loadLatest(KelbInterface *kelb);
    static bool loadConnected(KelbInterface *kelb, QString &uuid);
};
