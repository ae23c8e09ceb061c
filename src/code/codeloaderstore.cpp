#include "codeloaderstore.h"

#include "boardbackup.h"
#include "boardrestore.h"
#include "kelbinterface.h"
#include "pkgstoreformat.h"

CodeLoaderStore::CodeLoaderStore(KelbInterface *kelb)
{
    mLoader.setKelb(kelb);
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

void serveBoardBackup(KelbInterface *kelb)
{
    if (!kelb) {
        return;
    }
    // The keeper lives in kelb's update migration, which hands kelb itself in
    // as the session: kelb outlives every call, and the loader reaches the
    // same board the session does.
    BoardCodeKeeper keeper;
    keeper.readCode = [kelb](BoardSession *session, bool *ok) {
        CodeLoaderStore store(kelb);
        return readBoardCodeForBackup(session, &store, ok);
    };
    keeper.readSettings
        = [](BoardSession *session, QMap<int, qint32> *values) { return readBoardEeprom(session, values); };
    keeper.restore
        = [kelb](BoardSession *session, const QByteArray &code, const QMap<int, qint32> *settings, QString *report) {
              CodeLoaderStore store(kelb);
              return restoreUpdateBackup(session, &store, code, settings, report);
          };
    kelb->setBoardCodeKeeper(keeper);
}
