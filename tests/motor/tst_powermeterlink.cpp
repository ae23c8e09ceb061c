/*
 * Plays a power meter on a pseudo-terminal: the link opens the slave end as its serial port, while
 * the test reads requests from the master end and writes replies into it. Request spacing runs on
 * a clock variable that the test moves, so it needs no real waiting. Replies arrive through the
 * event loop, so the tests wait for the link's signals or values before they compare. The last
 * test hands the link to an experiment sweep and follows the meter's values into the recorded
 * samples.
 */
#include "datatypes.h"
#include "experimentsweep.h"
#include "powermeterlink.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal whose master end plays the meter.
struct Pty
{
    // -1 marks an end that is not open, which the destructor leaves alone.
    int master = -1;
    // Kept open beside the link's own descriptor, so the terminal outlives link.close() and its
    // settings can be read from here.
    int slave = -1;
    QString slaveName;

    // Raw mode keeps the terminal from echoing or rewriting line ends, and the non-blocking master
    // lets receive() look for bytes without hanging. After a failure halfway the destructor still
    // closes what was opened.
    bool open()
    {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            return false;
        }
        char name[256] = {};
        termios tio{};
        if (::ttyname_r(slave, name, sizeof(name)) != 0 || ::tcgetattr(slave, &tio) != 0) {
            return false;
        }
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        slaveName = QString::fromLocal8Bit(name);
        return true;
    }

    // One object owns both descriptors, so hand it on by reference, not by copy.
    ~Pty()
    {
        if (master >= 0) {
            ::close(master);
        }
        if (slave >= 0) {
            ::close(slave);
        }
    }

    // A failed QCOMPARE marks the test as failed but returns from this function alone; the calling
    // test runs on.
    void send(const QByteArray &bytes) const
    {
        QCOMPARE(::write(master, bytes.constData(), bytes.size()), bytes.size());
    }

    // What the link wrote, once expected bytes have come or the time is up.
    QByteArray receive(int expected, int ms = 10000) const
    {
        // May return more than expected when one read brings it, so a surplus request shows up in
        // the comparison, and less once the time is up. The wait between reads runs the event
        // loop, which lets the link do its writing.
        QByteArray out;
        QDeadlineTimer deadline(ms);
        while (out.size() < expected && !deadline.hasExpired()) {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof(buf));
            if (n > 0) {
                out.append(buf, n);
            } else {
                QTest::qWait(5);
            }
        }
        return out;
    }
};

} // namespace

class TestPowerMeterLink : public QObject
{
    Q_OBJECT

private slots:
    void opensAndAlternatesRequests()
    {
        Pty pty;
        QVERIFY(pty.open());
        PowerMeterLink link;
        qint64 now = 100;
        link.setClock([&] { return now; });
        // The second field is the system location, the path that open() is given below.
        link.setPortSource([&] { return QList<SerialPortLister::Port>{{"meter", pty.slaveName, {}, false, 0}}; });
        QCOMPARE(link.ports().size(), 1);
        QVERIFY(link.open(link.ports().at(0).systemLocation));
        QVERIFY(link.isOpen());

        termios tio{};
        // Terminal settings belong to the device, not to a descriptor, so what the link set on its
        // own shows here.
        QCOMPARE(::tcgetattr(pty.slave, &tio), 0);
        QCOMPARE(::cfgetospeed(&tio), speed_t(B19200));
        QCOMPARE(::cfgetispeed(&tio), speed_t(B19200));
        QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
        // No parity, one stop bit and no hardware flow control.
        QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));

        // At least 5 ms apart, the voltage first.
        for (qint64 t : {100, 104, 105, 106, 109, 110, 115}) {
            now = t;
            link.poll();
        }
        // The last two digits bring the byte sum to 0x55 in its low byte: 07 + 8D + ED + 00 + D4 =
        // 0x255. Three requests of 11 bytes make the 33 awaited; polls that come too early are
        // dropped, not saved up.
        const QByteArray v = ":78DED00D4\n";
        const QByteArray c = ":78FED00D2\n";
        QCOMPARE(pty.receive(33), v + c + v);

        // Closed: no requests.
        link.close();
        // Far past the spacing, so the silence comes from the closed port and not from the clock.
        now = 200;
        link.poll();
        link.requestCurrent();
        QVERIFY(pty.receive(1, 200).isEmpty());

        // Nothing to open: the link stays closed and silent.
        link.setPortSource([] { return QList<SerialPortLister::Port>(); });
        QVERIFY(link.ports().isEmpty());
        QVERIFY(!link.open(QString()));
        QVERIFY(!link.isOpen());
    }

    void readsReplies_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<double>("volts");
        QTest::addColumn<double>("amps");
        QTest::addColumn<int>("updates");

        // The value is low byte first: E4 04 is 0x04E4 = 1252, in hundredths 12.52 V.
        const QByteArray volts = ":78DED00E404EC\n";
        // CE FF is 0xFFCE, as a signed 16-bit number -50, in tenths -5.0 A; the link reports it
        // with the sign turned, as 5.0.
        const QByteArray amps = ":78FED00CEFF05\n";
        QTest::newRow("voltage") << QList<QByteArray>{volts} << 12.52 << 0.0 << 1;
        QTest::newRow("current, sign turned") << QList<QByteArray>{amps} << 0.0 << 5.0 << 1;
        QTest::newRow("split over two reads") << QList<QByteArray>{":78DED00E4", "04EC\n"} << 12.52 << 0.0 << 1;
        QTest::newRow("two frames in one read") << QList<QByteArray>{volts + amps} << 12.52 << 5.0 << 2;
        // E5 in place of E4 makes the byte sum end in 0x56, so the frame is dropped.
        QTest::newRow("one wrong digit") << QList<QByteArray>{":78DED00E504EC\n"} << 0.0 << 0.0 << 0;
        QTest::newRow("no colon") << QList<QByteArray>{"x78DED00E404EC\n"} << 0.0 << 0.0 << 0;
        // This frame and the next two have a correct sum (07 + 8D + ED + D4 = 0x255), so it is
        // their length, register or leading digit that must get them refused.
        QTest::newRow("too short for a value") << QList<QByteArray>{":78DEDD4\n"} << 0.0 << 0.0 << 0;
        QTest::newRow("other register") << QList<QByteArray>{":78CED00E404ED\n"} << 0.0 << 0.0 << 0;
        QTest::newRow("set reply") << QList<QByteArray>{":88DED00E404EB\n"} << 0.0 << 0.0 << 0;
        // 200 bytes without a line end must not pile up beyond the limit, and the next line end
        // has to bring the link back in step for the good frame.
        QTest::newRow("noise without line end")
            << QList<QByteArray>{QByteArray(200, 'x'), "\n" + volts} << 12.52 << 0.0 << 1;
    }

    void readsReplies()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(double, volts);
        QFETCH(double, amps);
        QFETCH(int, updates);

        Pty pty;
        QVERIFY(pty.open());
        PowerMeterLink link;
        QVERIFY(link.open(pty.slaveName));
        QSignalSpy voltage(&link, &PowerMeterLink::voltageChanged);
        QSignalSpy current(&link, &PowerMeterLink::currentChanged);
        for (const QByteArray &chunk : reads) {
            pty.send(chunk);
            // Apart, so that each chunk is a read of its own.
            QTest::qWait(60);
            QVERIFY(link.pendingBytes() <= PowerMeterLink::kMaxPendingBytes);
        }
        QTRY_COMPARE(voltage.size() + current.size(), updates);
        // A while for an update that must not come.
        QTest::qWait(30);
        QCOMPARE(voltage.size() + current.size(), updates);
        // For refused frames the readings stay at their initial 0.
        QCOMPARE(link.voltage(), volts);
        QCOMPARE(link.current(), amps);
        // Refused lines are used up as well, so nothing is left to spoil the next frame.
        QCOMPARE(link.pendingBytes(), 0);
    }

    void labelTexts()
    {
        QCOMPARE(PowerMeterLink::voltageText(12.52), QStringLiteral("Voltage: 12.52 V"));
        // Trailing zeros are dropped, so 5 does not print as 5.00.
        QCOMPARE(PowerMeterLink::currentText(5), QStringLiteral("Current: 5 A"));
        QCOMPARE(PowerMeterLink::currentText(-1234.567), QStringLiteral("Current: -1234.57 A"));
    }

    void sweepRecordsMeterValues()
    {
        Pty pty;
        QVERIFY(pty.open());
        PowerMeterLink link;
        qint64 now = 0;
        link.setClock([&] { return now; });
        ExperimentSweep sweep;
        // Stopped so that requests come from the explicit tick() at the end and not from the timer
        // in between.
        sweep.sampleTimer()->stop();
        sweep.setPowerMeter(&link);

        MC_VALUES values;
        values.v_in = 48.0;
        values.current_in = 10.0;
        sweep.runCurrent();

        // Port closed: the controller's own readings.
        sweep.valuesReceived(values, 0);
        // Open, no answer yet: zeros in their place.
        QVERIFY(link.open(pty.slaveName));
        sweep.valuesReceived(values, 0);
        // Its answers replace them.
        pty.send(":78DED00E404EC\n:78FED00CEFF05\n");
        // The current is the second frame sent, so once it is in, the voltage has been read too.
        QTRY_COMPARE(link.current(), 5.0);
        sweep.valuesReceived(values, 0);

        const ExperimentSamples &s = sweep.samples();
        QCOMPARE(s.voltageIn, (QList<double>{48.0, 0.0, 12.52}));
        QCOMPARE(s.currentIn, (QList<double>{10.0, 0.0, 5.0}));
        // Power is the product of the two recorded values, so it follows the meter as well: 12.52
        // * 5 = 62.6 W.
        QCOMPARE(s.power, (QList<double>{480.0, 0.0, 12.52 * 5.0}));

        // The sample timer's tick asks the meter, in every state.
        sweep.stop();
        // Moves the clock on by the 5 ms spacing, without which the tick would send nothing yet.
        now = 5;
        sweep.tick();
        // The voltage request comes first, which also shows that recording samples sent no request
        // of its own.
        QCOMPARE(pty.receive(11), QByteArray(":78DED00D4\n"));
    }
};

QTEST_MAIN(TestPowerMeterLink)
#include "tst_powermeterlink.moc"
