#pragma once

#include "datatypes.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <functional>

class Commands;
class ConfigParams;
class BoardSession;
class QSettings;

// The firmware-version decision on connect: what the connected board said it
// runs, which CAN node it was used with last, and whether its firmware is
// supported, limited or refused. Also the blocking firmware-version query,
// during which the decision is not taken for the reply that was asked for.
class FwHandshake : public QObject
{
    Q_OBJECT

public:
    // What the decision needs of the connection beyond the board session:
    // whether the link is Bluetooth LE (pairing is only checked there),
    // whether this installation paired with a board UUID, and how the
    // decision marks the firmware record as taken or refused.
    struct Hooks
    {
        std::function<bool()> overBle;
        std::function<bool(const QString &uuid)> uuidPaired;
        std::function<void(bool rx)> setFwRx;
    };

    FwHandshake(BoardSession *session, Commands *commands, ConfigParams *infoConfig, const Hooks &hooks,
                QObject *parent = nullptr);

    // Reacts to a firmware-version reply nobody asked for.
    void fwVersionReceived(const FW_RX_PARAMS &params);

    // Asks the board (or canId over CAN) for its firmware version and waits
    // for the reply; the forwarding found before the CAN variant is back on
    // every path. The reply carries no request id: while an earlier ask that
    // timed out may still be answered, the first reply is taken for that one.
    bool fwVersionBlocking(FW_RX_PARAMS *params, int timeoutMs);
    bool fwVersionBlockingCan(FW_RX_PARAMS *params, int canId, int timeoutMs);
    // While set, replies are left to whoever waits for them.
    void setReactionSuppressed(bool suppressed);
    bool isReactionSuppressed() const;

    // The link closed: the last CAN node is looked for again on the next one.
    void linkClosed();

    bool reconnectLastCan() const;
    void setReconnectLastCan(bool reconnect);
    bool showFwUpdateAvailable() const;
    void setShowFwUpdateAvailable(bool show);
    bool isBlockFwSwap() const;
    void setBlockFwSwap(bool block);
    bool getFwSupportsConfiguration() const;

    FW_RX_PARAMS lastParams() const;
    QString uuidStr() const;
    QString firmwareNow() const;

    void readSettings(QSettings &settings);
    void storeSettings(QSettings &settings) const;

    static QList<int> limitedCompatibilityCommands(const FW_RX_PARAMS &params, bool hasExactDefinitions,
                                                   bool *supportsConfiguration);
    static bool limitedSupportsFwdAllCan(int major, int minor);
    static bool limitedSupportsEraseBootloader(int major, int minor);
    static bool maxPowerLossBug(int major, int minor, int isTestFw);
    static bool pairingRefused(bool overBle, bool boardWantsPairing, bool uuidPaired);

signals:
    void statusMessage(QString msg, bool isGood);
    void messageDialog(QString title, QString msg, bool isGood, bool richText);
    // The decision was taken for a board's reply (whatever it was); what is
    // fetched from a board after connect starts from here.
    void decisionTaken(FW_RX_PARAMS params);

private:
    void refuseBoard();
    bool takeLateReply();

    BoardSession *mSession;
    Commands *mCommands;
    ConfigParams *mInfoConfig;
    Hooks mHooks;

    bool mSuppressed = false;
    bool mReconnectLastCan = true;
    bool mShowFwUpdateAvailable = true;
    bool mBlockFwSwap = false;
    bool mFwSupportsConfiguration = false;
    bool mCanLastLookedFor = false;
    // Asks whose wait ended unanswered, oldest first, each until its reply
    // is no longer expected.
    QList<QDeadlineTimer> mUnansweredAsks;
    FW_RX_PARAMS mLastFwRxParams;
    QString mUuidStr;
    QString mUuidStrLocal;
    QString mFirmwareNow = QStringLiteral("x.x");
    // Local board UUID -> (UUID, CAN id) of the node it was last used with.
    QMap<QString, QPair<QString, int>> mLastFwUuids;
};
