#pragma once

#include "boardcodestore.h"
#include "codeloader.h"

class KelbInterface;

// A board's code and package store as the code loader reaches it, for the
// backup jobs below the loader. One loader serves the store's calls, so a
// part read keeps to the area sizes of the last report.
class CodeLoaderStore : public BoardCodeStore
{
public:
    explicit CodeLoaderStore(KelbInterface *kelb);

    QVariantMap packageReport(int timeoutMs) override;
    QByteArray readPackagePart(PackageArea area, const QString &name) override;
    bool eraseArea(PackageArea area, int size) override;
    bool uploadScript(const QByteArray &image) override;

private:
    CodeLoader mLoader;
};

// Hands the board-code reads and the restore to kelb's update migration, so
// that a firmware update keeps the board's code and script settings.
void serveBoardBackup(KelbInterface *kelb);
