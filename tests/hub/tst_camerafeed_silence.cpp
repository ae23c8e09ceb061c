#include "camerafeed.h"
#include "fakecamera.h"

#include <QtTest/QtTest>

// A camera board that stops answering: two request time-outs ask again on
// the same connection, the third gives up on it and connects anew.
class TestCameraFeedSilence : public QObject
{
    Q_OBJECT

private slots:
    void thirdMissReconnects()
    {
        FakeCamera camera;
        QVERIFY(camera.listen());
        CameraFeed feed;
        feed.setHost(QStringLiteral("127.0.0.1:%1").arg(camera.port()));
        QSignalSpy connections(&camera.board(), &FakeBoard::clientConnected);
        feed.setActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(feed.hasFrame(), 5000);
        camera.setSilent(true);
        QTRY_COMPARE_WITH_TIMEOUT(feed.message(), QStringLiteral("The camera board stopped answering."), 25000);
        QTRY_COMPARE_WITH_TIMEOUT(connections.count(), 2, 5000);
        QVERIFY(feed.hasFrame());
        camera.setSilent(false);
        const int frames = feed.frames();
        QTRY_VERIFY_WITH_TIMEOUT(feed.frames() > frames, 10000);
        QVERIFY(feed.message().isEmpty());
    }
};

QTEST_MAIN(TestCameraFeedSilence)
#include "tst_camerafeed_silence.moc"
