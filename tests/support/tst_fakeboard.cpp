/*
 * Checks that scripted replies leave the fake board in the right form, order and number, and that
 * it records the requests it gets. Most tests send a request through Commands and FakeBoardLink
 * and count pingCanRx signals with a QSignalSpy. The pseudo-terminal test reads and writes raw
 * frames itself, and the last one checks the frame bytes without a link. Board and client share
 * one thread, so replies move only while a QTRY macro or another wait runs the event loop.
 */
#include "commands.h"
#include "fakeboard.h"
#include "fakeboardlink.h"
#include "packet.h"

#include <QtCore/QScopeGuard>
#include <QtTest/QtTest>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// The fake board is checked through a Commands object on a real loopback
// link, with the CAN ping (id 62) as the reply it answers.
class TestFakeBoard : public QObject
{
    Q_OBJECT

private slots:
    // Each row ends with the same good ping reply, so replies() can expect one signal with {1, 10}
    // whatever comes before it or however it is cut up.
    void replies_data()
    {
        using Reply = FakeBoard::Reply;
        QTest::addColumn<QList<Reply>>("replies");

        const QByteArray ping = QByteArray::fromHex("3e010a");
        QTest::newRow("fixed") << QList<Reply>{Reply::payload(ping)};
        QTest::newRow("delayed") << QList<Reply>{Reply::payload(ping, 50)};
        QTest::newRow("in pieces of one byte") << QList<Reply>{Reply::chunked(ping, 1, 5)};
        QTest::newRow("in pieces of two bytes") << QList<Reply>{Reply::chunked(ping, 2)};
        // If the corrupt frame were accepted, its 09 09 would show up as a signal with {9, 9}.
        QTest::newRow("after a corrupt frame")
            << QList<Reply>{Reply::corrupted(QByteArray::fromHex("3e0909")), Reply::payload(ping)};
        // The last garbage byte, 02, is also the byte that opens a frame, so the receiver must
        // recover from a false start: the real frame's own 02 then stands where a length belongs.
        QTest::newRow("after garbage") << QList<Reply>{Reply::rawBytes(QByteArray::fromHex("ff0002")),
                                                       Reply::payload(ping)};
    }

    void replies()
    {
        QFETCH(QList<FakeBoard::Reply>, replies);

        Commands commands;
        FakeBoard board;
        QVERIFY(board.listen());
        FakeBoardLink link(&commands);
        QVERIFY(link.connectTo(&board));
        board.setReplies(COMM_PING_CAN, replies);

        QSignalSpy spy(&commands, &Commands::pingCanRx);
        commands.pingCan();
        QTRY_COMPARE(spy.size(), 1);
        // The payload 3e 01 0a is the command id followed by one byte per CAN id: 01 and 0a give 1
        // and 10.
        QCOMPARE(spy.at(0).at(0).value<QList<int>>(), (QList<int>{1, 10}));
        QCOMPARE(board.received(), QList<QByteArray>{QByteArray::fromHex("3e")});
        QCOMPARE(link.sent(), QList<QByteArray>{QByteArray::fromHex("3e")});

        // Nothing else is on its way.
        QTest::qWait(100);
        // QTRY_COMPARE stops at the first match, so only a second look after the pause can catch
        // an extra reply.
        QCOMPARE(spy.size(), 1);
    }

    // The terminal a board on a USB port would be: requests are scripted as
    // on TCP, the reply goes back to it, and a close reads as a hang-up.
    void pseudoTerminal()
    {
        FakeBoard board;
        QVERIFY(board.openPty());
        board.setReply(COMM_PING_CAN, QByteArray::fromHex("3e010a"));
        // O_NONBLOCK keeps read() from stopping the thread the board needs in order to answer;
        // O_NOCTTY keeps the terminal from becoming this process's controlling one.
        const int fd = ::open(board.ptyName().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        auto closeFd = qScopeGuard([fd]() { ::close(fd); });
        // Raw mode lets binary frames through unchanged. A terminal's usual line mode holds input
        // back until a newline and takes 03, the byte that closes a frame, for Ctrl-C.
        termios tio{};
        QCOMPARE(::tcgetattr(fd, &tio), 0);
        ::cfmakeraw(&tio);
        QCOMPARE(::tcsetattr(fd, TCSANOW, &tio), 0);

        const QByteArray request = FakeBoard::frame(QByteArray::fromHex("3e"));
        QCOMPARE(::write(fd, request.constData(), size_t(request.size())), ssize_t(request.size()));
        const QByteArray expected = FakeBoard::frame(QByteArray::fromHex("3e010a"));
        QByteArray got;
        auto readSome = [fd, &got]() {
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof(buf));
            if (n > 0) {
                got.append(buf, qsizetype(n));
            }
            return n;
        };
        // The comma expression reads again on each try, as the reply may come in several parts.
        // Accepting a longer result here leaves it to the exact comparison below to reject surplus
        // bytes.
        QTRY_VERIFY((readSome(), got.size() >= expected.size()));
        QCOMPARE(got, expected);
        QCOMPARE(board.received(), QList<QByteArray>{QByteArray::fromHex("3e")});

        board.closePty();
        // A hang-up reads as end of file or as EIO. With nothing to read yet, read() fails with
        // EAGAIN instead, and the check is tried again.
        QTRY_VERIFY([&readSome]() {
            const ssize_t n = readSome();
            return n == 0 || (n < 0 && errno == EIO);
        }());
    }

    void handlerSeesTheRequestAndSilenceSendsNothing()
    {
        Commands commands;
        FakeBoard board;
        QVERIFY(board.listen());
        FakeBoardLink link(&commands);
        QVERIFY(link.connectTo(&board));

        // Echo the request back as the reply.
        board.setHandler(COMM_PING_CAN,
                         [](const QByteArray &req) { return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(req)}; });
        QSignalSpy spy(&commands, &Commands::pingCanRx);
        // emitData() sends a payload of the test's choosing, here with two bytes after the id, so
        // the echo yields {5, 7}.
        commands.emitData(KByteArray(QByteArray::fromHex("3e0507")), -1);
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<QList<int>>(), (QList<int>{5, 7}));

        board.setSilent(COMM_PING_CAN);
        commands.emitData(KByteArray(QByteArray::fromHex("3e08")), -1);
        // Waiting for the request to arrive first makes the pause below measure the board's
        // silence, not a slow delivery.
        QVERIFY(board.waitForReceived(2));
        // Silent: a while for a reply that must not come.
        QTest::qWait(100);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(board.receivedCount(COMM_PING_CAN), 2);

        // Unscripted ids are recorded and go to the default handler.
        commands.getFwVersion();
        QVERIFY(board.waitForReceived(3));
        // The size-and-character constructor is needed because a "\0" literal would make an empty
        // array.
        QCOMPARE(board.received(COMM_GET_FW_VERSION), QList<QByteArray>{QByteArray(1, '\0')});
    }

    void repliesKeepTheirOrder()
    {
        Commands commands;
        FakeBoard board;
        QVERIFY(board.listen());
        FakeBoardLink link(&commands);
        QVERIFY(link.connectTo(&board));

        // The slow first reply holds back the quick second one.
        board.setReplies(COMM_PING_CAN,
                         {FakeBoard::Reply::payload(QByteArray::fromHex("3e01"), 80),
                          FakeBoard::Reply::payload(QByteArray::fromHex("3e02"))});
        QSignalSpy spy(&commands, &Commands::pingCanRx);
        commands.emitData(KByteArray(QByteArray::fromHex("3e")), -1);
        QTRY_COMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).value<QList<int>>(), QList<int>{1});
        QCOMPARE(spy.at(1).at(0).value<QList<int>>(), QList<int>{2});
    }

    void unsolicitedGoesToEveryClient()
    {
        Commands first;
        Commands second;
        FakeBoard board;
        QVERIFY(board.listen());
        FakeBoardLink linkA(&first);
        FakeBoardLink linkB(&second);
        QVERIFY(linkA.connectTo(&board));
        QVERIFY(linkB.connectTo(&board));
        // Compared without a retry, so both connections must already be accepted when connectTo()
        // returns.
        QCOMPARE(board.clientCount(), 2);

        QSignalSpy spyA(&first, &Commands::pingCanRx);
        QSignalSpy spyB(&second, &Commands::pingCanRx);
        // No request precedes this, so the payload cannot be an answer routed to one client.
        board.sendPayload(QByteArray::fromHex("3e03"));
        QTRY_COMPARE(spyA.size(), 1);
        QTRY_COMPARE(spyB.size(), 1);
    }

    void frameMatchesPacket()
    {
        // The expected bytes are 02, the length 01, the payload 3e, a two-byte CRC over the
        // payload alone, and 03. Padding to four digits keeps the leading zeros that number()
        // drops from a small CRC.
        QCOMPARE(FakeBoard::frame(QByteArray::fromHex("3e")).toHex(),
                 QByteArray("02013e"
                            + QByteArray::number(Packet::crc16(reinterpret_cast<const unsigned char *>("\x3e"), 1), 16)
                                  .rightJustified(4, '0')
                            + "03"));
    }
};

QTEST_MAIN(TestFakeBoard)
#include "tst_fakeboard.moc"
