// Configuration values from outside: a values XML file against the motor or
// app definitions the tool carries, and the compressed form kept in backups
// (LZO under base64). The first input byte picks the definitions and the
// form; the rest is the document or the compressed stream.
#include "fuzzenv.h"

#include "configparams.h"
#include "definitionsets.h"

#include <cstdint>
#include <cstdlib>

namespace {
ConfigParams *gMc = nullptr;
ConfigParams *gApp = nullptr;
QString gXmlPath;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QString root = fuzzenv::init(argc, argv);
    gXmlPath = root + QStringLiteral("/values.xml");
    gMc = new ConfigParams();
    gApp = new ConfigParams();
    ConfigParams info;
    bool loaded = false;
    if (!DefinitionSets::loadLatest(gMc, gApp, &info, &loaded) || !loaded || gMc->getParamOrder().isEmpty()
        || gApp->getParamOrder().isEmpty()) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const bool app = data[0] & 1;
    const bool compressed = data[0] & 2;
    const QByteArray body = fuzzenv::bytes(data + 1, size - 1);
    const QString configName = app ? QStringLiteral("APPConfiguration") : QStringLiteral("MCConfiguration");

    ConfigParams params;
    params = app ? *gApp : *gMc;

    bool loaded = false;
    if (compressed) {
        loaded = params.loadCompressed(QString::fromLatin1(body.toBase64()), configName);
    } else {
        fuzzenv::writeFile(gXmlPath, body);
        params.testXml(gXmlPath, configName);
        loaded = params.loadXml(gXmlPath, configName);
    }

    // What was taken must survive the tool's own compressed form.
    if (loaded) {
        ConfigParams copy;
        copy = app ? *gApp : *gMc;
        if (!copy.loadCompressed(params.saveCompressed(configName), configName)) {
            std::abort();
        }
    }
    return 0;
}
