/*
 * Stands in for a vehicle on the MQTT broker by switching between modes. Without a device id it
 * first reaches the vehicle to learn one, then watches the device's status topic and takes over
 * when that shows no live device. In report mode a timer starts a reach: link up, settings,
 * optional CAN scan, values, then finishReach, which closes the port and publishes. Each broker
 * connection starts with a listening window in which retained messages rebuild what is known about
 * the device. The handlers share the mode, the mBusy flag and the per-reach flags, which
 * reachVehicle resets.
 */
#include "habridge.h"

#include "boardsession.h"
#include "commands.h"
#include "hapayloads.h"
#include "mqttclient.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>

#include <algorithm>

namespace {

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

HaBridge::HaBridge(BoardSession *kelb, std::function<void()> connectVehicle, const Options &options, QObject *parent)
    : QObject(parent)
    , mKelb(kelb)
    , mConnectVehicle(std::move(connectVehicle))
    , mOptions(options)
    , mMqtt(new MqttClient(this))
    , mDeviceName(options.deviceName)
    , mCanId(options.canId)
    , mListenTimer(new QTimer(this))
    , mReportTimer(new QTimer(this))
    , mReachTimer(new QTimer(this))
    , mSettingsTimer(new QTimer(this))
    , mValuesTimer(new QTimer(this))
{
    // Lower-cased first because the id check accepts lower-case digits only. An id that fails it
    // leaves mDeviceId empty, and start() then asks the vehicle.
    adoptDeviceId(options.deviceId.toLower());
    mListenTimer->setSingleShot(true);
    mReachTimer->setSingleShot(true);
    mSettingsTimer->setSingleShot(true);
    mValuesTimer->setSingleShot(true);

    connect(mListenTimer, &QTimer::timeout, this, &HaBridge::onListenWindowOver);
    connect(mReportTimer, &QTimer::timeout, this, &HaBridge::reachVehicle);
    connect(mReachTimer, &QTimer::timeout, this, [this] {
        // The same timeout covers connecting and asking, so mLinkUp tells which of the two did not
        // finish.
        say(mLinkUp ? QStringLiteral("the vehicle stopped answering")
                    : QStringLiteral("could not reach the vehicle through its relay"));
        finishReach(false);
    });
    connect(mSettingsTimer, &QTimer::timeout, this, &HaBridge::requestValues);
    // Running out of time for values still counts as answered: the link worked, and haState is
    // told which values came.
    connect(mValuesTimer, &QTimer::timeout, this, [this] { finishReach(true); });

    // Connected for the bridge's whole life, unlike onSettings, which listens to the same signal
    // during a reach only. Each of them ignores the other's records.
    connect(mKelb->commands(), &Commands::customAppDataReceived, this, &HaBridge::onMsg);
    connect(mMqtt, &MqttClient::connected, this, &HaBridge::onBrokerConnected);
    connect(mMqtt, &MqttClient::messageReceived, this, &HaBridge::onBrokerMessage);
    connect(mMqtt, &MqttClient::disconnected, this, &HaBridge::onBrokerDisconnected);
}

HaBridge::~HaBridge()
{
    // Cuts the per-reach handlers while the members they use still exist; the QObject destructor
    // would do it only after those are gone.
    for (const auto &c : std::as_const(mVehicleConnections))
        disconnect(c);
}

// Whatever id comes in, from the options or from the vehicle, becomes part
// of topic names: only twelve lower-case hex digits can never add a level
// or a wildcard.
void HaBridge::adoptDeviceId(const QString &id)
{
    if (haIsValidDeviceId(id))
        mDeviceId = id;
}

void HaBridge::say(const QString &line)
{
    qInfo().noquote() << "ha-bridge:" << line;
    emit log(line);
}

void HaBridge::setMode(Mode mode)
{
    if (mMode == mode)
        return;
    mMode = mode;
    emit modeChanged(mode);
}

QString HaBridge::topic(const char *leaf) const
{
    return haTopic(mDeviceId, QString::fromLatin1(leaf));
}

QString HaBridge::nodeId() const
{
    return QStringLiteral("fernwick_") + mDeviceId;
}

// The server, TLS and credentials are set before either path, since startWatching connects at
// once. The identify path leaves the broker alone until finishReach has an id, because the topic
// names and the client id are built from it.
void HaBridge::start()
{
    mMqtt->setServer(mOptions.mqttHost, mOptions.mqttPort);
    mMqtt->setTls(mOptions.mqttTls, mOptions.mqttCaFile);
    mMqtt->setCredentials(mOptions.mqttUser, mOptions.mqttPassword);
    if (!mOptions.mqttTls && !mOptions.mqttUser.isEmpty() && !mOptions.mqttPassword.isEmpty()
        && !isLoopback(mOptions.mqttHost))
        qWarning().noquote() << "ha-bridge: the broker password goes to" << mOptions.mqttHost
                             << "without TLS; use --mqttTls";

    if (!mDeviceId.isEmpty()) {
        startWatching();
        return;
    }
    setMode(ModeIdentify);
    say(QStringLiteral("reaching the vehicle once, for its device id"));
    reachVehicle();
}

void HaBridge::startWatching()
{
    mMqtt->setClientId(QStringLiteral("fernwick-bridge-") + mDeviceId);
    // Emptied before the topics are added again, so that they are not listed twice. The wildcard
    // pattern has the shape haConfigTopic builds, one level each for component and object id.
    mMqtt->clearSubscriptions();
    mMqtt->subscribe(topic("status"));
    mMqtt->subscribe(QStringLiteral("homeassistant/+/") + nodeId() + QStringLiteral("/+/config"));
    mMqtt->subscribe(topic("cmd"));
    // The mode has to be set before applyWill, which picks the will by mode.
    setMode(ModeWatch);
    applyWill();
    say(QStringLiteral("device %1; watching %2").arg(nodeId(), topic("status")));
    mMqtt->connectToBroker();
}

// Knowledge from an earlier connection is dropped here. The broker sends the retained status and
// config messages again after subscribing, and the listening window gives them time to arrive
// before anything is decided.
void HaBridge::onBrokerConnected()
{
    mOnlinePublished = false;
    mListenDone = false;
    mPresence = PresenceUnknown;
    mOwnOnlineEchoes = 0;
    mSeenConfigTopics.clear();
    mListenTimer->start(mOptions.listenMs);
}

void HaBridge::onListenWindowOver()
{
    mListenDone = true;
    if (mMode == ModeReport) {
        // This window runs after takeOver reconnected. If the device had come online during it,
        // onBrokerMessage would have handed back already. The first report is made at once, later
        // ones at the interval, with one second as the least.
        say(QStringLiteral("reporting for the device"));
        reachVehicle();
        mReportTimer->start(std::max(mOptions.intervalSec, 1) * 1000);
    } else if (mMode == ModeWatch) {
        switch (mPresence) {
        case PresenceUnknown:
        // No retained status at all is treated like "offline": nobody is reporting for the device.
        case PresenceOffline:
            takeOver();
            break;
        case PresenceOnline:
            say(QStringLiteral("the device is reporting by itself; staying quiet"));
            break;
        case PresenceRemoved:
            say(QStringLiteral("the device was removed from Home Assistant; staying quiet until it is back"));
            break;
        }
    }
}

void HaBridge::onBrokerDisconnected(const QString &reason)
{
    // These two reasons follow from the bridge's own calls and are not worth a log line.
    if (reason != QLatin1String("reconnecting") && reason != QLatin1String("stopped"))
        say(QStringLiteral("broker: ") + reason);
    mReportTimer->stop();
    mListenTimer->stop();
}

// The will is the broker's promise to publish "offline" if this client vanishes. It is set only
// while the bridge speaks for the device; in watch mode it would mark a device offline that is
// reporting by itself.
void HaBridge::applyWill()
{
    if (mMode == ModeReport)
        mMqtt->setWill(topic("status"), QByteArrayLiteral("offline"), true);
    else
        mMqtt->setWill(QString(), QByteArray(), false);
}

void HaBridge::takeOver()
{
    say(QStringLiteral("the device is offline; taking over"));
    setMode(ModeReport);
    applyWill();
    // MQTT carries the will in the connect packet, so the new one takes effect only with a new
    // connection. onBrokerConnected then starts another listening window before the first report.
    mMqtt->reconnect();
}

void HaBridge::handBack()
{
    mReportTimer->stop();
    mListenTimer->stop();
    if (mBusy) {
        // Dropped so that an old request does not make the vehicle beep in some later reach.
        mFindPending = false;
        finishReach(false);
    }
    setMode(ModeWatch);
    applyWill();
    mMqtt->reconnect();
}

// Starts one round trip to the vehicle. Calls during a running reach are ignored, so a report
// timer shorter than a reach cannot start a second one. Every reach that starts has to end in
// finishReach, which releases mBusy and the connections made here.
void HaBridge::reachVehicle()
{
    if (mBusy)
        return;
    mBusy = true;
    mLinkUp = false;
    mValuesRequested = false;
    mSettingsReceived = false;
    mSetupReceived = false;
    mBmsReceived = false;
    mGnssReceived = false;
    mSetup = SETUP_VALUES();
    mBms = BMS_VALUES();
    mGnss = GNSS_DATA();

    Commands *commands = mKelb->commands();
    mVehicleConnections << connect(mKelb, &BoardSession::fwRxChanged, this, [this](bool rx, bool) {
        if (rx && !mLinkUp && mKelb->isPortConnected())
            onVehicleLink();
    });
    mVehicleConnections << connect(commands, &Commands::customAppDataReceived, this, &HaBridge::onSettings);
    mVehicleConnections << connect(commands, &Commands::pingCanRx, this,
                                   [this](const QList<int> &devs, bool) { onPingCan(devs); });
    mVehicleConnections << connect(commands, &Commands::valuesSetupReceived, this,
                                   [this](const SETUP_VALUES &values, uint) {
                                       // An answer before requestValues may come from the wrong
                                       // board, as the CAN id is not settled yet.
                                       if (!mValuesRequested)
                                           return;
                                       mSetup = values;
                                       mSetupReceived = true;
                                       // Replaces the longer wait with 300 ms, which leaves late
                                       // battery and position replies a chance to be included.
                                       mValuesTimer->start(300);
                                   });
    mVehicleConnections << connect(commands, &Commands::bmsValuesRx, this, [this](const BMS_VALUES &val) {
        // Without cells there is no battery data to use; leaving mBmsReceived false makes haState
        // fall back to the setup values.
        if (val.v_cells.isEmpty())
            return;
        mBms = val;
        mBmsReceived = true;
    });
    mVehicleConnections << connect(commands, &Commands::gnssRx, this, [this](const GNSS_DATA &val, uint) {
        mGnss = val;
        mGnssReceived = true;
    });

    // Limits the whole reach. After the link is up, the steps can take about 3 + 13 + 5 = 21
    // seconds, so a small reachTimeoutSec can end a reach that is still making progress.
    mReachTimer->start(std::max(mOptions.reachTimeoutSec, 5) * 1000);
    // With a port already open and the firmware known, the signal that normally starts the
    // questions may not come again, so they are started directly.
    if (mKelb->isPortConnected() && mKelb->getLastFwRxParams().major > 0)
        onVehicleLink();
    else
        mConnectVehicle();
}

void HaBridge::onVehicleLink()
{
    mLinkUp = true;
    mModel = mKelb->getLastFwRxParams().hw;
    Commands *commands = mKelb->commands();
    // Sends the next requests to the connected board itself instead of one behind it on CAN.
    // Position and battery are asked for first, so their replies can come in while the settings
    // are awaited.
    commands->setSendCan(false, -1);
    commands->getGnss(1023);
    commands->bmsGetValues();
    commands->sendCustomAppData(QByteArrayLiteral("get"));
    // Without a settings reply the timer goes on to requestValues, so the reach does not depend on
    // one.
    mSettingsTimer->start(3000);
}

void HaBridge::onSettings(const QByteArray &data)
{
    const HaVehicleSettings settings = haParseSettings(data);
    if (!settings.valid)
        return;
    // An id already known is kept, since the subscriptions were made with it. A CAN id from the
    // options likewise beats the vehicle's.
    if (mDeviceId.isEmpty())
        adoptDeviceId(settings.deviceId);
    if (mDeviceName.isEmpty())
        mDeviceName = settings.name;
    if (settings.canId >= 0 && mOptions.canId < 0)
        mCanId = settings.canId;
    mSettingsReceived = true;
    mSettingsTimer->stop();
    requestValues();
}

void HaBridge::requestValues()
{
    // Both the settings reply and the settings timeout lead here; the flag lets only the first of
    // them go on.
    if (mValuesRequested || !mBusy)
        return;
    mValuesRequested = true;
    // Last resort for the id, after the options and the settings gave none.
    if (mDeviceId.isEmpty())
        adoptDeviceId(haIdFromUuid(mKelb->getLastFwRxParams().uuid));
    // A scan is needed only while no CAN id is known. The one it finds is kept for later reaches,
    // which then skip this wait.
    if (mCanId < 0) {
        mKelb->commands()->pingCan();
        mValuesTimer->start(13000);
    } else {
        requestSetup();
    }
}

void HaBridge::requestSetup()
{
    Commands *commands = mKelb->commands();
    if (mCanId >= 0) {
        commands->setSendCan(true, mCanId);
        commands->getValuesSetup();
        // Forwarding is switched off right after the request, so later commands go to the
        // connected board again.
        commands->setSendCan(false, -1);
    } else {
        commands->getValuesSetup();
    }
    mValuesTimer->start(5000);
}

void HaBridge::onPingCan(const QList<int> &devs)
{
    // Scan results that this reach did not ask for, or that come after the values, are ignored. An
    // empty list still leads to a request, sent to the connected board.
    if (!mValuesRequested || mSetupReceived)
        return;
    if (!devs.isEmpty())
        mCanId = devs.first();
    requestSetup();
}

// The single exit of a reach, for success and failure. The mBusy check makes a second call
// harmless, and timers and connections are cut before the port closes, so that closing cannot set
// off handlers of this reach.
void HaBridge::finishReach(bool answered)
{
    if (!mBusy)
        return;
    mReachTimer->stop();
    mSettingsTimer->stop();
    mValuesTimer->stop();
    for (const auto &c : std::as_const(mVehicleConnections))
        disconnect(c);
    mVehicleConnections.clear();
    mBusy = false;

    // A failed reach leaves mFindPending set, so the next one that succeeds delivers the request.
    if (answered && mLinkUp && mFindPending) {
        Commands *commands = mKelb->commands();
        commands->setSendCan(false, -1);
        commands->sendCustomAppData(QByteArrayLiteral("find"));
        mFindPending = false;
        // Closing at once could cut the request off before it left.
        QTimer::singleShot(1500, this, [this] {
            // A reach started within the 1.5 seconds uses the port that is still open and closes
            // it itself.
            if (mBusy)
                return;
            mKelb->disconnectPort();
            mLinkUp = false;
        });
    } else {
        mKelb->disconnectPort();
        mLinkUp = false;
    }

    if (mMode == ModeReport) {
        if (answered) {
            mFailedReaches = 0;
            publishReport();
        } else {
            // One missed reach is tolerated. After a success the first failure only raises the
            // counter, and the second publishes "offline". Clearing mOnlinePublished makes the
            // next successful report announce "online" again.
            if (mFailedReaches > 0 && mOnlinePublished) {
                mMqtt->publish(topic("status"), QByteArrayLiteral("offline"), true);
                mOnlinePublished = false;
                say(QStringLiteral("the vehicle is out of reach; marked offline"));
            }
            ++mFailedReaches;
        }
    } else if (mMode == ModeIdentify) {
        if (!mDeviceId.isEmpty()) {
            startWatching();
            return;
        }
        ++mFailedReaches;
        const int n = mFailedReaches;
        // The pause doubles up to a cap: 20, 40, 80 and 160 seconds, then 300. Limiting the shift
        // to 5 keeps it from overflowing after many failures.
        const int d = std::min(10 * (1 << std::min(n, 5)), 300);
        if (answered)
            say(QStringLiteral("the vehicle did not say who it is: give --haId"));
        else
            say(QStringLiteral("no device id yet; again in %1 s").arg(d));
        QTimer::singleShot(d * 1000, this, [this] {
            // stop() may have been called during the pause.
            if (mMode == ModeIdentify)
                reachVehicle();
        });
    }
}

void HaBridge::onBrokerMessage(const QString &topicName, const QByteArray &payload)
{
    if (topicName == topic("status")) {
        if (payload.isEmpty()) {
            mPresence = PresenceRemoved;
            if (mMode == ModeReport) {
                say(QStringLiteral("the device was removed from Home Assistant; stopping"));
                handBack();
            }
        } else if (payload == "online") {
            if (mMode == ModeReport) {
                // The bridge is subscribed to the topic it publishes on, so its own "online" comes
                // back. Each one sent is counted and taken off here; one more than that must come
                // from the device itself.
                if (mOwnOnlineEchoes > 0) {
                    --mOwnOnlineEchoes;
                    return;
                }
                mPresence = PresenceOnline;
                say(QStringLiteral("the device is online by itself; handing back"));
                handBack();
            } else {
                mPresence = PresenceOnline;
            }
        } else {
            mPresence = PresenceOffline;
            // During the listening window the presence is only noted, and onListenWindowOver
            // decides.
            if (mMode == ModeWatch && mListenDone)
                takeOver();
        }
        return;
    }
    if (topicName.startsWith(QLatin1String("homeassistant/")) && topicName.endsWith(QLatin1String("/config"))) {
        // An empty payload clears a retained config, so the entity is forgotten and published
        // again with the next report.
        if (payload.isEmpty())
            mSeenConfigTopics.remove(topicName);
        else
            mSeenConfigTopics.insert(topicName);
        return;
    }
    if (topicName == topic("cmd") && payload == "find") {
        if (mMode != ModeReport)
            return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Repeated presses within three seconds of the last accepted one are dropped.
        if (now - mLastFindMs < 3000)
            return;
        mLastFindMs = now;
        say(QStringLiteral("find: asking the vehicle to beep"));
        mFindPending = true;
        // A running reach picks the request up in finishReach, so no new one is needed.
        if (!mBusy)
            reachVehicle();
    }
}

void HaBridge::publishReport()
{
    if (!mMqtt->isConnected())
        return;
    // Carries the result through the whole sequence: after the first failed publish nothing more
    // is sent, and reported() is emitted only when everything went out.
    bool ok = true;
    if (!mOnlinePublished) {
        ok = mMqtt->publish(topic("status"), QByteArrayLiteral("online"), true);
        // Only an "online" that went out comes back as an echo.
        if (ok)
            ++mOwnOnlineEchoes;
        mOnlinePublished = ok;
    }
    // A usable position is under 10 seconds old, has an hdop between 0 and 20, and is not exactly
    // 0/0.
    const bool fix
        = mGnssReceived && mGnss.age_s < 10 && mGnss.hdop > 0 && mGnss.hdop < 20 && !(mGnss.lat == 0 && mGnss.lon == 0);
    for (const HaEntity &entity : haEntities(mDeviceId, fix)) {
        if (!ok)
            break;
        const QString configTopic = haConfigTopic(mDeviceId, entity);
        if (mSeenConfigTopics.contains(configTopic))
            continue;
        ok = mMqtt->publish(configTopic, haConfigPayload(mDeviceId, mDeviceName, mModel, entity), true);
        mSeenConfigTopics.insert(configTopic);
    }
    const HaState state = haState(mSetupReceived, mSetup, mBmsReceived, mBms);
    if (ok)
        ok = mMqtt->publish(topic("state"), haStateJson(state), false);
    if (ok && fix) {
        // The accuracy in metres is estimated as five times the hdop, so 1.2 gives 6.
        ok = mMqtt->publish(topic("gnss"), haLocationJson(mGnss.lat, mGnss.lon, 5.0 * mGnss.hdop), false);
        // "None" is the tracker's reset payload, which lets the coordinates decide the place.
        // Without a fix, "not_home" is stated outright.
        if (ok)
            ok = mMqtt->publish(topic("where"), QByteArrayLiteral("None"), false);
    } else if (ok) {
        ok = mMqtt->publish(topic("where"), QByteArrayLiteral("not_home"), false);
    }
    if (ok)
        emit reported();
}

void HaBridge::onMsg(const QByteArray &data)
{
    const QString line = haParseMsg(data);
    if (!line.isNull())
        say(QStringLiteral("vehicle: ") + line);
}

void HaBridge::stop()
{
    mReportTimer->stop();
    mListenTimer->stop();
    if (mBusy) {
        mFindPending = false;
        finishReach(false);
    }
    // Said explicitly because a broker discards the will after an orderly disconnect.
    if (mMode == ModeReport && mOnlinePublished)
        mMqtt->publish(topic("status"), QByteArrayLiteral("offline"), true);
    mMqtt->disconnectFromBroker();
    // Set last, since finishReach and the check above depend on the mode. It also stops an
    // identify retry that is still pending.
    setMode(ModeStopped);
}
