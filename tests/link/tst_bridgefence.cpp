#include "bridgefence.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

// The fence between two bridge clients on its own, with its real timers set
// short for the quiet wait and far beyond the test for the cap, so that only
// the quiet wait can end a hold here.
class TestBridgeFence : public QObject
{
    Q_OBJECT

private:
    static constexpr int kQuietMs = 500;
    static constexpr int kCapMs = 120000;

    static QByteArray otherAnswer() { return QByteArray::fromHex("0401020304"); }

private slots:
    // The hold lasts while the board still answers the client that left,
    // each answer putting the quiet wait back to its start; it ends once the
    // board has been quiet that long, or at the mark's own answer.
    void holdFollowsTheBoard_data()
    {
        QTest::addColumn<int>("answerForMs");
        QTest::addColumn<bool>("markAnswered");
        QTest::newRow("board silent, mark swallowed") << 0 << false;
        QTest::newRow("old answers go on, mark swallowed") << 5 * kQuietMs << false;
        QTest::newRow("old answers go on, then the mark") << 5 * kQuietMs << true;
    }

    void holdFollowsTheBoard()
    {
        QFETCH(int, answerForMs);
        QFETCH(bool, markAnswered);
        BridgeFence fence;
        fence.setTimes(kQuietMs, kCapMs);
        QSignalSpy released(&fence, &BridgeFence::released);

        QCOMPARE(fence.raise(), BridgeFence::markRequest());
        QVERIFY(fence.holding());

        // Answers a tenth of the quiet wait apart: each comes while the
        // fence still holds, and keeps it holding.
        QElapsedTimer answering;
        answering.start();
        while (answering.elapsed() < answerForMs) {
            QTest::qWait(kQuietMs / 10);
            QVERIFY2(fence.holding(),
                     qPrintable(QStringLiteral("let go after %1 ms of answers").arg(answering.elapsed())));
            QVERIFY(!fence.take(otherAnswer()));
        }
        QCOMPARE(released.count(), 0);

        if (markAnswered) {
            QVERIFY(fence.take(BridgeFence::markRequest()));
            QCOMPARE(released.count(), 1);
        } else {
            // Only the quiet wait can end it: the cap is minutes away.
            QVERIFY(released.wait(20 * kQuietMs));
        }
        QVERIFY(!fence.holding());
        QCOMPARE(released.count(), 1);
        // The swallowed mark's late answer is still nobody's.
        QCOMPARE(fence.take(BridgeFence::markRequest()), !markAnswered);
        QVERIFY(!fence.take(otherAnswer()));
        QCOMPARE(released.count(), 1);
    }
};

QTEST_MAIN(TestBridgeFence)
#include "tst_bridgefence.moc"
