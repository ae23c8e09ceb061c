/*
 * Builds parameter tables and a dialog around them from a small set of test parameters, and checks
 * rows, look, updates and clean-up. fill() registers two integer parameters and lists the given
 * entries in one subgroup; describe() turns the resulting rows into strings, so a whole table is
 * compared with one list. The dialog is made inside showParamDialog(), so its checks run in a
 * runner set beforehand. That runner stores what it sees in local variables, which are compared
 * once the call has returned.
 */
#include "configparam.h"
#include "configparams.h"
#include "paramdialog.h"
#include "paramtable.h"
#include "themecolors.h"

#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtGui/QImage>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

namespace {

ConfigParam intParam(const QString &longName, int value)
{
    ConfigParam p;
    p.type = ConfigParam::TypeInt;
    p.longName = longName;
    p.valInt = value;
    // Leaves room for the values set here, up to the 999 typed in the dialog: a QSpinBox clamps
    // what lies outside its range.
    p.maxInt = 1000;
    return p;
}

// Two parameters of the battery limits, grouped the way definitions group them.
void fill(ConfigParams &c, const QStringList &entries)
{
    c.addParam(QStringLiteral("l_in_current_max"), intParam(QStringLiteral("Battery Current Max"), 60));
    c.addParam(QStringLiteral("l_in_current_min"), intParam(QStringLiteral("Battery Current Regen"), 20));
    c.addGroup(QStringLiteral("General"));
    c.addSubgroup(QStringLiteral("General"), QStringLiteral("Current"));
    // Entries go in as given and in that order, so they may hold separator markers or names
    // without a parameter; an empty list leaves the subgroup without entries.
    for (const QString &e : entries) {
        c.addSubgroupParam(QStringLiteral("General"), QStringLiteral("Current"), e);
    }
}

// One line per row: "sep:caption" or "name|editor class".
QStringList describe(const ParamTable &t)
{
    QStringList rows;
    for (int r = 0; r < t.rowCount(); ++r) {
        // A label as the cell widget of column 0 marks a separator. Parameter rows have an item
        // with the name there instead, so the cast gives null and the other branch reads the item
        // and the editor in column 1.
        if (auto *label = qobject_cast<QLabel *>(t.cellWidget(r, 0))) {
            rows << QStringLiteral("sep:") + label->text();
        } else {
            // The meta object gives the class of the editor actually made, so the string also
            // proves which editor was chosen for the type.
            rows << t.item(r, 0)->text() + QLatin1Char('|') + t.cellWidget(r, 1)->metaObject()->className();
        }
    }
    return rows;
}

}

// The table of editors and the dialog that shows chosen parameters of a copy.
class TestParamTable : public QObject
{
    Q_OBJECT

private slots:
    void subgroupRows_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("rows");

        // The text behind the marker becomes the caption of a row of its own.
        QTest::newRow("separator then two")
            << QStringList{"::sep::Battery", "l_in_current_max", "l_in_current_min"}
            << QStringList{"sep:Battery", "Battery Current Max|ParamEditInt", "Battery Current Regen|ParamEditInt"};
        // A marker with nothing behind it still makes a row, with an empty caption.
        QTest::newRow("empty caption") << QStringList{"::sep::", "l_in_current_min"}
                                       << QStringList{"sep:", "Battery Current Regen|ParamEditInt"};
        // The marker is case-sensitive: "::SEP::x" is taken as a parameter name, no parameter has
        // it, and two entries give one row.
        QTest::newRow("capital marker is a name")
            << QStringList{"::SEP::x", "l_in_current_max"} << QStringList{"Battery Current Max|ParamEditInt"};
    }

    void subgroupRows()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, rows);

        ConfigParams c;
        fill(c, entries);
        ParamTable table;
        // fill() registers "General" and "Current"; asking in lower case checks that the lookup
        // ignores case.
        table.addParamSubgroup(&c, QStringLiteral("general"), QStringLiteral("current"));
        QCOMPARE(describe(table), rows);
        // A separator covers the name and the editor column. Looking at row 0 is enough, because
        // the data put separators first.
        if (rows.first().startsWith(QStringLiteral("sep:"))) {
            QCOMPARE(table.columnSpan(0, 0), 2);
        }
    }

    void separatorLook()
    {
        ParamTable table;
        table.resize(400, 200);
        table.addRowSeparator(QStringLiteral("Battery"));
        auto *label = qobject_cast<QLabel *>(table.cellWidget(0, 0));
        QVERIFY(label);
        // Both colours come from the current theme, so the expected style sheet is right in either
        // colour mode.
        const QString light = ThemeColors::getAppHexColor(QStringLiteral("lightAccent"));
        const QString dark = ThemeColors::getAppHexColor(QStringLiteral("darkAccent"));
        QCOMPARE(label->styleSheet(),
                 QStringLiteral("QLabel { background: qlineargradient(x1: 0, y1: 0, x2: 1.0, y2: 0, stop: 0.0%1, "
                                "stop: 0.2 %2, stop: 0.8 %2, stop: 1.0 %1); color : white; border: none;}")
                     .arg(light, dark));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QCOMPARE(label->font().weight(), QFont::Bold);

        // Dark across the middle, in the margin above the text.
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QImage image(label->size(), QImage::Format_ARGB32);
        label->render(&image);
        // 0.3 and 0.7 of the width lie between the stops 0.2 and 0.8, which have the same colour,
        // so the gradient is flat there; nearer to an edge the pixel would be a mixture.
        QCOMPARE(image.pixelColor(label->width() * 3 / 10, 1).name(), dark);
        QCOMPARE(image.pixelColor(label->width() * 7 / 10, 1).name(), dark);
    }

    void rowsAndUpdates()
    {
        ConfigParams c;
        fill(c, {"l_in_current_max", "l_in_current_min"});
        ParamTable table;
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        // An unknown name is reported by the return value and leaves no half-made row behind.
        QVERIFY(!table.addParamRow(&c, QStringLiteral("nope")));
        QCOMPARE(table.rowCount(), 0);

        table.addParamSubgroup(&c, QStringLiteral("GENERAL"), QStringLiteral("Current"));
        // Filling switches updates off and the event loop switches them on again, so this check
        // has to come before processEvents().
        QVERIFY(!table.updatesEnabled());
        QCoreApplication::processEvents();
        QVERIFY(table.updatesEnabled());
        QCOMPARE(table.rowCount(), 2);

        // Nothing is selected by a click and a name cannot be edited.
        QVERIFY(!(table.item(0, 0)->flags() & Qt::ItemIsEditable));
        // The click needs real coordinates, which visualItemRect() gives because the table has
        // been shown and laid out.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualItemRect(table.item(1, 0)).center());
        QVERIFY(table.selectedItems().isEmpty());

        // A refill shows only the new rows; the old editors are gone.
        QPointer<QWidget> old = table.cellWidget(0, 1);
        table.clearParams();
        table.addParamSubgroup(&c, QStringLiteral("general"), QStringLiteral("current"));
        // A QPointer turns null when its widget is destroyed. The wait runs the event loop, so a
        // deletion that is put off until then counts too.
        QTRY_VERIFY(old.isNull());
        QCOMPARE(table.rowCount(), 2);
        // A change made in the parameters has to reach the editor built by the refill, not just
        // the one it replaced.
        c.updateParamInt(QStringLiteral("l_in_current_max"), 77);
        QCOMPARE(table.cellWidget(0, 1)->findChild<QSpinBox *>(QStringLiteral("intBox"))->value(), 77);
    }

    void dialogShowsCopy()
    {
        ConfigParams c;
        fill(c, {});
        // The dialog deletes itself once closed: watched, not kept.
        QPointer<ParamDialog> shown;
        QStringList rows;
        int readButtons = 0;
        int helpButtons = 0;
        // The runner holds this function's locals: it goes with them.
        const auto unset = qScopeGuard([]() { ParamDialog::setRunner([](ParamDialog *dialog) { dialog->close(); }); });
        ParamDialog::setRunner([&](ParamDialog *dialog) {
            shown = dialog;
            rows = describe(*dialog->paramTable());
            for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
                // Hidden buttons are left out, so the totals describe what a user would see: no
                // read button, and two help buttons for two rows.
                if (b->isHidden()) {
                    continue;
                }
                readButtons += b->objectName().startsWith(QStringLiteral("read")) ? 1 : 0;
                helpButtons += b->objectName() == QStringLiteral("helpButton") ? 1 : 0;
            }
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Parameters truncated"));
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("textLabel"))->text(), QStringLiteral("Some text"));
            // An edit in the dialog stays in its copy.
            dialog->paramTable()->cellWidget(0, 1)->findChild<QSpinBox *>()->setValue(999);
            dialog->close();
        });
        // Rows follow the order asked for here, not the order of registration, and "missing" is
        // passed over without a row.
        ParamDialog::showParamDialog(QStringLiteral("Parameters truncated"), QStringLiteral("Some text"), &c,
                                     {"l_in_current_min", "missing", "l_in_current_max"});
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows, (QStringList{"Battery Current Regen|ParamEditInt", "Battery Current Max|ParamEditInt"}));
        QCOMPARE(readButtons, 0);
        QCOMPARE(helpButtons, 2);
        // The runner typed 999 into row 0, which is this parameter; the 20 that fill() set must
        // still be in the caller's set.
        QCOMPARE(c.getParamInt(QStringLiteral("l_in_current_min")), 20);
        QVERIFY(c.getParamTransmittable(QStringLiteral("l_in_current_min")));
        // The dialog goes away through the event loop after it is closed, so this waits instead of
        // testing once.
        QTRY_VERIFY(shown.isNull());
    }
};

QTEST_MAIN(TestParamTable)
#include "tst_paramtable.moc"
