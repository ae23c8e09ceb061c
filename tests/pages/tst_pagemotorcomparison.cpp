/*
 * Drives a PageMotorComparison through its form as a user would, setting boxes, selecting table
 * rows and clicking buttons, then reads back graphs, table texts, messages and settings. The
 * expected figures come from MotorData objects that the test fills itself with the page's own
 * drive settings, so page and model are compared by the texts both produce. One rig and its live
 * motor configuration are shared by the whole run, while the pages are made anew inside the tests.
 * Tests that write to the shared configuration therefore copy the original back. Runs started by
 * the run button are checked right after the click; runs started by a change or by a custom test
 * are awaited through testRunFinished.
 */
#include "configparams.h"
#include "deferredplot.h"
#include "motordata.h"
#include "pagemotorcomparison.h"
#include "pagemotorcomparisonform.h"
#include "pagerig.h"
#include "registerqmltypes.h"
#include "scriptedaskuser.h"
#include "themecolors.h"

#include <QtQuick/QQuickItem>
#include <QtQuickWidgets/QQuickWidget>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Form = PageMotorComparisonForm;

// Each index names only column 0, and the Rows flag widens it to the full row. An empty list
// leaves nothing selected.
void selectRows(QTableWidget *table, const QList<int> &rows)
{
    // The Select flag below adds to what is already selected, so rows from an earlier call would
    // stay without this.
    table->clearSelection();
    for (int r : rows) {
        table->selectionModel()->select(table->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Needs an item in column 1 of every row, because item() returns null for a cell that has none.
QStringList valueTexts(QTableWidget *table)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) {
        out << table->item(r, 1)->text();
    }
    return out;
}

// The texts the result table shows for these results.
QStringList expectedTexts(const MotorData &m)
{
    // Has the same 30 rows as the page's tables, so the two lists can be compared as a whole. The
    // items are made first because valueTexts() dereferences each of them; the table owns and
    // deletes them.
    QTableWidget table(30, 2);
    for (int r = 0; r < 30; ++r) {
        table.setItem(r, 1, new QTableWidgetItem());
    }
    m.updateTable(&table);
    return valueTexts(&table);
}

// QCustomPlot keeps a graph's points sorted by key, so the first entry is the lowest x and the
// last entry the highest, whatever order the points were added in.
QList<double> keysOf(QCPGraph *graph)
{
    QList<double> out;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        out << it->key;
    }
    return out;
}

// Walks the same container in the same order as keysOf(), so index i in both lists is the same
// point.
QList<double> valuesOf(QCPGraph *graph)
{
    QList<double> out;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        out << it->value;
    }
    return out;
}

// False if the file can't be opened or if fewer bytes were taken than given. The file is closed
// when f goes out of scope, so a caller can have it read straight afterwards.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The colours are looked up at the time of the call, so screenshots() switches the theme with
// setDarkMode() before it asks for this palette.
QPalette motorCompDarkPalette()
{
    QPalette p;
    const QColor text = ThemeColors::getAppQColor("lightText");
    p.setColor(QPalette::Window, ThemeColors::getAppQColor("normalBackground"));
    p.setColor(QPalette::Base, ThemeColors::getAppQColor("darkBackground"));
    p.setColor(QPalette::AlternateBase, ThemeColors::getAppQColor("normalBackground"));
    p.setColor(QPalette::Button, ThemeColors::getAppQColor("lightBackground"));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(role, text);
    }
    return p;
}

} // namespace

// The motor comparison page offscreen on the simulated controller's motor
// configuration, with motor files and custom tests in a temporary folder.
class TstPageMotorComparison : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mSettings;
    // Declared after mSettings and so destroyed before it, which keeps the settings folder in
    // place for as long as the rig exists.
    std::unique_ptr<PageRig> mRig;
    // Holds the motor files, custom tests and exports; the folder and its content go away with the
    // test object.
    QTemporaryDir mDir;
    // Motor B's file: the simulator's motor with other windings.
    QString mMotorBFile;
    // The same values as in the file, kept in memory, so that expected results for motor B don't
    // depend on the page having read the file correctly.
    ConfigParams mMotorB;
    // The controller's motor as read, put back after a test that changes it.
    ConfigParams mOriginal;

    // Usable only between initTestCase() and cleanupTestCase(), as it dereferences mRig.
    BoardSession *kelb() const { return mRig->kelb.get(); }

    // The page takes up its stored paths while it is made, so a test that wants some restored has
    // to write them to QSettings before this call. The caller owns the page, and its destruction
    // writes the paths again.
    std::unique_ptr<PageMotorComparison> makePage()
    {
        auto page = std::make_unique<PageMotorComparison>();
        page->setKelb(kelb());
        page->resize(1450, 945);
        return page;
    }

    // Two more of the page's update ticks have come: a change made before
    // now has started its run by then, if it starts one.
    static bool updateTicksPassed(PageMotorComparison *page)
    {
        // The update tick is recognised by its behaviour: an active, repeating timer that is a
        // direct child of the page. Without one the function returns false at once instead of
        // waiting for the time limit.
        QTimer *tick = nullptr;
        for (QTimer *timer : page->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (timer->isActive() && !timer->isSingleShot()) {
                tick = timer;
            }
        }
        if (!tick) {
            return false;
        }
        // Counting starts here, so ticks from before the call don't matter. Waiting for the second
        // one puts at least a full interval between the call and the return.
        QSignalSpy ticks(tick, &QTimer::timeout);
        return QTest::qWaitFor([&ticks]() { return ticks.count() >= 2; }, 20000);
    }

    // Motor A on the controller's configuration, motor B from its file, each
    // with drive settings of its own, so that a mix-up shows.
    static void twoMotors(PageMotorComparison &page, const QString &motorBFile)
    {
        Form *f = page.form();
        // Switched off first, so that the settings below start no runs of their own. It stays off
        // afterwards, and the caller has to click the run button.
        f->testLiveUpdateBox->setChecked(false);
        f->m1GearingBox->setValue(2);
        f->m1FwBox->setValue(10);
        f->m2GearEfficiencyBox->setValue(90);
        f->m2MotorNumBox->setValue(2);
        f->m2TempIncBox->setValue(40);
        f->m2ConfFileButton->setChecked(true);
        f->m2ConfFileEdit->setText(motorBFile);
    }

    // A model set up by the test and not yet calculated; the caller picks the update function.
    // Motor 1 points at the live configuration, not at a copy, so a test that changes the live one
    // and wants fixed values has to build its own model, as configurationSources() does.
    MotorData direct(int motor, const PageMotorComparison &page)
    {
        MotorData m;
        m.config = motor == 1 ? kelb()->mcConfig() : &mMotorB;
        m.setSettings(page.motorSettings(motor));
        return m;
    }

    // Puts the body into an inner Item, so its functions and properties become members of the
    // object named idComp. Missing folders are created, and an empty string is returned if the
    // file couldn't be written.
    QString writeTest(const QString &folder, const QByteArray &body)
    {
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/test.qml");
        const QByteArray text
            = "import QtQuick 2.7\nItem {\n    Item {\n        objectName: \"idComp\"\n" + body + "\n    }\n}\n";
        return writeText(path, text) ? path : QString();
    }

    // Loads the test into the page's QML tab and waits for its first run.
    static bool startTest(PageMotorComparison &page, const QString &path)
    {
        // QSignalSpy::wait() counts only signals that arrive while it waits. So this returns true
        // only when the first run comes out of the event loop after click() has returned, not from
        // within the click.
        QSignalSpy runs(&page, &PageMotorComparison::testRunFinished);
        page.form()->tabWidget->setCurrentIndex(1);
        page.form()->qmlFileEdit->setText(path);
        page.form()->qmlRunButton->click();
        return runs.wait(5000);
    }

    // findChild() searches the descendants of the root and not the root itself, which is why
    // writeTest() nests the named Item inside another one. Null when no test is loaded.
    static QObject *testObject(PageMotorComparison &page)
    {
        QQuickItem *root = page.form()->qmlWidget->rootObject();
        return root ? root->findChild<QObject *>("idComp") : nullptr;
    }

private slots:
    // The order matters: the temporary settings come before anything that may read or write
    // settings, and the QML types are registered before a page loads a custom test.
    void initTestCase()
    {
        mSettings = kelbtest::freshSettings();
        // The program's theme sets it at start.
        ThemeColors::setAppQColor("plotBackground", QColor(0x27, 0x27, 0x27));
        registerQmlTypes();
        QVERIFY(mDir.isValid());
        mRig = std::make_unique<PageRig>();
        QVERIFY(mRig->start());
        // A flux linkage above 0 shows that a real motor configuration has arrived; comparisons on
        // an empty one would prove little.
        QVERIFY(kelb()->mcConfig()->getParamDouble("foc_motor_flux_linkage") > 0);

        // Both copies are taken before any test writes to the live configuration.
        mOriginal = *kelb()->mcConfig();
        mMotorB = *kelb()->mcConfig();
        // Resistance, flux linkage, inductance difference and pole count are changed so that motor
        // B's results come out different from motor A's. configurationSources() also relies on the
        // 0.04 here and on the live value not being 0.04.
        mMotorB.updateParamDouble("foc_motor_r", 0.04);
        mMotorB.updateParamDouble("foc_motor_flux_linkage", 0.009);
        mMotorB.updateParamDouble("foc_motor_ld_lq_diff", 4e-6);
        mMotorB.updateParamInt("si_motor_poles", 10);
        mMotorBFile = mDir.filePath("motor b.xml");
        // The file name holds a blank, so each test that uses it also covers such a path.
        QVERIFY(mMotorB.saveXml(mMotorBFile, "MCConfiguration"));
    }

    // Ends the rig while the temporary settings folder still exists. After this kelb() must not be
    // called.
    void cleanupTestCase() { mRig.reset(); }

    // Every page saves its paths when it goes; each test starts without.
    void init() { QSettings().remove("pagemotorcomparison"); }

    // The form after set-up and the boxes each mode enables.
    void enabledBoxesFollowMode_data()
    {
        // The mode is the object name of a radio button, which the test looks up with findChild(),
        // so renaming a button in the form breaks its row here.
        QTest::addColumn<QString>("mode");
        // torque, power, start RPM, end RPM, exponent, base torque, bus voltage
        QTest::addColumn<QList<bool>>("enabled");
        // The flags stand in the order of the box list in enabledBoxesFollowMode(); a box added
        // there needs a flag in each row here.
        QTest::newRow("torque") << "testModeTorqueButton" << QList<bool>{true, false, false, true, false, false, false};
        QTest::newRow("rpm") << "testModeRpmButton" << QList<bool>{true, false, false, true, false, false, false};
        QTest::newRow("vbus") << "testModeVbusButton" << QList<bool>{true, false, false, false, false, false, true};
        QTest::newRow("rpm/power") << "testModeRpmPowerButton"
                                   << QList<bool>{false, true, true, true, false, false, false};
        // The exponential mode takes no torque of its own: torque follows from power, start and
        // end speed, exponent and base torque, so those five are enabled.
        QTest::newRow("exp") << "testModeExpButton" << QList<bool>{false, true, true, true, true, true, false};
        QTest::newRow("vb+fw") << "testModeVBFWButton" << QList<bool>{true, false, false, true, false, false, true};
        QTest::newRow("vb+rpm") << "testModeVBRPMButton" << QList<bool>{true, false, false, true, false, false, true};
    }

    // Checks the starting state first, then switches the mode once and waits for the boxes to
    // follow.
    void enabledBoxesFollowMode()
    {
        QFETCH(QString, mode);
        QFETCH(QList<bool>, enabled);
        auto page = makePage();
        Form *f = page->form();
        // Same order as the flags in the data rows, since the two are matched by index.
        const QList<QDoubleSpinBox *> boxes
            = {f->testTorqueBox, f->testPowerBox,         f->testRpmStartBox, f->testRpmBox,
               f->testExpBox,    f->testExpBaseTorqueBox, f->testVbusBox};
        // As set up: the torque test, with its boxes.
        QVERIFY(f->testModeTorqueButton->isChecked());
        QCOMPARE(f->tabWidget->currentIndex(), 0);
        const QList<bool> torque{true, false, false, true, false, false, false};
        for (int i = 0; i < boxes.size(); ++i) {
            QCOMPARE(boxes[i]->isEnabled(), torque[i]);
        }

        page->findChild<QRadioButton *>(mode)->setChecked(true);
        // Reads the boxes afresh on each call. QTRY_COMPARE evaluates its expression again while
        // it lets events run, which is needed because the boxes may follow the mode only on a
        // later update tick.
        auto states = [&boxes]() {
            QList<bool> out;
            for (QDoubleSpinBox *box : boxes) {
                out << box->isEnabled();
            }
            return out;
        };
        QTRY_COMPARE(states(), enabled);
        QVERIFY(f->testNegativeBox->isEnabled());
        // Only direct children of the tab are looked at. Exactly one checked button shows that the
        // modes exclude each other, so switching one on has released the torque mode.
        const int checked = int(std::count_if(f->tab->children().begin(), f->tab->children().end(), [](QObject *o) {
            auto *b = qobject_cast<QRadioButton *>(o);
            return b && b->isChecked();
        }));
        QCOMPARE(checked, 1);
    }

    void formAndTables()
    {
        auto page = makePage();
        Form *f = page->form();
        QCOMPARE(f->tabWidget->tabText(0), QString("Custom"));
        QCOMPARE(f->tabWidget->tabText(1), QString("Custom"));
        // The two motors' boxes differ here, one decimal for motor A and two for motor B; a change
        // that makes them alike will fail this test.
        QCOMPARE(f->m1TempIncBox->decimals(), 1);
        QCOMPARE(f->m2TempIncBox->decimals(), 2);
        QCOMPARE(f->m1MotorNumBox->decimals(), 0);
        QCOMPARE(f->m1MotorNumBox->minimum(), 1.0);
        QCOMPARE(f->m1MotorNumBox->maximum(), 100.0);
        QCOMPARE(f->pointsBox->value(), 1000.0);
        QCOMPARE(f->saveWidthBox->value(), 1280);
        QCOMPARE(f->saveHeightBox->value(), 720);
        // Switching motor A to its file must leave motor B on the local configuration, so the two
        // pairs of radio buttons have to be independent groups.
        f->m1ConfFileButton->setChecked(true);
        QVERIFY(f->m2ConfLocalButton->isChecked());

        const QStringList labels = MotorData::tableLabels();
        for (QTableWidget *table : {f->m1PlotTable, f->m2PlotTable}) {
            QCOMPARE(table->rowCount(), 30);
            QCOMPARE(table->columnCount(), 3);
            QCOMPARE(table->columnWidth(0), 140);
            QCOMPARE(table->columnWidth(1), 120);
            QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
            for (int r = 0; r < 30; ++r) {
                QCOMPARE(table->item(r, 0)->text(), labels[r]);
                QCOMPARE(table->item(r, 1)->text(), QString());
                auto *scale = qobject_cast<QDoubleSpinBox *>(table->cellWidget(r, 2));
                // Rows 0 to 24 carry a scale box as a cell widget and no item in column 2; rows 25
                // to 29 carry an item and no widget. Code that reads a scale therefore has to
                // expect a null cellWidget() in the last five rows.
                if (r < 25) {
                    QVERIFY(scale);
                    QCOMPARE(scale->value(), 1.0);
                    QVERIFY(!table->item(r, 2));
                } else {
                    QVERIFY(!scale);
                    QCOMPARE(table->item(r, 2)->text(), QString("Not Plottable"));
                }
            }
        }
    }

    // The three paths come back at start without marking anything changed,
    // and the window's periodic save writes them.
    void pathsRoundTrip()
    {
        {
            QSettings s;
            s.setValue("pagemotorcomparison/m1confpath", mMotorBFile);
            s.setValue("pagemotorcomparison/m2confpath", "/nowhere/b.xml");
            s.setValue("pagemotorcomparison/qmlpath", "/nowhere/t.qml");
        }
        // Made after the block above has closed, so the stored values are in place when the page
        // reads them.
        auto page = makePage();
        Form *f = page->form();
        QCOMPARE(f->m1ConfFileEdit->text(), mMotorBFile);
        // This path doesn't exist, yet it comes back unchanged: restoring a path doesn't depend on
        // the file being there.
        QCOMPARE(f->m2ConfFileEdit->text(), QString("/nowhere/b.xml"));
        QCOMPARE(f->qmlFileEdit->text(), QString("/nowhere/t.qml"));
        // Live update is still on here, so if restoring the paths counted as a change, a run would
        // follow within the two ticks.
        QSignalSpy runs(page.get(), &PageMotorComparison::testRunFinished);
        QVERIFY(updateTicksPassed(page.get()));
        QCOMPARE(runs.count(), 0);

        f->m1ConfFileEdit->setText("/x/1.xml");
        f->qmlFileEdit->setText("/x/t.qml");
        page->saveStateToSettings();
        QSettings s;
        QCOMPARE(s.value("pagemotorcomparison/m1confpath").toString(), QString("/x/1.xml"));
        // Not touched since the start, so saving has to write back the restored value and not
        // clear it.
        QCOMPARE(s.value("pagemotorcomparison/m2confpath").toString(), QString("/nowhere/b.xml"));
        QCOMPARE(s.value("pagemotorcomparison/qmlpath").toString(), QString("/x/t.qml"));
        // Set after the explicit save, so the value found below can only have been written when
        // the page was destroyed.
        f->m2ConfFileEdit->setText("/x/2.xml");
        page.reset();
        QCOMPARE(QSettings().value("pagemotorcomparison/m2confpath").toString(), QString("/x/2.xml"));
        QSettings().remove("pagemotorcomparison");
    }

    // Any number of changes within one tick give one run; the title none.
    void changesCoalesce()
    {
        auto page = makePage();
        Form *f = page->form();
        QSignalSpy runs(page.get(), &PageMotorComparison::testRunFinished);
        // A new page with live update on must stay quiet until something changes; otherwise the
        // counts below would be off by one.
        QVERIFY(updateTicksPassed(page.get()));
        QCOMPARE(runs.count(), 0);

        // Sets 0.5 to 5.0 in ten steps without returning to the event loop, so no tick can fall
        // between two of them.
        for (int i = 1; i <= 10; ++i) {
            f->testTorqueBox->setValue(i * 0.5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(runs.count(), 1, 20000);
        // The count has reached 1, but a surplus run could still be on its way; two more ticks
        // would show it.
        QVERIFY(updateTicksPassed(page.get()));
        QCOMPARE(runs.count(), 1);

        f->titleEdit->setText("Another title");
        QVERIFY(updateTicksPassed(page.get()));
        QCOMPARE(runs.count(), 1);
        // Unlike the title, this text starts a run although it is no number.
        f->compAEdit->setText("Hub");
        QTRY_COMPARE_WITH_TIMEOUT(runs.count(), 2, 20000);
        // Each row is selected by its own call, so the table reports several selection changes,
        // and still one run must follow.
        selectRows(f->m1PlotTable, {0, 3, 9});
        QTRY_COMPARE_WITH_TIMEOUT(runs.count(), 3, 20000);
        QVERIFY(updateTicksPassed(page.get()));
        QCOMPARE(runs.count(), 3);

        // Without live update a change only sets the boxes.
        f->testLiveUpdateBox->setChecked(false);
        QVERIFY(updateTicksPassed(page.get()));
        // The baseline is taken only after switching live update off has had two ticks to settle,
        // so a run caused by the switch itself isn't counted against the mode change.
        const int before = runs.count();
        f->testModeRpmPowerButton->setChecked(true);
        // The power box being enabled proves that the page has noticed the new mode. Only then
        // does an unchanged run count mean that the run was held back and not merely late.
        QTRY_VERIFY_WITH_TIMEOUT(f->testPowerBox->isEnabled(), 20000);
        QVERIFY(updateTicksPassed(page.get()));
        QCOMPARE(runs.count(), before);
    }

    void sweepRanges_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("torque");
        QTest::addColumn<double>("rpmStart");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<double>("first");
        QTest::addColumn<int>("minPoints");
        QTest::addColumn<int>("maxPoints");
        // With 1000 points up to 3 Nm the step is 0.003. The sweep starts one step above zero and
        // stops short of 3, which gives 999 points (0.003 to 2.997), or one more when the summed
        // steps round to just below 3.
        QTest::newRow("torque") << "testModeTorqueButton" << 3.0 << 500.0 << false << 0.003 << 999 << 1000;
        // From -3 to below 3 in steps of 0.003 makes 2000 points, give or take one for rounding.
        QTest::newRow("torque negative") << "testModeTorqueButton" << 3.0 << 500.0 << true << -3.0 << 1999 << 2001;
        // At zero torque there is nothing to sweep, so no graph is expected at all.
        QTest::newRow("torque 0") << "testModeTorqueButton" << 0.0 << 500.0 << false << 0.0 << 0 << 0;
        // The step is the end speed over the number of points, 8000 / 1000 = 8, and not the span
        // over the points. From 500 that gives 938 points, the last at 500 + 937 * 8 = 7996.
        QTest::newRow("rpm/power") << "testModeRpmPowerButton" << 3.0 << 500.0 << false << 500.0 << 937 << 939;
        QTest::newRow("rpm/power start at end") << "testModeRpmPowerButton" << 3.0 << 8000.0 << false << 0.0 << 0 << 0;
        QTest::newRow("rpm/power start above end")
            << "testModeRpmPowerButton" << 3.0 << 9000.0 << false << 0.0 << 0 << 0;
    }

    // Live update is off, so the one run under test is the one from the click, and it is complete
    // when click() returns.
    void sweepRanges()
    {
        QFETCH(QString, mode);
        QFETCH(double, torque);
        QFETCH(double, rpmStart);
        QFETCH(bool, negative);
        QFETCH(double, first);
        QFETCH(int, minPoints);
        QFETCH(int, maxPoints);
        auto page = makePage();
        Form *f = page->form();
        f->testLiveUpdateBox->setChecked(false);
        page->findChild<QRadioButton *>(mode)->setChecked(true);
        f->testTorqueBox->setValue(torque);
        f->testRpmStartBox->setValue(rpmStart);
        f->testNegativeBox->setChecked(negative);
        // With no row selected there would be no graph in any case, and the rows that expect none
        // would pass for the wrong reason.
        selectRows(f->m1PlotTable, {16});
        QSignalSpy messages(kelb(), &BoardSession::messageDialog);

        f->testRunButton->click();
        // True for an empty sweep too, so a graph count of 0 below comes from the range and not
        // from a run that didn't take place.
        QVERIFY(page->testsRun());
        QCOMPARE(messages.count(), 0);
        // There is no graph(0) to look at in this case.
        if (maxPoints == 0) {
            QCOMPARE(f->plot->graphCount(), 0);
            return;
        }
        QCOMPARE(f->plot->graphCount(), 1);
        const QList<double> keys = keysOf(f->plot->graph(0));
        QVERIFY2(keys.size() >= minPoints && keys.size() <= maxPoints, qPrintable(QString::number(keys.size())));
        QCOMPARE(keys.first(), first);
        // The end of the sweep is exclusive: the last point lies strictly below the end value.
        QVERIFY(keys.last() < (mode == "testModeTorqueButton" ? 3.0 : 8000.0));
        QCOMPARE(f->plot->xAxis->label(), QString(mode == "testModeTorqueButton" ? "Torque (Nm)" : "RPM"));
    }

    // Motor A reaches its speed limit at the first point; motor B runs on.
    void speedLimitStopsOneMotor()
    {
        // Torque mode holds the speed constant, so with a gearing of 10 the motor shaft is too
        // fast from the very first point.
        auto page = makePage();
        Form *f = page->form();
        f->testLiveUpdateBox->setChecked(false);
        f->m1GearingBox->setValue(10);
        selectRows(f->m1PlotTable, {0});
        selectRows(f->m2PlotTable, {0});
        QSignalSpy messages(kelb(), &BoardSession::messageDialog);
        f->testRunButton->click();
        // One message for the whole run, not one for each point of the sweep.
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), QString("Max RPM"));
        QCOMPARE(messages[0][1].toString(), QString("Maximum motor shaft RPM exceeded"));
        QCOMPARE(f->plot->graphCount(), 2);
        // The point at which the limit was met is still plotted; the sweep for this motor ends
        // after it.
        QCOMPARE(f->plot->graph(0)->dataCount(), 1);
        QVERIFY(f->plot->graph(1)->dataCount() >= 999);

        // The silent modes stop without a word.
        f->testModeRpmButton->setChecked(true);
        // High enough for motor A to pass its limit on the way up. A full sweep has about 1000
        // points, so fewer than 500 below means that it was cut short.
        f->testRpmBox->setValue(60000);
        f->testRunButton->click();
        // Still the one message from the torque run.
        QCOMPARE(messages.count(), 1);
        QVERIFY(f->plot->graph(0)->dataCount() < 500);
    }

    // Three runs on one page: the starting look, then a changed scale and point style, then a
    // selection without a plottable row for motor A.
    void graphNamesColoursAndScales()
    {
        auto page = makePage();
        Form *f = page->form();
        f->testLiveUpdateBox->setChecked(false);
        selectRows(f->m1PlotTable, {0, 9});
        selectRows(f->m2PlotTable, {0});
        f->testRunButton->click();
        QCOMPARE(f->plot->graphCount(), 3);
        QCOMPARE(f->plot->graph(0)->name(), QString("Motor A Efficiency (% * 1)"));
        QCOMPARE(f->plot->graph(1)->name(), QString("Motor A Power In (W * 1)"));
        QCOMPARE(f->plot->graph(2)->name(), QString("Motor B Efficiency (% * 1)"));
        // Graphs are added motor A first, in row order. The magenta one uses up none of the
        // numbered theme colours: the graph after it gets plot_graph2, not plot_graph3.
        QCOMPARE(f->plot->graph(0)->pen().color(), ThemeColors::getAppQColor("plot_graph1"));
        QCOMPARE(f->plot->graph(1)->pen().color(), QColor("#ff00ff"));
        QCOMPARE(f->plot->graph(2)->pen().color(), ThemeColors::getAppQColor("plot_graph2"));
        QCOMPARE(f->plot->graph(0)->scatterStyle().shape(), QCPScatterStyle::ssNone);
        // Kept from the run at scale 1, as the reference for the run at scale 0.5.
        const QList<double> full = valuesOf(f->plot->graph(1));
        const QList<double> efficiency = valuesOf(f->plot->graph(0));
        // Efficiency is plotted in percent; a value above 1 rules out a fraction between 0 and 1.
        QVERIFY(efficiency.last() > 1.0 && efficiency.last() <= 100.0);

        qobject_cast<QDoubleSpinBox *>(f->m1PlotTable->cellWidget(9, 2))->setValue(0.5);
        f->scatterPlotBox->setChecked(true);
        f->testRunButton->click();
        QCOMPARE(f->plot->graph(1)->name(), QString("Motor A Power In (W * 0.5)"));
        QCOMPARE(f->plot->graph(1)->scatterStyle().shape(), QCPScatterStyle::ssDisc);
        const QList<double> half = valuesOf(f->plot->graph(1));
        // Checked before the loop, which uses the same index for both lists.
        QCOMPARE(half.size(), full.size());
        for (int i = 0; i < half.size(); ++i) {
            QCOMPARE(half[i], full[i] * 0.5);
        }

        // Only rows without a plot: no graph for that motor.
        selectRows(f->m1PlotTable, {25, 29});
        // Rows 25 and 29 are selected but can't be plotted, so they are skipped without hindering
        // motor B.
        f->testRunButton->click();
        QCOMPARE(f->plot->graphCount(), 1);
        QCOMPARE(f->plot->graph(0)->name(), QString("Motor B Efficiency (% * 1)"));
        // Motor B's graph had plot_graph2 before; the colours are counted from the start again on
        // each run.
        QCOMPARE(f->plot->graph(0)->pen().color(), ThemeColors::getAppQColor("plot_graph1"));
    }

    // Every plottable row draws the quantity its table row shows: at a point
    // of the curve, each graph's value is the model's value in that row.
    void everyPlottedRowIsItsTableRow()
    {
        // Selects all plottable rows at once, picks one x that lies exactly on the curve and
        // compares each graph's value there with the number in its table row. This catches a row
        // whose label and plotted quantity have drifted apart.
        auto page = makePage();
        Form *f = page->form();
        twoMotors(*page, mMotorBFile);
        page->findChild<QRadioButton *>("testModeRpmButton")->setChecked(true);
        f->testTorqueBox->setValue(3.0);
        // Rows 25 on (speeds per volt, energy per distance) have no plot.
        constexpr int plottable = 25;
        QList<int> all;
        for (int r = 0; r < plottable; ++r) {
            all << r;
        }
        selectRows(f->m1PlotTable, all);
        f->testRunButton->click();
        QCOMPARE(f->plot->graphCount(), plottable);
        const QList<double> keys = keysOf(f->plot->graph(0));
        QVERIFY(keys.size() > 10);
        // A point in the middle of the sweep, well away from both ends. The selection is then set
        // to this very key, so table and graph describe the same x without interpolation.
        const qsizetype at = keys.size() / 2;
        page->updateSelection(keys[at], 0, 10);

        for (int r = 0; r < plottable; ++r) {
            const QString label = f->m1PlotTable->item(r, 0)->text();
            QCPGraph *graph = nullptr;
            for (int g = 0; g < f->plot->graphCount(); ++g) {
                // The graph is found by its label and not by its index, so the drawing order
                // doesn't matter. The trailing " (" keeps a label from matching a longer one that
                // begins the same way.
                if (f->plot->graph(g)->name().startsWith(QStringLiteral("Motor A ") + label + QStringLiteral(" ("))) {
                    graph = f->plot->graph(g);
                }
            }
            QVERIFY2(graph, qPrintable(label));
            QCOMPARE(keysOf(graph), keys);
            // The table shows the value rounded to its decimals.
            const QString shown = f->m1PlotTable->item(r, 1)->text().section(QLatin1Char(' '), 0, 0);
            bool ok = false;
            const double value = shown.toDouble(&ok);
            QVERIFY2(ok, qPrintable(label + QStringLiteral(": ") + shown));
            // Counts the digits after the point: "1500.0" has 6 characters with the point at index
            // 4, so 6 - 4 - 1 = 1 decimal. A text without a point counts as 0 decimals.
            const int decimals = shown.contains(QLatin1Char('.')) ? int(shown.size() - shown.indexOf('.') - 1) : 0;
            const double plotted = valuesOf(graph)[at];
            // Rounding moves a value by at most half a unit of its last decimal: 0.05 with one
            // decimal, 0.5 with none. The 1e-9 allows for floating-point error at exactly half.
            QVERIFY2(std::abs(plotted - value) <= 0.5 * std::pow(10.0, -decimals) + 1e-9,
                     qPrintable(QStringLiteral("%1: plotted %2, shown %3").arg(label).arg(plotted).arg(shown)));
        }
    }

    // In every mode the tables at a selected point show what the model gives
    // there, motor A on the controller's motor and motor B on its file.
    void selectedPointMatchesModel_data()
    {
        // What x means depends on the mode: a torque in the modes torque, vbus and vb+fw, a speed
        // in RPM in the others. The torque column only matters in modes that read the torque box,
        // and there it may be negative.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("torque");
        QTest::addColumn<double>("x");
        QTest::newRow("torque") << "testModeTorqueButton" << 3.0 << 1.5;
        QTest::newRow("rpm") << "testModeRpmButton" << -2.0 << 4000.0;
        QTest::newRow("rpm/power") << "testModeRpmPowerButton" << 3.0 << 3000.0;
        QTest::newRow("exp") << "testModeExpButton" << 3.0 << 6000.0;
        QTest::newRow("exp below start") << "testModeExpButton" << 3.0 << 200.0;
        QTest::newRow("vbus") << "testModeVbusButton" << 3.0 << 2.0;
        QTest::newRow("vb+fw") << "testModeVBFWButton" << 3.0 << 2.5;
        QTest::newRow("vb+rpm") << "testModeVBRPMButton" << 3.0 << 7000.0;
        QTest::newRow("vb+rpm negative torque") << "testModeVBRPMButton" << -3.0 << 7000.0;
    }

    // Rebuilds each mode's calculation by hand and compares all 30 displayed texts for both
    // motors.
    void selectedPointMatchesModel()
    {
        QFETCH(QString, mode);
        QFETCH(double, torque);
        QFETCH(double, x);
        auto page = makePage();
        Form *f = page->form();
        twoMotors(*page, mMotorBFile);
        page->findChild<QRadioButton *>(mode)->setChecked(true);
        f->testTorqueBox->setValue(torque);
        f->testVbusBox->setValue(30);
        f->testExpBaseTorqueBox->setValue(0.4);
        // The selected row gives the run a graph; the check at the end relies on graph 0 being
        // motor A's power input.
        selectRows(f->m1PlotTable, {9});

        // Before the first run a selection only moves the line.
        page->updateSelection(x, 0, 10);
        // The tables stay empty until there has been a run, so the selection is made again after
        // the click to fill them.
        QCOMPARE(f->m1PlotTable->item(0, 1)->text(), QString());
        f->testRunButton->click();
        page->updateSelection(x, 0, 10);
        QCOMPARE(page->selectionX(), x);

        const double rpm = f->testRpmBox->value();
        const double vbus = f->testVbusBox->value();
        const double power = f->testPowerBox->value();
        for (int motor : {1, 2}) {
            MotorData m = direct(motor, *page);
            if (mode == "testModeTorqueButton") {
                m.update(rpm, x);
            } else if (mode == "testModeRpmButton") {
                m.update(x, torque);
            } else if (mode == "testModeRpmPowerButton") {
                // Torque is power over angular speed. At 3000 RPM that speed is 2 * 3000 * pi /
                // 60, about 314 rad/s, so 1000 W would take about 3.18 Nm.
                m.update(x, power / (2 * x * std::numbers::pi / 60));
            } else if (mode == "testModeExpButton") {
                const double start = f->testRpmStartBox->value();
                const double e = f->testExpBox->value();
                // Base torque plus the torque of a power curve that starts at 0 W at the start
                // speed and reaches full power at the end speed. The 0.4 has to match the base
                // torque box set above. Below the start speed max() holds the curve at 0, leaving
                // 0.4 Nm; a negative base raised to a broken exponent would give NaN.
                m.update(x,
                         0.4
                             + power / std::pow(rpm - start, e) * std::pow(std::max(x - start, 0.0), e)
                                 / (2 * x * std::numbers::pi / 60));
            } else if (mode == "testModeVbusButton") {
                m.updateTorqueVBus(x, vbus);
            } else if (mode == "testModeVBFWButton") {
                m.updateTorqueVBusFW(x, rpm, vbus);
            } else {
                // This mode takes the magnitude of the torque, so the row with -3 expects the same
                // figures as the row with 3.
                m.updateRpmVBusFW(std::abs(torque), x, vbus);
            }
            QCOMPARE(valueTexts(motor == 1 ? f->m1PlotTable : f->m2PlotTable), expectedTexts(m));
        }
        // The two motors differ, so a swap would show.
        QVERIFY(valueTexts(f->m1PlotTable) != valueTexts(f->m2PlotTable));

        // On the curve: the plotted power at the selected speed is the table's.
        if (mode.startsWith("testModeVBRPM")) {
            MotorData m = direct(1, *page);
            m.updateRpmVBusFW(std::abs(torque), x, vbus);
            const QList<double> keys = keysOf(f->plot->graph(0));
            const QList<double> values = valuesOf(f->plot->graph(0));
            // The sweep need not land on x exactly, so the plotted point nearest to it is used.
            const qsizetype i = std::min_element(keys.begin(), keys.end(),
                                                 [x](double a, double b) { return std::abs(a - x) < std::abs(b - x); })
                - keys.begin();
            // Calculated at the key that was found and not at x, since the two may differ by part
            // of a step.
            MotorData atKey = direct(1, *page);
            atKey.updateRpmVBusFW(std::abs(torque), keys[i], vbus);
            QCOMPARE(values[i], atKey.p_in);
        }
    }

    // Covers how a selection outside the sweep is moved, and the selection by mouse on the plot.
    void selectionEdges()
    {
        auto page = makePage();
        Form *f = page->form();
        f->testLiveUpdateBox->setChecked(false);
        selectRows(f->m1PlotTable, {9});
        f->testRunButton->click();
        // A negative point without "Negative" is read at 0.
        page->updateSelection(-2, 0, 1);
        QCOMPARE(page->selectionX(), 0.0);
        MotorData m = direct(1, *page);
        m.update(f->testRpmBox->value(), 0);
        QCOMPARE(valueTexts(f->m1PlotTable), expectedTexts(m));

        // A selection beyond the sweep moves to its nearer end on the next run.
        page->updateSelection(50, 0, 1);
        // The selection was set to 50 without complaint; it is the run that brings it into the
        // sweep.
        f->testRunButton->click();
        // The last plotted key and not 3.0, since the end of the sweep is exclusive.
        QCOMPARE(page->selectionX(), keysOf(f->plot->graph(0)).last());
        page->updateSelection(-50, 0, 1);
        f->testNegativeBox->setChecked(true);
        // The same call a few lines up was made without "Negative" and so was read at 0. It is
        // repeated now that negative values are accepted, to have a selection that really lies
        // below the sweep.
        page->updateSelection(-50, 0, 1);
        f->testRunButton->click();
        // The start of the sweep is inclusive, so here the limit itself is reached.
        QCOMPARE(page->selectionX(), -3.0);

        // The right button selects on the plot, the x from the pixel.
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // Lays the plot out at its shown size, so that the centre and the pixel-to-coordinate
        // mapping used below belong to the same layout.
        f->plot->replot();
        const QPoint at = f->plot->axisRect()->center();
        QTest::mousePress(f->plot, Qt::RightButton, {}, at);
        QTest::mouseRelease(f->plot, Qt::RightButton, {}, at);
        QVERIFY(std::abs(page->selectionX() - f->plot->xAxis->pixelToCoord(at.x())) < 1e-9);
    }

    // Goes through the sources in turn: bad files, the live configuration, a failed load into the
    // tool and a successful one. The message counts add up over the steps, so a step inserted in
    // between shifts the indices after it.
    void configurationSources()
    {
        auto page = makePage();
        Form *f = page->form();
        f->testLiveUpdateBox->setChecked(false);
        QSignalSpy messages(kelb(), &BoardSession::messageDialog);
        QSignalSpy status(kelb(), &BoardSession::statusMessage);
        QSignalSpy runs(page.get(), &PageMotorComparison::testRunFinished);

        // A file motor with a bad path: its message only, nothing run.
        f->m1ConfFileButton->setChecked(true);
        f->m1ConfFileEdit->setText(mDir.filePath("missing.xml"));
        f->m2ConfFileButton->setChecked(true);
        // Motor B's path is bad as well, yet only one message is expected: the failure of motor
        // A's file ends the attempt.
        f->m2ConfFileEdit->setText(mDir.filePath("also missing.xml"));
        f->testRunButton->click();
        QCOMPARE(runs.count(), 0);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), QString("Load M1 Config"));
        QCOMPARE(messages[0][1].toString(),
                 QString("Could not load motor 1 configuration. Make sure that the file path is valid."));
        QCOMPARE(messages[0][2].toBool(), false);
        QCOMPARE(messages[0][3].toBool(), false);
        // The gearing button asks for the same load and leaves the box alone.
        f->m1SetupGearingButton->click();
        QCOMPARE(messages.count(), 2);
        // Still the starting value, so a failed load must not write a ratio into the box.
        QCOMPARE(f->m1GearingBox->value(), 1.0);

        // Back to local: the tool's gear ratio.
        f->m1ConfLocalButton->setChecked(true);
        f->m2ConfLocalButton->setChecked(true);
        // Written straight into the live configuration, past the page; the button has to read the
        // current value when it is clicked.
        kelb()->mcConfig()->updateParamDouble("si_gear_ratio", 4.5);
        f->m1SetupGearingButton->click();
        QCOMPARE(f->m1GearingBox->value(), 4.5);
        *kelb()->mcConfig() = mOriginal;

        // Loading an empty path into the tool says why it failed.
        f->m1ConfFileEdit->clear();
        f->m1LoadConfButton->click();
        QCOMPARE(messages.count(), 3);
        QCOMPARE(messages[2][0].toString(), QString("Load motor configuration"));
        QCOMPARE(messages[2][1].toString(),
                 "Could not load motor configuration:<BR>" + kelb()->mcConfig()->getXmlStatus());
        // The expected text above is built from this same status, so the comparison alone would
        // also hold for "OK". This makes sure that a real failure was reported.
        QVERIFY(kelb()->mcConfig()->getXmlStatus() != "OK");

        // Loading motor B's file into the tool; a local motor follows it.
        f->testRunButton->click();
        // The run above was made with the old configuration and none follows the load. The tables
        // must therefore pick up the new motor from the selection alone.
        selectRows(f->m1PlotTable, {9});
        f->m2ConfFileEdit->setText(mMotorBFile);
        const double before = kelb()->mcConfig()->getParamDouble("foc_motor_r");
        f->m2LoadConfButton->click();
        QCOMPARE(status.last()[0].toString(), QString("Loaded motor configuration"));
        QCOMPARE(kelb()->mcConfig()->getParamDouble("foc_motor_r"), 0.04);
        page->updateSelection(1.0, 0, 1);
        // Built by hand because direct(1) would point at the live configuration, which is the very
        // thing under test. It joins motor B's own values with motor A's drive settings.
        MotorData m;
        m.config = &mMotorB;
        m.setSettings(page->motorSettings(1));
        m.update(f->testRpmBox->value(), 1.0);
        QCOMPARE(valueTexts(f->m1PlotTable), expectedTexts(m));
        // Without a difference beforehand, finding 0.04 after the load would prove nothing.
        QVERIFY(before != 0.04);
        *kelb()->mcConfig() = mOriginal;
    }

    void plotExports()
    {
        auto page = makePage();
        Form *f = page->form();
        f->testLiveUpdateBox->setChecked(false);
        selectRows(f->m1PlotTable, {0, 9});
        f->testRunButton->click();
        // Supplies the answers a user would give: path is the file chosen, and asked records each
        // question and message in order.
        ScriptedAskUser ask;

        ask.path = mDir.filePath("plot.png");
        f->savePlotPngButton->click();
        // The default size from the width and height boxes. An image that can't be read has size 0
        // x 0, so a missing file fails here too.
        QCOMPARE(QImage(ask.path).size(), QSize(1280, 720));
        ask.path = mDir.filePath("plot");
        // The chosen path has no suffix; the export has to add ".pdf" itself, and the file is
        // looked for under that name.
        f->savePlotPdfButton->click();
        QFile pdf(mDir.filePath("plot.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(4) == "%PDF");

        // Below a regular file nothing can be written: the user hears of it.
        QVERIFY(writeText(mDir.filePath("afile"), "x"));
        for (QPushButton *button : {f->savePlotPngButton, f->savePlotPdfButton}) {
            // The record is emptied for each button, so the indices below count from that button's
            // first question.
            ask.clear();
            ask.path = mDir.filePath(button == f->savePlotPngButton ? "afile/p.png" : "afile/p.pdf");
            button->click();
            // The first entry is the question for the path, the second the warning.
            QCOMPARE(ask.asked.size(), 2);
            QCOMPARE(ask.asked[1].icon, AskUser::Icon::Warning);
            QVERIFY2(ask.asked[1].text.contains(ask.path), qPrintable(ask.asked[1].text));
        }
    }

    // A custom test in a folder whose name holds a blank and a quote, using a
    // component beside it; six values serve both motors.
    void qmlTestSixValues()
    {
        const QString folder = mDir.filePath("my \"tests\"");
        // Made here because Factor.qml is written before writeTest(), which would otherwise create
        // the folder.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeText(folder + "/Factor.qml", "import QtQuick 2.7\nQtObject { property real value: 1500 }\n"));
        // Progress p gives p * 1500 RPM, 2 Nm and four extra values 1 to 4. There is no
        // xAxisMin(), so the sweep starts at the default of 0 and runs to 2.
        const QString path = writeTest(folder, R"(
        property int selected: -1
        property real received: 0
        signal testChanged()
        function fire() { testChanged(); testChanged(); testChanged() }
        Factor { id: factor }
        function progressToParams(p) { return [p * factor.value, 2, 1, 2, 3, 4] }
        function extraNames() { return ["Drag", "Lift"] }
        function xAxisName() { return "Throttle" }
        function xAxisMax() { return 2 }
        function progressSelected(p) { selected = p }
        function motorDataUpdated(m1, m2) { m1.update(1000, 1); received = m1.p_in })");
        auto page = makePage();
        Form *f = page->form();
        f->testLiveUpdateBox->setChecked(false);
        selectRows(f->m1PlotTable, {16, 19});
        selectRows(f->m2PlotTable, {16});
        QVERIFY(startTest(*page, path));
        QObject *test = testObject(*page);
        QVERIFY(test);
        // Set only by motorDataUpdated(), so a value above 0 shows that the first run handed over
        // model objects a test can call.
        QVERIFY(test->property("received").toDouble() > 0);

        QCOMPARE(f->plot->graphCount(), 3);
        QCOMPARE(f->plot->xAxis->label(), QString("Throttle"));
        // Graphs 0 and 2 are row 16 of motor A and of motor B; with only six values given, both
        // must get the same speed.
        QCOMPARE(valuesOf(f->plot->graph(0)), valuesOf(f->plot->graph(2)));
        const QList<double> keys = keysOf(f->plot->graph(0));
        QCOMPARE(keys.first(), 0.0);
        QVERIFY(keys.last() < 2.0 && keys.size() >= 999);
        QCOMPARE(valuesOf(f->plot->graph(0)).last(), keys.last() * 1500);
        // The names came with the first list, for motor A's rows only.
        QCOMPARE(f->m1PlotTable->item(19, 0)->text(), QString("Drag"));
        QCOMPARE(f->m1PlotTable->item(20, 0)->text(), QString("Lift"));
        // Only two names were returned, so the third extra row keeps its own label.
        QCOMPARE(f->m1PlotTable->item(21, 0)->text(), QString("ExtraVal3"));
        QCOMPARE(f->m2PlotTable->item(19, 0)->text(), QString("ExtraVal"));
        // Draws the graphs again now that the new names are in the table, so that the graph name
        // can be checked.
        f->testRunButton->click();
        QCOMPARE(f->plot->graph(1)->name(), QString("Motor A Drag (Unit * 1)"));

        page->updateSelection(1.0, 0, 1);
        // The property started at -1, so 1 shows that the selected x was passed on to the test.
        QCOMPARE(test->property("selected").toDouble(), 1.0);
        QCOMPARE(valueTexts(f->m1PlotTable), valueTexts(f->m2PlotTable));
        QCOMPARE(f->m1PlotTable->item(16, 1)->text(), QString("1500.0"));
        // The extra values fill rows 19 to 22, so this is the last of the six numbers.
        QCOMPARE(f->m1PlotTable->item(22, 1)->text(), QString("4.0"));

        // Three changes in one handler: three runs, one after another.
        QSignalSpy runs(page.get(), &PageMotorComparison::testRunFinished);
        QVERIFY(QMetaObject::invokeMethod(test, "fire"));
        // All three signals have been emitted by now, but no run may start inside the test's own
        // handler. Unlike changes to the form, they aren't merged: three signals give three runs.
        QCOMPARE(runs.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(runs.count(), 3, 20000);
        QVERIFY(updateTicksPassed(page.get()));
        QCOMPARE(runs.count(), 3);

        // A file that is not there: the message, and the test stays.
        QSignalSpy messages(kelb(), &BoardSession::messageDialog);
        f->qmlFileEdit->setText(folder + "/gone.qml");
        f->qmlRunButton->click();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), QString("Open QML"));
        QCOMPARE(messages[0][1].toString(), QString("Could not open file."));
        // The same object and not just an equal one: a failed load must leave the running test in
        // place.
        QCOMPARE(testObject(*page), test);

        // Stopped: the defaults, 0 rpm and 0 Nm from 0 to 1.
        f->qmlStopButton->click();
        QVERIFY(!testObject(*page));
        selectRows(f->m1PlotTable, {14, 16});
        // The selections give two graphs for motor A and still one for motor B, hence the 3 below;
        // the loop looks at motor A's two.
        f->testRunButton->click();
        QCOMPARE(f->plot->graphCount(), 3);
        for (int g = 0; g < 2; ++g) {
            for (double v : valuesOf(f->plot->graph(g))) {
                QVERIFY(std::abs(v) < 1e-9);
            }
        }
        QVERIFY(keysOf(f->plot->graph(0)).last() < 1.0);
        QCOMPARE(f->plot->xAxis->label(), QString("Progress"));
    }

    // Optional functions that are missing or give nothing usable fall back,
    // and are not asked again until the next start.
    void qmlTestFallbacks()
    {
        // The axis starts and ends at 5, which makes an empty sweep, and the axis name is
        // undefined. The counter in xAxisName() records how often the page asks for it.
        const QString path = writeTest(mDir.filePath("fallbacks"), R"(
        property int nameCalls: 0
        function progressToParams(p) { return [100, 1] }
        function xAxisName() { nameCalls++; return undefined }
        function xAxisMin() { return 5 }
        function xAxisMax() { return 5 })");
        auto page = makePage();
        Form *f = page->form();
        f->testLiveUpdateBox->setChecked(false);
        selectRows(f->m1PlotTable, {16});
        QVERIFY(startTest(*page, path));
        QObject *test = testObject(*page);
        // A row is selected, so it is the empty range that leaves the plot without graphs. The run
        // still counts as finished, or startTest() would have failed.
        QCOMPARE(f->plot->graphCount(), 0);
        QCOMPARE(f->plot->xAxis->label(), QString("Progress"));
        QCOMPARE(test->property("nameCalls").toInt(), 1);
        f->testRunButton->click();
        // The answer was unusable, but another run doesn't ask again.
        QCOMPARE(test->property("nameCalls").toInt(), 1);

        // Started again: the first object is gone before the second exists.
        const QPointer<QObject> first = test;
        // A new object counts from 0, so the 1 below means that it was asked afresh. The QPointer
        // turns null when the first object is deleted.
        QVERIFY(startTest(*page, path));
        QVERIFY(first.isNull());
        QCOMPARE(testObject(*page)->property("nameCalls").toInt(), 1);
    }

    void qmlResultsRead_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QList<double>>("params");
        // The result is 12 numbers whatever the function returns: six for motor A, then six for
        // motor B.
        const QList<double> zeros(12, 0.0);
        QList<double> counted;
        for (int i = 1; i <= 12; ++i) {
            counted << i;
        }
        QTest::newRow("object") << QByteArray("{ a: 1, b: 2 }") << zeros;
        // Numbers in a string aren't split up; only a list is read.
        QTest::newRow("text") << QByteArray("\"1,2,3,4,5,6\"") << zeros;
        QTest::newRow("one value") << QByteArray("[7]") << zeros;
        QTest::newRow("undefined") << QByteArray("undefined") << zeros;
        // Of 10000 entries just the first 12 are taken, and with that many given each motor gets
        // its own six.
        QTest::newRow("10000 entries") << QByteArray(
            "{ var a = []; for (var i = 0; i < 10000; ++i) a.push(i + 1); return a }")
                                       << counted;
        // Seven entries are too few for two motors, so the first six serve both and the 9 is
        // dropped. Text, true, null and an object each count as 0 and keep their place, giving 0,
        // 5, 0, 0, 0, 8 twice.
        QTest::newRow("non-numbers") << QByteArray("[\"x\", 5, true, null, {}, 8, 9]")
                                     << QList<double>{0, 5, 0, 0, 0, 8, 0, 5, 0, 0, 0, 8};
    }

    void qmlResultsRead()
    {
        QFETCH(QByteArray, result);
        QFETCH(QList<double>, params);
        // A row that starts with "{ var" is already a function body; the others are expressions
        // and get a return around them.
        const QByteArray body = result.startsWith("{ var") ? result : "{ return " + result + " }";
        // Each row has a folder named after its tag, so no row loads a file written for another.
        const QString path
            = writeTest(mDir.filePath("results/") + QTest::currentDataTag(), "function progressToParams(p) " + body);
        auto page = makePage();
        page->form()->testLiveUpdateBox->setChecked(false);
        // Even an unusable result has to let the first run finish.
        QVERIFY(startTest(*page, path));
        const PageMotorComparison::QmlParams got = page->qmlProgressToParams(0.5);
        QCOMPARE(QList<double>(got.begin(), got.end()), params);
    }

    // The page in both themes after a run, for the eye.
    void screenshots()
    {
        auto page = makePage();
        Form *f = page->form();
        f->testLiveUpdateBox->setChecked(false);
        twoMotors(*page, mMotorBFile);
        selectRows(f->m1PlotTable, {0, 9});
        selectRows(f->m2PlotTable, {0, 9});
        f->testRunButton->click();
        // Fills the tables and places the selection line, so both are in the pictures.
        page->updateSelection(2.0, 0, 100);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));

        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        // Taken before any palette is set on the page, for use in the light pass.
        const QPalette light = QApplication::palette();
        // Dark comes first, so the theme is left in light mode at the end.
        for (const bool dark : {true, false}) {
            // Comes before the colour look-ups below, which are meant to give the colours of the
            // chosen theme.
            ThemeColors::setDarkMode(dark);
            ThemeColors::setAppQColor("plotBackground", dark ? QColor(0x27, 0x27, 0x27) : QColor(0xfa, 0xfa, 0xfa));
            page->setPalette(dark ? motorCompDarkPalette() : light);
            Utility::setPlotColors(f->plot);
            f->plot->replot();
            // Gives the page time to finish updates still pending before the picture is taken.
            QVERIFY(updateTicksPassed(page.get()));
            const QImage shot = page->grab().toImage();
            QVERIFY(
                shot.save(QStringLiteral(FW_ARTIFACT_DIR "/page-motorcomparison-%1.png").arg(dark ? "dark" : "light")));
        }
    }
};

// The Q_OBJECT class is defined in a source file and not in a header, so its moc output has to be
// included below, after the class.
QTEST_MAIN(TstPageMotorComparison)
#include "tst_pagemotorcomparison.moc"
