/*
 * Mirrors a live connection into objects that board code may hold. The constructor copies the
 * configurations, takes over the link's modes and wires the signals; from then on packets from the
 * link feed the facade's own protocol object, whose requests leave through the connection's send
 * signal. Later signals repeat the copying, one way only, so a change made to a copy is not
 * written back. The connection is held by a guarded pointer, and the getters fall back to neutral
 * values once it is gone.
 */
#include "boardkelbfacade.h"

#include "commands.h"
#include "configparams.h"
#include "kelbinterface.h"

#include <QtCore/QDebug>
#include <QtQml/QQmlEngine>

namespace {

// Refreshes the existing object instead of replacing it, so pointers that QML already holds stay
// good. Null on either side leaves the target as it was.
void copyConfig(const ConfigParams *from, ConfigParams *to)
{
    if (!from || !to) {
        return;
    }
    *to = *from;
    to->setGrouping(from->getGrouping());
    to->updateDone();
}

// A limit on what one piece of code asks the user to read.
constexpr int kMaxMessageChars = 4000;

} // namespace

BoardKelbFacade::BoardKelbFacade(KelbInterface *kelb, QObject *parent)
    : QObject(parent)
    , mKelb(kelb)
    , mCommands(new Commands(this))
    , mMcConfig(new ConfigParams(this))
    , mAppConfig(new ConfigParams(this))
{
    for (QObject *o :
         {static_cast<QObject *>(mCommands), static_cast<QObject *>(mMcConfig), static_cast<QObject *>(mAppConfig)}) {
        // Explicit C++ ownership keeps the QML garbage collector from deleting objects that the
        // invokable getters hand out; the facade deletes them as their parent.
        QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
    }
    mCommands->setMcConfig(mMcConfig);
    mCommands->setAppConfig(mAppConfig);
    if (!mKelb) {
        return;
    }
    copyConfigs();
    followLink();
    // Requests go out as the program's own do, through the link's send step
    // (which keeps a friend's link to what a friend may send).
    const QPointer<KelbInterface> kelbGuard(mKelb);
    connect(mCommands, &Commands::dataToSend, this, [kelbGuard](QByteArray &data) {
        if (kelbGuard && kelbGuard->commands()) {
            emit kelbGuard->commands()->dataToSend(data);
        }
    });
    connect(mKelb, &KelbInterface::packetReceived, mCommands, &Commands::processPacket);
    connect(mKelb->mcConfig(), &ConfigParams::updated, this,
            [this] { copyConfig(mKelb ? mKelb->mcConfig() : nullptr, mMcConfig); });
    connect(mKelb->appConfig(), &ConfigParams::updated, this,
            [this] { copyConfig(mKelb ? mKelb->appConfig() : nullptr, mAppConfig); });
    connect(mKelb, &BoardSession::portConnectedChanged, this, &BoardKelbFacade::portConnectedChanged);
    connect(mKelb, &BoardSession::fwRxChanged, this, [this](bool rx, bool limited) {
        // The modes are taken over before the signal is passed on, so a handler in board code
        // finds the protocol object already in step.
        followLink();
        emit fwRxChanged(rx, limited);
    });
    connect(mKelb, &BoardSession::customConfigLoadDone, this, &BoardKelbFacade::copyConfigs);
}

BoardKelbFacade::~BoardKelbFacade() = default;

void BoardKelbFacade::copyConfigs()
{
    if (!mKelb) {
        return;
    }
    copyConfig(mKelb->mcConfig(), mMcConfig);
    copyConfig(mKelb->appConfig(), mAppConfig);
    const int count = mKelb->customConfigNum();
    // The list grows and never shrinks, so a pointer handed out earlier stays valid. If the count
    // falls from 2 to 1, both copies remain but only index 0 is refreshed, and customConfig(1)
    // returns null because it checks the current count too.
    while (mCustomConfigs.size() < count) {
        auto *config = new ConfigParams(this);
        QQmlEngine::setObjectOwnership(config, QQmlEngine::CppOwnership);
        mCustomConfigs.append(config);
    }
    for (int i = 0; i < count; ++i) {
        copyConfig(mKelb->customConfig(i), mCustomConfigs.at(i));
    }
}

void BoardKelbFacade::followLink()
{
    if (!mKelb || !mKelb->commands()) {
        return;
    }
    mCommands->setFriendLink(mKelb->commands()->isFriendLink());
    mCommands->setLimitedMode(mKelb->commands()->isLimitedMode());
}

ConfigParams *BoardKelbFacade::customConfig(int configNum) const
{
    if (!mKelb || configNum < 0 || configNum >= mKelb->customConfigNum() || configNum >= mCustomConfigs.size()) {
        return nullptr;
    }
    return mCustomConfigs.at(configNum);
}

bool BoardKelbFacade::isPortConnected() const
{
    return mKelb && mKelb->isPortConnected();
}

QString BoardKelbFacade::getConnectedPortName() const
{
    return mKelb ? mKelb->getConnectedPortName() : QString();
}

FW_RX_PARAMS BoardKelbFacade::getLastFwRxParams() const
{
    return mKelb ? mKelb->getLastFwRxParams() : FW_RX_PARAMS();
}

bool BoardKelbFacade::useImperialUnits() const
{
    return mKelb && mKelb->useImperialUnits();
}

bool BoardKelbFacade::speedGaugeUseNegativeValues() const
{
    return mKelb && mKelb->speedGaugeUseNegativeValues();
}

void BoardKelbFacade::emitStatusMessage(const QString &msg, bool isGood)
{
    if (mKelb) {
        mKelb->emitStatusMessage(msg.left(kMaxMessageChars), isGood);
    }
}

void BoardKelbFacade::emitMessageDialog(const QString &title, const QString &msg, bool isGood, bool richText)
{
    Q_UNUSED(richText);
    if (mKelb) {
        mKelb->emitMessageDialog(title.left(200), msg.left(kMaxMessageChars), isGood, false);
    }
}

void BoardKelbFacade::canTmpOverride(bool fwdCan, int canId)
{
    mOverride = true;
    mCommands->setSendCan(fwdCan, canId);
}

void BoardKelbFacade::canTmpOverrideEnd()
{
    // The flag is cleared as it is tested, so a second end call, or one with no start, leaves the
    // CAN target alone. Starts do not nest: one end call closes them all.
    if (std::exchange(mOverride, false)) {
        mCommands->setSendCan(false);
    }
}
