/*
 * Tests ConfigMigration by taking snapshots of parameter sets, writing them to real files below a
 * temporary folder and reading them back. A typical test lets one instance take the snapshot and a
 * second one, pointed at the same root folder, answer for it, so that the second answer can come
 * only from disk. Differences between a snapshot and the current sets are checked as rows, and the
 * write-back is checked against the rows of kind changed. Qt Test calls initTestCase once to fill
 * two small shared sets, then init before each test and data row to choose a fresh root path. The
 * static comparison and text functions are tested on sets built in memory, without a root folder.
 */
#include "configmigration.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <limits>

// Snapshots on real files in a temporary folder, and their comparison with the
// definition sets the program carries.

namespace {

// FW_RES_CONFIG has to expand to a string literal, because QStringLiteral builds its data at
// compile time.
const QString kResConfig = QStringLiteral(FW_RES_CONFIG);
// Names the snapshot's folder below the root, so its files are found at root/0A1B2C3D4E5F/.
const QString kBoard = QStringLiteral("0A1B2C3D4E5F");

// Builds the path of one definition file and loads it into c, for example kResConfig +
// "/6.06/parameters_mcconf.xml" for version "6.06" and kind "mcconf". The result has to be
// checked: after a failed load a comparison would run on a set that lacks the expected parameters.
bool loadSet(ConfigParams &c, const QString &version, const QString &kind)
{
    return c.loadParamsXml(kResConfig + QLatin1Char('/') + version + QStringLiteral("/parameters_") + kind
                           + QStringLiteral(".xml"));
}

// The defaults give a plain float without scaling. The transmit type and scale matter to the
// tolerance rows, where they decide how far two values may lie apart and still count as equal.
ConfigParam doubleParam(double value, int vTx = TX_FLOAT32_AUTO, double scale = 1.0)
{
    ConfigParam p;
    p.type = ConfigParam::TypeDouble;
    p.longName = QStringLiteral("A double");
    p.valDouble = value;
    p.vTx = vTx;
    p.vTxDoubleScale = scale;
    // The limits lie far outside the finite values used in these tests, so the range plays no part
    // in the results.
    p.maxDouble = 1e9;
    p.minDouble = -1e9;
    return p;
}

// Serves the types that keep their value in valInt: int, enum, bool and bitfield. A bool may
// therefore hold 2 and an enum an index that has no name, which the text tests make use of.
ConfigParam intParam(int type, int value)
{
    ConfigParam p;
    p.type = type;
    p.longName = QStringLiteral("An int");
    p.valInt = value;
    // Only plain ints carry a transmit type in the definitions.
    if (type == ConfigParam::TypeInt) {
        p.vTx = TX_INT32;
    }
    p.maxInt = 1000000;
    p.minInt = -1000000;
    return p;
}

// A set whose parameters are all transmitted, in the given order.
void makeSet(ConfigParams &c, const QList<QPair<QString, ConfigParam>> &params)
{
    // The order list is what marks a parameter as held by the board. One added with addParam alone
    // stays outside it, and outsideSerializeOrder depends on that difference.
    QStringList order;
    for (const auto &entry : params) {
        c.addParam(entry.first, entry.second);
        order.append(entry.first);
    }
    c.setSerializeOrder(order);
}

// Values of current take those of source wherever both hold the same parameter
// with the same type, so that a comparison shows only what a test changes.
void alignValues(ConfigParams &current, ConfigParams &source)
{
    // Goes by the order of current, so parameters that only source holds are left out. A renamed
    // parameter has no partner of the same name and a retyped one fails the type check; both keep
    // their own value, and a test that needs them to agree has to set them itself.
    for (const QString &name : current.getSerializeOrder()) {
        if (source.hasParam(name) && current.hasParam(name)
            && source.getParamCopy(name).type == current.getParamCopy(name).type) {
            current.updateParamFromOther(name, source.getParamCopy(name), nullptr);
        }
    }
}

// Gives an empty array for an unreadable file as well as for an empty one, so only a comparison
// with non-empty bytes proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE leave only this helper when they fail: the failure is recorded, but the
// calling test runs on. The file is closed when f goes out of scope, so the bytes can be read by
// others as soon as the call returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Turns each row into a short text such as "changed Motor/l_current_max". Comparing the resulting
// lists checks the kind, set, name, number and order of the rows in one step; the before and now
// texts need checks of their own.
QStringList rowSummary(const QList<ConfigMigration::DiffRow> &rows)
{
    QStringList out;
    for (const ConfigMigration::DiffRow &r : rows) {
        out.append(ConfigMigration::rowToVariantMap(r).value(QStringLiteral("kind")).toString() + QLatin1Char(' ')
                   + r.config + QLatin1Char('/') + r.name);
    }
    return out;
}

}

// One object serves all tests, so what its members hold outlasts a single test. Only root is set
// anew each time.
class TestConfigMigration : public QObject
{
    Q_OBJECT

private:
    // Owns the folder on disk and removes it with its content when the object is destroyed. All
    // root paths lie below it.
    QTemporaryDir tmp;
    // Path for the current test or row. It is only a path at first: nothing creates the folder
    // before the code under test does, which lets tests check that nothing was written.
    QString root;
    // Filled once and shared by the tests, which must leave both small sets unchanged. A test that
    // edits values builds or loads its own sets.
    ConfigParams smallMc;
    ConfigParams smallApp;

private slots:
    void initTestCase()
    {
        // Moves the locations of QStandardPaths to test folders, so that code asking for a default
        // location does not reach the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(tmp.isValid());
        makeSet(smallMc,
                {{QStringLiteral("l_current_max"), doubleParam(60.0)},
                 {QStringLiteral("motor_type"), intParam(ConfigParam::TypeEnum, 2)}});
        makeSet(smallApp, {{QStringLiteral("controller_id"), intParam(ConfigParam::TypeInt, 7)}});
    }

    void init()
    {
        // One folder per test and row, holding the root and nothing else.
        QString folder = QString::fromLatin1(QTest::currentTestFunction());
        // The tag is null for a test without data rows. With one, the row gets its own subfolder:
        // "one second more" in expiry leads to expiry/one_second_more/config_migration.
        if (QTest::currentDataTag()) {
            const QString tag = QString::fromLatin1(QTest::currentDataTag());
            folder += QLatin1Char('/') + QString(tag).replace(QLatin1Char(' '), QLatin1Char('_'));
        }
        root = tmp.filePath(folder + QStringLiteral("/config_migration"));
    }

    // Everything a later run of the program needs comes back from disk.
    void roundTrip()
    {
        ConfigParams mc;
        ConfigParams app;
        QVERIFY(loadSet(mc, QStringLiteral("fernwick"), QStringLiteral("mcconf")));
        QVERIFY(loadSet(app, QStringLiteral("fernwick"), QStringLiteral("appconf")));
        mc.updateParamDouble(QStringLiteral("l_current_max"), 77.5);
        mc.updateParamInt(QStringLiteral("l_temp_fet_start"), 70);

        // The length is given because the data starts with zero bytes, at which a plain C string
        // would end. It counts 4 + 2 binary bytes and the 9 characters of "(def a 1)", 15 in all.
        const QByteArray script("\x00\x00\x00\x04\x12\x34(def a 1)", 15);
        // Covers a gap between slots, a negative value and the largest qint32. QMap iterates by
        // ascending key, which fits the line order expected in the file below.
        const QMap<int, qint32> eeprom{{0, 5}, {3, -7}, {200, 2147483647}};
        ConfigMigration m;
        m.setRootDir(root);
        // The settings come first, because a script is only added to a snapshot that already
        // exists; scriptRules checks the opposite order.
        m.snapshotConfigs(kBoard, &mc, &app, true);
        m.snapshotScript(kBoard, script, &eeprom);

        const QString dir = root + QLatin1Char('/') + kBoard;
        // The time is stored as UTC text with whole seconds and a closing Z, so it reads the same
        // in any time zone.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(QString::fromUtf8(readFile(dir + QStringLiteral("/taken"))))
                    .hasMatch());
        QCOMPARE(readFile(dir + QStringLiteral("/running")), QByteArray("1"));
        QCOMPARE(readFile(dir + QStringLiteral("/eeprom.txt")), QByteArray("0 5\n3 -7\n200 2147483647\n"));

        // A second instance shares no memory with m, so all its answers come from the files.
        ConfigMigration later;
        later.setRootDir(root);
        QVERIFY(later.hasSnapshot(kBoard));
        QVERIFY(later.fromRunning(kBoard));
        QVERIFY(!later.isCustomSnapshot(kBoard));
        const QDateTime taken = later.takenAt(kBoard);
        QCOMPARE(taken.timeSpec(), Qt::UTC);
        // Compared in seconds, since the file keeps no fraction while the time held in memory by m
        // may have one.
        QCOMPARE(taken.toSecsSinceEpoch(), m.takenAt(kBoard).toSecsSinceEpoch());

        QByteArray readScript;
        QMap<int, qint32> readEeprom;
        bool hasEeprom = false;
        QVERIFY(later.storedScript(kBoard, readScript, readEeprom, hasEeprom));
        QCOMPARE(readScript, script);
        QCOMPARE(readEeprom, eeprom);
        QVERIFY(hasEeprom);

        // Values survive; a snapshot is a copy, so later edits show as changes.
        QVERIFY(later.diffConfigs(kBoard, &mc, &app).isEmpty());
        // Only the live set changes here. The snapshot must still answer 77.5, so the row shows
        // 77.50 A before and 50.00 A now.
        mc.updateParamDouble(QStringLiteral("l_current_max"), 50.0);
        const QList<ConfigMigration::DiffRow> rows = later.diffConfigs(kBoard, &mc, &app);
        QCOMPARE(rowSummary(rows), QStringList{QStringLiteral("changed Motor/l_current_max")});
        QCOMPARE(rows.first().before, QStringLiteral("77.50 A"));
        QCOMPARE(rows.first().now, QStringLiteral("50.00 A"));
        QCOMPARE(rows.first().longName, mc.getLongName(QStringLiteral("l_current_max")));

        // Discarding removes the folder as well as the entry in memory; otherwise the next
        // instance would find the snapshot again.
        later.discard(kBoard);
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(!later.hasSnapshot(kBoard));
    }

    // Without a root folder a snapshot still works, but lasts only as long as its instance. The
    // second instance has a root and finds nothing, and asking it does not create the folder
    // either.
    void memoryOnly()
    {
        ConfigMigration m;
        m.snapshotConfigs(kBoard, &smallMc, &smallApp, false);
        QVERIFY(m.hasSnapshot(kBoard));
        QVERIFY(!m.hasSnapshot(QString()));

        ConfigMigration restarted;
        restarted.setRootDir(root);
        QVERIFY(!restarted.hasSnapshot(kBoard));
        QVERIFY(!QFileInfo::exists(root));
    }

    void customSnapshot()
    {
        ConfigParams custom;
        makeSet(custom,
                {{QStringLiteral("cell_count"), intParam(ConfigParam::TypeInt, 14)},
                 {QStringLiteral("balance"), intParam(ConfigParam::TypeBool, 1)}});
        ConfigMigration m;
        m.setRootDir(root);
        // The label holds a character outside ASCII, so the check on the file shows that it is
        // written as UTF-8. Passing false for the running flag leaves no "/running" file at all,
        // rather than one with another content.
        m.snapshotCustom(kBoard, &custom, QStringLiteral("BMS \u00e9"), false);
        // An empty label is allowed; the rows of this snapshot then carry "Board" in place of a
        // label, as checked below.
        m.snapshotCustom(QStringLiteral("NOLABEL"), &custom, QString(), true);
        m.snapshotConfigs(QStringLiteral("MOTOR"), &smallMc, &smallApp, false);

        const QString dir = root + QLatin1Char('/') + kBoard;
        QCOMPARE(readFile(dir + QStringLiteral("/label")), QStringLiteral("BMS \u00e9").toUtf8());
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/running")));
        // A custom snapshot never restores a script, whatever its folder holds.
        writeFile(dir + QStringLiteral("/script.bin"), "(def x 1)");
        writeFile(dir + QStringLiteral("/eeprom.txt"), "1 2\n");

        ConfigMigration later;
        later.setRootDir(root);
        QVERIFY(later.isCustomSnapshot(kBoard));
        QVERIFY(!later.fromRunning(kBoard));
        QVERIFY(later.fromRunning(QStringLiteral("NOLABEL")));
        // Filled beforehand to show that a refused call leaves the output argument as it was, so a
        // caller must go by the return value.
        QByteArray script("untouched");
        QMap<int, qint32> eeprom;
        bool hasEeprom = false;
        QVERIFY(!later.storedScript(kBoard, script, eeprom, hasEeprom));
        QCOMPARE(script, QByteArray("untouched"));

        // The snapshot holds balance as 1, so after this edit the earlier text is "on", and
        // applyCustom further down has exactly one value to write back.
        custom.updateParamBool(QStringLiteral("balance"), false);
        QCOMPARE(rowSummary(later.diffCustom(kBoard, &custom)),
                 QStringList{QStringLiteral("changed BMS \u00e9/balance")});
        QCOMPARE(later.diffCustom(kBoard, &custom).first().before, QStringLiteral("on"));
        QCOMPARE(rowSummary(later.diffCustom(QStringLiteral("NOLABEL"), &custom)),
                 QStringList{QStringLiteral("changed Board/balance")});

        // Each kind answers only for itself.
        QVERIFY(later.diffConfigs(kBoard, &smallMc, &smallApp).isEmpty());
        QCOMPARE(later.applyConfigs(kBoard, &smallMc, &smallApp), 0);
        QVERIFY(later.diffCustom(QStringLiteral("MOTOR"), &custom).isEmpty());
        QCOMPARE(later.applyCustom(QStringLiteral("MOTOR"), &custom), 0);
        QVERIFY(later.diffCustom(QStringLiteral("NONE"), &custom).isEmpty());

        QCOMPARE(later.applyCustom(kBoard, &custom), 1);
        QVERIFY(custom.getParamBool(QStringLiteral("balance")));

        // The same board taken again as a motor controller is read back as one.
        m.snapshotConfigs(kBoard, &smallMc, &smallApp, false);
        // Read by a new instance, because the folder was used by a custom snapshot before and its
        // old files must not decide the kind.
        ConfigMigration again;
        again.setRootDir(root);
        QVERIFY(again.hasSnapshot(kBoard));
        QVERIFY(!again.isCustomSnapshot(kBoard));
    }

    void expiry_data()
    {
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("kept");
        // 30 days are 30 * 86400 = 2592000 seconds. The limit itself still counts as kept, and one
        // second more is the first age to expire.
        QTest::newRow("exactly 30 days") << qint64(2592000) << true;
        QTest::newRow("one second more") << qint64(2592001) << false;
        // A negative age arises when the clock has been set back since the snapshot was taken. It
        // must not count as expired.
        QTest::newRow("taken in the future") << qint64(-3600) << true;
    }

    void expiry()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, kept);
        const QDateTime t0 = QDateTime::fromString(QStringLiteral("2024-03-01T12:00:00Z"), Qt::ISODate);
        // For the 30-day row this gives 2024-03-31T12:00:00Z. Fixed times keep the test
        // independent of the real clock and exact to the second.
        const QDateTime later = t0.addSecs(ageSeconds);
        const QString dir = root + QLatin1Char('/') + kBoard;

        // Served from memory.
        ConfigMigration m;
        m.setRootDir(root);
        m.setClock([t0] { return t0; });
        m.snapshotConfigs(kBoard, &smallMc, &smallApp, false);
        // Changing the clock on the same instance makes a snapshot age that is already in memory.
        // The age is thus judged when asked, not just when loading.
        m.setClock([later] { return later; });
        QCOMPARE(m.hasSnapshot(kBoard), kept);
        // The folder is checked after hasSnapshot because that call is what removes an expired
        // snapshot from disk.
        QCOMPARE(QFileInfo::exists(dir), kept);

        // Loaded from disk by the next run of the program.
        m.setClock([t0] { return t0; });
        // Taken again at t0, as the first half has deleted the folder in the row that expires.
        m.snapshotConfigs(kBoard, &smallMc, &smallApp, false);
        ConfigMigration restarted;
        restarted.setRootDir(root);
        restarted.setClock([later] { return later; });
        QCOMPARE(restarted.hasSnapshot(kBoard), kept);
        QCOMPARE(QFileInfo::exists(dir), kept);
        // Without a snapshot the answer is a default QDateTime, which is invalid.
        QCOMPARE(restarted.takenAt(kBoard), kept ? t0 : QDateTime());
    }

    void unreadable_data()
    {
        // The column "custom" picks the kind of snapshot, "file" the one file to spoil, and
        // "remove" whether it is deleted instead of overwritten. The remaining files stay as they
        // were saved, so a single bad file must be enough to refuse the whole snapshot.
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("remove");

        QTest::newRow("taken not a date") << false << QStringLiteral("/taken") << QByteArray("yesterday") << false;
        QTest::newRow("broken definitions") << false << QStringLiteral("/mcconf.xml") << QByteArray("<Config") << false;
        QTest::newRow("app definitions missing") << false << QStringLiteral("/appconf.xml") << QByteArray() << true;
        QTest::newRow("binary cut short")
            << false << QStringLiteral("/mcconf.bin") << QByteArray("\x01\x02", 2) << false;
        // Empty content with remove set to false is a marker: the test then puts the bytes of
        // mcconf.bin into appconf.bin. They are well formed, but belong to another set of
        // definitions.
        QTest::newRow("binary of other definitions")
            << false << QStringLiteral("/appconf.bin") << QByteArray() << false;
        QTest::newRow("custom binary missing") << true << QStringLiteral("/custom.bin") << QByteArray() << true;
    }

    // An unreadable snapshot may be all that is left of a board's settings: it
    // is moved aside for a person to look at, never deleted.
    void unreadable()
    {
        QFETCH(bool, custom);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, remove);

        ConfigMigration m;
        m.setRootDir(root);
        if (custom) {
            m.snapshotCustom(kBoard, &smallApp, QStringLiteral("Board"), false);
        } else {
            m.snapshotConfigs(kBoard, &smallMc, &smallApp, false);
        }
        const QString dir = root + QLatin1Char('/') + kBoard;
        if (remove) {
            QVERIFY(QFile::remove(dir + file));
        } else {
            if (content.isEmpty()) {
                // The bytes are kept in content, since the check on the folder moved aside
                // compares against them later.
                content = readFile(dir + QStringLiteral("/mcconf.bin"));
            }
            writeFile(dir + file, content);
        }

        // The first round ends by copying the spoiled files back, so the second meets the same
        // fault while "/0A1B2C3D4E5F.unreadable" is already taken. The new folder must get the
        // suffix "-2" and leave the first one alone.
        for (int round = 1; round <= 2; round++) {
            const QString aside = dir + (round == 1 ? QStringLiteral(".unreadable") : QStringLiteral(".unreadable-2"));
            ConfigMigration later;
            later.setRootDir(root);
            // Both messages have to be announced before the call that prints them. An announced
            // message that doesn't arrive fails the test, so this also proves that the user is
            // told where the data went.
            QTest::ignoreMessage(
                QtWarningMsg,
                qPrintable(QStringLiteral("ConfigMigration: ignoring an unreadable snapshot in \"%1\"").arg(dir)));
            QTest::ignoreMessage(
                QtWarningMsg,
                qPrintable(QStringLiteral("ConfigMigration: the unreadable snapshot was moved to \"%1\"").arg(aside)));
            QVERIFY(!later.hasSnapshot(kBoard));
            QVERIFY(!QFileInfo::exists(dir));
            QVERIFY(QFileInfo(aside).isDir());
            if (!remove) {
                // Moving must keep the bad bytes as they are. In the rows that delete a file there
                // is nothing to compare.
                QCOMPARE(readFile(aside + file), content);
            }
            // The label file belongs to custom snapshots alone, so it must be present for them and
            // absent for the others.
            QVERIFY(QFileInfo::exists(aside + QStringLiteral("/label")) == custom);
            // Nothing is left to warn about.
            QVERIFY(!later.hasSnapshot(kBoard));

            // The same fault again is moved beside the first one.
            QVERIFY(QDir().mkpath(dir));
            for (const QString &name : QDir(aside).entryList(QDir::Files)) {
                QVERIFY(QFile::copy(aside + QLatin1Char('/') + name, dir + QLatin1Char('/') + name));
            }
        }
    }

    // A folder without "/taken" is a save that was cut short: not loaded, not
    // touched, until the owner discards it.
    void interruptedSave()
    {
        ConfigMigration m;
        m.setRootDir(root);
        m.snapshotConfigs(kBoard, &smallMc, &smallApp, false);
        const QString dir = root + QLatin1Char('/') + kBoard;
        // Marks the save as incomplete, though all the other files are there. It follows that
        // "/taken" may be written only after the rest: its presence is what declares a snapshot
        // complete.
        QVERIFY(QFile::remove(dir + QStringLiteral("/taken")));

        ConfigMigration later;
        later.setRootDir(root);
        QVERIFY(!later.hasSnapshot(kBoard));
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/mcconf.xml")));
        // Discard works on the folder even though this instance holds no snapshot of the board;
        // otherwise the remains could not be removed through it.
        later.discard(kBoard);
        QVERIFY(!QFileInfo::exists(dir));
    }

    void hostileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dot dot") << QStringLiteral("..");
        // Joined to the root without a check, this would lead to a folder beside it, outside the
        // place where snapshots belong.
        QTest::newRow("climbing") << QStringLiteral("../escape");
        QTest::newRow("separator") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        // Lies inside the temporary folder, so that a wrong write would stay within reach of the
        // check and of the cleanup.
        QTest::newRow("absolute") << tmp.filePath(QStringLiteral("abs"));
        // Folders moved aside use this form of name. Were it accepted for a board, discarding that
        // board would delete the data set aside.
        QTest::newRow("set-aside name") << kBoard + QStringLiteral(".unreadable");
        QTest::newRow("blank") << QStringLiteral("A B");
        // Common file systems allow about 255 bytes for one name, so 300 characters could not
        // become a folder.
        QTest::newRow("too long") << QString(300, QLatin1Char('A'));
        // In a regular expression a plain $ also matches before a final line feed, so a check
        // built that way would let this name through.
        QTest::newRow("trailing line feed") << kBoard + QLatin1Char('\n');
    }

    void hostileNames()
    {
        QFETCH(QString, name);
        const QString parent = QFileInfo(root).path();
        QVERIFY(QDir().mkpath(parent));
        // Stands in the folder above the root, which is what ".." leads to. A discard that
        // followed that name would take this file with it.
        writeFile(parent + QStringLiteral("/sentinel"), "keep");

        ConfigMigration m;
        m.setRootDir(root);
        const QRegularExpression unsafe(QStringLiteral("not a safe folder name"));
        // Announced once for each of the two saving calls, as each one has to warn for itself.
        QTest::ignoreMessage(QtWarningMsg, unsafe);
        m.snapshotConfigs(name, &smallMc, &smallApp, false);
        // Still offered while the program runs, as a snapshot that could not be
        // saved is.
        QVERIFY(m.hasSnapshot(name));
        QTest::ignoreMessage(QtWarningMsg, unsafe);
        const QMap<int, qint32> eeprom{{1, 1}};
        m.snapshotScript(name, "code", &eeprom);
        m.discard(name);
        QVERIFY(!m.hasSnapshot(name));

        // The sentinel must be the only entry, so not even the root folder may have been created
        // for a refused name.
        QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("sentinel")});
        QCOMPARE(readFile(parent + QStringLiteral("/sentinel")), QByteArray("keep"));
        QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("abs"))));

        // A name from outside never reaches the disk on load either.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/") + kBoard + QStringLiteral(".unreadable")));
        ConfigMigration later;
        later.setRootDir(root);
        QVERIFY(!later.hasSnapshot(name));
        later.discard(name);
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/") + kBoard + QStringLiteral(".unreadable")));
        QVERIFY(QFileInfo::exists(parent + QStringLiteral("/sentinel")));
    }

    void eepromFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Holds slot and value in turn: {3, -7} stands for value -7 in slot 3, and an empty list
        // for no settings.
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("blank and junk lines") << QByteArray("3 -7\n\nx\n") << QList<int>{3, -7};
        // Two fields make a line count even if they are no numbers. A failed conversion gives 0,
        // so "a b" becomes value 0 in slot 0, while the single field "x" in the row above is
        // skipped.
        QTest::newRow("letters") << QByteArray("a b\n") << QList<int>{0, 0};
        QTest::newRow("later line wins") << QByteArray("1 2\n1 5") << QList<int>{1, 5};
        // The slot overflows int and converts to 0, so the value 4 ends up in slot 0.
        QTest::newRow("slot beyond int") << QByteArray("99999999999 4\n") << QList<int>{0, 4};
        // Two blanks in a row give three fields, the middle one empty, and the line is skipped.
        QTest::newRow("double blank") << QByteArray("1  2\n") << QList<int>{};
        QTest::newRow("empty file") << QByteArray() << QList<int>{};
    }

    void eepromFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, expected);
        ConfigMigration m;
        m.setRootDir(root);
        m.snapshotConfigs(kBoard, &smallMc, &smallApp, false);
        // Passing nullptr means that no settings were taken. The file is then written by hand, so
        // that the text in it is exactly that of the row.
        m.snapshotScript(kBoard, "code", nullptr);
        writeFile(root + QLatin1Char('/') + kBoard + QStringLiteral("/eeprom.txt"), text);

        ConfigMigration later;
        later.setRootDir(root);
        QByteArray script;
        QMap<int, qint32> eeprom;
        bool hasEeprom = false;
        QVERIFY(later.storedScript(kBoard, script, eeprom, hasEeprom));
        // The flag follows the existence of the file, not its content: it is true for an empty
        // file too. This keeps "settings were read and there were none" apart from "no settings
        // were taken".
        QVERIFY(hasEeprom);
        QMap<int, qint32> want;
        // Steps through pairs; the test on i + 1 ends the loop at once for an empty list and would
        // ignore an odd last entry.
        for (int i = 0; i + 1 < expected.size(); i += 2) {
            want.insert(expected.at(i), expected.at(i + 1));
        }
        QCOMPARE(eeprom, want);
    }

    void scriptRules()
    {
        ConfigMigration m;
        m.setRootDir(root);
        const QMap<int, qint32> eeprom{{4, 4}};

        // Nothing to add the script to: no file is written.
        m.snapshotScript(kBoard, "code", &eeprom);
        QVERIFY(!QFileInfo::exists(root));

        // Settings without a script restore nothing.
        m.snapshotConfigs(kBoard, &smallMc, &smallApp, false);
        // An empty script counts as none, even with settings at hand, so storedScript refuses and
        // leaves its output untouched.
        m.snapshotScript(kBoard, QByteArray(), &eeprom);
        QByteArray script("untouched");
        QMap<int, qint32> readEeprom;
        bool hasEeprom = false;
        QVERIFY(!m.storedScript(kBoard, script, readEeprom, hasEeprom));
        QCOMPARE(script, QByteArray("untouched"));

        // A later script without settings drops the earlier settings on disk
        // as well as in memory.
        m.snapshotScript(kBoard, "code", &eeprom);
        // If only the new script were written, the earlier eeprom.txt would stay behind and a
        // later run would pair "code 2" with settings that do not belong to it.
        m.snapshotScript(kBoard, "code 2", nullptr);
        QVERIFY(m.storedScript(kBoard, script, readEeprom, hasEeprom));
        QVERIFY(!hasEeprom);
        ConfigMigration later;
        later.setRootDir(root);
        QVERIFY(later.storedScript(kBoard, script, readEeprom, hasEeprom));
        QCOMPARE(script, QByteArray("code 2"));
        QVERIFY(!hasEeprom);
        QVERIFY(readEeprom.isEmpty());

        // Taking the snapshot again forgets the script.
        m.snapshotConfigs(kBoard, &smallMc, &smallApp, false);
        // A new instance is needed here as well, since an old script file left in the folder would
        // show only when loading from disk.
        ConfigMigration retaken;
        retaken.setRootDir(root);
        QVERIFY(retaken.hasSnapshot(kBoard));
        QVERIFY(!retaken.storedScript(kBoard, script, readEeprom, hasEeprom));
    }

    void saveFailure()
    {
        // The root is a file: nothing can be created below it.
        QVERIFY(QDir().mkpath(QFileInfo(root).path()));
        // A file in place of the root folder makes each attempt to save fail in the same way on
        // all platforms, without changing any access rights.
        writeFile(root, "not a folder");
        ConfigMigration m;
        m.setRootDir(root);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^ConfigMigration: could not save the snapshot to .* -- "
                                                               "it is offered only while the Tool keeps running$")));
        m.snapshotConfigs(kBoard, &smallMc, &smallApp, false);
        // A failed save costs only the copy on disk. The snapshot stays available in this
        // instance, and the script added below is kept with its settings in the same way.
        QVERIFY(m.hasSnapshot(kBoard));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^ConfigMigration: could not save the script to ")));
        const QMap<int, qint32> eeprom{{1, 1}};
        m.snapshotScript(kBoard, "code", &eeprom);
        QByteArray script;
        QMap<int, qint32> readEeprom;
        bool hasEeprom = false;
        QVERIFY(m.storedScript(kBoard, script, readEeprom, hasEeprom));
        QCOMPARE(readEeprom, eeprom);
        // The file that blocks the way must not be removed or overwritten to make room for the
        // folder.
        QCOMPARE(readFile(root), QByteArray("not a folder"));
    }

    // Snapshot of the older firmware, current configurations of the new one:
    // a renamed, a retyped, an added and a changed parameter.
    void diffAcrossFirmware()
    {
        ConfigParams oldMc;
        ConfigParams oldApp;
        ConfigParams mc;
        ConfigParams app;
        QVERIFY(loadSet(oldMc, QStringLiteral("6.06"), QStringLiteral("mcconf")));
        QVERIFY(loadSet(oldApp, QStringLiteral("6.06"), QStringLiteral("appconf")));
        QVERIFY(loadSet(mc, QStringLiteral("fernwick"), QStringLiteral("mcconf")));
        QVERIFY(loadSet(app, QStringLiteral("fernwick"), QStringLiteral("appconf")));
        // The two versions may come with different default values. Aligning them first leaves only
        // the differences made below and those of the definitions themselves; it has to happen
        // before the edits, which it would undo.
        alignValues(mc, oldMc);
        alignValues(app, oldApp);
        oldMc.updateParamDouble(QStringLiteral("foc_f_sw"), 25000.0);
        // alignValues can't match foc_f_sw with foc_f_zv, as it goes by name, so both get 25000 by
        // hand to make the renamed parameter equal.
        mc.updateParamDouble(QStringLiteral("foc_f_zv"), 25000.0);
        oldMc.updateParamDouble(QStringLiteral("l_temp_fet_start"), 85.0);
        // Stored as a double in the older set and as an int in the newer one. The type alone makes
        // the row a retyped one.
        mc.updateParamInt(QStringLiteral("l_temp_fet_start"), 80);
        oldMc.updateParamDouble(QStringLiteral("l_current_max"), 60.0);
        mc.updateParamDouble(QStringLiteral("l_current_max"), 50.0);

        ConfigMigration m;
        m.setRootDir(root);
        m.snapshotConfigs(kBoard, &oldMc, &oldApp, false);

        // Kept under its new name with its value: no row at all.
        const QStringList expected{QStringLiteral("changed Motor/l_current_max"),
                                   QStringLiteral("retyped Motor/l_temp_fet_start"),
                                   QStringLiteral("added App/app_adc_conf.redundant_throttle_diff")};
        QList<ConfigMigration::DiffRow> rows = m.diffConfigs(kBoard, &mc, &app);
        QCOMPARE(rowSummary(rows), expected);
        QCOMPARE(rows.at(1).before, QStringLiteral("85.0 \u00b0C"));
        QCOMPARE(rows.at(1).now, QStringLiteral("80 \u00b0C"));
        // An added parameter has no earlier value, so before is empty; for a dropped one, further
        // down, now is empty instead.
        QVERIFY(rows.at(2).before.isEmpty());
        QVERIFY(!rows.at(2).now.isEmpty());

        // A changed value under the new name is one row under that name.
        mc.updateParamDouble(QStringLiteral("foc_f_zv"), 30000.0);
        rows = m.diffConfigs(kBoard, &mc, &app);
        QCOMPARE(
            rowSummary(rows),
            QStringList({expected.at(0), expected.at(1), QStringLiteral("changed Motor/foc_f_zv"), expected.at(2)}));
        QCOMPARE(rows.at(2).before, QStringLiteral("25000 Hz"));
        QCOMPARE(rows.at(2).now, QStringLiteral("30000 Hz"));
        QCOMPARE(rows.at(2).longName, mc.getLongName(QStringLiteral("foc_f_zv")));

        // Write-back touches exactly the changed rows, the retyped one not.
        QSignalSpy changes(&mc, &ConfigParams::paramChangedDouble);
        // Two writes: l_current_max goes from 50 back to 60, and foc_f_zv from 30000 back to
        // 25000. The retyped and the added parameter are reported by the comparison but left for
        // the user to settle, so their rows remain afterwards.
        QCOMPARE(m.applyConfigs(kBoard, &mc, &app), 2);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(mc.getParamDouble(QStringLiteral("l_current_max")), 60.0);
        QCOMPARE(mc.getParamDouble(QStringLiteral("foc_f_zv")), 25000.0);
        QCOMPARE(mc.getParamInt(QStringLiteral("l_temp_fet_start")), 80);
        QCOMPARE(rowSummary(m.diffConfigs(kBoard, &mc, &app)), QStringList({expected.at(1), expected.at(2)}));

        // Going the other way the new parameter is one the old firmware lacks.
        ConfigParams newApp;
        QVERIFY(loadSet(newApp, QStringLiteral("fernwick"), QStringLiteral("appconf")));
        // Now the older set takes its values from the newer one, so that only the parameter
        // unknown to it remains as a difference.
        alignValues(oldApp, newApp);
        rows = ConfigMigration::diffParams(QStringLiteral("App"), &newApp, &oldApp);
        QCOMPARE(rowSummary(rows), QStringList{QStringLiteral("dropped App/app_adc_conf.redundant_throttle_diff")});
        // The long name must come from the snapshot side, because the current set has no such
        // parameter to ask.
        QCOMPARE(rows.first().longName, newApp.getLongName(QStringLiteral("app_adc_conf.redundant_throttle_diff")));
        QVERIFY(!rows.first().before.isEmpty());
        QVERIFY(rows.first().now.isEmpty());
        QCOMPARE(ConfigMigration::applyParams(&newApp, &oldApp), 0);
    }

    // Parameters the board does not hold never show, whatever their values.
    void outsideSerializeOrder()
    {
        ConfigParams snap;
        ConfigParams current;
        makeSet(snap, {{QStringLiteral("a"), doubleParam(1.0)}});
        makeSet(current, {{QStringLiteral("a"), doubleParam(1.0)}});
        // Added after makeSet, so these parameters are in the sets but not in their serialize
        // order. "local" differs with 1 against 2 and "other" exists on one side only, yet neither
        // may be listed or written.
        snap.addParam(QStringLiteral("local"), doubleParam(1.0));
        current.addParam(QStringLiteral("local"), doubleParam(2.0));
        current.addParam(QStringLiteral("other"), doubleParam(2.0));
        QVERIFY(ConfigMigration::diffParams(QStringLiteral("Motor"), &snap, &current).isEmpty());
        QCOMPARE(ConfigMigration::applyParams(&snap, &current), 0);
        QCOMPARE(current.getParamDouble(QStringLiteral("local")), 2.0);
    }

    void valueTolerance_data()
    {
        QTest::addColumn<ConfigParam>("saved");
        QTest::addColumn<ConfigParam>("now");
        QTest::addColumn<bool>("changed");

        const ConfigParam half = doubleParam(0.5, TX_SCALED32, 1000);
        // With a scale of 1000 one transmitted step is 1 / 1000 = 0.001. A distance of 0.0009 is
        // below it and counts as equal, while the 0.0011 of the next row is above it.
        QTest::newRow("scaled within a step") << half << doubleParam(0.5009, TX_SCALED32, 1000) << false;
        QTest::newRow("scaled beyond a step") << half << doubleParam(0.5011, TX_SCALED32, 1000) << true;
        // Against 0 a purely relative measure would call even 1e-13 a full change, so tiny
        // distances need to count as equal in absolute terms.
        QTest::newRow("float near zero") << doubleParam(1e-13) << doubleParam(0.0) << false;
        // The distance is 0.00011, about 1.1e-6 of the value, and must be seen. A large number
        // alone doesn't hide a change.
        QTest::newRow("float relative") << doubleParam(100.0) << doubleParam(100.00011) << true;
        // NaN is unequal even to itself, so a parameter holding it is reported as changed each
        // time and is also written back.
        QTest::newRow("nan") << doubleParam(std::nan("")) << doubleParam(std::nan("")) << true;
        QTest::newRow("enum") << intParam(ConfigParam::TypeEnum, 1) << intParam(ConfigParam::TypeEnum, 2) << true;
        QTest::newRow("same int") << intParam(ConfigParam::TypeInt, 5) << intParam(ConfigParam::TypeInt, 5) << false;
        ConfigParam s1;
        s1.type = ConfigParam::TypeString;
        s1.valString = QStringLiteral("Fernwick");
        ConfigParam s2 = s1;
        s2.valString = QStringLiteral("fernwick");
        // Strings are compared with regard to case, so one different letter is a change.
        QTest::newRow("string case") << s1 << s2 << true;
    }

    // Rows of kind changed are exactly what the write-back writes.
    void valueTolerance()
    {
        QFETCH(ConfigParam, saved);
        QFETCH(ConfigParam, now);
        QFETCH(bool, changed);
        ConfigParams snap;
        ConfigParams current;
        makeSet(snap, {{QStringLiteral("p"), saved}});
        makeSet(current, {{QStringLiteral("p"), now}});
        const QList<ConfigMigration::DiffRow> rows
            = ConfigMigration::diffParams(QStringLiteral("Motor"), &snap, &current);
        QCOMPARE(rows.size(), changed ? 1 : 0);
        if (changed) {
            QCOMPARE(rows.first().kind, ConfigMigration::Changed);
        }
        // Display and write-back have to use the same measure of equality. Otherwise a listed row
        // might not be written, or a value changed that was never shown.
        QCOMPARE(ConfigMigration::applyParams(&snap, &current), changed ? 1 : 0);
    }

    // Write-back goes through the update path: the count is of calls, also
    // those that the closed gate ignores.
    void applyThroughGate()
    {
        ConfigParams snap;
        ConfigParams current;
        makeSet(snap,
                {{QStringLiteral("a"), doubleParam(1.0)}, {QStringLiteral("b"), intParam(ConfigParam::TypeInt, 1)}});
        makeSet(current,
                {{QStringLiteral("a"), doubleParam(2.0)}, {QStringLiteral("b"), intParam(ConfigParam::TypeInt, 2)}});
        current.setUpdatesEnabled(false);
        // Both calls are counted although the values stay as they are, so the number tells how
        // many updates were tried, not how many took effect.
        QCOMPARE(ConfigMigration::applyParams(&snap, &current), 2);
        QCOMPARE(current.getParamDouble(QStringLiteral("a")), 2.0);
    }

    void rowToVariantMap_data()
    {
        // The kind is carried as an int and turned back into the enum in the test. The words are
        // part of the interface: rowSummary builds its texts from them too.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("changed") << int(ConfigMigration::Changed) << QStringLiteral("changed");
        QTest::newRow("added") << int(ConfigMigration::Added) << QStringLiteral("added");
        QTest::newRow("dropped") << int(ConfigMigration::Dropped) << QStringLiteral("dropped");
        QTest::newRow("retyped") << int(ConfigMigration::Retyped) << QStringLiteral("retyped");
    }

    void rowToVariantMap()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // The braces fill config, name, longName, before, now and kind in this order. The first
        // five are all strings, so a swapped pair would compile and show up only in the comparison
        // with the map.
        const ConfigMigration::DiffRow row{QStringLiteral("App"), QStringLiteral("n"), QStringLiteral("Long"),
                                           QStringLiteral("1"),   QStringLiteral("2"), ConfigMigration::DiffKind(kind)};
        const QVariantMap map{
            {QStringLiteral("config"), QStringLiteral("App")},    {QStringLiteral("name"), QStringLiteral("n")},
            {QStringLiteral("longName"), QStringLiteral("Long")}, {QStringLiteral("before"), QStringLiteral("1")},
            {QStringLiteral("now"), QStringLiteral("2")},         {QStringLiteral("kind"), text}};
        QCOMPARE(ConfigMigration::rowToVariantMap(row), map);
    }

    void paramValueText_data()
    {
        QTest::addColumn<ConfigParam>("param");
        QTest::addColumn<QString>("text");

        // Each row stores a copy of p, so p can be changed and used again for the next row.
        // Settings not changed in between carry over.
        ConfigParam p = intParam(ConfigParam::TypeEnum, 7);
        p.enumNames = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        // There are names for the indexes 0 to 2 only. Beyond them, and below 0, the plain number
        // is shown instead of reading outside the list.
        QTest::newRow("enum outside names") << p << QStringLiteral("7");
        p.valInt = 2;
        QTest::newRow("enum name") << p << QStringLiteral("C");
        p.valInt = -1;
        QTest::newRow("enum negative") << p << QStringLiteral("-1");
        // The value is shown as an unsigned 32-bit number, so -1 appears with all bits set and not
        // with a minus sign.
        QTest::newRow("bitfield all bits") << intParam(ConfigParam::TypeBitfield, -1) << QStringLiteral("0xffffffff");
        QTest::newRow("bitfield") << intParam(ConfigParam::TypeBitfield, 0x2a) << QStringLiteral("0x2a");
        // Any value other than 0 reads as on, not just 1.
        QTest::newRow("bool on") << intParam(ConfigParam::TypeBool, 2) << QStringLiteral("on");
        QTest::newRow("bool off") << intParam(ConfigParam::TypeBool, 0) << QStringLiteral("off");

        p = doubleParam(0.25);
        p.editAsPercentage = true;
        p.editorScale = 1.0;
        p.editorDecimalsDouble = 2;
        p.suffix.clear();
        // 0.25 is multiplied by 100 and shown with two decimals; the percent sign comes from the
        // percentage setting, as the suffix is empty.
        QTest::newRow("percentage") << p << QStringLiteral("25.00 %");
        p = doubleParam(1.5);
        p.editorScale = 1000.0;
        p.editorDecimalsDouble = 1;
        p.suffix = QStringLiteral(" mA");
        // 1.5 * 1000 gives 1500, shown with one decimal. The suffix brings its own leading blank,
        // so none is added.
        QTest::newRow("scaled with unit") << p << QStringLiteral("1500.0 mA");
        p.editorDecimalsDouble = -3;
        // A negative number of decimals is treated as 0.
        QTest::newRow("negative decimals") << p << QStringLiteral("1500 mA");
        // The same stored-to-shown rule as the editors: a scale that cannot
        // be one shows the stored value, never 0 for everything.
        p.editorDecimalsDouble = 2;
        p.editorScale = 0.0;
        QTest::newRow("scale 0 reads as 1") << p << QStringLiteral("1.50 mA");
        p.editorScale = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("scale nan reads as 1") << p << QStringLiteral("1.50 mA");
        p.editorScale = -2.0;
        // Only scales that can't be used are replaced by 1. A negative one is applied as it is:
        // 1.5 * -2 = -3.
        QTest::newRow("negative scale") << p << QStringLiteral("-3.00 mA");

        p = intParam(ConfigParam::TypeInt, -40);
        p.suffix = QStringLiteral(" \u00b0C");
        p.editorScale = 10.0;
        p.editAsPercentage = true;
        // The scale of 10 and the percentage setting apply to doubles alone. The int stays at -40
        // and takes only its suffix.
        QTest::newRow("int ignores scale") << p << QStringLiteral("-40 \u00b0C");

        ConfigParam s;
        s.type = ConfigParam::TypeString;
        // The outer blanks must be kept, since the text of a string parameter is its value without
        // trimming.
        s.valString = QStringLiteral(" as it is ");
        QTest::newRow("string") << s << QStringLiteral(" as it is ");
    }

    void paramValueText()
    {
        QFETCH(ConfigParam, param);
        QFETCH(QString, text);
        QCOMPARE(ConfigMigration::paramValueText(param), text);
    }

    void changedParams()
    {
        ConfigParams before;
        ConfigParams after;
        makeSet(before,
                {{QStringLiteral("same"), doubleParam(1.0)},
                 {QStringLiteral("value"), doubleParam(1.0)},
                 {QStringLiteral("retyped"), doubleParam(1.0)},
                 {QStringLiteral("gone"), doubleParam(1.0)},
                 {QStringLiteral("foc_offsets_voltage_undriven__0"), doubleParam(1.0)},
                 {QStringLiteral("foc_offsets_current__1"), doubleParam(1.0)}});
        makeSet(after,
                {{QStringLiteral("same"), doubleParam(1.0)},
                 {QStringLiteral("value"), doubleParam(2.0)},
                 {QStringLiteral("retyped"), intParam(ConfigParam::TypeInt, 1)},
                 {QStringLiteral("new"), doubleParam(1.0)},
                 {QStringLiteral("foc_offsets_voltage_undriven__0"), doubleParam(9.0)},
                 {QStringLiteral("foc_offsets_current__1"), doubleParam(9.0)}});
        // Deliberately ordered unlike both sets: the result has to follow this list and not the
        // serialize order of either set.
        const QStringList names{QStringLiteral("new"),
                                QStringLiteral("same"),
                                QStringLiteral("foc_offsets_voltage_undriven__0"),
                                QStringLiteral("value"),
                                QStringLiteral("foc_offsets_current__1"),
                                QStringLiteral("retyped"),
                                QStringLiteral("gone")};
        // "new" and "gone" each exist in one set only and count as changed. Both foc_offsets names
        // are left out although they go from 1 to 9, so a difference in them is not reported.
        const QStringList listed{QStringLiteral("new"), QStringLiteral("value"), QStringLiteral("retyped"),
                                 QStringLiteral("gone")};
        QCOMPARE(ConfigMigration::changedParams(names, &before, &after), listed);
    }
};

// Supplies a main with a QCoreApplication, so the tests run without a display. The include after
// it is needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConfigMigration)
#include "tst_configmigration.moc"
