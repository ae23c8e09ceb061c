/*
 * Runs a ProfileStore inside a test session and checks what it keeps and what it writes. Profiles
 * live in a list edited by index. Applying one scales its speeds by the motor's poles, gear and
 * wheel and writes the limits into the session's motor configuration, which isProfileInUse() then
 * compares with a profile; tests that do this call loadMotor() first. Paired UUIDs are brought
 * into one form before they are stored or looked up.
 */
#include "kelbtestenv.h"
#include "testsession.h"

#include "configparams.h"
#include "profilestore.h"

#include <QtTest/QtTest>

#include <cmath>
#include <memory>

// Speed profiles against a motor configuration, and the paired-UUID list.
class TestProfileStore : public QObject
{
    Q_OBJECT

private:
    // Declared before the session, so the session is destroyed first, while its settings folder
    // still exists.
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<BoardSession> k;

    // The profile store the connection owns.
    ProfileStore *store() const { return k->findChild<ProfileStore *>(QString(), Qt::FindDirectChildrenOnly); }

    void addDouble(const QString &name, double value)
    {
        ConfigParam p;
        p.type = ConfigParam::TypeDouble;
        p.valDouble = value;
        k->mcConfig()->addParam(name, p);
    }

    // 14 poles, gear ratio 3, a 0.083 m wheel.
    void loadMotor(double wheel = 0.083)
    {
        ConfigParam poles;
        poles.type = ConfigParam::TypeInt;
        poles.valInt = 14;
        k->mcConfig()->addParam(QStringLiteral("si_motor_poles"), poles);
        addDouble(QStringLiteral("si_gear_ratio"), 3.0);
        addDouble(QStringLiteral("si_wheel_diameter"), wheel);
        // The limits start at 0, which differs from what the profiles hold, so a profile is not in
        // use before it is applied.
        for (const char *name : {"l_current_min_scale", "l_current_max_scale", "l_min_duty", "l_max_duty", "l_watt_min",
                                 "l_watt_max", "l_min_erpm", "l_max_erpm"}) {
            addDouble(QString::fromLatin1(name), 0.0);
        }
    }

    static MCCONF_TEMP named(const QString &name)
    {
        MCCONF_TEMP p;
        p.name = name;
        return p;
    }

    QStringList profileNames()
    {
        QStringList out;
        for (const QVariant &v : store()->getProfiles()) {
            out.append(v.value<MCCONF_TEMP>().name);
        }
        return out;
    }

private slots:
    // The settings folder comes first, so that the session starts on it and not on what an earlier
    // test stored.
    void init()
    {
        mStore = kelbtest::freshSettings();
        k = testsession::make();
    }

    // Ends the session before the next init() replaces the settings folder under it.
    void cleanup() { k.reset(); }

    void profileListEdits()
    {
        QSignalSpy updated(store(), &ProfileStore::profilesUpdated);
        for (const char *n : {"a", "b", "c"}) {
            store()->addProfile(QVariant::fromValue(named(QString::fromLatin1(n))));
        }
        QCOMPARE(updated.count(), 3);

        // Out-of-range indices change nothing and say nothing.
        store()->moveProfileUp(0);
        // Index 2 is the last of three and can't move down, as 0 can't move up; 3 is past the end.
        store()->moveProfileDown(2);
        store()->deleteProfile(3);
        store()->updateProfile(-1, QVariant::fromValue(named(QStringLiteral("x"))));
        QCOMPARE(updated.count(), 3);
        QCOMPARE(profileNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

        // a b c becomes a c b and then c a b. Replacing index 1 gives c z b, and deleting index 0
        // leaves z b. Four edits with one signal each bring the count from 3 to 7.
        store()->moveProfileUp(2);
        store()->moveProfileDown(0);
        QCOMPARE(profileNames(), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
        store()->updateProfile(1, QVariant::fromValue(named(QStringLiteral("z"))));
        store()->deleteProfile(0);
        QCOMPARE(profileNames(), (QStringList{QStringLiteral("z"), QStringLiteral("b")}));
        QCOMPARE(updated.count(), 7);

        // An index outside the list, negative or too large, yields the default record and not an
        // error.
        QCOMPARE(store()->getProfile(5).name, QStringLiteral("Unnamed Profile"));
        QCOMPARE(store()->getProfile(-1).erpm_or_speed_max, 5.0);
        // A variant of another type is not refused: it converts to a default-built MCCONF_TEMP,
        // which is added and signalled. With the clearing below, the count reaches 9.
        store()->addProfile(QVariant(42));
        QCOMPARE(store()->getProfile(2).name, QString());
        store()->clearProfiles();
        QVERIFY(store()->getProfiles().isEmpty());
        QCOMPARE(updated.count(), 9);
    }

    void profileWrittenIntoMotorConfiguration()
    {
        loadMotor();
        MCCONF_TEMP p = store()->createMcconfTemp();
        QCOMPARE(p.duty_min, 0.05);
        QCOMPARE(p.watt_min, -500.0);
        p.erpm_or_speed_max = 10.0;
        p.current_max_scale = 0.8;
        store()->addProfile(QVariant::fromValue(p));

        QVERIFY(!store()->isProfileInUse(0));
        // Speeds are in m/s. The factor is 7 pole pairs * 60 * 3 / (0.083 * pi) = 4832.17, so 10
        // m/s gives 48321.74 ERPM and the default minimum of -5 gives -24160.87.
        store()->updateMcconfFromProfile(p);
        ConfigParams *mc = k->mcConfig();
        QVERIFY(std::fabs(mc->getParamDouble(QStringLiteral("l_max_erpm")) - 48321.74) < 0.01);
        QVERIFY(std::fabs(mc->getParamDouble(QStringLiteral("l_min_erpm")) + 24160.87) < 0.01);
        QCOMPARE(mc->getParamDouble(QStringLiteral("l_current_max_scale")), 0.8);
        QCOMPARE(mc->getParamDouble(QStringLiteral("l_max_duty")), 0.95);
        QVERIFY(store()->isProfileInUse(0));
        QVERIFY(!store()->isProfileInUse(-1));

        // The default record, which an index out of range tests.
        store()->updateMcconfFromProfile(store()->createMcconfTemp());
        QVERIFY(std::fabs(mc->getParamDouble(QStringLiteral("l_max_erpm")) - 24160.87) < 0.01);
        QVERIFY(store()->isProfileInUse(-1));
        // Profile 0 is still in the list but no longer matches: being in use is read from the
        // limits, not remembered.
        QVERIFY(!store()->isProfileInUse(0));

        // Within the tolerance of 0.0001 relative.
        mc->updateParamDouble(QStringLiteral("l_watt_max"), 500.04);
        QVERIFY(store()->isProfileInUse(-1));
        mc->updateParamDouble(QStringLiteral("l_watt_max"), 500.2);
        QVERIFY(!store()->isProfileInUse(-1));
    }

    // A wheel of 0 gives no speed factor: the speed limits stay as they are.
    void noSpeedFactorLeavesSpeedLimits()
    {
        loadMotor(0.0);
        k->mcConfig()->updateParamDouble(QStringLiteral("l_max_erpm"), 1000.0);
        MCCONF_TEMP p = store()->createMcconfTemp();
        p.watt_max = 300.0;
        store()->updateMcconfFromProfile(p);
        QCOMPARE(k->mcConfig()->getParamDouble(QStringLiteral("l_max_erpm")), 1000.0);
        QCOMPARE(k->mcConfig()->getParamDouble(QStringLiteral("l_watt_max")), 300.0);
        QVERIFY(!store()->isProfileInUse(-1));
    }

    void pairedUuids_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("dialog");
        // Spaces are stripped, which leaves 24 digits here. The tab row has 24 digits too, but its
        // tab is kept and counts as a character, so that UUID is refused.
        QTest::newRow("pairs with spaces") << "01 02 03 04 05 06 07 08 09 0a 0b 0c" << true << QString();
        QTest::newRow("23 digits") << "0102030405060708090A0B0" << false
                                   << "The UUID must consist of 24 hexadecimal characters.";
        QTest::newRow("25 digits") << "0102030405060708090A0B0C0" << false
                                   << "The UUID must consist of 24 hexadecimal characters.";
        QTest::newRow("not hex") << "0102030405060708090A0B0G" << false
                                 << "The UUID must consist of 24 hexadecimal characters.";
        QTest::newRow("tab stays") << "0102030405060708090A0B\t0C" << false
                                   << "The UUID must consist of 24 hexadecimal characters.";
    }

    void pairedUuids()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, added);
        QFETCH(QString, dialog);
        QSignalSpy dialogs(k.get(), &BoardSession::messageDialog);
        QSignalSpy list(store(), &ProfileStore::pairingListUpdated);

        QCOMPARE(store()->addPairedUuid(uuid), added);
        QCOMPARE(list.count(), added ? 1 : 0);
        if (added) {
            // Stored without spaces and in capitals, so the same text given again is recognised as
            // a duplicate.
            QCOMPARE(store()->getPairedUuids(), QStringList{QStringLiteral("0102030405060708090A0B0C")});
            QVERIFY(!store()->addPairedUuid(uuid));
            // One dialog in total: the successful first call raised none, the duplicate raised
            // this one.
            QCOMPARE(dialogs.count(), 1);
            QCOMPARE(dialogs.first().at(1).toString(),
                     QStringLiteral("This KELB already is in your paired UUID list."));
            QCOMPARE(dialogs.first().at(2).toBool(), true);
        } else {
            QCOMPARE(dialogs.count(), 1);
            QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("Add KELB"));
            QCOMPARE(dialogs.first().at(1).toString(), dialog);
            QVERIFY(store()->getPairedUuids().isEmpty());
        }
    }

    void pairedLookupAndRemoval()
    {
        QVERIFY(store()->addPairedUuid(QStringLiteral("ABCDEF0123456789ABCDEF01")));
        // Lookup and removal convert their argument as adding does, so spaces and lower case still
        // match.
        QVERIFY(store()->hasPairedUuid(QStringLiteral("ab cd ef 01 23 45 67 89 ab cd ef 01")));
        QVERIFY(!store()->hasPairedUuid(QStringLiteral("ABCDEF0123456789ABCDEF02")));

        QSignalSpy list(store(), &ProfileStore::pairingListUpdated);
        QVERIFY(!store()->deletePairedUuid(QStringLiteral("ABCDEF0123456789ABCDEF02")));
        QCOMPARE(list.count(), 0);
        QVERIFY(store()->deletePairedUuid(QStringLiteral("abcdef0123456789abcdef01")));
        QCOMPARE(list.count(), 1);
        QVERIFY(store()->getPairedUuids().isEmpty());
        // Clearing signals even when the list is already empty, unlike a removal that finds
        // nothing.
        store()->clearPairedUuids();
        QCOMPARE(list.count(), 2);
    }
};

QTEST_MAIN(TestProfileStore)
#include "tst_profilestore.moc"
