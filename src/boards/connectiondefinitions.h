#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

class BoardSession;

// Loads definition sets into a connection's models and tells its listeners
// (configurationChanged); loadConnected first asks the board its version.
class ConnectionDefinitions
{
    // Translations keep the context they were made under.
    Q_DECLARE_TR_FUNCTIONS(Utility)

public:
    static bool loadDir(BoardSession *kelb, QString dir);
    static bool loadFw(BoardSession *kelb, int major, int minor);
    static bool loadLatest(BoardSession *kelb);
    static bool loadConnected(BoardSession *kelb, QString &uuid);
};
