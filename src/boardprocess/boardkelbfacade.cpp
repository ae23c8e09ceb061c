/*
 * Stands between board code and the program, with data going both ways. Packets from the protocol
 * object and the code's reports leave through the callbacks in mOut, and each is dropped while its
 * callback is unset. Link state, units, configurations and received packets come in through the
 * set calls and packetReceived(), which update what the code's getters return. The motor and app
 * configurations exist from construction, while custom ones are made when setConfig() first needs
 * their slot.
 */
#include "boardkelbfacade.h"

#include "commands.h"
#include "configparams.h"

#include <QtCore/QDebug>
#include <QtQml/QQmlEngine>

BoardKelbFacade::BoardKelbFacade(QObject *parent)
    : QObject(parent)
    , mCommands(new Commands(this))
    , mMcConfig(new ConfigParams(this))
    , mAppConfig(new ConfigParams(this))
{
    // Explicit C++ ownership keeps the JavaScript garbage collector from deleting an object the
    // code got from a getter; the facade, as parent, deletes them.
    for (QObject *o :
         {static_cast<QObject *>(mCommands), static_cast<QObject *>(mMcConfig), static_cast<QObject *>(mAppConfig)}) {
        QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
    }
    mCommands->setMcConfig(mMcConfig);
    mCommands->setAppConfig(mAppConfig);
    connect(mCommands, &Commands::dataToSend, this, [this](QByteArray &data) {
        if (mOut.packet) {
            mOut.packet(data);
        }
    });
}

BoardKelbFacade::~BoardKelbFacade() = default;

ConfigParams *BoardKelbFacade::customConfig(int configNum) const
{
    if (configNum < 0 || configNum >= mCustomConfigs.size()) {
        return nullptr;
    }
    return mCustomConfigs.at(configNum);
}

void BoardKelbFacade::emitStatusMessage(const QString &msg, bool isGood)
{
    if (mOut.status) {
        mOut.status(msg.left(kMaxMessageChars), isGood);
    }
}

void BoardKelbFacade::emitMessageDialog(const QString &title, const QString &msg, bool isGood, bool richText)
{
    Q_UNUSED(richText);
    if (mOut.dialog) {
        mOut.dialog(title.left(kMaxTitleChars), msg.left(kMaxMessageChars), isGood);
    }
}

void BoardKelbFacade::canTmpOverride(bool fwdCan, int canId)
{
    mOverride = true;
    mCommands->setSendCan(fwdCan, canId);
}

void BoardKelbFacade::canTmpOverrideEnd()
{
    // Starts do not nest: after two of them the first end switches forwarding off and the second
    // does nothing.
    if (std::exchange(mOverride, false)) {
        mCommands->setSendCan(false);
    }
}

void BoardKelbFacade::setLink(bool connected, const QString &portName, const FW_RX_PARAMS &fwRx, bool friendLink,
                              bool limited, int event, bool rx)
{
    mConnected = connected;
    mPortName = portName;
    mFwRx = fwRx;
    mCommands->setFriendLink(friendLink);
    mCommands->setLimitedMode(limited);
    // The signals come after the members are set, so a handler that calls isPortConnected() or
    // getLastFwRxParams() reads the new state.
    if (event == 1) {
        emit portConnectedChanged();
    } else if (event == 2) {
        emit fwRxChanged(rx, limited);
    }
}

void BoardKelbFacade::setUnits(bool imperial, bool negativeSpeed)
{
    mImperial = imperial;
    mNegativeSpeed = negativeSpeed;
}

void BoardKelbFacade::setConfig(int which, const QByteArray &compressed)
{
    ConfigParams *to = nullptr;
    if (which == -1) {
        to = mMcConfig;
    } else if (which == -2) {
        to = mAppConfig;
    } else if (which >= 0 && which < kMaxCustomConfigs) {
        // Fills the list up to the asked slot, so index and number stay equal. With an empty list
        // and which 2, slots 0, 1 and 2 are made and only slot 2 is loaded.
        while (mCustomConfigs.size() <= which) {
            auto *config = new ConfigParams(this);
            QQmlEngine::setObjectOwnership(config, QQmlEngine::CppOwnership);
            mCustomConfigs.append(config);
        }
        to = mCustomConfigs.at(which);
    }
    if (!to) {
        return;
    }
    if (to->loadParamsXmlCompressed(compressed)) {
        to->updateDone();
    }
}

void BoardKelbFacade::packetReceived(const QByteArray &packet)
{
    mCommands->processPacket(packet);
}
