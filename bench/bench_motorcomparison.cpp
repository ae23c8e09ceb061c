// The motor comparison page's heaviest run, VB+FW at 9999 plot points with
// "Negative", two motors and two plotted rows each, against the same
// updateTorqueVBusFW calls on bare MotorData values in the same run: what
// the page adds (fresh values per point, collecting, plotting, the selected
// point) should stay within half the model's own cost. Prints the reference,
// the page, their ratio and the number of model updates from one run; the
// page's figure is how long the window is blocked.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_motorcomparison
#include "benchmain.h"
#include "configparams.h"
#include "connectiondefinitions.h"
#include "deferredplot.h"
#include "motordata.h"
#include "motorsolvers.h"
#include "pagemotorcomparison.h"
#include "pagemotorcomparisonform.h"
#include "testsession.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr double kBenchCompTorque = 10.0;
constexpr double kBenchCompRpm = 8000.0;
constexpr double kBenchCompVbus = 48.0;
constexpr double kBenchCompPoints = 9999.0;
constexpr double kBenchCompFw = 150.0;
constexpr double kBenchCompMaxRpm = 500000.0;

// The page on a connection object without a link: motor A is the tool's
// motor configuration, motor B a file of a second motor.
struct BenchCompRig
{
    std::unique_ptr<BoardSession> kelb = testsession::make();
    QTemporaryDir dir;
    ConfigParams motorB;
    std::unique_ptr<PageMotorComparison> page;

    bool start()
    {
        ConfigParams *a = kelb->mcConfig();
        if (!dir.isValid() || !ConnectionDefinitions::loadFw(kelb.get(), 7, 1)
            || !a->hasParam(QStringLiteral("foc_motor_flux_linkage"))) {
            return false;
        }
        a->updateParamDouble(QStringLiteral("foc_motor_r"), 0.015);
        a->updateParamDouble(QStringLiteral("foc_motor_l"), 1e-5);
        a->updateParamDouble(QStringLiteral("foc_motor_ld_lq_diff"), 0.0);
        a->updateParamDouble(QStringLiteral("foc_motor_flux_linkage"), 0.0055);
        a->updateParamDouble(QStringLiteral("si_motor_nl_current"), 1.0);
        a->updateParamInt(QStringLiteral("si_motor_poles"), 14);
        motorB = *a;
        motorB.updateParamDouble(QStringLiteral("foc_motor_r"), 0.02);
        motorB.updateParamDouble(QStringLiteral("foc_motor_ld_lq_diff"), 4e-6);
        motorB.updateParamDouble(QStringLiteral("foc_motor_flux_linkage"), 0.006);
        const QString fileB = dir.filePath(QStringLiteral("b.xml"));
        if (!motorB.saveXml(fileB, QStringLiteral("MCConfiguration"))) {
            return false;
        }

        page = std::make_unique<PageMotorComparison>();
        page->setKelb(kelb.get());
        PageMotorComparisonForm *f = page->form();
        f->testLiveUpdateBox->setChecked(false);
        f->testModeVBFWButton->setChecked(true);
        f->testNegativeBox->setChecked(true);
        f->pointsBox->setValue(kBenchCompPoints);
        f->testTorqueBox->setValue(kBenchCompTorque);
        f->testRpmBox->setValue(kBenchCompRpm);
        f->testVbusBox->setValue(kBenchCompVbus);
        for (QDoubleSpinBox *box : {f->m1FwBox, f->m2FwBox}) {
            box->setValue(kBenchCompFw);
        }
        for (QDoubleSpinBox *box : {f->m1MaxRpmBox, f->m2MaxRpmBox}) {
            box->setValue(kBenchCompMaxRpm);
        }
        f->m2MtpaBox->setChecked(true);
        f->m2ConfFileButton->setChecked(true);
        f->m2ConfFileEdit->setText(fileB);
        for (QTableWidget *table : {f->m1PlotTable, f->m2PlotTable}) {
            for (int row : {0, 9}) {
                table->selectionModel()->select(table->model()->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
        page->resize(1450, 945);
        return page->loadConfigs();
    }

    // The same sweep as the page's, bare: a fresh value per point, stopping
    // at the speed limit.
    template <typename PerPoint> void sweepMotor(int motor, PerPoint &&perPoint)
    {
        const MotorSettings settings = page->motorSettings(motor);
        ConfigParams *config = motor == 1 ? kelb->mcConfig() : &motorB;
        const double step = kBenchCompTorque / kBenchCompPoints;
        for (double x = -kBenchCompTorque; x < kBenchCompTorque; x += step) {
            MotorData m;
            m.config = config;
            m.setSettings(settings);
            perPoint(m, x);
            if (m.rpm_motor_shaft >= m.max_rpm) {
                break;
            }
        }
    }

    void reference()
    {
        for (int motor : {1, 2}) {
            sweepMotor(motor, [](MotorData &m, double x) {
                m.updateTorqueVBusFW(x, kBenchCompRpm, kBenchCompVbus);
                benchmark::DoNotOptimize(m.p_in);
            });
        }
    }

    qint64 updates()
    {
        qint64 n = 0;
        for (int motor : {1, 2}) {
            sweepMotor(motor, [&n](MotorData &m, double x) {
                auto counted = [&m, &n](double rpm, double torque) {
                    ++n;
                    return m.update(rpm, torque);
                };
                MotorSolvers::vbusFW(m, counted, x, kBenchCompRpm, kBenchCompVbus, false);
            });
        }
        return n;
    }
};

double benchCompMs(const std::function<void()> &job)
{
    QElapsedTimer t;
    t.start();
    job();
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_PageRun(benchmark::State &state)
{
    BenchCompRig rig;
    if (!rig.start()) {
        state.SkipWithError("the page's motors did not load");
        return;
    }
    double pageMs = 0;
    double refMs = 0;
    for (auto _ : state) {
        pageMs += benchCompMs([&]() { rig.page->on_testRunButton_clicked(); });
        refMs += benchCompMs([&]() { rig.reference(); });
    }
    state.counters["page_ms"] = pageMs / double(state.iterations());
    state.counters["ref_ms"] = refMs / double(state.iterations());
    state.counters["ratio"] = pageMs / refMs;
    state.counters["updates"] = double(rig.updates());
}

} // namespace

BENCHMARK(BM_PageRun)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp<QApplication>(argc, argv, []() {
        BenchCompRig rig;
        if (!rig.start()) {
            std::printf("the page's motors did not load\n");
            return;
        }
        // Warm both once, then one timed round each.
        rig.page->on_testRunButton_clicked();
        rig.reference();
        const double page = benchCompMs([&]() { rig.page->on_testRunButton_clicked(); });
        const double ref = benchCompMs([&]() { rig.reference(); });
        std::printf("reference (bare updateTorqueVBusFW, two motors): %.1f ms, page run: %.1f ms, ratio %.2f "
                    "(aim <= 1.5), %lld model updates, %d graphs\n",
                    ref, page, page / ref, static_cast<long long>(rig.updates()), rig.page->form()->plot->graphCount());
    });
}
