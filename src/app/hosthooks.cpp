#include "hosthooks.h"

#include "camerafeed.h"
#include "camerahublink.h"
#include "codeloader.h"
#include "codeloaderstore.h"
#include "kelbinterface.h"
#include "qmluiwindowhost.h"

void installHostHooks(KelbInterface *kelb)
{
    CameraFeed::setLinkFactory(&makeCameraHubLink);
    // The QML scripting page runs its script in a window of the QML host.
    QmlWindowHost::setMaker([]() { return std::make_unique<QmlUiWindowHost>(); });

    if (!kelb) {
        return;
    }
    // Before the connection: its first fetch already reads the packages'
    // interfaces through the loader.
    CodeLoader::servePackageQml(kelb);
    // A firmware update keeps the board's code and script settings.
    serveBoardBackup(kelb);
}
