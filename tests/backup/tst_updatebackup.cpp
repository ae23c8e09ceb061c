/*
 * Checks how packages are packed into one byte bundle and how update copies are written to, found
 * in and read from dated folders below the application data folder. The bundle tests go from list
 * to bytes and back, then feed damaged bytes to the parser. The folder tests write a copy, compare
 * the files on disk, and read it back through the same functions. The test-mode data folder is
 * shared state: it is chosen before anything touches the disk and removed at both ends of the run.
 */
#include "updatebackup.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// The explicit length keeps the closing zero as the eighth byte. Built from the literal alone, the
// array would end at that zero, and the package count would be looked for one byte too early.
const QByteArray kMagic("KTPKGS1\0", 8);

// A failed check here returns from this helper only. The calling test goes on, though it is
// already marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// An absent file gives a marker text, so it cannot pass for an empty one in a comparison.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}

class TestUpdateBackup : public QObject
{
    Q_OBJECT

private:
    QString backupRoot() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/update-backups");
    }

private slots:
    void initTestCase()
    {
        // Test mode has to be on before the first path is asked for, because the recursive removal
        // below would otherwise hit the user's real data folder.
        QStandardPaths::setTestModeEnabled(true);
        // Runs of other build folders share the test-mode data folder.
        QCoreApplication::setApplicationName(
            QStringLiteral("tst_updatebackup-%1").arg(QCoreApplication::applicationPid()));
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void cleanupTestCase()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void bundleRoundTrip()
    {
        SavedPackage script;
        script.settingsBase = 200;
        script.settingsCount = 8;
        // Zero bytes inside the code show that it is stored by length and does not end at the
        // first zero.
        script.code = QByteArray::fromHex("000000040102aabbccdd");
        SavedPackage named;
        named.name = QStringLiteral("balance \u00e9");
        named.version = QStringLiteral("1.2");
        // 65535 is the largest value two bytes can hold, so a settings base that was narrowed or
        // read as signed would come back different.
        named.settingsBase = 65535;
        named.code = QByteArray(3000, 'c');
        named.qml = QByteArray(17, '\0');

        const QList<SavedPackage> packages{script, named};
        const QByteArray bundle = writePackageBundle(packages);
        QVERIFY(bundle.startsWith(kMagic));
        // The count follows the eight magic bytes, so it sits at index 8 and is 2 for these two
        // packages.
        QCOMPARE(quint8(bundle.at(8)), quint8(2));

        QList<SavedPackage> back;
        QVERIFY(parsePackageBundle(bundle, back));
        QCOMPARE(back, packages);
        QVERIFY(back.first().qml.isEmpty());
        // A package without a name is listed as "script", and the names keep the order of the list
        // passed in.
        QCOMPARE(savedPackageNames({named, script}), QStringLiteral("balance \u00e9, script"));
    }

    void bundleRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");

        const QByteArray one = writePackageBundle({SavedPackage{QStringLiteral("a"), QString(), 0, 0, "x", ""}});
        QTest::newRow("empty bundle") << kMagic + QByteArray(1, '\0') << true;
        QTest::newRow("magic alone") << kMagic << false;
        // Eight bytes long like the real magic, but the last one is a letter, so comparing just
        // the seven visible characters would wrongly accept it.
        QTest::newRow("no zero after magic") << QByteArray("KTPKGS1x") + QByteArray(1, '\0') << false;
        QTest::newRow("plain script") << QByteArray("(define a 1)") << false;
        QTest::newRow("one package") << one << true;
        QTest::newRow("truncated name length") << kMagic + QByteArray::fromHex("010000") << false;
        QTest::newRow("byte after last record") << one + QByteArray(1, '\0') << false;
        // The qml is empty, so the record ends with its length field, and dropping two bytes
        // leaves that field incomplete.
        QTest::newRow("cut in the qml length") << one.left(one.size() - 2) << false;
        // The length reads as about four billion, or as -1 if taken as signed, while 64 bytes
        // follow. Either reading must end in a refusal.
        QTest::newRow("huge name length") << kMagic + QByteArray::fromHex("01ffffffff") + QByteArray(64, 'a') << false;
        // Skipping nine bytes drops the magic and the count, so a count of 2 now stands before a
        // single record.
        QTest::newRow("count beyond records") << kMagic + QByteArray::fromHex("02") + one.mid(9) << false;
        QTest::newRow("no room for the range") << kMagic + QByteArray::fromHex("01")
                + QByteArray::fromHex("00000000"
                                      "00000000"
                                      "0001") << false;
    }

    void bundleRefused()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        // The list starts with one package, so finding it empty after a refusal proves that the
        // parser cleared it.
        QList<SavedPackage> packages{SavedPackage{}};
        QCOMPARE(parsePackageBundle(data, packages), accepted);
        if (!accepted) {
            QVERIFY(packages.isEmpty());
        }
    }

    // The count is one byte: 256 packages cannot be written as a readable
    // bundle, so none is written.
    void bundleTooManyPackages()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("at most 255")));
        QVERIFY(writePackageBundle(QList<SavedPackage>(256)).isEmpty());
        QList<SavedPackage> back;
        // 255 is the largest count that fits the byte, so this side of the limit must still make
        // the round trip.
        QVERIFY(parsePackageBundle(writePackageBundle(QList<SavedPackage>(255)), back));
        QCOMPARE(back.size(), 255);
    }

    void writeAndRead()
    {
        const QMap<int, qint32> settings{{0, 5}, {3, -7}};
        const QByteArray script("(print 'hello)");
        const QString folder = writeUpdateBackup(QStringLiteral("A1B2"), script, &settings);
        QVERIFY(!folder.isEmpty());
        QVERIFY(folder.startsWith(backupRoot() + QStringLiteral("/A1B2-")));
        QVERIFY(QRegularExpression(QStringLiteral("/A1B2-\\d{8}-\\d{6}$")).match(folder).hasMatch());
        QCOMPARE(readFile(folder + QStringLiteral("/script.bin")), script);
        QCOMPARE(readFile(folder + QStringLiteral("/eeprom.txt")), QByteArray("0 5\n3 -7\n"));
        QCOMPARE(latestUpdateBackup(QStringLiteral("A1B2")), folder);

        QByteArray code;
        QMap<int, qint32> readSettings;
        bool hasSettings = false;
        QVERIFY(readUpdateBackup(folder, code, readSettings, hasSettings));
        QCOMPARE(code, script);
        QVERIFY(hasSettings);
        QCOMPARE(readSettings, settings);

        // Written again within the same second without settings, the copy
        // must not keep the earlier settings.
        const QString again = writeUpdateBackup(QStringLiteral("A1B2"), script, nullptr);
        QVERIFY(!again.isEmpty());
        QVERIFY(!QFile::exists(again + QStringLiteral("/eeprom.txt")));
        // The variables still hold the settings of the first read, so this also shows that a copy
        // without settings clears them.
        QVERIFY(readUpdateBackup(again, code, readSettings, hasSettings));
        QVERIFY(!hasSettings);
        QVERIFY(readSettings.isEmpty());

        // A copy of the same second is another copy: the first one stays
        // whole, and the newest is found first.
        const QString third = writeUpdateBackup(QStringLiteral("A1B2"), "third", nullptr);
        QVERIFY(!third.isEmpty());
        QCOMPARE(readFile(folder + QStringLiteral("/script.bin")), script);
        QCOMPARE(readFile(folder + QStringLiteral("/eeprom.txt")), QByteArray("0 5\n3 -7\n"));
        const QStringList all = updateBackups(QStringLiteral("A1B2"));
        QVERIFY(all.contains(folder) && all.contains(again) && all.contains(third));
        QCOMPARE(latestUpdateBackup(QStringLiteral("A1B2")), all.first());
        for (const QString &f : all) {
            QCOMPARE(updateBackupDamage(f), QString());
        }
    }

    void hostileNames_data()
    {
        QTest::addColumn<QString>("name");
        // The names below would leave the backup folder if joined to it unchecked, or, like the
        // star, match another board's folder if used as a search pattern.
        QTest::newRow("empty") << QString();
        QTest::newRow("dot dot") << QStringLiteral("..");
        QTest::newRow("climbing") << QStringLiteral("../../escape");
        QTest::newRow("separator") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("absolute") << QStringLiteral("/tmp/escape");
        QTest::newRow("wildcard") << QStringLiteral("*");
    }

    void hostileNames()
    {
        QFETCH(QString, name);
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir(appData).removeRecursively();
        QDir().mkpath(backupRoot());
        QDir().mkpath(backupRoot() + QStringLiteral("/OTHER-20240101-090000"));
        writeFile(backupRoot() + QStringLiteral("/OTHER-20240101-090000/script.bin"), "x");
        // Two steps up from the backup folder is the parent of the data folder, where
        // "../../escape" would land, so its listing is compared too.
        const QStringList before = QDir(QFileInfo(appData).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a safe folder name")));
        QCOMPARE(writeUpdateBackup(name, "code", nullptr), QString());
        QCOMPARE(latestUpdateBackup(name), QString());
        QCOMPARE(QDir(backupRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("OTHER-20240101-090000")});
        QCOMPARE(QDir(QFileInfo(appData).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    void latestFolder()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString nine = base.filePath(QStringLiteral("AB-20240101-090000"));
        const QString ten = base.filePath(QStringLiteral("AB-20240101-100000"));
        QVERIFY(QDir().mkpath(nine));
        QVERIFY(QDir().mkpath(ten));
        writeFile(nine + QStringLiteral("/script.bin"), "nine");
        // Another board whose name begins like this one, with a newer folder.
        QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("AB-CD-20240101-110000"))));
        writeFile(base.filePath(QStringLiteral("AB-CD-20240101-110000/script.bin")), "other");

        // The ten o'clock folder is newer but has no script file yet, so it does not count as a
        // copy.
        QCOMPARE(latestUpdateBackup(QStringLiteral("AB"), base.path()), nine);
        writeFile(ten + QStringLiteral("/script.bin"), QByteArray());
        QCOMPARE(latestUpdateBackup(QStringLiteral("AB"), base.path()), ten);
        QCOMPARE(latestUpdateBackup(QStringLiteral("AB-CD"), base.path()),
                 base.path() + QStringLiteral("/AB-CD-20240101-110000"));
        QCOMPARE(latestUpdateBackup(QStringLiteral("ZZ"), base.path()), QString());

        // The newest copy is empty: found, but it holds nothing to restore.
        QByteArray code("kept");
        QMap<int, qint32> settings{{1, 1}};
        bool hasSettings = true;
        // A failed read must leave the settings and their flag as the caller passed them in.
        QVERIFY(!readUpdateBackup(ten, code, settings, hasSettings));
        QCOMPARE(settings, (QMap<int, qint32>{{1, 1}}));
        QVERIFY(hasSettings);

        // A bad settings file gives a copy without settings, not a failed read.
        writeFile(nine + QStringLiteral("/eeprom.txt"), "1 2\n300 4\n");
        QVERIFY(readUpdateBackup(nine, code, settings, hasSettings));
        QCOMPARE(code, QByteArray("nine"));
        QVERIFY(!hasSettings);
        QVERIFY(settings.isEmpty());

        code = "kept";
        QVERIFY(!readUpdateBackup(base.filePath(QStringLiteral("missing")), code, settings, hasSettings));
        QCOMPARE(code, QByteArray("kept"));
    }
};

QTEST_GUILESS_MAIN(TestUpdateBackup)
#include "tst_updatebackup.moc"
