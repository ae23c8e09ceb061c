#include "commands.h"

#include "configtransfer.h"

#include <QtCore/QDebug>

namespace {

// A custom-configuration index travels as one signed byte in the replies.
constexpr int kMaxCustomConfigIndex = 127;

}

void Commands::setMcConfig(ConfigParams *mcConfig)
{
    mConfigTransfer->setMcConfig(mcConfig);
}

void Commands::setAppConfig(ConfigParams *appConfig)
{
    mConfigTransfer->setAppConfig(appConfig);
}

void Commands::setConfigSignatureMismatchHandler(std::function<void(bool isMc, quint32 signature)> handler)
{
    mConfigTransfer->setSignatureMismatchHandler(std::move(handler));
}

void Commands::setConfigWriteGate(std::function<bool(bool isMc)> gate)
{
    mConfigTransfer->setWriteGate(std::move(gate));
}

ConfigParams *Commands::storedMcConfig()
{
    return mConfigTransfer->storedMcConfig();
}

ConfigParams *Commands::storedAppConfig()
{
    return mConfigTransfer->storedAppConfig();
}

void Commands::getMcconf()
{
    if (!armGuard(mTimeoutMcconf)) {
        return;
    }
    mConfigTransfer->mcReadSent(false);

    KByteArray vb;
    vb.appendUint8(COMM_GET_MCCONF);
    emitData(vb, canTarget());
}

void Commands::getMcconfDefault()
{
    if (!armGuard(mTimeoutMcconf)) {
        return;
    }
    mConfigTransfer->mcReadSent(false);

    KByteArray vb;
    vb.appendUint8(COMM_GET_MCCONF_DEFAULT);
    emitData(vb, canTarget());
}

void Commands::getMcconfStored()
{
    if (!armGuard(mTimeoutMcconf)) {
        return;
    }
    mConfigTransfer->mcReadSent(true);

    KByteArray vb;
    vb.appendUint8(COMM_GET_MCCONF);
    vb.appendUint8(1);
    emitData(vb, canTarget());
}

void Commands::setMcconf(bool check)
{
    mConfigTransfer->writeMc(check);
}

void Commands::getAppConf()
{
    if (!armGuard(mTimeoutAppconf)) {
        return;
    }
    mConfigTransfer->appReadSent(false);

    KByteArray vb;
    vb.appendUint8(COMM_GET_APP_CONF);
    emitData(vb, canTarget());
}

void Commands::getAppConfDefault()
{
    if (!armGuard(mTimeoutAppconf)) {
        return;
    }
    mConfigTransfer->appReadSent(false);

    KByteArray vb;
    vb.appendUint8(COMM_GET_APP_CONF_DEFAULT);
    emitData(vb, canTarget());
}

void Commands::getAppConfStored()
{
    if (!armGuard(mTimeoutAppconf)) {
        return;
    }
    mConfigTransfer->appReadSent(true);

    KByteArray vb;
    vb.appendUint8(COMM_GET_APP_CONF);
    vb.appendUint8(1);
    emitData(vb, canTarget());
}

void Commands::setAppConf()
{
    mConfigTransfer->writeApp();
}

void Commands::setAppConfNoStore()
{
    mConfigTransfer->writeAppNoStore();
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
    if (!coverCustomGuard(confInd) || !armGuard(mTimeoutCustomConf[confInd])) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(quint8(COMM_CUSTOM_CONFIG_GET + (isDefault ? 1 : 0)));
    vb.appendUint8(quint8(confInd));
    emitData(vb, canTarget());
}

void Commands::customConfigGetStored(int confInd)
{
    if (!coverCustomGuard(confInd) || !armGuard(mTimeoutCustomConf[confInd])) {
        return;
    }
    mConfigTransfer->customStoredReadSent(confInd);

    KByteArray vb;
    vb.appendUint8(COMM_CUSTOM_CONFIG_GET);
    vb.appendUint8(quint8(confInd));
    vb.appendUint8(1);
    emitData(vb, canTarget());
}

void Commands::customConfigSet(int confInd, ConfigParams *conf)
{
    if (!conf || !mConfigTransfer->withinLimits(conf)) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_CUSTOM_CONFIG_SET);
    vb.appendUint8(quint8(confInd));
    conf->serialize(vb);
    emitData(vb, canTarget());
}

bool Commands::coverCustomGuard(int confInd)
{
    if (confInd < 0 || confInd > kMaxCustomConfigIndex) {
        qWarning() << "Custom configuration index out of range:" << confInd;
        return false;
    }

    while (mTimeoutCustomConf.size() <= confInd) {
        mTimeoutCustomConf.append(0);
    }
    return true;
}

void Commands::registerConfigDecoders(DecoderTable &t)
{
    addDecoder(t, {COMM_SET_MCCONF}, [](Commands &c, int, KByteArray &) {
        c.mConfigTransfer->mcWriteConfirmed();
        emit c.ackReceived(QStringLiteral("Motor config write OK"));
        emit c.mcConfigFromDevice();
    });
    addDecoder(
        t, {COMM_GET_MCCONF, COMM_GET_MCCONF_DEFAULT},
        [](Commands &c, int id, KByteArray &vb) { c.mConfigTransfer->rxMcConfig(id, vb); }, &Commands::mTimeoutMcconf);
    addDecoder(t, {COMM_SET_APP_CONF}, [](Commands &c, int, KByteArray &) {
        emit c.ackReceived(QStringLiteral("App config write OK"));
        emit c.appConfigFromDevice();
    });
    addDecoder(
        t, {COMM_GET_APP_CONF, COMM_GET_APP_CONF_DEFAULT},
        [](Commands &c, int id, KByteArray &vb) { c.mConfigTransfer->rxAppConfig(id, vb); },
        &Commands::mTimeoutAppconf);
    addDecoder(t, {COMM_SET_APP_CONF_NO_STORE},
               [](Commands &c, int, KByteArray &) { emit c.ackReceived(QStringLiteral("App config set OK")); });
    addDecoder(
        t, {COMM_MC_CONFIG_STORED},
        [](Commands &c, int, KByteArray &vb) { c.mConfigTransfer->rxStoredConfig(true, vb); },
        &Commands::mTimeoutMcconf);
    addDecoder(
        t, {COMM_APP_CONFIG_STORED},
        [](Commands &c, int, KByteArray &vb) { c.mConfigTransfer->rxStoredConfig(false, vb); },
        &Commands::mTimeoutAppconf);
    addDecoder(t, {COMM_CUSTOM_CONFIG_GET_CHUNK}, [](Commands &c, int, KByteArray &vb) {
        const int confInd = vb.popFrontInt8();
        const int lenConf = vb.popFrontInt32();
        const int ofsConf = vb.popFrontInt32();
        emit c.customConfigChunkRx(confInd, lenConf, ofsConf, vb);
    });
    // Custom configurations free their guards by the index in the reply.
    addDecoder(t, {COMM_CUSTOM_CONFIG_GET, COMM_CUSTOM_CONFIG_GET_DEFAULT}, [](Commands &c, int id, KByteArray &vb) {
        const int confInd = vb.popFrontInt8();
        if (confInd >= 0 && confInd < c.mTimeoutCustomConf.size()) {
            c.mTimeoutCustomConf[confInd] = 0;
        }
        emit c.customConfigRx(confInd, vb);

        if (id == COMM_CUSTOM_CONFIG_GET) {
            emit c.customConfigFromDevice(confInd);
            if (c.mConfigTransfer->takeCustomStoredRequest(confInd)) {
                emit c.customConfigStoredRx(confInd, false, QByteArray());
            }
        }
    });
    addDecoder(t, {COMM_CUSTOM_CONFIG_SET}, [](Commands &c, int, KByteArray &vb) {
        const int confId = vb.popFrontUint8();
        emit c.customConfigAckReceived(confId);
        emit c.customConfigFromDevice(confId);
    });
    addDecoder(t, {COMM_CUSTOM_CONFIG_STORED}, [](Commands &c, int, KByteArray &vb) {
        const int confInd = vb.popFrontInt8();
        if (confInd >= 0 && confInd < c.mTimeoutCustomConf.size()) {
            c.mTimeoutCustomConf[confInd] = 0;
        }
        c.mConfigTransfer->takeCustomStoredRequest(confInd);
        emit c.customConfigStoredRx(confInd, true, vb);
    });
}
