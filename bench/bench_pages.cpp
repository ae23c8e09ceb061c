// The configuration pages' refill: every motor page reloaded from the shipped
// definitions, and one parameter table filled with 30 and with 300 rows, in a
// batch (one refit) and row by row (a refit after each row). The per-row cost
// of 300 rows should stay within twice that of 30 rows.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_pages --benchmark_counters_tabular=true
#include "configparam.h"
#include "configparams.h"
#include "connectiondefinitions.h"
#include "pagebldc.h"
#include "pagecontrollers.h"
#include "pagedc.h"
#include "pagefoc.h"
#include "pagegpd.h"
#include "pagemotor.h"
#include "pagemotorinfo.h"
#include "paramtable.h"
#include "testsession.h"

#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

namespace {

// Runs pending deleteLater() deletions first, then layout and paint events. The explicit
// DeferredDelete pass is needed because processEvents() alone, called outside a running event
// loop, leaves those deletions queued, and they would pile up from one pass to the next.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// findChildren searches the whole widget tree, so tables nested in tabs or group boxes count too.
int rowsOf(QWidget &page)
{
    int n = 0;
    for (ParamTable *t : page.findChildren<ParamTable *>()) {
        n += t->rowCount();
    }
    return n;
}

void BM_ReloadMotorPages(benchmark::State &state)
{
    const auto kelb = testsession::make();
    // Loaded before any page exists, so the pages have parameters to show once setKelb hands them
    // the connection object.
    if (!ConnectionDefinitions::loadFw(kelb.get(), 7, 1)) {
        state.SkipWithError("no definitions");
        return;
    }
    PageMotor motor;
    PageBldc bldc;
    PageDc dc;
    PageGPD gpd;
    PageFoc foc;
    PageControllers pid;
    PageMotorInfo info;
    motor.setKelb(kelb.get());
    bldc.setKelb(kelb.get());
    dc.setKelb(kelb.get());
    gpd.setKelb(kelb.get());
    foc.setKelb(kelb.get());
    pid.setKelb(kelb.get());
    info.setKelb(kelb.get());
    // Clears what construction and setKelb left queued, so that the first timed pass doesn't pay
    // for it.
    settle();
    for (auto _ : state) {
        motor.reloadParams();
        bldc.reloadParams();
        dc.reloadParams();
        gpd.reloadParams();
        foc.reloadParams();
        pid.reloadParams();
        info.reloadParams();
        // Kept inside the timed loop: deletions and layout that a reload only posts are part of
        // its cost.
        settle();
    }
    const int rows = rowsOf(motor) + rowsOf(bldc) + rowsOf(dc) + rowsOf(gpd) + rowsOf(foc) + rowsOf(pid) + rowsOf(info);
    state.counters["rows"] = rows;
    // kIsRate divides by the elapsed time and kInvert turns the result over, giving seconds per
    // row. For example, 10 passes over 200 rows in 1 s are 2000 rows/s, shown as 0.0005 s.
    state.counters["per_row"] = benchmark::Counter(double(state.iterations()) * rows,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A subgroup of n double parameters with a separator every ten rows.
void fillDefinitions(ConfigParams &c, int n)
{
    c.addGroup(QStringLiteral("g"));
    c.addSubgroup(QStringLiteral("g"), QStringLiteral("s"));
    for (int i = 0; i < n; ++i) {
        // Separators come before rows 0, 10, 20 and so on, so n = 30 gives 33 subgroup entries and
        // n = 300 gives 330. A separator is only an entry in the subgroup's list; no parameter is
        // registered for it.
        if (i % 10 == 0) {
            c.addSubgroupParam(QStringLiteral("g"), QStringLiteral("s"), QStringLiteral("::sep::Part %1").arg(i / 10));
        }
        ConfigParam p;
        p.type = ConfigParam::TypeDouble;
        p.longName = QStringLiteral("Parameter number %1").arg(i);
        p.valDouble = i;
        p.maxDouble = 1000.0;
        p.showDisplay = i % 2 == 0;
        const QString name = QStringLiteral("p_%1").arg(i);
        c.addParam(name, p);
        c.addSubgroupParam(QStringLiteral("g"), QStringLiteral("s"), name);
    }
}

void BM_TableBatch(benchmark::State &state)
{
    const int n = int(state.range(0));
    ConfigParams c;
    fillDefinitions(c, n);
    ParamTable table;
    table.resize(800, 600);
    table.show();
    for (auto _ : state) {
        // Clearing at the start of a pass rather than at its end leaves the last fill in the
        // table, which the rowCount() calls after the loop depend on.
        table.clearParams();
        table.addParamSubgroup(&c, QStringLiteral("g"), QStringLiteral("s"));
        settle();
    }
    state.counters["rows"] = table.rowCount();
    state.counters["per_row"] = benchmark::Counter(double(state.iterations()) * table.rowCount(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same rows added one by one, each refitting the whole table.
void BM_TableRowByRow(benchmark::State &state)
{
    const int n = int(state.range(0));
    ConfigParams c;
    fillDefinitions(c, n);
    // Read once, outside the timing, from the same subgroup that BM_TableBatch fills from, so both
    // see the same entries in the same order.
    const QStringList names = c.getParamsFromSubgroup(QStringLiteral("g"), QStringLiteral("s"));
    ParamTable table;
    table.resize(800, 600);
    table.show();
    for (auto _ : state) {
        table.clearParams();
        for (const QString &name : names) {
            if (name.startsWith(QStringLiteral("::sep::"))) {
                // The prefix "::sep::" is 7 characters long, so "::sep::Part 2" becomes the title
                // "Part 2".
                table.addRowSeparator(name.mid(7));
            } else {
                table.addParamRow(&c, name);
            }
        }
        settle();
    }
    state.counters["rows"] = table.rowCount();
    state.counters["per_row"] = benchmark::Counter(double(state.iterations()) * table.rowCount(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}

BENCHMARK(BM_ReloadMotorPages)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// The argument is the parameter count n. Comparing per_row between 30 and 300 shows whether the
// cost grows faster than the table.
BENCHMARK(BM_TableBatch)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TableRowByRow)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv)
{
    // Takes the benchmark library's own options out of argv. Anything left over ends the run with
    // 1, so Qt options such as -platform can't be given here; the platform is chosen through the
    // environment.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Must happen before QApplication is constructed, which is when the platform plugin is loaded.
    // A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool Bench"));
    QTemporaryDir settingsDir;
    if (!settingsDir.isValid()) {
        return 1;
    }
    // Affects only QSettings objects created afterwards, so it has to precede the benchmarks,
    // which build the pages. The path is held per format, hence the two calls.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // Definitions that lack a group log it on every reload; the lines would
    // be timed with the reloads.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
