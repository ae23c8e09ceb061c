#include "codeloader.h"

#include "boardsession.h"
#include "commands.h"
#include "legacyscriptnames.h"
#include "replywait.h"
#include "storedimage.h"

namespace {

constexpr int kQmlEraseWaitMs = 6000;

} // namespace

bool CodeLoader::qmlErase(int size)
{
    if (!mKelb) {
        return false;
    }
    Busy busy(this);
    if (busy.refused()) {
        return refuseBusy(tr("Erase Qml"));
    }
    return eraseQml(size);
}

bool CodeLoader::eraseQml(int size)
{
    if (!mKelb->isPortConnected()) {
        dialog(tr("Erase Qml"), tr("Not Connected"));
        return false;
    }

    Commands *cmds = mKelb->commands();
    int res = -10;
    ReplyWait::waitFor(
        mKelb, &Commands::eraseQmluiResReceived, kQmlEraseWaitMs,
        [&res](bool ok) {
            res = ok ? 1 : -1;
            return true;
        },
        [cmds, size]() { cmds->qmlUiErase(size); });

    if (res == 1) {
        // Whatever this board was remembered to hold under a name is gone.
        LegacyScriptNames::remember(mKelb->getLastFwRxParams().uuid, QString(), QString());
        return true;
    }
    const QString msg = res == -1 ? tr("Erasing QMLUI failed")
        : res == -10              ? tr("Erase timed out")
                                  : tr("Unknown failure");
    dialog(tr("Erase Qml"), msg);
    return false;
}

bool CodeLoader::qmlUpload(QByteArray compressedQml, bool isFullscreen)
{
    // Like the erase: without a connection there is nothing to write to.
    if (!mKelb) {
        return false;
    }
    Busy busy(this);
    if (busy.refused()) {
        return refuseBusy(tr("Upload Qml"));
    }

    const QByteArray framed = StoredImage::frame(StoredImage::qmlImage(compressedQml, isFullscreen));
    if (framed.size() > kQmlLimit) {
        dialog(tr("Upload Qml"), tr("Not enough space"));
        return false;
    }
    return writeChunks(framed, true);
}
