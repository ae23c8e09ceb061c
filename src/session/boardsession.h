#pragma once

#include "datatypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>

class Commands;
class ConfigParams;

// What a job needs of the board it talks to: the protocol codec, the motor,
// app and custom configurations, the state of the link, the last firmware
// record, a CAN-override scope, the blocking firmware-version query, and the
// status and dialog reports. The connection object implements it; firmware,
// backup, ride, board and widget jobs take it, so none of them depends on the
// connection object or the transports behind it.
class BoardSession : public QObject
{
    Q_OBJECT

public:
    explicit BoardSession(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ~BoardSession() override = default;

    // The protocol codec and the configuration models; ownership stays with
    // the session.
    Q_INVOKABLE virtual Commands *commands() const = 0;
    Q_INVOKABLE virtual ConfigParams *mcConfig() = 0;
    Q_INVOKABLE virtual ConfigParams *appConfig() = 0;
    Q_INVOKABLE virtual ConfigParams *infoConfig() = 0;
    Q_INVOKABLE virtual ConfigParams *customConfig(int configNum) = 0;
    Q_INVOKABLE virtual int customConfigNum() const = 0;
    Q_INVOKABLE virtual bool customConfigsLoaded() const = 0;

    // The link and the board behind it.
    Q_INVOKABLE virtual bool isPortConnected() = 0;
    Q_INVOKABLE virtual void disconnectPort() = 0;
    // Forgets a half frame the link holds, so that what the board sends next
    // is read from its first byte (a job that starts over after a failure).
    virtual void restartDecoder() = 0;
    // For waits judged by the board's bytes rather than a fixed time: a reply
    // has begun and its bytes have not stopped for the link's gap.
    virtual bool replyArriving() = 0;
    // Whether the firmware record of the connected board has arrived.
    Q_INVOKABLE virtual bool fwRx() = 0;
    Q_INVOKABLE virtual FW_RX_PARAMS getLastFwRxParams() = 0;
    // Whether the board's app interface text arrived after connect, and the
    // name its app interface i is listed by (empty when none is known).
    virtual bool qmlAppLoaded() const = 0;
    virtual QString qmlAppName(int i) const = 0;
    // Setting it false drops the firmware record and what was built on it, so
    // the board is asked again (a job that changed what the board runs).
    virtual void setFwRx(bool rx) = 0;
    // Asks the board (or canId over CAN) for its firmware version and waits
    // for the reply, which the decision on connect then leaves alone.
    virtual bool fwVersionBlocking(FW_RX_PARAMS *params, int timeoutMs) = 0;
    virtual bool fwVersionBlockingCan(FW_RX_PARAMS *params, int canId, int timeoutMs) = 0;
    // The firmware versions (major, minor) this build fully supports.
    virtual QList<QPair<int, int>> getSupportedFirmwarePairs() = 0;
    // The CAN ids that answer a ping from the connected board.
    Q_INVOKABLE virtual QList<int> scanCan() = 0;

    // Points the requests at another board until canTmpOverrideEnd; the
    // forwarding found at the first call of a run is what the end restores.
    // CanOverrideScope pairs the two calls.
    virtual void canTmpOverride(bool fwdCan, int canId) = 0;
    virtual void canTmpOverrideEnd() = 0;
    virtual bool canTmpOverrideActive() const = 0;
    // While set, a change of the CAN forwarding does not reload the
    // configurations (a job walking the bus sets it).
    Q_INVOKABLE virtual void ignoreCanChange(bool ignore) = 0;
    Q_INVOKABLE virtual bool isIgnoringCanChanges() const = 0;

    // Reports to whoever shows them.
    Q_INVOKABLE virtual void emitStatusMessage(QString msg, bool isGood) = 0;
    Q_INVOKABLE virtual void emitMessageDialog(QString title, QString msg, bool isGood, bool richText = false) = 0;
    Q_INVOKABLE virtual void emitConfigurationChanged() = 0;
    // The window says the user closed a box the board's code asked for.
    Q_INVOKABLE void tellBoardCodeMessageClosed() { emit boardCodeMessageClosed(); }

signals:
    void statusMessage(QString msg, bool isGood);
    void messageDialog(QString title, QString msg, bool isGood, bool richText);
    // A message box that code from a board asked for: shown as plain text
    // under a title that says where it came from, and never waited for.
    void boardCodeMessage(QString title, QString msg, bool isGood);
    void boardCodeMessageClosed();
    void fwRxChanged(bool rx, bool limited);
    void portConnectedChanged();
    void configurationChanged();
    void customConfigLoadDone();
};
