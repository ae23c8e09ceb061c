/*
 * Finds the definition folder for a firmware version and loads it into the session's three models.
 * The version comes from the caller, from the tool itself or from the connected board, and each
 * way ends in loadDir(), which alone announces the change.
 */
#include "connectiondefinitions.h"

#include "boardqueries.h"
#include "boardsession.h"
#include "configparams.h"
#include "conversions.h"
#include "datatypes.h"
#include "definitionsets.h"

bool ConnectionDefinitions::loadDir(BoardSession *kelb, QString dir)
{
    if (!kelb) {
        return false;
    }
    if (!DefinitionSets::loadDir(kelb->mcConfig(), kelb->appConfig(), kelb->infoConfig(), dir)) {
        return false;
    }
    // Reached only after a successful load, so listeners are not called for a set that failed.
    kelb->emitConfigurationChanged();
    return true;
}

bool ConnectionDefinitions::loadFw(BoardSession *kelb, int major, int minor)
{
    const QString dir = DefinitionSets::configDirForFw(major, minor);
    if (dir.isEmpty()) {
        return false;
    }
    return loadDir(kelb, dir);
}

bool ConnectionDefinitions::loadLatest(BoardSession *kelb)
{
    const QPair<int, int> version = DefinitionSets::toolFwVersion();
    if (version.first < 0) {
        return false;
    }
    const QString dir = DefinitionSets::configDirForFw(version.first, version.second);
    if (!dir.isEmpty()) {
        loadDir(kelb, dir);
    }
    return true;
}

bool ConnectionDefinitions::loadConnected(BoardSession *kelb, QString &uuid)
{
    if (!kelb) {
        return false;
    }

    FW_RX_PARAMS params;
    if (!BoardQueries::getFwVersionBlocking(kelb, &params, 4000)) {
        kelb->emitMessageDialog(tr("Load Config"), tr("No response when reading firmware version."), false, false);
        return false;
    }

    bool result = false;
    // A version the session lists as supported loads nothing. Any other needs a folder of its own,
    // and an empty path counts as failure.
    if (kelb->getSupportedFirmwarePairs().contains(qMakePair(params.major, params.minor))) {
        result = true;
    } else {
        const QString dir = DefinitionSets::configDirForFw(params.major, params.minor);
        result = dir.isEmpty() ? false : loadDir(kelb, dir);
    }

    // Set once the board has answered, even if the definitions failed to load; a null session or a
    // silent board leaves it untouched. Text such as 0a 1b would become 0A1B.
    uuid = Conversions::uuid2Str(params.uuid, true).toUpper().remove(QLatin1Char(' '));

    if (!result) {
        kelb->emitMessageDialog(tr("Load Config"), tr("Could not load configuration parser."), false, false);
    }
    return result;
}
