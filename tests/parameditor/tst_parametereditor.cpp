/*
 * Drives a ParameterEditor window through its form's buttons, lists and actions, then compares the
 * window's ConfigParams, list texts, status line and exported files with fixed expectations. Queue
 * the answers to the dialogs in mAsk before the click or action that opens them; what was asked is
 * read back afterwards. The windows are locals of the test functions, so they are gone before
 * cleanup() drops mAsk. Small definitions come from fillSmallSet(), whose row order many tests
 * rely on, and the larger ones from XML resources. Where a C compiler is found, the combined
 * export is also built and run.
 */
#include "apptheme.h"
#include "charness.h"
#include "configparams.h"
#include "mrichtextedit.h"
#include "parametereditor.h"
#include "parametereditorform.h"
#include "paramtable.h"
#include "scriptedaskuser.h"
#include "themecolors.h"
#include "windowstyle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPixmapCache>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Answers in the order they are queued, then the scripted defaults; records
// the starting text of every line asked.
class QueuedAskUser : public ScriptedAskUser
{
public:
    // Answers to line dialogs, taken from the front. A null QString means the dialog was
    // cancelled, while an empty but non-null one means it was confirmed with nothing typed.
    QStringList texts;
    // Save and open dialogs share this queue, so paths must be queued in the order the dialogs
    // will appear, whichever kind they are.
    QStringList paths;
    QStringList prefills;

    // Needs a valid ok pointer, as the answer's outcome is written through it.
    QString inputText(QWidget *parent, const QString &title, const QString &label, bool *ok) override
    {
        if (texts.isEmpty()) {
            return ScriptedAskUser::inputText(parent, title, label, ok);
        }
        // The base class is not called on this path, so the dialog has to be recorded here, or
        // textTitles() would miss it.
        asked.append({Kind::Text, Icon::NoIcon, title, label, NoButton});
        // QString() sets ok to false and acts as a cancel; QStringLiteral("") sets it to true with
        // an empty text.
        const QString t = texts.takeFirst();
        *ok = !t.isNull();
        return t;
    }
    // Notes the starting text and then goes through inputText(), so both kinds of line dialog use
    // the same queue and the same record. The starting text is never used as the answer: a test
    // that wants it confirmed has to queue it.
    QString editText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                     bool *ok) override
    {
        prefills << text;
        return inputText(parent, title, label, ok);
    }
    // The queued path is returned exactly as given, with no ending added, so any ending on the
    // written file comes from the code being tested. The filter is recorded in the place where a
    // question holds its text.
    QString saveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        if (paths.isEmpty()) {
            return ScriptedAskUser::saveFile(parent, caption, dir, filter);
        }
        asked.append({Kind::SaveFile, Icon::NoIcon, caption, filter, NoButton});
        return paths.takeFirst();
    }
    QString openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        if (paths.isEmpty()) {
            return ScriptedAskUser::openFile(parent, caption, dir, filter);
        }
        asked.append({Kind::OpenFile, Icon::NoIcon, caption, filter, NoButton});
        return paths.takeFirst();
    }

    // The texts of the messages and questions only.
    QStringList messages() const
    {
        // Title and text are joined as "title: text", so one string comparison in a test covers
        // both.
        QStringList out;
        for (const Asked &a : asked) {
            if (a.kind == Kind::Question) {
                out << a.title + ": " + a.text;
            }
        }
        return out;
    }
    QStringList textTitles() const
    {
        QStringList out;
        for (const Asked &a : asked) {
            if (a.kind == Kind::Text) {
                out << a.title;
            }
        }
        return out;
    }
};

// The type is a plain int so that a data table can pass it in, as configName() does. The default
// vTx of 0 is for kinds whose tests do not look at the transmit type.
ConfigParam peParam(int type, int vTx = 0)
{
    ConfigParam p;
    p.type = type;
    p.vTx = vTx;
    p.longName = QStringLiteral("Long");
    return p;
}

// Four parameters of the usual kinds, all serialised, one group.
void fillSmallSet(ConfigParams &set)
{
    // The order of the addParam() calls fixes the rows that tests select by number: current is 0,
    // offset 1, mode 2 and label 3. Putting another parameter between them would shift those rows.
    ConfigParam d = peParam(ConfigParam::TypeDouble, TX_SCALED32);
    d.vTxDoubleScale = 1000.0;
    d.valDouble = 2.5;
    d.cDefine = QStringLiteral("MY_CURRENT");
    set.addParam(QStringLiteral("current"), d);
    ConfigParam i = peParam(ConfigParam::TypeInt, TX_INT16);
    i.valInt = -7;
    i.cDefine = QStringLiteral("MY_OFFSET");
    set.addParam(QStringLiteral("offset"), i);
    ConfigParam e = peParam(ConfigParam::TypeEnum);
    e.enumNames = QStringList{"Off", "On", "Auto"};
    e.valInt = 1;
    e.cDefine = QStringLiteral("MY_MODE");
    set.addParam(QStringLiteral("mode"), e);
    ConfigParam s = peParam(ConfigParam::TypeString);
    s.maxLen = 8;
    s.valString = QStringLiteral("abc");
    s.cDefine = QStringLiteral("MY_LABEL");
    set.addParam(QStringLiteral("label"), s);
    set.setSerializeOrder({"current", "offset", "mode", "label"});
    // Only "current" belongs to a group; the other three are in none. The calls go from the
    // outside in, as each names the level added before it.
    set.addGroup(QStringLiteral("Motor"));
    set.addSubgroup(QStringLiteral("Motor"), QStringLiteral("General"));
    set.addSubgroupParam(QStringLiteral("Motor"), QStringLiteral("General"), QStringLiteral("current"));
}

QStringList listTexts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}

// A file that cannot be opened gives the same empty result as an empty file, so two missing files
// compare as equal. A caller comparing files has to check their size as well.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The application name holds a space, and so would the default temporary
// folder; the header export refuses paths with one.
QString peTempTemplate()
{
    return QDir::tempPath() + QStringLiteral("/parametereditor-XXXXXX");
}

// A disabled button ignores click(), which would make a test for "nothing changed" pass for the
// wrong reason, so the button must be enabled first. A failed QVERIFY here leaves only this
// helper: the failure is recorded, but the calling test goes on.
void click(QPushButton *button)
{
    QVERIFY(button->isEnabled());
    button->click();
}

}

// The parameter definition editor offscreen on definitions made here and on
// the 7.01 sets the program carries, every dialog answered through the seam
// and every file in a temporary folder.
class TestParameterEditor : public QObject
{
    Q_OBJECT

private:
    // Holds the settings files of the running test. It is replaced by the next init() and not by
    // cleanup(), so the folder is still there when a test's windows write their settings on
    // destruction.
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<QueuedAskUser> mAsk;
    // Empty when no compiler was found; combinedExport() then skips its build step.
    QString mCompiler;

    // Returns a window loaded with the given set, or with the small set when there is none. The
    // window edits its own copy, so changes made to the source afterwards need another setParams()
    // to reach it.
    std::unique_ptr<ParameterEditor> smallEditor(ConfigParams *source = nullptr)
    {
        static ConfigParams set;
        if (!source) {
            // The static set outlives the call, so it is emptied before it is filled again. The
            // grouping is reset as a step of its own, so that groups from an earlier call cannot
            // carry over.
            set.clearAll();
            set.setGrouping({});
            fillSmallSet(set);
            source = &set;
        }
        auto w = std::make_unique<ParameterEditor>();
        w->setParams(source);
        return w;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A QSettings made without arguments finds its storage through these two names, so they
        // must be set before the first window reads or writes a setting.
        QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
        QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool"));
        mCompiler = charness::findCompiler();
    }

    // Runs before each test function and, for tests with a data table, before each row, so the
    // rows do not share queued answers. The settings path has to be switched before a window is
    // made, because the constructor reads the last XML path.
    void init()
    {
        mStore = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mStore->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mStore->path());
        mAsk = std::make_unique<QueuedAskUser>();
    }

    void cleanup() { mAsk.reset(); }

    void freshFormAndLastPathSetting()
    {
        {
            // The inner block ends this window before the setting is written below, so the "."
            // from its destructor cannot replace the new value later.
            ParameterEditor w;
            ParameterEditorForm *f = w.form();
            QCOMPARE(w.windowTitle(), QStringLiteral("Kelb Parameter Editor"));
            QCOMPARE(f->nameEdit->text(), QStringLiteral("new_parameter"));
            QCOMPARE(f->longNameEdit->text(), QStringLiteral("none"));
            QCOMPARE(f->typeBox->currentText(), QStringLiteral("Undefined"));
            QCOMPARE(f->stackedWidget->currentIndex(), 0);
            QCOMPARE(f->transmittableBox->currentText(), QStringLiteral("True"));
            QCOMPARE(f->descriptionEdit->document()->toPlainText(), QStringLiteral("TODO"));
            QCOMPARE(f->doubleMaxBox->value(), 99.0);
            QCOMPARE(f->intMaxBox->value(), 99);
            QCOMPARE(f->doubleMinBox->value(), 0.0);
            QCOMPARE(f->doubleStep->value(), 1.0);
            QCOMPARE(f->intStepBox->value(), 1);
            QCOMPARE(f->doubleEditorScaleBox->value(), 1.0);
            QCOMPARE(f->doubleDecimalsBox->value(), 2);
            QCOMPARE(f->stringMaxLenBox->value(), 0);
            QCOMPARE(f->doubleTxScaleBaseBox->value(), 1.0);
            QCOMPARE(f->doubleTxScaleExpBox->value(), 0);
            QCOMPARE(f->doubleTxTypeBox->currentText(), QStringLiteral("DOUBLE_32_AUTO"));
            // The automatic transmit type has no scale to enter, so its base, exponent and label
            // are disabled until a scaled type is chosen, as index 0 does further down.
            QVERIFY(!f->doubleTxScaleBaseBox->isEnabled());
            QVERIFY(!f->doubleTxScaleExpBox->isEnabled());
            QVERIFY(!f->doubleTxScaleLabel->isEnabled());
            QCOMPARE(f->intTxTypeBox->currentText(), QStringLiteral("UINT_8"));
            QCOMPARE(w.lastXmlPath(), QStringLiteral("."));
            f->doubleTxTypeBox->setCurrentIndex(0);
            QVERIFY(f->doubleTxScaleBaseBox->isEnabled() && f->doubleTxScaleTimesLabel->isEnabled());
        }
        QSettings().setValue("parametereditor/lastxmlpath", "/some/where.xml");
        {
            ParameterEditor w;
            QCOMPARE(w.lastXmlPath(), QStringLiteral("/some/where.xml"));
            // The window read the path when it was constructed and does not look again, so this
            // value is overwritten when the block ends.
            QSettings().setValue("parametereditor/lastxmlpath", "changed meanwhile");
        }
        // The destructor writes what the window holds.
        QCOMPARE(QSettings().value("parametereditor/lastxmlpath").toString(), QStringLiteral("/some/where.xml"));
    }

    // Each row splits a scale into base x 10^exponent, the base shown with two decimals, and gives
    // the value that a save then builds from the two boxes.
    void transmitScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("exponent");
        QTest::addColumn<double>("savedBack");
        // 1234 is 1.234 x 10^3, and two decimals leave 1.23, so opening and saving without an edit
        // turns it into 1.23 x 1000 = 1230.
        QTest::newRow("1234") << 1234.0 << 1.23 << 3 << 1230.0;
        QTest::newRow("1000") << 1000.0 << 1.0 << 3 << 1000.0;
        // An exact power of ten lies on the border between two exponents: 0.001 must give 1.00 x
        // 10^-3 and not 10.00 x 10^-4.
        QTest::newRow("0.001") << 0.001 << 1.0 << -3 << 0.001;
        QTest::newRow("0.5") << 0.5 << 5.0 << -1 << 0.5;
        QTest::newRow("250") << 250.0 << 2.5 << 2 << 250.0;
        QTest::newRow("1e-7") << 1e-7 << 1.0 << -7 << 1e-7;
        // No decimal exponent: shown as 0 x 10^0, never NaN.
        QTest::newRow("0") << 0.0 << 0.0 << 0 << 0.0;
        // A negative number has no real logarithm, so -50 is treated like zero, and saving it
        // stores 0.
        QTest::newRow("negative") << -50.0 << 0.0 << 0 << 0.0;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0.0 << 0 << 0.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0.0 << 0 << 0.0;
    }

    void transmitScale()
    {
        QFETCH(double, scale);
        QFETCH(double, base);
        QFETCH(int, exponent);
        QFETCH(double, savedBack);
        ParameterEditor w;
        ConfigParam p = peParam(ConfigParam::TypeDouble, TX_SCALED32);
        p.vTxDoubleScale = scale;
        // This fills the form only. The window's own set is still empty here and gets the
        // parameter with the click on save.
        w.setEditorValues(QStringLiteral("s"), p);
        QCOMPARE(w.form()->doubleTxScaleBaseBox->value(), base);
        QCOMPARE(w.form()->doubleTxScaleExpBox->value(), exponent);
        // QString::number() writes a decimal point, so the box has to show "1.23" and not "1,23".
        // contains() leaves room for other text around the number.
        QVERIFY(w.form()->doubleTxScaleBaseBox->text().contains(QString::number(base, 'f', 2)));
        click(w.form()->paramSaveButton);
        // QCOMPARE allows doubles a tiny relative difference, so 1.23 x 10^3 does not have to
        // match 1230 to the last bit.
        QCOMPARE(w.params()->getParam(QStringLiteral("s"))->vTxDoubleScale, savedBack);
    }

    // What a save stores for the type chosen on a fresh form, and that the
    // whole definition is replaced.
    void savedDefinitions()
    {
        auto w = smallEditor();
        ParameterEditorForm *f = w->form();
        f->nameEdit->setText(QStringLiteral("n_int"));
        // The page of the stacked widget has the same index as the type, so choosing type 2 must
        // bring up page 2 with the int fields.
        f->typeBox->setCurrentIndex(2);
        QCOMPARE(f->stackedWidget->currentIndex(), 2);
        f->intMaxBox->setValue(1234);
        click(f->paramSaveButton);
        ConfigParam *p = w->params()->getParam(QStringLiteral("n_int"));
        QVERIFY(p);
        // The maximum is not limited by the transmit type: 1234 is stored as it is although
        // TX_UINT8 can carry no more than 255.
        QCOMPARE(p->vTx, int(TX_UINT8));
        QCOMPARE(p->maxInt, 1234);
        // A save also puts the stored parameter in the preview, which holds a single row for it.
        QCOMPARE(f->previewTable->rowCount(), 1);
        QCOMPARE(mAsk->asked.size(), 0);
        QCOMPARE(w->statusLabel()->text(), QStringLiteral("New parameter added: n_int"));

        // The same name as "Double": the int fields go back to their defaults.
        f->typeBox->setCurrentIndex(1);
        click(f->paramSaveButton);
        // The parameter is looked up again after each save, because the save replaces the
        // definition and the earlier pointer must not be relied on.
        p = w->params()->getParam(QStringLiteral("n_int"));
        QCOMPARE(p->type, int(ConfigParam::TypeDouble));
        QCOMPARE(p->vTx, int(TX_FLOAT32_AUTO));
        QCOMPARE(p->vTxDoubleScale, 1.0);
        // 99 is the default and not the 1234 saved before: a save starts from a fresh definition
        // and fills in the fields of the chosen type, so values of the former type are dropped.
        QCOMPARE(p->maxInt, 99);
        QCOMPARE(w->statusLabel()->text(), QStringLiteral("Parameter updated: n_int"));

        // "Undefined" empties the preview.
        f->typeBox->setCurrentIndex(0);
        click(f->paramSaveButton);
        QCOMPARE(f->previewTable->rowCount(), 0);
        QCOMPARE(w->params()->getParam(QStringLiteral("n_int"))->vTx, int(TX_NONE));

        // An enum with no current row stores -1; the description loses its point sizes.
        f->typeBox->setCurrentIndex(4);
        f->enumList->clear();
        w->addEnumItem("A");
        w->addEnumItem("B");
        // An invalid index leaves the list without a current row whatever addEnumItem() selected.
        // The save stores the current row as the value, which is where the -1 comes from.
        f->enumList->setCurrentIndex(QModelIndex());
        f->descriptionEdit->document()->setHtml(QStringLiteral("<p style=\"font-size:11pt;\">Text</p>"));
        click(f->paramSaveButton);
        p = w->params()->getParam(QStringLiteral("n_int"));
        QCOMPARE(p->valInt, -1);
        QCOMPARE(p->enumNames, QStringList({"A", "B"}));
        QVERIFY(p->description.contains("Text"));
        QVERIFY(!p->description.contains("font-size:11pt"));
    }

    void nameChecks_data()
    {
        QTest::addColumn<QString>("name");
        // An empty warning marks a name that is expected to be accepted.
        QTest::addColumn<QString>("warning");
        QTest::newRow("space inside") << "a b"
                                      << "Save Parameter: Spaces are not allowed in the name.";
        // Names are not trimmed, so a space at either end is refused just like one in the middle.
        QTest::newRow("space at end") << "ab "
                                      << "Save Parameter: Spaces are not allowed in the name.";
        QTest::newRow("space at start") << " ab"
                                        << "Save Parameter: Spaces are not allowed in the name.";
        QTest::newRow("empty") << ""
                               << "Save Parameter: Name is empty.";
        // Only the space character is checked for; a tab counts as part of the name.
        QTest::newRow("tab passes") << "a\tb" << QString();
    }

    void nameChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, warning);
        auto w = smallEditor();
        const QStringList before = w->params()->getParamOrder();
        w->form()->nameEdit->setText(name);
        click(w->form()->paramSaveButton);
        if (warning.isEmpty()) {
            QVERIFY(mAsk->messages().isEmpty());
            QVERIFY(w->params()->hasParam(name));
        } else {
            QCOMPARE(mAsk->messages(), QStringList{warning});
            // A refused name adds nothing, so the parameter order must be the same as before the
            // click.
            QCOMPARE(w->params()->getParamOrder(), before);
        }
    }

    void newNamePlacementAndParameterList()
    {
        auto w = smallEditor();
        ParameterEditorForm *f = w->form();
        QCOMPARE(listTexts(f->paramList), QStringList({"current", "offset", "mode", "label"}));
        // Row 2 is "mode". A new name goes directly below the current row, here to row 3, and
        // becomes current itself.
        f->paramList->setCurrentRow(2);
        f->nameEdit->setText(QStringLiteral("fresh"));
        click(f->paramSaveButton);
        QCOMPARE(listTexts(f->paramList), QStringList({"current", "offset", "mode", "fresh", "label"}));
        QCOMPARE(f->paramList->currentRow(), 3);
        // Saving a new name only defines the parameter. Being serialised or shown in a group are
        // separate lists that the user has to add it to.
        QVERIFY(!w->params()->getSerializeOrder().contains("fresh"));
        QVERIFY(!w->params()->getParamsFromSubgroup("Motor", "General").contains("fresh"));

        // With no current row there is no place to insert after, so the new name goes to the end.
        f->paramList->setCurrentIndex(QModelIndex());
        f->nameEdit->setText(QStringLiteral("last"));
        click(f->paramSaveButton);
        QCOMPARE(w->params()->getParamOrder().last(), QStringLiteral("last"));

        // Up on the first row and down on the last change nothing.
        const QStringList order = w->params()->getParamOrder();
        f->paramList->setCurrentRow(0);
        click(f->paramUpButton);
        f->paramList->setCurrentRow(f->paramList->count() - 1);
        click(f->paramDownButton);
        QCOMPARE(w->params()->getParamOrder(), order);
        f->paramList->setCurrentRow(0);
        // Down on row 0 swaps "current" with "offset", and the selection moves along to row 1.
        click(f->paramDownButton);
        QCOMPARE(w->params()->getParamOrder().mid(0, 2), QStringList({"offset", "current"}));
        QCOMPARE(f->paramList->currentRow(), 1);

        // Removing keeps the name in the serialisation order and its group.
        f->paramList->setCurrentRow(1);
        click(f->paramRemoveButton);
        QVERIFY(!w->params()->hasParam("current"));
        QVERIFY(w->params()->getSerializeOrder().contains("current"));
        QVERIFY(listTexts(f->paramSerialOrderList).contains("current"));
        QVERIFY(w->params()->getParamsFromSubgroup("Motor", "General").contains("current"));
    }

    void openingFillsTheForm()
    {
        auto w = smallEditor();
        ParameterEditorForm *f = w->form();
        // Three names for eight bits: the missing ones are filled up as "Bit 3" to "Bit 7".
        ConfigParam bits = peParam(ConfigParam::TypeBitfield);
        bits.enumNames = QStringList{"x", "y", "z"};
        bits.valInt = 300;
        w->setEditorValues(QStringLiteral("b"), bits);
        QCOMPARE(listTexts(f->bitfieldWidget),
                 QStringList({"x", "y", "z", "Bit 3", "Bit 4", "Bit 5", "Bit 6", "Bit 7"}));
        // 300 is limited to the largest value of the box and not cut to its low eight bits, which
        // would give 44.
        QCOMPARE(f->bitfieldValBox->value(), 255);

        ConfigParam e = peParam(ConfigParam::TypeEnum);
        e.enumNames = QStringList{"a", "b"};
        // The value 5 points past the two names, so no row becomes current.
        e.valInt = 5;
        w->setEditorValues(QStringLiteral("e"), e);
        QCOMPARE(f->enumList->currentRow(), -1);
        QCOMPARE(f->typeBox->currentText(), QStringLiteral("Enum"));

        // A stored vTx 0 leaves the int page's transmit type as it was.
        f->intTxTypeBox->setCurrentIndex(4);
        w->setEditorValues(QStringLiteral("d"), peParam(ConfigParam::TypeDouble, TX_NONE));
        QCOMPARE(f->intTxTypeBox->currentIndex(), 4);
        QCOMPARE(f->doubleTxTypeBox->currentText(), QStringLiteral("DOUBLE_32_AUTO"));

        // Row 2 is "mode", whose value 1 makes "On" the current row. Opening replaces the enum
        // names "a" and "b" left by the step before.
        f->paramList->setCurrentRow(2);
        click(f->paramOpenButton);
        QCOMPARE(f->nameEdit->text(), QStringLiteral("mode"));
        QCOMPARE(listTexts(f->enumList), QStringList({"Off", "On", "Auto"}));
        QCOMPARE(f->enumList->currentRow(), 1);
        QCOMPARE(f->previewTable->rowCount(), 1);
        f->paramList->setCurrentRow(0);
        click(f->paramOpenButton);
        QCOMPARE(f->doubleTxTypeBox->currentText(), QStringLiteral("DOUBLE_32"));
        // The stored scale of 1000 is shown as 1.00 x 10^3, hence the exponent 3. Opening a second
        // parameter replaces the row in the preview instead of adding another.
        QCOMPARE(f->doubleTxScaleExpBox->value(), 3);
        QCOMPARE(f->previewTable->rowCount(), 1);
        QCOMPARE(f->cDefineEdit->text(), QStringLiteral("MY_CURRENT"));

        // Reset puts the fields back to those of a fresh form but leaves the parameter opened last
        // in the preview.
        click(f->paramResetButton);
        QCOMPARE(f->nameEdit->text(), QStringLiteral("new_parameter"));
        QCOMPARE(f->previewTable->rowCount(), 1);
    }

    void statusLine()
    {
        ParameterEditor w;
        // The second message takes the place of the first at once. This test runs no event loop,
        // so the ticks come from the direct calls to timerSlot() and can be counted exactly.
        w.showStatusInfo(QStringLiteral("first"), false);
        w.showStatusInfo(QStringLiteral("second"), true);
        QVERIFY(w.statusLabel()->styleSheet().contains("lightgreen"));
        // The highlight lasts through 79 ticks, ends on the 80th while the text stays, and the
        // text goes on the 81st.
        for (int i = 0; i < 79; ++i) {
            w.timerSlot();
        }
        QVERIFY(w.statusLabel()->styleSheet().contains("lightgreen"));
        w.timerSlot();
        QVERIFY(!w.statusLabel()->styleSheet().contains("lightgreen"));
        QCOMPARE(w.statusLabel()->text(), QStringLiteral("second"));
        w.timerSlot();
        QVERIFY(w.statusLabel()->text().isEmpty());
    }

    void serialisationOrder_data()
    {
        // The current row of the serialisation list, with -1 for none. A new name is inserted one
        // below it, so row 0 puts the name at index 1.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("warning");
        const QStringList base{"current", "offset", "mode", "label"};
        QTest::newRow("no row: last") << -1 << "x" << (base + QStringList{"x"}) << QString();
        QTest::newRow("row 0: second") << 0 << "x" << QStringList({"current", "x", "offset", "mode", "label"})
                                       << QString();
        QTest::newRow("last row: last") << 3 << "x" << (base + QStringList{"x"}) << QString();
        // A name may be serialised more than once, so a repeated one is added without a question.
        QTest::newRow("duplicate") << 3 << "offset" << (base + QStringList{"offset"}) << QString();
        QTest::newRow("tab passes") << -1 << "a\tb" << (base + QStringList{"a\tb"}) << QString();
        QTest::newRow("space") << 0 << " x" << base << "Add: Spaces are not allowed in the name.";
        QTest::newRow("empty") << 0 << "" << base << "Add: Name is empty.";
    }

    void serialisationOrder()
    {
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(QStringList, order);
        QFETCH(QString, warning);
        auto w = smallEditor();
        ParameterEditorForm *f = w->form();
        // The dialog starts with the current row of the parameter list, here "offset", whatever
        // row is current in the serialisation list. The queued answer then replaces that text.
        f->paramList->setCurrentRow(1);
        f->paramSerialOrderList->setCurrentRow(row);
        mAsk->texts << name;
        click(f->serAddButton);
        QCOMPARE(mAsk->prefills, QStringList{"offset"});
        QCOMPARE(w->params()->getSerializeOrder(), order);
        QCOMPARE(listTexts(f->paramSerialOrderList), order);
        QCOMPARE(mAsk->messages(), warning.isEmpty() ? QStringList() : QStringList{warning});
    }

    // Up on the first and down on the last entry, or either with nothing
    // current, change nothing in any list.
    void movesAtTheEnds()
    {
        ConfigParams set;
        fillSmallSet(set);
        // Each list needs at least two entries, so that its first and last rows differ and a wrong
        // move would show: two subgroups, two parameters in "General" and two groups.
        set.addSubgroup("Motor", "Second");
        set.addSubgroupParam("Motor", "General", "offset");
        set.addGroup("Battery");
        auto w = smallEditor(&set);
        ParameterEditorForm *f = w->form();
        // Choosing a group fills the subgroup list, and choosing a subgroup fills the parameter
        // list below it, so the selections have to be made from the outside in.
        f->groupList->setCurrentRow(0);
        f->subgroupList->setCurrentRow(0);
        QCOMPARE(listTexts(f->groupParamList), QStringList({"current", "offset"}));
        f->groupParamList->setCurrentRow(0);
        f->enumList->clear();
        w->addEnumItem("a");
        w->addEnumItem("b");

        struct Case
        {
            QListWidget *list;
            QPushButton *up;
            QPushButton *down;
        };
        // The grouping lists are tried from the inside out. Choosing another row in an outer list
        // refills those under it, and once "Battery" is current there are no subgroups left to
        // move.
        const QList<Case> cases{{f->paramList, f->paramUpButton, f->paramDownButton},
                                {f->paramSerialOrderList, f->serUpButton, f->serDownButton},
                                {f->enumList, f->enumMoveUpButton, f->enumMoveDownButton},
                                {f->groupParamList, f->groupParamUpButton, f->groupParamDownButton},
                                {f->subgroupList, f->subgroupUpButton, f->subgroupDownButton},
                                {f->groupList, f->groupUpButton, f->groupDownButton}};
        // The enum names are read from the widget, since they were typed into the form and never
        // saved. The other five orders come from the window's set.
        auto snapshot = [&]() {
            return QStringList{w->params()->getParamOrder().join(","),
                               w->params()->getSerializeOrder().join(","),
                               listTexts(f->enumList).join(","),
                               w->params()->getParamGroups().join(","),
                               w->params()->getParamSubgroups("Motor").join(","),
                               w->params()->getParamsFromSubgroup("Motor", "General").join(",")};
        };
        const QStringList before = snapshot();
        for (const Case &c : cases) {
            c.list->setCurrentRow(0);
            click(c.up);
            c.list->setCurrentRow(c.list->count() - 1);
            click(c.down);
            QCOMPARE(snapshot(), before);
        }
        for (const Case &c : cases) {
            // With no current row, neither button may act on a row of its own choosing.
            c.list->setCurrentIndex(QModelIndex());
            click(c.up);
            click(c.down);
            QCOMPARE(snapshot(), before);
        }
        // A real move goes through and keeps the moved row current.
        f->groupList->setCurrentRow(0);
        click(f->groupDownButton);
        QCOMPARE(w->params()->getParamGroups(), QStringList({"Battery", "Motor"}));
        QCOMPARE(f->groupList->currentRow(), 1);
        QCOMPARE(listTexts(f->subgroupList), QStringList({"General", "Second"}));
    }

    void groupsAreFoundWithoutLetterCase()
    {
        ConfigParams set;
        // Made whole: the grouping calls themselves would put B under "Motor".
        set.setGrouping({{"Motor", {{"A", {}}}}, {"motor", {{"B", {}}}}});
        auto w = smallEditor(&set);
        ParameterEditorForm *f = w->form();

        // Everything on the second group acts on the first.
        f->groupList->setCurrentRow(1);
        QCOMPARE(listTexts(f->subgroupList), QStringList{"A"});
        mAsk->texts << "C";
        click(f->subgroupAddButton);
        QCOMPARE(w->params()->getParamSubgroups("Motor"), QStringList({"A", "C"}));
        // "C" went to the first group, so the second still has just its "B".
        QCOMPARE(w->params()->getGrouping().at(1).second.size(), 1);

        f->groupList->setCurrentRow(1);
        mAsk->texts << "Renamed";
        click(f->groupEditButton);
        // The dialog starts with the text of the chosen row, "motor", yet the new name goes to the
        // first group that matches it.
        QCOMPARE(mAsk->prefills.last(), QStringLiteral("motor"));
        QCOMPARE(w->params()->getParamGroups(), QStringList({"Renamed", "motor"}));

        // Cancel or an empty name renames nothing.
        f->groupList->setCurrentRow(0);
        // Two answers for two clicks: the null string is a cancel, the empty one a confirmed empty
        // name.
        mAsk->texts << QString() << QStringLiteral("");
        click(f->groupEditButton);
        click(f->groupEditButton);
        QCOMPARE(w->params()->getParamGroups(), QStringList({"Renamed", "motor"}));

        // Removing the current group leaves none current and the lists below empty.
        f->groupList->setCurrentRow(0);
        f->subgroupList->setCurrentRow(0);
        click(f->groupRemoveButton);
        QCOMPARE(w->params()->getParamGroups(), QStringList{"motor"});
        QCOMPARE(f->groupList->currentRow(), -1);
        QCOMPARE(f->subgroupList->count(), 0);
        QCOMPARE(f->groupParamList->count(), 0);

        // "Add Parameter" proposes the parameter of the list and appends it even twice.
        w->setParams(&set);
        // The row is added to the widget alone and the set has no such parameter, which shows that
        // the proposed name comes from the list's text.
        f->paramList->addItem("shown");
        f->paramList->setCurrentRow(f->paramList->count() - 1);
        f->groupList->setCurrentRow(0);
        f->subgroupList->setCurrentRow(0);
        mAsk->clear();
        // The prefills belong to QueuedAskUser, which does not extend clear(), so they are emptied
        // separately.
        mAsk->prefills.clear();
        mAsk->texts << "p1"
                    << "p1";
        // No parameter "p1" is defined in this set. A group list takes names without checking that
        // they exist or are already in it.
        click(f->groupParamAddButton);
        click(f->groupParamAddButton);
        QCOMPARE(mAsk->prefills, QStringList({"shown", "shown"}));
        QCOMPARE(listTexts(f->groupParamList), QStringList({"p1", "p1"}));
        QCOMPARE(f->groupParamList->currentRow(), 1);
        QCOMPARE(mAsk->textTitles(), QStringList({"Add Parameter", "Add Parameter"}));
    }

    void deleteAllKeepsTheGrouping()
    {
        auto w = smallEditor();
        ParameterEditorForm *f = w->form();
        // The first trigger answers No and must leave the four parameters in place; the second
        // answers Yes.
        mAsk->answer = AskUser::No;
        w->form()->actionDeleteAll->trigger();
        QCOMPARE(w->params()->getParamOrder().size(), 4);
        mAsk->answer = AskUser::Yes;
        w->form()->actionDeleteAll->trigger();
        QCOMPARE(mAsk->messages().last(), QStringLiteral("Delete All: Are you sure that you want to delete all data?"));
        QCOMPARE(f->paramList->count(), 0);
        QCOMPARE(f->paramSerialOrderList->count(), 0);
        QCOMPARE(listTexts(f->groupList), QStringList{"Motor"});
        // The group goes on naming "current" although that parameter is gone, since the grouping
        // holds names and not the parameters themselves.
        QCOMPARE(w->params()->getParamsFromSubgroup("Motor", "General"), QStringList{"current"});
        QCOMPARE(w->statusLabel()->text(), QStringLiteral("Configuration Deleted"));
    }

    void xmlFileNames_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("written");
        QTest::newRow("no ending") << "conf"
                                   << "conf.xml";
        // An ending other than .xml is kept and .xml is added after it. The comparison ignores
        // letter case, so "X.XML" stays as it is.
        QTest::newRow("other ending") << "conf.txt"
                                      << "conf.txt.xml";
        QTest::newRow("upper case") << "X.XML"
                                    << "X.XML";
    }

    void xmlFileNames()
    {
        QFETCH(QString, given);
        QFETCH(QString, written);
        QTemporaryDir dir(peTempTemplate());
        auto w = smallEditor();
        mAsk->paths << dir.filePath(given);
        w->form()->actionSave_XML_as->trigger();
        QVERIFY(QFile::exists(dir.filePath(written)));
        // Exactly one file means that nothing was left under the name as given. The remembered
        // path must be the completed name as well.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
        QCOMPARE(w->lastXmlPath(), dir.filePath(written));
        QCOMPARE(w->statusLabel()->text(), QStringLiteral("Configuration Saved"));
    }

    // A carried set saved, loaded into a fresh window and saved again is the
    // same file; failures are told and still refresh the lists.
    void xmlRoundTripAndFailures()
    {
        ConfigParams shipped;
        QVERIFY(shipped.loadParamsXml(QStringLiteral(FW_RES_CONFIG "/fernwick/parameters_mcconf.xml")));
        QTemporaryDir dir(peTempTemplate());
        {
            auto w = smallEditor(&shipped);
            mAsk->paths << dir.filePath("first.xml");
            w->form()->actionSave_XML_as->trigger();
        }
        {
            ParameterEditor w;
            // The load takes the first path and the save the second, so they have to be queued in
            // this order.
            mAsk->paths << dir.filePath("first.xml") << dir.filePath("second.xml");
            w.form()->actionLoad_XML->trigger();
            QCOMPARE(w.statusLabel()->text(), QStringLiteral("Configuration Loaded"));
            QCOMPARE(w.form()->paramList->count(), shipped.getParamOrder().size());
            w.form()->actionSave_XML_as->trigger();
        }
        QCOMPARE(fileBytes(dir.filePath("second.xml")), fileBytes(dir.filePath("first.xml")));
        // fileBytes() returns nothing for a file it cannot read, and two such results are equal,
        // so this lower limit on the size shows that real content was compared.
        QVERIFY(fileBytes(dir.filePath("first.xml")).size() > 10000);

        auto w = smallEditor();
        const QString lastPath = w->lastXmlPath();
        const QStringList before = w->params()->getParamOrder();
        QVERIFY(!before.isEmpty());
        // Cut off after a whole parameter: the set being edited stays whole,
        // and the message says where and why.
        const QByteArray whole = fileBytes(dir.filePath("first.xml"));
        // The search starts 200 bytes after "<Params>" and stops at the next end tag, so the data
        // breaks off with parameters already read. indexOf() gives -1 when nothing is found, which
        // the next check catches.
        const qsizetype cut = whole.indexOf("</", whole.indexOf("<Params>") + 200);
        QVERIFY(cut > 0);
        QFile broken(dir.filePath("broken.xml"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(whole.left(cut));
        // Closing writes out what is still buffered, so the load sees the whole of the shortened
        // file.
        broken.close();
        // A list out of date with the set is put right by the failed load too.
        w->form()->paramList->clear();
        mAsk->paths << broken.fileName();
        w->form()->actionLoad_XML->trigger();
        QCOMPARE(mAsk->messages().size(), 1);
        QVERIFY2(mAsk->messages().first().contains(
                     QRegularExpression("^Load Parameters: Could not load parameters:<BR>Line \\d+, column \\d+: \\S")),
                 qPrintable(mAsk->messages().first()));
        QCOMPARE(w->params()->getParamOrder(), before);
        QCOMPARE(listTexts(w->form()->paramList), w->params()->getParamOrder());
        // A load or save that fails does not change the remembered path; only a successful one
        // does.
        QCOMPARE(w->lastXmlPath(), lastPath);

        mAsk->clear();
        // The folders on this path do not exist, so the file cannot be created.
        mAsk->paths << dir.filePath("no/such/folder/x.xml");
        w->form()->actionSave_XML_as->trigger();
        QCOMPARE(mAsk->messages().size(), 1);
        QVERIFY(mAsk->messages().first().startsWith("Save Parameters: Could not save parameters:<BR>"));
        QCOMPARE(w->lastXmlPath(), lastPath);
    }

    // The six files of the combined export, in one folder, with or without a
    // prefix, and after cancelled dialogs; the C files build together.
    void combinedExport_data()
    {
        // The answers are used in order: first the type name until one is accepted, then the
        // prefix until one is accepted.
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("typeName");
        // A space is handled differently in the two dialogs: in the prefix it becomes an
        // underscore, so "my conf" gives "my_conf", while a type name with a space is refused.
        QTest::newRow("name and prefix") << QStringList{"my_cfg", "my conf"} << "my_conf"
                                         << "my_cfg";
        QTest::newRow("both cancelled") << QStringList{QString(), QString()} << ""
                                        << "device_config";
        // A type name may not start with a digit or hold a space, and a prefix may not hold a
        // path. Six answers with two accepted leave four refused, each with one warning.
        QTest::newRow("bad answers asked again")
            << QStringList{"9lives", "with space", "cfg", "../up", "a/b", "ok"} << "ok"
            << "cfg";
    }

    void combinedExport()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, prefix);
        QFETCH(QString, typeName);
        QTemporaryDir dir(peTempTemplate());
        auto w = smallEditor();
        // Only the folder of the chosen path counts. No "anything.h" is written, as the file list
        // below shows.
        mAsk->paths << dir.filePath("anything.h");
        mAsk->texts = answers;
        w->form()->actionSave_XML_and_export_config_parser_and_compressed_C_array->trigger();
        QStringList expected;
        for (const char *name :
             {"settings.xml", "conf_default.h", "confparser.c", "confparser.h", "confxml.c", "confxml.h"}) {
            expected << prefix + QString::fromLatin1(name);
        }
        // entryList() returns the names sorted, so the expected ones are sorted before they are
        // compared.
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
        QVERIFY(mAsk->texts.isEmpty());
        const QStringList warnings = mAsk->messages();
        // Two of the answers settle the name and the prefix; each of the others must have caused
        // one warning.
        QCOMPARE(warnings.size(), answers.size() - 2);
        // The export writes a settings file but does not count as saving the configuration, so the
        // remembered path keeps its starting value.
        QCOMPARE(w->lastXmlPath(), QStringLiteral("."));

        // The skip ends the test here, so the file names, the warnings and the path have already
        // been checked on a machine without a compiler.
        if (mCompiler.isEmpty()) {
            QSKIP("no C compiler found");
        }
        ConfigParams fill;
        fill = *w->params();
        charness::CHarness harness;
        const QString parser = prefix + "confparser";
        // The C functions are named after the parser file and the type. With the prefix "my_conf"
        // and the type "my_cfg" the first is "my_confconfparser_serialize_my_cfg".
        const bool built = harness.build(dir.path(), mCompiler, parser,
                                         {{&fill, typeName, parser + "_serialize_" + typeName,
                                           parser + "_deserialize_" + typeName, parser + "_set_defaults_" + typeName}},
                                         {prefix + "conf_default.h"}, {prefix + "confxml.c"});
        QVERIFY2(built, qPrintable(harness.error));
        const QString len = harness.run({"len"});
        KByteArray vb;
        fill.serialize(vb);
        // The length is compared as an upper limit, because a string can take less than its full
        // room: the label holds three characters of at most eight. Output that is not a number
        // becomes 0 and fails the check.
        QVERIFY(len.toInt() >= int(vb.size()));
    }

    void configName_data()
    {
        // The type of the "config_name" parameter, with -1 for a set without one. Further on,
        // "dialogs" counts the name dialogs opened and "warnings" the messages shown.
        QTest::addColumn<int>("configNameType");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<int>("warnings");
        QTest::newRow("string names it") << int(ConfigParam::TypeString) << "bms_config" << QStringList()
                                         << "bms_config" << 0 << 0;
        // An empty string is not treated as a bad name: the default is used without a dialog or a
        // warning.
        QTest::newRow("empty string: default, no dialog")
            << int(ConfigParam::TypeString) << "" << QStringList() << "device_config" << 0 << 0;
        QTest::newRow("other type asks") << int(ConfigParam::TypeInt) << "" << QStringList{"typed"} << "typed" << 1
                                         << 0;
        // The name becomes part of C identifiers, so a value that cannot be one is refused with a
        // warning and the user is asked instead.
        QTest::newRow("string not an identifier asks")
            << int(ConfigParam::TypeString) << "x); evil(" << QStringList{"good"} << "good" << 1 << 1;
        QTest::newRow("cancel keeps the default")
            << int(ConfigParam::TypeNone) << "" << QStringList{QString()} << "device_config" << 1 << 0;
        // The first answer is refused with a warning and the dialog opens again; cancelling that
        // one falls back to the default. That makes two dialogs and one warning.
        QTest::newRow("no parameter, typed wrong then cancelled")
            << -1 << "" << QStringList{"a-b", QString()} << "device_config" << 2 << 1;
    }

    void configName()
    {
        QFETCH(int, configNameType);
        QFETCH(QString, value);
        QFETCH(QStringList, answers);
        QFETCH(QString, name);
        QFETCH(int, dialogs);
        QFETCH(int, warnings);
        ConfigParams set;
        fillSmallSet(set);
        if (configNameType >= 0) {
            ConfigParam p = peParam(configNameType);
            p.valString = value;
            set.addParam(QStringLiteral("config_name"), p);
        }
        auto w = smallEditor(&set);
        QTemporaryDir dir(peTempTemplate());
        mAsk->paths << dir.filePath("out.c");
        mAsk->texts = answers;
        w->form()->actionExportCompressedCArray->trigger();
        QCOMPARE(mAsk->textTitles().size(), dialogs);
        QCOMPARE(mAsk->messages().size(), warnings);
        QVERIFY(fileBytes(dir.filePath("out.c")).contains("uint8_t data_" + name.toUtf8() + "_["));
        if (dialogs > 0) {
            // The dialog starts with the default name, even when the parameter holds a text that
            // was refused.
            QCOMPARE(mAsk->prefills.first(), QStringLiteral("device_config"));
            QCOMPARE(mAsk->textTitles().first(), QStringLiteral("Config Name"));
        }

        // The parser export takes the same name.
        mAsk->clear();
        // The chosen file decides the names: "parser.h" also gives "parser.c", and the functions
        // start with "parser_".
        mAsk->paths << dir.filePath("parser.h");
        mAsk->texts = answers;
        w->form()->actionExportConfigurationParser->trigger();
        QVERIFY(fileBytes(dir.filePath("parser.h")).contains("parser_serialize_" + name.toUtf8() + "("));
        QVERIFY(QFile::exists(dir.filePath("parser.c")));
    }

    void headerExport_data()
    {
        // "written" is the file name expected on disk; when it is empty, the export has to fail
        // with the warning and leave no file.
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("warning");
        QTest::newRow("upper-case ending kept") << "x.H"
                                                << "x.H" << QString();
        QTest::newRow("ending added") << "x"
                                      << "x.h" << QString();
        // A space in a folder name is refused as well as one in the file name itself.
        QTest::newRow("space in folder") << "a dir/x.h" << QString()
                                         << "Save header: Spaces are not allowed in the filename.";
        QTest::newRow("unwritable") << "no_such/x.h" << QString() << "Save header: Could not save header";
    }

    void headerExport()
    {
        QFETCH(QString, given);
        QFETCH(QString, written);
        QFETCH(QString, warning);
        QTemporaryDir dir(peTempTemplate());
        // The folder with the space really exists, so the failure in that row comes from the name
        // check and not from a missing folder.
        QDir(dir.path()).mkdir("a dir");
        auto w = smallEditor();
        // Queued twice, for the plain export and for the wrapped one at the end. The failing rows
        // return before the second is needed.
        mAsk->paths << dir.filePath(given) << dir.filePath(given);
        w->form()->actionSave_Configuration_C_Header_as->trigger();
        if (written.isEmpty()) {
            QCOMPARE(mAsk->messages(), QStringList{warning});
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);
            // The check above lists the files of the top folder only, so the subfolder has to be
            // looked at separately.
            QVERIFY(QDir(dir.filePath("a dir")).isEmpty());
            return;
        }
        QVERIFY(mAsk->messages().isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        QCOMPARE(w->statusLabel()->text(), QStringLiteral("Saved C header"));
        // Read before the second export, which writes to the same file and replaces this content.
        const QByteArray plain = fileBytes(dir.filePath(written));
        QVERIFY(plain.contains("#define MY_CURRENT"));
        QVERIFY(!plain.contains("#ifndef MY_CURRENT"));
        w->form()->actionSave_Configuration_C_Header_ifdef_wrapped_as->trigger();
        QVERIFY(fileBytes(dir.filePath(written)).contains("#ifndef MY_CURRENT"));
    }

    // A generator that cannot write says which file, for every export.
    void failedExportsAreTold()
    {
        QTemporaryDir dir(peTempTemplate());
        auto w = smallEditor();
        // The folder "gone" is never created, so nothing can be written to this path.
        const QString missing = dir.filePath("gone/conf.c");
        mAsk->paths << missing << missing << missing;
        // One "cfg" is the name for each of the three exports, and the final empty text is the
        // prefix asked for by the combined one.
        mAsk->texts << "cfg"
                    << "cfg"
                    << "cfg"
                    << "";
        w->form()->actionExportConfigurationParser->trigger();
        w->form()->actionExportCompressedCArray->trigger();
        w->form()->actionSave_XML_and_export_config_parser_and_compressed_C_array->trigger();
        const QStringList m = mAsk->messages();
        // Each export gives one message, even the combined one with several files that fail: they
        // are listed together in it.
        QCOMPARE(m.size(), 3);
        QVERIFY(m.at(0).startsWith("Export Configuration Parser: Could not write"));
        QVERIFY(m.at(0).contains(QDir::toNativeSeparators(missing)));
        QVERIFY(m.at(1).startsWith("Export Compressed C Array: Could not write"));
        for (const char *file : {"confxml.c", "confparser.c", "conf_default.h", "settings.xml"}) {
            QVERIFY2(m.at(2).contains(QString::fromLatin1(file)), qPrintable(m.at(2)));
        }
    }

    void packetSize()
    {
        ConfigParams set;
        auto w = smallEditor(&set);
        w->form()->actionCalculatePacketSize->trigger();
        // A set without parameters still sends its signature, which takes the 4 bytes.
        QCOMPARE(mAsk->messages(), QStringList{"Packet Size: 4 Bytes"});

        ConfigParam open = peParam(ConfigParam::TypeString);
        // This string is left without a maxLen and is counted with room for 512 characters and one
        // more byte.
        open.valString = QStringLiteral("kept");
        set.addParam(QStringLiteral("open"), open);
        // A stored value longer than its field must survive the measurement.
        ConfigParam tight = peParam(ConfigParam::TypeString);
        tight.maxLen = 3;
        tight.valString = QStringLiteral("longer than three");
        set.addParam(QStringLiteral("tight"), tight);
        set.addParam(QStringLiteral("num"), peParam(ConfigParam::TypeInt, TX_INT16));
        set.setSerializeOrder({"open", "tight", "num", "open", "missing"});
        // The window holds its own copy, so the parameters added above reach it only through this
        // call.
        w->setParams(&set);
        mAsk->clear();
        // The unknown name adds no bytes but causes a warning. Announcing the warning keeps it out
        // of the log, and the test fails if it does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Parameter.*missing.*not found"));
        w->form()->actionCalculatePacketSize->trigger();
        // Signature, 512 + 1, 3 + 1, 2, 512 + 1.
        QCOMPARE(mAsk->messages(), QStringList{QStringLiteral("Packet Size: %1 Bytes").arg(4 + 513 + 4 + 2 + 513)});
        QCOMPARE(w->params()->getParam("open")->valString, QStringLiteral("kept"));
        QCOMPARE(w->params()->getParam("tight")->valString, QStringLiteral("longer than three"));
        QVERIFY(!w->params()->getUpdatesEnabled());

        // The flag is checked in both states, so a measurement that switched updates off or on and
        // did not restore them would be noticed.
        w->params()->setUpdatesEnabled(true);
        w->form()->actionCalculatePacketSize->trigger();
        QVERIFY(w->params()->getUpdatesEnabled());
    }

    void compressedSizeMatchesTheArray()
    {
        ConfigParams shipped;
        QVERIFY(shipped.loadParamsXml(QStringLiteral(FW_RES_CONFIG "/fernwick/parameters_appconf.xml")));
        auto w = smallEditor(&shipped);
        w->form()->actionCalculateCompressedCArraySize->trigger();
        QTemporaryDir dir(peTempTemplate());
        // The path has no ending on purpose of the check below: the header must then be found as
        // "arr.h".
        mAsk->paths << dir.filePath("arr");
        mAsk->texts << "app_cfg";
        w->form()->actionExportCompressedCArray->trigger();
        // The macro is the array's name in capitals followed by "_SIZE". The array "data_app_cfg_"
        // already ends in an underscore, which explains the two in a row.
        const QRegularExpressionMatch m = QRegularExpression("#define DATA_APP_CFG__SIZE\\s+(\\d+)")
                                              .match(QString::fromUtf8(fileBytes(dir.filePath("arr.h"))));
        QVERIFY(m.hasMatch());
        // The size was calculated before the export, so its message is the first one recorded.
        QCOMPARE(mAsk->messages().first(), QStringLiteral("Compressed XML Size: %1 Bytes").arg(m.captured(1)));
    }

    // Nothing done in the window reaches the set it was given.
    void givenSetStaysAsItWas()
    {
        ConfigParams source;
        fillSmallSet(source);
        // These are taken before the window exists, so later changes to the set would show as a
        // difference.
        const quint32 signature = source.getSignature();
        const QStringList order = source.getParamOrder();
        const ConfigParam before = source.getParamCopy("current");
        {
            // The block destroys the window before the comparisons, so they also cover what its
            // destructor does.
            auto w = smallEditor(&source);
            ParameterEditorForm *f = w->form();
            f->paramList->setCurrentRow(0);
            click(f->paramOpenButton);
            f->doubleMaxBox->setValue(5);
            f->doubleTxTypeBox->setCurrentIndex(0);
            click(f->paramSaveButton);
            f->paramList->setCurrentRow(1);
            click(f->paramRemoveButton);
            f->paramSerialOrderList->setCurrentRow(0);
            click(f->serRemoveButton);
            // Deleting everything asks for confirmation; without a Yes the strongest change to the
            // window's own copy would not happen.
            mAsk->answer = AskUser::Yes;
            f->actionDeleteAll->trigger();
        }
        QCOMPARE(source.getSignature(), signature);
        QCOMPARE(source.getParamOrder(), order);
        QCOMPARE(source.getSerializeOrder().size(), 4);
        QCOMPARE(source.getParamCopy("current").maxDouble, before.maxDouble);
        QCOMPARE(source.getParamCopy("current").vTx, before.vTx);
    }

    void screenshots()
    {
        ConfigParams shipped;
        QVERIFY(shipped.loadParamsXml(QStringLiteral(FW_RES_CONFIG "/fernwick/parameters_mcconf.xml")));
        // The window is made anew in each round, after the theme has been applied, so that it is
        // built with the colours and style of that round.
        for (bool dark : {true, false}) {
            applyThemeColors(dark);
            applyAppStyle(qApp, dark);
            // Pixmaps cached during the previous round could otherwise turn up in the colours of
            // the other theme.
            QPixmapCache::clear();
            ParameterEditor w;
            w.setParams(&shipped);
            w.form()->paramList->setCurrentRow(5);
            w.form()->paramOpenButton->click();
            w.form()->groupList->setCurrentRow(0);
            w.form()->subgroupList->setCurrentRow(0);
            w.show();
            // The window has to be on screen before it is grabbed, so that its layout is settled.
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // Saving a pixmap does not create folders, so a missing one would make the save return
            // false.
            QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
            const QString theme = dark ? "dark" : "light";
            QVERIFY(w.grab().save(QStringLiteral(FW_ARTIFACT_DIR "/parametereditor-%1.png").arg(theme)));
            w.form()->tabWidget_2->setCurrentIndex(1);
            QVERIFY(w.grab().save(QStringLiteral(FW_ARTIFACT_DIR "/parametereditor-grouping-%1.png").arg(theme)));
        }
    }
};

// Supplies main() with an application object and runs the private slots in the order they are
// declared. The slots ending in _data are not tests of their own but fill the table for the test
// of the same name.
QTEST_MAIN(TestParameterEditor)
#include "tst_parametereditor.moc"
