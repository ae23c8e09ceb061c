/*
 * Checks how DefinitionSets picks files and directories when built-in resources and a downloaded
 * archive overlap. initTestCase redirects the home directory, records the signatures of known sets
 * and packs copies of built-in files, with chosen modification times, into an archive. The tests
 * then run in declaration order on process-wide resource state: the first one triggers the
 * registration, the following ones look up paths, versions, signatures and whole sets with both
 * roots present, and the last one removes the archive and repeats some lookups. A new test that
 * needs the archive therefore belongs between those two.
 */
#include "configparams.h"
#include "definitionsets.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QResource>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// Definition sets by firmware version and by signature, over the sets the
// program carries and a downloaded archive built here with rcc. The archive
// is registered by the first configPath call of the process, so the suite
// builds it before anything asks for a path, and ends with it unregistered.

using Version = QPair<int, int>;
using Versions = QList<Version>;

namespace {

const QString kBuiltIn = QStringLiteral("://res/config/");
const QString kDownload = QStringLiteral("://res/config_download/");

// Loads the file directly into a ConfigParams instead of asking DefinitionSets for a path, so
// initTestCase can use it without triggering the registration. A result of 0 stands for a file
// that did not load.
quint32 signatureOf(const QString &path)
{
    ConfigParams p;
    return p.loadParamsXml(path) ? p.getSignature() : 0;
}

}

class TestDefinitionSets : public QObject
{
    Q_OBJECT

private:
    // Holds both the archive sources and the redirected application data; the directory is deleted
    // together with this object.
    QTemporaryDir mHome;
    QString mArchive;
    QString mSigSet;
    // Filled by initTestCase, which runs before the data functions, so the rows can use signatures
    // computed from the actual definitions instead of fixed numbers.
    quint32 mOwnMc = 0;
    quint32 mOwnApp = 0;
    quint32 mOldApp = 0;

    // A file of the archive: content and the modification time rcc records.
    bool addFile(const QString &root, const QString &name, const QByteArray &content, const QDateTime &time)
    {
        const QString path = root + QStringLiteral("/res/config_download/") + name;
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            return false;
        }
        QFile f(path);
        // The flush has to come before the time is set: data still buffered would be written on
        // close and would move the modification time to the present.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.flush()) {
            return false;
        }
        return f.setFileTime(time, QFileDevice::FileModificationTime);
    }

    static QByteArray builtIn(const QString &name)
    {
        QFile f(kBuiltIn + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // The application-data folder, where the archive lives, is inside
        // the temporary home.
        QVERIFY(mHome.isValid());
        // HOME must be changed before the first location is requested. The prefix check below ends
        // the setup before anything is written if the platform's location does not follow HOME.
        qputenv("HOME", QFile::encodeName(mHome.path()));
        QStandardPaths::setTestModeEnabled(true);
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(appData.startsWith(mHome.path()));
        QVERIFY(QDir().mkpath(appData));
        mArchive = appData + QStringLiteral("/res_config.rcc");

        mOwnMc = signatureOf(kBuiltIn + QStringLiteral("fernwick/parameters_mcconf.xml"));
        mOwnApp = signatureOf(kBuiltIn + QStringLiteral("fernwick/parameters_appconf.xml"));
        mOldApp = signatureOf(kBuiltIn + QStringLiteral("5.03/parameters_appconf.xml"));
        // The two app signatures must differ, or the signature lookups could not tell the own set
        // from the older one.
        QVERIFY(mOwnMc != 0 && mOwnApp != 0 && mOldApp != 0 && mOldApp != mOwnApp);

        const QString src = mHome.path() + QStringLiteral("/archive");
        // These two times decide which copy wins later: the 2001 copy is meant to be older than
        // its built-in counterpart, and the one dated a year ahead newer.
        const QDateTime old(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime future = QDateTime::currentDateTimeUtc().addYears(1);
        // A set serving two versions by name.
        const QStringList setFiles = {QStringLiteral("parameters_mcconf.xml"), QStringLiteral("parameters_appconf.xml"),
                                      QStringLiteral("info.xml")};
        for (const QString &f : setFiles) {
            // The content is that of 5.03, so this set has the same two signatures as 5.03 and
            // differs from it only by its name.
            QVERIFY(addFile(src, QStringLiteral("5.04_o_5.05/") + f, builtIn(QStringLiteral("5.03/") + f), old));
        }
        // A set with the own motor layout and an older app layout.
        mSigSet = QStringLiteral("sig-%1-%2").arg(mOwnMc).arg(mOldApp);
        QVERIFY(addFile(src, mSigSet + QStringLiteral("/parameters_mcconf.xml"),
                        builtIn(QStringLiteral("fernwick/parameters_mcconf.xml")), old));
        QVERIFY(addFile(src, mSigSet + QStringLiteral("/parameters_appconf.xml"),
                        builtIn(QStringLiteral("5.03/parameters_appconf.xml")), old));
        QVERIFY(addFile(src, mSigSet + QStringLiteral("/info.xml"), builtIn(QStringLiteral("5.03/info.xml")), old));
        // Files that exist built in as well: one older, one newer.
        QVERIFY(addFile(src, QStringLiteral("fw.xml"), builtIn(QStringLiteral("fw.xml")), old));
        QVERIFY(addFile(src, QStringLiteral("6.06/info.xml"), builtIn(QStringLiteral("6.06/info.xml")), future));

        QString qrc = QStringLiteral("<!DOCTYPE RCC><RCC version=\"1.0\"><qresource>\n");
        QDirIterator it(src + QStringLiteral("/res"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Paths are written relative to src and the qresource element has no prefix, so each
            // file appears under :/res/config_download/ once the archive is registered.
            qrc += QStringLiteral("<file>") + QDir(src).relativeFilePath(it.next()) + QStringLiteral("</file>\n");
        }
        qrc += QStringLiteral("</qresource></RCC>\n");
        QFile qrcFile(src + QStringLiteral("/archive.qrc"));
        QVERIFY(qrcFile.open(QIODevice::WriteOnly));
        qrcFile.write(qrc.toUtf8());
        // Closing writes out the buffered text before rcc, a separate process, opens the file.
        qrcFile.close();

        QProcess rcc;
        rcc.setWorkingDirectory(src);
        rcc.start(QStringLiteral(FW_RCC),
                  {QStringLiteral("--binary"), QStringLiteral("-o"), mArchive, QStringLiteral("archive.qrc")});
        // False if rcc could not be started or is still running after 60 seconds; the exit code
        // has a meaning only once the process has finished.
        QVERIFY(rcc.waitForFinished(60000));
        QVERIFY2(rcc.exitCode() == 0, rcc.readAllStandardError().constData());
        QVERIFY(QFile::exists(mArchive));
    }

    // After a full run the archive is already unregistered and this call changes nothing, so its
    // result is not checked. It matters when only some of the tests were selected.
    void cleanupTestCase() { QResource::unregisterResource(mArchive); }

    void firstCallRegistersTheArchive()
    {
        // Shows that the setup itself has not registered the archive; otherwise the call below
        // would not be the first.
        QVERIFY(!QDir(kDownload).exists());
        // The expectation must be set before the call. The test also fails if the message never
        // arrives.
        QTest::ignoreMessage(QtDebugMsg, "Loaded config resource");
        DefinitionSets::configPath(QStringLiteral("fw.xml"));
        QVERIFY(QDir(kDownload).exists());
        // Once per process: a second call does not register again.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        DefinitionSets::configPath(QStringLiteral("fw.xml"));
    }

    void archiveOverridesFileByFile_data()
    {
        QTest::addColumn<QString>("subPath");
        QTest::addColumn<QString>("expected");

        QTest::newRow("only in the archive") << "5.04_o_5.05/info.xml" << kDownload + "5.04_o_5.05/info.xml";
        QTest::newRow("only built in") << "5.03/info.xml" << kBuiltIn + "5.03/info.xml";
        QTest::newRow("built-in copy newer") << "fw.xml" << kBuiltIn + "fw.xml";
        QTest::newRow("archive copy newer") << "6.06/info.xml" << kDownload + "6.06/info.xml";
        QTest::newRow("in neither") << "nothing.xml" << kDownload + "nothing.xml";
        // Resource directories carry no time, so the archive root wins.
        QTest::newRow("roots") << "" << kDownload;
    }

    void archiveOverridesFileByFile()
    {
        QFETCH(QString, subPath);
        QFETCH(QString, expected);
        QCOMPARE(DefinitionSets::configPath(subPath), expected);
        // configPath returns a path even for a file that is in neither root, so a returned path
        // does not prove that the file exists.
        if (!subPath.startsWith(QLatin1String("nothing"))) {
            QVERIFY(QFile::exists(expected));
        }
    }

    void directoryNamesJoinBothRoots()
    {
        const QStringList names = DefinitionSets::configDirNames();
        for (const char *name : {"fernwick", "6.06", "5.03", "sig-278106833-893126013", "5.04_o_5.05"}) {
            // A count of 1 proves both that the name is present and that merging the two roots did
            // not duplicate it.
            QCOMPARE(names.count(QString::fromLatin1(name)), 1);
        }
        QVERIFY(names.contains(mSigSet));
        // Built-in first; "6.06" is in both roots and listed once.
        QVERIFY(names.indexOf(QStringLiteral("fernwick")) < names.indexOf(QStringLiteral("5.04_o_5.05")));
        // fw.xml lies directly in both roots, so its absence shows that plain files are left out.
        QVERIFY(!names.contains(QStringLiteral("fw.xml")));
    }

    void ownAndToolVersions()
    {
        QCOMPARE(DefinitionSets::toolFwVersion(), Version(7, 1));
        // The comparison depends on order: the newest version comes first and equals the tool
        // version.
        QCOMPARE(DefinitionSets::configOwnFwVersions(), Versions({{7, 1}, {7, 0}}));
    }

    void dirForFirmware_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("dir");

        QTest::newRow("7.01 own") << 7 << 1 << "fernwick";
        QTest::newRow("7.00 own") << 7 << 0 << "fernwick";
        QTest::newRow("6.06") << 6 << 6 << "6.06";
        QTest::newRow("5.03") << 5 << 3 << "5.03";
        // The directory 6.06 stands for major 6, minor 6. A minor of 60 is a different version and
        // must not match it.
        QTest::newRow("minor read as integer") << 6 << 60 << "";
        // One directory answers for both versions in its name: 5.04_o_5.05 is found for (5, 4) and
        // for (5, 5).
        QTest::newRow("joined name, first") << 5 << 4 << "5.04_o_5.05";
        QTest::newRow("joined name, second") << 5 << 5 << "5.04_o_5.05";
        QTest::newRow("unknown") << 2 << 0 << "";
    }

    void dirForFirmware()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, dir);
        QCOMPARE(DefinitionSets::configDirForFw(major, minor), dir);
    }

    void firmwareVersionsAreListedOnce()
    {
        const Versions versions = DefinitionSets::configFwVersions();
        // The list covers the cases that could be lost or doubled: two versions served by
        // fernwick, whose name holds no number, two from one joined name, and 6.06, which is
        // present in both roots.
        for (const Version &v : Versions({{7, 1}, {7, 0}, {6, 6}, {5, 3}, {5, 4}, {5, 5}})) {
            QCOMPARE(versions.count(v), 1);
        }
        // Names without a version, such as fernwick or the sig- sets, must not show up as version
        // 0.0.
        QVERIFY(!versions.contains(Version(0, 0)));
    }

    void dirForSignature_data()
    {
        // mc tells which half signature refers to: true for the motor file, false for the app
        // file. other is the signature of the opposite half, and 0 leaves that half open.
        QTest::addColumn<bool>("mc");
        QTest::addColumn<quint32>("signature");
        QTest::addColumn<quint32>("other");
        QTest::addColumn<QString>("dir");

        // "fernwick" sorts before every sig- set, so it wins when the other half is free.
        QTest::newRow("motor, any app") << true << mOwnMc << 0u << "fernwick";
        QTest::newRow("motor, own app") << true << mOwnMc << mOwnApp << "fernwick";
        QTest::newRow("motor, older app") << true << mOwnMc << mOldApp << mSigSet;
        // No set holds this pair, so the lookup settles for a match on the motor signature alone.
        QTest::newRow("motor, unknown app falls back") << true << mOwnMc << 12345u << "fernwick";
        // 5.04_o_5.05 and the set built in mSigSet carry the same app signature; the built-in 5.03
        // is expected ahead of them.
        QTest::newRow("app of 5.03, any motor") << false << mOldApp << 0u << "5.03";
        // Naming the motor half as well rules out 5.03, leaving the one set that combines both
        // signatures.
        QTest::newRow("app of 5.03, own motor") << false << mOldApp << mOwnMc << mSigSet;
        QTest::newRow("archived set by motor") << true << 278106833u << 893126013u << "sig-278106833-893126013";
        QTest::newRow("archived set by app") << false << 893126013u << 278106833u << "sig-278106833-893126013";
        QTest::newRow("unknown") << true << 12345u << 0u << "";
        // Sets whose files do not load have no signature to match.
        QTest::newRow("zero") << true << 0u << 0u << "";
    }

    void dirForSignature()
    {
        QFETCH(bool, mc);
        QFETCH(quint32, signature);
        QFETCH(quint32, other);
        QFETCH(QString, dir);
        QCOMPARE(DefinitionSets::configDirForSignature(mc, signature, other), dir);
    }

    // Everything a set name promises is there: every set found by version or
    // signature loads, and a sig- name matches its content.
    void everySetLoadsThroughTheLookup()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        for (const QString &dir : DefinitionSets::configDirNames()) {
            for (const char *file : {"/parameters_mcconf.xml", "/parameters_appconf.xml", "/info.xml"}) {
                ConfigParams p;
                // The root is chosen for each file, so one set can draw on both: 6.06 takes
                // info.xml from the archive and its two parameter files from the built-in root.
                QVERIFY2(p.loadParamsXml(DefinitionSets::configPath(dir + QLatin1String(file))),
                         qPrintable(dir + file));
            }
            if (dir.startsWith(QLatin1String("sig-"))) {
                const QStringList parts = dir.split(QLatin1Char('-'));
                // Looking up both halves must lead back to the same directory, which also means
                // that no other set is preferred for that pair.
                QCOMPARE(DefinitionSets::configDirForSignature(true, parts.at(1).toUInt(), parts.at(2).toUInt()), dir);
            }
        }
    }

    // Loading checks that the set's files are there first: a set that is not
    // whole leaves the models as they were.
    void loadingTakesWholeSetsOnly()
    {
        ConfigParams mc;
        ConfigParams app;
        ConfigParams info;
        QVERIFY(DefinitionSets::loadFw(&mc, &app, &info, 7, 1));
        QCOMPARE(mc.getSignature(), mOwnMc);
        QCOMPARE(app.getSignature(), mOwnApp);
        QVERIFY(info.hasParam(QStringLiteral("fw_version")));

        // Announces the warning of the next call and requires it to appear. The quotes around the
        // directory name are part of the text to match.
        QTest::ignoreMessage(QtWarningMsg, "Configurations not found in firmware directory \"no_such_set\"");
        QVERIFY(!DefinitionSets::loadDir(&mc, &app, &info, QStringLiteral("no_such_set")));
        QVERIFY(!DefinitionSets::loadFw(&mc, &app, &info, 2, 0));
        // A missing model makes the call fail even though the directory is complete.
        QVERIFY(!DefinitionSets::loadDir(nullptr, &app, &info, QStringLiteral("fernwick")));
        // After three refused loads the models must still hold the signatures of the 7.01 set
        // loaded at the start.
        QCOMPARE(mc.getSignature(), mOwnMc);
        QCOMPARE(app.getSignature(), mOwnApp);

        // mc already holds the expected signature, so an empty model is used to show that
        // loadLatest really fills it. Likewise, loaded starts as false so that only the call can
        // set it.
        ConfigParams fresh;
        bool loaded = false;
        QVERIFY(DefinitionSets::loadLatest(&fresh, &app, &info, &loaded));
        QVERIFY(loaded);
        QCOMPARE(fresh.getSignature(), mOwnMc);
    }

    void withoutArchiveEverythingIsBuiltIn()
    {
        // Success here also confirms that the file registered by configPath was the one at
        // mArchive.
        QVERIFY(QResource::unregisterResource(mArchive));
        QVERIFY(!QDir(kDownload).exists());
        for (const QString &sub : {QStringLiteral("fw.xml"), QStringLiteral("6.06/info.xml"),
                                   QStringLiteral("5.04_o_5.05/info.xml"), QString()}) {
            // With the archive gone, a path found in neither root now falls back to the built-in
            // root, as 5.04_o_5.05/info.xml shows. The calls do not register the archive again,
            // although its file still exists.
            QCOMPARE(DefinitionSets::configPath(sub), kBuiltIn + sub);
        }
        // Version 5.05 was served only by the archive and is no longer found, while 6.06 keeps its
        // built-in directory.
        QCOMPARE(DefinitionSets::configDirForFw(5, 5), QString());
        QCOMPARE(DefinitionSets::configDirForFw(6, 6), QStringLiteral("6.06"));
        QVERIFY(!DefinitionSets::configDirNames().contains(QStringLiteral("5.04_o_5.05")));
    }
};

QTEST_GUILESS_MAIN(TestDefinitionSets)
#include "tst_definitionsets.moc"
