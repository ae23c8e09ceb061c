// The package page offscreen: the package editor on real files in a
// temporary folder, the store lists from an archive bundle made by Qt's
// resource compiler, the installed-package panel and the install plan on the
// scripted board with its package store over loopback TCP.
#include "codeloader.h"
#include "displaypercentage.h"
#include "fakecodestore.h"
#include "fakeflash.h"
#include "httptestserver.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "ktextbrowser.h"
#include "pagekelbpackage.h"
#include "pagetheme.h"
#include "qmarkdowntextedit.h"
#include "scriptedaskuser.h"
#include "scriptpacking.h"
#include "storedimage.h"
#include "testsession.h"
#include "themecolors.h"

#include <QtCore/QProcess>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

namespace {

// Returns nothing because QVERIFY leaves the function with a plain return. A failure here marks
// the running test as failed, but the caller still goes on with its next statement.
void pkgTestWrite(const QString &path, const QByteArray &data)
{
    // The destructor closes the file when the helper returns, so the data is flushed before anyone
    // reads it back.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// A file that cannot be opened gives the same empty array as an empty file, so callers compare the
// content with something that is not empty.
QByteArray pkgTestRead(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Packs a small package in memory, in the form a package file has. Its script defines the global x
// and its description is "About " plus the name; the install plan cases depend on the first and
// the store test on the second.
QByteArray pkgTestPackage(const QString &name, const QByteArray &icon = {})
{
    KelbPackage pkg;
    pkg.name = name;
    pkg.description = QStringLiteral("About ") + name;
    pkg.lispData = QByteArray(2, '\0') + "(def x 1)";
    pkg.icon = icon;
    pkg.iconLight = icon;
    return CodeLoader::packKelbPackage(pkg);
}

// A resource bundle of the given files, as the archive download brings one.
QByteArray pkgTestBundle(const QMap<QString, QByteArray> &files)
{
    // Holds every intermediate file and is deleted on return, so the finished bundle is read into
    // memory before that.
    QTemporaryDir dir;
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">");
    int n = 0;
    // The contents are stored under plain names, f0, f1 and so on, and the alias carries the real
    // path. A key such as "kelb_packages/tools/pump.kelbpkg" therefore needs no folders on disk.
    // Each QFile is closed at the end of its round, before the compiler runs.
    for (auto it = files.cbegin(); it != files.cend(); ++it, ++n) {
        const QString local = QStringLiteral("f%1").arg(n);
        QFile f(dir.filePath(local));
        if (!f.open(QIODevice::WriteOnly)) {
            return {};
        }
        f.write(it.value());
        // The key goes into the XML unescaped, so it must not contain characters such as & or <.
        qrc += QStringLiteral("<file alias=\"%1\">%2</file>").arg(it.key(), local);
    }
    qrc += QStringLiteral("</qresource></RCC>");
    QFile q(dir.filePath(QStringLiteral("b.qrc")));
    if (!q.open(QIODevice::WriteOnly)) {
        return {};
    }
    q.write(qrc.toUtf8());
    // The object stays in scope while the compiler runs. Without closing it here, the text could
    // still sit in the write buffer when rcc reads the file.
    q.close();
    const QString out = dir.filePath(QStringLiteral("b.rcc"));
    QProcess rcc;
    rcc.start(QStringLiteral(FW_RCC_PATH), {QStringLiteral("--binary"), q.fileName(), QStringLiteral("-o"), out});
    // Also true when the program could not be started. Every failure in this helper comes back as
    // an empty array, which storeLists() checks before it uses the bundle.
    if (!rcc.waitForFinished(30000) || rcc.exitCode() != 0) {
        return {};
    }
    return pkgTestRead(out);
}

// Gives null when the page has no child of this name and type. A base class also matches, so the
// description editor can be fetched as a QPlainTextEdit.
template <typename T> T *pkgTestChild(QWidget &page, const char *name)
{
    return page.findChild<T *>(QString::fromLatin1(name));
}

QStringList pkgTestItems(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}

}

class TstPageKelbPackage : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mSettings;
    // Shared by the test functions of this class, so each of them uses its own file names.
    QTemporaryDir mDir;

private slots:
    // Runs once for the class and not before each function, so one settings folder serves the
    // whole run.
    void initTestCase() { mSettings = kelbtest::freshSettings(); }

    // Made and connected without a downloaded archive, the page shows none
    // and says nothing: the warning is for whoever asks for packages.
    void quietWithoutArchive()
    {
        // Built before the check because making a page can register an archive that is already on
        // disk. If one is registered after that, the state this test is about cannot be reached,
        // and it is skipped.
        PageKelbPackage first;
        if (CodeLoader::packageArchiveLoaded()) {
            QSKIP("an archive is registered in this process");
        }
        // Turns a matching warning into a failure until this test function ends. It is set after
        // the first page was built, so only the second page is held to it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("package archive")));
        const auto kelb = testsession::make();
        PageKelbPackage page;
        page.setKelb(kelb.get());
        QVERIFY(!CodeLoader::packageArchiveLoaded());
        // The empty store says why it is empty and what to do.
        QVERIFY(pkgTestItems(pkgTestChild<QListWidget>(page, "applicationList")).isEmpty());
        QCOMPARE(pkgTestChild<KTextBrowser>(page, "storeBrowser")->toPlainText(),
                 QStringLiteral("No package archive has been downloaded yet, so the store has nothing to list. "
                                "Press \"Update Archive\" below to download it."));
    }

    void editorSavesAndReloads()
    {
        // Exists before the page can ask anything and, being declared first, is destroyed last.
        ScriptedAskUser ask;
        const auto kelb = testsession::make();
        QSignalSpy status(kelb.get(), &BoardSession::statusMessage);
        QSignalSpy dialogs(kelb.get(), &BoardSession::messageDialog);
        const QString lisp = mDir.filePath(QStringLiteral("main.lbm"));
        const QString qml = mDir.filePath(QStringLiteral("ui.qml"));
        pkgTestWrite(lisp, "(def speed 1)\n");
        pkgTestWrite(qml, "Item {}\n");
        PageKelbPackage page;
        page.setKelb(kelb.get());
        auto *desc = pkgTestChild<QMarkdownTextEdit>(page, "descriptionEdit");
        QCOMPARE(desc->toPlainText(), QStringLiteral("Package Description"));
        pkgTestChild<QLineEdit>(page, "lispEdit")->setText(lisp);
        pkgTestChild<QLineEdit>(page, "qmlEdit")->setText(qml);
        pkgTestChild<QLineEdit>(page, "nameEdit")->setText(QStringLiteral("mypkg"));
        desc->setPlainText(QStringLiteral("# My package\nDoes things."));

        // A new output name gets the extension and is saved at once.
        ask.path = mDir.filePath(QStringLiteral("mypkg"));
        // The output field is still empty, so saving asks for a file. The scripted path has no
        // extension, and the page has to add it.
        pkgTestChild<QPushButton>(page, "saveButton")->click();
        const QString out = mDir.filePath(QStringLiteral("mypkg.kelbpkg"));
        QCOMPARE(pkgTestChild<QLineEdit>(page, "outputEdit")->text(), out);
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Package Saved"));
        // Read back through the unpacker, which shows that the written file is complete and not
        // merely present. The page source has to survive unchanged; for the script it is enough
        // that packed data is there.
        KelbPackage saved = CodeLoader::unpackKelbPackage(pkgTestRead(out));
        QVERIFY(saved.loadOk);
        QCOMPARE(saved.name, QStringLiteral("mypkg"));
        QCOMPARE(saved.description_md, QStringLiteral("# My package\nDoes things."));
        QCOMPARE(saved.qmlFile, QStringLiteral("Item {}\n"));
        QVERIFY(!saved.lispData.isEmpty());

        // A missing source stops the save before the package file is touched.
        const QByteArray before = pkgTestRead(out);
        // The output name is known by now, so this second save asks for no path and goes straight
        // to reading its sources, where the QML file is missing.
        QVERIFY(QFile::remove(qml));
        pkgTestChild<QPushButton>(page, "saveButton")->click();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.at(0).at(1).toString(), QStringLiteral("Could not open qml file for reading."));
        QCOMPARE(pkgTestRead(out), before);
        // Still the one message from the first save, so the failed one did not report success as
        // well.
        QCOMPARE(status.size(), 1);

        // Opening an existing package asks first when the description holds
        // more than 10 characters.
        desc->setPlainText(QStringLiteral("Package Description"));
        ask.path = out;
        // The text just set has 19 characters, which is over the limit of 10, so the question
        // comes. Cancel has to leave the description as it was.
        ask.answer = AskUser::Cancel;
        pkgTestChild<QPushButton>(page, "chooseOutputButton")->click();
        QCOMPARE(ask.titles().last(), QStringLiteral("Replace Content"));
        QCOMPARE(desc->toPlainText(), QStringLiteral("Package Description"));
        // Drops the recorded questions, since the one just asked would otherwise be found by the
        // filter below.
        ask.clear();
        // Exactly 10 characters, the longest text that is replaced without asking.
        desc->setPlainText(QStringLiteral("0123456789"));
        pkgTestChild<QPushButton>(page, "chooseOutputButton")->click();
        QVERIFY(ask.titles().filter(QStringLiteral("Replace Content")).isEmpty());
        QCOMPARE(desc->toPlainText(), QStringLiteral("# My package\nDoes things."));
    }

    void descriptionKinds_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("html");
        // HTML is recognised by a doctype at the very start, in upper or lower case. The second
        // row has one too, but on its second line, and counts as Markdown.
        QTest::newRow("lower-case doctype") << "<!doctype html public \"x\">\n<p>hi</p>" << true;
        QTest::newRow("doctype on line two") << "# Title\n<!DOCTYPE HTML PUBLIC" << false;
        QTest::newRow("markdown") << "**bold**" << false;
    }
    void descriptionKinds()
    {
        QFETCH(QString, description);
        QFETCH(bool, html);
        // HTML comes back unchanged and Markdown comes back converted, so comparing the result
        // with the input tells which way was taken.
        QCOMPARE(PageKelbPackage::descriptionHtml(description) == description, html);
    }

    void installedTexts()
    {
        QVariantMap pump{{"label", "Pump"}, {"version", "1.2"},   {"codeLen", 500},    {"lua", false},
                         {"hasQml", true},  {"settingsBase", 10}, {"settingsCount", 3}};
        // The settings range ends at base plus count minus one: 10 + 3 - 1 = 12. The length of 500
        // with lua false is what makes the entry say LispBM.
        QCOMPARE(PageKelbPackage::installedText(pump), QStringLiteral("Pump  (1.2, LispBM, page, settings 10-12)"));
        // Missing fields are left out, but the brackets stay, even when empty.
        QCOMPARE(PageKelbPackage::installedText({{"label", "Pump"}}), QStringLiteral("Pump  ()"));
        const QVariantMap info{{"supported", true},
                               {"max", 8},
                               {"codeFree", 102399},
                               {"packages", QVariantList{QVariantMap{}, QVariantMap{}}}};
        // The packages are only counted, so empty maps will do. Free space is rounded down: 102399
        // / 1024 is just under 100 and shows as 99.
        QCOMPARE(PageKelbPackage::installedLabel(info), QStringLiteral("2 of 8 packages, 99 kB free for code"));
    }

    void icons()
    {
        KelbPackage pkg;
        // Blanks and a line break stand before the tag, and the data must still be taken as SVG.
        // Both icon fields are set, so the result does not depend on the theme.
        pkg.icon = pkg.iconLight
            = QByteArray("  \n <svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" "
                         "height=\"10\" fill=\"#ff0000\"/></svg>");
        const QIcon svg = PageKelbPackage::packageIcon(pkg);
        const QImage drawn = svg.pixmap(192, 192).toImage();
        // The picture is 10 units wide but has to be drawn at the full 192 pixels. The pixel in
        // the middle shows that the red rectangle was really painted.
        QCOMPARE(drawn.size(), QSize(192, 192));
        QCOMPARE(QColor(drawn.pixel(96, 96)), QColor(Qt::red));

        // Data that is no picture has to give the stock package icon, compared pixel for pixel at
        // the same size.
        pkg.icon = pkg.iconLight = QByteArray("garbage");
        const QImage fallback = PageKelbPackage::packageIcon(pkg).pixmap(48, 48).toImage();
        const QImage expected
            = QIcon(ThemeColors::getIcon(QStringLiteral("icons/Package-96.png"))).pixmap(48, 48).toImage();
        QCOMPARE(fallback, expected);
    }

    void storeLists()
    {
        // The folder decides the list: packages under tools go to the applications and the one
        // under lib_math goes to the libraries. "Lisp" occurs in one name of each kind, so a
        // single filter can be checked on both lists.
        const QByteArray rcc = pkgTestBundle({{"kelb_packages/tools/lisp.kelbpkg", pkgTestPackage("Lisp Tools")},
                                              {"kelb_packages/tools/pump.kelbpkg", pkgTestPackage("Pump")},
                                              {"kelb_packages/lib_math/m.kelbpkg", pkgTestPackage("Math Lisp")}});
        QVERIFY(!rcc.isEmpty());
        // The archive's folder may not exist yet, and the helper creates only the file.
        QDir().mkpath(QFileInfo(CodeLoader::packageArchivePath()).absolutePath());
        pkgTestWrite(CodeLoader::packageArchivePath(), rcc);
        QVERIFY(CodeLoader::loadPackageArchiveResource());

        // Made after the archive is registered, so the page finds the packages as soon as it fills
        // its lists.
        const auto kelb = testsession::make();
        PageKelbPackage page;
        page.setKelb(kelb.get());
        QSignalSpy dialogs(kelb.get(), &BoardSession::messageDialog);
        auto *apps = pkgTestChild<QListWidget>(page, "applicationList");
        auto *libs = pkgTestChild<QListWidget>(page, "libraryList");
        QCOMPARE(pkgTestItems(apps), (QStringList{QStringLiteral("Lisp Tools"), QStringLiteral("Pump")}));
        // Upper case on purpose: the filter ignores case and acts on both lists at once.
        pkgTestChild<QLineEdit>(page, "filterEdit")->setText(QStringLiteral("LISP"));
        QCOMPARE(pkgTestItems(apps), QStringList{QStringLiteral("Lisp Tools")});
        QCOMPARE(pkgTestItems(libs), QStringList{QStringLiteral("Math Lisp")});
        pkgTestChild<QLineEdit>(page, "filterEdit")->setText(QStringLiteral("zz"));
        QCOMPARE(pkgTestChild<KTextBrowser>(page, "storeBrowser")->toPlainText(),
                 QStringLiteral("No package name contains \"zz\"."));
        pkgTestChild<QLineEdit>(page, "filterEdit")->setText(QStringLiteral("LISP"));

        auto *install = pkgTestChild<QPushButton>(page, "installButton");
        // A library can be looked at but not installed on its own, so the button is off and its
        // tooltip gives the reason.
        libs->setCurrentRow(0);
        QVERIFY(!install->isEnabled());
        QVERIFY(install->toolTip().startsWith(QStringLiteral("This is a library")));
        apps->setCurrentRow(0);
        QVERIFY(install->isEnabled());
        // The two lists share one selection. Choosing an application clears the library chosen
        // before, so it stays clear which package the button would install.
        QVERIFY(libs->currentItem() == nullptr);
        QVERIFY(pkgTestChild<KTextBrowser>(page, "storeBrowser")
                    ->toPlainText()
                    .contains(QStringLiteral("About Lisp Tools")));
        // Rebuilt lists select nothing.
        pkgTestChild<QLineEdit>(page, "filterEdit")->setText(QString());
        // The description of the package chosen before must not stay behind when no row is
        // selected any more.
        QVERIFY(pkgTestChild<KTextBrowser>(page, "storeBrowser")->toPlainText().isEmpty());
        QVERIFY(dialogs.isEmpty());
    }

    void installOnTheBoard()
    {
        FakeBoard board;
        // The flash and the code store attach to the board by its address. They are declared after
        // it, so they are destroyed before it.
        FakeFlash flash{&board};
        FakeCodeStore store{&board};
        flash.setUuid(QByteArray());
        QVERIFY(board.listen());
        const auto kelb = testsession::make();
        testsession::connectTcp(kelb.get(), board.port());
        // The session connects in the background. The page is set up only once the board's
        // firmware answer is in.
        QTRY_VERIFY_WITH_TIMEOUT(kelb->fwRx(), 5000);
        ScriptedAskUser ask;
        PageKelbPackage page;
        page.setKelb(kelb.get());
        QSignalSpy status(kelb.get(), &BoardSession::statusMessage);

        // Packed and unpacked again, so the page gets the package in the state in which a file
        // would deliver it.
        KelbPackage pkg = CodeLoader::unpackKelbPackage(pkgTestPackage(QStringLiteral("Pump")));
        QVERIFY(pkg.loadOk);
        // Cancelled before anything was written.
        connect(
            page.loader(), &CodeLoader::pkgInstallCancelable, &page,
            [&page](bool can) {
                // Runs inside installPackage(), at the moment the loader says that cancelling is
                // possible. The connection is single-shot and gone after this first signal, so the
                // second installation below runs through.
                if (can) {
                    page.loader()->abortDownloadUpload();
                }
            },
            Qt::SingleShotConnection);
        QVERIFY(!page.installPackage(pkg));
        QVERIFY(status.size() >= 1);
        QCOMPARE(status.last().at(0).toString(),
                 QStringLiteral("Installation cancelled, nothing was written to the board."));
        // Read from the simulated code area itself, so the message is checked against what the
        // board really holds.
        QVERIFY(FakeCodeStore::packagesIn(store.codeArea()).isEmpty());

        // The same package object again: a cancelled attempt must leave both it and the loader
        // usable.
        QVERIFY(page.installPackage(pkg));
        auto *installed = pkgTestChild<QListWidget>(page, "installedList");
        QCOMPARE(installed->count(), 1);
        QVERIFY(installed->item(0)->text().startsWith(QStringLiteral("Pump  (")));
        QVERIFY(pkgTestChild<QLabel>(page, "installedLabel")->text().startsWith(QStringLiteral("1 of 8 packages")));

        // Removing asks; No keeps it.
        installed->setCurrentRow(0);
        // The row was selected first because removing acts on the current row of the list.
        ask.answer = AskUser::No;
        pkgTestChild<QPushButton>(page, "removeInstalledButton")->click();
        QCOMPARE(ask.titles().last(), QStringLiteral("Remove Package"));
        QCOMPARE(installed->count(), 1);
        ask.answer = AskUser::Yes;
        pkgTestChild<QPushButton>(page, "removeInstalledButton")->click();
        // The list empties within the click, so the removal and the new reading of the board are
        // done when it returns.
        QCOMPARE(installed->count(), 0);

        // Uninstall Current asks before it erases anything.
        ask.answer = AskUser::No;
        // The installation and the removal above may have sent erase commands too. Only those sent
        // from here on count.
        board.clearReceived();
        pkgTestChild<QPushButton>(page, "uninstallButton")->click();
        QCOMPARE(board.receivedCount(COMM_LISP_ERASE_CODE), 0);
    }

    // A package that counts as not compatible for a reason of the check's
    // own says that reason in the question before it is installed.
    void incompatiblePackageSaysWhy()
    {
        FakeBoard board;
        FakeFlash flash{&board};
        FakeCodeStore store{&board};
        QVERIFY(board.listen());
        const auto kelb = testsession::make();
        testsession::connectTcp(kelb.get(), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(kelb->fwRx(), 5000);
        ScriptedAskUser ask;
        ask.answer = AskUser::Cancel;
        PageKelbPackage page;
        page.setKelb(kelb.get());

        KelbPackage pkg;
        pkg.name = QStringLiteral("Sneaky");
        pkg.lispData = QByteArray(2, '\0') + "(def x 1)";
        // The check itself answers true, so the package would count as compatible by its own word.
        // It is the import that turns it down, which is why the question has to name the module.
        pkg.pkgDescQml = QStringLiteral("import QtQuick\nimport Fernwick.Secrets 1.0\nItem { function isCompatible(p) "
                                        "{ return true } }\n");
        const QString path = mDir.filePath(QStringLiteral("sneaky.kelbpkg"));
        pkgTestWrite(path, CodeLoader::packKelbPackage(pkg));
        pkgTestChild<QLineEdit>(page, "loadEdit")->setText(path);
        // Calls the slot by name, and the result is false when there is no such slot. The page
        // lives in this thread, so the call is direct and the question has been answered when it
        // returns.
        QVERIFY(QMetaObject::invokeMethod(&page, "on_writeButton_clicked"));
        QCOMPARE(ask.titles().last(), QStringLiteral("Incompatible Package"));
        QCOMPARE(ask.texts().last(),
                 QStringLiteral("The selected package counts as not compatible with the connected device: its check "
                                "imports Fernwick.Secrets, which a check may not use. Do you want to install it "
                                "anyway?"));
        // The scripted answer was Cancel, so the code area has to be empty still.
        QVERIFY(FakeCodeStore::packagesIn(store.codeArea()).isEmpty());
        // A package that said so itself keeps the plain question.
        QCOMPARE(PageKelbPackage::incompatibleQuestion(QString()),
                 QStringLiteral("The selected package reports that it is not compatible with the connected device. "
                                "Do you want to install it anyway?"));
    }

    // Every branch of the install plan, on the board state that leads to it,
    // answered through the seam; what the board holds afterwards.
    void installPlanBranches_data()
    {
        QTest::addColumn<QByteArray>("legacy"); // a script from before package lists
        QTest::addColumn<int>("maxPackages");
        QTest::addColumn<bool>("storeEnabled");
        QTest::addColumn<bool>("clashFirst"); // a package defining the same global is there first
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("asked"); // part of the question's text; empty: nothing asked
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QStringList>("after");
        // Each fragment occurs in only one kind of question, so finding it shows which branch was
        // taken and not only that something was asked.
        const QString replace = QStringLiteral("Replace that script with Pump?");
        const QString beside = QStringLiteral("installed before it could hold several packages");
        const QString alone = QStringLiteral("Erase everything installed and install it alone?");
        // Defines x, the same global as the package built by pkgTestPackage(), whereas the next
        // script defines a different name. That single difference separates the clash rows from
        // the others.
        const QByteArray clash("(def x 2)");
        const QByteArray other("(def other 2)");
        QTest::newRow("nothing in the way")
            << QByteArray() << 8 << true << false << int(AskUser::Yes) << QString() << true << QStringList{"Pump"};
        // A board that does not hold several packages gets the script as one raw area without a
        // name, which the test writes as "-".
        QTest::newRow("one-package board")
            << QByteArray() << 8 << false << false << int(AskUser::Yes) << QString() << true << QStringList{"-"};
        QTest::newRow("legacy clash, No")
            << clash << 8 << true << false << int(AskUser::No) << replace << false << QStringList{"-"};
        QTest::newRow("legacy clash, Yes")
            << clash << 8 << true << false << int(AskUser::Yes) << replace << true << QStringList{"Pump"};
        // This question has three answers: Yes replaces the old script, No keeps it and adds the
        // package next to it, and Cancel leaves the board alone.
        QTest::newRow("legacy beside, Cancel")
            << other << 8 << true << false << int(AskUser::Cancel) << beside << false << QStringList{"-"};
        QTest::newRow("legacy beside, No")
            << other << 8 << true << false << int(AskUser::No) << beside << true << QStringList{"-", "Pump"};
        QTest::newRow("legacy beside, Yes")
            << other << 8 << true << false << int(AskUser::Yes) << beside << true << QStringList{"Pump"};
        // With a limit of one, the old script already takes the only place. It does not clash, so
        // what is asked about is the missing room.
        QTest::newRow("no room, No") << other << 1 << true << false << int(AskUser::No) << alone << false
                                     << QStringList{"-"};
        // Erasing everything writes the package alone, as a whole area.
        QTest::newRow("no room, Yes") << other << 1 << true << false << int(AskUser::Yes) << alone << true
                                      << QStringList{"-"};
        // The scripted answer would be Yes, but no question may come: a clash with a listed
        // package refuses the installation outright, and Other stays.
        QTest::newRow("clash with a package")
            << QByteArray() << 8 << true << true << int(AskUser::Yes) << QString() << false << QStringList{"Other"};
    }

    void installPlanBranches()
    {
        QFETCH(QByteArray, legacy);
        QFETCH(int, maxPackages);
        QFETCH(bool, storeEnabled);
        QFETCH(bool, clashFirst);
        QFETCH(int, answer);
        QFETCH(QString, asked);
        QFETCH(bool, installed);
        QFETCH(QStringList, after);

        FakeBoard board;
        FakeFlash flash{&board};
        FakeCodeStore store{&board};
        flash.setUuid(QByteArray());
        // The store is put into its starting state before the board listens, so the page never
        // sees it change.
        store.setStoreEnabled(storeEnabled);
        store.setMaxPackages(maxPackages);
        if (!legacy.isEmpty()) {
            // Writes the framed script straight into the code area, past the installer, so the
            // board holds a script that no package list mentions.
            store.setCodeArea(StoredImage::frame(ScriptPacking::packImage(legacy, {})));
        }
        QVERIFY(board.listen());
        const auto kelb = testsession::make();
        testsession::connectTcp(kelb.get(), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(kelb->fwRx(), 5000);
        ScriptedAskUser ask;
        // One answer serves every question. The check below that exactly one was asked makes sure
        // it was given to the intended one.
        ask.answer = AskUser::Button(answer);
        PageKelbPackage page;
        page.setKelb(kelb.get());
        // Already listening when the clashing package goes in. The single message expected later
        // therefore also shows that this first installation gave none.
        QSignalSpy dialogs(kelb.get(), &BoardSession::messageDialog);
        if (clashFirst) {
            KelbPackage first = CodeLoader::unpackKelbPackage(pkgTestPackage(QStringLiteral("Other")));
            // Goes through the loader directly and adds the package without the page's plan, so no
            // question is recorded for it.
            QVERIFY(page.loader()->installUnpackedPackage(first, CodeLoader::InstallAdd));
        }

        const KelbPackage pkg = CodeLoader::unpackKelbPackage(pkgTestPackage(QStringLiteral("Pump")));
        // The call returns when the plan has finished, so the questions, the messages and the code
        // area can be read at once.
        QCOMPARE(page.installPackage(pkg), installed);
        if (asked.isEmpty()) {
            QVERIFY2(ask.asked.isEmpty(), qPrintable(ask.texts().join('|')));
        } else {
            QCOMPARE(ask.asked.size(), 1);
            QVERIFY2(ask.texts().constFirst().contains(asked), qPrintable(ask.texts().constFirst()));
        }
        // A clash with an installed package is told, not asked.
        QCOMPARE(dialogs.size(), clashFirst ? 1 : 0);
        QStringList names;
        for (const FakeCodeStore::Package &p : FakeCodeStore::packagesIn(store.codeArea())) {
            // A raw area has no package name. Writing it as "-" keeps it visible in the list, so
            // {"-", "Pump"} means that the old script and the package are both there.
            names.append(p.raw ? QStringLiteral("-") : p.name);
        }
        QCOMPARE(names, after);
    }

    // The archive from the release server: a server that names no total gets
    // a moving bar and never a meaningless value; a missing archive fails.
    void archiveDownload_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void archiveDownload()
    {
        QFETCH(bool, dark);
        applyPageTheme(dark);
        // Restores the light theme however the function ends, including the early return of a
        // failed comparison.
        const auto lightAgain = qScopeGuard([] { applyPageTheme(false); });
        HttpTestServer server;
        QVERIFY(server.listen());
        // Points release downloads at the local server. It is set for the whole process, so it is
        // removed again at the end.
        qputenv("KT_RELEASES_BASE_URL", server.url(QString()).toString().toUtf8());
        // The package is called Fetched, a name no other bundle here uses, so finding it in the
        // list proves that it came from this download.
        HttpTestServer::Route archive = HttpTestServer::route(
            200, pkgTestBundle({{"kelb_packages/tools/pump.kelbpkg", pkgTestPackage(QStringLiteral("Fetched"))}}));
        archive.sendLength = false;
        server.setRoute(QStringLiteral("/packages/kelb_pkg_all.rcc"), archive);

        const auto kelb = testsession::make();
        PageKelbPackage page;
        page.setKelb(kelb.get());
        // As the main window hands it the connection's release server.
        KelbInterface *link = testsession::kelbOf(kelb.get());
        // The hook holds a plain pointer into the session. That is valid because the session is
        // declared before the page and so outlives its loader.
        page.loader()->setHooks({[link](const QString &path) { return link->releaseDownloadUrl(path); }});
        QSignalSpy status(kelb.get(), &BoardSession::statusMessage);
        auto *display = pkgTestChild<DisplayPercentage>(page, "displayDl");
        QList<double> values;
        // Takes the value the bar holds at each progress signal, since a wrong number in the
        // middle would be gone by the end.
        connect(page.loader(), &CodeLoader::downloadProgress, &page, [&]() { values.append(display->value()); });
        pkgTestChild<QPushButton>(page, "dlArchiveButton")->click();
        QCOMPARE(display->text(), QStringLiteral("Download Finished"));
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Downloads OK"));
        QVERIFY(!values.isEmpty());
        for (const double v : std::as_const(values)) {
            // A value that is not a number fails this too, since every comparison with it is
            // false. Such a value could come from dividing by a total that is zero.
            QVERIFY2(v >= 0.0 && v <= 100.0, qPrintable(QString::number(v)));
        }
        QVERIFY(pkgTestItems(pkgTestChild<QListWidget>(page, "applicationList")).contains(QStringLiteral("Fetched")));

        server.setRoute(QStringLiteral("/packages/kelb_pkg_all.rcc"), HttpTestServer::route(404, "gone"));
        // As wide as the page is in a window of the default width.
        page.resize(1000, 600);
        page.show();
        auto *failure = pkgTestChild<QLabel>(page, "dlFailure");
        // isHidden() tells whether the label itself was hidden, whatever its parents do.
        // isVisible() would also be false merely because its window or tab is not shown.
        QVERIFY(failure->isHidden());
        pkgTestChild<QPushButton>(page, "dlArchiveButton")->click();
        // The reason is told first, and what to do, whole: the bar, which
        // cuts a long text at both ends, says only that it failed.
        const QString told = failure->text();
        QVERIFY2(told.startsWith(QStringLiteral("Download failed: ")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("Not Found")), qPrintable(told));
        QVERIFY(told.endsWith(QStringLiteral("Check the network and press Update Archive again.")));
        QCOMPARE(display->text(), QStringLiteral("Download failed"));
        // The bar is too short for the reason, so the whole text is repeated in its tooltip and in
        // the status message.
        QCOMPARE(display->toolTip(), told);
        QCOMPARE(status.last().at(0).toString(), told);
        QTRY_VERIFY(failure->isVisible());
        // The label wraps its text. The height needed at the present width must not exceed the
        // height it has, or the last lines would be cut off. It is retried because the layout
        // settles only after the label appears.
        QTRY_VERIFY2(failure->heightForWidth(failure->width()) <= failure->height(),
                     qPrintable(QStringLiteral("%1 high for %2").arg(failure->height()).arg(failure->width())));
        // A label that fits by growing wider than the page would be cut at the side instead.
        QVERIFY(failure->width() <= page.width());
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        page.grab().save(QStringLiteral(FW_ARTIFACT_DIR "/package_archive_failed_%1.png")
                             .arg(QString::fromLatin1(QTest::currentDataTag())));
        // A failure must not leave the button off, since the text tells the user to press it
        // again.
        QVERIFY(pkgTestChild<QPushButton>(page, "dlArchiveButton")->isEnabled());
        // The next try starts without the old failure.
        server.setRoute(QStringLiteral("/packages/kelb_pkg_all.rcc"), archive);
        pkgTestChild<QPushButton>(page, "dlArchiveButton")->click();
        QCOMPARE(display->text(), QStringLiteral("Download Finished"));
        QVERIFY(failure->isHidden());
        qunsetenv("KT_RELEASES_BASE_URL");
    }

    // The preview's conversion lets events run while it fetches a picture;
    // a tick of the preview timer meanwhile starts no second conversion, and
    // the text changed meanwhile is shown at a later tick.
    void previewNeverNests()
    {
        HttpTestServer server;
        QVERIFY(server.listen());
        HttpTestServer::Route held = HttpTestServer::route(200, QByteArray("GIF89a"));
        // The server keeps this answer back until releaseHeld() is called, which holds the
        // conversion in its wait for as long as the test needs.
        held.delivery = HttpTestServer::Delivery::Held;
        server.setRoute(QStringLiteral("/first.gif"), held);
        server.setRoute(QStringLiteral("/second.gif"), HttpTestServer::route(200, QByteArray("GIF89a")));

        PageKelbPackage page;
        auto *edit = pkgTestChild<QPlainTextEdit>(page, "descriptionEdit");
        auto *browser = pkgTestChild<QTextEdit>(page, "descriptionBrowser");
        QVERIFY(edit && browser);
        // Driven by timers, which also run inside the conversion's own wait:
        // once the first picture is held, change the text, let two ticks
        // pass, note whether the second picture was asked for, then answer.
        int secondWhileHeld = -1;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, &page, [&]() {
            // Nothing is held until the first conversion has asked for its picture, so the timer
            // keeps looking until then.
            if (server.heldCount() != 1) {
                return;
            }
            // Stopped before anything else, so the steps below are carried out once and not at
            // every 20 ms while the picture is still held.
            poll.stop();
            // From here the edited text differs from the text being converted, which is exactly
            // what would tempt a tick to start again.
            edit->setPlainText(
                QStringLiteral("two ![b](%1)").arg(server.url(QStringLiteral("/second.gif")).toString()));
            QTimer::singleShot(1200, &page, [&]() {
                // Counted before the answer is released. After that, the first conversion ends and
                // a request for the second picture is allowed.
                secondWhileHeld = server.requestCount(QStringLiteral("/second.gif"));
                server.releaseHeld();
            });
        });
        poll.start();
        edit->setPlainText(QStringLiteral("one ![a](%1)").arg(server.url(QStringLiteral("/first.gif")).toString()));
        // The variable starts at -1, meaning not measured yet, so this waits for the count. A
        // nested conversion would make it 1, and the comparison would fail after its time limit.
        QTRY_COMPARE_WITH_TIMEOUT(secondWhileHeld, 0, 20000);
        // The change made during the wait must not be lost: a later tick has to convert it.
        QTRY_VERIFY_WITH_TIMEOUT(browser->toPlainText().contains(QStringLiteral("two")), 15000);
        // One request for each picture shows that neither text was converted twice.
        QCOMPARE(server.requestCount(QStringLiteral("/first.gif")), 1);
        QCOMPARE(server.requestCount(QStringLiteral("/second.gif")), 1);
    }

    void screenshots()
    {
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        for (const bool dark : {true, false}) {
            // Applied before the page is made, so it is built with the colours of its theme. The
            // light round comes last, which leaves the light theme in force.
            applyPageTheme(dark);
            const auto kelb = testsession::make();
            PageKelbPackage page;
            // The creation tab's preview follows its description on the
            // page's own repeating timer: one tick converts it.
            QList<QTimer *> ticking;
            for (QTimer *timer : page.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
                // The preview timer has no name to search for. It is picked out as the running,
                // repeating timer that belongs directly to the page.
                if (timer->isActive() && !timer->isSingleShot()) {
                    ticking << timer;
                }
            }
            // A second timer of this kind would make it unclear which one drives the preview, so
            // the test insists on exactly one.
            QCOMPARE(ticking.size(), 1);
            // Watches from before the page is shown, so a tick during the first tab's picture
            // already counts for the wait below.
            QSignalSpy previewTicks(ticking.first(), &QTimer::timeout);
            page.setKelb(kelb.get());
            page.resize(1408, 555);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            for (int tab : {0, 2}) {
                pkgTestChild<QTabWidget>(page, "tabWidget")->setCurrentIndex(tab);
                if (tab == 2) {
                    // Only the creation tab depends on the timer. Without a tick, its preview
                    // would be photographed before the description had been converted.
                    QTRY_VERIFY_WITH_TIMEOUT(!previewTicks.isEmpty(), 15000);
                }
                QVERIFY(page.grab().toImage().save(QStringLiteral(FW_ARTIFACT_DIR "/page-kelbpackage-%1-%2.png")
                                                       .arg(tab == 0 ? "store" : "create", dark ? "dark" : "light")));
            }
        }
    }
};

QTEST_MAIN(TstPageKelbPackage)
#include "tst_pagekelbpackage.moc"
