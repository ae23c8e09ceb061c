/*
 * Moves packets both ways between request methods and the link. Outgoing data passes the
 * limited-mode test, gets a CAN wrapper if it has a target, passes the friend filter and leaves as
 * dataToSend. Incoming data loses its id byte, frees the guard tied to that id and goes to the
 * decoder found in a table shared by all instances. Guards are countdowns that block a repeated
 * request: arming sets one, a reply zeroes it, and otherwise a timer runs it down.
 */
#include "commands.h"

#include "boardfiletransfer.h"
#include "commandwaits.h"
#include "configtransfer.h"
#include "crashdumpreader.h"
#include "friendfilter.h"

#include <QtCore/QDebug>

#include <algorithm>

Commands::Commands(QObject *parent)
    : QObject(parent)
    , mDecoders(&decoderTable())
{
    // The order matters: the file transfer is given the waits, and the crash dump reader is given
    // both, so each must exist before it is passed on.
    mWaits = new CommandWaits(this);
    mFileTransfer = new BoardFileTransfer(this, mWaits);
    mCrashDumpReader = new CrashDumpReader(this, mWaits, mFileTransfer);
    mConfigTransfer = new ConfigTransfer(this);

    mTimer = new QTimer(this);
    // With mTimeoutCount at 100, ticks of 10 ms let a guard wait about one second. The timer is
    // not started here, only when a guard is armed.
    mTimer->setInterval(10);
    connect(mTimer, &QTimer::timeout, this, &Commands::timerSlot);
}

void Commands::emitData(KByteArray data, int canId)
{
    // The checks below read the first byte, which empty data does not have.
    if (data.isEmpty()) {
        return;
    }

    if (mIsLimitedMode) {
        // Judged by the request itself, before any CAN wrapper.
        const int cmd = quint8(data.at(0));
        // The id was read as unsigned because a plain char may be signed: id 161 would turn into
        // -95 and pass the first comparison. Ids 0 to 3 pass unconditionally, 59 to 61 and 73 to
        // 74 only with their support flag, and others only if listed as compatible.
        const bool passes = cmd <= COMM_WRITE_NEW_APP_DATA
            || (cmd >= COMM_JUMP_TO_BOOTLOADER_ALL_CAN && cmd <= COMM_WRITE_NEW_APP_DATA_ALL_CAN
                && mLimitedSupportsFwdAllCan)
            || (cmd >= COMM_ERASE_BOOTLOADER && cmd <= COMM_ERASE_BOOTLOADER_ALL_CAN && mLimitedSupportsEraseBootloader)
            || mCompatibilityCommands.contains(cmd);
        // The request is dropped without a signal, so its sender learns of it only by getting no
        // reply.
        if (!passes) {
            return;
        }
    }

    // CAN id 0 is a valid target; only negative ids mean no wrapper. COMM_GET_VALUES, id 4, for
    // CAN id 10 becomes the bytes 34, 10, 4.
    if (canId >= 0) {
        const char wrapper[2] = {char(COMM_FORWARD_CAN), char(canId & 0xFF)};
        data.prepend(wrapper, 2);
    }

    // This test sees the wrapped packet. When a forwarded request is refused, the signal names the
    // inner command at index 2 rather than the forwarding id; the size check covers a wrapper with
    // nothing in it.
    if (mIsFriendLink && !packetOpenToFriends(data)) {
        int refused = quint8(data.at(0));
        if (refused == COMM_FORWARD_CAN && data.size() >= 3) {
            refused = quint8(data.at(2));
        }
        emit refusedForFriend(refused);
        return;
    }

    emit dataToSend(data);
}

// A non-negative id is stored even when forwarding is being switched off, while -1 keeps the
// stored one. The result is false when forwarding was asked for but no id is known, as with
// setSendCan(true) on a new object.
bool Commands::setSendCan(bool sendCan, int id)
{
    if (id >= 0) {
        mCanId = id;
    }

    mSendCan = mCanId >= 0 ? sendCan : false;
    return mSendCan == sendCan;
}

bool Commands::getSendCan() const
{
    return mSendCan;
}

// Changes only the stored id and does not switch forwarding on.
void Commands::setCanSendId(unsigned int id)
{
    mCanId = int(id);
}

int Commands::getCanSendId() const
{
    return mCanId;
}

bool Commands::isLimitedMode() const
{
    return mIsLimitedMode;
}

void Commands::setLimitedMode(bool isLimited)
{
    mIsLimitedMode = isLimited;
}

bool Commands::getLimitedSupportsFwdAllCan() const
{
    return mLimitedSupportsFwdAllCan;
}

void Commands::setLimitedSupportsFwdAllCan(bool supported)
{
    mLimitedSupportsFwdAllCan = supported;
}

bool Commands::getLimitedSupportsEraseBootloader() const
{
    return mLimitedSupportsEraseBootloader;
}

void Commands::setLimitedSupportsEraseBootloader(bool supported)
{
    mLimitedSupportsEraseBootloader = supported;
}

QList<int> Commands::getLimitedCompatibilityCommands() const
{
    return mCompatibilityCommands;
}

void Commands::setLimitedCompatibilityCommands(const QList<int> &compatibilityCommands)
{
    mCompatibilityCommands = compatibilityCommands;
}

void Commands::setFriendLink(bool isFriendLink)
{
    mIsFriendLink = isFriendLink;
}

bool Commands::isFriendLink() const
{
    return mIsFriendLink;
}

QString Commands::faultToStr(mc_fault_code fault)
{
    // The position in this list is the numeric fault code, so code 3 gives FAULT_CODE_DRV. Entries
    // must keep the order of mc_fault_code, and new ones belong at the end.
    static const char *const names[] = {
        "FAULT_CODE_NONE",
        "FAULT_CODE_OVER_VOLTAGE",
        "FAULT_CODE_UNDER_VOLTAGE",
        "FAULT_CODE_DRV",
        "FAULT_CODE_ABS_OVER_CURRENT",
        "FAULT_CODE_OVER_TEMP_FET",
        "FAULT_CODE_OVER_TEMP_MOTOR",
        "FAULT_CODE_GATE_DRIVER_OVER_VOLTAGE",
        "FAULT_CODE_GATE_DRIVER_UNDER_VOLTAGE",
        "FAULT_CODE_MCU_UNDER_VOLTAGE",
        "FAULT_CODE_BOOTING_FROM_WATCHDOG_RESET",
        "FAULT_CODE_ENCODER_SPI",
        "FAULT_CODE_ENCODER_SINCOS_BELOW_MIN_AMPLITUDE",
        "FAULT_CODE_ENCODER_SINCOS_ABOVE_MAX_AMPLITUDE",
        "FAULT_CODE_FLASH_CORRUPTION",
        "FAULT_CODE_HIGH_OFFSET_CURRENT_SENSOR_1",
        "FAULT_CODE_HIGH_OFFSET_CURRENT_SENSOR_2",
        "FAULT_CODE_HIGH_OFFSET_CURRENT_SENSOR_3",
        "FAULT_CODE_UNBALANCED_CURRENTS",
        "FAULT_CODE_BRK",
        "FAULT_CODE_RESOLVER_LOT",
        "FAULT_CODE_RESOLVER_DOS",
        "FAULT_CODE_RESOLVER_LOS",
        "FAULT_CODE_FLASH_CORRUPTION_APP_CFG",
        "FAULT_CODE_FLASH_CORRUPTION_MC_CFG",
        "FAULT_CODE_ENCODER_NO_MAGNET",
        "FAULT_CODE_ENCODER_MAGNET_TOO_STRONG",
        "FAULT_CODE_PHASE_FILTER",
        "FAULT_CODE_ENCODER_FAULT",
        "FAULT_CODE_LV_OUTPUT_FAULT",
        "FAULT_CODE_ENCODER_SLIP",
        "FAULT_CODE_OVERSPEED",
        "FAULT_CODE_UNDERSPEED",
        "FAULT_CODE_ABS_OVERSPEED",
        "FAULT_CODE_THROTTLE_RANGE",
    };

    const int code = int(fault);
    if (code < 0 || code >= int(std::size(names))) {
        return tr("Unknown fault");
    }
    return QString::fromLatin1(names[code]);
}

// False means an earlier request of this kind is still waiting, and the caller should then send
// nothing.
bool Commands::armGuard(int &guard)
{
    if (guard > 0) {
        return false;
    }
    guard = mTimeoutCount;
    startGuardClock();
    return true;
}

void Commands::startGuardClock()
{
    // Calling start() on a running QTimer begins its interval anew. Without this test, guards
    // armed in quick succession could keep putting off the tick that counts the others down.
    if (!mTimer->isActive()) {
        mTimer->start();
    }
}

// Each guard that timerSlot counts down must be included here. One left out could stay armed after
// the timer stops, and armGuard would then refuse its request from then on.
bool Commands::anyGuardArmed() const
{
    for (const int guard : {mTimeoutFwVer, mTimeoutMcconf, mTimeoutAppconf, mTimeoutValues, mTimeoutValuesSetup,
                            mTimeoutImuData, mTimeoutDecPpm, mTimeoutDecAdc, mTimeoutDecChuk, mTimeoutPingCan,
                            mTimeoutBmsVal, mTimeoutStats, mTimeoutLispStats}) {
        if (guard > 0) {
            return true;
        }
    }
    return std::any_of(mTimeoutCustomConf.cbegin(), mTimeoutCustomConf.cend(), [](int guard) { return guard > 0; });
}

void Commands::timerSlot()
{
    // Returns true only on the step from 1 to 0, so an expiry is acted on once and idle guards do
    // nothing.
    auto tick = [](int &guard) {
        if (guard > 0) {
            guard--;
            return guard == 0;
        }
        return false;
    };

    tick(mTimeoutFwVer);
    if (tick(mTimeoutMcconf)) {
        mConfigTransfer->mcReadExpired();
    }
    if (tick(mTimeoutAppconf)) {
        mConfigTransfer->appReadExpired();
    }
    tick(mTimeoutValues);
    tick(mTimeoutValuesSetup);
    tick(mTimeoutImuData);
    tick(mTimeoutDecPpm);
    tick(mTimeoutDecAdc);
    tick(mTimeoutDecChuk);
    // Listeners get an empty device list marked as timed out, so a scan that is never answered
    // still ends for them.
    if (tick(mTimeoutPingCan)) {
        qWarning() << "CAN ping timed out";
        emit pingCanRx(QList<int>(), true);
    }
    // Going by index and reading the size on each pass keeps the loop valid if an expiry handler
    // makes the list grow.
    for (int i = 0; i < mTimeoutCustomConf.size(); i++) {
        if (tick(mTimeoutCustomConf[i])) {
            mConfigTransfer->customReadExpired(i);
        }
    }
    tick(mTimeoutBmsVal);
    tick(mTimeoutStats);
    tick(mTimeoutLispStats);
    // Checked last because the handlers called above may have armed a guard again, which needs the
    // timer to go on.
    if (!anyGuardArmed()) {
        mTimer->stop();
    }
}

const Commands::DecoderTable &Commands::decoderTable()
{
    // Built on first use and then shared. This works because the decoders are plain functions that
    // are handed the Commands object to act on.
    static const DecoderTable table = [] {
        DecoderTable t{};
        registerFirmwareDecoders(t);
        registerSwdDecoders(t);
        registerMotorDecoders(t);
        registerDetectDecoders(t);
        registerConfigDecoders(t);
        registerRealtimeDecoders(t);
        registerInputDecoders(t);
        registerTerminalDecoders(t);
        registerCanDecoders(t);
        registerSignalOutputDecoders(t);
        registerScriptsDecoders(t);
        registerNetworkDecoders(t);
        registerMediaDecoders(t);
        registerFilesDecoders(t);
        registerCrashDecoders(t);
        return t;
    }();
    return table;
}

void Commands::addDecoder(DecoderTable &table, std::initializer_list<int> ids, Decoder decoder, int Commands::*guard)
{
    for (int id : ids) {
        // Two families decoding one id would be a silent loss of one of them.
        Q_ASSERT(id >= 0 && id <= COMM_PACKET_ID_LAST && !table[size_t(id)].decode);
        // The guard is stored as a pointer to a member, not as an address, since one table serves
        // every instance. All ids in one call share the decoder and the guard.
        table[size_t(id)] = {decoder, guard};
    }
}

void Commands::processPacket(QByteArray data)
{
    KByteArray vb(data);
    const int id = vb.popFrontUint8();

    // The table covers every value of the id byte; ids without a decoder
    // have an empty entry.
    const DecoderEntry &entry = (*mDecoders)[size_t(id)];
    if (entry.guard) {
        // Freed before decoding, so code reacting to the reply can send the same request again at
        // once. The custom configuration guards sit in a QList, which a pointer to an int member
        // cannot name, so this step does not free them.
        this->*entry.guard = 0;
        if (!anyGuardArmed()) {
            mTimer->stop();
        }
    }
    if (entry.decode) {
        entry.decode(*this, id, vb);
    }
}
