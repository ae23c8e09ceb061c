#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

// One transport to a controller, as the connection manager sees it: raw bytes
// out through write, raw bytes in through dataReceived. Framing is not its
// business.
//
// opened() tells that the link carries data from now on; its owner forgets a
// half frame of an earlier connection then. closed() tells that the link went
// down by itself (the peer left, an error ended it); close() does not emit it. errorOccurred comes before the link
// closes itself, with the transport's own error text.
class Link : public QObject
{
    Q_OBJECT

public:
    explicit Link(QObject *parent = nullptr);
    ~Link() override;

    virtual bool isOpen() const = 0;
    // A connection is being made but does not carry data yet.
    virtual bool isOpening() const { return false; }
    // Dropped unless the link is open.
    virtual void write(const QByteArray &data) = 0;
    // Hands on what has arrived; transports that push their input have
    // nothing to drain.
    virtual void drain() { }
    // The same, also of what the system already holds for it and has not
    // told yet, without waiting: a begun frame is judged on it.
    virtual void pullWaiting() { drain(); }
    // Bytes taken by write that the transport has not passed on yet. A writer
    // that can wait (the bridge servers' clients) holds back while it grows,
    // so a slow board never makes the link buffer without bound.
    virtual qint64 bytesToWrite() const { return 0; }
    // Passes on what write took now instead of on the event loop's next
    // turn, so one read's worth of bridged requests goes out at once.
    virtual void flush() { }
    virtual void close() = 0;
    // The port name or address the link goes to.
    virtual QString description() const = 0;
    // How long the bytes of a begun frame may stop on this transport before
    // the frame counts as lost: longer than the pauses it makes inside a
    // frame, and well below the second a request waits for its reply.
    virtual int frameGapMs() const { return 400; }

signals:
    void dataReceived(QByteArray data);
    void opened();
    void closed();
    void errorOccurred(QString text);
    // The transport passed bytes on, so bytesToWrite went down.
    void bytesWritten();
};
