#include "epolleventdispatcher.h"

#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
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
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 2000);
        QCOMPARE(order, QStringList({"0", "20", "60"}));
        QVERIFY(clock.elapsed() >= 59);
        QCOMPARE(ticks, 5);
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
        QTRY_VERIFY_WITH_TIMEOUT(other, 2000);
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
        QTRY_VERIFY_WITH_TIMEOUT(entered >= 2, 2000);
        outer.stop();
        QTRY_VERIFY_WITH_TIMEOUT(doomed.isNull(), 2000);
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
        QTRY_COMPARE_WITH_TIMEOUT(writes, 1, 2000);
        QCOMPARE(reads, 0);
        QCOMPARE(::write(pair.fd[1], "x", 1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(reads, 1, 2000);

        // A second reader of the same descriptor (a guard beside a server)
        // hears it too, and the first goes on hearing once it goes.
        {
            int seconds = 0;
            QSocketNotifier second(pair.fd[0], QSocketNotifier::Read);
            connect(&second, &QSocketNotifier::activated, this, [&]() { seconds++; });
            QCOMPARE(::write(pair.fd[1], "s", 1), 1);
            QTRY_COMPARE_WITH_TIMEOUT(reads, 2, 2000);
            QVERIFY(seconds >= 1);
        }
        QCOMPARE(::write(pair.fd[1], "t", 1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(reads, 3, 2000);

        reader->setEnabled(false);
        QCOMPARE(::write(pair.fd[1], "y", 1), 1);
        QTest::qWait(50);
        QCOMPARE(reads, 3);
        reader->setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(reads, 4, 2000);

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
        QTRY_VERIFY_WITH_TIMEOUT(killed, 2000);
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
        QTRY_VERIFY_WITH_TIMEOUT(heard, 2000);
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
            QTRY_COMPARE_WITH_TIMEOUT(echo.bytesAvailable(), bytes.size(), 2000);
            QCOMPARE(echo.readAll(), bytes);
        }
        // A peer that leaves is heard leaving.
        QTcpSocket *far = accepted.at(7);
        bool gone = false;
        connect(far, &QTcpSocket::disconnected, this, [&]() { gone = true; });
        idle.at(7)->abort();
        QTRY_VERIFY_WITH_TIMEOUT(gone, 2000);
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
