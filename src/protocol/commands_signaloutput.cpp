/*
 * Builds the packets that drive the controller's signal output and decodes the replies and log
 * messages that come back. A single-value command is one packet: the command id, then its
 * argument, handed to emitData with the current canTarget(). Sample lists go through
 * sendInBatches, which may send several packets or none. Nothing here waits: a reply reaches its
 * listeners as a Commands signal, raised by the lambdas that registerSignalOutputDecoders puts in
 * the table.
 */
#include "commands.h"

#include <cmath>
#include <limits>

namespace {

// A packet is closed once its samples reach this many bytes, which keeps it
// within the controller's receive buffer.
constexpr int kGpdBatchBytes = 401;

// Splits the samples into packets of command id plus one batch each, sent in
// sample order.
template <typename T, typename Append, typename Send>
void sendInBatches(int cmd, const QList<T> &samples, Append append, Send send)
{
    KByteArray batch;
    auto flush = [&]() {
        KByteArray vb;
        vb.appendUint8(quint8(cmd));
        vb.append(batch);
        send(vb);
        batch.clear();
    };

    for (const T &sample : samples) {
        append(batch, sample);
        // Tested after the append, so a batch may pass the limit but never splits a sample: 250
        // floats of 4 bytes go out as 101, 101 and 48, the full batches holding 404 bytes.
        if (batch.size() >= kGpdBatchBytes) {
            flush();
        }
    }
    // Sends the remainder; an empty list, or one that ends exactly on a full batch, produces no
    // packet with a bare id.
    if (!batch.isEmpty()) {
        flush();
    }
}

} // namespace

void Commands::gpdSetFsw(float fsw)
{
    // Truncated toward zero; out-of-range values saturate instead of wrapping.
    qint32 hz = 0;
    // NaN and both infinities skip this branch and go out as 0.
    if (std::isfinite(fsw)) {
        const double t = std::trunc(double(fsw));
        // The range is tested before the cast because converting an out-of-range double to an
        // integer is undefined; 3e9 becomes 2147483647 here.
        if (t >= double(std::numeric_limits<qint32>::max())) {
            hz = std::numeric_limits<qint32>::max();
        } else if (t <= double(std::numeric_limits<qint32>::min())) {
            hz = std::numeric_limits<qint32>::min();
        } else {
            hz = qint32(t);
        }
    }

    KByteArray vb;
    vb.appendUint8(COMM_GPD_SET_FSW);
    vb.appendInt32(hz);
    emitData(vb, canTarget());
}

void Commands::getGpdBufferSizeLeft()
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_GPD_BUFFER_SIZE_LEFT);
    emitData(vb, canTarget());
}

void Commands::gpdFillBuffer(QList<float> samples)
{
    // The send lambda calls canTarget() anew for each packet of the list.
    sendInBatches(
        COMM_GPD_FILL_BUFFER, samples, [](KByteArray &vb, float s) { vb.appendFloat32(s); },
        [this](KByteArray &vb) { emitData(vb, canTarget()); });
}

void Commands::gpdOutputSample(float sample)
{
    KByteArray vb;
    vb.appendUint8(COMM_GPD_OUTPUT_SAMPLE);
    vb.appendFloat32(sample);
    emitData(vb, canTarget());
}

void Commands::gpdSetMode(gpd_output_mode mode)
{
    KByteArray vb;
    vb.appendUint8(COMM_GPD_SET_MODE);
    vb.appendUint8(quint8(mode));
    emitData(vb, canTarget());
}

void Commands::gpdFillBufferInt8(QList<qint8> samples)
{
    sendInBatches(
        COMM_GPD_FILL_BUFFER_INT8, samples, [](KByteArray &vb, qint8 s) { vb.appendInt8(s); },
        [this](KByteArray &vb) { emitData(vb, canTarget()); });
}

void Commands::gpdFillBufferInt16(QList<qint16> samples)
{
    sendInBatches(
        COMM_GPD_FILL_BUFFER_INT16, samples, [](KByteArray &vb, qint16 s) { vb.appendInt16(s); },
        [this](KByteArray &vb) { emitData(vb, canTarget()); });
}

void Commands::gpdSetBufferIntScale(float scale)
{
    KByteArray vb;
    vb.appendUint8(COMM_GPD_SET_BUFFER_INT_SCALE);
    vb.appendFloat32(scale);
    emitData(vb, canTarget());
}

void Commands::registerSignalOutputDecoders(DecoderTable &t)
{
    addDecoder(t, {COMM_GPD_BUFFER_NOTIFY}, [](Commands &c, int, KByteArray &) { emit c.gpdBufferNotifyReceived(); });
    addDecoder(t, {COMM_GET_GPD_BUFFER_SIZE_LEFT},
               [](Commands &c, int, KByteArray &vb) { emit c.gpdBufferSizeLeftReceived(vb.popFrontInt16()); });
    addDecoder(t, {COMM_LOG_START}, [](Commands &c, int, KByteArray &vb) {
        // Each pop removes bytes from the front, so these statements must keep the order of the
        // payload; as arguments of one call their order would be unspecified.
        const int fieldNum = vb.popFrontInt16();
        const double rateHz = vb.popFrontFloat32();
        const bool appendTime = vb.popFrontUint8() != 0;
        const bool appendGnss = vb.popFrontUint8() != 0;
        const bool appendGnssTime = vb.popFrontUint8() != 0;
        emit c.logStart(fieldNum, rateHz, appendTime, appendGnss, appendGnssTime);
    });
    addDecoder(t, {COMM_LOG_STOP}, [](Commands &c, int, KByteArray &) { emit c.logStop(); });
    addDecoder(t, {COMM_LOG_CONFIG_FIELD}, [](Commands &c, int, KByteArray &vb) {
        const int fieldInd = vb.popFrontInt16();
        LOG_HEADER header;
        header.key = vb.popFrontString();
        header.name = vb.popFrontString();
        header.unit = vb.popFrontString();
        header.precision = vb.popFrontInt8();
        header.isTimeStamp = vb.popFrontUint8() != 0;
        header.isRelativeToFirst = vb.popFrontUint8() != 0;
        emit c.logConfigField(fieldInd, header);
    });
    addDecoder(t, {COMM_LOG_SAMPLES}, [](Commands &c, int, KByteArray &vb) {
        const int fieldStart = vb.popFrontInt16();
        QList<double> samples;
        samples.reserve(vb.size() / 4);
        // Takes whole 4-byte values and ignores a shorter tail: 10 bytes left after the field
        // index give two samples.
        while (vb.size() >= 4) {
            samples.append(vb.popFrontFloat32());
        }
        emit c.logSamples(fieldStart, samples);
    });
    addDecoder(t, {COMM_LOG_SAMPLES_FLOAT_PAIR}, [](Commands &c, int, KByteArray &vb) {
        const int fieldStart = vb.popFrontInt16();
        QList<double> samples;
        samples.reserve(vb.size() / 8);
        // Each value takes 8 bytes here, so 20 remaining bytes give two samples and leave 4
        // unread.
        while (vb.size() >= 8) {
            samples.append(vb.popFrontFloatPair());
        }
        emit c.logSamples(fieldStart, samples);
    });
}
