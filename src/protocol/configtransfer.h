#pragma once

#include "configparams.h"
#include "kbytearray.h"

#include <QtCore/QList>
#include <QtCore/QObject>

#include <functional>

class Commands;

// The state of configuration transfers between the connection's models and
// the board: the models, the reference of the write check, the stored
// (flash) copies, the stored-read and check flags, and the signature check
// that runs before a reply is decoded. Its results are raised as Commands'
// signals.
class ConfigTransfer : public QObject
{
    Q_OBJECT

public:
    explicit ConfigTransfer(Commands *commands);

    void setMcConfig(ConfigParams *mcConfig);
    void setAppConfig(ConfigParams *appConfig);
    void setSignatureMismatchHandler(std::function<void(bool isMc, quint32 signature)> handler);
    void setWriteGate(std::function<bool(bool isMc)> gate);
    ConfigParams *storedMcConfig();
    ConfigParams *storedAppConfig();

    // Writes of the models; the motor write can be followed by a read that
    // checks which parameters the board did not take. A model with values
    // outside its definition's limits is not written.
    void writeMc(bool check);
    void writeApp();
    void writeAppNoStore();
    // False, and the refusal raised, when conf holds values outside its
    // definition's limits.
    bool withinLimits(const ConfigParams *conf);
    // False when the installed gate keeps the write back.
    bool gateOpen(bool isMc);

    // The board confirmed a motor configuration write.
    void mcWriteConfirmed() { mMcWriteUnconfirmed = false; }

    // What a read that went out expects of its reply.
    void mcReadSent(bool stored);
    void appReadSent(bool stored);
    void customStoredReadSent(int confInd);
    // A guard that ran out takes the expectations of its read with it.
    void mcReadExpired();
    void appReadExpired();
    void customReadExpired(int confInd);

    // Replies. takeCustomStoredRequest answers whether a stored read of
    // confInd was outstanding, and ends it.
    void rxMcConfig(int id, KByteArray &vb);
    void rxAppConfig(int id, KByteArray &vb);
    void rxStoredConfig(bool isMc, KByteArray &vb);
    bool takeCustomStoredRequest(int confInd);

signals:
    // A configuration write that did not go out because values lie outside
    // their definition's limits; outside names each of them.
    void writeRefused(QStringList outside);

private:
    void checkSignature(bool isMc, const KByteArray &vb);
    void sendWrite(int id, ConfigParams *conf, int times);

    Commands *mCommands;
    ConfigParams *mMcConfig = nullptr;
    ConfigParams *mAppConfig = nullptr;
    std::function<void(bool isMc, quint32 signature)> mSignatureMismatchHandler;
    std::function<bool(bool isMc)> mWriteGate;
    ConfigParams mMcConfigLast;
    ConfigParams mMcConfigStored;
    ConfigParams mAppConfigStored;
    bool mCheckNextMcConfig = false;
    // A checked write not yet confirmed: a board answers requests in order,
    // so its check read answered first means the write did not take, and
    // the reply must not put the board's values over the unwritten ones.
    bool mMcWriteUnconfirmed = false;
    bool mMcConfigStoredRequested = false;
    bool mAppConfigStoredRequested = false;
    QList<bool> mCustomConfigStoredRequested;
};
