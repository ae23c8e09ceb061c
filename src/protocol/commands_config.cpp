#include "commands.h"

#include <QtCore/QDebug>
#include <QtCore/QtEndian>

namespace {

// The board recalibrates these itself unless it is told to keep stored
// offsets, so a read-back that differs in them is no failed write.
const QStringList kCalibratedOffsets = {
    QStringLiteral("foc_offsets_current__0"),
    QStringLiteral("foc_offsets_current__1"),
    QStringLiteral("foc_offsets_current__2"),
    QStringLiteral("foc_offsets_voltage__0"),
    QStringLiteral("foc_offsets_voltage__1"),
    QStringLiteral("foc_offsets_voltage__2"),
    QStringLiteral("foc_offsets_voltage_undriven__0"),
    QStringLiteral("foc_offsets_voltage_undriven__1"),
    QStringLiteral("foc_offsets_voltage_undriven__2"),
};

// A custom-configuration index travels as one signed byte in the replies.
constexpr int kMaxCustomConfigIndex = 127;

}

void Commands::setMcConfig(ConfigParams *mcConfig)
{
    if (mMcConfig) {
        disconnect(mMcConfig, nullptr, this, nullptr);
    }
    mMcConfig = mcConfig;
    if (mMcConfig) {
        connect(mMcConfig, &ConfigParams::updateRequested, this, &Commands::getMcconf);
        connect(mMcConfig, &ConfigParams::updateRequestDefault, this, &Commands::getMcconfDefault);
    }
}

void Commands::setAppConfig(ConfigParams *appConfig)
{
    if (mAppConfig) {
        disconnect(mAppConfig, nullptr, this, nullptr);
    }
    mAppConfig = appConfig;
    if (mAppConfig) {
        connect(mAppConfig, &ConfigParams::updateRequested, this, &Commands::getAppConf);
        connect(mAppConfig, &ConfigParams::updateRequestDefault, this, &Commands::getAppConfDefault);
    }
}

void Commands::setConfigSignatureMismatchHandler(std::function<void(bool isMc, quint32 signature)> handler)
{
    mConfigSignatureMismatchHandler = std::move(handler);
}

ConfigParams *Commands::storedMcConfig()
{
    return &mMcConfigStored;
}

ConfigParams *Commands::storedAppConfig()
{
    return &mAppConfigStored;
}

void Commands::getMcconf()
{
    if (!armGuard(mTimeoutMcconf)) {
        return;
    }
    mCheckNextMcConfig = false;

    KByteArray vb;
    vb.appendUint8(COMM_GET_MCCONF);
    emitData(vb, canTarget());
}

void Commands::getMcconfDefault()
{
    if (!armGuard(mTimeoutMcconf)) {
        return;
    }
    mCheckNextMcConfig = false;

    KByteArray vb;
    vb.appendUint8(COMM_GET_MCCONF_DEFAULT);
    emitData(vb, canTarget());
}

void Commands::getMcconfStored()
{
    if (!armGuard(mTimeoutMcconf)) {
        return;
    }
    mCheckNextMcConfig = false;
    mMcConfigStoredRequested = true;

    KByteArray vb;
    vb.appendUint8(COMM_GET_MCCONF);
    vb.appendUint8(1);
    emitData(vb, canTarget());
}

void Commands::setMcconf(bool check)
{
    if (!mMcConfig) {
        return;
    }

    mMcConfigLast = *mMcConfig;
    sendConfigWrite(COMM_SET_MCCONF, mMcConfig, 2);

    if (check) {
        // The check read goes out whatever the guard says: it belongs to the
        // write, not to the readers that share the guard.
        mCheckNextMcConfig = true;
        KByteArray vb;
        vb.appendUint8(COMM_GET_MCCONF);
        emitData(vb, canTarget());
    }

    emit mcConfigWriteSent(check);
}

void Commands::getAppConf()
{
    if (!armGuard(mTimeoutAppconf)) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_GET_APP_CONF);
    emitData(vb, canTarget());
}

void Commands::getAppConfDefault()
{
    if (!armGuard(mTimeoutAppconf)) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_GET_APP_CONF_DEFAULT);
    emitData(vb, canTarget());
}

void Commands::getAppConfStored()
{
    if (!armGuard(mTimeoutAppconf)) {
        return;
    }
    mAppConfigStoredRequested = true;

    KByteArray vb;
    vb.appendUint8(COMM_GET_APP_CONF);
    vb.appendUint8(1);
    emitData(vb, canTarget());
}

void Commands::setAppConf()
{
    if (!mAppConfig) {
        return;
    }
    sendConfigWrite(COMM_SET_APP_CONF, mAppConfig, 2);
    emit appConfigWriteSent();
}

void Commands::setAppConfNoStore()
{
    if (!mAppConfig) {
        return;
    }
    sendConfigWrite(COMM_SET_APP_CONF_NO_STORE, mAppConfig, 2);
}

void Commands::customConfigGetChunk(int confInd, int len, int offset)
{
    KByteArray vb;
    vb.appendUint8(COMM_CUSTOM_CONFIG_GET_CHUNK);
    vb.appendUint8(quint8(confInd));
    vb.appendInt32(len);
    vb.appendInt32(offset);
    emitData(vb, canTarget());
}

void Commands::customConfigGet(int confInd, bool isDefault)
{
    if (!coverCustomIndex(confInd, false) || !armGuard(mTimeoutCustomConf[confInd])) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(quint8(COMM_CUSTOM_CONFIG_GET + (isDefault ? 1 : 0)));
    vb.appendUint8(quint8(confInd));
    emitData(vb, canTarget());
}

void Commands::customConfigGetStored(int confInd)
{
    if (!coverCustomIndex(confInd, true) || !armGuard(mTimeoutCustomConf[confInd])) {
        return;
    }
    mCustomConfigStoredRequested[confInd] = true;

    KByteArray vb;
    vb.appendUint8(COMM_CUSTOM_CONFIG_GET);
    vb.appendUint8(quint8(confInd));
    vb.appendUint8(1);
    emitData(vb, canTarget());
}

void Commands::customConfigSet(int confInd, ConfigParams *conf)
{
    if (!conf) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_CUSTOM_CONFIG_SET);
    vb.appendUint8(quint8(confInd));
    conf->serialize(vb);
    emitData(vb, canTarget());
}

bool Commands::coverCustomIndex(int confInd, bool storedFlags)
{
    if (confInd < 0 || confInd > kMaxCustomConfigIndex) {
        qWarning() << "Custom configuration index out of range:" << confInd;
        return false;
    }

    while (mTimeoutCustomConf.size() <= confInd) {
        mTimeoutCustomConf.append(0);
    }
    if (storedFlags) {
        while (mCustomConfigStoredRequested.size() <= confInd) {
            mCustomConfigStoredRequested.append(false);
        }
    }
    return true;
}

void Commands::sendConfigWrite(int id, ConfigParams *conf, int times)
{
    KByteArray vb;
    vb.appendUint8(quint8(id));
    conf->serialize(vb);
    for (int i = 0; i < times; i++) {
        emitData(vb, canTarget());
    }
}

void Commands::checkConfigSignature(bool isMc, const KByteArray &vb)
{
    ConfigParams *model = isMc ? mMcConfig : mAppConfig;
    if (!model || !mConfigSignatureMismatchHandler || vb.size() < 4) {
        return;
    }

    const quint32 received = qFromBigEndian<quint32>(vb.constData());
    if (received != model->getSignature()) {
        // A copy, so that a handler that installs another one is not
        // destroyed while it runs.
        const auto handler = mConfigSignatureMismatchHandler;
        handler(isMc, received);
    }
}

void Commands::rxMcConfig(int id, KByteArray &vb)
{
    if (!mMcConfig) {
        return;
    }

    checkConfigSignature(true, vb);

    if (!mMcConfig->deSerialize(vb)) {
        // The reply the flags waited for has come, even if it was unusable;
        // left set they would misreport the next, unrelated read.
        mCheckNextMcConfig = false;
        if (id == COMM_GET_MCCONF) {
            mMcConfigStoredRequested = false;
        }
        emit deserializeConfigFailed(true, false);
        return;
    }

    mMcConfig->updateDone();

    if (id == COMM_GET_MCCONF) {
        emit mcConfigFromDevice();
        emit mcConfigReadFromDevice();
        if (mMcConfigStoredRequested) {
            mMcConfigStoredRequested = false;
            emit mcConfigStoredRx(false);
        }
    }

    if (mCheckNextMcConfig && mMcConfig) {
        mCheckNextMcConfig = false;
        QStringList notSet = mMcConfig->differingParams(mMcConfigLast);
        const QString calMode = QStringLiteral("foc_offsets_cal_mode");
        if (mMcConfig->hasParam(calMode) && (mMcConfig->getParamInt(calMode) & 2) == 0) {
            notSet.removeIf([](const QString &name) { return kCalibratedOffsets.contains(name); });
        }
        emit mcConfigCheckResult(notSet);
    }
}

void Commands::rxAppConfig(int id, KByteArray &vb)
{
    if (!mAppConfig) {
        return;
    }

    checkConfigSignature(false, vb);

    if (!mAppConfig->deSerialize(vb)) {
        if (id == COMM_GET_APP_CONF) {
            mAppConfigStoredRequested = false;
        }
        emit deserializeConfigFailed(false, true);
        return;
    }

    mAppConfig->updateDone();

    if (id == COMM_GET_APP_CONF) {
        emit appConfigFromDevice();
        emit appConfigReadFromDevice();
        if (mAppConfigStoredRequested) {
            mAppConfigStoredRequested = false;
            emit appConfigStoredRx(false);
        }
    }
}

void Commands::rxStoredConfig(bool isMc, KByteArray &vb)
{
    (isMc ? mMcConfigStoredRequested : mAppConfigStoredRequested) = false;

    if (!(isMc ? mMcConfig : mAppConfig)) {
        return;
    }

    checkConfigSignature(isMc, vb);

    // The copy takes the live definitions (the handler may just have
    // replaced them); the live values stay as they are.
    ConfigParams &stored = isMc ? mMcConfigStored : mAppConfigStored;
    stored = *(isMc ? mMcConfig : mAppConfig);
    if (!stored.deSerialize(vb)) {
        emit deserializeConfigFailed(isMc, !isMc);
        return;
    }

    if (isMc) {
        emit mcConfigStoredRx(true);
    } else {
        emit appConfigStoredRx(true);
    }
}

bool Commands::rxConfig(int id, KByteArray &vb)
{
    switch (id) {
    case COMM_SET_MCCONF:
        emit ackReceived(QStringLiteral("Motor config write OK"));
        emit mcConfigFromDevice();
        return true;

    case COMM_GET_MCCONF:
    case COMM_GET_MCCONF_DEFAULT:
        rxMcConfig(id, vb);
        return true;

    case COMM_SET_APP_CONF:
        emit ackReceived(QStringLiteral("App config write OK"));
        emit appConfigFromDevice();
        return true;

    case COMM_GET_APP_CONF:
    case COMM_GET_APP_CONF_DEFAULT:
        rxAppConfig(id, vb);
        return true;

    case COMM_SET_APP_CONF_NO_STORE:
        emit ackReceived(QStringLiteral("App config set OK"));
        return true;

    case COMM_MC_CONFIG_STORED:
        rxStoredConfig(true, vb);
        return true;

    case COMM_APP_CONFIG_STORED:
        rxStoredConfig(false, vb);
        return true;

    case COMM_CUSTOM_CONFIG_GET_CHUNK: {
        const int confInd = vb.popFrontInt8();
        const int lenConf = vb.popFrontInt32();
        const int ofsConf = vb.popFrontInt32();
        emit customConfigChunkRx(confInd, lenConf, ofsConf, vb);
        return true;
    }

    case COMM_CUSTOM_CONFIG_GET:
    case COMM_CUSTOM_CONFIG_GET_DEFAULT: {
        const int confInd = vb.popFrontInt8();
        if (confInd >= 0 && confInd < mTimeoutCustomConf.size()) {
            mTimeoutCustomConf[confInd] = 0;
        }
        emit customConfigRx(confInd, vb);

        if (id == COMM_CUSTOM_CONFIG_GET) {
            emit customConfigFromDevice(confInd);
            if (confInd >= 0 && confInd < mCustomConfigStoredRequested.size()
                && mCustomConfigStoredRequested.at(confInd)) {
                mCustomConfigStoredRequested[confInd] = false;
                emit customConfigStoredRx(confInd, false, QByteArray());
            }
        }
        return true;
    }

    case COMM_CUSTOM_CONFIG_SET: {
        const int confId = vb.popFrontUint8();
        emit customConfigAckReceived(confId);
        emit customConfigFromDevice(confId);
        return true;
    }

    case COMM_CUSTOM_CONFIG_STORED: {
        const int confInd = vb.popFrontInt8();
        if (confInd >= 0) {
            if (confInd < mTimeoutCustomConf.size()) {
                mTimeoutCustomConf[confInd] = 0;
            }
            if (confInd < mCustomConfigStoredRequested.size()) {
                mCustomConfigStoredRequested[confInd] = false;
            }
        }
        emit customConfigStoredRx(confInd, true, vb);
        return true;
    }

    default:
        return false;
    }
}
