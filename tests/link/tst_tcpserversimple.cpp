/*
 * Runs TcpServerSimple against real loopback sockets, covering who is let in, framing, held input,
 * bounded output, shutdown and the hub login. Most tests take a listening server from
 * startedServer(), attach signal spies before a client connects so that counts start at zero, and
 * then compare byte streams. frameOf() and unframe() use Packet objects of their own to produce
 * and decode the expected wire bytes. Server and clients share one thread, so the server reacts
 * only while the event loop runs, as it does inside the QTRY macros, qWait() and processEvents().
 */
#include "tcpserversimple.h"
#include "testports.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <memory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What the server logs while a test runs, as a terminal would show it.
QStringList gLogged;
// Set from the return value of qInstallMessageHandler() in clientLeaving(), and used there again
// to put the old handler back.
QtMessageHandler gPreviousHandler = nullptr;
// Qt takes a plain function pointer as message handler, so the collected lines and the previous
// handler have to be globals. Passing each message on keeps it visible in the test output.
void keepLogged(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    gLogged << text;
    gPreviousHandler(type, context, text);
}

// The signal is delivered directly, within sendPacket(), so out is filled by the time the call
// returns. It stays empty if nothing was emitted.
QByteArray frameOf(const QByteArray &payload)
{
    Packet p;
    QByteArray out;
    QObject::connect(&p, &Packet::dataToSend, [&](QByteArray &f) { out = f; });
    p.sendPacket(payload);
    return out;
}

// Feeds all bytes in one go to a fresh Packet, so nothing left over from earlier input can
// influence the result. Payloads come back in wire order.
QList<QByteArray> unframe(const QByteArray &wire)
{
    Packet p;
    QList<QByteArray> out;
    QObject::connect(&p, &Packet::packetReceived, [&](QByteArray &payload) { out.append(payload); });
    p.processData(wire);
    return out;
}

// Reads from a socket until at least n bytes arrived or the wait gives up;
// the event loop keeps running so the server side can write meanwhile.
QByteArray readAtLeast(QTcpSocket &socket, int n)
{
    // The first read collects what is already buffered. The result can be longer than n, or
    // shorter once the 15 seconds are over, so callers compare the whole content.
    QByteArray got = socket.readAll();
    QDeadlineTimer deadline(15000);
    while (got.size() < n && !deadline.hasExpired()) {
        QTest::qWait(5);
        got += socket.readAll();
    }
    return got;
}

// TCP does not preserve write boundaries, so how many dataRx signals carry the data is not
// predictable. Joining their first arguments gives a stream that can be compared.
QByteArray joined(const QSignalSpy &spy)
{
    QByteArray all;
    for (const auto &args : spy) {
        all += args.at(0).toByteArray();
    }
    return all;
}

// Owning the server through a pointer keeps the QObject, which cannot be copied or moved, at one
// address while the struct is returned by value.
struct Served
{
    std::unique_ptr<TcpServerSimple> server;
    // Tests check that this is above 0 before they connect; -1 means that no port has been
    // assigned.
    int port = -1;
};

Served startedServer(bool usePacket)
{
    Served s;
    s.server = std::make_unique<TcpServerSimple>();
    // Chosen before listening starts, so that the first client is already handled in the requested
    // mode.
    s.server->setUsePacket(usePacket);
    s.port = testports::listenOnSomePort(
        [&](int port) { return s.server->startServer(port, QHostAddress(QHostAddress::LocalHost)); });
    return s;
}

}

// Tests build their own server, so they share no connection state. Only the log globals outlive a
// test, and clientLeaving() clears the list itself.
class TestTcpServerSimple : public QObject
{
    Q_OBJECT

private slots:
    void relaysFramesBothWays()
    {
        Served s = startedServer(true);
        QVERIFY(s.port > 0);
        QVERIFY(s.server->isServerRunning());
        QSignalSpy changed(s.server.get(), &TcpServerSimple::connectionChanged);
        QSignalSpy raw(s.server.get(), &TcpServerSimple::dataRx);
        QList<QByteArray> payloads;
        connect(s.server->packet(), &Packet::packetReceived, this, [&](QByteArray &p) { payloads.append(p); });

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(s.port));
        QVERIFY(client.waitForConnected(5000));
        // The client counts as connected once the system has finished the handshake. The server
        // learns of it only when its event loop runs, hence the wait.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
        QCOMPARE(changed.at(0).at(1).toString(), QString("127.0.0.1"));
        QVERIFY(s.server->isClientConnected());
        QCOMPARE(s.server->getConnectedClientIp(), QString("127.0.0.1"));

        // A frame split over two writes, then one whole frame.
        const QByteArray a = frameOf(QByteArray::fromHex("0401020304"));
        // 300 bytes is more than a single length byte could express (255), so a longer payload is
        // covered beside the five-byte one.
        const QByteArray b = frameOf(QByteArray(300, char(0x5a)));
        client.write(a.left(3));
        client.flush();
        // Waiting until the fragment has been read keeps TCP from merging it with the rest.
        // Without this step the frame might arrive whole and the split would go untested.
        QTRY_COMPARE(raw.count(), 1);
        client.write(a.mid(3) + b);
        client.flush();
        QTRY_COMPARE(payloads.size(), 2);
        QCOMPARE(payloads.at(0), QByteArray::fromHex("0401020304"));
        QCOMPARE(payloads.at(1), QByteArray(300, char(0x5a)));
        // dataRx carries every received byte, framing included, even while the Packet decodes the
        // same stream.
        QCOMPARE(joined(raw), a + b);

        // Controller side back to the client: framed by the server's Packet.
        const QByteArray reply = QByteArray::fromHex("00050a");
        s.server->packet()->sendPacket(reply);
        // sendData() adds no framing. Both replies share one stream, so the raw bytes must follow
        // directly behind the frame.
        QVERIFY(s.server->sendData(QByteArray("raw")));
        const QByteArray expected = frameOf(reply) + QByteArray("raw");
        QCOMPARE(readAtLeast(client, int(expected.size())), expected);
    }

    void withoutPacketOnlyRawBytes()
    {
        Served s = startedServer(false);
        QVERIFY(s.port > 0);
        QSignalSpy raw(s.server.get(), &TcpServerSimple::dataRx);
        int decoded = 0;
        connect(s.server->packet(), &Packet::packetReceived, this, [&](QByteArray &) { decoded++; });

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(s.port));
        QVERIFY(client.waitForConnected(5000));
        // A valid frame is sent on purpose: if the Packet were fed, it would decode it. A count of
        // zero therefore shows that it got nothing.
        const QByteArray frame = frameOf(QByteArray::fromHex("1122"));
        client.write(frame);
        client.flush();
        QTRY_COMPARE(joined(raw), frame);
        QCOMPARE(decoded, 0);
    }

    void secondClientIsTurnedAway()
    {
        Served s = startedServer(true);
        QVERIFY(s.port > 0);
        QSignalSpy changed(s.server.get(), &TcpServerSimple::connectionChanged);
        QSignalSpy raw(s.server.get(), &TcpServerSimple::dataRx);

        QTcpSocket first;
        first.connectToHost(QHostAddress::LocalHost, quint16(s.port));
        QVERIFY(first.waitForConnected(5000));
        QTRY_COMPARE(changed.count(), 1);

        QTcpSocket second;
        QSignalSpy secondGone(&second, &QTcpSocket::disconnected);
        second.connectToHost(QHostAddress::LocalHost, quint16(s.port));
        // This succeeds even for a client that is turned away, because the system completes the
        // handshake before the server can decide. The refusal shows up as a disconnect afterwards.
        QVERIFY(second.waitForConnected(5000));
        QTRY_COMPARE(secondGone.count(), 1);
        // No connectionChanged for the refused client: listeners only hear about the one being
        // served.
        QCOMPARE(changed.count(), 1);

        first.write("still here");
        first.flush();
        QTRY_COMPARE(joined(raw), QByteArray("still here"));
        QVERIFY(s.server->sendData("back"));
        QCOMPARE(readAtLeast(first, 4), QByteArray("back"));
    }

    void clientLeaving_data()
    {
        QTest::addColumn<bool>("abortive");
        QTest::newRow("close") << false;
        QTest::newRow("reset") << true;
    }

    void clientLeaving()
    {
        QFETCH(bool, abortive);
        gLogged.clear();
        gPreviousHandler = qInstallMessageHandler(keepLogged);
        // Restores the handler on every way out, including the early return of a failed check.
        // Being declared before the server, the guard runs after the server's destruction, so
        // those messages are collected too.
        const auto restore = qScopeGuard([]() { qInstallMessageHandler(gPreviousHandler); });
        Served s = startedServer(true);
        QVERIFY(s.port > 0);
        QSignalSpy changed(s.server.get(), &TcpServerSimple::connectionChanged);

        {
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, quint16(s.port));
            QVERIFY(client.waitForConnected(5000));
            QTRY_COMPARE(changed.count(), 1);
            if (abortive) {
                // Unread bytes left in the kernel make the close a reset.
                client.setReadBufferSize(1);
                QVERIFY(s.server->sendData("unread bytes"));
                // With a read buffer of one byte, Qt takes a single byte and leaves the rest in
                // the kernel. Waiting for that byte proves that the answer has arrived before the
                // abort.
                QTRY_VERIFY_WITH_TIMEOUT(client.bytesAvailable() > 0, 10000);
                client.abort();
            } else {
                client.disconnectFromHost();
            }
        }
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
        // The signal still names the address that left, although getConnectedClientIp() is empty
        // afterwards.
        QCOMPARE(changed.at(1).at(1).toString(), QString("127.0.0.1"));
        // Its reason in words, not the name of a Qt enumeration value.
        for (const QString &line : std::as_const(gLogged)) {
            QVERIFY2(!line.contains(QLatin1String("QAbstractSocket::")), qPrintable(line));
        }
        QVERIFY(!s.server->isClientConnected());
        QVERIFY(!s.server->sendData("x"));
        QCOMPARE(s.server->getConnectedClientIp(), QString());
        QVERIFY(s.server->isServerRunning());

        // Back to listening: the next client is served.
        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, quint16(s.port));
        QVERIFY(next.waitForConnected(5000));
        // One connect, one leave and this connect make three.
        QTRY_COMPARE(changed.count(), 3);
        QVERIFY(s.server->isClientConnected());
    }

    // Held, the client's bytes stay unread however many it sends; released,
    // every byte arrives, in order.
    void heldInputWaitsThenResumes()
    {
        Served s = startedServer(true);
        QVERIFY(s.port > 0);
        QSignalSpy raw(s.server.get(), &TcpServerSimple::dataRx);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(s.port));
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY(s.server->isClientConnected());

        s.server->setInputHeld(true);
        QByteArray sent;
        for (int i = 0; i < 256; i++) {
            // Each of the 256 blocks carries its own index as fill byte, so a lost or swapped
            // block shows in the comparison. Together they make 1 MiB.
            sent += QByteArray(4096, char(i));
        }
        client.write(sent);
        // Held: a while in which nothing may be handed on.
        QTest::qWait(300);
        QCOMPARE(raw.count(), 0);

        s.server->setInputHeld(false);
        // Waits on the size alone and compares the content once, after everything is in.
        QTRY_COMPARE_WITH_TIMEOUT(joined(raw).size(), sent.size(), 10000);
        QCOMPARE(joined(raw), sent);
    }

    // A client that leaves while it is not read from is noticed, its unread
    // bytes are dropped, and the next client gets in. A reset is seen at
    // once; a close once its end of stream has arrived behind its bytes.
    void clientLeavingWhileHeld_data()
    {
        QTest::addColumn<bool>("abortive");
        QTest::addColumn<int>("bytes");
        // 4096 bytes fit into the socket buffers, so the end of the stream can follow them
        // although the server is not reading. In the reset row 4 MiB may be largely unsent, which
        // does not matter because abort() discards it.
        QTest::newRow("close") << false << 4096;
        QTest::newRow("reset") << true << 4 * 1024 * 1024;
    }

    void clientLeavingWhileHeld()
    {
        QFETCH(bool, abortive);
        QFETCH(int, bytes);
        Served s = startedServer(true);
        QVERIFY(s.port > 0);
        QSignalSpy changed(s.server.get(), &TcpServerSimple::connectionChanged);
        QSignalSpy raw(s.server.get(), &TcpServerSimple::dataRx);
        {
            QTcpSocket client;
            // An answer left unread in the kernel makes the abort a reset.
            client.setReadBufferSize(1);
            client.connectToHost(QHostAddress::LocalHost, quint16(s.port));
            QVERIFY(client.waitForConnected(5000));
            QTRY_COMPARE(changed.count(), 1);
            // Held before the client writes, so none of its bytes may be handed on, neither now
            // nor after the release.
            s.server->setInputHeld(true);
            QVERIFY(s.server->sendData("unread answer"));
            client.write(QByteArray(bytes, 'x'));
            client.flush();
            QTRY_VERIFY_WITH_TIMEOUT(client.bytesAvailable() > 0, 10000);
            if (abortive) {
                client.abort();
            } else {
                client.disconnectFromHost();
            }
        }
        // The leave has to be reported while input is still held; nothing has released it yet.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
        QVERIFY(!s.server->isClientConnected());

        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, quint16(s.port));
        QVERIFY(next.waitForConnected(5000));
        QTRY_COMPARE(changed.count(), 3);
        // Released only after the next client is in. Had the old bytes been kept, they would come
        // out here, ahead of "next".
        s.server->setInputHeld(false);
        next.write("next");
        QTRY_VERIFY(joined(raw).endsWith("next"));
        QCOMPARE(joined(raw), QByteArray("next"));
    }

    // A newcomer that finds the client held waits, unread, while the client's
    // bytes are read ahead: a client that has closed behind its bytes makes
    // way for it; one that is still there keeps the server, the newcomer is
    // closed, and every byte of the client arrives in order once released.
    void newcomerWhileHeld_data()
    {
        QTest::addColumn<bool>("firstLeaves");
        QTest::newRow("first closed behind its bytes") << true;
        QTest::newRow("first still there") << false;
    }

    void newcomerWhileHeld()
    {
        QFETCH(bool, firstLeaves);
        Served s = startedServer(true);
        QVERIFY(s.port > 0);
        QSignalSpy changed(s.server.get(), &TcpServerSimple::connectionChanged);
        QSignalSpy raw(s.server.get(), &TcpServerSimple::dataRx);

        // The first client as a plain socket, so that its close is the
        // system's: its end goes out only behind the bytes it still holds.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        // Zeroed first, so that the fields not set below hold no stray values. Port and address go
        // in as network byte order.
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(s.port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A blocking connect returns as soon as the system has the connection queued. The server
        // need not have accepted it yet, so this does not deadlock in a single thread.
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)), 0);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        QTRY_COMPARE(changed.count(), 1);
        s.server->setInputHeld(true);
        QByteArray sent;
        // Writes until the non-blocking socket takes no more. Blocks are numbered, so block 7 is
        // 1023 dots and a "7", and a gap or swap would show. The 8 MiB ceiling ends the loop if
        // the system keeps accepting.
        for (int i = 0; sent.size() < 8 * 1024 * 1024; i++) {
            const QByteArray block = QByteArray::number(i).rightJustified(1024, '.');
            const ssize_t n = ::send(fd, block.constData(), size_t(block.size()), MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            // send() may take only part of a block. Recording just those n bytes keeps sent equal
            // to what the system really holds.
            sent += block.left(n);
            if (n < block.size()) {
                break;
            }
            // Every 64 blocks, or 64 KiB, the server gets a chance to run, so that reading despite
            // the hold would show up in raw.
            if (i % 64 == 0) {
                QCoreApplication::processEvents();
            }
        }
        // The test needs a client whose system still holds bytes, since only then is its end of
        // stream stuck behind them. Had everything been taken, the case would not have been
        // reached.
        QVERIFY2(sent.size() < 8 * 1024 * 1024, "the held client's system took every byte");
        QCOMPARE(raw.count(), 0);
        if (firstLeaves) {
            ::close(fd);
        }

        QTcpSocket next;
        QSignalSpy nextGone(&next, &QTcpSocket::disconnected);
        next.connectToHost(QHostAddress::LocalHost, quint16(s.port));
        QVERIFY(next.waitForConnected(5000));
        // Sent before the server has decided about the newcomer, so these bytes must survive the
        // wait if it is let in.
        next.write("next");
        if (firstLeaves) {
            // Three reports in order: the first client's connect, its leave, then the newcomer's
            // connect.
            QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, 10000);
            QCOMPARE(changed.at(1).at(0).toBool(), false);
            QCOMPARE(changed.at(2).at(0).toBool(), true);
            s.server->setInputHeld(false);
            QTRY_VERIFY(joined(raw).endsWith("next"));
            // The first client's bytes were for a board it has left.
            QCOMPARE(joined(raw), QByteArray("next"));
            QCOMPARE(nextGone.count(), 0);
            QVERIFY(s.server->sendData("yours"));
            QCOMPARE(readAtLeast(next, 5), QByteArray("yours"));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(nextGone.count(), 1, 10000);
        // The turned-away newcomer left no trace in connectionChanged, and the first client was
        // not dropped for it.
        QCOMPARE(changed.count(), 1);
        s.server->setInputHeld(false);
        QByteArray got;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                got = joined(raw);
                return got.size() >= sent.size();
            },
            20000));
        ::close(fd);
        // Comparing the sizes first makes a failure report how many bytes are missing or too many.
        QCOMPARE(got.size(), sent.size());
        QVERIFY(got == sent);
    }

    // A client that does not read its answers cannot make the server buffer
    // them without bound: past the limit they are dropped, whole frames only,
    // and nothing more is read from the client until it catches up.
    void unreadAnswersAreBounded()
    {
        Served s = startedServer(true);
        QVERIFY(s.port > 0);
        QSignalSpy raw(s.server.get(), &TcpServerSimple::dataRx);
        QTcpSocket client;
        // Bytes stay in the kernel while the client is not reading.
        client.setReadBufferSize(1);
        client.connectToHost(QHostAddress::LocalHost, quint16(s.port));
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY(s.server->isClientConnected());

        const QByteArray payload(1000, char(0x42));
        const qint64 frameSize = frameOf(payload).size();
        qint64 sent = 0;
        qint64 most = 0;
        QDeadlineTimer deadline(30000);
        // Fills the server's buffer until one more frame would reach the limit. processEvents()
        // lets the system take some of it, so the total sent can be far above the limit before the
        // buffer stays full.
        while (s.server->clientBytesToWrite() + frameSize < TcpServerSimple::kClientWriteLimit
               && !deadline.hasExpired()) {
            for (int i = 0; i < 256; i++) {
                s.server->packet()->sendPacket(payload);
                sent += frameSize;
                most = std::max(most, s.server->clientBytesToWrite());
            }
            QCoreApplication::processEvents();
        }
        // Another 1024 frames, over 1 MB, without running the event loop. With the buffer already
        // near its limit, most of them can only be dropped.
        for (int i = 0; i < 1024; i++) {
            s.server->packet()->sendPacket(payload);
            sent += frameSize;
            most = std::max(most, s.server->clientBytesToWrite());
        }
        // One frame of tolerance: a frame begun below the limit may be finished, which keeps
        // frames whole.
        QVERIFY(most <= TcpServerSimple::kClientWriteLimit + frameSize);

        client.write(frameOf("late request"));
        client.flush();
        // Its answers not taken: a while in which the request is not read.
        QTest::qWait(200);
        QCOMPARE(raw.count(), 0);

        // 0 lifts the client's limit, so it starts to take its answers again.
        client.setReadBufferSize(0);
        QByteArray got;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                // Done once the late request has been read, the server has nothing left to write
                // and the client has nothing left to read. Any one of these alone could hold while
                // frames are still on their way.
                got += client.readAll();
                return !raw.isEmpty() && s.server->clientBytesToWrite() == 0 && client.bytesAvailable() == 0;
            },
            30000));
        got += client.readAll();
        // Less than was sent, so frames were really dropped. The two checks below show that the
        // cut fell between frames: the length is a multiple of the frame size, and that many
        // frames decode.
        QVERIFY(got.size() < sent);
        QCOMPARE(got.size() % frameSize, 0);
        QCOMPARE(unframe(got).size(), got.size() / frameSize);
        QCOMPARE(joined(raw), frameOf("late request"));
    }

    void stopServerDropsClientOnce()
    {
        Served s = startedServer(true);
        QVERIFY(s.port > 0);
        QSignalSpy changed(s.server.get(), &TcpServerSimple::connectionChanged);

        QTcpSocket client;
        QSignalSpy gone(&client, &QTcpSocket::disconnected);
        client.connectToHost(QHostAddress::LocalHost, quint16(s.port));
        QVERIFY(client.waitForConnected(5000));
        QTRY_COMPARE(changed.count(), 1);

        s.server->stopServer();
        // Compared without waiting: stopServer() reports the leave before it returns.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
        QVERIFY(!s.server->isServerRunning());
        QVERIFY(!s.server->isClientConnected());
        // The Packet outlives the connection, so sending through it with no client must do no
        // harm.
        s.server->packet()->sendPacket(QByteArray("dropped"));
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 10000);
        // A while for a second report of the close, which must not come.
        QTest::qWait(50);
        QCOMPARE(changed.count(), 2);
    }

    // A listener that stops the server while bytes are being handed out must
    // not leave the server reading a socket that is gone.
    void stopFromDataListener()
    {
        Served s = startedServer(true);
        QVERIFY(s.port > 0);
        QSignalSpy changed(s.server.get(), &TcpServerSimple::connectionChanged);
        // Delivered directly, so stopServer() runs inside the emission of dataRx, while the server
        // is still in the middle of its read.
        connect(s.server.get(), &TcpServerSimple::dataRx, s.server.get(), &TcpServerSimple::stopServer);

        QTcpSocket client;
        QSignalSpy gone(&client, &QTcpSocket::disconnected);
        client.connectToHost(QHostAddress::LocalHost, quint16(s.port));
        QVERIFY(client.waitForConnected(5000));
        QTRY_COMPARE(changed.count(), 1);
        client.write(frameOf("stop"));
        client.flush();
        QTRY_COMPARE(changed.count(), 2);
        QTRY_COMPARE(gone.count(), 1);
        QVERIFY(!s.server->isClientConnected());
    }

    void startFailures_data()
    {
        QTest::addColumn<bool>("portInUse");
        QTest::addColumn<int>("port");
        // The 0 is only a placeholder; the test replaces it with the port that the system gave to
        // holder.
        QTest::newRow("in use") << true << 0;
        // Cut down to 16 bits, 70000 would become 4464 and -5 would become 65531, both usable
        // ports. The range therefore has to be checked before any narrowing.
        QTest::newRow("out of range") << false << 70000;
        QTest::newRow("negative") << false << -5;
    }

    void startFailures()
    {
        QFETCH(bool, portInUse);
        QFETCH(int, port);
        QTcpServer holder;
        if (portInUse) {
            QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
            port = holder.serverPort();
        }
        TcpServerSimple server;
        QVERIFY(!server.startServer(port, QHostAddress(QHostAddress::LocalHost)));
        // The requested port is remembered even though the start failed.
        QCOMPARE(server.lastPort(), port);
        QVERIFY(!server.isServerRunning());
        if (portInUse) {
            QVERIFY(!server.errorString().isEmpty());
        }
    }

    void hubDeviceLogin_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("numeric") << QString("127.0.0.1");
        QTest::newRow("name") << QString("localhost");
    }

    void hubDeviceLogin()
    {
        QFETCH(QString, host);
        QTcpServer hub;
        // Listens on all addresses, because "localhost" may resolve to an IPv6 address as well as
        // to 127.0.0.1.
        QVERIFY(hub.listen(QHostAddress::Any, 0));

        TcpServerSimple server;
        server.setUsePacket(true);
        // Listening first gives the check after connectToHub() something to show: becoming a hub
        // device ends the listening.
        QVERIFY(testports::listenOnSomePort(
                    [&](int port) { return server.startServer(port, QHostAddress(QHostAddress::LocalHost)); })
                > 0);
        QSignalSpy changed(&server, &TcpServerSimple::connectionChanged);
        QList<QByteArray> payloads;
        connect(server.packet(), &Packet::packetReceived, this, [&](QByteArray &p) { payloads.append(p); });

        QVERIFY(server.connectToHub(host, hub.serverPort(), "board-7", "pa:ss"));
        QVERIFY(!server.isServerRunning());
        // The connection stands when connectToHub() returns, and it is reported just like a
        // client's.
        QVERIFY(server.isClientConnected());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);

        QTRY_VERIFY(hub.hasPendingConnections());
        // The socket is also a child of hub. Declared after it, the pointer deletes the socket
        // first, which removes it from its parent and avoids a second delete.
        std::unique_ptr<QTcpSocket> device(hub.nextPendingConnection());
        // The login is one line ended by a line feed. The id cannot contain a colon, so the first
        // one after it ends the id, and the colon in "pa:ss" belongs to the password.
        const QByteArray login("KELB:board-7:pa:ss\n");
        QCOMPARE(readAtLeast(*device, int(login.size())), login);

        // From now on the hub's bytes are a client's bytes.
        device->write(frameOf(QByteArray::fromHex("00")));
        device->flush();
        QTRY_COMPARE(payloads.size(), 1);
        QCOMPARE(payloads.at(0), QByteArray::fromHex("00"));

        device->disconnectFromHost();
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
        QVERIFY(!server.isClientConnected());
        // Unlike a server whose client left, a hub device does not go back to listening.
        QVERIFY(!server.isServerRunning());
    }

    void hubRefusedTimesOut()
    {
        TcpServerSimple server;
        QSignalSpy changed(&server, &TcpServerSimple::connectionChanged);
        // Must be registered before the call. Qt Test also fails the test if the announced message
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, "Connection timed out");
        const testports::ClosedTcpPort nobody;
        QVERIFY(!server.connectToHub("127.0.0.1", nobody.port(), "board", "pw"));
        QVERIFY(!server.isClientConnected());
        // A failed attempt is reported once as "not connected", although no connection had been
        // reported before.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), false);
    }

    void hubLoginFieldsCannotBreakTheLine_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("pass");
        // Sent as it is, this password would end the login line early and start a second login for
        // "other".
        QTest::newRow("line feed in password") << QString("board") << QString("pw\nKELB:other:x");
        QTest::newRow("carriage return in id") << QString("bo\rard") << QString("pw");
        // The line would read "KELB:bo:ard:pw", which splits into the id "bo" and the password
        // "ard:pw".
        QTest::newRow("colon in id") << QString("bo:ard") << QString("pw");
    }

    void hubLoginFieldsCannotBreakTheLine()
    {
        QFETCH(QString, id);
        QFETCH(QString, pass);
        QTcpServer hub;
        QVERIFY(hub.listen(QHostAddress::LocalHost, 0));
        TcpServerSimple server;
        QSignalSpy changed(&server, &TcpServerSimple::connectionChanged);
        QTest::ignoreMessage(QtWarningMsg, "Invalid hub login");
        QVERIFY(!server.connectToHub("127.0.0.1", hub.serverPort(), id, pass));
        QVERIFY(!server.isClientConnected());
        // Refused before any attempt to connect, so there is no signal, in contrast to an
        // unreachable hub. The wait below confirms that the hub saw no connection.
        QCOMPARE(changed.count(), 0);
        QVERIFY(!hub.waitForNewConnection(100));
    }
};

// Needs an event loop for the sockets but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestTcpServerSimple)
#include "tst_tcpserversimple.moc"
