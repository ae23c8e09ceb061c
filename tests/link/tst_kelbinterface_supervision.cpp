#include "kelbinterface.h"
#include "kelbtestenv.h"

#include "fakeboard.h"
#include "testports.h"

#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Waits until the connection's 20 ms poll timer has run count more times:
// what the timer would do meanwhile has had its chance, however loaded the
// machine.
void waitForPolls(KelbInterface *k, int count)
{
    QTimer *poll = nullptr;
    for (QTimer *t : k->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (t->interval() == 20) {
            poll = t;
        }
    }
    QVERIFY(poll);
    QSignalSpy ticks(poll, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= count, 60000);
}

}

using kelbtest::fwReply;

// The 20 ms supervision over a real TCP link: the firmware-version polling
// and its give-up, the pause while CAN changes are ignored, and a new CAN
// target making the tool read the firmware of the newly addressed board.
// The give-up waits out its 25 unanswered requests.
class TestKelbInterfaceSupervision : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;

    static std::unique_ptr<KelbInterface> connectedTo(FakeBoard &board)
    {
        auto k = std::make_unique<KelbInterface>();
        k->setSkipTestNotice(true);
        k->connectTcp(QStringLiteral("127.0.0.1"), board.port());
        return k;
    }

private slots:
    void initTestCase() { qRegisterMetaType<FW_RX_PARAMS>(); }

    void init() { mStore = kelbtest::freshSettings(); }

    void silentBoardIsGivenUp()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setSilent(COMM_GET_FW_VERSION);

        auto k = connectedTo(board);
        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        QSignalSpy changed(k.get(), &KelbInterface::portConnectedChanged);
        QTRY_VERIFY_WITH_TIMEOUT(k->isPortConnected(), 5000);

        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 15000);
        QCOMPARE(status.first().at(0).toString(), QStringLiteral("No firmware read response"));
        QCOMPARE(status.first().at(1).toBool(), false);
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("Read Firmware Version"));
        // A network link is advised as one: no serial wiring.
        QCOMPARE(dialogs.first().at(1).toString(),
                 QStringLiteral("Could not read firmware version over TCP. Check that a board or the simulator, not "
                                "another program, listens on port %1 there.")
                     .arg(board.port()));
        QVERIFY(!k->isPortConnected());
        QVERIFY(board.receivedCount(COMM_GET_FW_VERSION) >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);

        // Once closed, nothing more is asked and nothing more is reported.
        board.clearReceived();
        waitForPolls(k.get(), 15);
        QCOMPARE(board.receivedCount(COMM_GET_FW_VERSION), 0);
        QCOMPARE(status.count(), 1);

        // The same board answers after a reconnect.
        board.setReply(COMM_GET_FW_VERSION, fwReply(6, 6));
        QVERIFY(k->reconnectLastPort());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
    }

    void ignoredCanChangesPausePolling()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setSilent(COMM_GET_FW_VERSION);

        auto k = std::make_unique<KelbInterface>();
        k->setSkipTestNotice(true);
        k->ignoreCanChange(true);
        QVERIFY(k->isIgnoringCanChanges());
        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        k->connectTcp(QStringLiteral("127.0.0.1"), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(k->isPortConnected(), 5000);

        // Longer than the give-up takes while polling runs (25 asks four
        // ticks apart).
        waitForPolls(k.get(), 150);
        QCOMPARE(board.receivedCount(COMM_GET_FW_VERSION), 0);
        QVERIFY(status.isEmpty());
        QVERIFY(k->isPortConnected());

        board.setReply(COMM_GET_FW_VERSION, fwReply(6, 6));
        k->ignoreCanChange(false);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
    }

    void newCanTargetRereadsFirmware()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, fwReply(6, 6, QStringLiteral("LOCAL")));
        board.setHandler(COMM_FORWARD_CAN, [](const QByteArray &request) {
            const QString hw = QStringLiteral("CAN%1").arg(int(quint8(request.at(1))));
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(fwReply(6, 6, hw))};
        });

        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QSignalSpy fw(k.get(), &KelbInterface::fwRxChanged);

        k->commands()->setSendCan(true, 5);
        QTRY_VERIFY_WITH_TIMEOUT(!fw.isEmpty(), 5000);
        QCOMPARE(fw.first().at(0).toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QCOMPARE(k->getLastFwRxParams().hw, QStringLiteral("CAN5"));
        QCOMPARE(board.received(COMM_FORWARD_CAN).first(), QByteArray::fromHex("220500"));

        fw.clear();
        k->commands()->setCanSendId(7);
        QTRY_VERIFY_WITH_TIMEOUT(!fw.isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QCOMPARE(k->getLastFwRxParams().hw, QStringLiteral("CAN7"));

        k->commands()->setSendCan(false);
        QTRY_VERIFY_WITH_TIMEOUT(k->getLastFwRxParams().hw == QStringLiteral("LOCAL"), 5000);
        QVERIFY(k->fwRx());

        // The stored id alone, with forwarding off, is no new target.
        fw.clear();
        k->commands()->setCanSendId(9);
        waitForPolls(k.get(), 10);
        QVERIFY(fw.isEmpty());
        QVERIFY(k->fwRx());
    }

    // A hub that is not there takes the full connect time-out.
    void bridgeServerHubUnreachable()
    {
        auto k = std::make_unique<KelbInterface>();
        k->setSkipTestNotice(true);
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        QTest::ignoreMessage(QtWarningMsg, "Connection timed out");
        const testports::ClosedTcpPort nobody;
        QVERIFY(!k->tcpServerConnectToHub(QStringLiteral("127.0.0.1"), nobody.port(), QStringLiteral("dev"),
                                          QStringLiteral("pw")));
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("Connect to Hub"));
        QCOMPARE(dialogs.first().at(1).toString(), QStringLiteral("Could not connect to hub"));
        QVERIFY(k->getLastTcpHubKelbID().isEmpty());
    }

    void reloadFirmwareAsksAgain()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, fwReply(6, 6));
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        const int asked = board.receivedCount(COMM_GET_FW_VERSION);

        QSignalSpy fw(k.get(), &KelbInterface::fwRxChanged);
        k->reloadFirmware();
        QCOMPARE(fw.count(), 1);
        QCOMPARE(fw.first().at(0).toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(board.receivedCount(COMM_GET_FW_VERSION) > asked);
    }
};

QTEST_MAIN(TestKelbInterfaceSupervision)
#include "tst_kelbinterface_supervision.moc"
