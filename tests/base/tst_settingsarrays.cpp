/*
 * Writes small INI files by hand, opens them with QSettings and checks the count that
 * SettingsArrays::beginRead returns for the array "a". Each expected count is the smaller of the
 * announced size and the entries present, and never below zero.
 */
#include "settingsarrays.h"

#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// Array sizes read from a settings file are held to the entries it holds.
class TestSettingsArrays : public QObject
{
    Q_OBJECT

private slots:
    void sizeBoundedByEntries_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("expected");

        QTest::newRow("as written") << QByteArray("[a]\n1\\k=x\n2\\k=y\n3\\k=z\nsize=3\n") << 3;
        // One entry against two billion announced gives 1, so a loop over the result stays as
        // short as the file.
        QTest::newRow("announces more") << QByteArray("[a]\n1\\k=x\nsize=2000000000\n") << 1;
        QTest::newRow("announces fewer") << QByteArray("[a]\n1\\k=x\n2\\k=y\nsize=1\n") << 1;
        QTest::newRow("negative") << QByteArray("[a]\n1\\k=x\nsize=-7\n") << 0;
        QTest::newRow("not a number") << QByteArray("[a]\n1\\k=x\nsize=many\n") << 0;
        QTest::newRow("no entries") << QByteArray("[a]\nsize=5\n") << 0;
        // The entry and its size belong to group b, so array a has neither and counts 0.
        QTest::newRow("no array") << QByteArray("[b]\n1\\k=x\nsize=1\n") << 0;
    }

    void sizeBoundedByEntries()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, expected);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        // Closing flushes the text to disk before QSettings opens the same path.
        out.close();

        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(SettingsArrays::beginRead(settings, QStringLiteral("a")), expected);
        settings.endArray();
        // The array is closed again as with beginReadArray.
        QVERIFY(settings.group().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettingsArrays)
#include "tst_settingsarrays.moc"
