/*
 * Moves script and interface code between host and board, starts and stops the script, and reports
 * its statistics and output. Code travels in chunks, and requests and replies both carry an offset
 * that says where a chunk belongs. mEraseTimer is the shared state: both erase requests start it
 * and both erase replies invalidate it, so isEraseInProgress covers the two areas without telling
 * them apart. registerScriptsDecoders turns the replies into signals.
 */
#include "commands.h"

#include <QtCore/QVariant>

namespace {

// A board busy erasing its script or interface area may stay silent this long.
constexpr qint64 kEraseBusyMs = 20000;

// Erase and run replies carry their result in the first byte; it is peeked,
// not popped, and reads as false when the reply holds nothing.
bool peekOk(const KByteArray &vb)
{
    return !vb.isEmpty() && vb.at(0) != 0;
}

} // namespace

bool Commands::isEraseInProgress() const
{
    // An erase counts as running until a reply invalidates the timer or the limit passes, so a
    // lost reply cannot hold this true for good: 19999 ms is still busy, 20000 ms is not.
    // isValid() is tested first because elapsed() has no meaning on an invalid timer.
    return mEraseTimer.isValid() && mEraseTimer.elapsed() < kEraseBusyMs;
}

void Commands::qmlUiHwGet(int len, int offset)
{
    KByteArray vb;
    vb.appendUint8(COMM_QML_UI_HW_GET);
    vb.appendInt32(len);
    vb.appendInt32(offset);
    emitData(vb, canTarget());
}

void Commands::qmlUiAppGet(int len, int offset)
{
    KByteArray vb;
    vb.appendUint8(COMM_QML_UI_APP_GET);
    vb.appendInt32(len);
    vb.appendInt32(offset);
    emitData(vb, canTarget());
}

void Commands::qmlUiErase(int size)
{
    KByteArray vb;
    vb.appendUint8(COMM_QML_UI_ERASE);
    vb.appendInt32(size);
    // Started before the send step, so a dropped request still counts.
    mEraseTimer.start();
    emitData(vb, canTarget());
}

void Commands::qmlUiWrite(QByteArray data, uint offset)
{
    KByteArray vb;
    vb.appendUint8(COMM_QML_UI_WRITE);
    vb.appendUint32(offset);
    // No length is written for the data; it is whatever follows the five header bytes.
    vb.append(data);
    emitData(vb, canTarget());
}

void Commands::lispReadCode(int len, int offset)
{
    KByteArray vb;
    vb.appendUint8(COMM_LISP_READ_CODE);
    vb.appendInt32(len);
    vb.appendInt32(offset);
    emitData(vb, canTarget());
}

void Commands::lispWriteCode(QByteArray data, uint offset)
{
    KByteArray vb;
    vb.appendUint8(COMM_LISP_WRITE_CODE);
    vb.appendUint32(offset);
    vb.append(data);
    emitData(vb, canTarget());
}

void Commands::lispEraseCode(int size)
{
    KByteArray vb;
    vb.appendUint8(COMM_LISP_ERASE_CODE);
    vb.appendInt32(size);
    // This is the same timer qmlUiErase starts, so a second erase of either kind begins the 20
    // seconds anew.
    mEraseTimer.start();
    emitData(vb, canTarget());
}

void Commands::lispSetRunning(bool running)
{
    KByteArray vb;
    vb.appendUint8(COMM_LISP_SET_RUNNING);
    vb.appendUint8(running ? 1 : 0);
    emitData(vb, canTarget());
}

void Commands::lispGetStats(bool all)
{
    if (!armGuard(mTimeoutLispStats)) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_LISP_GET_STATS);
    vb.appendUint8(all ? 1 : 0);
    emitData(vb, canTarget());
}

void Commands::lispSendReplCmd(QString str)
{
    KByteArray vb;
    vb.appendUint8(COMM_LISP_SEND_REPL_CMD);
    vb.appendString(str);
    emitData(vb, canTarget());
}

void Commands::lispStreamCode(QByteArray data, uint offset, uint totLen, signed char mode)
{
    KByteArray vb;
    vb.appendUint8(COMM_LISP_STREAM_CODE);
    vb.appendUint32(offset);
    // The header has ten bytes: id, offset, totLen and mode. The size of the chunk itself is not
    // among them.
    vb.appendUint32(totLen);
    vb.appendInt8(mode);
    vb.append(data);
    emitData(vb, canTarget());
}

void Commands::registerScriptsDecoders(DecoderTable &t)
{
    // One decoder serves three read replies because they share a layout: length, offset, code.
    // After the two pops vb holds just the code bytes, and the id picks the signal.
    const Decoder codeChunk = [](Commands &c, int id, KByteArray &vb) {
        const int lenQml = vb.popFrontInt32();
        const int ofsQml = vb.popFrontInt32();
        if (id == COMM_QML_UI_HW_GET) {
            emit c.qmluiHwRx(lenQml, ofsQml, vb);
        } else if (id == COMM_QML_UI_APP_GET) {
            emit c.qmluiAppRx(lenQml, ofsQml, vb);
        } else {
            emit c.lispReadCodeRx(lenQml, ofsQml, vb);
        }
    };
    addDecoder(t, {COMM_QML_UI_HW_GET, COMM_QML_UI_APP_GET, COMM_LISP_READ_CODE}, codeChunk);
    addDecoder(t, {COMM_QML_UI_ERASE}, [](Commands &c, int, KByteArray &vb) {
        // The timer is cleared before the signal goes out. A directly connected slot may start the
        // next erase, and clearing afterwards would wipe the timer of that new erase.
        c.mEraseTimer.invalidate();
        emit c.eraseQmluiResReceived(peekOk(vb));
    });
    addDecoder(t, {COMM_LISP_ERASE_CODE}, [](Commands &c, int, KByteArray &vb) {
        c.mEraseTimer.invalidate();
        emit c.lispEraseCodeRx(peekOk(vb));
    });
    addDecoder(t, {COMM_LISP_SET_RUNNING},
               [](Commands &c, int, KByteArray &vb) { emit c.lispRunningResRx(peekOk(vb)); });
    addDecoder(t, {COMM_QML_UI_WRITE, COMM_LISP_WRITE_CODE}, [](Commands &c, int id, KByteArray &vb) {
        // The result byte is popped here, not peeked as for an erase, because the offset follows
        // it.
        const bool ok = vb.popFrontUint8() != 0;
        const uint offset = vb.popFrontUint32();
        if (id == COMM_QML_UI_WRITE) {
            emit c.writeQmluiResReceived(ok, offset);
        } else {
            emit c.lispWriteCodeRx(ok, offset);
        }
    });
    addDecoder(
        t, {COMM_LISP_GET_STATS},
        [](Commands &c, int, KByteArray &vb) {
            LISP_STATS stats;
            stats.cpu_use = vb.popFrontScaled16(100);
            stats.heap_use = vb.popFrontScaled16(100);
            stats.mem_use = vb.popFrontScaled16(100);
            stats.stack_use = vb.popFrontScaled16(100);
            stats.done_ctx_r = vb.popFrontString();

            // Every name pop takes at least one byte, so the loop always ends.
            QVariantList globals;
            // The bindings have no count in front; name and value pairs simply run to the end of
            // the reply.
            while (!vb.isEmpty()) {
                const QString name = vb.popFrontString();
                const double value = vb.popFrontFloat32();
                stats.number_bindings.append(qMakePair(name, value));
                QVariantMap binding;
                binding.insert(QStringLiteral("name"), name);
                binding.insert(QStringLiteral("value"), value);
                globals.append(binding);
            }

            // The same figures go out twice, first as a map read by key and then as the LISP_STATS
            // record. A new figure has to be added to both.
            QVariantMap map;
            map.insert(QStringLiteral("cpu_use"), stats.cpu_use);
            map.insert(QStringLiteral("heap_use"), stats.heap_use);
            map.insert(QStringLiteral("mem_use"), stats.mem_use);
            map.insert(QStringLiteral("stack_use"), stats.stack_use);
            map.insert(QStringLiteral("done_ctx_r"), stats.done_ctx_r);
            map.insert(QStringLiteral("globals"), globals);

            emit c.lispStatsRxMap(map);
            emit c.lispStatsRx(stats);
        },
        &Commands::mTimeoutLispStats);
    addDecoder(t, {COMM_LISP_PRINT}, [](Commands &c, int, KByteArray &vb) {
        // Zero bytes are part of the text, so no string pop here.
        emit c.lispPrintReceived(QString::fromLatin1(vb));
    });
    addDecoder(t, {COMM_LISP_STREAM_CODE}, [](Commands &c, int, KByteArray &vb) {
        const uint offset = vb.popFrontUint32();
        // The result is a signed 16-bit number and is passed on as it came, not reduced to a yes
        // or no as in the write replies.
        const short res = vb.popFrontInt16();
        emit c.lispStreamCodeRx(offset, res);
    });
}
