/*
 * Feeds prefixes to the two completers and compares the offered rows with fixed lists, then types
 * into a real editor to see a chosen entry land in the text. The helper offered() is the common
 * path: it sets the prefix and reads back the filtered model. The Lisp completer is tested on
 * whole words, the other on dotted paths through a tree. Each test builds its own completer, so no
 * prefix or current row carries over. The exact counts follow the vocabulary, so adding or
 * dropping an entry means updating them.
 */
#include "qcodeeditor.h"
#include "qkelbcompleter.h"
#include "qlispcompleter.h"

#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>

// What the two completers offer for a prefix, and what the code editor
// inserts for a chosen entry.
class TestCompleters : public QObject
{
    Q_OBJECT

private slots:
    void lispEntries();
    // Qt Test runs the _data slot first, then calls the slot of the same name once for each row.
    void lispOffers_data();
    void lispOffers();
    void kelbTree();
    void kelbOffers_data();
    void kelbOffers();
    void kelbPathInsertedByEditor();
};

namespace {

// Keeps the completion model's order, so a comparison checks order as well as content. For a
// dotted prefix the rows hold the last part only: "Math.ma" gives "max(...)", not "Math.max(...)".
QStringList offered(QCompleter &completer, const QString &prefix)
{
    completer.setCompletionPrefix(prefix);
    QStringList texts;
    auto *model = completer.completionModel();
    for (int i = 0; i < model->rowCount(); ++i) {
        texts << model->index(i, 0).data().toString();
    }
    return texts;
}

int countItems(const QStandardItemModel *model, const QModelIndex &parent = {})
{
    int count = 0;
    // Each row adds one plus whatever its subtree holds, and a leaf's call returns 0. The root
    // itself is not counted.
    for (int i = 0; i < model->rowCount(parent); ++i) {
        count += 1 + countItems(model, model->index(i, 0, parent));
    }
    return count;
}

} // namespace

void TestCompleters::lispEntries()
{
    QLispCompleter completer;
    // The Lisp language file lists 610 words, of which 608 are distinct, so a repeated word is
    // offered once.
    QCOMPARE(completer.model()->rowCount(), 608);
    QCOMPARE(completer.caseSensitivity(), Qt::CaseInsensitive);
    QVERIFY(completer.wrapAround());
    // With an unsorted model QCompleter keeps the model's order. Declared sorted, it would search
    // by halves and could miss matches in a list that is not alphabetical.
    QCOMPARE(completer.modelSorting(), QCompleter::UnsortedModel);
    QCOMPARE(offered(completer, QStringLiteral("bufset-bits-u")), QStringList{"bufset-bits-u"});
}

void TestCompleters::lispOffers_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("set-cu") << "set-cu" << QStringList{"set-current", "set-current-rel"};
    QTest::newRow("capitals") << "SET-CU" << QStringList{"set-current", "set-current-rel"};
    QTest::newRow("str-to") << "str-to" << QStringList{"str-to-i", "str-to-f", "str-to-lower", "str-to-upper"};
}

void TestCompleters::lispOffers()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, entries);
    QLispCompleter completer;
    QCOMPARE(offered(completer, prefix), entries);

    // Sections in ascending order: Keyword's "trap" before the Label words.
    const QStringList t = offered(completer, QStringLiteral("t"));
    QCOMPARE(t.first(), QStringLiteral("trap"));
    QCOMPARE(t.at(1), QStringLiteral("type-list"));
    QVERIFY(t.indexOf(QStringLiteral("true")) < t.indexOf(QStringLiteral("to-byte")));
}

void TestCompleters::kelbTree()
{
    QKelbCompleter completer;
    const auto *model = qobject_cast<const QStandardItemModel *>(completer.model());
    // The cast gives null for another model class, and the lines below dereference the pointer.
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 132);
    // 132 entries at the top and 249 below them.
    QCOMPARE(countItems(model), 381);
    QStringList top;
    for (int i = 0; i < model->rowCount(); ++i) {
        top << model->index(i, 0).data().toString();
    }
    for (const char *once : {"RowLayout", "Math", "KelbIf"}) {
        QCOMPARE(top.count(QString::fromLatin1(once)), 1);
    }
    QCOMPARE(model->rowCount(model->index(0, 0)), 16);
    // The trailing dot must leave an empty last part. Every child begins with an empty string,
    // which is how "parent." lists all six of its entries.
    QCOMPARE(completer.splitPath(QStringLiteral("a.b.")), (QStringList{"a", "b", ""}));
}

void TestCompleters::kelbOffers_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("firstPath");
    const QStringList getParams{"getParamCopy(name)", "getParamDouble(paramName)", "getParamInt(paramName)",
                                "getParamEnum(paramName)", "getParamBool(paramName)"};
    QTest::newRow("getV") << "KelbIf.commands().getV" << QStringList{"getValues()", "getValuesSetup()"}
                          << "KelbIf.commands().getValues()";
    QTest::newRow("mMcConf.get") << "mMcConf.get" << getParams << "mMcConf.getParamCopy(name)";
    QTest::newRow("appConfig") << "KelbIf.appConfig().get" << getParams << "KelbIf.appConfig().getParamCopy(name)";
    QTest::newRow("anchors.left") << "anchors.left" << QStringList{"left: ", "leftMargin: "} << "anchors.left: ";
    QTest::newRow("parent.") << "parent." << QStringList{"top", "bottom", "left", "right", "width", "height"}
                             << "parent.top";
    QTest::newRow("Math.ma") << "Math.ma" << QStringList{"max(...)"} << "Math.max(...)";
    QTest::newRow("Foo.bar") << "Foo.bar" << QStringList{} << "";
    // Matching ignores case, so "console" stands among the capitals.
    QTest::newRow("Co") << "Co" << QStringList{"Component",    "console",      "const",       "continue", "Commands",
                                               "ConfigParams", "ColumnLayout", "Connections", "ComboBox", "CodeLoader"}
                        << "Component";
}

void TestCompleters::kelbOffers()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, entries);
    QFETCH(QString, firstPath);
    QKelbCompleter completer;
    QCOMPARE(offered(completer, prefix), entries);
    // "Foo.bar" has no row to select, so its firstPath is not compared.
    if (!entries.isEmpty()) {
        completer.setCurrentRow(0);
        // currentCompletion() gives the path from the top of the tree, which is the text to
        // insert: "getValues()" becomes "KelbIf.commands().getValues()".
        QCOMPARE(completer.currentCompletion(), firstPath);
    }

    // Mixed case reaches the same level; the path is written as in the tree.
    const QStringList all = offered(completer, QStringLiteral("kelbif.COMMANDS()."));
    QCOMPARE(all.size(), 55);
    completer.setCurrentRow(int(all.indexOf(QStringLiteral("setRpm(rpm)"))));
    QCOMPARE(completer.currentCompletion(), QStringLiteral("KelbIf.commands().setRpm(rpm)"));
}

void TestCompleters::kelbPathInsertedByEditor()
{
    QCodeEditor editor;
    QKelbCompleter completer;
    editor.setCompleter(&completer);
    editor.show();
    QApplication::setActiveWindow(&editor);
    editor.setPlainText(QStringLiteral("x = KelbIf.commands().get"));
    // setPlainText() leaves the cursor at the start, where the V would land before the "x".
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral("V"));
    QVERIFY(completer.popup()->isVisible());
    // The prefix reaches back over dots and parentheses and stops at the space.
    QCOMPARE(completer.completionPrefix(), QStringLiteral("KelbIf.commands().getV"));
    QTest::keyClick(completer.popup(), Qt::Key_Return);
    // The typed path must not appear twice, nor the "x = " before it be lost.
    QCOMPARE(editor.toPlainText(), QStringLiteral("x = KelbIf.commands().getValues()"));
    QCOMPARE(editor.textCursor().position(), int(editor.toPlainText().size()));
}

// The class is defined in a .cpp file, so the .moc file has to be included here to supply its
// meta-object code.
QTEST_MAIN(TestCompleters)
#include "tst_completers.moc"
