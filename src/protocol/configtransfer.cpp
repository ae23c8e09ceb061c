#include "configtransfer.h"

#include "commands.h"
#include "configlimits.h"

#include <QtCore/QDebug>
#include <QtCore/QtEndian>

namespace {

// The board recalibrates these itself unless it is told to keep stored
// offsets, so a read-back that differs in them is no failed write.
const QStringList kCalibratedOffsets = {
    QStringLiteral("foc_offsets_current__0"),          QStringLiteral("foc_offsets_current__1"),
    QStringLiteral("foc_offsets_current__2"),          QStringLiteral("foc_offsets_voltage__0"),
    QStringLiteral("foc_offsets_voltage__1"),          QStringLiteral("foc_offsets_voltage__2"),
    QStringLiteral("foc_offsets_voltage_undriven__0"), QStringLiteral("foc_offsets_voltage_undriven__1"),
    QStringLiteral("foc_offsets_voltage_undriven__2"),
};

}

ConfigTransfer::ConfigTransfer(Commands *commands)
    : QObject(commands)
    , mCommands(commands)
{
    // QML takes an object without a parent that a method hands it as its
    // own, and its collector would free these members.
    mMcConfigLast.setParent(this);
    mMcConfigStored.setParent(this);
    mAppConfigStored.setParent(this);
}

void ConfigTransfer::setMcConfig(ConfigParams *mcConfig)
{
    if (mMcConfig) {
        disconnect(mMcConfig, nullptr, mCommands, nullptr);
    }
    mMcConfig = mcConfig;
    if (mMcConfig) {
        connect(mMcConfig, &ConfigParams::updateRequested, mCommands, &Commands::getMcconf);
        connect(mMcConfig, &ConfigParams::updateRequestDefault, mCommands, &Commands::getMcconfDefault);
    }
}

void ConfigTransfer::setAppConfig(ConfigParams *appConfig)
{
    if (mAppConfig) {
        disconnect(mAppConfig, nullptr, mCommands, nullptr);
    }
    mAppConfig = appConfig;
    if (mAppConfig) {
        connect(mAppConfig, &ConfigParams::updateRequested, mCommands, &Commands::getAppConf);
        connect(mAppConfig, &ConfigParams::updateRequestDefault, mCommands, &Commands::getAppConfDefault);
    }
}

void ConfigTransfer::setWriteGate(std::function<bool(bool isMc)> gate)
{
    mWriteGate = std::move(gate);
}

bool ConfigTransfer::gateOpen(bool isMc)
{
    if (!mWriteGate) {
        return true;
    }
    // A copy, so that a gate that installs another one is not destroyed
    // while it runs.
    const auto gate = mWriteGate;
    return gate(isMc);
}

void ConfigTransfer::setSignatureMismatchHandler(std::function<void(bool isMc, quint32 signature)> handler)
{
    mSignatureMismatchHandler = std::move(handler);
}

ConfigParams *ConfigTransfer::storedMcConfig()
{
    return &mMcConfigStored;
}

ConfigParams *ConfigTransfer::storedAppConfig()
{
    return &mAppConfigStored;
}

void ConfigTransfer::writeMc(bool check)
{
    if (!mMcConfig || !withinLimits(mMcConfig) || !gateOpen(true)) {
        return;
    }

    mMcConfigLast = *mMcConfig;
    sendWrite(COMM_SET_MCCONF, mMcConfig, 2);

    if (check) {
        // The check read goes out whatever the guard says: it belongs to the
        // write, not to the readers that share the guard.
        mCheckNextMcConfig = true;
        mMcWriteUnconfirmed = true;
        KByteArray vb;
        vb.appendUint8(COMM_GET_MCCONF);
        mCommands->emitData(vb, mCommands->getSendCan() ? mCommands->getCanSendId() : -1);
    }

    emit mCommands->mcConfigWriteSent(check);
}

void ConfigTransfer::writeApp()
{
    if (!mAppConfig || !withinLimits(mAppConfig) || !gateOpen(false)) {
        return;
    }
    sendWrite(COMM_SET_APP_CONF, mAppConfig, 2);
    emit mCommands->appConfigWriteSent();
}

void ConfigTransfer::writeAppNoStore()
{
    if (!mAppConfig || !withinLimits(mAppConfig) || !gateOpen(false)) {
        return;
    }
    sendWrite(COMM_SET_APP_CONF_NO_STORE, mAppConfig, 2);
}

bool ConfigTransfer::withinLimits(const ConfigParams *conf)
{
    // Whoever asked (window, script, command line, restore) hears why; a
    // controller never receives limits its definition rules out.
    const QStringList outside = ConfigLimits::outside(*conf);
    if (outside.isEmpty()) {
        return true;
    }
    qWarning().noquote() << "Configuration not written:" << outside.join(QStringLiteral("; "));
    emit writeRefused(outside);
    return false;
}

void ConfigTransfer::sendWrite(int id, ConfigParams *conf, int times)
{
    KByteArray vb;
    vb.appendUint8(quint8(id));
    conf->serialize(vb);
    const int canId = mCommands->getSendCan() ? mCommands->getCanSendId() : -1;
    for (int i = 0; i < times; i++) {
        mCommands->emitData(vb, canId);
    }
}

void ConfigTransfer::mcReadSent(bool stored)
{
    mCheckNextMcConfig = false;
    mMcWriteUnconfirmed = false;
    if (stored) {
        mMcConfigStoredRequested = true;
    }
}

void ConfigTransfer::appReadSent(bool stored)
{
    if (stored) {
        mAppConfigStoredRequested = true;
    }
}

void ConfigTransfer::customStoredReadSent(int confInd)
{
    if (confInd < 0) {
        return;
    }
    while (mCustomConfigStoredRequested.size() <= confInd) {
        mCustomConfigStoredRequested.append(false);
    }
    mCustomConfigStoredRequested[confInd] = true;
}

void ConfigTransfer::mcReadExpired()
{
    mCheckNextMcConfig = false;
    mMcWriteUnconfirmed = false;
    mMcConfigStoredRequested = false;
}

void ConfigTransfer::appReadExpired()
{
    mAppConfigStoredRequested = false;
}

void ConfigTransfer::customReadExpired(int confInd)
{
    takeCustomStoredRequest(confInd);
}

bool ConfigTransfer::takeCustomStoredRequest(int confInd)
{
    if (confInd < 0 || confInd >= mCustomConfigStoredRequested.size() || !mCustomConfigStoredRequested.at(confInd)) {
        return false;
    }
    mCustomConfigStoredRequested[confInd] = false;
    return true;
}

void ConfigTransfer::checkSignature(bool isMc, const KByteArray &vb)
{
    ConfigParams *model = isMc ? mMcConfig : mAppConfig;
    if (!model || !mSignatureMismatchHandler || vb.size() < 4) {
        return;
    }

    const quint32 received = qFromBigEndian<quint32>(vb.constData());
    if (received != model->getSignature()) {
        // A copy, so that a handler that installs another one is not
        // destroyed while it runs.
        const auto handler = mSignatureMismatchHandler;
        handler(isMc, received);
    }
}

void ConfigTransfer::rxMcConfig(int id, KByteArray &vb)
{
    if (!mMcConfig) {
        return;
    }

    checkSignature(true, vb);

    if (mCheckNextMcConfig && mMcWriteUnconfirmed && id == COMM_GET_MCCONF) {
        // The edit stays where the user made it, to be written again; what
        // the board holds only names what it did not take.
        mCheckNextMcConfig = false;
        mMcWriteUnconfirmed = false;
        ConfigParams held;
        held = *mMcConfig;
        if (held.deSerialize(vb)) {
            emit mCommands->mcConfigCheckResult(held.differingParams(mMcConfigLast));
        }
        emit mCommands->mcConfigWriteUnconfirmed();
        return;
    }

    if (!mMcConfig->deSerialize(vb)) {
        // The reply the flags waited for has come, even if it was unusable;
        // left set they would misreport the next, unrelated read.
        mCheckNextMcConfig = false;
        if (id == COMM_GET_MCCONF) {
            mMcConfigStoredRequested = false;
        }
        emit mCommands->deserializeConfigFailed(true, false);
        return;
    }

    mMcConfig->updateDone();

    if (id == COMM_GET_MCCONF) {
        emit mCommands->mcConfigFromDevice();
        emit mCommands->mcConfigReadFromDevice();
        if (mMcConfigStoredRequested) {
            mMcConfigStoredRequested = false;
            emit mCommands->mcConfigStoredRx(false);
        }
    }

    if (mCheckNextMcConfig && mMcConfig) {
        mCheckNextMcConfig = false;
        QStringList notSet = mMcConfig->differingParams(mMcConfigLast);
        const QString calMode = QStringLiteral("foc_offsets_cal_mode");
        if (mMcConfig->hasParam(calMode) && (mMcConfig->getParamInt(calMode) & 2) == 0) {
            notSet.removeIf([](const QString &name) { return kCalibratedOffsets.contains(name); });
        }
        emit mCommands->mcConfigCheckResult(notSet);
    }
}

void ConfigTransfer::rxAppConfig(int id, KByteArray &vb)
{
    if (!mAppConfig) {
        return;
    }

    checkSignature(false, vb);

    if (!mAppConfig->deSerialize(vb)) {
        if (id == COMM_GET_APP_CONF) {
            mAppConfigStoredRequested = false;
        }
        emit mCommands->deserializeConfigFailed(false, true);
        return;
    }

    mAppConfig->updateDone();

    if (id == COMM_GET_APP_CONF) {
        emit mCommands->appConfigFromDevice();
        emit mCommands->appConfigReadFromDevice();
        if (mAppConfigStoredRequested) {
            mAppConfigStoredRequested = false;
            emit mCommands->appConfigStoredRx(false);
        }
    }
}

void ConfigTransfer::rxStoredConfig(bool isMc, KByteArray &vb)
{
    (isMc ? mMcConfigStoredRequested : mAppConfigStoredRequested) = false;

    if (!(isMc ? mMcConfig : mAppConfig)) {
        return;
    }

    checkSignature(isMc, vb);

    // The copy takes the live definitions (the handler may just have
    // replaced them); the live values stay as they are.
    ConfigParams &stored = isMc ? mMcConfigStored : mAppConfigStored;
    stored = *(isMc ? mMcConfig : mAppConfig);
    if (!stored.deSerialize(vb)) {
        emit mCommands->deserializeConfigFailed(isMc, !isMc);
        return;
    }

    if (isMc) {
        emit mCommands->mcConfigStoredRx(true);
    } else {
        emit mCommands->appConfigStoredRx(true);
    }
}
