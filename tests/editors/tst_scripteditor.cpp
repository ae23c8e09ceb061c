// The script editor panel on real files in a temporary folder, with the
// system's file watcher and the user's answers scripted.
#include "kelbtestenv.h"
#include "qcodeeditor.h"
#include "scriptedaskuser.h"
#include "scripteditor.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// QVERIFY returns from this helper only: a failed open marks the test as failed, but the caller
// runs on. The text reaches the disk when the QFile is destroyed at the end of the function.
// Opening with Truncate rewrites the existing file in place, which a watcher sees as a change and
// not as a removal.
void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A file that is missing or cannot be opened reads as empty, just like an empty one.
QByteArray readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Searches all descendants by object name and gives null when there is none. The callers click the
// result unchecked, so renaming a button means changing the name here too.
QPushButton *button(ScriptEditor &e, const char *name)
{
    return e.findChild<QPushButton *>(QString::fromLatin1(name));
}

// isHidden() tells whether the bar itself was hidden. isVisible() would also be false whenever the
// editor around it is not shown, and some tests never show it.
bool barShown(ScriptEditor &e)
{
    return !e.findChild<QWidget *>(QStringLiteral("fileChangedWidget"))->isHidden();
}

}

// Every test builds its own ScriptEditor and works it through its named buttons and signals. Where
// a question or message is expected, a ScriptedAskUser made before the editor supplies the answer
// and records what was asked. The folder is shared by all tests, so they keep to different file
// names or remove what they wrote.
class TstScriptEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mSettings;
    // Lives as long as the test object, so files stay from one test to the next and are deleted at
    // the end.
    QTemporaryDir mDir;

    QString path(const QString &name) const { return mDir.filePath(name); }

private slots:
    // The result is kept in a member because a QTemporaryDir deletes its folder when it is
    // destroyed.
    void initTestCase() { mSettings = kelbtest::freshSettings(); }
    // Runs before every test and every data row, so a preference written by one of them does not
    // reach the next.
    void init() { QSettings().clear(); }

    // A fitting extension is recognised in any letter case and kept as typed. Otherwise the mode's
    // extension is added at the end and replaces nothing: "a" becomes "a.lbm", and in QML mode
    // "a.lbm" becomes "a.lbm.qml".
    void saveAsExtensions_data()
    {
        QTest::addColumn<bool>("lisp");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("lisp bare") << true << "a"
                                   << "a.lbm";
        QTest::newRow("lisp upper LISP") << true << "a.LISP"
                                         << "a.LISP";
        QTest::newRow("lisp mixed Lbm") << true << "b.Lbm"
                                        << "b.Lbm";
        QTest::newRow("qml after lbm") << false << "a.lbm"
                                       << "a.lbm.qml";
        QTest::newRow("qml upper") << false << "c.QML"
                                   << "c.QML";
    }
    void saveAsExtensions()
    {
        QFETCH(bool, lisp);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        ScriptedAskUser ask;
        // The answer to the question for a file name, given as typed, before any extension is
        // added.
        ask.path = path(typed);
        ScriptEditor e;
        lisp ? e.setModeLisp() : e.setModeQml();
        e.codeEditor()->setPlainText(QStringLiteral("(+ 1 2)\n"));
        // The spies start after the set-up, so the counts below belong to the one click.
        QSignalSpy names(&e, &ScriptEditor::fileNameChanged);
        QSignalSpy savedSpy(&e, &ScriptEditor::fileSaved);
        // Save without a file asks for a name.
        button(e, "saveButton")->click();
        QCOMPARE(ask.asked.size(), 1);
        QCOMPARE(ask.asked.at(0).title, lisp ? QStringLiteral("Save LispBM") : QStringLiteral("Save Qml"));
        QCOMPARE(ask.asked.at(0).text,
                 lisp ? QStringLiteral("LispBM files (*.lbm *.lisp)") : QStringLiteral("QML files (*.qml)"));
        QCOMPARE(e.fileNow(), path(saved));
        QCOMPARE(readText(path(saved)), QByteArray("(+ 1 2)\n"));
        QCOMPARE(names.size(), 1);
        QCOMPARE(savedSpy.size(), 1);
        // The signal carries the full path with the added extension, not the name as typed.
        QCOMPARE(savedSpy.at(0).at(0).toString(), path(saved));
        QFile::remove(path(saved));
    }

    // A failed write leaves everything as it was and reports no save.
    void failedSaveChangesNothing()
    {
        ScriptedAskUser ask;
        ScriptEditor e;
        e.setModeLisp();
        writeText(path("keep.lbm"), "old");
        e.setFileNow(path("keep.lbm"));
        e.codeEditor()->setPlainText(QStringLiteral("new"));
        // The folders do not exist, so the file cannot be opened for writing.
        ask.path = path("no/such/folder/x.lbm");
        QSignalSpy saved(&e, &ScriptEditor::fileSaved);
        button(e, "saveAsButton")->click();
        QCOMPARE(saved.size(), 0);
        QCOMPARE(e.fileNow(), path("keep.lbm"));
        // The request for a name and the error message go into the same list. The message comes
        // second, so the last entry is read.
        QCOMPARE(ask.asked.last().title, QStringLiteral("Save LispBM File"));
        QCOMPARE(ask.asked.last().icon, AskUser::Icon::Critical);
        QCOMPARE(readText(path("keep.lbm")), QByteArray("old"));
        // A save over the file puts the editor's text there whole.
        button(e, "saveButton")->click();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(readText(path("keep.lbm")), QByteArray("new"));
    }

    // One editor goes through the whole sequence, and each step starts from the state the one
    // before left. Notices from the file system arrive through the event loop, so a bar that must
    // appear is awaited with QTRY_VERIFY.
    void watcher()
    {
        ScriptedAskUser ask;
        const QString file = path("w.lbm");
        writeText(file, "(def a 1)");
        ScriptEditor e;
        e.setModeLisp();
        e.show();
        e.codeEditor()->setPlainText(QStringLiteral("(def a 1)"));
        e.setFileNow(file);

        // The panel's own save shows nothing.
        e.codeEditor()->setPlainText(QStringLiteral("(def a 2)"));
        button(e, "saveButton")->click();
        // A while for a bar that must not come.
        QTest::qWait(300);
        QVERIFY(!barShown(e));
        QVERIFY(e.codeEditor()->isEnabled());

        // Another program rewrites it.
        writeText(file, "(def a 3)");
        QTRY_VERIFY(barShown(e));
        // The editor stays locked until the user has chosen between Reload and Ignore.
        QVERIFY(!e.codeEditor()->isEnabled());
        button(e, "fileChangeIgnoreButton")->click();
        QVERIFY(!barShown(e));
        QVERIFY(e.codeEditor()->isEnabled());
        // Ignore keeps the editor's "(def a 2)" although the file now holds "(def a 3)".
        QCOMPARE(e.codeEditor()->toPlainText(), QStringLiteral("(def a 2)"));

        // Delete and rename: the new file is watched again.
        writeText(path("w.tmp"), "(def a 4)");
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(path("w.tmp"), file));
        QTRY_VERIFY(barShown(e));
        QSignalSpy opened(&e, &ScriptEditor::fileOpened);
        button(e, "fileChangedReloadButton")->click();
        QCOMPARE(e.codeEditor()->toPlainText(), QStringLiteral("(def a 4)"));
        QCOMPARE(opened.size(), 1);
        QVERIFY(!barShown(e));
        e.codeEditor()->setPlainText(QStringLiteral("(def a 5)"));
        // This write is noticed only if the replaced file came under watch again.
        writeText(file, "(def a 6)");
        QTRY_VERIFY(barShown(e));
        button(e, "fileChangeIgnoreButton")->click();

        // Deleted while the editor holds text: Reload finds no file.
        QVERIFY(QFile::remove(file));
        QTRY_VERIFY(barShown(e));
        // Drops what was recorded so far, so the lists below hold just what Reload brings.
        ask.clear();
        button(e, "fileChangedReloadButton")->click();
        QCOMPARE(ask.titles(), QStringList{QStringLiteral("Refresh File")});
        QCOMPARE(ask.texts(), QStringList{QStringLiteral("No file is open.")});
        QVERIFY(!barShown(e));
        QVERIFY(e.codeEditor()->isEnabled());
    }

    void unsavedAndContent()
    {
        ScriptEditor e;
        e.setModeLisp();
        // Without a file the length decides: five characters do not yet count as unsaved content,
        // six do.
        e.codeEditor()->setPlainText(QStringLiteral("12345"));
        QVERIFY(!e.hasUnsavedContent());
        e.codeEditor()->setPlainText(QStringLiteral("123456"));
        QVERIFY(e.hasUnsavedContent());

        const QString file = path("c.lbm");
        writeText(file, "saved");
        e.setFileNow(file);
        // With a file the two texts are compared, and letter case counts: "saved" matches the
        // file, "Saved" does not.
        e.codeEditor()->setPlainText(QStringLiteral("saved"));
        QVERIFY(!e.hasUnsavedContent());
        e.codeEditor()->setPlainText(QStringLiteral("Saved"));
        QVERIFY(e.hasUnsavedContent());

        // The editor's text unless the preference asks for the file's.
        QCOMPARE(e.contentAsText(), QStringLiteral("Saved"));
        // Read again at the next call, so the same editor now returns the file's text.
        QSettings().setValue(QStringLiteral("scripting/uploadContentEditor"), false);
        QCOMPARE(e.contentAsText(), QStringLiteral("saved"));
        e.setFileNow(QString());
        // The preference is still off, but with no file the editor's text is all there is.
        QCOMPARE(e.contentAsText(), QStringLiteral("Saved"));

        // Something there that cannot be read holds none of the editor's text.
        QVERIFY(QDir().mkpath(path("folder.lbm")));
        e.setFileNow(path("folder.lbm"));
        QVERIFY(e.hasUnsavedContent());
        QCOMPARE(e.contentAsText(), QStringLiteral("Saved"));

        QSignalSpy names(&e, &ScriptEditor::fileNameChanged);
        e.setFileNow(path("folder.lbm"));
        // Setting the same name again still emits the signal.
        QCOMPARE(names.size(), 1);
        QVERIFY(!e.tabMarked);
    }

    void searchAndReplace()
    {
        ScriptEditor e;
        e.setModeLisp();
        e.show();
        auto *search = e.findChild<QLineEdit *>(QStringLiteral("searchEdit"));
        auto *replace = e.findChild<QLineEdit *>(QStringLiteral("replaceEdit"));
        auto *bar = e.findChild<QWidget *>(QStringLiteral("searchWidget"));
        e.codeEditor()->setPlainText(QStringLiteral("aaa"));
        // Emitted in place of the key press that opens the search bar.
        emit e.codeEditor()->searchTriggered();
        QVERIFY(!bar->isHidden());
        search->setText(QStringLiteral("a"));
        replace->setText(QStringLiteral("aa"));
        button(e, "replaceAllButton")->click();
        // Each of the three letters is replaced once. The inserted text also contains the search
        // text, so searching it again would never end.
        QCOMPARE(e.codeEditor()->toPlainText(), QStringLiteral("aaaaaa"));

        // Replace needs a selection equal to the search text, letter case included.
        e.codeEditor()->setPlainText(QStringLiteral("x A"));
        search->setText(QStringLiteral("a"));
        button(e, "searchNextButton")->click();
        // The search ignores letter case, so "a" selects "A". Replace compares exactly and
        // therefore leaves the text alone.
        QCOMPARE(e.codeEditor()->textCursor().selectedText(), QStringLiteral("A"));
        button(e, "replaceThisButton")->click();
        QCOMPARE(e.codeEditor()->toPlainText(), QStringLiteral("x A"));

        // An empty search text would match at every position, so Replace All must do nothing with
        // it.
        search->clear();
        button(e, "replaceAllButton")->click();
        QCOMPARE(e.codeEditor()->toPlainText(), QStringLiteral("x A"));

        search->setFocus();
        // The key goes to the search field, and there it must close the bar and leave no search
        // text in the code editor.
        QTest::keyClick(search, Qt::Key_Escape);
        QVERIFY(bar->isHidden());
        QCOMPARE(e.codeEditor()->searchText(), QString());
    }
};

// The tests build widgets, which need the QApplication that QTEST_MAIN creates when Qt Widgets is
// in use.
QTEST_MAIN(TstScriptEditor)
#include "tst_scripteditor.moc"
