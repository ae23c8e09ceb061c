#pragma once

#include "datatypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

class Commands;
class ConfigParams;
class KelbInterface;

// What board code sees as KelbIf: its own protocol object, whose requests go
// to the board on the link and which reads the board's replies, its own
// copies of the board's configurations (kept up to date as the program reads
// them), the state of the link, units and its reports to the user. Nothing
// it returns is an object of the program.
class BoardKelbFacade : public QObject
{
    Q_OBJECT

public:
    explicit BoardKelbFacade(KelbInterface *kelb, QObject *parent = nullptr);
    ~BoardKelbFacade() override;

    Q_INVOKABLE Commands *commands() const { return mCommands; }
    Q_INVOKABLE ConfigParams *mcConfig() const { return mMcConfig; }
    Q_INVOKABLE ConfigParams *appConfig() const { return mAppConfig; }
    Q_INVOKABLE ConfigParams *customConfig(int configNum) const;
    Q_INVOKABLE bool isPortConnected() const;
    Q_INVOKABLE QString getConnectedPortName() const;
    Q_INVOKABLE FW_RX_PARAMS getLastFwRxParams() const;
    Q_INVOKABLE bool useImperialUnits() const;
    Q_INVOKABLE bool speedGaugeUseNegativeValues() const;
    // Shown as plain text, whatever the code asks.
    Q_INVOKABLE void emitStatusMessage(const QString &msg, bool isGood);
    Q_INVOKABLE void emitMessageDialog(const QString &title, const QString &msg, bool isGood, bool richText = false);
    // Points this code's own requests at a board on the CAN bus until the
    // end call; the program's own requests are not touched.
    Q_INVOKABLE void canTmpOverride(bool fwdCan, int canId);
    Q_INVOKABLE void canTmpOverrideEnd();

signals:
    void portConnectedChanged();
    void fwRxChanged(bool rx, bool limited);

private:
    void copyConfigs();
    void followLink();

    QPointer<KelbInterface> mKelb;
    Commands *mCommands = nullptr;
    ConfigParams *mMcConfig = nullptr;
    ConfigParams *mAppConfig = nullptr;
    QList<ConfigParams *> mCustomConfigs;
    bool mOverride = false;
};
