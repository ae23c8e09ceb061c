#include "hosthooks.h"

#include "boardqmlgate.h"
#include "camerafeed.h"
#include "camerahublink.h"
#include "codeloader.h"
#include "codeloaderstore.h"
#include "kelbinterface.h"
#include "pagewelcome.h"
#include "qmlui.h"
#include "qmluiwindowhost.h"

void installHostHooks(KelbInterface *kelb)
{
    CameraFeed::setLinkFactory(&makeCameraHubLink);
    // The QML scripting page runs its script in a window of the QML host.
    QmlWindowHost::setMaker([]() { return std::make_unique<QmlUiWindowHost>(); });
    // The welcome panel shows a board's own interfaces only through the
    // consent gate of its connection.
    PageWelcome::setPanelHostMaker([](BoardSession *session, QObject *parent) -> QObject * {
        auto *host = new QmlUi(parent);
        if (auto *kelb = qobject_cast<KelbInterface *>(session)) {
            host->setBoardGate(new BoardQmlGate(kelb, host));
        }
        return host;
    });

    if (!kelb) {
        return;
    }
    // Before the connection: its first fetch already reads the packages'
    // interfaces through the loader.
    CodeLoader::servePackageQml(kelb);
    // A firmware update keeps the board's code and script settings.
    serveBoardBackup(kelb);
}
