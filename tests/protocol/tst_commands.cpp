#include "boardfiletransfer.h"
#include "commands.h"
#include "commandtable.h"
#include "commandwaits.h"
#include "configtransfer.h"
#include "crashdumpreader.h"

#include <QtCore/QMetaMethod>
#include <QtQml/QJSEngine>
#include <QtTest/QtTest>

#include <algorithm>
#include <memory>
#include <vector>

using SendLog = CommandTable::Log;

static KByteArray payload(const char *hex)
{
    return KByteArray(QByteArray::fromHex(hex));
}

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void setSendCan()
    {
        Commands c;
        QCOMPARE(c.setSendCan(true), false);
        QCOMPARE(c.getSendCan(), false);
        QCOMPARE(c.setSendCan(true, 5), true);
        QCOMPARE(c.getSendCan(), true);
        QCOMPARE(c.getCanSendId(), 5);
        QCOMPARE(c.setSendCan(false), true);
        QCOMPARE(c.getSendCan(), false);
        QCOMPARE(c.setSendCan(true), true);
        QCOMPARE(c.getSendCan(), true);
        QCOMPARE(c.getCanSendId(), 5);
    }

    void canWrapper()
    {
        Commands c;
        SendLog log(&c);
        c.setSendCan(true, 5);
        c.getValues();
        QCOMPARE(log.sent, QList<QByteArray>{QByteArray::fromHex("220504")});

        c.setCanSendId(300);
        c.getFwVersion();
        QCOMPARE(log.sent.last(), QByteArray::fromHex("222c00"));
    }

    void limitedMode_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("fwdAllCan");
        QTest::addColumn<bool>("eraseBootloader");
        QTest::addColumn<QList<int>>("compat");
        QTest::addColumn<bool>("sent");

        const QList<int> none;
        QTest::newRow("fw version") << QByteArray::fromHex("00") << false << false << none << true;
        QTest::newRow("write app data") << QByteArray::fromHex("0300000000aa") << false << false << none << true;
        QTest::newRow("values dropped") << QByteArray::fromHex("04") << false << false << none << false;
        QTest::newRow("stats dropped") << QByteArray::fromHex("800000") << false << false << none << false;
        QTest::newRow("all-can erase without permission")
            << QByteArray::fromHex("3c00000010") << false << false << none << false;
        QTest::newRow("all-can erase with permission")
            << QByteArray::fromHex("3c00000010") << true << false << none << true;
        QTest::newRow("bootloader erase without permission")
            << QByteArray::fromHex("49") << true << false << none << false;
        QTest::newRow("bootloader erase with permission") << QByteArray::fromHex("4a") << false << true << none << true;
        QTest::newRow("values in compat list")
            << QByteArray::fromHex("04") << false << false << QList<int>{4, 128} << true;
    }

    void limitedMode()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, fwdAllCan);
        QFETCH(bool, eraseBootloader);
        QFETCH(QList<int>, compat);
        QFETCH(bool, sent);

        Commands c;
        SendLog log(&c);
        c.setLimitedMode(true);
        c.setLimitedSupportsFwdAllCan(fwdAllCan);
        c.setLimitedSupportsEraseBootloader(eraseBootloader);
        c.setLimitedCompatibilityCommands(compat);
        c.emitData(KByteArray(request), -1);
        QCOMPARE(log.sent.size(), sent ? 1 : 0);
        QVERIFY(log.refused.isEmpty());
    }

    void limitedModeJudgesTheUnwrappedRequest()
    {
        Commands c;
        SendLog log(&c);
        c.setLimitedMode(true);
        c.emitData(payload("0200001000"), 5);
        QCOMPARE(log.sent, QList<QByteArray>{QByteArray::fromHex("22050200001000")});
    }

    void friendLink_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("canId");
        QTest::addColumn<int>("refusedId");

        QTest::newRow("reboot") << QByteArray::fromHex("1d") << -1 << -1;
        QTest::newRow("write app data") << QByteArray::fromHex("0300000000aa") << -1 << 3;
        QTest::newRow("forwarded erase") << QByteArray::fromHex("0200001000") << 7 << 2;
        QTest::newRow("provision 1") << QByteArray::fromHex("a001") << -1 << 160;
        for (int sub : {0, 2, 5, 8, 10}) {
            QTest::newRow(qPrintable(QStringLiteral("provision %1").arg(sub)))
                << QByteArray(1, char(160)) + QByteArray(1, char(sub)) << -1 << -1;
        }
    }

    void friendLink()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, canId);
        QFETCH(int, refusedId);

        Commands c;
        SendLog log(&c);
        c.setFriendLink(true);
        c.emitData(KByteArray(request), canId);
        if (refusedId < 0) {
            QCOMPARE(log.sent.size(), 1);
            QVERIFY(log.refused.isEmpty());
        } else {
            QVERIFY(log.sent.isEmpty());
            QCOMPARE(log.refused, QList<int>{refusedId});
        }
    }

    void friendFilterOffSendsEverything()
    {
        Commands c;
        SendLog log(&c);
        c.emitData(payload("0300000000aa"), -1);
        c.setFriendLink(true);
        c.setFriendLink(false);
        c.emitData(payload("a001"), -1);
        QCOMPARE(log.sent.size(), 2);
    }

    // The guard keeps one read outstanding, counted down by the real 10 ms timer.
    void guardWithRealTimer()
    {
        Commands c;
        SendLog log(&c);
        c.getValues();
        c.getValues();
        QCOMPARE(log.sent.size(), 1);

        // Unanswered, it stays outstanding for a while.
        QTest::qWait(300);
        c.getValues();
        QCOMPARE(log.sent.size(), 1);

        QTRY_VERIFY_WITH_TIMEOUT((c.getValues(), log.sent.size() == 2), 5000);
    }

    // An idle protocol object keeps no timer running, so a process that
    // holds one sleeps between packets; a guarded read runs one until its
    // reply comes or its wait ends.
    void idleKeepsNoTimerRunning()
    {
        Commands c;
        SendLog log(&c);
        const auto running = [&c] {
            const QList<QTimer *> timers = c.findChildren<QTimer *>();
            return std::count_if(timers.cbegin(), timers.cend(), [](const QTimer *t) { return t->isActive(); });
        };
        QCOMPARE(running(), 0);
        c.getValues();
        c.pingCan();
        QVERIFY(running() > 0);
        c.processPacket(QByteArray(1, char(4)));
        QVERIFY(running() > 0);
        c.processPacket(QByteArray::fromHex("3e010a"));
        QCOMPARE(running(), 0);

        c.getValues();
        QVERIFY(running() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(running(), 0, 5000);
        c.getValues();
        QCOMPARE(log.sent.size(), 4);
    }

    void replyFreesGuard_data()
    {
        QTest::addColumn<int>("replyId");
        QTest::newRow("values") << 4;
        QTest::newRow("selective values") << 50;
    }

    void replyFreesGuard()
    {
        QFETCH(int, replyId);
        Commands c;
        SendLog log(&c);
        c.getValues();
        c.processPacket(QByteArray(1, char(replyId)));
        c.getValues();
        QCOMPARE(log.sent.size(), 2);
    }

    void pingCanReply()
    {
        Commands c;
        SendLog log(&c);
        QSignalSpy spy(&c, &Commands::pingCanRx);
        c.pingCan();
        c.pingCan();
        QCOMPARE(log.sent, QList<QByteArray>{QByteArray::fromHex("3e")});
        c.processPacket(QByteArray::fromHex("3e010a"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<QList<int>>(), (QList<int>{1, 10}));
        QCOMPARE(spy.at(0).at(1).toBool(), false);
        c.pingCan();
        QCOMPARE(log.sent.size(), 2);
    }

    // Ids without a decoder, and ids beyond the table, raise nothing at all.
    void undecodedRepliesRaiseNothing()
    {
        Commands c;
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const QMetaObject *mo = c.metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); i++) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal) {
                spies.push_back(std::make_unique<QSignalSpy>(&c, m));
            }
        }
        QVERIFY(!spies.empty());

        for (int id : {1, 5, 34, 172, 255}) {
            c.processPacket(QByteArray(1, char(id)) + QByteArray::fromHex("0102030405"));
        }
        for (const auto &spy : spies) {
            QCOMPARE(spy->size(), 0);
        }
    }

    // QML and the command line reach the jobs through Commands.
    // The stored copies stay the connection's when QML takes them: its
    // collector leaves them, and they go with their owner.
    void storedConfigsStayTheConnectionsInQml()
    {
        auto c = std::make_unique<Commands>();
        auto engine = std::make_unique<QJSEngine>();
        QJSEngine::setObjectOwnership(c.get(), QJSEngine::CppOwnership);
        engine->globalObject().setProperty(QStringLiteral("c"), engine->newQObject(c.get()));
        const QJSValue taken = engine->evaluate(QStringLiteral(
            "var a = c.storedMcConfig(); var b = c.storedAppConfig(); var n = String(a) + String(b); a = null;"
            " b = null; n"));
        QVERIFY2(!taken.isError(), qPrintable(taken.toString()));
        const QPointer<ConfigParams> mc(c->storedMcConfig());
        const QPointer<ConfigParams> app(c->storedAppConfig());
        engine->collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        engine.reset();
        QVERIFY(mc && app);
        c.reset();
    }

    void forwardsToItsJobs()
    {
        Commands c;
        QSignalSpy progress(&c, &Commands::fileProgress);
        QVERIFY(!c.fileBlockDidCancel());
        c.fileBlockCancel();
        QVERIFY(c.fileBlockDidCancel());
        QCOMPARE(c.fileTransfer()->didCancel(), true);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(c.getFilePercentage(), 0.0);
        QCOMPARE(c.getFileSpeed(), 0.0);
        QCOMPARE(c.lastWaitTimedOut(), c.waits()->lastTimedOut());
        QCOMPARE(c.storedMcConfig(), c.configTransfer()->storedMcConfig());
        QCOMPARE(c.storedAppConfig(), c.configTransfer()->storedAppConfig());
        QVERIFY(c.crashDumpReader());
        for (QObject *job : {static_cast<QObject *>(c.fileTransfer()), static_cast<QObject *>(c.waits()),
                             static_cast<QObject *>(c.configTransfer()), static_cast<QObject *>(c.crashDumpReader())}) {
            QCOMPARE(job->parent(), &c);
        }
    }

    void faultToStr_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "FAULT_CODE_NONE";
        QTest::newRow("1") << 1 << "FAULT_CODE_OVER_VOLTAGE";
        QTest::newRow("27") << 27 << "FAULT_CODE_PHASE_FILTER";
        QTest::newRow("34") << 34 << "FAULT_CODE_THROTTLE_RANGE";
        QTest::newRow("35") << 35 << "Unknown fault";
        QTest::newRow("-1") << -1 << "Unknown fault";
    }

    void faultToStr()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(Commands::faultToStr(mc_fault_code(code)), text);
    }
};

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
