/*
 * Builds the motor configuration pages as real widgets and compares their parameter tables with
 * the model behind them. Before a test runs, a fresh settings directory and a board session with
 * loaded definitions are put in place; the pages receive that session through setKelb, which fills
 * their ParamTable children. One data-driven test puts six page classes through the same
 * type-erased calls, while the others build concrete pages to check hosted tools, definition
 * changes, drawing and side effects. Expected row counts are read from the model's own subgroup
 * lists, so they follow the definitions instead of fixed numbers.
 */
#include "batterycalculator.h"
#include "configparams.h"
#include "connectiondefinitions.h"
#include "detectbldc.h"
#include "detectfoc.h"
#include "detectfocencoder.h"
#include "detectfochall.h"
#include "dirsetup.h"
#include "kelbtestenv.h"
#include "pagebldc.h"
#include "pagecontrollers.h"
#include "pagedc.h"
#include "pagefoc.h"
#include "pagegpd.h"
#include "pagemotor.h"
#include "pagemotorinfo.h"
#include "paramtable.h"
#include "testsession.h"
#include "themecolors.h"

#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>

#include <functional>
#include <memory>

namespace {

// A table of a page: its object name and the subgroup it shows.
struct TableRow
{
    QString table;
    // Group and subgroup are passed together to getParamsFromSubgroup() and have to be spelled as
    // in the definitions; a pair that yields no parameters fails the test.
    QString group;
    QString subgroup;
};

using PageMaker = std::function<QWidget *()>;
using KelbSetter = std::function<void(QWidget *, BoardSession *)>;
using Reloader = std::function<void(QWidget *)>;

// One page class, seen through the three calls every page offers.
struct PageKind
{
    // Returns a widget without a parent, so the caller owns it; tablesFollowSubgroups() puts it
    // into a unique_ptr.
    PageMaker make;
    // Takes a widget from the make of the same PageKind, since the cast behind it is not checked
    // at run time.
    KelbSetter setKelb;
    Reloader reload;
};

// Erases the page type: the lambdas capture nothing and carry P in their code, so pages can share
// one test body through plain QWidget pointers. The static_cast trusts that the widget is a P; a
// widget from another kind would be undefined behaviour.
template <typename P> PageKind kind()
{
    return {[] { return new P; }, [](QWidget *w, BoardSession *k) { static_cast<P *>(w)->setKelb(k); },
            [](QWidget *w) { static_cast<P *>(w)->reloadParams(); }};
}

// Puts the same group on each pair and keeps their order: with group "foc", {"hfiTab", "hfi"}
// becomes {"hfiTab", "foc", "hfi"}.
QList<TableRow> rows(const QString &group, const QList<QPair<QString, QString>> &tables)
{
    QList<TableRow> out;
    for (const auto &t : tables) {
        out.append({t.first, group, t.second});
    }
    return out;
}

// Sums over the whole widget tree, as findChildren() searches recursively, so tables on tabs that
// are not in front count too. A page without tables gives 0, the same as one with empty tables.
int totalRows(QWidget *page)
{
    int n = 0;
    for (ParamTable *t : page->findChildren<ParamTable *>()) {
        n += t->rowCount();
    }
    return n;
}

}

// QTest columns carry their values as QVariant, which needs these types known to the meta-type
// system. The macro specialises a Qt template, so it stands at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(PageKind)
Q_DECLARE_METATYPE(QList<TableRow>)

// The motor pages on the shipped definitions: tabs, which subgroup fills
// which table, reloads, and pages without an interface.
class TestMotorPages : public QObject
{
    Q_OBJECT

private:
    // Declared before mKelb because members are destroyed in reverse order: the session goes
    // first, then the directory.
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<BoardSession> mKelb;

private slots:
    // QtTest calls this before each test function and again for each data row, so no row sees a
    // model changed by an earlier one. Settings come before the session, which is created on top
    // of them. A failed load here keeps the test function from running.
    void init()
    {
        mStore = kelbtest::freshSettings();
        mKelb = testsession::make();
        QVERIFY(ConnectionDefinitions::loadFw(mKelb.get(), 7, 1));
    }

    // Pages are locals of the test functions and are already destroyed at this point, so none is
    // left holding a pointer to the session. The directory stays until the next init() replaces
    // it.
    void cleanup() { mKelb.reset(); }

    // Column names and types have to match the QFETCH calls of the test below. An empty tab list,
    // as for "dc" and "pid", makes the test skip its tab checks.
    void tablesFollowSubgroups_data()
    {
        QTest::addColumn<PageKind>("page");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QList<TableRow>>("tables");

        // The order of the titles matters, being compared as a list; the order of the tables does
        // not, since they are looked up by object name.
        QTest::newRow("general") << kind<PageMotor>()
                                 << QStringList{"General", "Sensors",     "Current", "Voltage", "RPM",
                                                "Wattage", "Temperature", "BMS",     "Advanced"}
                                 << rows("general",
                                         {{"motorTab", "general"},
                                          {"sensorsTab", "sensors"},
                                          {"currentTab", "current"},
                                          {"voltageTab", "voltage"},
                                          {"rpmTab", "rpm"},
                                          {"wattageTab", "wattage"},
                                          {"tempTab", "temperature"},
                                          {"bmsTab", "bms"},
                                          {"advancedTab", "advanced"}});
        QTest::newRow("bldc") << kind<PageBldc>() << QStringList{"General", "Sensorless", "Sensors", "Advanced"}
                              << rows("bldc",
                                      {{"generalTab", "general"},
                                       {"sensorlessTab", "sensorless"},
                                       {"sensorTab", "sensors"},
                                       {"advancedTab", "advanced"}});
        QTest::newRow("dc") << kind<PageDc>() << QStringList{} << rows("dc", {{"paramTab", "general"}});
        QTest::newRow("foc") << kind<PageFoc>()
                             << QStringList{"General", "Sensorless", "Hall Sensors", "Encoder",         "HFI",
                                            "VSS",     "Filters",    "Offsets",      "Field Weakening", "Advanced"}
                             << rows("foc",
                                     {{"generalTab", "general"},
                                      {"sensorlessTab", "sensorless"},
                                      {"hallTab", "hall sensors"},
                                      {"encoderTab", "encoder"},
                                      {"hfiTab", "hfi"},
                                      {"vssTab", "vss"},
                                      {"filterTab", "filters"},
                                      {"offsetTab", "offsets"},
                                      {"fwTab", "field weakening"},
                                      {"advancedTab", "advanced"}});
        QTest::newRow("pid") << kind<PageControllers>() << QStringList{}
                             << rows("pid controllers", {{"paramTab", "general"}});
        // Four titles but three tables: "Description" has no entry here, so for that tab the title
        // alone is checked.
        QTest::newRow("info") << kind<PageMotorInfo>()
                              << QStringList{"Setup", "Motor General", "Description", "Quality"}
                              << rows("Additional Info",
                                      {{"setupTab", "setup"}, {"generalTab", "general"}, {"qualityTab", "quality"}});
    }

    void tablesFollowSubgroups()
    {
        QFETCH(PageKind, page);
        QFETCH(QStringList, tabs);
        QFETCH(QList<TableRow>, tables);

        std::unique_ptr<QWidget> w(page.make());
        // Without an interface nothing is filled, whatever is called.
        page.reload(w.get());
        page.setKelb(w.get(), nullptr);
        // This zero is also the baseline: rows counted further down can come only from the calls
        // made with a real session.
        QCOMPARE(totalRows(w.get()), 0);

        if (!tabs.isEmpty()) {
            auto *tabWidget = w->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
            QStringList titles;
            for (int i = 0; i < tabWidget->count(); ++i) {
                titles << tabWidget->tabText(i);
            }
            // Comparing whole lists checks number, wording and order of the tabs in one step.
            QCOMPARE(titles, tabs);
            QCOMPARE(tabWidget->tabShape(), QTabWidget::Triangular);
            QCOMPARE(tabWidget->currentIndex(), 0);
        }

        ConfigParams *mc = mKelb->mcConfig();
        page.setKelb(w.get(), mKelb.get());
        // setKelb() has already filled the tables, so this second fill shows that rows are
        // replaced: a subgroup of 12 parameters would end up with 24 rows if they were appended.
        page.reload(w.get());
        for (const TableRow &t : tables) {
            auto *table = w->findChild<ParamTable *>(t.table);
            QVERIFY2(table, qPrintable(t.table));
            const int expected = int(mc->getParamsFromSubgroup(t.group, t.subgroup).size());
            // Without this check a misspelled subgroup would pass, with 0 expected rows matching
            // an empty table.
            QVERIFY2(expected > 0, qPrintable(t.subgroup));
            QCOMPARE(table->rowCount(), expected);
        }
    }

    void hostedToolsGetTheInterface()
    {
        PageMotor motor;
        PageBldc bldc;
        PageFoc foc;
        // A null session has to be accepted and handed on to the hosted tool, before the real one
        // takes its place.
        motor.setKelb(nullptr);
        QVERIFY(!motor.findChild<DirSetup *>()->kelb());
        motor.setKelb(mKelb.get());
        bldc.setKelb(mKelb.get());
        foc.setKelb(mKelb.get());
        QCOMPARE(motor.findChild<DirSetup *>(QStringLiteral("dirSetup"))->kelb(), mKelb.get());
        QCOMPARE(motor.findChild<BatteryCalculator *>(QStringLiteral("batteryCalc"))->kelb(), mKelb.get());
        QCOMPARE(bldc.findChild<DetectBldc *>(QStringLiteral("detectBldc"))->kelb(), mKelb.get());
        QCOMPARE(foc.findChild<DetectFoc *>(QStringLiteral("detectFoc"))->kelb(), mKelb.get());
        QCOMPARE(foc.findChild<DetectFocHall *>(QStringLiteral("detectFocHall"))->kelb(), mKelb.get());
        QCOMPARE(foc.findChild<DetectFocEncoder *>(QStringLiteral("detectFocEncoder"))->kelb(), mKelb.get());
        QVERIFY(motor.findChild<QTabWidget *>()->isMovable());
    }

    void gpdOnlyWithOlderDefinitions()
    {
        PageGPD gpd;
        PageMotor motor;
        // With the signal connected to both pages, the loadFw() call further down refills them;
        // the test reads the tables afterwards without calling reloadParams() first.
        connect(mKelb.get(), &BoardSession::configurationChanged, &gpd, &PageGPD::reloadParams);
        connect(mKelb.get(), &BoardSession::configurationChanged, &motor, &PageMotor::reloadParams);
        // Definitions without GPD settings leave the page empty, quietly.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("not found")));
        // The pages are bound after failOnWarning(), which acts on messages logged from then on.
        gpd.setKelb(mKelb.get());
        motor.setKelb(mKelb.get());
        // The pointer is kept across the later reloads: the table widget stays the same and its
        // rows are exchanged.
        auto *table = gpd.findChild<ParamTable *>(QStringLiteral("paramTab"));
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(totalRows(&motor) > 0);

        QVERIFY(ConnectionDefinitions::loadFw(mKelb.get(), 5, 3));
        const int rows = table->rowCount();
        QCOMPARE(rows, int(mKelb->mcConfig()->getParamsFromSubgroup("gpd", "general").size()));
        // Rules out that the comparison above held as 0 against 0, which would say nothing about
        // the gpd subgroup.
        QVERIFY(rows > 0);
        // Counted after the definitions changed, because another set of definitions may give the
        // motor page another number of rows.
        const int motorRows = totalRows(&motor);

        // Reloading again rebuilds, it does not add.
        gpd.reloadParams();
        motor.reloadParams();
        motor.reloadParams();
        QCOMPARE(table->rowCount(), rows);
        QCOMPARE(totalRows(&motor), motorRows);
    }

    void separatorsShowOnThePage()
    {
        PageControllers page;
        page.resize(900, 700);
        page.setKelb(mKelb.get());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The table can have its updates switched off while it is being filled. QTRY_VERIFY runs
        // the event loop until they are on again, so that geometry and pixels read below are
        // final.
        QTRY_VERIFY(page.findChild<ParamTable *>(QStringLiteral("paramTab"))->updatesEnabled());

        auto *table = page.findChild<ParamTable *>(QStringLiteral("paramTab"));
        QLabel *separator = nullptr;
        // A separator is recognised by a QLabel as the cell widget in column 0; the loop stops at
        // the first one and leaves null if there is none.
        for (int r = 0; r < table->rowCount() && !separator; ++r) {
            separator = qobject_cast<QLabel *>(table->cellWidget(r, 0));
        }
        QVERIFY(separator);
        QVERIFY(separator->isVisible());
        // Across both columns, dark in the middle of the gradient.
        QVERIFY(separator->width() > table->columnWidth(0));
        // Same size as the page, so a widget position can serve directly as a pixel position.
        QImage image(page.size(), QImage::Format_ARGB32);
        page.render(&image);
        // Multiplying before dividing keeps the integer arithmetic exact enough: a width of 850
        // gives x = 340. mapTo() then turns the label's coordinates into those of the page.
        const QPoint probe = separator->mapTo(&page, QPoint(separator->width() * 4 / 10, 1));
        // name() yields #rrggbb without alpha, so the colour is compared as text.
        QCOMPARE(image.pixelColor(probe).name(), ThemeColors::getAppHexColor(QStringLiteral("darkAccent")));
    }

    void showingChangesNothing()
    {
        // Filling every page leaves the values and the marks of the model as
        // they were: no editor writes on binding.
        ConfigParams before;
        // The snapshot is taken before any page exists, and the spies are set up before any
        // binding, so a write during construction would be noticed as well.
        before = *mKelb->mcConfig();
        QSignalSpy doubles(mKelb->mcConfig(), &ConfigParams::paramChangedDouble);
        QSignalSpy ints(mKelb->mcConfig(), &ConfigParams::paramChangedInt);
        QSignalSpy enums(mKelb->mcConfig(), &ConfigParams::paramChangedEnum);
        QSignalSpy strings(mKelb->mcConfig(), &ConfigParams::paramChangedQString);
        QSignalSpy bools(mKelb->mcConfig(), &ConfigParams::paramChangedBool);
        // The pages live until the end of the function, so they are all bound to the one model at
        // the same time.
        PageMotor motor;
        PageBldc bldc;
        PageDc dc;
        PageFoc foc;
        PageControllers pid;
        PageMotorInfo info;
        motor.setKelb(mKelb.get());
        bldc.setKelb(mKelb.get());
        dc.setKelb(mKelb.get());
        foc.setKelb(mKelb.get());
        pid.setKelb(mKelb.get());
        info.setKelb(mKelb.get());
        // Counts cannot be negative, so a sum of 0 means that none of the five signals was
        // emitted.
        QCOMPARE(doubles.count() + ints.count() + enums.count() + strings.count() + bools.count(), 0);
        // Complements the spies by finding a value that changed without a signal.
        QCOMPARE(mKelb->mcConfig()->differingParams(before), QStringList{});
    }
};

// Creates the application object that widgets need and runs the private slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMotorPages)
#include "tst_motorpages.moc"
