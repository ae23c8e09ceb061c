#include "bridgequeue.h"

#include <QtTest/QtTest>

// The bridge's request queue: full from the high mark until it is back at the
// low one, and never past its limit.
class TestBridgeQueue : public QObject
{
    Q_OBJECT

private slots:
    void marksAndLimit()
    {
        BridgeQueue queue;
        QSignalSpy full(&queue, &BridgeQueue::fullChanged);
        const QByteArray payload(960, 'p');
        const qint64 cost = payload.size() + BridgeQueue::kEntryCost;

        while (!queue.isFull()) {
            QVERIFY(queue.push(payload));
        }
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.last().at(0).toBool(), true);
        QVERIFY(queue.queuedBytes() >= BridgeQueue::kHighBytes);
        QVERIFY(queue.queuedBytes() < BridgeQueue::kHighBytes + cost);

        // Between the marks it stays full both ways.
        QCOMPARE(queue.takeFirst(), payload);
        QVERIFY(queue.isFull());
        while (queue.queuedBytes() > BridgeQueue::kLowBytes) {
            QVERIFY(queue.isFull());
            queue.takeFirst();
        }
        QVERIFY(!queue.isFull());
        QCOMPARE(full.count(), 2);
        QVERIFY(queue.push(payload));
        QVERIFY(!queue.isFull());

        // Past the limit a payload is refused and the queue is unchanged.
        while (queue.queuedBytes() + cost <= BridgeQueue::kLimitBytes) {
            QVERIFY(queue.push(payload));
        }
        const qint64 before = queue.queuedBytes();
        QVERIFY(!queue.push(payload));
        QCOMPARE(queue.queuedBytes(), before);

        queue.clear();
        QVERIFY(queue.isEmpty());
        QCOMPARE(queue.queuedBytes(), 0);
        QVERIFY(!queue.isFull());
        QCOMPARE(full.last().at(0).toBool(), false);
        QCOMPARE(queue.takeFirst(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestBridgeQueue)
#include "tst_bridgequeue.moc"
