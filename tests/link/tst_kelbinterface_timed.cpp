#include "discoverybroadcaster.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"

#include "fakeboard.h"
#include "testports.h"

#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QNetworkInterface>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

using kelbtest::fwReply;

namespace {

// The poll timer of a connection: the one 20 ms timer it owns.
// Waits until every timer of k with this interval has expired count times,
// however long a loaded machine makes that take.
void waitForExpiries(KelbInterface *k, int intervalMs, int count)
{
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (QTimer *t : k->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (t->interval() == intervalMs) {
            spies.append(std::make_shared<QSignalSpy>(t, &QTimer::timeout));
        }
    }
    QVERIFY(!spies.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(spies.cbegin(), spies.cend(),
                                         [count](const std::shared_ptr<QSignalSpy> &s) { return s->count() >= count; }),
                             60000);
}

QTimer *pollTimerOf(KelbInterface *k)
{
    QTimer *found = nullptr;
    for (QTimer *t : k->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (t->interval() == 20) {
            if (found) {
                return nullptr;
            }
            found = t;
        }
    }
    return found;
}

// The addresses an announcement names: IPv4, not loopback, in interface
// order.
QStringList announcedAddresses()
{
    QStringList res;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
            res.append(a.toString());
        }
    }
    return res;
}

int baudOf(speed_t speed)
{
    switch (speed) {
    case B9600:
        return 9600;
    case B38400:
        return 38400;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    case B460800:
        return 460800;
    case B921600:
        return 921600;
    default:
        return -1;
    }
}

// A pseudo-terminal that records the line speed the other end had set each
// time bytes arrived from it; it never answers. The slave stays open here
// too, so that the port closing between tries does not hang the line up.
class SpeedRecorder : public QObject
{
public:
    bool open()
    {
        mMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (mMaster < 0 || grantpt(mMaster) != 0 || unlockpt(mMaster) != 0) {
            return false;
        }
        mSlavePath = QString::fromLocal8Bit(ptsname(mMaster));
        mSlave = ::open(ptsname(mMaster), O_RDWR | O_NOCTTY);
        if (mSlave < 0) {
            return false;
        }
        mNotifier = new QSocketNotifier(mMaster, QSocketNotifier::Read, this);
        connect(mNotifier, &QSocketNotifier::activated, this, [this]() {
            char buf[512];
            bool got = false;
            while (::read(mMaster, buf, sizeof(buf)) > 0) {
                got = true;
            }
            termios tio;
            // On a master the line settings read are those of the slave end.
            if (got && tcgetattr(mMaster, &tio) == 0) {
                const int baud = baudOf(cfgetospeed(&tio));
                if (mRates.isEmpty() || mRates.last() != baud) {
                    mRates.append(baud);
                }
            }
        });
        return true;
    }

    ~SpeedRecorder() override
    {
        delete mNotifier;
        if (mSlave >= 0) {
            ::close(mSlave);
        }
        if (mMaster >= 0) {
            ::close(mMaster);
        }
    }

    QString slavePath() const { return mSlavePath; }
    QList<int> rates() const { return mRates; }

private:
    int mMaster = -1;
    int mSlave = -1;
    QString mSlavePath;
    QSocketNotifier *mNotifier = nullptr;
    QList<int> mRates;
};

}

// What the connection manager does on its own timers: the firmware-version
// poll and its give-up, the discovery broadcast of the bridge server, and
// the rates autoconnect tries; and how a UDP link that fails reaches the
// user.
class TestKelbInterfaceTimed : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;

    static std::unique_ptr<KelbInterface> makeKelb()
    {
        auto k = std::make_unique<KelbInterface>();
        k->setSkipTestNotice(true);
        return k;
    }

private slots:
    void initTestCase() { qRegisterMetaType<FW_RX_PARAMS>(); }

    void init() { mStore = kelbtest::freshSettings(); }

    // Counted in ticks of the poll timer, not in wall time: a request on
    // every fourth tick, and the give-up with the 25th unanswered one, 100
    // ticks after the link opened. (On the wire the protocol's own guard
    // lets at most one request a second through.)
    void silentBoardIsGivenUpAfter25PollsFourTicksApart()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = makeKelb();
        QTimer *poll = pollTimerOf(k.get());
        QVERIFY(poll);

        int ticks = 0;
        int openedAt = -1;
        int givenUpAt = -1;
        connect(poll, &QTimer::timeout, this, [&]() { ticks++; });
        connect(k.get(), &KelbInterface::portConnectedChanged, this, [&]() {
            if (k->isPortConnected() && openedAt < 0) {
                openedAt = ticks;
            }
        });
        connect(k.get(), &KelbInterface::statusMessage, this, [&](const QString &msg, bool) {
            if (msg == QLatin1String("No firmware read response") && givenUpAt < 0) {
                givenUpAt = ticks;
            }
        });

        k->connectTcp(QStringLiteral("127.0.0.1"), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(givenUpAt >= 0, 30000);
        QVERIFY(openedAt >= 0);
        // The opening tick counts as the first connected one or not,
        // depending on when the socket reported; one poll earlier or later
        // is four ticks away.
        QVERIFY2(givenUpAt - openedAt >= 98 && givenUpAt - openedAt <= 100,
                 qPrintable(QString::number(givenUpAt - openedAt)));
        QVERIFY(!k->isPortConnected());
        QVERIFY(board.receivedCount(COMM_GET_FW_VERSION) >= 1);
    }

    // A link on which nothing ever tells its firmware version is given up
    // with the advice for its kind, in the dialog every window shows and
    // in the reason and advice the connect screens and status line keep:
    // the serial port's wiring only for a serial port.
    void silentLinkIsAdvisedByItsKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("advice");
        QTest::newRow("tcp")
            << "tcp"
            << "Could not read firmware version over TCP. Check that a board or the simulator, not "
               "another program, listens on port @port there."
            << "Check that a board or the simulator, not another program, listens on port @port there.";
        QTest::newRow("udp") << "udp"
                             << "Could not read firmware version over UDP. Check the address and port "
                                "(127.0.0.1:@port): nothing answered there."
                             << "Check the address and port (127.0.0.1:@port): nothing answered there.";
        QTest::newRow("serial") << "serial"
                                << "Could not read firmware version. Make sure that the selected port really belongs "
                                   "to the KELB. If you are using UART, make sure that the port is enabled, connected "
                                   "correctly (rx to tx and tx to rx) and uses the correct baudrate"
                                << "Check the cable and that @port is the board's port.";
    }
    void silentLinkIsAdvisedByItsKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, dialog);
        QFETCH(QString, advice);
        FakeBoard board;
        const testports::SilentUdpPort silentUdp;
        SpeedRecorder pty;
        auto k = makeKelb();
        QString port;
        if (kind == QLatin1String("tcp")) {
            QVERIFY(board.listen());
            port = QString::number(board.port());
            k->connectTcp(QStringLiteral("127.0.0.1"), board.port());
        } else if (kind == QLatin1String("udp")) {
            QVERIFY(silentUdp.port() > 0);
            port = QString::number(silentUdp.port());
            k->connectUdp(QStringLiteral("127.0.0.1"), silentUdp.port());
        } else {
            QVERIFY(pty.open());
            const QString path = pty.slavePath();
            k->setSerialPortLister([path]() {
                SerialPortLister::Port p;
                p.portName = QFileInfo(path).fileName();
                p.systemLocation = path;
                return QList<SerialPortLister::Port>{p};
            });
            QVERIFY(k->connectSerial(path, 115200));
            port = path;
        }
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs.isEmpty(), 30000);
        QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("Read Firmware Version"));
        QCOMPARE(dialogs.first().at(1).toString(), QString(dialog).replace(QLatin1String("@port"), port));
        QTRY_VERIFY_WITH_TIMEOUT(!k->isPortConnected(), 1000);
        QCOMPARE(k->linkError(), QStringLiteral("no board answered"));
        QCOMPARE(k->linkAdvice(), QString(advice).replace(QLatin1String("@port"), port));
    }

    // While no link is open nothing is announced, even with the bridge
    // server running; with a link it is announced, and not after it closed.
    void discoveryNeedsAnOpenLink()
    {
        auto k = makeKelb();
        if (announcedAddresses().isEmpty()) {
            QSKIP("no network address besides loopback to announce");
        }
        auto *broadcaster = k->findChild<DiscoveryBroadcaster *>();
        QVERIFY(broadcaster);
        QUdpSocket listener;
        QVERIFY(listener.bind(QHostAddress::LocalHost, 0));
        broadcaster->setDestination(QHostAddress::LocalHost, listener.localPort());

        const int serverPort = testports::listenOnSomePort([&](int port) { return k->tcpServerStart(port); });
        QVERIFY(serverPort > 0);
        // Two expiries of the 1000 ms discovery timer.
        waitForExpiries(k.get(), 1000, 2);
        QVERIFY(!listener.hasPendingDatagrams());

        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, fwReply(6, 6, QStringLiteral("HW75")));
        k->connectTcp(QStringLiteral("127.0.0.1"), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), 3000);
        QCOMPARE(listener.receiveDatagram().data(),
                 DiscoveryBroadcaster::payload(QStringLiteral("HW75"), announcedAddresses().first(), serverPort));

        k->disconnectPort();
        QTRY_VERIFY_WITH_TIMEOUT(!k->isPortConnected(), 1000);
        while (listener.hasPendingDatagrams()) {
            listener.receiveDatagram();
        }
        waitForExpiries(k.get(), 1000, 2);
        QVERIFY(!listener.hasPendingDatagrams());
    }

    // A datagram the system refuses to send (port 0 is no destination)
    // ends the link, and the reason is shown.
    void udpSendErrorClosesTheLink()
    {
        auto k = makeKelb();
        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        QSignalSpy fw(k.get(), &KelbInterface::fwRxChanged);
        k->connectUdp(QStringLiteral("127.0.0.1"), 0);
        QVERIFY(k->isPortConnected());

        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 5000);
        const QString text = status.first().at(0).toString();
        QVERIFY2(text.startsWith(QStringLiteral("UDP Error: ")) && text.size() > 11, qPrintable(text));
        QCOMPARE(status.first().at(1).toBool(), false);
        QVERIFY(!k->isPortConnected());
        QVERIFY(!k->fwRx());
        QCOMPARE(k->getConnectedPortName(), QStringLiteral("Not connected"));

        // Closed for good: nothing more is tried or reported over many
        // polls.
        waitForExpiries(k.get(), 20, 15);
        QCOMPARE(status.count(), 1);
        QCOMPARE(fw.count(), 0);
    }

    // A host name that does not resolve opens nothing and reports nothing.
    void udpUnresolvableHostOpensNothing()
    {
        auto k = makeKelb();
        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        k->connectUdp(QStringLiteral("no-such-host.invalid"), 65102);
        QVERIFY(!k->isPortConnected());
        waitForExpiries(k.get(), 20, 5);
        QVERIFY(status.isEmpty());
    }

    void autoconnectRates_data()
    {
        QTest::addColumn<int>("lastBaud");
        QTest::addColumn<QList<int>>("rates");
        QTest::newRow("fresh settings") << 0 << QList<int>{115200, 921600, 460800};
        QTest::newRow("last rate not in the list") << 38400 << QList<int>{38400, 115200, 921600, 460800};
        QTest::newRow("last rate in the list") << 460800 << QList<int>{460800, 115200, 921600};
    }

    // The rates are read off the line itself while a board that never
    // answers is tried at each of them.
    void autoconnectRates()
    {
        QFETCH(int, lastBaud);
        QFETCH(QList<int>, rates);
        if (lastBaud > 0) {
            QSettings().setValue(QStringLiteral("serial_baud"), lastBaud);
        }
        SpeedRecorder line;
        QVERIFY(line.open());
        auto k = makeKelb();
        const QString path = line.slavePath();
        k->setSerialPortLister([path]() {
            SerialPortLister::Port p;
            p.portName = QFileInfo(path).fileName();
            p.systemLocation = path;
            return QList<SerialPortLister::Port>{p};
        });

        QVERIFY(!k->autoconnect());
        QCOMPARE(line.rates(), rates);
        QVERIFY(!k->isPortConnected());
    }
};

QTEST_MAIN(TestKelbInterfaceTimed)
#include "tst_kelbinterface_timed.moc"
