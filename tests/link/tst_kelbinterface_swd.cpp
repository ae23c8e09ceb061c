#include "kelbinterface.h"
#include "kelbtestenv.h"

#include "fakeboard.h"

#include <QtTest/QtTest>

#include <memory>

using kelbtest::fwReply;

// The connection's scan of the CAN bus behind its board, its temporary CAN
// override, and the closing of its links, against a scripted board on
// loopback TCP.
class TestKelbInterfaceSwd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;

    // A connection to board whose firmware reply was handled, so that the
    // supervision keeps the link however long an operation waits.
    static std::unique_ptr<KelbInterface> connectTo(FakeBoard &board)
    {
        board.setReply(COMM_GET_FW_VERSION, fwReply(6, 6));
        auto k = std::make_unique<KelbInterface>();
        k->setSkipTestNotice(true);
        k->setSkipCustomConfigs(true);
        k->connectTcp(QStringLiteral("127.0.0.1"), board.port());
        if (!QTest::qWaitFor([&]() { return k->fwRx(); }, 5000)) {
            return nullptr;
        }
        k->commands()->setLimitedMode(false);
        QList<int> ids;
        for (int id = 4; id <= 166; id++) {
            ids.append(id);
        }
        k->commands()->setLimitedCompatibilityCommands(ids);
        board.clearReceived();
        return k;
    }

private slots:
    void initTestCase() { qRegisterMetaType<FW_RX_PARAMS>(); }

    void init() { mStore = kelbtest::freshSettings(); }

    // The ping goes to the connected board itself, the answer is the list,
    // and the forwarding found before is back afterwards.
    void scanFindsTheAnsweringIds()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        QByteArray ids = QByteArray::fromHex("03070c");
        board.setHandler(COMM_PING_CAN, [&ids](const QByteArray &) {
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(QByteArray(1, char(COMM_PING_CAN)) + ids)};
        });
        // The boards behind it tell their firmware when addressed.
        board.setHandler(COMM_FORWARD_CAN, [](const QByteArray &req) {
            if (req.size() >= 3 && quint8(req.at(2)) == COMM_GET_FW_VERSION) {
                return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(fwReply(6, 6))};
            }
            return QList<FakeBoard::Reply>();
        });
        auto k = connectTo(board);
        QVERIFY(k);
        QCOMPARE(k->commands()->getCanSendId(), -1);

        // Nothing forwarded before: not even the target changes.
        QCOMPARE(k->scanCan(), (QList<int>{3, 7, 12}));
        QVERIFY(!k->commands()->getSendCan());
        QCOMPARE(k->commands()->getCanSendId(), -1);

        k->commands()->setSendCan(true, 5);
        // The supervision sees the new target and identifies that board.
        QTRY_VERIFY_WITH_TIMEOUT(board.receivedCount(COMM_FORWARD_CAN) > 0 && k->fwRx(), 5000);
        board.clearReceived();
        ids = QByteArray::fromHex("0402");
        QCOMPARE(k->scanCan(), (QList<int>{4, 2}));
        QCOMPARE(board.received(COMM_PING_CAN), (QList<QByteArray>{QByteArray(1, char(COMM_PING_CAN))}));
        QCOMPARE(board.receivedCount(COMM_FORWARD_CAN), 0);
        QVERIFY(k->commands()->getSendCan());
        QCOMPARE(k->commands()->getCanSendId(), 5);
        QVERIFY(!k->isIgnoringCanChanges());
        QCOMPARE(k->getCanDevsLast(), (QList<int>{4, 2}));

        // An override already running is ended with what it saved.
        k->canTmpOverride(true, 9);
        QCOMPARE(k->scanCan(), (QList<int>{4, 2}));
        QVERIFY(k->commands()->getSendCan());
        QCOMPARE(k->commands()->getCanSendId(), 5);
        QVERIFY(!k->isIgnoringCanChanges());
        k->commands()->setSendCan(true, 2);
        k->canTmpOverrideEnd();
        QCOMPARE(k->commands()->getCanSendId(), 2);

        // A target chosen while an override runs stays when it ends; an
        // override left alone puts back what it found.
        k->canTmpOverride(true, 9);
        k->commands()->setSendCan(true, 7);
        k->canTmpOverrideEnd();
        QVERIFY(k->commands()->getSendCan());
        QCOMPARE(k->commands()->getCanSendId(), 7);
        k->canTmpOverride(false, -1);
        k->canTmpOverrideEnd();
        QVERIFY(k->commands()->getSendCan());
        QCOMPARE(k->commands()->getCanSendId(), 7);
        k->commands()->setSendCan(true, 2);

        // No node answering is an answer too.
        ids.clear();
        QVERIFY(k->scanCan().isEmpty());
        QVERIFY(k->getCanDevsLast().isEmpty());
    }

    void scanWithoutLinkSendsNothing()
    {
        KelbInterface k;
        k.setSkipTestNotice(true);
        int sent = 0;
        connect(k.commands(), &Commands::dataToSend, this, [&sent](QByteArray &) { sent++; });
        QVERIFY(k.scanCan().isEmpty());
        QCOMPARE(sent, 0);
        QVERIFY(!k.isIgnoringCanChanges());
    }

    // Slow: the ping's own time-out is 10 s.
    void scanTimeOutKeepsTheLastResult()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_PING_CAN, QByteArray::fromHex("3e0108"));
        auto k = connectTo(board);
        QVERIFY(k);
        QCOMPARE(k->scanCan(), (QList<int>{1, 8}));

        board.setSilent(COMM_PING_CAN);
        k->commands()->setSendCan(true, 5);
        QVERIFY(k->scanCan().isEmpty());
        QCOMPARE(k->getCanDevsLast(), (QList<int>{1, 8}));
        QVERIFY(k->commands()->getSendCan());
        QCOMPARE(k->commands()->getCanSendId(), 5);
        QVERIFY(!k->isIgnoringCanChanges());
    }

    // Closing a live link forgets the board once; closing again only counts.
    void disconnectClosesTheLiveLink()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectTo(board);
        QVERIFY(k);
        QTRY_COMPARE_WITH_TIMEOUT(board.clientCount(), 1, 5000);
        k->commands()->setLimitedMode(true);
        QSignalSpy fw(k.get(), &KelbInterface::fwRxChanged);
        const int counter = k->configTargetKey().section(QLatin1Char(':'), 0, 0).toInt();

        k->disconnectPort();
        QVERIFY(!k->isPortConnected());
        QVERIFY(!k->fwRx());
        QCOMPARE(fw.size(), 1);
        QCOMPARE(fw.first(), (QVariantList{false, true}));
        QVERIFY(!k->customConfigsLoaded());
        QVERIFY(!k->customConfigRxDone());
        QVERIFY(!k->qmlHwLoaded());
        QVERIFY(!k->qmlAppLoaded());
        QCOMPARE(k->configTargetKey().section(QLatin1Char(':'), 0, 0).toInt(), counter + 1);
        QTRY_COMPARE_WITH_TIMEOUT(board.clientCount(), 0, 5000);

        // The supervision tick counts the closed link on its own once it sees
        // it, so the second call is measured from what it finds.
        const int before = k->configTargetKey().section(QLatin1Char(':'), 0, 0).toInt();
        k->disconnectPort();
        QCOMPARE(fw.size(), 1);
        QCOMPARE(k->configTargetKey().section(QLatin1Char(':'), 0, 0).toInt(), before + 1);
    }
};

QTEST_GUILESS_MAIN(TestKelbInterfaceSwd)
#include "tst_kelbinterface_swd.moc"
