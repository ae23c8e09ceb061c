#pragma once

#include "boardbackup.h"
#include "boardcodekeeper.h"
#include "boardcodestore.h"
#include "boardrestore.h"
#include "codeloader.h"

// A board's code and package store as the code loader reaches it, for the
// backup jobs below the loader. One loader serves the store's calls, so a
// part read keeps to the area sizes of the last report.
class CodeLoaderStore : public BoardCodeStore
{
public:
    explicit CodeLoaderStore(BoardSession *session);

    QVariantMap packageReport(int timeoutMs) override;
    QByteArray readPackagePart(PackageArea area, const QString &name) override;
    bool eraseArea(PackageArea area, int size) override;
    bool uploadScript(const QByteArray &image) override;
    // Writes a QML interface, as the board holds it (a stored image), into
    // the erased QML area.
    bool uploadQml(const QByteArray &stored);

private:
    CodeLoader mLoader;
};

// The board-code reads and the restore for an update migration, each through
// a code loader on session, so that a firmware update keeps the board's code
// and script settings.
BoardCodeKeeper boardCodeKeeper(BoardSession *session);

// Installs that keeper on a connection (anything with setBoardCodeKeeper), so
// the host hands in its own connection object.
template <typename Connection> void serveBoardBackup(Connection *connection)
{
    if (connection) {
        connection->setBoardCodeKeeper(boardCodeKeeper(connection));
    }
}
