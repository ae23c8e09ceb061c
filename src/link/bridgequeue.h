#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>

// Payloads a bridge client sent for the board, waiting while the board side
// is behind. Bounded: above the high mark it reports itself full, so the
// owner stops reading from the client; at the low mark it lets the client go
// on; past the limit (a client that cannot be held, a UDP one) it refuses
// payloads.
class BridgeQueue : public QObject
{
    Q_OBJECT

public:
    explicit BridgeQueue(QObject *parent = nullptr);

    // False when the payload would take the queue past its limit; it is then
    // dropped.
    bool push(const QByteArray &payload);
    QByteArray takeFirst();
    void clear();

    bool isEmpty() const;
    bool isFull() const;
    // What the waiting payloads cost, each counted with its bookkeeping, so
    // a flood of one-byte requests is bounded as tightly as one of large ones.
    qint64 queuedBytes() const;

    static constexpr qint64 kEntryCost = 64;
    static constexpr qint64 kHighBytes = 64 * 1024;
    static constexpr qint64 kLowBytes = 16 * 1024;
    static constexpr qint64 kLimitBytes = 256 * 1024;

signals:
    void fullChanged(bool full);

private:
    void updateFull();

    QList<QByteArray> mPayloads;
    qint64 mBytes = 0;
    bool mFull = false;
};
