// Snapshot folders of any content: the text files (time taken, label,
// script settings), the definition files and the binary configurations,
// read back and compared with and applied to the tool's own definitions.
//
// Input: the files' contents cut at "\n--8<--\n", in the order of kFiles
// below; files past the end of the input are not written. Fewer than seven
// parts make a custom-configuration snapshot.
#include "fuzzenv.h"

#include "configmigration.h"
#include "configparams.h"
#include "definitionsets.h"

#include <QtCore/QDir>

#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

const char *const kMcAppFiles[]
    = {"taken", "eeprom.txt", "label", "script.bin", "mcconf.xml", "mcconf.bin", "appconf.xml", "appconf.bin"};
const char *const kCustomFiles[] = {"taken", "eeprom.txt", "label", "script.bin", "custom.xml", "custom.bin"};
const QString kName = QStringLiteral("0102030405060708090A0B0C");

QString gRoot;
ConfigParams *gMc = nullptr;
ConfigParams *gApp = nullptr;

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    gRoot = fuzzenv::init(argc, argv) + QStringLiteral("/snapshots");
    gMc = new ConfigParams();
    gApp = new ConfigParams();
    ConfigParams info;
    bool loaded = false;
    if (!DefinitionSets::loadLatest(gMc, gApp, &info, &loaded) || !loaded) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QDir(gRoot).removeRecursively();
    const QString dir = gRoot + QLatin1Char('/') + kName;
    if (!QDir().mkpath(dir)) {
        std::abort();
    }

    const QList<QByteArray> parts = fuzzenv::splitAt(fuzzenv::bytes(data, size), QByteArrayLiteral("\n--8<--\n"));
    const bool custom = parts.size() < 7;
    const auto *names = custom ? kCustomFiles : kMcAppFiles;
    const qsizetype count = custom ? qsizetype(std::size(kCustomFiles)) : qsizetype(std::size(kMcAppFiles));
    for (qsizetype i = 0; i < count && i < parts.size(); i++) {
        fuzzenv::writeFile(dir + QLatin1Char('/') + QLatin1String(names[i]), parts.at(i));
    }

    ConfigMigration migration;
    migration.setRootDir(gRoot);
    if (!migration.hasSnapshot(kName)) {
        return 0;
    }
    migration.takenAt(kName);

    QByteArray script;
    QMap<int, qint32> eeprom;
    bool hasEeprom = false;
    migration.storedScript(kName, script, eeprom, hasEeprom);

    ConfigParams mc;
    mc = *gMc;
    ConfigParams app;
    app = *gApp;
    if (migration.isCustomSnapshot(kName)) {
        for (const ConfigMigration::DiffRow &row : migration.diffCustom(kName, &mc)) {
            Q_UNUSED(ConfigMigration::rowToVariantMap(row))
        }
        migration.applyCustom(kName, &mc);
    } else {
        for (const ConfigMigration::DiffRow &row : migration.diffConfigs(kName, &mc, &app)) {
            Q_UNUSED(ConfigMigration::rowToVariantMap(row))
        }
        migration.applyConfigs(kName, &mc, &app);
    }
    return 0;
}
