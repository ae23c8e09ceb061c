#include "utility.h"

#include "commands.h"
#include "configparams.h"
#include "datatypes.h"
#include "kelbinterface.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

bool Utility::configLoadDir(KelbInterface *kelb, QString dir)
{
    if (!kelb) {
        return false;
    }

    const QString mcPath = configPath(dir + QStringLiteral("/parameters_mcconf.xml"));
    const QString appPath = configPath(dir + QStringLiteral("/parameters_appconf.xml"));
    const QString infoPath = configPath(dir + QStringLiteral("/info.xml"));

    const QFileInfo mc(mcPath);
    const QFileInfo app(appPath);
    const QFileInfo info(infoPath);
    if (!mc.exists() || !app.exists() || !info.exists()) {
        qWarning() << "Configurations not found in firmware directory" << dir;
        return false;
    }

    kelb->mcConfig()->loadParamsXml(mc.absoluteFilePath());
    kelb->appConfig()->loadParamsXml(app.absoluteFilePath());
    kelb->infoConfig()->loadParamsXml(info.absoluteFilePath());
    kelb->emitConfigurationChanged();
    return true;
}

bool Utility::configLoadFw(KelbInterface *kelb, int major, int minor)
{
    const QString dir = configDirForFw(major, minor);
    if (dir.isEmpty()) {
        return false;
    }
    return configLoadDir(kelb, dir);
}

bool Utility::configLoadLatest(KelbInterface *kelb)
{
    const QPair<int, int> version = toolFwVersion();
    if (version.first < 0) {
        return false;
    }
    const QString dir = configDirForFw(version.first, version.second);
    if (!dir.isEmpty()) {
        configLoadDir(kelb, dir);
    }
    return true;
}

bool Utility::configLoadConnected(KelbInterface *kelb, QString &uuid)
{
    if (!kelb) {
        return false;
    }

    FW_RX_PARAMS params;
    if (!getFwVersionBlocking(kelb, &params, 4000)) {
        kelb->emitMessageDialog(tr("Load Config"),
                                tr("No response when reading firmware version."),
                                false, false);
        return false;
    }

    bool result = false;
    if (kelb->getSupportedFirmwarePairs().contains(qMakePair(params.major, params.minor))) {
        result = true;
    } else {
        const QString dir = configDirForFw(params.major, params.minor);
        result = dir.isEmpty() ? false : configLoadDir(kelb, dir);
    }

    uuid = uuid2Str(params.uuid, true).toUpper().remove(QLatin1Char(' '));

    if (!result) {
        kelb->emitMessageDialog(tr("Load Config"), tr("Could not load configuration parser."),
                                false, false);
    }
    return result;
}
