/*
 * Feeds replies into a connection object by emitting the signals of its Commands object by hand,
 * then checks the dialogs, status messages and flags that result. The spies must be attached
 * before the emission, because QSignalSpy records nothing from earlier. The reconnect test opens a
 * UDP link to a port that stays silent, and the last test uses the virtual connection, where the
 * configuration is requested rather than emitted.
 */
#include "kelbinterface.h"
#include "kelbtestenv.h"

#include "configparams.h"
#include "testports.h"

#include <QtTest/QtTest>

#include <memory>

// Reactions of the connection manager to the replies Commands decodes.
class TestKelbInterfaceReplies : public QObject
{
    Q_OBJECT

private:
    // Declared before k and so destroyed after it. Between tests, cleanup() drops k before init()
    // swaps the store, so the object never outlives the settings it was built with.
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<KelbInterface> k;

    // Adds the parameter with a double type when it is absent, so a test can start from whatever
    // definitions are loaded and touch just the values it needs.
    void setDouble(const QString &name, double value)
    {
        if (!k->mcConfig()->hasParam(name)) {
            ConfigParam p;
            p.type = ConfigParam::TypeDouble;
            k->mcConfig()->addParam(name, p);
        }
        k->mcConfig()->updateParamDouble(name, value);
    }

    static QStringList titles(const QSignalSpy &spy)
    {
        QStringList out;
        for (const auto &args : spy) {
            out.append(args.at(0).toString());
        }
        return out;
    }

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        k = std::make_unique<KelbInterface>();
        k->setSkipTestNotice(true);
    }

    void cleanup() { k.reset(); }

    void limitChecks_data()
    {
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("abs");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<double>("overmod");
        QTest::addColumn<QStringList>("sections");
        const QString current = QStringLiteral("<b>Current Checks</b>");
        const QString limit = QStringLiteral("<b>Limit Checks</b>");
        const QString over = QStringLiteral("<b>Overmodulation Check</b>");
        QTest::newRow("abs close to max") << 60.0 << -60.0 << 70.0 << false << 1.15 << QStringList{current};
        QTest::newRow("abs far enough") << 60.0 << -60.0 << 90.0 << false << 1.15 << QStringList();
        // Here abs is 70 above max, more than the 30 that passes in the row before, so the warning
        // has to come from min, whose magnitude of 80 leaves a gap of just 20.
        QTest::newRow("abs close to braking") << 30.0 << -80.0 << 100.0 << false << 1.15 << QStringList{current};
        // This row and the next bracket the overmodulation bound: 1.155 must stay silent and 1.16
        // must be reported.
        QTest::newRow("overmod 1.155") << 60.0 << -60.0 << 90.0 << false << 1.155 << QStringList();
        QTest::newRow("overmod 1.16") << 60.0 << -60.0 << 90.0 << false << 1.16 << QStringList{over};
        // The negative factor is a marker for the test body, which then does not set the parameter
        // at all.
        QTest::newRow("no overmod parameter") << 60.0 << -60.0 << 90.0 << false << -1.0 << QStringList();
        QTest::newRow("all three") << 60.0 << -60.0 << 70.0 << true << 1.2 << QStringList{current, limit, over};
        // The question before the write asked about the currents: the reply
        // tells only the rest.
        QTest::newRow("current asked first") << 60.0 << -60.0 << 70.0 << false << 1.15 << QStringList();
        QTest::newRow("all three, current asked first")
            << 60.0 << -60.0 << 70.0 << true << 1.2 << QStringList{limit, over};
    }

    void limitChecks()
    {
        QFETCH(double, max);
        QFETCH(double, min);
        QFETCH(double, abs);
        QFETCH(bool, slow);
        QFETCH(double, overmod);
        QFETCH(QStringList, sections);

        setDouble(QStringLiteral("l_current_max"), max);
        setDouble(QStringLiteral("l_current_min"), min);
        setDouble(QStringLiteral("l_abs_current_max"), abs);
        ConfigParam b;
        b.type = ConfigParam::TypeBool;
        b.valInt = slow ? 1 : 0;
        k->mcConfig()->addParam(QStringLiteral("l_slow_abs_current"), b);
        if (overmod > 0) {
            setDouble(QStringLiteral("foc_overmod_factor"), overmod);
        }

        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        // The same signal with false must raise nothing; the report belongs to the emission with
        // true.
        emit k->commands()->mcConfigWriteSent(false);
        QCOMPARE(dialogs.count(), 0);
        // The row name doubles as a switch here, so renaming a row can change what it tests. The
        // answer has to be given before the write is signalled, since it takes the current section
        // out of that report.
        if (QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("asked first"))) {
            k->currentCheckAnswered();
        }
        emit k->commands()->mcConfigWriteSent(true);
        if (sections.isEmpty()) {
            QCOMPARE(dialogs.count(), 0);
            return;
        }
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("Potential Configuration Issues"));
        QCOMPARE(dialogs.first().at(2).toBool(), false);
        QCOMPARE(dialogs.first().at(3).toBool(), true);
        // Sections are joined by a blank line, so three findings split into three parts. Comparing
        // the sizes first keeps the index into sections within range, and the loop checks their
        // order too.
        const QStringList parts = dialogs.first().at(1).toString().split(QStringLiteral("<br><br>"));
        QCOMPARE(parts.size(), sections.size());
        for (int i = 0; i < parts.size(); i++) {
            QVERIFY(parts.at(i).startsWith(sections.at(i)));
        }
    }

    // One report per period in which a link is open.
    void undecodableConfigurationOncePerLink()
    {
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        QSignalSpy changed(k.get(), &KelbInterface::portConnectedChanged);
        const testports::SilentUdpPort nobody;
        k->connectUdp(QStringLiteral("127.0.0.1"), nobody.port());
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);

        emit k->commands()->deserializeConfigFailed(true, false);
        // The app failure comes on the same link as the motor failure and adds no second dialog,
        // even though it concerns the other configuration.
        emit k->commands()->deserializeConfigFailed(false, true);
        QCOMPARE(titles(dialogs), QStringList{QStringLiteral("Deserializing motor configuration failed")});
        QCOMPARE(dialogs.first().at(1).toString(),
                 QStringLiteral("Could not deserialize motor configuration. You probably need to update the KELB "
                                "firmware, as a new iteration of the test version has been made."));
        QVERIFY(k->deserializeFailedSinceConnected());

        // Closing the link clears the flag, so the app failure after the reconnect is reported.
        // The counts 1, 2 and 3 of changed stand for open, closed and open again.
        k->disconnectPort();
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
        QVERIFY(!k->deserializeFailedSinceConnected());
        k->connectUdp(QStringLiteral("127.0.0.1"), nobody.port());
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, 5000);
        emit k->commands()->deserializeConfigFailed(false, true);
        QCOMPARE(titles(dialogs).last(), QStringLiteral("Deserializing app configuration failed"));
        QCOMPARE(dialogs.count(), 2);
    }

    void customConfigWriteConfirmed()
    {
        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        emit k->commands()->customConfigAckReceived(4);
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().at(0).toString(), QStringLiteral("Custom config 4 write OK"));
        QCOMPARE(status.first().at(1).toBool(), true);
    }

    // A board whose configuration carries the signature of other definitions
    // than those loaded: the matching set is found and loaded, the connection
    // announces the change, and the configuration then decodes against it.
    void unknownSignatureLoadsMatchingDefinitions()
    {
        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        QSignalSpy arrived(k->commands(), &Commands::mcConfigFromDevice);
        k->connectVirtual();
        // The definitions are cleared only after this wait, because connecting loads them and
        // could otherwise put them back.
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);

        // The connection loaded the board's definitions; take them away.
        k->mcConfig()->clearAll();
        k->appConfig()->clearAll();
        // Without this, first() further down could return a message from the connecting phase.
        status.clear();
        QSignalSpy changed(k.get(), &KelbInterface::configurationChanged);
        k->commands()->getMcconf();
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 5000);
        // Listeners of the connection hear of the new definitions, as after
        // any other load.
        QCOMPARE(changed.count(), 1);
        QVERIFY(!status.isEmpty());
        QVERIFY2(status.first().at(0).toString().startsWith(QStringLiteral("Using parameter set ")),
                 qPrintable(status.first().at(0).toString()));
        QVERIFY(status.first().at(0).toString().endsWith(QStringLiteral(" for this device's configuration")));
        // clearAll() removed this parameter, so finding it again shows that a set was loaded.
        QVERIFY(k->mcConfig()->hasParam(QStringLiteral("l_current_max")));
        QVERIFY(!k->deserializeFailedSinceConnected());
    }
};

QTEST_MAIN(TestKelbInterfaceReplies)
#include "tst_kelbinterface_replies.moc"
