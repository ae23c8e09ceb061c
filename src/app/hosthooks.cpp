#include "hosthooks.h"

#include "bledevice.h"
#include "blelibrary.h"
#include "camerafeed.h"
#include "camerahublink.h"
#include "codeloader.h"
#include "codeloaderstore.h"
#include "kelbinterface.h"

void installHostHooks(KelbInterface *kelb)
{
    CameraFeed::setLinkFactory(&makeCameraHubLink);
#ifdef FW_BLE_LIBRARY
    BleDevice::setBackendMaker(&makeBleBackend);
#endif

    if (!kelb) {
        return;
    }
    // Before the connection: its first fetch already reads the packages'
    // interfaces through the loader.
    CodeLoader::servePackageQml(kelb);
    // A firmware update keeps the board's code and script settings.
    serveBoardBackup(kelb);
}
