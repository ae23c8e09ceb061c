/*
 * Runs the built program with --buildPkg or --buildPkgFromDesc and judges it from outside: by exit
 * code, by what it writes to standard error and, for two builds, by unpacking the saved package
 * with CodeLoader. The tests write their inputs into one temporary folder, start the program
 * through run() and check the Run it returns. That folder is the program's home and working
 * directory and lasts as long as the test object, so tests and rows share it and keep apart by
 * file name.
 */
#include "codeloader.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

struct Run
{
    // No test expects -1000, so a run that never started or timed out cannot pass for the
    // program's own 0 or 1.
    int exitCode = -1000;
    QString err;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// The package tools run as the built program.
class TestPkgTools : public QObject
{
    Q_OBJECT

private slots:
    void buildPkgUpdatesPackage();
    void buildPkgErrors_data();
    void buildPkgErrors();
    void buildFromDescWithTests();
    void buildFromDescFailures_data();
    void buildFromDescFailures();
    void descriptionPrintsEscaped();

private:
    QTemporaryDir mHome;
    QString path(const QString &name) const { return mHome.filePath(name); }

    Run run(const QStringList &args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", mHome.path());
        env.insert("XDG_CONFIG_HOME", mHome.filePath("config"));
        env.insert("XDG_DATA_HOME", mHome.filePath("data"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        // Relative names in the rows, such as nope.md or missing.kelbpkg, resolve here, and the
        // expected messages quote them in that short form.
        process.setWorkingDirectory(mHome.path());
        process.start(QStringLiteral(FW_TOOL_PATH), args);
        Run r;
        // False covers both a start that failed and two minutes running out. The kill and second
        // wait end the child before QProcess is destroyed, and r goes back with its defaults.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return r;
        }
        r.exitCode = process.exitCode();
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }
};

void TestPkgTools::buildPkgUpdatesPackage()
{
    KelbPackage old;
    old.name = QStringLiteral("Kept");
    old.description = QStringLiteral("<p>kept</p>");
    old.description_md = QStringLiteral("kept");
    old.icon = "icon";
    old.iconLight = "light";
    QVERIFY(writeFile(path("p.kelbpkg"), CodeLoader::packKelbPackage(old)));
    QVERIFY(writeFile(path("l.lisp"), "(def new-code 1)"));
    QVERIFY(writeFile(path("q.qml"), "import QtQuick\nItem {}"));

    // Four fields (package, script, QML, fullscreen flag) update p.kelbpkg in place. Name,
    // descriptions and icons have no field here, so the checks below expect the old values, while
    // script, QML and flag must be the new ones.
    const Run r = run({"--buildPkg", path("p.kelbpkg") + ":" + path("l.lisp") + ":" + path("q.qml") + ":1"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains("Package Saved!"), qPrintable(r.err));
    QVERIFY(r.err.contains("Script data size    :"));
    QVERIFY(!r.err.contains("Too large"));

    QFile f(path("p.kelbpkg"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const KelbPackage pkg = CodeLoader::unpackKelbPackage(f.readAll());
    QVERIFY(pkg.loadOk);
    QCOMPARE(pkg.name, old.name);
    QCOMPARE(pkg.description, old.description);
    QCOMPARE(pkg.description_md, old.description_md);
    QCOMPARE(pkg.icon, old.icon);
    QCOMPARE(pkg.iconLight, old.iconLight);
    QVERIFY(CodeLoader::lispGlobalNames(pkg.lispData).contains("new-code"));
    QCOMPARE(pkg.qmlFile, QStringLiteral("import QtQuick\nItem {}"));
    QVERIFY(pkg.qmlIsFullscreen);

    // A script above the STM32 limit is saved with the note only.
    QVERIFY(writeFile(path("big.lisp"), "(def big 1)\n;" + QByteArray(131100, 'x')));
    // The script is 13 + 131100 = 131113 bytes, nearly all of it one Lisp comment after the
    // semicolon. The QML field is empty, and the package is the one the first run has just saved.
    const Run big = run({"--buildPkg", path("p.kelbpkg") + ":" + path("big.lisp") + "::0"});
    QCOMPARE(big.exitCode, 0);
    QVERIFY2(big.err.contains("Too large for an STM32 target; ESP32 only."), qPrintable(big.err));
    QVERIFY(!big.err.contains("this will not install"));
}

// The argument is split at colons and empty fields count: out.kelbpkg:::0::Name has six, with the
// second, third and fifth empty, and a trailing colon makes an empty sixth. Four fields ask for an
// update, six for a new package.
void TestPkgTools::buildPkgErrors_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("message");

    // Too few fields name both forms and the help.
    const QString forms = "Invalid arguments: --buildPkg takes pkgPath:lispPath:qmlPath:isFullscreen to update a "
                          "package, or pkgPath:lispPath:qmlPath:isFullscreen:optMd:optName to make one; %1 given. "
                          "Run with --help to see every option.";
    QTest::newRow("one field") << "a" << forms.arg("1 field");
    QTest::newRow("three fields") << "a:b:c" << forms.arg("3 fields");
    QTest::newRow("empty description field")
        << "out.kelbpkg:::0::Name"
        << "Could not open markdown file: the description field (optMd, the fifth) is empty. Give the Markdown file "
           "that describes the package.";
    QTest::newRow("empty name field") << "out.kelbpkg:::0:" + path("md.md") + ":"
                                      << "Not built: the package name field (optName, the sixth) is empty. Give the "
                                         "name the package is installed and listed under.";
    // Each names the file and the reason, and a missing package says what
    // the fields of an update mean and how a new one is made.
    QTest::newRow("missing package")
        << "missing.kelbpkg:::0"
        << "Could not open missing.kelbpkg for reading: it does not exist. With fewer than six fields --buildPkg "
           "updates an existing package, and an empty field keeps what that package holds; to make a new package "
           "give all six, pkgPath:lispPath:qmlPath:isFullscreen:optMd:optName.";
    QTest::newRow("missing markdown") << "out.kelbpkg:::0:nope.md:Name"
                                      << "Could not open markdown file nope.md: it does not exist.";
    QTest::newRow("missing script") << "out.kelbpkg:nope.lisp::0:" + path("md.md") + ":Name"
                                    << "Could not open LispBM file nope.lisp for reading: it does not exist.";
    // path("") is the temporary folder itself, which exists but is no file. Its name changes from
    // run to run, so only the end of the message is looked for.
    QTest::newRow("folder as qml") << "out.kelbpkg::" + path("") + ":0:" + path("md.md") + ":Name"
                                   << "for reading: it is not a regular file.";
}

void TestPkgTools::buildPkgErrors()
{
    QFETCH(QString, arg);
    QFETCH(QString, message);
    QVERIFY(writeFile(path("md.md"), "text"));
    const Run r = run({"--buildPkg", arg});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The folder is shared by the rows, so a package written by one of them would make the later
    // ones fail here too.
    QVERIFY(!QFile::exists(path("out.kelbpkg")));
}

void TestPkgTools::buildFromDescWithTests()
{
    const QString desc = QStringLiteral("import QtQuick\nItem {\n property string pkgOutput: \"%1\"\n"
                                        " function isCompatible(fw) { return fw.hw === \"x\" }\n}\n")
                             .arg(path("d.kelbpkg"));
    QVERIFY(writeFile(path("d.qml"), desc.toUtf8()));
    // Each value is split into hardware type, hardware name and firmware name. KELB BMS:x lacks
    // the third, which prints as empty, and gives true; foo:: has an empty hardware name, which is
    // not x, and gives false; kelb alone is reported as invalid. Neither the false nor the invalid
    // test makes the build fail, so the exit code stays 0.
    const Run r = run({"--buildPkgFromDesc", path("d.qml"), "--testPkgDesc", "KELB BMS:x", "--testPkgDesc", "kelb",
                       "--testPkgDesc", "foo::"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains("== Running isCompatible with testPkgDesc tests =="), qPrintable(r.err));
    QVERIFY2(r.err.contains("Invalid package test kelb"), qPrintable(r.err));
    QVERIFY(r.err.contains(QRegularExpression("\"KELB BMS:x\" => HW Type: \"[^\"]*BMS[^\"]*\" HW Name: \"x\" FW Name: "
                                              "\"\" isCompatible\\(\\) => true")));
    QVERIFY(r.err.contains("\"foo::\" => HW Type:"));
    QVERIFY(r.err.contains("HW Name: \"\" FW Name: \"\" isCompatible() => false"));
    QFile f(path("d.kelbpkg"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The description sets no name, so the package must come back with that of a default
    // KelbPackage.
    QCOMPARE(CodeLoader::unpackKelbPackage(f.readAll()).name, KelbPackage().name);
}

void TestPkgTools::buildFromDescFailures_data()
{
    QTest::addColumn<QByteArray>("desc");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("not an item") << QByteArray("import QtQml\nQtObject {}")
                                 << QStringList{"Loading QML package description failed", "Could not save package."};
    QTest::newRow("cannot run") << QByteArray("import QtQuick\nItem { property string pkgOutput: \"OUT\" }")
                                << QStringList{"Failed to run isCompatible from package"};
}

void TestPkgTools::buildFromDescFailures()
{
    QFETCH(QByteArray, desc);
    QFETCH(QStringList, messages);
    desc.replace("OUT", path("f.kelbpkg").toUtf8());
    QVERIFY(writeFile(path("f.qml"), desc));
    const Run r = run({"--buildPkgFromDesc", path("f.qml"), "--testPkgDesc", "kelb:a", "--testPkgDesc", "kelb:b"});
    QCOMPARE(r.exitCode, 1);
    for (const QString &m : messages) {
        QVERIFY2(r.err.contains(m), qPrintable(r.err));
    }
    // Two tests are asked for, yet the row with one message must print it exactly once, not once
    // per test. The row with two messages fails at loading and must not print it at all. A new row
    // has to suit this choice by list length.
    QCOMPARE(r.err.count("Failed to run isCompatible from package"), messages.size() == 1 ? 1 : 0);
}

// What a description prints with console.log, as it is built and as its
// isCompatible is tried (in the check process), reaches the terminal and the
// debug log with its control characters made harmless: an escape sequence
// there would set the terminal's title and clear its screen.
void TestPkgTools::descriptionPrintsEscaped()
{
    const QString desc = QStringLiteral("import QtQuick\nItem {\n property string pkgOutput: \"%1\"\n"
                                        " Component.onCompleted: console.log(\"built\\u001b]0;owned\\u0007\")\n"
                                        " function isCompatible(fw) { console.log(\"tried\\u001b[2J\\u009b1m\");"
                                        " return true }\n}\n")
                             .arg(path("e.kelbpkg"));
    QVERIFY(writeFile(path("e.qml"), desc.toUtf8()));
    const QString log = path("e.log");
    const Run r = run({"--debugOutFile", log, "--buildPkgFromDesc", path("e.qml"), "--testPkgDesc", "kelb:a"});
    QCOMPARE(r.exitCode, 0);
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(f.readAll());
    for (const QString &out : {r.err, logged}) {
        QVERIFY2(out.contains("built?]0;owned?"), qPrintable(out));
        QVERIFY2(out.contains("tried?[2J?1m"), qPrintable(out));
        for (const QChar c : out) {
            // Other_Control takes in U+0000 to U+001F and U+007F to U+009F, so the whole output is
            // held to this, not just the two strings above; even a carriage return would fail.
            QVERIFY2(c == '\n' || c == '\t' || c.category() != QChar::Other_Control,
                     qPrintable(QString("control character %1 passed").arg(c.unicode())));
        }
    }
}

QTEST_GUILESS_MAIN(TestPkgTools)
#include "tst_pkgtools.moc"
