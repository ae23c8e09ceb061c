/*
 * Scripts what a simulated board replies. The constructor hooks into the peer, and from then on
 * each payload it hands over goes through take(), which counts it, tries the IMU samples, then the
 * fixed answers, and returns false when neither applies. The setters fill the state that take()
 * reads, so a test calls them before its request goes out. clearAnswers() drops answers, samples
 * and jitter but lets the request counts run on.
 */
#include "quicksimboard.h"

#include "commands.h"
#include "kbytearray.h"
#include "simpeer.h"

namespace {

constexpr int kImuFields = 16;

} // namespace

QuickSimBoard::QuickSimBoard(SimPeer *peer, QObject *parent)
    : QObject(parent)
    , mPeer(peer)
{
    // The hook captures this, so the object has to outlive the last payload the peer hands it.
    peer->setRequestHook(
        [this](const QByteArray &payload, QList<QByteArray> &replies) { return take(payload, replies); });
}

int QuickSimBoard::commandId(const QString &name)
{
    static const QHash<QString, int> ids = {
        {QStringLiteral("DETECT_MOTOR_PARAM"), COMM_DETECT_MOTOR_PARAM},
        {QStringLiteral("MEASURE_RL"), COMM_MEASURE_RL},
        {QStringLiteral("MEASURE_LINKAGE_OPENLOOP"), COMM_MEASURE_LINKAGE_OPENLOOP},
        {QStringLiteral("MEASURE_HALL_FOC"), COMM_MEASURE_HALL_FOC},
        {QStringLiteral("MEASURE_ENCODER"), COMM_MEASURE_ENCODER},
        {QStringLiteral("GET_DECODED_PPM"), COMM_GET_DECODED_PPM},
        {QStringLiteral("GET_DECODED_ADC"), COMM_GET_DECODED_ADC},
        {QStringLiteral("SET_APP_CONF"), COMM_SET_APP_CONF},
        {QStringLiteral("SET_MCCONF"), COMM_SET_MCCONF},
        {QStringLiteral("SET_MCCONF_TEMP_SETUP"), COMM_SET_MCCONF_TEMP_SETUP},
        {QStringLiteral("SET_APP_CONF_NO_STORE"), COMM_SET_APP_CONF_NO_STORE},
        {QStringLiteral("GET_IMU_DATA"), COMM_GET_IMU_DATA},
        {QStringLiteral("PAIR_NRF"), COMM_PAIR_NRF},
    };
    return ids.value(name, -1);
}

bool QuickSimBoard::answer(int commandId, const QString &hex)
{
    QString digits = hex;
    digits.remove(QLatin1Char(' '));
    const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
    // fromHex() skips what is not a hex digit, so the round trip is what catches a typo: "0g1"
    // comes back as "01", and the odd "123" as "0123". An empty text passes.
    if (commandId < 0 || commandId > 255 || bytes.toHex() != digits.toLower().toLatin1()) {
        return false;
    }
    mAnswers.insert(commandId, bytes);
    return true;
}

void QuickSimBoard::clearAnswers()
{
    mAnswers.clear();
    mImu.clear();
    mJitter = 0.0;
}

void QuickSimBoard::holdReplies(int ms)
{
    mPeer->holdReplies(ms);
}

bool QuickSimBoard::holdingReplies() const
{
    return mPeer->holdingReplies();
}

void QuickSimBoard::setImu(const QVariantList &values, double gyroXJitter)
{
    mImu.clear();
    for (int i = 0; i < kImuFields; i++) {
        // The list ends up with one entry for each of the 16 mask bits, which lets take() index it
        // unchecked; extra values are dropped.
        mImu.append(i < values.size() ? values.at(i).toDouble() : 0.0);
    }
    mJitter = gyroXJitter;
}

int QuickSimBoard::requests(int commandId) const
{
    return mRequests.value(commandId, 0);
}

QString QuickSimBoard::scaled32(double value, double scale)
{
    KByteArray vb;
    vb.appendScaled32(value, scale);
    return QString::fromLatin1(vb.toHex());
}

QString QuickSimBoard::int8(int value)
{
    KByteArray vb;
    vb.appendInt8(qint8(value));
    return QString::fromLatin1(vb.toHex());
}

bool QuickSimBoard::take(const QByteArray &payload, QList<QByteArray> &replies)
{
    if (payload.isEmpty()) {
        return false;
    }
    // Without the cast an id above 127 would turn negative where char is signed.
    const int id = quint8(payload.at(0));
    mRequests[id]++;

    if (id == COMM_GET_IMU_DATA && !mImu.isEmpty() && payload.size() >= 3) {
        // High byte first: 01 C0 gives 0x01C0, bits 6 to 8, so the reply carries the three gyro
        // values.
        const quint16 mask = quint16((quint8(payload.at(1)) << 8) | quint8(payload.at(2)));
        KByteArray reply;
        reply.appendUint8(quint8(id));
        reply.appendUint16(mask);
        mImuCount++;
        for (int bit = 0; bit < kImuFields; bit++) {
            if (mask & (1u << bit)) {
                double v = mImu.at(bit);
                if (bit == 6 && (mImuCount % 2) == 0) {
                    v += mJitter;
                }
                reply.appendFloat32(v);
            }
        }
        replies.append(reply);
        return true;
    }

    const auto it = mAnswers.constFind(id);
    if (it == mAnswers.constEnd()) {
        return false;
    }
    if (!it->isEmpty()) {
        QByteArray reply(1, char(id));
        reply.append(*it);
        replies.append(reply);
    }
    return true;
}
