#include "signalwait.h"

#include <QtTest/QtTest>

namespace {

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void value(int v);
    void plain();
    void failed(int code);
};

}

class TstSignalWait : public QObject
{
    Q_OBJECT

private slots:
    void arrivesLaterFromTheLoop()
    {
        Emitter e;
        QTimer::singleShot(10, &e, [&] { emit e.plain(); });
        QVERIFY(SignalWait::wait(&e, &Emitter::plain, 5000));
    }

    void timesOutWithoutSignal()
    {
        Emitter e;
        QVERIFY(!SignalWait::wait(&e, &Emitter::plain, 20));
    }

    void synchronousEmissionFromStartIsCaught()
    {
        Emitter e;
        QVERIFY(SignalWait::wait(&e, &Emitter::value, 0, [&] { emit e.value(1); }));
    }

    void acceptFiltersEmissions()
    {
        Emitter e;
        int seen = 0;
        QTimer::singleShot(5, &e, [&] { emit e.value(1); });
        QTimer::singleShot(10, &e, [&] { emit e.value(7); });
        QVERIFY(SignalWait::waitFor(&e, &Emitter::value, 5000, [&](int v) {
            seen = v;
            return v == 7;
        }));
        QCOMPARE(seen, 7);
    }

    void destroyedSenderEndsTheWait()
    {
        auto *e = new Emitter;
        QTimer::singleShot(10, [e] { delete e; });
        QElapsedTimer t;
        t.start();
        QVERIFY(!SignalWait::wait(e, &Emitter::plain, 60000));
        QVERIFY(t.elapsed() < 30000);
    }

    void failSignalEndsTheWaitAtOnce_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<bool>("fromStart");
        QTest::newRow("signal") << false << false;
        QTest::newRow("fail from the loop") << true << false;
        QTest::newRow("fail from start") << true << true;
    }

    void failSignalEndsTheWaitAtOnce()
    {
        QFETCH(bool, fail);
        QFETCH(bool, fromStart);

        Emitter e;
        auto emitOne = [&] {
            if (fail) {
                emit e.failed(1);
            } else {
                emit e.plain();
            }
        };
        if (!fromStart) {
            QTimer::singleShot(10, &e, emitOne);
        }
        QElapsedTimer t;
        t.start();
        const bool arrived = SignalWait::waitUnless(&e, &Emitter::plain, &Emitter::failed, 60000,
                                                    fromStart ? std::function<void()>(emitOne) : nullptr);
        QCOMPARE(arrived, !fail);
        QVERIFY(t.elapsed() < 30000);
        // The wait is over: a later fail reaches nothing of it.
        emit e.failed(2);
    }

    void nullSenderFails() { QVERIFY(!SignalWait::wait(static_cast<Emitter *>(nullptr), &Emitter::plain, 10)); }
};

QTEST_MAIN(TstSignalWait)
#include "tst_signalwait.moc"
