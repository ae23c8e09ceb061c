/*
 * Builds parameter definitions in memory, adds them to a ConfigParams model and checks the widgets
 * that ParamEditorFactory makes for them. Small helpers hide the type differences: shown() and
 * userEdit() work on the controls, while stored() and modelSet() work on the model, so one
 * table-driven test can run over many types. A typical test adds a parameter, creates one or two
 * editors on it, changes either side and compares the other. The parameter must be in the model
 * before its editor is requested, and the model must outlive its editors.
 */
#include "../pages/pagetheme.h"
#include "configmigration.h"
#include "configparam.h"
#include "configparams.h"
#include "displaypercentage.h"
#include "parameditbitfield.h"
#include "parameditbool.h"
#include "parameditdouble.h"
#include "parameditenum.h"
#include "parameditint.h"
#include "parameditorfactory.h"
#include "parameditstring.h"

#include <QtCore/QDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Fields not set here keep the defaults of ConfigParam, so a test that depends on scale, suffix or
// a flag sets it on the returned copy before addParam().
ConfigParam makeParam(int type)
{
    ConfigParam p;
    p.type = type;
    p.longName = QStringLiteral("Long name");
    return p;
}

// The three decimals matter to expected results elsewhere: 1.5 is written as "1.500 A" in
// barTexts, and 1.23456 is shown as 1.235 in showingNeverWrites. Changing them here means changing
// those rows too.
ConfigParam doubleParam(double val, double min, double max)
{
    ConfigParam p = makeParam(ConfigParam::TypeDouble);
    p.valDouble = val;
    p.minDouble = min;
    p.maxDouble = max;
    p.stepDouble = 0.1;
    p.editorDecimalsDouble = 3;
    return p;
}

ConfigParam intParam(int val, int min, int max)
{
    ConfigParam p = makeParam(ConfigParam::TypeInt);
    p.valInt = val;
    p.minInt = min;
    p.maxInt = max;
    return p;
}

// Serves bitfields as well as enums, because both keep their value in valInt and their labels in
// enumNames. For a bitfield the position in names is the bit number.
ConfigParam enumParam(int val, const QStringList &names, int type = ConfigParam::TypeEnum)
{
    ConfigParam p = makeParam(type);
    p.valInt = val;
    p.enumNames = names;
    return p;
}

ConfigParam stringParam(const QString &val, int maxLen)
{
    ConfigParam p = makeParam(ConfigParam::TypeString);
    p.valString = val;
    p.maxLen = maxLen;
    return p;
}

// One label per bit, lowest bit first. bitfieldLabelsAndClicks expects the first four to be
// visible and the boxes labelled Unused to be hidden.
const QStringList kBitLabels{"Encoder Slip", "Overspeed", "Underspeed", "Absolute Overspeed",
                             "Unused",       "Unused",    "Unused",     "Unused"};

// Looks a widget up by object name and type at any depth below the editor. A missing child ends
// the whole test program through qFatal, not just the current test, because QVERIFY returns
// without a value and so cannot be used in a function that returns a pointer. Renaming a widget in
// an editor therefore shows up here.
template <typename T> T *child(QWidget *editor, const char *name)
{
    T *c = editor->findChild<T *>(QString::fromLatin1(name));
    if (!c) {
        qFatal("no child %s", name);
    }
    return c;
}

// What the editor's control shows, whatever the type.
QVariant shown(QWidget *editor)
{
    // The casts pick the control by editor class, and whatever matches none of them is read as a
    // bitfield. In percentage mode this still reads doubleBox or intBox, so tests of that mode
    // fetch percentageBox themselves.
    if (qobject_cast<ParamEditDouble *>(editor)) {
        return child<QDoubleSpinBox>(editor, "doubleBox")->value();
    }
    if (qobject_cast<ParamEditInt *>(editor)) {
        return child<QSpinBox>(editor, "intBox")->value();
    }
    if (qobject_cast<ParamEditEnum *>(editor) || qobject_cast<ParamEditBool *>(editor)) {
        return child<QComboBox>(editor, "valueBox")->currentIndex();
    }
    if (qobject_cast<ParamEditString *>(editor)) {
        return child<QLineEdit>(editor, "valueEdit")->text();
    }
    // Packs the eight check boxes into one number, box n giving bit n: with only b0Box and b3Box
    // checked the result is 1 + 8 = 9.
    int bits = 0;
    for (int n = 0; n < 8; ++n) {
        bits |= child<QCheckBox>(editor, qPrintable(QStringLiteral("b%1Box").arg(n)))->isChecked() ? 1 << n : 0;
    }
    return bits;
}

// Changes the control as a user would.
void userEdit(QWidget *editor, const QVariant &v)
{
    // The Qt setters emit their change signals only when the value really changes, so a test must
    // pass something other than what is shown. setText() emits textChanged but not textEdited, and
    // setCurrentIndex() emits currentIndexChanged but not activated.
    if (qobject_cast<ParamEditDouble *>(editor)) {
        child<QDoubleSpinBox>(editor, "doubleBox")->setValue(v.toDouble());
    } else if (qobject_cast<ParamEditInt *>(editor)) {
        child<QSpinBox>(editor, "intBox")->setValue(v.toInt());
    } else if (qobject_cast<ParamEditEnum *>(editor) || qobject_cast<ParamEditBool *>(editor)) {
        child<QComboBox>(editor, "valueBox")->setCurrentIndex(v.toInt());
    } else if (qobject_cast<ParamEditString *>(editor)) {
        child<QLineEdit>(editor, "valueEdit")->setText(v.toString());
    } else {
        // Clicks every box whose bit differs.
        for (int n = 0; n < 8; ++n) {
            auto *box = child<QCheckBox>(editor, qPrintable(QStringLiteral("b%1Box").arg(n)));
            // Going from 5 to 9 clicks boxes 2 and 3 and leaves box 0 alone. click() is used
            // because it also emits clicked, which setChecked() does not. Each click is an edit of
            // its own, so the model can pass through values in between.
            if (box->isChecked() != bool((v.toInt() >> n) & 1)) {
                box->click();
            }
        }
    }
}

// src is the object named as the origin of the change. Passing an editor imitates a write made by
// that editor, and nullptr stands for a change from elsewhere. The name must already be in the
// model, since its type selects the update call.
void modelSet(ConfigParams &c, const QString &name, const QVariant &v, QObject *src)
{
    switch (c.getParam(name)->type) {
    case ConfigParam::TypeDouble:
        c.updateParamDouble(name, v.toDouble(), src);
        break;
    case ConfigParam::TypeInt:
    // A bitfield is written through the integer call, although its labels are stored like those of
    // an enum.
    case ConfigParam::TypeBitfield:
        c.updateParamInt(name, v.toInt(), src);
        break;
    case ConfigParam::TypeEnum:
        c.updateParamEnum(name, v.toInt(), src);
        break;
    case ConfigParam::TypeBool:
        c.updateParamBool(name, v.toInt() != 0, src);
        break;
    default:
        c.updateParamString(name, v.toString(), src);
    }
}

// Reads the field directly instead of asking an editor, so it shows what the model really holds.
// Bool, enum, int and bitfield all come back as the int in valInt, which is why the bool row of a
// test uses QVariant(1) and not QVariant(true).
QVariant stored(ConfigParams &c, const QString &name)
{
    const ConfigParam *p = c.getParam(name);
    switch (p->type) {
    case ConfigParam::TypeDouble:
        return p->valDouble;
    case ConfigParam::TypeString:
        return p->valString;
    default:
        return p->valInt;
    }
}

// The editor gets no parent, so the unique_ptr is its only owner. Tests declare the ConfigParams
// first, so that the editor is destroyed before the model it points to. The result is null when
// the factory refuses.
std::unique_ptr<QWidget> editorFor(ConfigParams &c, const QString &name)
{
    return std::unique_ptr<QWidget>(ParamEditorFactory::getEditor(&c, name, nullptr));
}

// Adds up the signals of several spies, so that a write through an unexpected type's signal is
// counted too.
int changeSignals(const QList<QSignalSpy *> &spies)
{
    int n = 0;
    for (QSignalSpy *s : spies) {
        n += int(s->count());
    }
    return n;
}

}

// The six one-parameter editors on definitions made here: both directions of
// binding, the model's marks, the number conversions and hostile definitions.
class TestParamEditors : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the test of the same name and then runs that test once per row. In
    // each row the two values differ from one another and lie within the limits, so a missed
    // update cannot pass unnoticed and no clamping interferes.
    void followsOthersNotItself_data()
    {
        QTest::addColumn<ConfigParam>("param");
        QTest::addColumn<QVariant>("edited");
        QTest::addColumn<QVariant>("other");

        QTest::newRow("double") << doubleParam(1.0, -10, 10) << QVariant(2.5) << QVariant(-4.25);
        QTest::newRow("int") << intParam(3, -50, 50) << QVariant(7) << QVariant(-9);
        QTest::newRow("enum") << enumParam(0, {"A", "B", "C"}) << QVariant(2) << QVariant(1);
        QTest::newRow("bool") << makeParam(ConfigParam::TypeBool) << QVariant(1) << QVariant(0);
        QTest::newRow("string") << stringParam("abc", 10) << QVariant("hello") << QVariant("world");
        // 9 is binary 1001 and 6 is 0110, so moving from one to the other flips each of the four
        // labelled bits.
        QTest::newRow("bitfield") << enumParam(0, kBitLabels, ConfigParam::TypeBitfield) << QVariant(9) << QVariant(6);
    }

    void followsOthersNotItself()
    {
        QFETCH(ConfigParam, param);
        QFETCH(QVariant, edited);
        QFETCH(QVariant, other);

        ConfigParams c;
        c.addParam(QStringLiteral("p"), param);
        auto first = editorFor(c, QStringLiteral("p"));
        auto second = editorFor(c, QStringLiteral("p"));
        QVERIFY(first && second);

        // An edit in one editor is stored and shown by the other at once.
        userEdit(first.get(), edited);
        QCOMPARE(stored(c, "p"), edited);
        QCOMPARE(shown(second.get()), edited);

        // The editor's own write is not applied back to it; another's is.
        const QVariant before = shown(first.get());
        // In the int row both editors show 7 at this point. Writing -9 in the name of the first
        // editor leaves it at 7 while the second moves to -9. Without this rule an editor would
        // have its control reset in the middle of the user's own edit.
        modelSet(c, QStringLiteral("p"), other, first.get());
        QCOMPARE(shown(first.get()), before);
        QCOMPARE(shown(second.get()), other);
        modelSet(c, QStringLiteral("p"), edited, nullptr);
        QCOMPARE(shown(first.get()), edited);
    }

    void editClearsForeignUpdateOnlyMark_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("after");
        // A mark on another parameter is emptied by the edit, while a mark on the edited parameter
        // itself stays as it was.
        QTest::newRow("other parameter") << "q"
                                         << "";
        QTest::newRow("own parameter") << "p"
                                       << "p";
    }

    void editClearsForeignUpdateOnlyMark()
    {
        QFETCH(QString, mark);
        QFETCH(QString, after);

        ConfigParams c;
        c.addParam(QStringLiteral("p"), intParam(0, 0, 100));
        c.addParam(QStringLiteral("q"), intParam(0, 0, 100));
        auto editor = editorFor(c, QStringLiteral("p"));
        // The mark has to be set before the edit, because the edit is what clears it. 42 differs
        // from the starting 0, so the spin box does report a change.
        c.setUpdateOnly(mark);
        userEdit(editor.get(), 42);
        QCOMPARE(c.getUpdateOnly(), after);
        QCOMPARE(c.getParamInt(QStringLiteral("p")), 42);
    }

    void percentageMode()
    {
        ConfigParams c;
        ConfigParam p = doubleParam(0.0, 0.0, 1.0);
        p.editAsPercentage = true;
        c.addParam(QStringLiteral("unit"), p);
        ConfigParam wide = doubleParam(0.0, -100.0, 50.0);
        wide.editAsPercentage = true;
        c.addParam(QStringLiteral("wide"), wide);

        auto editor = editorFor(c, QStringLiteral("unit"));
        auto *percent = child<QSpinBox>(editor.get(), "percentageBox");
        // isHidden() tells whether the widget itself was hidden. isVisible() would be false for
        // both boxes here, because the editor window is never shown.
        QVERIFY(!percent->isHidden());
        QVERIFY(child<QDoubleSpinBox>(editor.get(), "doubleBox")->isHidden());
        percent->setValue(37);
        QCOMPARE(c.getParamDouble(QStringLiteral("unit")), 0.37);

        auto wideEditor = editorFor(c, QStringLiteral("wide"));
        auto *widePercent = child<QSpinBox>(wideEditor.get(), "percentageBox");
        // Percentages are relative to the limit with the larger magnitude, here 100, so the range
        // -100 to 50 becomes -100 % to 50 %. Measured against the maximum of 50, the lower end
        // would have been -200 %.
        QCOMPARE(widePercent->minimum(), -100);
        QCOMPARE(widePercent->maximum(), 50);
        QVERIFY(child<DisplayPercentage>(wideEditor.get(), "display")->isDual());
    }

    // The step is already in editor units, while value and limits are stored units and get
    // multiplied by the scale. With scale 1000 the maximum 0.01 becomes 10 and the value 0.002
    // becomes 2, but the step stays 0.5. One step up shows 2.5, which is stored as 2.5 / 1000 =
    // 0.0025.
    void scaledStepAndLimits()
    {
        ConfigParams c;
        ConfigParam p = doubleParam(0.002, 0.0, 0.01);
        p.stepDouble = 0.5;
        p.editorScale = 1000.0;
        c.addParam(QStringLiteral("l"), p);
        auto editor = editorFor(c, QStringLiteral("l"));
        auto *box = child<QDoubleSpinBox>(editor.get(), "doubleBox");
        QCOMPARE(box->singleStep(), 0.5);
        QCOMPARE(box->maximum(), 10.0);
        QCOMPARE(box->value(), 2.0);
        box->stepUp();
        QCOMPARE(c.getParamDouble(QStringLiteral("l")), 0.0025);
    }

    // A number typed beyond a box's limits is set to the nearest limit when
    // the entry ends, and the editor says so beside the box; a number within
    // the limits says nothing, and the next edit takes the note away.
    void typedBeyondLimitsSaysSo_data()
    {
        QTest::addColumn<bool>("isDouble");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("note");
        // The note repeats the number as it was typed, "5000", but writes the limit with the
        // decimals of the box, "500.00". The unit follows both.
        QTest::newRow("above the maximum") << true << "5000" << 500.0 << "5000 A is above the maximum: set to 500.00 A";
        QTest::newRow("below the minimum") << true << "-100" << -60.0 << "-100 A is below the minimum: set to -60.00 A";
        QTest::newRow("within") << true << "250" << 250.0 << QString();
        QTest::newRow("whole number") << false << "5000" << 1000.0 << "5000 ms is above the maximum: set to 1000 ms";
    }
    void typedBeyondLimitsSaysSo()
    {
        QFETCH(bool, isDouble);
        QFETCH(QString, typed);
        // This local hides the helper function stored() for the rest of the test, so the model is
        // read with getParamDouble() and getParamInt() instead.
        QFETCH(double, stored);
        QFETCH(QString, note);
        ConfigParams c;
        ConfigParam p = isDouble ? doubleParam(100.0, -60.0, 500.0) : intParam(100, 0, 1000);
        // Replaces the three decimals set by doubleParam(), because the expected notes have two.
        // The whole number row is written without decimals all the same.
        p.editorDecimalsDouble = 2;
        p.suffix = isDouble ? QStringLiteral(" A") : QStringLiteral(" ms");
        c.addParam(QStringLiteral("v"), p);
        auto editor = editorFor(c, QStringLiteral("v"));
        editor->resize(520, editor->sizeHint().height());
        editor->show();
        // The window must really be on screen: the label is checked with isVisible() below, which
        // needs a shown parent, and the box is to take the focus for typing.
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        // The cast gives both branches a common pointer type; QDoubleSpinBox and QSpinBox are
        // siblings and do not convert to each other.
        QAbstractSpinBox *box = isDouble
            ? static_cast<QAbstractSpinBox *>(child<QDoubleSpinBox>(editor.get(), "doubleBox"))
            : child<QSpinBox>(editor.get(), "intBox");
        auto *line = box->findChild<QLineEdit *>();
        QVERIFY(line);
        box->setFocus();
        // For a spin box this selects the number without its suffix, so the typed digits replace
        // the old value and the unit stays.
        box->selectAll();
        QTest::keyClicks(line, typed);
        // Return ends the entry. Until then the box holds text that may lie outside the limits,
        // which is why the note is checked only afterwards.
        QTest::keyClick(line, Qt::Key_Return);
        const double value = isDouble ? c.getParamDouble(QStringLiteral("v")) : c.getParamInt(QStringLiteral("v"));
        QCOMPARE(value, stored);
        auto *label = child<QLabel>(editor.get(), "clampNote");
        QCOMPARE(label->isVisible(), !note.isEmpty());
        if (!note.isEmpty()) {
            QCOMPARE(label->text(), note);
            // Saving a picture fails if its directory does not exist, so it is created first.
            // FW_ARTIFACT_DIR must be a string literal macro, since it is joined to the file name
            // pattern at compile time.
            QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
            for (bool dark : {false, true}) {
                applyPageTheme(dark);
                // Lets the events queued by the theme change run before the picture is taken. The
                // row name becomes part of the file name, as in
                // editor-clamped-above-the-maximum-dark.png.
                QCoreApplication::processEvents();
                QVERIFY(editor->grab().save(QStringLiteral(FW_ARTIFACT_DIR "/editor-clamped-%1-%2.png")
                                                .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'),
                                                     dark ? QStringLiteral("dark") : QStringLiteral("light"))));
            }
            // The theme outlives this row, so it is put back to light before anything else runs.
            applyPageTheme(false);
            box->selectAll();
            // 20 lies inside both ranges, -60 to 500 and 0 to 1000, so the same entry clears the
            // note for either type.
            QTest::keyClicks(line, QStringLiteral("20"));
            QTest::keyClick(line, Qt::Key_Return);
            QVERIFY(!label->isVisible());
            QCOMPARE(isDouble ? c.getParamDouble(QStringLiteral("v")) : double(c.getParamInt(QStringLiteral("v"))),
                     20.0);
        }
    }

    // The editors and the migration report turn a stored value into a shown
    // one by the parameter's one rule, and an edit goes back by the same rule.
    void shownLikeTheReport_data()
    {
        QTest::addColumn<ConfigParam>("param");
        QTest::addColumn<QVariant>("shownValue");
        QTest::addColumn<QVariant>("edit");
        QTest::addColumn<QVariant>("storedAfter");

        // The shown value is stored times scale, 0.0125 * 1000 = 12.5, and an edit is divided by
        // it, -20 / 1000 = -0.02.
        ConfigParam milli = doubleParam(0.0125, -0.05, 0.05);
        milli.editorScale = 1000.0;
        QTest::newRow("double scaled") << milli << QVariant(12.5) << QVariant(-20.0) << QVariant(-0.02);
        ConfigParam zero = doubleParam(3.0, -10, 10);
        // A scale of 0 counts as 1: 3.0 is shown as 3.0 and 4.5 is stored as 4.5. Multiplying by
        // it would show 0 for any value, and there would be no way back.
        zero.editorScale = 0.0;
        QTest::newRow("double scale 0") << zero << QVariant(3.0) << QVariant(4.5) << QVariant(4.5);
        ConfigParam negative = doubleParam(1.5, -10, 10);
        // A negative scale turns the limits round: -10 and 10 become 20 and -20, and the box needs
        // them in ascending order to accept the edit. 1.5 * -2 shows -3, and entering 8 stores 8 /
        // -2 = -4.
        negative.editorScale = -2.0;
        QTest::newRow("double negative scale") << negative << QVariant(-3.0) << QVariant(8.0) << QVariant(-4.0);
        ConfigParam intZero = intParam(7, -10, 10);
        intZero.editorScale = 0.0;
        QTest::newRow("int scale 0") << intZero << QVariant(7) << QVariant(-9) << QVariant(-9);
        ConfigParam intNegative = intParam(4, -10, 10);
        // The same for whole numbers: 4 * -3 shows -12, and 27 / -3 stores -9. The entry 27 is
        // only possible because the box's limits are scaled as well, to -30 and 30.
        intNegative.editorScale = -3.0;
        QTest::newRow("int negative scale") << intNegative << QVariant(-12) << QVariant(27) << QVariant(-9);
    }

    void shownLikeTheReport()
    {
        QFETCH(ConfigParam, param);
        QFETCH(QVariant, shownValue);
        QFETCH(QVariant, edit);
        QFETCH(QVariant, storedAfter);

        ConfigParams c;
        c.addParam(QStringLiteral("p"), param);
        auto editor = editorFor(c, QStringLiteral("p"));
        QCOMPARE(shown(editor.get()), shownValue);
        // The report gives text, so the expected number is formatted with the parameter's decimals
        // first, 12.5 becoming "12.500".
        if (param.type == ConfigParam::TypeDouble) {
            QCOMPARE(QString::number(shownValue.toDouble(), 'f', param.editorDecimalsDouble),
                     ConfigMigration::paramValueText(param));
        }

        userEdit(editor.get(), edit);
        QCOMPARE(shown(editor.get()), edit);
        // Dividing by the scale may leave a rounding error, so the comparison is relative.
        // qFuzzyCompare does not work against 0, so a new row needs a storedAfter other than 0.
        QVERIFY(qFuzzyCompare(stored(c, QStringLiteral("p")).toDouble(), storedAfter.toDouble()));
    }

    void barTexts_data()
    {
        QTest::addColumn<ConfigParam>("param");
        QTest::addColumn<QVariant>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");

        ConfigParam intPercent = intParam(0, 0, 200);
        intPercent.editAsPercentage = true;
        intPercent.suffix = QStringLiteral(" u");
        // The text stays in editor units, but the bar uses the stored 33: 33 of 200 is 16.5 %, and
        // the integer editor hands the bar the whole number 16.
        ConfigParam intPlain = intParam(0, -200, 200);
        intPlain.suffix = QStringLiteral(" rpm");
        intPlain.editorScale = 3;
        ConfigParam dbl = doubleParam(0, 0, 4.0);
        dbl.suffix = QStringLiteral(" A");

        // Int in percentage mode: 25 % of 200 is 50, written with 2 decimals.
        QTest::newRow("int percentage") << intPercent << QVariant(25) << "50.00 u" << 25.0;
        // Int otherwise: the box holds editor units, 99 / 3 = 33 stored.
        QTest::newRow("int plain") << intPlain << QVariant(99) << "99 rpm" << 16.0;
        // 1.5 of 4.0 is 37.5 %; unlike the integer editor, this one keeps the fraction.
        QTest::newRow("double") << dbl << QVariant(1.5) << "1.500 A" << 37.5;
    }

    void barTexts()
    {
        QFETCH(ConfigParam, param);
        QFETCH(QVariant, edit);
        QFETCH(QString, text);
        QFETCH(double, value);

        ConfigParams c;
        c.addParam(QStringLiteral("p"), param);
        auto editor = editorFor(c, QStringLiteral("p"));
        // In percentage mode the edit must go through percentageBox; userEdit() would change the
        // plain box instead.
        if (param.editAsPercentage) {
            child<QSpinBox>(editor.get(), "percentageBox")->setValue(edit.toInt());
        } else {
            userEdit(editor.get(), edit);
        }
        auto *bar = child<DisplayPercentage>(editor.get(), "display");
        QCOMPARE(bar->text(), text);
        QCOMPARE(bar->value(), value);
    }

    void bitfieldLabelsAndClicks()
    {
        ConfigParams c;
        c.addParam(QStringLiteral("bits"), enumParam(261, kBitLabels, ConfigParam::TypeBitfield));
        QStringList odd = kBitLabels;
        // The label match ignores case but not spaces: "UNUSED" hides its box, while " unused"
        // with a leading space stays visible.
        odd[1] = QStringLiteral("UNUSED");
        odd[2] = QStringLiteral(" unused");
        c.addParam(QStringLiteral("odd"), enumParam(5, odd, ConfigParam::TypeBitfield));

        auto editor = editorFor(c, QStringLiteral("bits"));
        QStringList visible;
        for (int n = 0; n < 8; ++n) {
            auto *box = child<QCheckBox>(editor.get(), qPrintable(QStringLiteral("b%1Box").arg(n)));
            if (!box->isHidden()) {
                visible << box->text();
            }
        }
        QCOMPARE(visible, kBitLabels.mid(0, 4));
        // 261 shows only its low eight bits, 0 and 2.
        QCOMPARE(shown(editor.get()), QVariant(5));
        // Setting bit 1 turns the shown 5 into 7. The stored result is 7 and not 263, because an
        // edit writes only the eight bits of the boxes and drops the 256 that was in 261.
        child<QCheckBox>(editor.get(), "b1Box")->click();
        QCOMPARE(c.getParamInt(QStringLiteral("bits")), 7);

        auto oddEditor = editorFor(c, QStringLiteral("odd"));
        QVERIFY(child<QCheckBox>(oddEditor.get(), "b1Box")->isHidden());
        QVERIFY(!child<QCheckBox>(oddEditor.get(), "b2Box")->isHidden());
        QCOMPARE(shown(oddEditor.get()), QVariant(5));
    }

    void buttonsAndReadOnly()
    {
        ConfigParams c;
        ConfigParam local = doubleParam(1, 0, 2);
        // A parameter that is not transmittable has nothing to read from a device, so both read
        // buttons go, while the help button remains.
        local.transmittable = false;
        c.addParam(QStringLiteral("local"), local);
        ConfigParam ro = stringParam("x", 0);
        ro.readOnly = true;
        c.addParam(QStringLiteral("ro"), ro);
        c.addParam(QStringLiteral("sent"), enumParam(0, {"A", "B"}));

        auto localEditor = editorFor(c, QStringLiteral("local"));
        QVERIFY(child<QPushButton>(localEditor.get(), "readButton")->isHidden());
        QVERIFY(child<QPushButton>(localEditor.get(), "readDefaultButton")->isHidden());
        QVERIFY(!child<QPushButton>(localEditor.get(), "helpButton")->isHidden());

        auto roEditor = editorFor(c, QStringLiteral("ro"));
        QVERIFY(!roEditor->isEnabled());
        QCOMPARE(roEditor->toolTip(),
                 QStringLiteral("Read only: what this field holds on the connected device is not known to this Tool."));

        // The read buttons only mark the parameter and ask the model.
        auto sent = editorFor(c, QStringLiteral("sent"));
        QVERIFY(!child<QPushButton>(sent.get(), "readButton")->isHidden());
        // The spies must exist before the clicks. Each count is checked after both buttons were
        // pressed, so a button that also sent the other's signal would raise a count to 2.
        QSignalSpy current(&c, &ConfigParams::updateRequested);
        QSignalSpy defaults(&c, &ConfigParams::updateRequestDefault);
        child<QPushButton>(sent.get(), "readButton")->click();
        QCOMPARE(c.getUpdateOnly(), QStringLiteral("sent"));
        child<QPushButton>(sent.get(), "readDefaultButton")->click();
        QCOMPARE(current.count(), 1);
        QCOMPARE(defaults.count(), 1);
    }

    void factoryRefusals()
    {
        ConfigParams c;
        c.addParam(QStringLiteral("none"), makeParam(ConfigParam::TypeNone));
        // An expected message has to be announced before the call that prints it. Qt Test then
        // fails the test if the message does not come. A type without an editor gives a debug
        // message, an unknown name a warning.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("no editor for.*none.*could be created"));
        QVERIFY(!ParamEditorFactory::getEditor(&c, QStringLiteral("none")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("missing.*not found"));
        QVERIFY(!ParamEditorFactory::getEditor(&c, QStringLiteral("missing")));
    }

    // Binding and model changes only show values: whatever the control
    // cannot hold stays in the model as it was, and nothing is signalled.
    void showingNeverWrites_data()
    {
        QTest::addColumn<ConfigParam>("param");
        QTest::addColumn<QVariant>("shownValue");

        // 0.555 is 55.5 %, which the box cannot hold. On binding it shows 55, and if that were
        // written back the model would silently change to 0.55.
        ConfigParam fine = doubleParam(0.555, 0.0, 1.0);
        fine.editAsPercentage = true;
        QTest::newRow("percent of 0.555") << fine << QVariant(55);
        QTest::newRow("double above max") << doubleParam(12.0, 0.0, 10.0) << QVariant(10.0);
        QTest::newRow("double finer than decimals") << doubleParam(1.23456, 0.0, 10.0) << QVariant(1.235);
        QTest::newRow("int below min") << intParam(-5, 0, 10) << QVariant(0);
        // Index -1 means that no entry is selected, so a value outside the list is shown as an
        // empty choice and not as a neighbouring name.
        QTest::newRow("enum outside list") << enumParam(7, {"A", "B"}) << QVariant(-1);
        QTest::newRow("enum negative") << enumParam(-1, {"A", "B"}) << QVariant(-1);
        QTest::newRow("string over maxLen") << stringParam("abcdefgh", 3) << QVariant("abc");
    }

    void showingNeverWrites()
    {
        QFETCH(ConfigParam, param);
        QFETCH(QVariant, shownValue);

        ConfigParams c;
        c.addParam(QStringLiteral("p"), param);
        const QVariant before = stored(c, "p");
        // Connected before the editors are created, so that signals sent while binding are
        // counted. QSignalSpy cannot be copied, hence the list of pointers, deleted at the end.
        const QList<QSignalSpy *> spies{new QSignalSpy(&c, &ConfigParams::paramChangedDouble),
                                        new QSignalSpy(&c, &ConfigParams::paramChangedInt),
                                        new QSignalSpy(&c, &ConfigParams::paramChangedEnum),
                                        new QSignalSpy(&c, &ConfigParams::paramChangedQString)};
        auto editor = editorFor(c, QStringLiteral("p"));
        auto second = editorFor(c, QStringLiteral("p"));
        const QVariant value = param.editAsPercentage
            ? QVariant(child<QSpinBox>(editor.get(), "percentageBox")->value())
            : shown(editor.get());
        QCOMPARE(value, shownValue);
        QCOMPARE(changeSignals(spies), 0);
        QCOMPARE(stored(c, "p"), before);

        // A change from elsewhere is shown by both editors and not rewritten.
        const QVariant again = param.type == ConfigParam::TypeString ? QVariant("zz") : before;
        if (param.type == ConfigParam::TypeString) {
            modelSet(c, QStringLiteral("p"), again, nullptr);
        } else {
            // Writes past the model, without a signal, so that setting the same unusual value
            // again is a real change. The string row needs no such reset, because "zz" differs
            // from its old value and fits the length of 3.
            c.getParam(QStringLiteral("p"))->valDouble = 0;
            c.getParam(QStringLiteral("p"))->valInt = 0;
            modelSet(c, QStringLiteral("p"), again, nullptr);
        }
        // The one signal is that of modelSet() itself. If an editor wrote back the limited value
        // it shows, a second one would appear.
        QCOMPARE(changeSignals(spies), 1);
        QCOMPARE(stored(c, "p"), again);
        qDeleteAll(spies);
    }

    // An update from the model rounds 55.5 up to 56, whereas binding to the same value shows 55,
    // as in showingNeverWrites. Both only affect the display; the model keeps 0.555.
    void percentageFollowsRounded()
    {
        ConfigParams c;
        ConfigParam p = doubleParam(0.0, 0.0, 1.0);
        p.editAsPercentage = true;
        c.addParam(QStringLiteral("p"), p);
        auto editor = editorFor(c, QStringLiteral("p"));
        c.updateParamDouble(QStringLiteral("p"), 0.555, nullptr);
        QCOMPARE(child<QSpinBox>(editor.get(), "percentageBox")->value(), 56);
        QCOMPARE(c.getParamDouble(QStringLiteral("p")), 0.555);
    }

    // Definitions as a downloaded archive could carry them: editors are
    // built, show something finite, and an edit stores a finite value.
    void hostileDefinitions_data()
    {
        QTest::addColumn<ConfigParam>("param");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();

        // With both limits 0 there is no range to take a percentage of, so a plain division would
        // give NaN or infinity in the bar.
        ConfigParam zeroLimits = doubleParam(0.5, 0.0, 0.0);
        zeroLimits.editAsPercentage = true;
        zeroLimits.showDisplay = true;
        QTest::newRow("double limits 0") << zeroLimits;
        ConfigParam notFinite = doubleParam(nan, -inf, inf);
        notFinite.showDisplay = true;
        QTest::newRow("double not finite") << notFinite;
        ConfigParam zeroScale = doubleParam(3.0, -1e300, 1e300);
        zeroScale.editorScale = 0.0;
        zeroScale.editorDecimalsDouble = 100000;
        QTest::newRow("double scale 0") << zeroScale;
        ConfigParam nanScale = doubleParam(3.0, 0, 10);
        nanScale.editorScale = nan;
        QTest::newRow("double scale nan") << nanScale;
        ConfigParam intZero = intParam(5, 0, 0);
        intZero.editAsPercentage = true;
        QTest::newRow("int limits 0") << intZero;
        // The magnitude of the smallest int does not fit into an int, and the scale of 1e9 pushes
        // the limits far beyond its range. Both must be handled before a number reaches a
        // QSpinBox.
        ConfigParam intWide = intParam(std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max());
        intWide.editorScale = 1e9;
        intWide.editAsPercentage = true;
        QTest::newRow("int extremes") << intWide;
        ConfigParam intScale = intParam(5, -10, 10);
        intScale.editorScale = 0.0;
        QTest::newRow("int scale 0") << intScale;
        QTest::newRow("enum no names") << enumParam(3, {});
        // -1 has all bits set, while there is no label at all for any of the boxes.
        QTest::newRow("bitfield no names") << enumParam(-1, {}, ConfigParam::TypeBitfield);
        QTest::newRow("string huge maxLen") << stringParam("abc", std::numeric_limits<int>::max());
    }

    void hostileDefinitions()
    {
        QFETCH(ConfigParam, param);
        ConfigParams c;
        c.addParam(QStringLiteral("p"), param);
        auto editor = editorFor(c, QStringLiteral("p"));
        QVERIFY(editor);
        // findChild() is used directly, because an editor without a bar is fine here and child()
        // would end the program.
        if (auto *bar = editor->findChild<DisplayPercentage *>()) {
            QVERIFY(std::isfinite(bar->value()));
        }
        for (QSpinBox *box : editor->findChildren<QSpinBox *>()) {
            // Driving each box to its ends sends the most extreme edits through the conversion
            // back to the stored value.
            box->setValue(box->maximum());
            box->setValue(box->minimum());
        }
        for (QDoubleSpinBox *box : editor->findChildren<QDoubleSpinBox *>()) {
            box->setValue(box->maximum());
            QVERIFY(std::isfinite(box->value()));
        }
        if (param.type == ConfigParam::TypeDouble) {
            // A row that starts with NaN is left out, since nothing promises that its stored value
            // becomes finite. For the others, an edit at the maximum must not have stored NaN or
            // infinity.
            if (std::isfinite(param.valDouble)) {
                QVERIFY(std::isfinite(c.getParamDouble(QStringLiteral("p"))));
            }
            // The infinity now comes from the model side, and the bar must still end up with a
            // finite value.
            c.updateParamDouble(QStringLiteral("p"), std::numeric_limits<double>::infinity(), nullptr);
        }
        if (auto *bar = editor->findChild<DisplayPercentage *>()) {
            QVERIFY(std::isfinite(bar->value()));
        }
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestParamEditors)
#include "tst_parameditors.moc"
