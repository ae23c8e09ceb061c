/*
 * Drives the Preferences dialog through its own widgets and checks what it shows, what it stores
 * and what it reports. The store is an INI file in a temporary folder, set up once before the
 * first test and emptied before each one. Stored values are seeded before a dialog is constructed,
 * because construction is when it loads them. Where a test needs a connection or a ride logger, it
 * hands the dialog a KelbInterface or the small fake below and then checks both directions: the
 * object's values reach the widgets, and widget changes reach the object.
 */
#include "apptheme.h"
#include "kelbinterface.h"
#include "preferences.h"
#include "scriptedaskuser.h"
#include "themecolors.h"
#include "windowstyle.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <memory>

// Stands in for the ride logger: the two properties the dialog edits.
class FakeRideLog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(int capMb MEMBER capMb)
public:
    bool on = false;
    // Has no NOTIFY signal, so a dialog learns this value by reading it when it is given the
    // object. The type is local to this test, so the dialog can reach both values through the
    // property system but not through a class it knows.
    int capMb = 700;
    bool enabled() const { return on; }
    void setEnabled(bool value)
    {
        // Emitting on a real change alone ends the round trip when a listener answers the signal
        // by writing the same value back.
        if (value != on) {
            on = value;
            emit enabledChanged();
        }
    }
signals:
    void enabledChanged();
};

class TestPreferences : public QObject
{
    Q_OBJECT

private:
    // Holds the folder for the whole run; it is deleted together with the test object.
    std::unique_ptr<QTemporaryDir> mStore;

    // Collects the first argument of each recorded signal in order of emission. Repeats are kept,
    // so comparing with a one-entry list also proves that there was a single message.
    static QStringList titles(const QSignalSpy &spy)
    {
        QStringList out;
        for (const auto &args : spy) {
            out << args.at(0).toString();
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        mStore = std::make_unique<QTemporaryDir>();
        // Format and path must be set before the first QSettings object is made: setPath does not
        // affect objects that already exist, and the argument-less QSettings() used throughout
        // relies on both.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mStore->path());
    }

    // Qt Test runs this before each data row too, so rows do not see each other's keys.
    void init()
    {
        QSettings().clear();
        QSettings().sync();
        // The theme flag is static, so a test that ticks the dark box could otherwise pass its
        // theme on to the next one.
        ThemeColors::setDarkMode(false);
    }

    void freshStore()
    {
        Preferences prefs;
        prefs.show();
        prefs.close();
        QSettings s;
        // Opening and closing the dialog changes nothing, so it writes nothing:
        // each reader keeps its own default (ride logs under Documents/logs).
        QCOMPARE(s.allKeys(), QStringList());
        QCOMPARE(prefs.pathRtLogEdit->text(), Preferences::defaultRtLogPath());
        QVERIFY(prefs.pathRtLogEdit->text().endsWith(QLatin1String("/logs")));
        QCOMPARE(prefs.pathLocalLogEdit->text(), QStringLiteral("./log_local"));
        QCOMPARE(prefs.uiScaleBox->value(), 1.0);
        QCOMPARE(prefs.uiPlotWidthBox->value(), 4.0);
        QCOMPARE(prefs.replMaxLineBox->value(), 5000);
        QCOMPARE(prefs.pollAppDataBox->value(), 20.0);

        // Restore Defaults over the defaults writes nothing.
        prefs.pollRestoreButton->click();
        QSettings after;
        QVERIFY(!after.contains("poll_rate_rt_data"));
        QVERIFY(!after.contains("poll_rate_app_data"));

        // Gives the button something to undo. Going from 3 back to 50 is a change, so the default
        // is now written as a value; a missing key would read as 0 here.
        prefs.pollRtDataBox->setValue(3);
        prefs.pollRestoreButton->click();
        QCOMPARE(QSettings().value("poll_rate_rt_data").toDouble(), 50.0);
    }

    // Each path says under its edit which folder it ends up in, on opening
    // and while it is typed; a relative one says what it is relative to.
    void pathsShowTheirFolder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        const QString here = QDir::currentPath();
        const QString relative = QStringLiteral(", relative to the folder Fernwick Tool was started in");
        QTest::newRow("default") << QString() << QString() << "Resolves to " + here + "/log" + relative;
        QTest::newRow("absolute") << "/data/in" << QString() << "Resolves to /data/in";
        // Started in /w/build, "../runs/./in" becomes /w/runs/in: the dot segments are resolved,
        // and the text still says that the path is relative.
        QTest::newRow("stored relative") << "../runs/./in" << QString()
                                         << "Resolves to " + QDir::cleanPath(here + "/../runs/in") + relative;
        // The trailing slash is dropped from the folder shown.
        QTest::newRow("typed") << QString() << "/srv/scripts/"
                               << "Resolves to /srv/scripts";
    }

    void pathsShowTheirFolder()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // An empty column leaves the key absent, so the dialog falls back to its own default path.
        if (!stored.isEmpty()) {
            QSettings().setValue("path_script_input", stored);
            QSettings().sync();
        }
        Preferences prefs;
        if (!typed.isEmpty()) {
            // setText emits textChanged but not textEdited, so the label has to follow the former
            // to pass.
            prefs.pathScriptInputEdit->setText(typed);
        }
        auto *label = prefs.findChild<QLabel *>(QStringLiteral("pathScriptInputEditResolved"));
        QVERIFY(label);
        QCOMPARE(label->text(), shown);
        prefs.close();
    }

    // The Paths tab as it looks, in both themes.
    void pathsPicture()
    {
        // QPixmap::save does not create missing folders.
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        for (const bool dark : {false, true}) {
            applyThemeColors(dark);
            applyAppStyle(qApp, dark);
            Preferences prefs;
            // The tab is picked by position, so moving the Paths tab means changing this index.
            prefs.findChild<QTabWidget *>()->setCurrentIndex(2);
            prefs.resize(720, 460);
            prefs.show();
            QVERIFY(QTest::qWaitForWindowExposed(&prefs));
            QVERIFY(prefs.grab().save(QStringLiteral(FW_ARTIFACT_DIR "/preferences_paths_%1.png")
                                          .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
            prefs.close();
        }
        // init() resets the theme flag but not the application style, so the light look is put
        // back here for the tests that follow.
        applyThemeColors(false);
        applyAppStyle(qApp, false);
    }

    void writesOnlyWhatTheUserChanged()
    {
        QSettings().setValue("path_script_input", QStringLiteral("/data/in"));
        // Lies above the 200 the box can show. The dialog displays a clamped rate, but as nobody
        // touches that box the stored 5000 must survive.
        QSettings().setValue("poll_rate_rt_data", 5000.0);
        QSettings().sync();
        {
            // The inner scope destroys the dialog before the store is read, so anything written on
            // closing or destruction is counted as well.
            Preferences prefs;
            QCOMPARE(prefs.pathScriptInputEdit->text(), QStringLiteral("/data/in"));
            prefs.estopTimeBox->setValue(1200);
            prefs.replMaxLineBox->setValue(300);
            prefs.close();
        }
        QSettings s;
        QStringList keys = s.allKeys();
        keys.sort();
        QCOMPARE(keys, (QStringList{"estop_ms", "path_script_input", "poll_rate_rt_data", "scripting/replMaxLines"}));
        QCOMPARE(s.value("poll_rate_rt_data").toDouble(), 5000.0);
        QCOMPARE(s.value("estop_ms").toInt(), 1200);
        QCOMPARE(s.value("scripting/replMaxLines").toInt(), 300);
    }

    void storedRatesAreClampedOnLoad_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("shown");
        QTest::newRow("zero") << QVariant(0.0) << 0.1;
        QTest::newRow("huge") << QVariant(5000.0) << 200.0;
        // Text converts to 0, which clamping alone would turn into 0.1. Expecting 50 shows that an
        // unreadable value takes the default instead.
        QTest::newRow("text") << QVariant(QStringLiteral("abc")) << 50.0;
    }

    void storedRatesAreClampedOnLoad()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, shown);
        QSettings().setValue("poll_rate_rt_data", stored);
        Preferences prefs;
        QCOMPARE(prefs.pollRtDataBox->value(), shown);
    }

    void restartNoticesOnce()
    {
        KelbInterface kelb;
        kelb.setSkipTestNotice(true);
        QSignalSpy messages(&kelb, &KelbInterface::messageDialog);
        Preferences prefs;
        prefs.setKelb(&kelb);
        prefs.show();

        prefs.uiScaleBox->setValue(1.5);
        // Switching on and off again leaves no net change, so closing must report the scaling and
        // not the theme.
        prefs.darkModeBox->setChecked(true);
        prefs.darkModeBox->setChecked(false);
        prefs.okButton->click();
        QCOMPARE(titles(messages), QStringList{QStringLiteral("Scaling Changed")});
        QCOMPARE(messages.first().at(2).toBool(), false);

        // The scale is still 1.5, but it has not changed since the last notice, so a second open
        // and close stays silent.
        prefs.show();
        prefs.close();
        QCOMPARE(messages.size(), 1);

        prefs.show();
        prefs.darkModeBox->setChecked(true);
        prefs.close();
        QCOMPARE(titles(messages).last(), QStringLiteral("Theme Changed"));
        ThemeColors::setDarkMode(false);
    }

    void channelIndex_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("index");
        QTest::newRow("edge") << QStringLiteral("edge") << 1;
        QTest::newRow("stable") << QStringLiteral("stable") << 0;
        QTest::newRow("empty") << QString() << 0;
        // The match is case-sensitive, and a name that is not exactly "edge" falls back to index
        // 0.
        QTest::newRow("Edge case differs") << QStringLiteral("Edge") << 0;
    }

    void channelIndex()
    {
        QFETCH(QString, channel);
        QFETCH(int, index);
        QCOMPARE(Preferences::channelIndex(channel), index);
    }

    // With a connection the dialog shows what the connection holds, and
    // opening and closing it still writes nothing.
    // A choice is on disk the moment it is made, with the window still
    // open: what a SIGTERM then leaves is what the next start reads.
    void choicesAreOnDiskWhenMade()
    {
        KelbInterface kelb;
        Preferences prefs;
        prefs.setKelb(&kelb);
        prefs.show();
        // Inverts whatever the box shows at first. Setting a box to the state it already has emits
        // no toggled signal, so nothing would be stored.
        const bool imperial = !prefs.useImperialBox->isChecked();
        prefs.darkModeBox->setChecked(true);
        prefs.useImperialBox->setChecked(imperial);
        prefs.uiScaleBox->setValue(1.5);
        prefs.reconnectCanBox->setChecked(false);
        QTemporaryDir dir;
        // QSettings objects on one file share their values in memory within a process, so reading
        // the original could show changes not yet written. A copy under another name has to be
        // read from disk.
        const QString copy = dir.filePath(QStringLiteral("after-sigterm.conf"));
        QVERIFY(QFile::copy(QSettings().fileName(), copy));
        QSettings onDisk(copy, QSettings::IniFormat);
        QCOMPARE(onDisk.value(QStringLiteral("darkMode")).toBool(), true);
        QCOMPARE(onDisk.value(QStringLiteral("useImperialUnits")).toBool(), imperial);
        QCOMPARE(onDisk.value(QStringLiteral("app_scale_factor")).toDouble(), 1.5);
        QCOMPARE(onDisk.value(QStringLiteral("reconnectLastCan")).toBool(), false);
        // The window is still open, so none of the values above can have come from closing it.
        QVERIFY(prefs.isVisible());
    }

    void connectedOpenAndCloseWritesNothing()
    {
        KelbInterface kelb;
        QSettings().sync();
        // Taken after the interface is built, so a key stored by its constructor would not be
        // blamed on the dialog.
        const QStringList before = QSettings().allKeys();
        {
            Preferences prefs;
            prefs.setKelb(&kelb);
            prefs.show();
            QCOMPARE(prefs.appUpdateCheckBox->isChecked(), kelb.appUpdateCheck());
            QCOMPARE(prefs.qmlUiAskBox->isChecked(), kelb.askQmlLoad());
            prefs.close();
        }
        QSettings after;
        QCOMPARE(after.allKeys(), before);
        QVERIFY(!after.contains(QStringLiteral("appUpdateCheck")));
    }

    void channelAndUpdateCheckFollowTheConnection()
    {
        KelbInterface kelb;
        kelb.setUpdateChannel(QStringLiteral("edge"));
        kelb.setAppUpdateCheck(false);
        Preferences prefs;
        prefs.setKelb(&kelb);
        prefs.show();
        QCOMPARE(prefs.updateChannelBox->currentIndex(), 1);
        QCOMPARE(prefs.appUpdateCheckBox->isChecked(), false);
        // Both changes must reach the interface at once; the checks run before the dialog is
        // closed.
        prefs.updateChannelBox->setCurrentIndex(0);
        prefs.appUpdateCheckBox->setChecked(true);
        QCOMPARE(kelb.updateChannel(), QStringLiteral("stable"));
        QCOMPARE(kelb.appUpdateCheck(), true);
        prefs.close();
    }

    void rideLogControls()
    {
        // Without a logger the controls must still accept changes. This part has no comparison and
        // passes by running through.
        Preferences without;
        without.setRideLog(nullptr);
        without.rideLogAlwaysBox->setChecked(true);
        without.rideLogCapBox->setValue(900);

        FakeRideLog log;
        Preferences prefs;
        prefs.setRideLog(&log);
        QCOMPARE(prefs.rideLogAlwaysBox->isChecked(), false);
        QCOMPARE(prefs.rideLogCapBox->value(), 700);
        prefs.rideLogAlwaysBox->setChecked(true);
        prefs.rideLogCapBox->setValue(1200);
        QCOMPARE(log.on, true);
        QCOMPARE(log.capMb, 1200);
        // The opposite direction: a change made on the logger returns to the box through
        // enabledChanged.
        log.setEnabled(false);
        QCOMPARE(prefs.rideLogAlwaysBox->isChecked(), false);
    }

    void cancelledFolderChooserKeepsPath()
    {
        Preferences prefs;
        ScriptedAskUser ask;
        // No path has been scripted yet, which stands for a cancelled chooser: the edit keeps its
        // default and no key is written.
        prefs.pathRtLogChooseButton->click();
        QCOMPARE(ask.titles(), QStringList{QStringLiteral("Choose RT log output directory")});
        QCOMPARE(prefs.pathRtLogEdit->text(), Preferences::defaultRtLogPath());
        QVERIFY(!QSettings().contains("path_rt_log"));

        ask.path = QStringLiteral("/tmp/logs");
        prefs.pathLocalLogChooseButton->click();
        // The chosen folder is stored straight away, without the dialog being closed.
        QCOMPARE(QSettings().value("path_local_log").toString(), QStringLiteral("/tmp/logs"));
    }
};

QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
