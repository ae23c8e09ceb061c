#include "codeloaderstore.h"

#include "pkgstoreformat.h"
#include "storedimage.h"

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

bool CodeLoaderStore::uploadQml(const QByteArray &stored)
{
    // The image is the full-screen word and the compressed interface; the
    // upload frames it again exactly so.
    const QByteArray image = StoredImage::unwrap(stored);
    return image.size() > 2 && mLoader.qmlUpload(image.mid(2), quint8(image.at(1)) == 2);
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
