#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

class QSocketNotifier;

// The messages between the program and the process that runs a board's code,
// over one end of a socket pair each: a length (four bytes, little endian),
// a kind (one byte) and what the kind carries. A message may bring one file
// descriptor along (the shared picture the program hands the process).
//
// The program reads what the process sends as hostile: every length is
// capped, and a message that is too long, of an unknown kind or cut short
// breaks the channel.
namespace BoardWire {

// The program started with this option, the descriptor of the process's end
// and the board's folder is the process.
inline constexpr char kWorkerOption[] = "--boardCodeWorker";
// What a picture side may be, in pixels.
inline constexpr int kMaxSide = 8192;

enum Kind : quint8 {
    // Program to process.
    Load = 1,        // name, text
    Surface = 2,     // serial, width, height, stride, dpr; carries the memory's descriptor
    Theme = 3,       // dark
    Mouse = 4,       // type, x, y, button, buttons, modifiers
    Wheel = 5,       // x, y, pixel dx, dy, angle dx, dy, buttons, modifiers, phase, inverted
    Key = 6,         // type, key, modifiers, text, autorepeat, count
    Commit = 7,      // text typed through an input method
    Focus = 8,       // in, reason
    PacketIn = 9,    // a packet the link received
    LinkState = 10,  // connected, port name, firmware fields, friend, limited
    Config = 11,     // which (-1 motor, -2 app, from 0 custom), definitions with values (compressed)
    Units = 12,      // imperial, negative speed
    Ping = 13,       // sequence
    FrameTaken = 14, // serial
    Hover = 15,      // type, x, y, modifiers
    End = 16,        // the view goes: keep what is stored and end

    // Process to program.
    Ready = 64,
    Loaded = 65,     // the code was created
    FrameReady = 66, // serial, width, height, stride
    PacketOut = 67,  // a packet for the board
    Title = 68,      // text
    Log = 69,        // level, text
    Pong = 70,       // sequence
    Stopped = 71,    // reason
    Status = 72,     // text, good
    Dialog = 73,     // title, text, good
    AtRest = 74,     // serial: that picture taken, the scene has nothing more to draw for now
};

// Builds what one message carries.
class Writer
{
public:
    Writer &u8(quint8 v);
    Writer &u32(quint32 v);
    Writer &i32(qint32 v) { return u32(quint32(v)); }
    Writer &f64(double v);
    Writer &bytes(const QByteArray &v);
    Writer &text(const QString &v) { return bytes(v.toUtf8()); }
    const QByteArray &data() const { return mData; }

private:
    QByteArray mData;
};

// Reads what one message carries; any read past its end, or of a field
// longer than its cap, leaves ok() false and answers zeros.
class Reader
{
public:
    explicit Reader(const QByteArray &data)
        : mData(data)
    {
    }
    quint8 u8();
    quint32 u32();
    qint32 i32() { return qint32(u32()); }
    double f64();
    QByteArray bytes(int cap);
    QString text(int cap) { return QString::fromUtf8(bytes(cap)); }
    // Every field was there and nothing is left over.
    bool ok() const { return mOk && mPos == mData.size(); }

private:
    // Held by value (a shared copy costs a reference count), so a reader
    // made from a temporary never reads freed bytes.
    QByteArray mData;
    qsizetype mPos = 0;
    bool mOk = true;
};

} // namespace BoardWire

class BoardCodeChannel : public QObject
{
    Q_OBJECT

public:
    // fd: this side's end, owned from here on. maxIncoming caps the length
    // of one message read; acceptFds: whether descriptors that come along
    // are kept (otherwise they are closed as they come).
    BoardCodeChannel(int fd, int maxIncoming, bool acceptFds, QObject *parent = nullptr);
    ~BoardCodeChannel() override;

    // Queues a message; fdToSend (kept by the caller) goes with it.
    void send(quint8 kind, const QByteArray &payload = QByteArray(), int fdToSend = -1);
    // Writes what is queued now, waiting for the other side at most
    // timeoutMs.
    void flush(int timeoutMs = 1000);
    bool broken() const { return mBroken; }
    // Hands on what has come and not been read yet (nothing when called
    // from inside a message's handler).
    void readNow() { readSome(); }
    // Reads and writes nothing more and says nothing more, from this
    // moment: for a process its owner ends, also from inside a message's
    // handler.
    void abandon();
    // The oldest descriptor that came along and was not taken yet (the
    // caller owns it), or -1. One sent with a message has come by the time
    // that message is handed on.
    int takeFd();
    int descriptor() const { return mFd; }
    // Bytes read so far.
    qint64 bytesRead() const { return mBytesRead; }

signals:
    void message(quint8 kind, const QByteArray &payload);
    // The other side closed, or sent what no message is.
    void closed(const QString &why);

private:
    void readSome();
    // True when the read budget ran out with more waiting.
    bool readChunks();
    void writeSome();
    void breakOff(const QString &why);

    struct Out
    {
        QByteArray bytes;
        int fd = -1;
    };

    int mFd = -1;
    int mMaxIncoming = 0;
    bool mAcceptFds = false;
    bool mBroken = false;
    bool mReading = false;
    QByteArray mIn;
    // Where the first byte not handed on yet lies in mIn.
    qsizetype mInPos = 0;
    QList<int> mInFds;
    QList<Out> mOut;
    qint64 mBytesRead = 0;
    QSocketNotifier *mReadNotifier = nullptr;
    QSocketNotifier *mWriteNotifier = nullptr;
};
