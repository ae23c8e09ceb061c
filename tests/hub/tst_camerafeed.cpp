/*
 * Runs the camera feed against a fake board, from its settings to the pictures shown and the
 * messages given on failure. Requests and replies travel by three routes: a TCP link of the feed's
 * own, the outgoing signal and takePacket() when it shares the tool's connection, and a link made
 * by the factory for a hub camera. The factory is static state of CameraFeed, so it outlives a
 * feed and is cleared before each test. The hub tests also point the configuration directory at a
 * temporary one before they touch the pairing store. The last test drives the TCP link without a
 * feed.
 */
#include "camerafeed.h"
#include "camerahublink.h"
#include "cameratcplink.h"
#include "camerawire.h"
#include "commands.h"
#include "fakecamera.h"
#include "hubboard.h"
#include "hubidentity.h"
#include "hubpairings.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "packet.h"
#include "tcprelay.h"
#include "testports.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Builds the reply to a picture request: A8 01, the status, frame number and total size as
// big-endian 32-bit numbers, six more bytes left zero here, then the first bytes of the picture.
// The header is 17 bytes long, and the total is free to disagree with what follows.
QByteArray pictureReply(int status, quint32 frameId, quint32 total, const QByteArray &first)
{
    QByteArray out = QByteArray::fromHex("a801");
    out.append(char(status));
    char b[4];
    qToBigEndian(frameId, b);
    out.append(b, 4);
    qToBigEndian(total, b);
    out.append(b, 4);
    out.append(QByteArray(6, '\0'));
    return out + first;
}

}

// The camera feed against a fake camera board on loopback TCP, directly and
// over the tool's own connection, and its TCP link on its own.
class TestCameraFeed : public QObject
{
    Q_OBJECT

private:
    // QTemporaryDir deletes its directory when it is destroyed, so it is held here until init()
    // replaces it for the next test.
    std::unique_ptr<QTemporaryDir> mStore;

    // The camera must be listening already, because its port is written into the address here. The
    // feed is a QObject and cannot be copied, hence the pointer.
    static std::unique_ptr<CameraFeed> directFeed(FakeCamera &camera)
    {
        auto feed = std::make_unique<CameraFeed>();
        feed->setHost(QStringLiteral("127.0.0.1:%1").arg(camera.port()));
        return feed;
    }

private slots:
    // Qt Test calls this before each test function and each data row. A failed check returns from
    // its test at once and skips the clean-up at the end, so a factory left installed is removed
    // here.
    void init()
    {
        mStore = kelbtest::freshSettings();
        CameraFeed::setLinkFactory({});
    }

    void defaults()
    {
        CameraFeed feed;
        QCOMPARE(feed.state(), QStringLiteral("off"));
        // An age of -1 means that there is no picture; such a feed is not stale either.
        QCOMPARE(feed.ageMs(), -1);
        QVERIFY(!feed.stale());
        QVERIFY(feed.shareKey().isEmpty());
        QVERIFY(!feed.configured());
        QCOMPARE(feed.port(), 65102);
        QCOMPARE(feed.size(), QStringLiteral("qvga"));
        QCOMPARE(feed.quality(), 60);
        QCOMPARE(feed.staleAfterMs(), 1500);
        QCOMPARE(feed.minIntervalMs(), 100);
    }

    // The port column is what setPort() gets, apart from one written in the host text. The share
    // key shows which address and port the feed settled on.
    void configuration_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("storedVia");
        QTest::addColumn<QString>("shareKey");
        // The port in the text is used, and the later setPort(0) does not undo it.
        QTest::newRow("host and port, blanks around") << "local"
                                                      << " 192.0.2.10:8080 " << 0 << "local"
                                                      << "tcp:192.0.2.10:8080";
        // The names are matched exactly, so "HUB" is not "hub" and falls back to local. With no
        // port given, 65102 is used.
        QTest::newRow("upper-case hub is local") << "HUB"
                                                 << "cam.local" << 0 << "local"
                                                 << "tcp:cam.local:65102";
        // Text with more than one colon is taken whole as an address, so the 1 at the end is not
        // read as a port and 4000 comes from setPort().
        QTest::newRow("two colons keep the port") << "local"
                                                  << "fe80::1" << 4000 << "local"
                                                  << "tcp:fe80::1:4000";
        QTest::newRow("port out of range ignored") << "local"
                                                   << "cam" << 70000 << "local"
                                                   << "tcp:cam:65102";
        // 0 is not a usable port, so the text is not split: "cam:0" stays the host and the default
        // port follows it.
        QTest::newRow("port after the colon out of range") << "local"
                                                           << "cam:0" << 0 << "local"
                                                           << "tcp:cam:0:65102";
        QTest::newRow("leading colon") << "local"
                                       << ":8080" << 0 << "local"
                                       << "tcp::8080:65102";
        // A hub feed without a hub name has nothing to share, so its key is empty until the name
        // is set in the test.
        QTest::newRow("hub by name") << "hub"
                                     << "cam" << 0 << "hub"
                                     << "";
    }

    void configuration()
    {
        QFETCH(QString, via);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, storedVia);
        QFETCH(QString, shareKey);
        CameraFeed feed;
        feed.setVia(via);
        feed.setHost(host);
        feed.setPort(port);
        QCOMPARE(feed.via(), storedVia);
        // The host reads back as typed, less the blanks, with its port still in it; the split
        // shows only in the share key.
        QCOMPARE(feed.host(), host.trimmed());
        QCOMPARE(feed.shareKey(), shareKey);
        feed.setHubName(QStringLiteral("Garage"));
        // A hub name gives a key only when the feed goes through the hub, so local rows are not
        // checked here.
        if (storedVia == QLatin1String("hub")) {
            QCOMPARE(feed.shareKey(), QStringLiteral("hub:Garage"));
        }
    }

    void settersClampAndNormalise()
    {
        CameraFeed feed;
        QSignalSpy config(&feed, &CameraFeed::configChanged);
        // Sizes are compared after lowering the case, so this equals the default and no change is
        // signalled.
        feed.setSize(QStringLiteral("QVGA"));
        QCOMPARE(config.count(), 0);
        feed.setSize(QStringLiteral("VGA"));
        QCOMPARE(feed.size(), QStringLiteral("vga"));
        feed.setSize(QString());
        QCOMPARE(feed.size(), QStringLiteral("vga"));
        feed.setQuality(0);
        QCOMPARE(feed.quality(), 1);
        feed.setQuality(250);
        QCOMPARE(feed.quality(), 100);
        // Unlike the quality, which is clamped to 1 to 100, a useless time leaves the default
        // standing. For the interval 0 is a real value, meaning no pause.
        feed.setStaleAfterMs(0);
        QCOMPARE(feed.staleAfterMs(), 1500);
        feed.setMinIntervalMs(-1);
        QCOMPARE(feed.minIntervalMs(), 100);
        feed.setMinIntervalMs(0);
        QCOMPARE(feed.minIntervalMs(), 0);
        // The four changes are the size vga, quality 1, quality 100 and interval 0; the calls that
        // changed nothing sent no signal.
        QCOMPARE(config.count(), 4);
    }

    // Pictures arrive one after another, each request naming the size, the
    // quality and the last frame shown; stopping tells the board.
    void picturesArriveAndStopIsSent()
    {
        FakeCamera camera;
        QVERIFY(camera.listen());
        auto feed = directFeed(camera);
        feed->setMinIntervalMs(0);
        feed->setQuality(45);
        feed->setActive(true);
        // The connection can complete only once the event loop runs, so right after setActive()
        // the state is still this one.
        QCOMPARE(feed->state(), QStringLiteral("connecting"));
        QTRY_VERIFY_WITH_TIMEOUT(feed->frames() >= 3, 10000);
        QVERIFY(feed->hasFrame());
        QCOMPARE(feed->state(), QStringLiteral("live"));
        QCOMPARE(feed->frameWidth(), 320);
        QCOMPARE(feed->frameHeight(), 240);
        QCOMPARE(feed->lastBytes(), int(camera.jpeg(QStringLiteral("qvga")).size()));
        QVERIFY(feed->message().isEmpty());
        QVERIFY(feed->ageMs() >= 0);

        const QList<QByteArray> asked = camera.pictureRequestPayloads();
        // The first request names frame 0 because nothing has been shown, the second names frame
        // 1, which has just arrived. The quality is the 45 set above.
        QCOMPARE(asked.first(), CameraWire::pictureRequest(45, 0, QStringLiteral("qvga")));
        QCOMPARE(asked.at(1), CameraWire::pictureRequest(45, 1, QStringLiteral("qvga")));

        // The spy has to exist before the feed is stopped, or a quick stop request would be
        // missed.
        QSignalSpy stopped(&camera, &FakeCamera::stopRequested);
        feed->setActive(false);
        // wait() reports only signals that come while it waits; the count covers one that had come
        // before.
        QVERIFY(stopped.wait(5000) || stopped.count() == 1);
        QVERIFY(camera.board().received(168).contains(QByteArray::fromHex("a803")));
        QCOMPARE(feed->state(), QStringLiteral("off"));
        // Stopping makes the picture stale at once but does not take it away.
        QVERIFY(feed->stale());
        QVERIFY(feed->hasFrame());
    }

    // Failures of one picture: the text the user sees, and the picture that
    // follows once the camera behaves.
    void pictureFailures_data()
    {
        // A status other than 0 makes the camera refuse; with status 0 the picture is sent but
        // loses truncateBy bytes. An empty message means the user must see no error.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("truncateBy");
        QTest::addColumn<QString>("message");
        QTest::newRow("busy shows nothing") << 7 << 0 << QString();
        QTest::newRow("replaced") << 9 << 0 << "The picture was replaced before it arrived.";
        QTest::newRow("other code") << 5 << 0 << "The camera refused (error 5).";
        QTest::newRow("truncated JPEG") << 0 << 300 << "A picture came through damaged.";
    }

    void pictureFailures()
    {
        QFETCH(int, status);
        QFETCH(int, truncateBy);
        QFETCH(QString, message);
        FakeCamera camera;
        QVERIFY(camera.listen());
        if (status != 0) {
            camera.queueStatus(status);
        }
        camera.setTruncateBy(truncateBy);
        auto feed = directFeed(camera);
        QStringList seen;
        QStringList states;
        // A message can be cleared again by the next attempt, so each new one is noted when the
        // state changes instead of being read at the end.
        connect(feed.get(), &CameraFeed::stateChanged, this, [&]() {
            if (!feed->message().isEmpty() && !seen.contains(feed->message())) {
                seen.append(feed->message());
            }
            states.append(feed->state());
        });
        QSignalSpy asked(&camera, &FakeCamera::pictureRequested);
        feed->setActive(true);
        // The second request proves that the feed went on by itself after the first had failed.
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 2, 5000);
        if (message.isEmpty()) {
            // Busy is not an error: the feed stays in "starting" and asks again without a word to
            // the user.
            QVERIFY(seen.isEmpty());
            QVERIFY(!states.contains(QStringLiteral("error")));
            QVERIFY(states.contains(QStringLiteral("starting")));
        } else {
            QCOMPARE(seen, QStringList{message});
        }
        // With whole pictures again the feed must recover without being restarted, and its message
        // must go away.
        camera.setTruncateBy(0);
        QTRY_VERIFY_WITH_TIMEOUT(feed->hasFrame(), 8000);
        QVERIFY(feed->message().isEmpty());
        QCOMPARE(feed->state(), QStringLiteral("live"));
    }

    void errorStateAndSizeRefused()
    {
        FakeCamera camera;
        QVERIFY(camera.listen());
        auto feed = directFeed(camera);
        feed->setSize(QStringLiteral("uxga"));
        feed->setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(feed->state(), QStringLiteral("error"), 5000);
        // The request is well formed, but the camera refuses the size; the user gets a text about
        // the size, not an error number.
        QCOMPARE(feed->message(), QStringLiteral("The camera cannot take pictures that size."));
    }

    // A lost chunk is asked for again once the chunk requests time out; a
    // chunk reply for another frame changes nothing.
    void lostAndStrayChunks()
    {
        FakeCamera camera;
        QVERIFY(camera.listen());
        // Two faults at once: chunk 2 is dropped the first time, and the chunks that do come carry
        // another frame's number, so none of them can be used.
        camera.dropChunkOnce(2);
        camera.setWrongChunkFrameId(true);
        auto feed = directFeed(camera);
        feed->setActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(camera.chunkRequests() >= 4, 10000);
        // Within the chunk requests' time-out: a while in which nothing more
        // may be asked and no frame made of the stray chunk.
        QTest::qWait(300);
        QVERIFY(!feed->hasFrame());
        QCOMPARE(feed->phase(), CameraFeed::Phase::Receiving);
        // Still four requests: a stray reply does not count as an answer, so it must not free a
        // place for a further request.
        QCOMPARE(camera.chunkRequests(), 4);
        // From here the chunks are right, so the feed can finish the picture once its time-out
        // makes it ask again.
        camera.setWrongChunkFrameId(false);
        QTRY_VERIFY_WITH_TIMEOUT(feed->hasFrame(), 8000);
        // Chunk 2's offset was asked for at least twice: before and after
        // the time-out.
        const quint32 chunk2 = 100 + 2 * 480;
        QVERIFY(camera.chunkOffsetsAsked().count(chunk2) >= 2);
    }

    void boardClosesTheConnection()
    {
        FakeCamera camera;
        QVERIFY(camera.listen());
        auto feed = directFeed(camera);
        feed->setMinIntervalMs(0);
        feed->setActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(feed->hasFrame(), 5000);
        // The spy is made after the first connection, so what it counts can only be a
        // reconnection.
        QSignalSpy connections(&camera.board(), &FakeBoard::clientConnected);
        camera.closeOnNextRequest();
        QTRY_COMPARE_WITH_TIMEOUT(feed->message(), QStringLiteral("The camera board closed the connection."), 5000);
        // Losing the connection leaves the last picture on show.
        QVERIFY(feed->hasFrame());
        const int frames = feed->frames();
        // The count has to pass the value taken after the loss; hasFrame() alone would be true
        // from the old picture.
        QTRY_VERIFY_WITH_TIMEOUT(connections.count() >= 1 && feed->frames() > frames, 8000);
        QVERIFY(feed->message().isEmpty());
    }

    // An announced size beyond what the tool takes is refused before
    // anything is allocated; the feed asks for a fresh picture later.
    void hugePictureRefused()
    {
        // No board or link is involved: in shared mode requests leave through outgoing, and
        // replies are handed in with takePacket(). A host is still set, since without an address
        // the feed would only report that it is unset.
        CameraFeed feed;
        feed.setHost(QStringLiteral("bench"));
        feed.setShared(true);
        QList<QByteArray> out;
        connect(&feed, &CameraFeed::outgoing, this, [&](const QByteArray &p) { out.append(p); });
        // An inactive feed ignores a reply it did not ask for and sends nothing in return.
        feed.takePacket(pictureReply(0, 1, 1000, "x"));
        QVERIFY(out.isEmpty());
        feed.setActive(true);
        QCOMPARE(out.size(), 1);
        // The total claims nearly 4 GiB, while only the two bytes that open a JPEG come with it.
        feed.takePacket(pictureReply(0, 1, 0xFFFFFFFFu, QByteArray::fromHex("ffd8")));
        QCOMPARE(feed.message(), QStringLiteral("The camera sent a picture that did not add up."));
        QCOMPARE(feed.state(), QStringLiteral("error"));
        QTRY_COMPARE_WITH_TIMEOUT(out.size(), 2, 3000);
        // The new request still names frame 0, because the refused picture was never shown.
        QCOMPARE(out.last(), CameraWire::pictureRequest(60, 0, QStringLiteral("qvga")));
        feed.setActive(false);
        QCOMPARE(out.last(), CameraWire::stopRequest());
    }

    // Shared mode: the feed rides the tool's own connection to the board.
    void sharedOverTheToolsConnection()
    {
        FakeCamera camera;
        QVERIFY(camera.listen());
        KelbInterface kelb;
        kelb.setSkipTestNotice(true);
        kelb.connectTcp(QStringLiteral("127.0.0.1"), camera.port());
        QTRY_VERIFY_WITH_TIMEOUT(kelb.isPortConnected(), 5000);

        CameraFeed feed;
        feed.setHost(QStringLiteral("127.0.0.1:%1").arg(camera.port()));
        // The tool's connection and the feed must produce the same key for the same board; that
        // match is how sharing can be recognised.
        QCOMPARE(kelb.mainLinkKey(), feed.shareKey());
        QCOMPARE(feed.shareKey(), QStringLiteral("tcp:127.0.0.1:%1").arg(camera.port()));
        // The two connections stand in for a link: requests go out through the tool's commands and
        // camera packets come back the same way.
        connect(&feed, &CameraFeed::outgoing, kelb.commands(), &Commands::sendCameraPacket);
        connect(kelb.commands(), &Commands::cameraRx, &feed, &CameraFeed::takePacket);
        // The tool is connected by now, so a count of zero at the end shows that the feed opened
        // no connection of its own.
        QSignalSpy connections(&camera.board(), &FakeBoard::clientConnected);
        feed.setShared(true);
        feed.setActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(feed.frames() >= 2, 8000);
        QCOMPARE(feed.state(), QStringLiteral("live"));
        QCOMPARE(connections.count(), 0);
        QCOMPARE(camera.board().clientCount(), 1);
        feed.setActive(false);
        QTRY_COMPARE_WITH_TIMEOUT(camera.stopRequests(), 1, 5000);
    }

    void showStill()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("still.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::green);
        QVERIFY(image.save(path));

        CameraFeed feed;
        // A file that cannot be loaded gives false and leaves the feed without a picture.
        QVERIFY(!feed.showStill(dir.filePath(QStringLiteral("none.png")), 0));
        QVERIFY(!feed.hasFrame());
        QSignalSpy frames(&feed, &CameraFeed::frameChanged);
        // A file URL works as well as a plain path. The second argument is the age in milliseconds
        // the still starts with.
        QVERIFY(feed.showStill(QUrl::fromLocalFile(path).toString(), 3000));
        QCOMPARE(frames.count(), 1);
        QVERIFY(feed.hasFrame());
        QCOMPARE(feed.frameWidth(), 64);
        // The age goes on growing after the call, so a second of leeway is left above 3000.
        QVERIFY(feed.ageMs() >= 3000 && feed.ageMs() < 3000 + 1000);
        // A still counts as a picture to show but not as one received, and it does not start the
        // feed.
        QCOMPARE(feed.frames(), 0);
        QVERIFY(feed.stale());
        QCOMPARE(feed.state(), QStringLiteral("off"));
        // A negative age is not taken over: the still counts as new.
        QVERIFY(feed.showStill(path, -5));
        QVERIFY(feed.ageMs() < 1000);

        feed.clearFrame();
        QVERIFY(!feed.hasFrame());
        QCOMPARE(feed.ageMs(), -1);
    }

    void unsetAndHubRefusals()
    {
        CameraFeed feed;
        feed.setActive(true);
        QCOMPARE(feed.state(), QStringLiteral("unset"));
        QCOMPARE(feed.message(), QStringLiteral("Set the camera board's address."));
        // The feed stays active through these calls, so each setter must bring the message up to
        // date without another setActive().
        feed.setVia(QStringLiteral("hub"));
        QCOMPARE(feed.message(), QStringLiteral("Choose the paired camera board."));
        feed.setHubName(QStringLiteral("Garage"));
        QCOMPARE(feed.message(), QStringLiteral("Watching a camera through the hub is not part of this build."));
        QCOMPARE(feed.state(), QStringLiteral("error"));

        // With no factory the build is blamed; with one that returns null the name is. The name is
        // changed afterwards so that the feed tries again.
        CameraFeed::setLinkFactory([](const QString &, QObject *) -> CameraLink * { return nullptr; });
        feed.setHubName(QStringLiteral("Shed"));
        QCOMPARE(feed.message(), QStringLiteral("No paired board is called Shed."));
    }

    // A hub camera is reached through whatever link the installed factory
    // makes for its name.
    void hubLinkThroughTheFactory()
    {
        FakeCamera camera;
        QVERIFY(camera.listen());
        QStringList names;
        const quint16 port = camera.port();
        // The port is captured by value and the list by reference, so this factory must not be
        // called after the test has ended. The link gets the parent the feed passes in.
        CameraFeed::setLinkFactory([&names, port](const QString &name, QObject *parent) -> CameraLink * {
            names.append(name);
            return new CameraTcpLink(QStringLiteral("127.0.0.1"), port, parent);
        });
        CameraFeed feed;
        feed.setVia(QStringLiteral("hub"));
        feed.setHubName(QStringLiteral("Garage"));
        feed.setActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(feed.hasFrame(), 5000);
        // One name in the list means the factory was asked once, not again for each picture.
        QCOMPARE(names, QStringList{QStringLiteral("Garage")});
        CameraFeed::setLinkFactory({});
    }

    // The hub link maker reads the pairing store: a friend of the board may
    // not watch its camera, and a name nobody paired gives no link.
    void hubLinkMaker()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        // The old value is kept because the variable belongs to the whole process and later tests
        // would read the temporary directory.
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QByteArray cert;
        QByteArray key;
        QVERIFY(HubIdentity::makeKeyAndCert(QStringLiteral("shed-board"), &cert, &key));
        HubPairing lent;
        lent.name = QStringLiteral("Shed");
        lent.cert = cert;
        lent.secret = QByteArray(HubPairing::kSecretLen, 's');
        lent.relayHost = QStringLiteral("127.0.0.1");
        // Being a friend is the one thing that bars this pairing; its certificate is real and its
        // secret has the full length.
        lent.isFriend = true;
        HubPairings store;
        store.load();
        QVERIFY(store.addOrReplace(lent));

        QVERIFY(!makeCameraHubLink(QString(), nullptr));
        // Names are matched with their case, so "shed" does not find "Shed". The empty name gives
        // no link either.
        QVERIFY(!makeCameraHubLink(QStringLiteral("shed"), nullptr));
        CameraFeed::setLinkFactory(makeCameraHubLink);
        CameraFeed feed;
        feed.setVia(QStringLiteral("hub"));
        feed.setHubName(QStringLiteral("Shed"));
        feed.setActive(true);
        // A friend's pairing is found, so the refusal names the rule and not a missing board.
        QTRY_COMPARE_WITH_TIMEOUT(feed.message(), QStringLiteral("Only the owner of Shed may watch its camera."), 5000);
        QVERIFY(!feed.hasFrame());
        CameraFeed::setLinkFactory({});
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    // An owner's hub link reaches the camera through the relay and TLS.
    void hubCameraThroughTheRelay()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // The system picks the port while the relay listens on loopback, so
        // parallel suites cannot take it in between.
        TcpRelay relay;
        QVERIFY(relay.start(QHostAddress(QHostAddress::LocalHost), 0));
        const int relayPort = relay.serverPort();

        // The identity is loaded after the configuration directory was switched, so it belongs to
        // this test alone. The board is given its certificate, as it must know the tool that will
        // call.
        HubIdentity identity;
        QVERIFY(identity.load());
        HubBoard board;
        board.tools.append(HubBoard::Tool{false, identity.certPem});
        board.feedSimulator = false;
        FakeCamera camera;
        Packet decoder;
        // The fake camera does not listen here. Bytes that come out of the board's secure side are
        // unpacked into requests, the camera works out the answers, and they go back the same way.
        connect(&board, &HubBoard::plainBytes, &decoder, [&decoder](QByteArray bytes) { decoder.processData(bytes); });
        connect(&decoder, &Packet::packetReceived, &board, [&board, &camera](QByteArray &request) {
            for (const FakeBoard::Reply &reply : camera.answer(request)) {
                // A raw reply goes out byte for byte; the others still need their packet frame.
                board.sendPlain(reply.raw ? reply.bytes : FakeBoard::frame(reply.bytes));
            }
        });

        // The pairing is the tool's half: the board's certificate and secret, and the relay's
        // address. It is stored before the feed starts, because the link maker looks it up by
        // name.
        HubPairing owned;
        owned.name = QStringLiteral("Garage");
        owned.cert = board.certPem;
        owned.secret = board.secret;
        owned.relayHost = QStringLiteral("127.0.0.1");
        owned.relayPort = relayPort;
        HubPairings store;
        store.load();
        QVERIFY(store.addOrReplace(owned));
        // The board has to be waiting at the relay before the feed calls for it.
        QVERIFY(board.joinRelay(QStringLiteral("127.0.0.1"), quint16(relayPort)));

        CameraFeed::setLinkFactory(makeCameraHubLink);
        CameraFeed feed;
        feed.setVia(QStringLiteral("hub"));
        feed.setHubName(QStringLiteral("Garage"));
        feed.setActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(feed.hasFrame(), 15000);
        // The picture alone would not prove that the connection was encrypted, so the board is
        // asked.
        QVERIFY(board.isSecure());
        feed.setActive(false);
        CameraFeed::setLinkFactory({});
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    void tcpLinkReports()
    {
        const testports::ClosedTcpPort nobody;
        CameraTcpLink refused(QStringLiteral("127.0.0.1"), nobody.port());
        QSignalSpy closed(&refused, &CameraLink::closed);
        refused.open();
        // A failure must not be reported from inside open(); the caller hears of it once the event
        // loop runs.
        QCOMPARE(closed.count(), 0);
        QVERIFY(closed.wait(10000));
        // A while for a second report that must not come.
        QTest::qWait(100);
        QCOMPARE(closed.count(), 1);
        // Only the start is compared, because the rest is the reason and differs between systems.
        QVERIFY(
            closed.first().first().toString().startsWith(QStringLiteral("Could not reach the camera at 127.0.0.1: ")));
        QVERIFY(!refused.isOpen());

        FakeCamera camera;
        QVERIFY(camera.listen());
        CameraTcpLink link(QStringLiteral("127.0.0.1"), camera.port());
        QSignalSpy opened(&link, &CameraLink::opened);
        QSignalSpy linkClosed(&link, &CameraLink::closed);
        link.open();
        QVERIFY(opened.wait(5000));
        QVERIFY(link.isOpen());
        camera.board().disconnectClients();
        QVERIFY(linkClosed.wait(5000));
        QCOMPARE(linkClosed.first().first().toString(), QStringLiteral("The camera board closed the connection."));

        // A link that the other side closed can be opened again.
        link.open();
        QVERIFY(opened.wait(5000));
        link.close();
        // Closed by this side: a while for a report that must not come.
        QTest::qWait(200);
        // The one report is still that of the board closing; close() on this side adds none.
        QCOMPARE(linkClosed.count(), 1);
        QVERIFY(!link.isOpen());
    }
};

// This main sets up a GUI application, which the pictures and QImage here go with.
QTEST_MAIN(TestCameraFeed)
#include "tst_camerafeed.moc"
