#include "epolleventdispatcher.h"

#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <QtCore/QThread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The event dispatcher the network services run on, installed for this
// whole suite as they install it: timers, posted events and deferred
// deletion in nested loops, descriptors that come, go and come back under
// the same number, wake-ups from another thread, and real sockets.
class TestEpollDispatcher : public QObject
{
    Q_OBJECT

private:
    // CPU time of the whole process, in seconds.
    static double processCpuSeconds()
    {
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec)
            + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    }

    // A thread that runs an event loop on the named dispatcher, so one test
    // holds this dispatcher and Qt's own to the same row.
    struct LoopThread
    {
        QThread thread;
        QObject *context = nullptr;
        explicit LoopThread(bool epoll)
        {
            if (epoll) {
                thread.setEventDispatcher(new EpollEventDispatcher);
            }
            context = new QObject;
            context->moveToThread(&thread);
            QObject::connect(&thread, &QThread::finished, context, &QObject::deleteLater);
            thread.start();
        }
        ~LoopThread()
        {
            thread.quit();
            thread.wait();
        }
    };

    // Runs the call on the loop thread and waits for it, at most the limit;
    // whether it ran.
    static bool runThere(QObject *context, std::function<void()> call, int limitMs)
    {
        std::mutex lock;
        std::condition_variable done;
        bool ran = false;
        QMetaObject::invokeMethod(
            context,
            [&]() {
                call();
                std::lock_guard<std::mutex> hold(lock);
                ran = true;
                done.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> hold(lock);
        done.wait_for(hold, std::chrono::milliseconds(limitMs), [&]() { return ran; });
        const bool result = ran;
        hold.unlock();
        if (!result) {
            // The call still holds this frame's lock and flag: wait for it
            // (the loop's own safety timer wakes it) before they go.
            std::unique_lock<std::mutex> again(lock);
            done.wait(again, [&]() { return ran; });
        }
        return result;
    }

    // Two connected stream sockets, closed when it goes.
    struct Pair
    {
        int fd[2] = {-1, -1};
        Pair() { (void)::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fd); }
        ~Pair()
        {
            for (const int f : fd) {
                if (f >= 0) {
                    ::close(f);
                }
            }
        }
    };

private slots:
    void installed() { QVERIFY(qobject_cast<EpollEventDispatcher *>(QCoreApplication::eventDispatcher())); }

    // Timers fire in the order they fall due, repeat at their interval, stop
    // from inside their own handler, and report what is left of them.
    void timers()
    {
        QStringList order;
        QTimer::singleShot(60, this, [&]() { order << "60"; });
        QTimer::singleShot(20, this, [&]() { order << "20"; });
        QTimer::singleShot(0, this, [&]() { order << "0"; });
        QTimer repeating;
        int ticks = 0;
        connect(&repeating, &QTimer::timeout, this, [&]() {
            if (++ticks == 5) {
                repeating.stop();
            }
        });
        repeating.start(5);
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 10000);
        QCOMPARE(order, QStringList({"0", "20", "60"}));
        QVERIFY(clock.elapsed() >= 59);
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 5, 10000);
        // Stopped: a while for a tick that must not come.
        QTest::qWait(50);
        QCOMPARE(ticks, 5);

        QTimer long_;
        long_.start(10000);
        QVERIFY(long_.remainingTime() > 9000 && long_.remainingTime() <= 10000);
        const auto listed = QCoreApplication::eventDispatcher()->registeredTimers(&long_);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().interval, 10000);
        long_.stop();
        QCOMPARE(QCoreApplication::eventDispatcher()->registeredTimers(&long_).size(), 0);

        // A timer with no interval runs once a turn and lets the rest run.
        QTimer busy;
        int spins = 0;
        connect(&busy, &QTimer::timeout, this, [&]() { spins++; });
        busy.start(0);
        bool other = false;
        QTimer::singleShot(30, this, [&]() { other = true; });
        QTRY_VERIFY_WITH_TIMEOUT(other, 10000);
        QVERIFY(spins > 1);
    }

    // A handler that runs a nested loop is not fired again inside it; what
    // is deleted later inside the nested loop goes once the loop ends.
    void nestedLoops()
    {
        QTimer outer;
        int entered = 0;
        QPointer<QObject> doomed = new QObject;
        bool aliveAfterInner = false;
        connect(&outer, &QTimer::timeout, this, [&]() {
            entered++;
            if (entered > 1) {
                return;
            }
            QEventLoop inner;
            doomed->deleteLater();
            QTimer::singleShot(50, &inner, &QEventLoop::quit);
            inner.exec();
            aliveAfterInner = !doomed.isNull();
        });
        outer.start(5);
        QTRY_VERIFY_WITH_TIMEOUT(entered >= 2, 10000);
        outer.stop();
        QTRY_VERIFY_WITH_TIMEOUT(doomed.isNull(), 10000);
        // Leaving a nested loop does not run what was deferred before it.
        QVERIFY(aliveAfterInner);
    }

    // A call queued from another thread wakes a loop that has nothing else
    // to do.
    void wakeUpFromAnotherThread()
    {
        bool ran = false;
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        std::thread poster([&]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            QMetaObject::invokeMethod(
                &loop,
                [&]() {
                    ran = true;
                    loop.quit();
                },
                Qt::QueuedConnection);
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        poster.join();
        QVERIFY(ran);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    // Read and write readiness reach their notifiers; a disabled notifier
    // hears nothing, a notifier deleted by another's handler is not called,
    // and a number closed and opened again is watched afresh.
    void notifiers()
    {
        Pair pair;
        QVERIFY(pair.fd[0] >= 0);
        int reads = 0;
        auto *reader = new QSocketNotifier(pair.fd[0], QSocketNotifier::Read);
        connect(reader, &QSocketNotifier::activated, this, [&]() {
            char buf[64];
            while (::read(pair.fd[0], buf, sizeof buf) > 0) {
            }
            reads++;
        });
        int writes = 0;
        auto *writer = new QSocketNotifier(pair.fd[0], QSocketNotifier::Write);
        connect(writer, &QSocketNotifier::activated, this, [&]() {
            writes++;
            writer->setEnabled(false);
        });
        QTRY_COMPARE_WITH_TIMEOUT(writes, 1, 10000);
        QCOMPARE(reads, 0);
        QCOMPARE(::write(pair.fd[1], "x", 1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(reads, 1, 10000);

        // A second reader of the same descriptor (a guard beside a server)
        // hears it too, and the first goes on hearing once it goes.
        {
            int seconds = 0;
            QSocketNotifier second(pair.fd[0], QSocketNotifier::Read);
            connect(&second, &QSocketNotifier::activated, this, [&]() { seconds++; });
            QCOMPARE(::write(pair.fd[1], "s", 1), 1);
            QTRY_COMPARE_WITH_TIMEOUT(reads, 2, 10000);
            QVERIFY(seconds >= 1);
        }
        QCOMPARE(::write(pair.fd[1], "t", 1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(reads, 3, 10000);

        reader->setEnabled(false);
        QCOMPARE(::write(pair.fd[1], "y", 1), 1);
        // Disabled: a while for a call that must not come.
        QTest::qWait(50);
        QCOMPARE(reads, 3);
        reader->setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(reads, 4, 10000);

        // The write notifier is deleted by the read handler of the same
        // turn: it must not be called.
        delete reader;
        writer->setEnabled(true);
        auto *killer = new QSocketNotifier(pair.fd[0], QSocketNotifier::Read);
        bool killed = false;
        connect(killer, &QSocketNotifier::activated, this, [&]() {
            char buf[8];
            (void)!::read(pair.fd[0], buf, sizeof buf);
            delete writer;
            killed = true;
        });
        const int writesBefore = writes;
        QCOMPARE(::write(pair.fd[1], "z", 1), 1);
        QTRY_VERIFY_WITH_TIMEOUT(killed, 10000);
        QVERIFY(writes <= writesBefore + 1);
        delete killer;

        // Close and reuse the number without telling the dispatcher first.
        const int number = pair.fd[0];
        auto *stale = new QSocketNotifier(number, QSocketNotifier::Read);
        ::close(pair.fd[0]);
        pair.fd[0] = -1;
        delete stale;
        Pair again;
        int reused = -1;
        for (const int f : again.fd) {
            if (f == number) {
                reused = f;
            }
        }
        if (reused < 0) {
            return;
        }
        const int peer = again.fd[0] == reused ? again.fd[1] : again.fd[0];
        bool heard = false;
        QSocketNotifier fresh(reused, QSocketNotifier::Read);
        connect(&fresh, &QSocketNotifier::activated, this, [&]() {
            char buf[8];
            (void)!::read(reused, buf, sizeof buf);
            heard = true;
        });
        QCOMPARE(::write(peer, "w", 1), 1);
        QTRY_VERIFY_WITH_TIMEOUT(heard, 10000);
    }

    void noLostWakeUp_data()
    {
        QTest::addColumn<bool>("epoll");
        QTest::newRow("epoll") << true;
        QTest::newRow("qt") << false;
    }

    // Three threads post calls while the loop drains them; a call posted
    // after them still runs at once. A wake-up lost in the drain leaves the
    // loop asleep until a timer happens to wake it.
    void noLostWakeUp()
    {
        QFETCH(bool, epoll);
        LoopThread loop(epoll);
        // Wakes a loop whose wake-ups are lost, so a failing row ends.
        QVERIFY(runThere(
            loop.context,
            [&]() {
                auto *safety = new QTimer(loop.context);
                safety->start(3000);
            },
            5000));
        std::atomic<int> calls{0};
        for (int round = 0; round < 100; round++) {
            std::vector<std::thread> posters;
            for (int t = 0; t < 3; t++) {
                posters.emplace_back([&]() {
                    for (int i = 0; i < 200; i++) {
                        QMetaObject::invokeMethod(
                            loop.context, [&]() { calls++; }, Qt::QueuedConnection);
                        if (i % 16 == 0) {
                            std::this_thread::yield();
                        }
                    }
                });
            }
            for (std::thread &poster : posters) {
                poster.join();
            }
            const bool probed = runThere(
                loop.context, []() {}, 1000);
            QVERIFY2(probed,
                     qPrintable(QString("round %1: a call posted to an idle loop waited more than 1 s").arg(round)));
        }
        QVERIFY(runThere(
            loop.context, []() {}, 1000));
        QCOMPARE(calls.load(), 100 * 3 * 200);
    }

    void nestedLoopInTimerIdles_data()
    {
        QTest::addColumn<bool>("epoll");
        QTest::newRow("epoll") << true;
        QTest::newRow("qt") << false;
    }

    // A repeating timer whose handler runs a nested loop is skipped inside
    // it, and the nested loop sleeps until something it waits for is due
    // instead of spinning on the timer that cannot fire.
    void nestedLoopInTimerIdles()
    {
        QFETCH(bool, epoll);
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        int entered = 0;
        QElapsedTimer wall;
        double cpuBefore = 0;
        // After what its thread uses, so it goes first.
        LoopThread loop(epoll);
        QMetaObject::invokeMethod(
            loop.context,
            [&]() {
                auto *timer = new QTimer(loop.context);
                QObject::connect(timer, &QTimer::timeout, loop.context, [&, timer]() {
                    if (entered++ > 0) {
                        return;
                    }
                    cpuBefore = processCpuSeconds();
                    wall.start();
                    QEventLoop inner;
                    QTimer::singleShot(1000, &inner, &QEventLoop::quit);
                    inner.exec();
                    timer->stop();
                    std::lock_guard<std::mutex> hold(lock);
                    finished = true;
                    done.notify_all();
                });
                timer->start(20);
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> hold(lock);
        QVERIFY(done.wait_for(hold, std::chrono::seconds(20), [&]() { return finished; }));
        const double cpu = processCpuSeconds() - cpuBefore;
        const double seconds = wall.elapsed() / 1000.0;
        QCOMPARE(entered, 1);
        QVERIFY2(
            cpu <= 0.05 * seconds,
            qPrintable(QString("%1 s of CPU in %2 s of a nested loop").arg(cpu, 0, 'f', 3).arg(seconds, 0, 'f', 3)));
    }

    // The kernel keeps watching a file while any copy of it is open, under
    // the number it was added with. Once that number names a new socket,
    // the old file's readiness must not reach the new socket's notifier,
    // nor keep the loop awake.
    void noStaleEventOnReusedNumber()
    {
        Pair old;
        QVERIFY(old.fd[0] >= 0);
        const int number = old.fd[0];
        int oldHits = 0;
        auto *gone = new QSocketNotifier(number, QSocketNotifier::Read);
        connect(gone, &QSocketNotifier::activated, this, [&]() { oldHits++; });
        // Turns of the loop, so that the kernel watches it under its number.
        QTest::qWait(20);
        const int copy = ::dup(number);
        QVERIFY(copy >= 0);
        ::close(number);
        old.fd[0] = -1;
        delete gone;

        Pair next;
        QVERIFY(next.fd[0] >= 0);
        if (next.fd[0] != number) {
            QCOMPARE(::dup2(next.fd[0], number), number);
            ::close(next.fd[0]);
            next.fd[0] = number;
        }
        int hits = 0;
        QSocketNotifier fresh(number, QSocketNotifier::Read);
        connect(&fresh, &QSocketNotifier::activated, this, [&]() {
            char buf[8];
            while (::read(number, buf, sizeof buf) > 0) {
            }
            hits++;
        });
        // The old file becomes readable and stays so; the new peer is silent.
        QCOMPARE(::write(old.fd[1], "stale", 5), 5);
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // A loop that sleeps while nothing is due (qWait would nap between
        // turns and hide a loop that never sleeps).
        QEventLoop idle;
        QTimer::singleShot(300, &idle, &QEventLoop::quit);
        idle.exec();
        const double cpu = processCpuSeconds() - cpuBefore;
        QCOMPARE(hits, 0);
        QCOMPARE(oldHits, 0);
        QVERIFY2(cpu <= 0.05 * (wall.elapsed() / 1000.0), qPrintable(QString("%1 s of CPU while idle").arg(cpu)));
        // The new socket still hears its own peer.
        QCOMPARE(::write(next.fd[1], "w", 1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(hits, 1, 10000);
        ::close(copy);
    }

    // A socket written to and flushed at once, as the hub moves a slice,
    // turns its write notifier on as the bytes queue and off again as they
    // go, within one turn: every byte still arrives, and the kernel's set is
    // not touched for it. A notifier left off within its turn hears nothing
    // more.
    void notifierChangesWithinATurn()
    {
        auto *dispatcher = qobject_cast<EpollEventDispatcher *>(QCoreApplication::eventDispatcher());
        QVERIFY(dispatcher);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(sender.waitForConnected(3000));
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 3000);
        std::unique_ptr<QTcpSocket> receiver(server.nextPendingConnection());
        QByteArray got;
        connect(receiver.get(), &QTcpSocket::readyRead, this, [&]() { got += receiver->readAll(); });
        const QByteArray slice(1024, 's');
        int sent = 0;
        QTimer slices;
        slices.setInterval(0);
        connect(&slices, &QTimer::timeout, this, [&]() {
            if (sent < 64) {
                sender.write(slice);
                sender.flush();
                sent++;
            }
        });
        QCoreApplication::processEvents();
        const quint64 before = dispatcher->kernelChanges();
        slices.start();
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 64 * slice.size(), 5000);
        QCOMPARE(got, slice.repeated(64));
        QVERIFY2(dispatcher->kernelChanges() - before <= 2,
                 qPrintable(QString::number(dispatcher->kernelChanges() - before)));

        Pair pair;
        int reads = 0;
        QSocketNotifier reader(pair.fd[0], QSocketNotifier::Read);
        QSocketNotifier guard(pair.fd[0], QSocketNotifier::Exception);
        connect(&reader, &QSocketNotifier::activated, this, [&]() {
            reads++;
            reader.setEnabled(false);
            reader.setEnabled(true);
            reader.setEnabled(false);
        });
        QCOMPARE(::write(pair.fd[1], "x", 1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(reads, 1, 10000);
        // Left disabled: a while for a call that must not come.
        QTest::qWait(50);
        QCOMPARE(reads, 1);
        reader.setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(reads, 2, 10000);
    }

    // Real sockets: a server, many idle connections, and bytes that go back
    // and forth while they sit.
    void sockets()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        std::vector<QTcpSocket *> accepted;
        connect(&server, &QTcpServer::newConnection, this, [&]() {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                accepted.push_back(s);
                connect(s, &QTcpSocket::readyRead, s, [s]() { s->write(s->readAll()); });
            }
        });
        for (int i = 0; i < 200; i++) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
            // No more at once than the listen queue holds.
            if (i % 20 == 19) {
                QTRY_COMPARE_WITH_TIMEOUT(int(accepted.size()), i + 1, 5000);
            }
        }
        QTcpSocket &echo = *idle.at(100);
        for (int round = 0; round < 50; round++) {
            const QByteArray bytes = QByteArray::number(round);
            echo.write(bytes);
            QTRY_COMPARE_WITH_TIMEOUT(echo.bytesAvailable(), bytes.size(), 10000);
            QCOMPARE(echo.readAll(), bytes);
        }
        // A peer that leaves is heard leaving.
        QTcpSocket *far = accepted.at(7);
        bool gone = false;
        connect(far, &QTcpSocket::disconnected, this, [&]() { gone = true; });
        idle.at(7)->abort();
        QTRY_VERIFY_WITH_TIMEOUT(gone, 10000);
        idle.clear();
        qDeleteAll(accepted);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication::setEventDispatcher(new EpollEventDispatcher);
    QCoreApplication app(argc, argv);
    TestEpollDispatcher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_epolldispatcher.moc"
