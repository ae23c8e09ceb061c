/*
 * Exercises the SignalWait helpers with a small Emitter whose signals are fired from timers, from
 * the start callback or not at all. Waits that should end early get a time-out of 60 seconds and
 * must finish within 30, so a wait that only ends by its time-out fails the test. Waits that
 * should expire get a few milliseconds. The run tests also check that handlers are gone once the
 * wait has returned, because they capture local variables.
 */
#include "signalwait.h"

#include <QtTest/QtTest>

namespace {

// The meta-object gives the waits real signals to connect to, and lets waitMethod look one up by
// its signature.
class Emitter : public QObject
{
    Q_OBJECT
signals:
    void value(int v);
    void plain();
    void failed(int code);
};

}

// Lets the enum be stored in a QVariant, which the test table's ending column relies on.
Q_DECLARE_METATYPE(SignalWait::Ending)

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
        // The signal fires inside the start callback and the time-out is 0, so this passes only if
        // the connection exists before the callback runs.
        QVERIFY(SignalWait::wait(&e, &Emitter::value, 0, [&] { emit e.value(1); }));
    }

    void acceptFiltersEmissions()
    {
        Emitter e;
        int seen = 0;
        QTimer::singleShot(5, &e, [&] { emit e.value(1); });
        QTimer::singleShot(10, &e, [&] { emit e.value(7); });
        // The predicate sees each emission: 1 is rejected and the wait goes on, then 7 ends it.
        // seen records the last value offered.
        QVERIFY(SignalWait::waitFor(&e, &Emitter::value, 5000, [&](int v) {
            seen = v;
            return v == 7;
        }));
        QCOMPARE(seen, 7);
    }

    void destroyedSenderEndsTheWait()
    {
        auto *e = new Emitter;
        // The timer has no context object, since the lambda deletes the sender itself, and the
        // pointer is captured by value.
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
        // One lambda serves both routes: a timer fires it from the loop, or waitUnless calls it as
        // its start function.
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

    // The cast gives the template its sender type, which a bare nullptr could not.
    void nullSenderFails() { QVERIFY(!SignalWait::wait(static_cast<Emitter *>(nullptr), &Emitter::plain, 10)); }

    // A run ends the way its handlers say, or by its time-out; an end that
    // comes during set-up does not start the loop at all.
    void runEndings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<SignalWait::Ending>("ending");
        QTest::newRow("finish from the loop") << "finish later" << 60000 << SignalWait::Ending::Finished;
        QTest::newRow("fail from the loop") << "fail later" << 60000 << SignalWait::Ending::Failed;
        // The end is already recorded during set-up, so even a time-out of 0 must report Finished.
        QTest::newRow("finish during set-up") << "finish now" << 0 << SignalWait::Ending::Finished;
        // Both emissions happen in one timer callback, so the second arrives before the loop has
        // returned and must not replace Failed.
        QTest::newRow("first end counts") << "fail then finish" << 60000 << SignalWait::Ending::Failed;
        QTest::newRow("time-out") << "nothing" << 20 << SignalWait::Ending::TimedOut;
        QTest::newRow("no time-out, finish later")
            << "finish later" << SignalWait::kNoTimeout << SignalWait::Ending::Finished;
    }

    void runEndings()
    {
        QFETCH(QString, how);
        QFETCH(int, timeoutMs);
        QFETCH(SignalWait::Ending, ending);

        Emitter e;
        int handled = 0;
        QElapsedTimer t;
        t.start();
        const SignalWait::Ending got = SignalWait::run(timeoutMs, [&](SignalWait::Control &control) {
            // Tying the connection to control.context() ends it together with the wait. The lambda
            // holds a reference to control, which is valid only during run.
            QObject::connect(&e, &Emitter::value, control.context(), [&](int v) {
                ++handled;
                if (v == 1) {
                    control.finish();
                } else {
                    control.fail();
                }
            });
            if (how == QLatin1String("finish now")) {
                emit e.value(1);
            } else if (how == QLatin1String("finish later")) {
                QTimer::singleShot(10, &e, [&] { emit e.value(1); });
            } else if (how == QLatin1String("fail later")) {
                QTimer::singleShot(10, &e, [&] { emit e.value(0); });
            } else if (how == QLatin1String("fail then finish")) {
                QTimer::singleShot(10, &e, [&] {
                    emit e.value(0);
                    emit e.value(1);
                });
            }
        });
        QCOMPARE(got, ending);
        QVERIFY(t.elapsed() < 30000);
        // The handlers went with the wait: they captured its locals.
        const int before = handled;
        // A connection that outlived the wait would raise handled here and call into a control
        // that no longer exists.
        emit e.value(1);
        QCOMPARE(handled, before);
    }

    void untilCondition_data()
    {
        QTest::addColumn<int>("setAfterMs");
        QTest::addColumn<bool>("held");
        QTest::newRow("already true") << 0 << true;
        QTest::newRow("becomes true") << 30 << true;
        QTest::newRow("never") << -1 << false;
    }

    void untilCondition()
    {
        QFETCH(int, setAfterMs);
        QFETCH(bool, held);

        bool flag = setAfterMs == 0;
        // Declared after flag and so destroyed before it: a timer still pending goes with its
        // context and cannot write to a dead variable.
        QObject owner;
        if (setAfterMs > 0) {
            QTimer::singleShot(setAfterMs, &owner, [&flag] { flag = true; });
        }
        QElapsedTimer t;
        t.start();
        // The condition is a plain variable that announces no change, so until has to evaluate it
        // again by itself.
        QCOMPARE(SignalWait::until([&flag] { return flag; }, held ? 60000 : 60, 5), held);
        QVERIFY(t.elapsed() < 30000);
    }

    // A signal known only by its meta method, as script code names it.
    void waitMethod_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<bool>("emitIt");
        QTest::addColumn<bool>("arrived");
        QTest::newRow("arrives") << QByteArray("value(int)") << true << true;
        QTest::newRow("time-out") << QByteArray("plain()") << false << false;
        // The signal value is emitted during this wait, yet the result must be false, because the
        // method passed is not the one that fires.
        QTest::newRow("not a signal of the sender") << QByteArray("destroyedNot()") << true << false;
    }

    void waitMethod()
    {
        QFETCH(QByteArray, signature);
        QFETCH(bool, emitIt);
        QFETCH(bool, arrived);

        Emitter e;
        // The lookup matches the normalised signature text and returns -1 where no such signal
        // exists.
        const int index = e.metaObject()->indexOfSignal(signature.constData());
        // An unknown name stands for a method of some other class.
        const QMetaMethod method = index >= 0
            ? e.metaObject()->method(index)
            : QObject::staticMetaObject.method(QObject::staticMetaObject.indexOfSlot("deleteLater()"));
        if (emitIt) {
            QTimer::singleShot(10, &e, [&] { emit e.value(3); });
        }
        QElapsedTimer t;
        t.start();
        QCOMPARE(SignalWait::waitMethod(&e, method, arrived ? 60000 : 50), arrived);
        QVERIFY(t.elapsed() < 30000);
    }
};

QTEST_MAIN(TstSignalWait)
#include "tst_signalwait.moc"
