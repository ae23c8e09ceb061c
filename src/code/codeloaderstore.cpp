#include "codeloaderstore.h"

#include "pkgstoreformat.h"

CodeLoaderStore::CodeLoaderStore(BoardSession *session)
{
    mLoader.setKelb(session);
}

QVariantMap CodeLoaderStore::packageReport(int timeoutMs)
{
    return mLoader.pkgInfo(timeoutMs);
}

QByteArray CodeLoaderStore::readPackagePart(PackageArea area, const QString &name)
{
    return mLoader.pkgReadData(area == PackageArea::Code ? PkgStoreFormat::KindCode : PkgStoreFormat::KindQml, name);
}

bool CodeLoaderStore::eraseArea(PackageArea area, int size)
{
    return area == PackageArea::Code ? mLoader.lispErase(size) : mLoader.qmlErase(size);
}

bool CodeLoaderStore::uploadScript(const QByteArray &image)
{
    return mLoader.lispUpload(image);
}

BoardCodeKeeper boardCodeKeeper(BoardSession *session)
{
    // The keeper lives in the session's update migration, which hands the
    // session itself in: it outlives every call, and the loader reaches the
    // same board the migration does.
    BoardCodeKeeper keeper;
    if (!session) {
        return keeper;
    }
    keeper.readCode = [session](BoardSession *board, bool *ok) {
        CodeLoaderStore store(session);
        return readBoardCodeForBackup(board, &store, ok);
    };
    keeper.readSettings = [](BoardSession *board, QMap<int, qint32> *values) { return readBoardEeprom(board, values); };
    keeper.restore
        = [session](BoardSession *board, const QByteArray &code, const QMap<int, qint32> *settings, QString *report) {
              CodeLoaderStore store(session);
              return restoreUpdateBackup(board, &store, code, settings, report);
          };
    return keeper;
}
