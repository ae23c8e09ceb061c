/*
 * Runs one dialogue at a time with the board: a reply is matched to the current step, and its
 * handler either enters another step and sends the next request or ends the run. Pairing goes
 * AskStatus, Generate and AskStatus again if needed, ReadCert, ReadSecret, GiveCert, GiveCrashKey,
 * Confirm; an invite leaves that path after GiveCert and goes to ListTools. The certificate and
 * secret gathered on the way wait in members until completePairing() or completeInvite() builds a
 * record from them. However a run ends, the timer is stopped, the secret wiped and finished()
 * emitted.
 */
#include "hubpairingsession.h"

#include "commands.h"
#include "friendids.h"
#include "hubidentity.h"
#include "hubpairings.h"
#include "hubprovisioning.h"
#include "ownerfiles.h"
#include "sealedreport.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

namespace {

constexpr int kOwnerKeyLen = 65;

// AskStatus and Confirm share the default text, as both wait for a status reply.
QString stepTimeoutText(HubPairingSession::PairingStep step)
{
    switch (step) {
    case HubPairingSession::Generate:
        return HubPairingSession::tr("The device did not finish generating an identity.");
    case HubPairingSession::ReadCert:
        return HubPairingSession::tr("The device stopped sending its certificate.");
    case HubPairingSession::ReadSecret:
        return HubPairingSession::tr("The device did not answer about the rendezvous secret.");
    case HubPairingSession::GiveCert:
        return HubPairingSession::tr("The device stopped acknowledging its certificate.");
    case HubPairingSession::GiveCrashKey:
        return HubPairingSession::tr("The device did not answer with the crash-report key.");
    case HubPairingSession::ListTools:
        return HubPairingSession::tr(
            "The device did not list who may connect. Firmware older than friend invites will not.");
    default:
        return HubPairingSession::tr(
            "The device did not answer. Firmware older than this feature will not, and that is the likeliest reason.");
    }
}

// The board's refusal code as the tail of a sentence. A reply too short to carry a code arrives
// here as -1 and gets the default text.
QString crashKeyReason(int code)
{
    switch (code) {
    case 1:
        return HubPairingSession::tr("the key is not a point on secp256r1");
    case 2:
        return HubPairingSession::tr("its owner list is full");
    case 3:
        return HubPairingSession::tr("it could not store the list -- its NVS is full");
    case 4:
        return HubPairingSession::tr("its firmware was built without the crash seal");
    case 5:
        return HubPairingSession::tr("it ran out of memory checking the key, which pairing itself had just used up");
    case 6:
        return HubPairingSession::tr("the packet was the wrong length");
    default:
        return HubPairingSession::tr("it gave no reason");
    }
}

// The first byte a reply must have to count for this step. GiveCert depends on the mode because
// the two kinds of certificate go out under different sub-commands, 9 for a friend's and 3 for
// this tool's. The -1 for other steps matches no reply, since the byte compared with it is 0 to
// 255.
int expectedReply(HubPairingSession::PairingStep step, bool inviteMode)
{
    switch (step) {
    case HubPairingSession::AskStatus:
    case HubPairingSession::Confirm:
        return 0;
    case HubPairingSession::Generate:
        return 1;
    case HubPairingSession::ReadCert:
        return 2;
    case HubPairingSession::ReadSecret:
        return 5;
    case HubPairingSession::GiveCert:
        return inviteMode ? 9 : 3;
    case HubPairingSession::GiveCrashKey:
        return 7;
    case HubPairingSession::ListTools:
        return 10;
    default:
        return -1;
    }
}

// Checked before a run starts, because the relay address ends up in the stored record or in the
// invite.
bool validRelay(const QString &host, int port)
{
    return !host.isEmpty() && port >= 1 && port <= 65535;
}

}

HubPairingSession::HubPairingSession(QObject *parent)
    : QObject(parent)
    , mTimer(new QTimer(this))
{
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, &HubPairingSession::onTimeout);
}

HubPairingSession::~HubPairingSession()
{
    wipeBytes(mSecret);
}

// Clears what an earlier run left behind. It touches neither the step nor the timer, so it is
// called only once isRunning() is known to be false, and before the new run's mode, identity and
// flags are set, which it would otherwise erase.
void HubPairingSession::reset()
{
    mInviteMode = false;
    mIdentity = nullptr;
    mPairings = nullptr;
    mRegenerate = false;
    mGeneratedOnce = false;
    mDeviceCertBuffer.clear();
    mCertTotal = 0;
    wipeBytes(mSecret);
    mCertAccepted = 0;
    mFriendCert.clear();
}

// Drops the connection to the previous link before taking a new one, so replies from the old board
// cannot drive this run. Calling it again with the same link changes nothing, which keeps each
// reply from being handled twice.
void HubPairingSession::attach(Commands *commands)
{
    if (mCommands != commands) {
        if (mCommands) {
            disconnect(mCommands, &Commands::hubProvisionRx, this, &HubPairingSession::onProvisionReply);
        }
        mCommands = commands;
        connect(mCommands, &Commands::hubProvisionRx, this, &HubPairingSession::onProvisionReply, Qt::UniqueConnection);
    }
}

void HubPairingSession::begin(Commands *commands, const QString &name, const QString &relayHost, int relayPort)
{
    mName = name;
    mRelayHost = relayHost;
    mRelayPort = relayPort;
    attach(commands);
    enterStep(AskStatus, tr("Asking the device what it already has..."));
    send(hubProvAskStatus());
}

// False means nothing was started and no signal follows; true means the outcome arrives through
// finished(). The identity and pairings are kept as plain pointers and used in later steps, so
// both must outlive the run.
bool HubPairingSession::start(Commands *commands, HubIdentity *identity, HubPairings *pairings, const QString &name,
                              const QString &relayHost, int relayPort, bool regenerate)
{
    if (!commands || !identity || !pairings) {
        return false;
    }
    if (!identity->isUsable()) {
        qWarning().noquote() << "pairing: this installation has no identity to offer";
        return false;
    }
    if (!validRelay(relayHost, relayPort)) {
        qWarning().noquote() << "pairing: no usable relay address to record";
        return false;
    }
    // Comes before reset(), so that a second call cannot wipe the state of a run in progress.
    if (isRunning()) {
        return false;
    }
    reset();
    mIdentity = identity;
    mPairings = pairings;
    mRegenerate = regenerate;
    begin(commands, name, relayHost, relayPort);
    return true;
}

// Needs no identity or pairings: those pointers stay null after reset(), and the invite path turns
// off to ListTools before the steps that use the pairings. An empty fingerprint rejects a friend's
// certificate that cannot be read before the board is contacted.
bool HubPairingSession::startInvite(Commands *commands, const QByteArray &friendCert, const QString &name,
                                    const QString &relayHost, int relayPort)
{
    if (!commands || hubCertFingerprint(friendCert).isEmpty()) {
        return false;
    }
    if (!validRelay(relayHost, relayPort)) {
        qWarning().noquote() << "invite: no usable relay address to put in it";
        return false;
    }
    if (isRunning()) {
        return false;
    }
    reset();
    mInviteMode = true;
    mFriendCert = friendCert;
    begin(commands, name, relayHost, relayPort);
    return true;
}

void HubPairingSession::cancel()
{
    if (isRunning()) {
        fail(tr("Pairing cancelled."));
    }
}

void HubPairingSession::abort(const QString &message)
{
    if (isRunning()) {
        fail(message);
    }
}

// Restarts the timer, so the limit applies to each wait and not to the whole dialogue. Re-entering
// the same step without text, as the certificate chunks do, renews the limit without another
// progress message. Callers enter the step before they send, so that the reply finds the step it
// belongs to.
void HubPairingSession::enterStep(PairingStep step, const QString &text)
{
    mStep = step;
    mTimer->start(stepTimeoutMs);
    if (!text.isEmpty()) {
        emit progress(text);
    }
}

void HubPairingSession::send(const QByteArray &payload)
{
    if (mCommands) {
        mCommands->sendHubProvision(payload);
    }
}

// Ends the run from any step. Idle is set before the signal, so a slot on finished() already sees
// isRunning() as false and may start again. Callers must return afterwards without entering
// another step.
void HubPairingSession::fail(const QString &message)
{
    mStep = Idle;
    mTimer->stop();
    wipeBytes(mSecret);
    mDeviceCertBuffer.clear();
    emit finished(false, message, QString());
}

// The certificate this run hands over: the friend's for an invite, else this installation's. One
// trailing NUL is cut off, so the total announced to the board and the total that acknowledgements
// are compared with both leave it out.
QByteArray HubPairingSession::certToGive() const
{
    QByteArray cert = mInviteMode ? mFriendCert : (mIdentity ? mIdentity->certPem : QByteArray());
    if (cert.endsWith('\0')) {
        cert.chop(1);
    }
    return cert;
}

void HubPairingSession::sendCertChunk(int offset)
{
    const QByteArray cert = certToGive();
    send(mInviteMode ? hubProvWriteFriendCert(cert, offset) : hubProvWriteToolCert(cert, offset));
}

void HubPairingSession::onTimeout()
{
    if (isRunning()) {
        fail(stepTimeoutText(mStep));
    }
}

// Entry point for the board's replies. One that does not belong to the current step is dropped
// without failing the run or renewing the timer, so a late answer to an earlier step does no harm
// and a silent board still times out.
void HubPairingSession::onProvisionReply(const QByteArray &payload)
{
    if (mStep == Idle || payload.isEmpty()) {
        return;
    }
    if (quint8(payload.at(0)) != expectedReply(mStep, mInviteMode)) {
        return;
    }
    switch (mStep) {
    case AskStatus:
        onStatus(payload);
        break;
    case Generate:
        if (!hubProvReplyOk(payload, 1)) {
            fail(tr("The device could not generate an identity."));
            return;
        }
        // The request to regenerate is now met. Left set, it would keep onStatus() from moving on
        // to ReadCert, and since mGeneratedOnce is set too, the run would fail although the board
        // has its new identity.
        mRegenerate = false;
        enterStep(AskStatus, tr("Identity generated. Checking it..."));
        send(hubProvAskStatus());
        break;
    case ReadCert: {
        const HubProvCertChunk chunk = hubProvParseCertChunk(payload);
        if (!chunk.valid || !chunk.present) {
            fail(tr("The device would not hand over its certificate."));
            return;
        }
        // Chunks are only ever appended, so each must start where the buffer ends. With 506 bytes
        // held, the next must carry offset 506; a repeated chunk at 0 or one that skips ahead ends
        // the run.
        if (chunk.offset != mDeviceCertBuffer.size()) {
            fail(tr("The device's certificate arrived out of order."));
            return;
        }
        // An empty chunk before the end would leave the buffer as it is, and the same offset would
        // be asked for again and again.
        if (chunk.data.isEmpty() && chunk.offset < chunk.total) {
            fail(tr("The device stopped sending its certificate early."));
            return;
        }
        mDeviceCertBuffer.append(chunk.data);
        mCertTotal = chunk.total;
        if (mDeviceCertBuffer.size() < mCertTotal) {
            enterStep(ReadCert);
            send(hubProvReadCert(int(mDeviceCertBuffer.size())));
            return;
        }
        // The buffer ends in a NUL from here on, whether or not the board sent one, and is stored
        // in that form in the record.
        if (!mDeviceCertBuffer.endsWith('\0')) {
            mDeviceCertBuffer.append('\0');
        }
        // Catches a damaged certificate before it can reach a record or an invite.
        if (hubCertFingerprint(mDeviceCertBuffer).isEmpty()) {
            fail(tr("The device's certificate could not be read."));
            return;
        }
        enterStep(ReadSecret, tr("Exchanging the rendezvous secret..."));
        send(hubProvReadSecret());
        break;
    }
    case ReadSecret: {
        QByteArray secret = hubProvParseSecret(payload);
        // The parser gives either 32 bytes or nothing, so this covers a refusal as well as a reply
        // that is too short.
        if (secret.size() != 32) {
            fail(tr("The device would not share a rendezvous secret."));
            return;
        }
        wipeBytes(mSecret);
        mSecret = secret;
        wipeBytes(secret);
        // The count of acknowledged bytes starts from zero along with the first chunk;
        // onGiveCertReply() requires it to grow with each reply.
        mCertAccepted = 0;
        enterStep(GiveCert,
                  mInviteMode ? tr("Giving the device your friend's certificate...")
                              : tr("Giving the device this computer's certificate..."));
        sendCertChunk(0);
        break;
    }
    case GiveCert:
        onGiveCertReply(payload);
        break;
    case GiveCrashKey: {
        int owners = 0;
        // Stays -1 when the reply is too short for the parser to fill in, which crashKeyReason()
        // turns into "it gave no reason".
        int reason = -1;
        if (!hubProvParseCrashKeyReply(payload, &owners, &reason)) {
            fail(tr("The device would not accept the crash-report key: %1.").arg(crashKeyReason(reason)));
            return;
        }
        qInfo().noquote() << "The device will seal crash reports to" << owners << "owners";
        enterStep(Confirm, tr("Confirming..."));
        send(hubProvAskStatus());
        break;
    }
    // Asks for the status a second time, now to learn whether the board lists any tool. The
    // pairing is stored only after this answer.
    case Confirm: {
        const HubProvStatus st = hubProvParseStatus(payload);
        if (!st.valid) {
            fail(tr("The device sent a status reply that could not be read."));
        } else if (st.toolCount == 0) {
            fail(tr("The device did not record this tool."));
        } else {
            completePairing();
        }
        break;
    }
    case ListTools: {
        bool ok = false;
        const QList<HubProvToolEntry> tools = hubProvParseToolList(payload, &ok);
        // The friend is looked up by fingerprint, so the place in the list does not matter. Being
        // listed is not enough: the entry must also be marked as a friend, or the certificate
        // already belongs to an owner.
        const QByteArray friendFp = hubCertFingerprint(mFriendCert);
        for (const HubProvToolEntry &t : tools) {
            if (t.fingerprint == friendFp) {
                if (t.isFriend) {
                    completeInvite();
                } else {
                    fail(tr("That certificate is one of this device's owners already, and the last owner cannot "
                            "become a friend."));
                }
                return;
            }
        }
        // An unreadable list comes back empty and skips the loop, so only ok tells it from a list
        // that lacks the friend.
        fail(ok ? tr("The device did not record your friend.") : tr("The device's list of tools could not be read."));
        break;
    }
    case Idle:
        break;
    }
}

// Chooses the way on after AskStatus. A board with an identity goes straight to ReadCert; one
// without, or one told to regenerate, goes through Generate and comes back here.
void HubPairingSession::onStatus(const QByteArray &payload)
{
    const HubProvStatus st = hubProvParseStatus(payload);
    if (!st.valid) {
        fail(tr("The device sent a status reply that could not be read."));
        return;
    }
    const bool present = st.identityFlagA && st.identityFlagB && st.identityFlagC;
    // An invite never generates an identity, and it needs a board that already lists a tool, so
    // both are settled before anything is changed on the board.
    if (mInviteMode && (!present || st.toolCount == 0)) {
        fail(tr("This device is not paired with anyone yet. Pair it with your own computer or phone first, then "
                "invite friends."));
        return;
    }
    if (present && !mRegenerate) {
        enterStep(ReadCert, tr("Reading the device's certificate..."));
        send(hubProvReadCert(0));
        return;
    }
    // Allows one Generate per run. Without it, a board that reports success but still shows no
    // identity would be sent round AskStatus and Generate without end.
    if (!mGeneratedOnce) {
        mGeneratedOnce = true;
        enterStep(Generate,
                  mRegenerate ? tr("Generating a new identity on the device. Every tool already paired "
                                   "with it will have to pair again...")
                              : tr("The device has no identity yet. Generating one..."));
        send(hubProvGenerateIdentity());
        return;
    }
    fail(tr("The device still reports no identity after generating one."));
}

// Sends the certificate on, chunk by chunk, as the board reports how much it holds. For 1200 bytes
// in chunks of up to 506, replies of 506 and 1012 each bring the next chunk, and 1200 moves the
// run on.
void HubPairingSession::onGiveCertReply(const QByteArray &payload)
{
    const int sub = mInviteMode ? 9 : 3;
    if (!hubProvReplyOk(payload, sub)) {
        fail(mInviteMode ? tr("The device would not accept your friend's certificate. Its list of paired tools may "
                              "be full, or this connection is a friend's rather than an owner's.")
                         : tr("The device would not accept this computer's certificate. Its list of paired tools "
                              "may be full."));
        return;
    }
    // Bytes 2 and 3 hold the accepted count, high byte first: 0x03 0xF4 is 1012. A reply without
    // them counts as 0, which fails below as no progress.
    const int accepted = payload.size() >= 4 ? ((quint8(payload.at(2)) << 8) | quint8(payload.at(3))) : 0;
    const int total = int(certToGive().size());
    if (accepted < total) {
        // The count must grow each time; an equal or smaller one would have the same bytes sent
        // again for ever.
        if (accepted > mCertAccepted) {
            mCertAccepted = accepted;
            enterStep(GiveCert);
            sendCertChunk(accepted);
        } else {
            fail(tr("The device stopped accepting the certificate part way."));
        }
        return;
    }
    if (mInviteMode) {
        enterStep(ListTools, tr("Confirming..."));
        send(hubProvListTools());
        return;
    }
    // Both calls report through the same error string, and keyHex stays empty if either fails, so
    // one check below covers both.
    QString error;
    QString keyHex;
    if (ensureCrashOwnerKey(&error)) {
        keyHex = crashOwnerPublicKey(&error);
    }
    if (keyHex.isEmpty()) {
        fail(tr("Could not make an owner key for crash reports: %1").arg(error));
        return;
    }
    const QByteArray key = QByteArray::fromHex(keyHex.toLatin1());
    // fromHex() skips characters that are not hex digits, so a damaged string shows up only as a
    // wrong length. 65 bytes need 130 hex digits.
    if (key.size() != kOwnerKeyLen) {
        fail(tr("The owner key is %1 bytes, not %2 (%3 hex characters). Not sending it.")
                 .arg(key.size())
                 .arg(kOwnerKeyLen)
                 .arg(keyHex.size()));
        return;
    }
    enterStep(GiveCrashKey, tr("Sending the crash-report key..."));
    send(hubProvSetCrashKey(key));
}

// Stores the pairing and ends the run. paired() is emitted only once the record is saved, so a
// listener never hears of a board that the list does not hold. The record's copy of the secret is
// wiped on each way out.
void HubPairingSession::completePairing()
{
    HubPairing record;
    record.name = mName;
    record.cert = mDeviceCertBuffer;
    record.secret = mSecret;
    record.relayHost = mRelayHost;
    record.relayPort = mRelayPort;
    record.isFriend = false;
    if (!record.isValid()) {
        wipeBytes(record.secret);
        fail(tr("The device was paired but the record could not be built."));
        return;
    }
    const bool saved = mPairings->addOrReplace(record);
    wipeBytes(record.secret);
    if (!saved) {
        fail(tr("The device was paired but the record could not be saved."));
        return;
    }
    const QString fingerprint = QString::fromLatin1(record.fingerprint().toHex());
    mStep = Idle;
    mTimer->stop();
    wipeBytes(mSecret);
    emit paired(mRelayHost, mRelayPort);
    emit finished(true, tr("Paired with %1.").arg(mName), fingerprint);
}

// The counterpart for an invite: nothing is saved here, and the record only serves to make the
// invite text.
void HubPairingSession::completeInvite()
{
    HubPairing record;
    record.name = mName;
    record.cert = mDeviceCertBuffer;
    record.secret = mSecret;
    record.relayHost = mRelayHost;
    record.relayPort = mRelayPort;
    // Must come before the wipe below, as the invite is made from the record that holds the
    // secret.
    const QString invite = inviteFromPairing(record);
    wipeBytes(record.secret);
    const QByteArray fp = record.fingerprint();
    mStep = Idle;
    mTimer->stop();
    wipeBytes(mSecret);
    // The board has already listed the friend by now, so the message says that only the invite is
    // lacking.
    if (invite.isEmpty()) {
        emit finished(false, tr("Your friend was added, but the invite could not be made."), QString());
        return;
    }
    emit finished(true, tr("Your friend can now connect to %1.").arg(mName), QString::fromLatin1(fp.toHex()));
    // Comes after finished(), so a listener has to stay connected past the end of the run to get
    // the text.
    emit inviteReady(invite, checkCodeText(fp));
}
