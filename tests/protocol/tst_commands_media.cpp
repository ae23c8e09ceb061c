/*
 * Checks the byte layout of package, audio-stream and camera commands and the signals raised by
 * their replies. Requests pass through Commands into a log that keeps sent packets and refused
 * command ids apart. Package and audio calls take a body and get the id byte added, while camera
 * packets carry their id a8 in both directions.
 */
#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

using SendLog = CommandTable::Log;

// Package, audio-stream and camera commands.
class TestCommandsMedia : public QObject
{
    Q_OBJECT

private slots:
    void packageAndAudioRequests()
    {
        Commands c;
        SendLog log(&c);
        c.pkgCmd(QByteArray::fromHex("0200000009"));
        c.audioStream(1);
        // The sub-command is cut to its low byte: 257 is 0x101 and goes out as 01.
        c.audioStream(257);
        c.audioStream(2, QByteArray::fromHex("7f80"));
        // From here on packets are wrapped with 22 04, so this must stay after the calls expected
        // without a prefix.
        c.setSendCan(true, 4);
        c.audioStream(0);
        QCOMPARE(log.sent,
                 (QList<QByteArray>{
                     QByteArray::fromHex("a60200000009"),
                     QByteArray::fromHex("a401"),
                     QByteArray::fromHex("a401"),
                     QByteArray::fromHex("a4027f80"),
                     QByteArray::fromHex("2204a400"),
                 }));
    }

    // The id is stripped before the signal. A bare a6 still raises it, with an empty array.
    void packageReply()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::pkgRx);
        c.processPacket(QByteArray::fromHex("a6"));
        c.processPacket(QByteArray::fromHex("a6030102"));
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray());
        QCOMPARE(spy.at(1).at(0).toByteArray(), QByteArray::fromHex("030102"));
    }

    // The layout is three single bytes, a 16-bit underrun count, a playing byte and, if two more
    // bytes follow, a 16-bit drop count. Fewer than six bytes raise no signal.
    void audioReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("emitted");
        QTest::addColumn<QList<int>>("fields"); // sub, freeSlots, queued, underruns, playing, dropped

        QTest::newRow("five bytes ignored") << QByteArray::fromHex("0102030004") << false << QList<int>();
        QTest::newRow("six bytes") << QByteArray::fromHex("010203000401") << true << QList<int>{1, 2, 3, 4, 1, 0};
        // One byte is left after the playing flag, half a drop count, so dropped stays 0.
        QTest::newRow("seven bytes") << QByteArray::fromHex("01020300040001") << true << QList<int>{1, 2, 3, 4, 0, 0};
        // 02 counts as playing, since a nonzero byte means true, and 0102 is 258.
        QTest::newRow("eight bytes") << QByteArray::fromHex("0102030004020102") << true
                                     << QList<int>{1, 2, 3, 4, 1, 258};
        QTest::newRow("unsigned fields") << QByteArray::fromHex("fffefdfffe80ffff") << true
                                         << QList<int>{255, 254, 253, 65534, 1, 65535};
    }

    void audioReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, emitted);
        QFETCH(QList<int>, fields);

        Commands c;
        QSignalSpy spy(&c, &Commands::audioStreamRx);
        c.processPacket(QByteArray::fromHex("a4") + body);
        QCOMPARE(spy.size(), emitted ? 1 : 0);
        if (emitted) {
            const QList<QVariant> a = spy.at(0);
            QCOMPARE((QList<int>{a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt(),
                                 a.at(4).toBool() ? 1 : 0, a.at(5).toInt()}),
                     fields);
        }
    }

    void cameraPacketShape()
    {
        Commands c;
        SendLog log(&c);
        // Packets that are empty or start with another id are dropped quietly: they don't reach
        // the refused list either.
        c.sendCameraPacket(QByteArray());
        c.sendCameraPacket(QByteArray::fromHex("a70102"));
        QVERIFY(log.sent.isEmpty());
        QVERIFY(log.refused.isEmpty());

        c.sendCameraPacket(QByteArray::fromHex("a80102"));
        QCOMPARE(log.sent, QList<QByteArray>{QByteArray::fromHex("a80102")});
    }

    // The camera talks only to the connected board: no CAN wrapper, and
    // limited mode does not hold it back.
    void cameraBypassesSendStep()
    {
        Commands c;
        SendLog log(&c);
        c.setSendCan(true, 9);
        c.setLimitedMode(true);
        c.sendCameraPacket(QByteArray::fromHex("a8ff"));
        QCOMPARE(log.sent, QList<QByteArray>{QByteArray::fromHex("a8ff")});
    }

    void cameraClosedToFriends()
    {
        Commands c;
        SendLog log(&c);
        c.setFriendLink(true);
        c.sendCameraPacket(QByteArray::fromHex("a80102"));
        QVERIFY(log.sent.isEmpty());
        // 168 is a8, the id of the refused packet. A refused packet isn't kept for later, so after
        // the link is cleared the count below is 1, not 2.
        QCOMPARE(log.refused, QList<int>{168});

        c.setFriendLink(false);
        c.sendCameraPacket(QByteArray::fromHex("a80102"));
        QCOMPARE(log.sent.size(), 1);
    }

    void cameraReplyKeepsTheId()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::cameraRx);
        c.processPacket(QByteArray::fromHex("a8010203"));
        c.processPacket(QByteArray::fromHex("a8"));
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray::fromHex("a8010203"));
        QCOMPARE(spy.at(1).at(0).toByteArray(), QByteArray::fromHex("a8"));
    }
};

QTEST_GUILESS_MAIN(TestCommandsMedia)
#include "tst_commands_media.moc"
