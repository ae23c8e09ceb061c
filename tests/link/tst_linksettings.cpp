/*
 * Exercises KelbInterface against a throwaway QSettings store, comparing what one instance leaves
 * behind with what the next one reads. init() prepares a new store before each test body. Tests
 * then either let a first instance write and destroy it at the end of a block, or plant raw keys
 * through a QSettings of their own, before building the instance whose answers count. Tests about
 * other things call setSkipTestNotice(true) right after construction to keep the delayed notice
 * out of the way; the last two leave it on because it is their subject.
 */
#include "kelbinterface.h"
#include "kelbtestenv.h"

#include "apptexts.h"
#include "configparams.h"
#include "settingssecret.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtTest/QtTest>

#include <memory>

// The connection manager's settings store: defaults, arrays, protected hub
// passwords, links remembered across restarts, first-run and test notices.
class TestLinkSettings : public QObject
{
    Q_OBJECT

private:
    // Keeps the temporary directory alive while a test runs. Assigning a new one destroys the old
    // QTemporaryDir, which by default removes its files, so instances using the old store should
    // be gone by then.
    std::unique_ptr<QTemporaryDir> mStore;

    // Syncs first, so that values this process has set but not yet written are in the file when it
    // is read. A file that cannot be opened gives an empty array, in which no text is found; a
    // positive search before a negative one shows that the file is really being read.
    static QByteArray storeFileBytes()
    {
        QSettings s;
        s.sync();
        QFile f(s.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        // Qt Test calls init() before each test function, and each data row. The locale is set
        // again as well, because the default is process-wide and one test switches it to the
        // United States, which would change the default units of the tests after it.
        mStore = kelbtest::freshSettings();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    void freshStoreGivesDefaults()
    {
        KelbInterface k;
        k.setSkipTestNotice(true);
        QCOMPARE(k.getConnectionType(), 0);
        QCOMPARE(k.getLastTcpServer(), QStringLiteral("127.0.0.1"));
        QCOMPARE(k.getLastTcpPort(), 65102);
        QCOMPARE(k.getLastUdpServer(), QStringLiteral("127.0.0.1"));
        QCOMPARE(k.getLastUdpPort(), 65102);
        QCOMPARE(k.getLastTcpHubPort(), 65101);
        QCOMPARE(k.getLastSerialBaud(), 115200);
        QVERIFY(k.getLastSerialPort().isEmpty());
        QVERIFY(k.getProfiles().isEmpty());
        QVERIFY(k.getTcpHubDevs().isEmpty());
        QVERIFY(k.getPairedUuids().isEmpty());
        // An address that was never stored gives an empty name and "not preferred", not an error.
        QVERIFY(k.getBleName(QStringLiteral("AA:BB")).isEmpty());
        QVERIFY(!k.getBlePreferred(QStringLiteral("AA:BB")));
        QVERIFY(!k.useImperialUnits());
        QVERIFY(k.keepScreenOn());
        QVERIFY(!k.useWakeLock());
        QVERIFY(k.getLoadQmlUiOnConnect());
        QVERIFY(!k.getAllowScreenRotation());
        QVERIFY(k.speedGaugeUseNegativeValues());
        QVERIFY(k.speedDashFreewheel());
        QCOMPARE(k.speedDashBatteryShows(), QStringLiteral("range"));
        QVERIFY(!k.simpleUi());
        QVERIFY(k.askQmlLoad());

        // Before any firmware has answered, the version reads as "x.x" and both numbers as -1, so
        // 0 remains usable as a real version number.
        QCOMPARE(k.getFirmwareNow(), QStringLiteral("x.x"));
        QCOMPARE(k.getLastFwRxParams().major, -1);
        QCOMPARE(k.getLastFwRxParams().minor, -1);
        QVERIFY(!k.isPortConnected());
        QVERIFY(!k.fwRx());

        const QList<ConfigParams *> models{k.mcConfig(), k.appConfig(), k.infoConfig(), k.fwConfig()};
        // Each model must exist, hold no parameters yet and be an object of its own. Starting j at
        // i + 1 compares each pair once: four models make six comparisons.
        for (int i = 0; i < models.size(); i++) {
            QVERIFY(models.at(i));
            QVERIFY(models.at(i)->getParamOrder().isEmpty());
            for (int j = i + 1; j < models.size(); j++) {
                QVERIFY(models.at(i) != models.at(j));
            }
        }
    }

    void imperialUnitsFollowTheLocale()
    {
        // Set before the instance is built, because with no saved choice the locale decides the
        // units.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        {
            KelbInterface k;
            k.setSkipTestNotice(true);
            QVERIFY(k.useImperialUnits());
        }
        // A second store is needed here: anything the first instance saved about units could
        // otherwise answer for the new locale. The block above has already destroyed that
        // instance.
        mStore = kelbtest::freshSettings();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        KelbInterface k;
        k.setSkipTestNotice(true);
        QVERIFY(!k.useImperialUnits());
    }

    void arraysRoundTrip()
    {
        {
            // The block ends this instance before the next one is built, so what the second knows
            // can only have come through the store.
            KelbInterface k;
            k.setSkipTestNotice(true);
            k.storeBleName(QStringLiteral("AA:BB"), QStringLiteral("Board"));
            k.storeBlePreferred(QStringLiteral("AA:BB"), true);
            // createMcconfTemp() fills in the other fields, and the check of duty_max against 0.95
            // below relies on that. Only the name and watt_max are set by hand.
            MCCONF_TEMP p = k.createMcconfTemp();
            p.name = QStringLiteral("Eco");
            p.watt_max = 250.0;
            k.addProfile(QVariant::fromValue(p));
            QVERIFY(k.addPairedUuid(QStringLiteral("0102030405060708090a0b0c")));
            k.setKeepScreenOn(false);
            k.setAskQmlLoad(false);
        }
        KelbInterface k;
        k.setSkipTestNotice(true);
        QCOMPARE(k.getBleName(QStringLiteral("AA:BB")), QStringLiteral("Board"));
        QVERIFY(k.getBlePreferred(QStringLiteral("AA:BB")));
        QCOMPARE(k.getProfiles().size(), 1);
        QCOMPARE(k.getProfile(0).name, QStringLiteral("Eco"));
        QCOMPARE(k.getProfile(0).watt_max, 250.0);
        QCOMPARE(k.getProfile(0).duty_max, 0.95);
        // The identifier was added in lower case and comes back in upper case, so callers must not
        // compare it with the text they passed in.
        QCOMPARE(k.getPairedUuids(), QStringList{QStringLiteral("0102030405060708090A0B0C")});
        QVERIFY(!k.keepScreenOn());
        QVERIFY(!k.askQmlLoad());
    }

    void arrayElementsAsRead()
    {
        {
            // Plants elements with gaps, duplicates and loose formatting, as KelbInterface itself
            // might not write them. The QSettings goes out of scope before the instance reads
            // them.
            QSettings s;
            s.beginWriteArray(QStringLiteral("pairedUuids"));
            s.setArrayIndex(0);
            s.setValue(QStringLiteral("uuid"), QStringLiteral("ab cd ef"));
            s.endArray();
            s.beginWriteArray(QStringLiteral("tcpHubDevices"));
            s.setArrayIndex(0);
            s.setValue(QStringLiteral("server"), QStringLiteral("hub.local"));
            s.setValue(QStringLiteral("id"), QStringLiteral("dev"));
            s.endArray();
            s.beginWriteArray(QStringLiteral("profiles"));
            s.setArrayIndex(0);
            // Every other field is absent. The checks below expect 1.0 for the two scales and 0.0
            // for the limits looked at, so a missing duty_max reads as 0.0 here and not as the
            // 0.95 of a new profile.
            s.setValue(QStringLiteral("name"), QStringLiteral("Only a name"));
            s.endArray();
            s.beginWriteArray(QStringLiteral("configurationBackups"));
            s.setArrayIndex(0);
            s.setValue(QStringLiteral("uuid"), QStringLiteral("U1"));
            s.setValue(QStringLiteral("mcconf"), QStringLiteral("first"));
            s.setArrayIndex(1);
            // Same uuid as index 0. The two merge into one entry and the later one wins, so
            // "second" is what remains.
            s.setValue(QStringLiteral("uuid"), QStringLiteral("U1"));
            s.setValue(QStringLiteral("mcconf"), QStringLiteral("second"));
            s.endArray();
            s.beginWriteArray(QStringLiteral("lastFwUuids"));
            s.setArrayIndex(0);
            s.setValue(QStringLiteral("uuidLocal"), QStringLiteral("aa"));
            s.setValue(QStringLiteral("uuidCan"), QStringLiteral("bb"));
            // Of the two entries, the one with canId -1 is gone afterwards and the one with canId
            // 3 is kept, with its identifiers in upper case.
            s.setValue(QStringLiteral("canId"), -1);
            s.setArrayIndex(1);
            s.setValue(QStringLiteral("uuidLocal"), QStringLiteral("cc"));
            s.setValue(QStringLiteral("uuidCan"), QStringLiteral("dd"));
            s.setValue(QStringLiteral("canId"), 3);
            s.endArray();
        }

        {
            // Once this block has ended, the store holds the arrays as the instance understood
            // them. The raw reads below look at that rewritten form.
            KelbInterface k;
            k.setSkipTestNotice(true);
            // "ab cd ef" was stored: spaces are removed and letters raised, giving "ABCDEF".
            QCOMPARE(k.getPairedUuids(), QStringList{QStringLiteral("ABCDEF")});
            QCOMPARE(k.getTcpHubDevs().size(), 1);
            // A hub device without a port gets 0, not the 65101 that getLastTcpHubPort() gives by
            // default.
            QCOMPARE(k.getTcpHubDevs().first().value<TCP_HUB_DEVICE>().port, 0);
            const MCCONF_TEMP p = k.getProfile(0);
            QCOMPARE(p.name, QStringLiteral("Only a name"));
            QCOMPARE(p.current_min_scale, 1.0);
            QCOMPARE(p.current_max_scale, 1.0);
            QCOMPARE(p.erpm_or_speed_max, 0.0);
            QCOMPARE(p.duty_max, 0.0);
            QCOMPARE(p.watt_min, 0.0);
        }

        QSettings s;
        // beginReadArray() returns the stored size, so 1 shows that the array itself shrank from
        // two entries.
        QCOMPARE(s.beginReadArray(QStringLiteral("configurationBackups")), 1);
        s.setArrayIndex(0);
        QCOMPARE(s.value(QStringLiteral("mcconf")).toString(), QStringLiteral("second"));
        QVERIFY(s.value(QStringLiteral("name")).toString().isEmpty());
        s.endArray();
        QCOMPARE(s.beginReadArray(QStringLiteral("lastFwUuids")), 1);
        s.setArrayIndex(0);
        QCOMPARE(s.value(QStringLiteral("uuidLocal")).toString(), QStringLiteral("CC"));
        QCOMPARE(s.value(QStringLiteral("uuidCan")).toString(), QStringLiteral("DD"));
        QCOMPARE(s.value(QStringLiteral("canId")).toInt(), 3);
        s.endArray();
    }

    // A damaged or hand-edited file announcing far more entries than it
    // holds: only the entries present are read (the store used to loop, and
    // add an empty entry, for every index announced).
    void forgedArraySizesReadOnlyTheEntriesPresent()
    {
        const QString path = QSettings().fileName();
        // The store's directory may not exist yet, and QFile::copy() neither creates directories
        // nor overwrites a file. The copy must therefore come before any KelbInterface has written
        // to this store.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(QFile::copy(QStringLiteral(LINK_TEST_DATA "/forged_array_sizes.conf"), path));

        KelbInterface k;
        k.setSkipTestNotice(true);
        QCOMPARE(k.getProfiles().size(), 1);
        QCOMPARE(k.getProfile(0).name, QStringLiteral("Eco"));
        QCOMPARE(k.getPairedUuids(), QStringList{QStringLiteral("0102030405060708090A0B0C")});
        QCOMPARE(k.getTcpHubDevs().size(), 1);
        QCOMPARE(k.getBleName(QStringLiteral("AA:BB")), QStringLiteral("Board"));
        QVERIFY(k.getBlePreferred(QStringLiteral("AA:BB")));
    }

    void pairedListShrinks()
    {
        {
            KelbInterface k;
            k.setSkipTestNotice(true);
            for (const char *u : {"000000000000000000000001", "000000000000000000000002", "000000000000000000000003"}) {
                QVERIFY(k.addPairedUuid(QString::fromLatin1(u)));
            }
        }
        {
            KelbInterface k;
            k.setSkipTestNotice(true);
            QCOMPARE(k.getPairedUuids().size(), 3);
            // The stored array goes from three entries to one. If the old size or the old elements
            // were still in effect, the next instance would list identifiers that had been
            // cleared.
            k.clearPairedUuids();
            QVERIFY(k.addPairedUuid(QStringLiteral("000000000000000000000009")));
        }
        KelbInterface k;
        k.setSkipTestNotice(true);
        QCOMPARE(k.getPairedUuids(), QStringList{QStringLiteral("000000000000000000000009")});
    }

    // Hub passwords never rest in the settings file in clear text, and one
    // left there by an earlier store is sealed as soon as it is read.
    void hubPasswordsAreSealed()
    {
        const QString secret = QStringLiteral("hunter2-Secret");
        {
            // The clear password is planted in two places, a plain key and an array element, since
            // both have to be sealed.
            QSettings s;
            s.setValue(QStringLiteral("tcp_hub_kelb_id"), QStringLiteral("dev"));
            s.setValue(QStringLiteral("tcp_hub_kelb_pass"), secret);
            s.beginWriteArray(QStringLiteral("tcpHubDevices"));
            s.setArrayIndex(0);
            s.setValue(QStringLiteral("server"), QStringLiteral("hub.local"));
            s.setValue(QStringLiteral("port"), 65101);
            s.setValue(QStringLiteral("id"), QStringLiteral("dev"));
            s.setValue(QStringLiteral("pw"), secret);
            s.endArray();
        }
        // Finding the password here first gives the later "not contained" checks their meaning.
        QVERIFY(storeFileBytes().contains(secret.toUtf8()));

        {
            KelbInterface k;
            k.setSkipTestNotice(true);
            QCOMPARE(k.getLastTcpHubKelbPass(), secret);
            QCOMPARE(k.getTcpHubDevs().first().value<TCP_HUB_DEVICE>().password, secret);
            // Checked while the instance is still alive, so the sealing may not wait for its
            // destructor. The same check after the block covers whatever the destructor writes.
            QVERIFY(!storeFileBytes().contains(secret.toUtf8()));
        }
        QVERIFY(!storeFileBytes().contains(secret.toUtf8()));

        QSettings s;
        const QString stored = s.value(QStringLiteral("tcp_hub_kelb_pass")).toString();
        QVERIFY(SettingsSecret::isProtected(stored));
        QCOMPARE(SettingsSecret::reveal(stored), secret);

        // A second instance now starts from the sealed form and must still hand out the original
        // text.
        KelbInterface k;
        k.setSkipTestNotice(true);
        QCOMPARE(k.getLastTcpHubKelbPass(), secret);
        QCOMPARE(k.getTcpHubDevs().first().value<TCP_HUB_DEVICE>().password, secret);
    }

    void sealedSecretsDoNotOpenWhenTampered()
    {
        const QString sealed = SettingsSecret::protect(QStringLiteral("pw"));
        QVERIFY(SettingsSecret::isProtected(sealed));
        QCOMPARE(SettingsSecret::reveal(sealed), QStringLiteral("pw"));
        // Sealing the same text twice gives different results, so sealed values cannot be compared
        // to find out whether two passwords are equal.
        QVERIFY(SettingsSecret::protect(QStringLiteral("pw")) != sealed);

        // mid(5) skips the five characters of "enc1:". Flipping one bit of the last byte keeps the
        // length and the encoding valid, so only a check of the content can notice the change.
        QByteArray blob = QByteArray::fromBase64(sealed.mid(5).toLatin1());
        blob[blob.size() - 1] = char(blob.at(blob.size() - 1) ^ 1);
        QVERIFY(SettingsSecret::reveal(QStringLiteral("enc1:") + QString::fromLatin1(blob.toBase64())).isEmpty());
        // "AAAA" decodes to just three bytes. Such a stub also gives an empty string.
        QVERIFY(SettingsSecret::reveal(QStringLiteral("enc1:AAAA")).isEmpty());
        // An empty password stays empty and is not turned into a sealed value.
        QVERIFY(SettingsSecret::protect(QString()).isEmpty());

        const QFile::Permissions perms = QFile::permissions(SettingsSecret::keyPath());
        QVERIFY(perms & QFile::ReadOwner);
        QVERIFY(!(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
    }

    void udpLinkIsRememberedAcrossRestart()
    {
        {
            KelbInterface k;
            k.setSkipTestNotice(true);
            // UDP has no handshake, so this counts as connected although nothing listens on the
            // port.
            k.connectUdp(QStringLiteral("localhost"), 40123);
            QVERIFY(k.isPortConnected());
            QCOMPARE(k.getLastUdpPort(), 40123);
            QCOMPARE(k.getConnectionType(), 5);
            k.disconnectPort();

            // The .invalid domain is reserved and does not resolve. The failed attempt must not
            // replace the remembered port: it stays 40123 and does not become 1.
            k.connectUdp(QStringLiteral("no-such-host.invalid"), 1);
            QVERIFY(!k.isPortConnected());
            QCOMPARE(k.getLastUdpPort(), 40123);
        }
        QSettings s;
        QCOMPARE(s.value(QStringLiteral("udp_port")).toInt(), 40123);

        KelbInterface k;
        k.setSkipTestNotice(true);
        QCOMPARE(k.getLastUdpPort(), 40123);
        QVERIFY(k.reconnectLastPort());
        QVERIFY(k.isPortConnected());
        // The server part comes from getLastUdpServer(), because the remembered text need not be
        // the "localhost" that was passed in.
        QCOMPARE(k.getConnectedPortName(), QStringLiteral("Connected (UDP) to %1:40123").arg(k.getLastUdpServer()));
    }

    void introDoneFollowsItsVersion()
    {
        KelbInterface k;
        k.setSkipTestNotice(true);
        QVERIFY(!k.isIntroDone());
        QSettings s;
        // Merely asking has written the key. QSettings objects for the same file share their data
        // within a process, so this one sees it at once.
        QVERIFY(s.contains(QStringLiteral("intro_done")));
        k.setIntroDone(true);
        QVERIFY(k.isIntroDone());
        // A stored version that differs from the expected one cancels the finished intro. Asking
        // twice makes sure that the first answer does not itself mark it as done.
        s.setValue(QStringLiteral("introVersion"), 2);
        QVERIFY(!k.isIntroDone());
        QVERIFY(!k.isIntroDone());
    }

    void preferencesWrittenAtOnce()
    {
        KelbInterface k;
        k.setSkipTestNotice(true);
        QSignalSpy units(&k, &KelbInterface::useImperialUnitsChanged);
        // The units are already metric under this locale, so setting them again must not emit the
        // signal; only a real change does.
        k.setUseImperialUnits(false);
        QCOMPARE(units.count(), 0);
        k.setUseImperialUnits(true);
        QCOMPARE(units.count(), 1);

        k.setSpeedDashGauges({QStringLiteral("a"), QStringLiteral("b")});
        // Two gauges were stored, yet six come back, starting with "motor_current": the short list
        // is not used for display. It still stands in the store with its two entries, as the last
        // check shows.
        QCOMPARE(k.speedDashGauges().size(), 6);
        QCOMPARE(k.speedDashGauges().first(), QStringLiteral("motor_current"));
        k.setSimpleUi(true);
        k.setSpeedDashUseGps(true);
        QSettings s;
        QVERIFY(s.value(QStringLiteral("simpleUi")).toBool());
        QVERIFY(s.value(QStringLiteral("speedDashUseGps")).toBool());
        QCOMPARE(s.value(QStringLiteral("speedDashGauges")).toStringList().size(), 2);
    }

    // Shown once per build a second after start, on the offscreen platform
    // without asking the release channel.
    void testNoticeOncePerBuild()
    {
        {
            KelbInterface k;
            QSignalSpy dialogs(&k, &KelbInterface::messageDialog);
            QSignalSpy decided(&k, &KelbInterface::testNoticeDecided);
            QTRY_COMPARE_WITH_TIMEOUT(dialogs.count(), 1, 5000);
            QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("Fernwick Tool Test Version"));
            QVERIFY(dialogs.first().at(1).toString().startsWith(QStringLiteral("Warning: This is a test version")));
            QCOMPARE(dialogs.first().at(2).toBool(), false);
            QCOMPARE(decided.count(), 0);
        }
        QSettings s;
        // The mark is the version text itself, not a flag, which ties it to one build.
        QCOMPARE(s.value(QStringLiteral("test_notice_seen")).toString(), AppTexts::versionText());

        KelbInterface k;
        QSignalSpy dialogs(&k, &KelbInterface::messageDialog);
        // Past the notice's delay: a notice once seen must not come again.
        QTest::qWait(1300);
        QCOMPARE(dialogs.count(), 0);
    }

    void noNoticeWhenDestroyedEarly()
    {
        {
            // Destroyed before any event loop has run, so the delayed notice is still pending at
            // that moment.
            KelbInterface k;
        }
        // Past the notice's delay, for a mark that must not be made.
        QTest::qWait(1200);
        QSettings s;
        QVERIFY(!s.contains(QStringLiteral("test_notice_seen")));
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestLinkSettings)
#include "tst_linksettings.moc"
