/*
 * Builds ConfigMigrationDialog from lists of setting rows and reads its table, texts and buttons
 * back through their object names. The row() helper makes the input maps and column() collects
 * what a table column shows, so expected orders can be written as plain lists. The slots check how
 * rows are sorted, labelled and counted, how the introduction changes with the time and the flag
 * given, and which dialog result each way of closing leaves. The object names are therefore part
 * of what the dialog must keep.
 */
#include "configmigrationdialog.h"

#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

namespace {

// The old and new values are made from the name, "b_" and "n_" before it, so a row can be checked
// for belonging together wherever sorting puts it. Without a long name the dialog shows the plain
// one.
QVariantMap row(const QString &kind, const QString &name, const QString &longName = QString())
{
    return {{QStringLiteral("config"), QStringLiteral("Motor")},
            {QStringLiteral("name"), name},
            {QStringLiteral("longName"), longName},
            {QStringLiteral("before"), QStringLiteral("b_") + name},
            {QStringLiteral("now"), QStringLiteral("n_") + name},
            {QStringLiteral("kind"), kind}};
}

QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) {
        // Needs an item in every cell of the column: item() returns null for a cell that was not
        // filled.
        out.append(t->item(r, c)->text());
    }
    return out;
}

}

// The dialog that offers to restore settings after a firmware update.
class TestConfigMigrationDialog : public QObject
{
    Q_OBJECT

private slots:
    void rowsAndCounts_data();
    void rowsAndCounts();
    void timeAndFromRunning();
    void escapeAndButtons();
};

void TestConfigMigrationDialog::rowsAndCounts_data()
{
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("count");

    // Changed rows come first in their given order, then added, then dropped, so d, c1, a, c2
    // turns into c1, c2, a, d. Only the two changed rows can be restored, hence "2 settings".
    QTest::newRow("dropped, changed, added, changed")
        << QVariantList{row("dropped", "d"), row("changed", "c1", "Current 1"), row("added", "a"), row("changed", "c2")}
        << QStringList{"Current 1", "c2", "a", "d"}
        << QStringList{"Restored", "Restored", "New: keeps default", "Removed"} << QStringLiteral("2 settings");
    // The kind is matched exactly: "Changed" with a capital is not "changed", so x is neither
    // restored nor counted and gets the same label as a retyped row. A count of one takes the
    // singular.
    QTest::newRow("one changed among others")
        << QVariantList{row("retyped", "r"), row("added", "a"), row("changed", "c"), row("Changed", "x")}
        << QStringList{"c", "a", "r", "x"}
        << QStringList{"Restored", "New: keeps default", "Not restored: type changed", "Not restored: type changed"}
        << QStringLiteral("1 setting");
    QTest::newRow("empty") << QVariantList{} << QStringList{} << QStringList{} << QStringLiteral("0 settings");
}

void TestConfigMigrationDialog::rowsAndCounts()
{
    QFETCH(QVariantList, rows);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, labels);
    QFETCH(QString, count);

    // A copy from before the dialog exists, to show that sorting leaves the caller's list in its
    // order.
    const QVariantList given = rows;
    ConfigMigrationDialog dialog(rows, QDateTime());
    QCOMPARE(rows, given);
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("configMigrationTable"));
    QCOMPARE(table->columnCount(), 5);
    QCOMPARE(column(table, 1), settings);
    QCOMPARE(column(table, 4), labels);
    for (int r = 0; r < table->rowCount(); ++r) {
        // The cell may show the long name, while its tool tip carries the plain name, from which
        // the expected old and new values are built again. This catches a sort that moves the
        // names but not the values.
        const QString name = table->item(r, 1)->toolTip();
        QCOMPARE(table->item(r, 2)->text(), QStringLiteral("b_") + name);
        QCOMPARE(table->item(r, 3)->text(), QStringLiteral("n_") + name);
    }
    const QString intro = dialog.findChild<QLabel *>(QStringLiteral("configMigrationIntro"))->text();
    QVERIFY2(intro.startsWith(QStringLiteral("The controller came back from the update with ") + count
                              + QStringLiteral(" different")),
             qPrintable(intro));
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("configMigrationRestoreButton"))->text(),
             QStringLiteral("Restore ") + count);
}

void TestConfigMigrationDialog::timeAndFromRunning()
{
    // Given in UTC but expected in local time in the text, so a dialog that printed it unconverted
    // fails wherever the two differ.
    const QDateTime taken(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    ConfigMigrationDialog flagged({}, taken, nullptr, true);
    const QString intro = flagged.findChild<QLabel *>(QStringLiteral("configMigrationIntro"))->text();
    QVERIFY(intro.endsWith(QStringLiteral("<br><br>The earlier settings were read on %1.")
                               .arg(QLocale().toString(taken.toLocalTime(), QLocale::LongFormat))));
    QVERIFY(flagged.findChild<QLabel *>(QStringLiteral("configMigrationFromRunning")));

    // A null time drops the whole sentence with its line breaks, and without the fourth argument
    // the extra label is not created at all.
    ConfigMigrationDialog plain({}, QDateTime());
    QVERIFY(
        !plain.findChild<QLabel *>(QStringLiteral("configMigrationIntro"))->text().contains(QStringLiteral("<br>")));
    QVERIFY(!plain.findChild<QLabel *>(QStringLiteral("configMigrationFromRunning")));
    QCOMPARE(plain.windowTitle(), QStringLiteral("Restore settings after the firmware update?"));
}

void TestConfigMigrationDialog::escapeAndButtons()
{
    const QVariantList rows{row("changed", "c")};
    {
        ConfigMigrationDialog dialog(rows, QDateTime());
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    {
        ConfigMigrationDialog dialog(rows, QDateTime());
        dialog.show();
        // Return does not press the restore button: neither is a default.
        auto *restore = dialog.findChild<QPushButton *>(QStringLiteral("configMigrationRestoreButton"));
        // A push button inside a dialog is an auto-default unless this is switched off, and Return
        // would then press it.
        QVERIFY(!restore->autoDefault());
        restore->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    {
        ConfigMigrationDialog dialog(rows, QDateTime());
        dialog.show();
        dialog.findChild<QPushButton *>(QStringLiteral("configMigrationKeepButton"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
}

QTEST_MAIN(TestConfigMigrationDialog)
#include "tst_configmigrationdialog.moc"
