/*
 * Forwards fetch calls to BoardFetch and returns its answers unchanged. App queries, chunk
 * requests and package QML go through mFetch, which holds the state they share. The cache file and
 * folder helpers are called on BoardFetch itself and do not involve mFetch.
 */
#include "kelbinterface.h"

#include "boardfetch.h"

int KelbInterface::qmlAppCount() const
{
    return mFetch->qmlAppCount();
}
QString KelbInterface::qmlAppAt(int i) const
{
    return mFetch->qmlAppAt(i);
}
QString KelbInterface::qmlAppName(int i) const
{
    return mFetch->qmlAppName(i);
}

bool KelbInterface::requestCustomConfigChunk(int confInd, int len, int offset)
{
    return mFetch->requestCustomConfigChunk(confInd, len, offset);
}

bool KelbInterface::requestQmlHwChunk(int len, int offset)
{
    return mFetch->requestQmlHwChunk(len, offset);
}
bool KelbInterface::requestQmlAppChunk(int len, int offset)
{
    return mFetch->requestQmlAppChunk(len, offset);
}

bool KelbInterface::writeCacheFile(const QString &path, const QByteArray &data)
{
    return BoardFetch::writeCacheFile(path, data);
}

QString KelbInterface::boardCacheFolder(quint32 hwConfCrc)
{
    return BoardFetch::boardCacheFolder(hwConfCrc);
}

void KelbInterface::setPackageQmlSource(const PackageQmlSource &source)
{
    // Goes to the same mFetch that loadPackageQml uses, so this class keeps no copy.
    mFetch->setPackageQmlSource(source);
}

void KelbInterface::loadPackageQml(const QByteArray &packageReply, const QString &cacheFolder)
{
    mFetch->loadPackageQml(packageReply, cacheFolder);
}
