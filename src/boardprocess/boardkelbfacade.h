#pragma once

#include "datatypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

class Commands;
class ConfigParams;

// What board code sees as KelbIf, in the process that runs the code: its own
// protocol object, whose requests the program sends to the board on the link
// and which reads every reply the link gets, its own copies of the board's
// configurations (sent over as the program reads them), the state of the
// link, units and its reports to the user. Nothing of it is an object of the
// program; what the program tells it comes in as data through the set calls.
class BoardKelbFacade : public QObject
{
    Q_OBJECT

public:
    explicit BoardKelbFacade(QObject *parent = nullptr);
    ~BoardKelbFacade() override;

    Q_INVOKABLE Commands *commands() const { return mCommands; }
    Q_INVOKABLE ConfigParams *mcConfig() const { return mMcConfig; }
    Q_INVOKABLE ConfigParams *appConfig() const { return mAppConfig; }
    Q_INVOKABLE ConfigParams *customConfig(int configNum) const;
    Q_INVOKABLE bool isPortConnected() const { return mConnected; }
    Q_INVOKABLE QString getConnectedPortName() const { return mPortName; }
    Q_INVOKABLE FW_RX_PARAMS getLastFwRxParams() const { return mFwRx; }
    Q_INVOKABLE bool useImperialUnits() const { return mImperial; }
    Q_INVOKABLE bool speedGaugeUseNegativeValues() const { return mNegativeSpeed; }
    // Shown as plain text, whatever the code asks.
    Q_INVOKABLE void emitStatusMessage(const QString &msg, bool isGood);
    Q_INVOKABLE void emitMessageDialog(const QString &title, const QString &msg, bool isGood, bool richText = false);
    // Points this code's own requests at a board on the CAN bus until the
    // end call; the program's own requests are not touched.
    Q_INVOKABLE void canTmpOverride(bool fwdCan, int canId);
    Q_INVOKABLE void canTmpOverrideEnd();

    // What the code hands the program: packets for the board, and what it
    // reports to the user (already cut to length).
    struct Out
    {
        std::function<void(const QByteArray &)> packet;
        std::function<void(const QString &, bool)> status;
        std::function<void(const QString &, const QString &, bool)> dialog;
    };
    void setOut(Out out) { mOut = std::move(out); }

    // What the program tells the code. event: 0 the state only, 1 the port
    // was connected or left, 2 the firmware's answer came (rx, limited).
    void setLink(bool connected, const QString &portName, const FW_RX_PARAMS &fwRx, bool friendLink, bool limited,
                 int event, bool rx);
    void setUnits(bool imperial, bool negativeSpeed);
    // which: -1 the motor configuration, -2 the app's, from 0 a custom one;
    // definitions as the configuration's compressed XML carries them.
    void setConfig(int which, const QByteArray &compressed);
    void packetReceived(const QByteArray &packet);

    // The limits of what the code reports to the user.
    static constexpr int kMaxMessageChars = 4000;
    static constexpr int kMaxTitleChars = 200;
    // Custom configurations a board may have.
    static constexpr int kMaxCustomConfigs = 16;

signals:
    void portConnectedChanged();
    void fwRxChanged(bool rx, bool limited);

private:
    Commands *mCommands = nullptr;
    ConfigParams *mMcConfig = nullptr;
    ConfigParams *mAppConfig = nullptr;
    QList<ConfigParams *> mCustomConfigs;
    Out mOut;
    bool mOverride = false;
    bool mConnected = false;
    QString mPortName;
    FW_RX_PARAMS mFwRx;
    bool mImperial = false;
    bool mNegativeSpeed = false;
};
