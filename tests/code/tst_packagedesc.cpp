/*
 * Checks two uses of a package's QML description: building a package file from it, and asking its
 * isCompatible function whether the package suits a board. The build tests write descriptions and
 * their inputs into one shared temporary folder and run createPackageFromDescription on them. The
 * compatibility tests go through CodeLoader or use CompatCheck directly, which answers from a
 * separate process started from the program set in initTestCase. Two values matter there: the
 * answer itself, and a flag telling whether the function really ran. A package can be shown
 * although its check failed, so tests often need both.
 */
#include "codeloader.h"
#include "compatcheck.h"
#include "httptestserver.h"
#include "kelbtestenv.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtTest/QtTest>

namespace {

// False when the file cannot be opened or takes fewer bytes than given. Opening for writing
// empties an existing file, so tests can reuse a name.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A script container: body length, CRC (unchecked), header word, body.
QByteArray luaContainer(quint32 lengthField, int bodySize, bool lua = true)
{
    // The length field is separate from the real body size so that a test can make them disagree.
    // luaContainer(100, 112) gives 4 + 2 + 2 + 112 = 120 bytes whose header claims a body of 100.
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(lengthField, out.data());
    out += QByteArray(2, '\0');
    // The second byte of the header word tells the script kind: 1 for Lua, 0 for LispBM.
    out += QByteArray(1, '\0') + QByteArray(1, lua ? '\1' : '\0');
    out += QByteArray(bodySize, 'b');
    return out;
}

// Fills in only the name and the description text, which is what the compatibility questions are
// asked with.
KelbPackage described(const QString &qml)
{
    KelbPackage pkg;
    pkg.name = QStringLiteral("Pkg");
    pkg.pkgDescQml = qml;
    return pkg;
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, so moving one changes what
// has already happened in the process when it runs.
class TestPackageDesc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // First, so that no description build has loaded Qt's modules for it.
    void compatAnswers_data();
    void compatAnswers();
    void buildFromDescription();
    void buildFailures_data();
    void buildFailures();
    void scriptSizeReport();
    void compatIsolation();
    void compatKeepsOneEngine();
    void compatProcessKilledAndRestarted();

private:
    std::unique_ptr<QTemporaryDir> mSettings;
    // Shared by all tests in this class. The inputs written in initTestCase stay there for later
    // tests, so a new test should not reuse their names.
    QTemporaryDir mDir;
    QString file(const QString &name) const { return mDir.filePath(name); }
    // Wraps property lines in a root Item. File paths are pasted into QML string literals
    // unescaped, so they must hold no quotes or backslashes.
    QString description(const QString &props) const
    {
        return QStringLiteral("import QtQuick\nItem {\n") + props + QStringLiteral("\n}\n");
    }
};

void TestPackageDesc::initTestCase()
{
    mSettings = kelbtest::freshSettings();
    // A static setting that applies to checks made anywhere in this process, so it comes before
    // the first compatibility question.
    CompatCheck::setProgram(QStringLiteral(FW_TOOL_PATH));
    QVERIFY(writeFile(file("readme.md"), "# Title\n\nText"));
    QVERIFY(writeFile(file("main.lisp"), "(def pkg-main 1)"));
    QVERIFY(writeFile(file("ui.qml"), "import QtQuick\nItem {}"));
    QVERIFY(writeFile(file("profile.json"), "{\"a\": 1}"));
    QVERIFY(writeFile(file("array.json"), "[1, 2]"));
    // Not a real image. The build takes the bytes as they are, and the test compares them
    // unchanged.
    QVERIFY(writeFile(file("icon.png"), "png"));
}

void TestPackageDesc::buildFromDescription()
{
    CodeLoader loader;
    const QString out = file("built.kelbpkg");
    // One arg() call with six strings replaces all markers in a single pass, so a path that
    // happens to contain %2 is not replaced again.
    const QString desc = description(
        QStringLiteral("property string pkgDescriptionMd: \"%1\"\n"
                       "property string pkgLisp: \"%2\"\n"
                       "property string pkgQml: \"%3\"\n"
                       "property string pkgProfile: \"%4\"\n"
                       "property string icon: \"%5\"\n"
                       "property bool pkgQmlIsFullscreen: true\n"
                       "property string pkgOutput: \"%6\"\n"
                       "function isCompatible(fw) { return fw.hw === \"x\" }")
            .arg(file("readme.md"), file("main.lisp"), file("ui.qml"), file("profile.json"), file("icon.png"), out));
    QVERIFY(writeFile(file("desc.qml"), desc.toUtf8()));
    KelbPackage pkg;
    QVERIFY(loader.createPackageFromDescription(file("desc.qml"), &pkg, false));
    // The description sets no pkgName, so the name stays that of a default package.
    QCOMPARE(pkg.name, KelbPackage().name);
    QCOMPARE(pkg.pkgDescQml, desc);
    QCOMPARE(pkg.description_md, QStringLiteral("# Title\n\nText"));
    // The markdown text is kept as written in description_md, while description holds the HTML
    // made from it.
    QVERIFY(pkg.description.contains(QStringLiteral("<h1>")));
    QVERIFY(CodeLoader::lispGlobalNames(pkg.lispData).contains(QStringLiteral("pkg-main")));
    // The package holds the contents of the file, not the path named in the description.
    QCOMPARE(pkg.qmlFile, QStringLiteral("import QtQuick\nItem {}"));
    QVERIFY(pkg.qmlIsFullscreen);
    QCOMPARE(pkg.icon, QByteArray("png"));

    // Reads the written file back. The unpacked copy, not the one in memory, is used below, so
    // this also shows that the description survives packing.
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const KelbPackage back = CodeLoader::unpackKelbPackage(written.readAll());
    QVERIFY(back.loadOk);
    QCOMPARE(back.lispData, pkg.lispData);

    FW_RX_PARAMS rxp;
    rxp.hw = QStringLiteral("x");
    bool runOk = false;
    QVERIFY(CodeLoader::shouldShowPackageFromRxp(back, rxp, &runOk));
    QVERIFY(runOk);
    // The answer turns false while runOk stays true: the description refused the board, as opposed
    // to a check that could not run.
    rxp.hw = QStringLiteral("y");
    QVERIFY(!CodeLoader::shouldShowPackageFromRxp(back, rxp, &runOk));
    QVERIFY(runOk);
}

void TestPackageDesc::buildFailures_data()
{
    QTest::addColumn<QString>("props");
    QTest::addColumn<QString>("warning");
    // Whether the caller's package is changed although the build fails.
    QTest::addColumn<bool>("filled");

    QTest::newRow("empty name, no output") << "property string pkgName: \"\""
                                           << "No package output specified" << true;
    QTest::newRow("markdown missing") << "property string pkgDescriptionMd: \"/nonexistent/x.md\"\n"
                                         "property string pkgOutput: \"OUT\""
                                      << "Could not open markdown file /nonexistent/x.md." << true;
    // The file is valid JSON, but its top level is an array where the accepted profile.json has an
    // object.
    QTest::newRow("profile is an array") << "property string pkgProfile: \"" + file("array.json")
            + "\"\nproperty string pkgOutput: \"OUT\""
                                         << "Profile" << true;
    // The file has 120 bytes. Without the 8 bytes of length, CRC and header word, 112 are left for
    // the body, against 100 in the length field.
    QTest::newRow("lua length says 100 of 112")
        << "property string pkgLua: \"" + file("lua120.bin") + "\"\nproperty string pkgOutput: \"OUT\""
        << "pkgLua: not a script container -- the header says 100 bytes of "
           "body and the file implies 112"
        << true;
    // Length field and body agree at 4 bytes, so the script flag is the only thing left to object
    // to.
    QTest::newRow("lua flagged lispbm") << "property string pkgLua: \"" + file("lisp.bin")
            + "\"\nproperty string pkgOutput: \"OUT\""
                                        << "pkgLua: this container is flagged LispBM" << true;
    QTest::newRow("both scripts") << "property string pkgLisp: \"" + file("main.lisp")
            + "\"\nproperty string pkgLua: \"" + file("lua8.bin") + "\"\nproperty string pkgOutput: \"OUT\""
                                  << "Both pkgLisp and pkgLua are set" << true;
}

void TestPackageDesc::buildFailures()
{
    QFETCH(QString, props);
    QFETCH(QString, warning);
    QFETCH(bool, filled);
    QVERIFY(writeFile(file("lua120.bin"), luaContainer(100, 112)));
    QVERIFY(writeFile(file("lisp.bin"), luaContainer(4, 4, false)));
    QVERIFY(writeFile(file("lua8.bin"), luaContainer(0, 0)));
    const QString out = file("stale.kelbpkg");
    // A package from an earlier build lies at the output path. A failing build has to remove it,
    // or the old file could be taken for the new result.
    QVERIFY(writeFile(out, "old package"));
    // Rows name their output as OUT because the real path is only filled in here. A row without
    // OUT leaves the old file alone, so its removal is checked only when the path occurs in props.
    props.replace(QStringLiteral("OUT"), out);
    QVERIFY(writeFile(file("fail.qml"), description(props).toUtf8()));

    CodeLoader loader;
    KelbPackage pkg;
    pkg.name = QStringLiteral("untouched");
    // The text is escaped because it holds dots and other characters with a meaning in a pattern.
    // Qt Test also fails the test if an expected message never arrives, so this checks the warning
    // as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    QVERIFY(!loader.createPackageFromDescription(file("fail.qml"), &pkg, false));
    QCOMPARE(pkg.name != QStringLiteral("untouched"), filled);
    if (props.contains(out)) {
        QVERIFY(!QFileInfo::exists(out));
    }
    if (QTest::currentDataTag() == QByteArray("both scripts")) {
        // With both scripts given, the package holds the Lua one: the header word of the empty
        // container, 0 and 1, without the six bytes before it. The explicit size is needed because
        // the literal starts with a zero byte.
        QCOMPARE(pkg.lispData, QByteArray("\0\1", 2));
    }

    // A root that is no Item ends the build and leaves the package alone.
    QVERIFY(writeFile(file("obj.qml"), "import QtQml\nQtObject { property string pkgName: \"x\" }"));
    pkg.name = QStringLiteral("untouched");
    QTest::ignoreMessage(QtWarningMsg, "Loading QML package description failed");
    // A second warning is expected too, but its wording is left open.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    QVERIFY(!loader.createPackageFromDescription(file("obj.qml"), &pkg, false));
    QCOMPARE(pkg.name, QStringLiteral("untouched"));
}

// The body of 131065 bytes and the two-byte header word make the 131067 bytes found in lispData;
// the length and CRC fields are not counted.
void TestPackageDesc::scriptSizeReport()
{
    // 131067 bytes of script: written, with the STM32 note and no warning.
    QVERIFY(writeFile(file("big.bin"), luaContainer(131065, 131065)));
    const QString desc = description("property string pkgLua: \"" + file("big.bin")
                                     + "\"\nproperty string pkgOutput: \"" + file("big.kelbpkg") + "\"");
    QVERIFY(writeFile(file("big.qml"), desc.toUtf8()));
    CodeLoader loader;
    KelbPackage pkg;
    QTest::ignoreMessage(QtDebugMsg, "  Too large for an STM32 target; ESP32 only.");
    // Has to be set before the build, since it acts only on warnings that come afterwards.
    QTest::failOnWarning(QRegularExpression("Larger than any target"));
    QVERIFY(loader.createPackageFromDescription(file("big.qml"), &pkg, false));
    QCOMPARE(pkg.lispData.size(), 131067);
}

// Each row gives a description, the expected answer and the expected run flag. Descriptions that
// lack the function or throw are shown with the flag false, while those stopped or refused are
// hidden with the flag false. The memory hog row fills 64 blocks of 64 MiB, 4 GiB in all, and
// keeps them in an array so that garbage collection cannot free them.
void TestPackageDesc::compatAnswers_data()
{
    QTest::addColumn<QString>("qml");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("runOk"); // -1: left as the caller set it

    const QString item = QStringLiteral("import QtQuick\nItem { %1 }");
    QTest::newRow("no description") << QString() << true << -1;
    QTest::newRow("not an item") << "import QtQml\nQtObject { function isCompatible(f) { return false } }" << true
                                 << -1;
    QTest::newRow("no function") << item.arg(QString()) << true << 0;
    QTest::newRow("false") << item.arg("function isCompatible(f) { return false }") << false << 1;
    // The returned number counts as false, and the function still counts as having run.
    QTest::newRow("zero") << item.arg("function isCompatible(f) { return 0 }") << false << 1;
    // Calls a method and reads a property, so the board record has to arrive in the check with
    // both usable.
    QTest::newRow("reads the record") << item.arg("function isCompatible(f) { return f.hwTypeStr() !== \"\" && "
                                                  "f.hw === \"KELB BMS\" }")
                                      << true << 1;
    QTest::newRow("throws") << item.arg("function isCompatible(f) { throw new Error(\"no\") }") << true << 0;
    // Stopped at the limit, refused or ended: not compatible.
    QTest::newRow("endless") << item.arg("function isCompatible(f) { while (true) {} }") << false << 0;
    // Here the loop runs while the item is being created, before isCompatible could be called, and
    // it has to be stopped all the same.
    QTest::newRow("endless on creation") << item.arg("Component.onCompleted: { while (true) {} }\n"
                                                     "function isCompatible(f) { return true }")
                                         << false << 0;
    // This module is registered in the test process, yet the check has to refuse it.
    QTest::newRow("program's own module") << "import QtQuick\nimport Holmer.kelb.codeloader 1.0\n"
                                             "Item { function isCompatible(f) { return true } }"
                                          << false << 0;
#if !defined(__SANITIZE_ADDRESS__)
    // The check process' memory limit ends a description that takes 4 GiB.
    QTest::newRow("memory hog") << item.arg("function isCompatible(f) { var k = [];"
                                            " for (var i = 0; i < 64; i++) { var b = new ArrayBuffer(64 * 1024 * 1024);"
                                            " new Uint8Array(b).fill(1); k.push(b) } return true }")
                                << false << 0;
#endif
    QTest::newRow("folder import") << "import QtQuick\nimport \"/tmp\"\nItem { function isCompatible(f) { return "
                                      "true } }"
                                   << false << 0;
}

// Asks each question twice, first through the static function and then through the loader's
// reusable check, and expects the same answer and flag from both.
void TestPackageDesc::compatAnswers()
{
    QFETCH(QString, qml);
    QFETCH(bool, result);
    QFETCH(int, runOk);
    CodeLoader::registerQmlType();
    FW_RX_PARAMS rxp;
    rxp.hw = QStringLiteral("KELB BMS");
    for (int reuse = 0; reuse < 2; reuse++) {
        CodeLoader loader;
        // The flag starts as the opposite of a failed run, so "no function" has to turn true into
        // false. For -1 it starts false, so a call that wrongly set it to true would be noticed.
        bool ran = true;
        bool ranBefore = ran;
        if (runOk == -1) {
            ran = ranBefore = false;
        }
        const bool answer = reuse ? loader.shouldShowPackageFromRxpReuseEngine(described(qml), rxp, &ran)
                                  : CodeLoader::shouldShowPackageFromRxp(described(qml), rxp, &ran);
        QCOMPARE(answer, result);
        QCOMPARE(ran, runOk == -1 ? ranBefore : runOk == 1);
    }
}

// The description tries to reach a server of this test. It is expected to be judged not
// compatible, and no request may arrive.
void TestPackageDesc::compatIsolation()
{
    HttpTestServer server;
    QVERIFY(server.listen());
    HttpTestServer::Route route;
    route.body = "1";
    server.setRoute(QStringLiteral("/probe"), route);
    const QString qml = QStringLiteral("import QtQuick\nItem { function isCompatible(f) {"
                                       " var x = new XMLHttpRequest(); x.open(\"GET\", \"%1\"); x.send();"
                                       " return true } }")
                            .arg(server.url(QStringLiteral("/probe")).toString());
    bool ran = false;
    QVERIFY(!CodeLoader::shouldShowPackageFromRxp(described(qml), FW_RX_PARAMS(), &ran));
    // A while for a request that must not be made.
    QTest::qWait(300);
    QCOMPARE(server.totalRequests(), 0);

    // The reused engine has no context objects of the program either.
    CodeLoader loader;
    const QString reach
        = QStringLiteral("import QtQuick\nItem { function isCompatible(f) {"
                         " return typeof kelb === \"undefined\" && typeof Utility === \"undefined\" } }");
    // The answer is true only if neither name is known. The flag is checked as well, because a
    // description that throws also gives true.
    QVERIFY(loader.shouldShowPackageFromRxpReuseEngine(described(reach), FW_RX_PARAMS(), &ran));
    QVERIFY(ran);
}

void TestPackageDesc::compatKeepsOneEngine()
{
    CodeLoader loader;
    const KelbPackage pkg = described("import QtQuick\nItem { function isCompatible(f) { return true } }");
    QVERIFY(loader.shouldShowPackageFromRxpReuseEngine(pkg, FW_RX_PARAMS()));
    QVERIFY(loader.shouldShowPackageFromRxpReuseEngine(pkg, FW_RX_PARAMS()));
    // Both questions went through one CompatCheck, which is a child object of the loader and so is
    // deleted with it.
    QCOMPARE(loader.findChildren<CompatCheck *>().size(), 1);
    // Without a connection every package shows.
    QVERIFY(loader.shouldShowPackage(described("import QtQuick\nItem { function isCompatible(f) { return false } }")));
}

// An answer that outlasts the limit kills the check process; the next
// question starts a fresh one, and a kept object keeps using it.
void TestPackageDesc::compatProcessKilledAndRestarted()
{
    CompatCheck check;
    FW_RX_PARAMS rxp;
    const QString slow = QStringLiteral("import QtQuick\nItem { function isCompatible(f) {"
                                        " var t = Date.now(); while (Date.now() - t < 1500) {} return false } }");
    const QString quick = QStringLiteral("import QtQuick\nItem { function isCompatible(f) { return false } }");
    bool ran = true;
    // The description says false by design, so ran is what tells an answer from a failure.
    QVERIFY(!check.check(quick, QStringLiteral("p"), rxp, &ran));
    QVERIFY(ran);
    const qint64 first = check.processId();
    QVERIFY(first > 0);

    // The slow description needs 1500 ms, so a limit of 300 ms cuts it off. The answer is then
    // false, ran is false, a reason is kept and processId() is 0.
    check.setLimitMs(300);
    QVERIFY(!check.check(slow, QStringLiteral("p"), rxp, &ran));
    QVERIFY(!ran);
    QVERIFY(!check.lastReason().isEmpty());
    QCOMPARE(check.processId(), 0);

    // With the usual limit the same slow description finishes and counts as run. The process id
    // then stays the same, so an answer within the limit leaves the process alive for the next
    // one.
    check.setLimitMs(CompatCheck::kLimitMs);
    QVERIFY(!check.check(quick, QStringLiteral("p"), rxp, &ran));
    QVERIFY(ran);
    const qint64 second = check.processId();
    QVERIFY(second > 0 && second != first);
    QVERIFY(!check.check(slow, QStringLiteral("p"), rxp, &ran));
    QVERIFY(ran);
    QCOMPARE(check.processId(), second);

    // A program that is no check process: could not run, nothing hangs.
    CompatCheck::setProgram(QStringLiteral("/bin/true"));
    CompatCheck other;
    // This program exits at once without answering. The package is shown with ran false, unlike a
    // check stopped at its limit, which hides it.
    QVERIFY(other.check(quick, QStringLiteral("p"), rxp, &ran));
    QVERIFY(!ran);
    // The program is a static setting, so it is put back for checks made later.
    CompatCheck::setProgram(QStringLiteral(FW_TOOL_PATH));
}

QTEST_MAIN(TestPackageDesc)
#include "tst_packagedesc.moc"
