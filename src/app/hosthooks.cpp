#include "hosthooks.h"

#include "bledevice.h"
#include "blelibrary.h"
#include "camerahublink.h"
#include "cameralinkfactory.h"
#include "codeloader.h"
#include "codeloaderstore.h"
#include "kelbinterface.h"

void installHostHooks(KelbInterface *kelb)
{
    CameraLinkFactory::set(&makeCameraHubLink);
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
