// The motor model: ns per update, per updateTorqueVBus and per
// updateTorqueVBusFW, and the comparison page's VB+FW sweep of two motors at
// 9999 points with Negative, each beside a reference in the same run that
// does the same arithmetic on the seven motor parameters passed as numbers
// ("ratio" = model time / reference time; the parameters' look-ups by name
// are the difference).
// Run:
//   build/bench/bench_motor --benchmark_counters_tabular=true
#include "configparams.h"
#include "motordata.h"
#include "motorsolvers.h"

#include <QtCore/QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kPointsPerRound = 1000;

// The project's motor definitions with a small hub motor's values.
struct Motors
{
    ConfigParams a;
    ConfigParams b;

    bool load()
    {
        const QString defs = QStringLiteral(":/res/config/fernwick/parameters_mcconf.xml");
        if (!a.loadParamsXml(defs)) {
            return false;
        }
        a.updateParamDouble(QStringLiteral("foc_motor_r"), 0.05);
        a.updateParamDouble(QStringLiteral("foc_motor_l"), 50e-6);
        a.updateParamDouble(QStringLiteral("foc_motor_ld_lq_diff"), 20e-6);
        a.updateParamDouble(QStringLiteral("foc_motor_flux_linkage"), 0.01);
        a.updateParamDouble(QStringLiteral("si_motor_nl_current"), 1.5);
        a.updateParamInt(QStringLiteral("si_motor_poles"), 14);
        a.updateParamDouble(QStringLiteral("si_wheel_diameter"), 0.5);
        b = a;
        b.updateParamDouble(QStringLiteral("foc_motor_r"), 0.03);
        b.updateParamDouble(QStringLiteral("foc_motor_flux_linkage"), 0.012);
        b.updateParamInt(QStringLiteral("si_motor_poles"), 10);
        return true;
    }
};

MotorData motorOn(ConfigParams *config)
{
    MotorData m;
    m.config = config;
    m.mtpa = true;
    m.fw_current = 20;
    m.gearing = 1.2;
    return m;
}

// The reference's single point: the parameters are numbers already.
struct Reference
{
    MotorData *m;
    const MotorData::Params *params;
    qint64 *updates;
    bool operator()(double rpm, double torque) const
    {
        m->evaluate(*params, rpm, torque);
        ++*updates;
        return true;
    }
};

// One run of an operation over kPointsPerRound points, timed for the model
// and for the reference.
template <typename Model, typename Ref> void timePoints(benchmark::State &state, Model &&model, Ref &&reference)
{
    Motors motors;
    if (!motors.load()) {
        state.SkipWithError("motor definitions did not load");
        return;
    }
    const MotorData::Params params = MotorData::readParams(motors.a);
    double modelNs = 0;
    double refNs = 0;
    qint64 points = 0;
    for (auto _ : state) {
        MotorData m = motorOn(&motors.a);
        MotorData r = motorOn(&motors.a);
        qint64 refUpdates = 0;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kPointsPerRound; ++i) {
            model(m, i);
        }
        modelNs += double(t.nsecsElapsed());
        t.restart();
        for (int i = 0; i < kPointsPerRound; ++i) {
            reference(r, Reference{&r, &params, &refUpdates}, i);
        }
        refNs += double(t.nsecsElapsed());
        benchmark::DoNotOptimize(m.p_in + r.p_in);
        points += kPointsPerRound;
    }
    state.counters["ns"] = modelNs / double(points);
    state.counters["ref_ns"] = refNs / double(points);
    state.counters["ratio"] = modelNs / refNs;
}

double rpmAt(int i)
{
    return 500.0 + (i % 97) * 40.0;
}

double torqueAt(int i)
{
    return 0.5 + (i % 31) * 0.3;
}

void BM_Update(benchmark::State &state)
{
    timePoints(
        state, [](MotorData &m, int i) { m.update(rpmAt(i), torqueAt(i)); },
        [](MotorData &, const Reference &ref, int i) { ref(rpmAt(i), torqueAt(i)); });
}

void BM_UpdateTorqueVBus(benchmark::State &state)
{
    timePoints(
        state, [](MotorData &m, int i) { m.updateTorqueVBus(torqueAt(i), 48); },
        [](MotorData &r, const Reference &ref, int i) { MotorSolvers::torqueVBus(r, ref, torqueAt(i), 48, 1000); });
}

void BM_UpdateTorqueVBusFW(benchmark::State &state)
{
    timePoints(
        state, [](MotorData &m, int i) { m.updateTorqueVBusFW(torqueAt(i), rpmAt(i) * 4, 48); },
        [](MotorData &r, const Reference &ref, int i) {
            MotorSolvers::vbusFW(r, ref, torqueAt(i), rpmAt(i) * 4, 48, false);
        });
}

// The comparison page's VB+FW test: torque from -T to T in steps of T/N for
// both motors, a fresh value per point, stopping at the motor speed limit.
template <typename PerPoint> void vbfwSweep(ConfigParams *config, PerPoint &&perPoint)
{
    constexpr double kTorque = 10.0;
    constexpr double kPoints = 9999.0;
    const double d = kTorque / kPoints;
    for (double x = -kTorque; x < kTorque; x += d) {
        MotorData m = motorOn(config);
        perPoint(m, x);
        if (m.rpm_motor_shaft >= m.max_rpm) {
            break;
        }
    }
}

void BM_VbfwSweep(benchmark::State &state)
{
    constexpr double kRpm = 8000;
    constexpr double kVbus = 48;
    Motors motors;
    if (!motors.load()) {
        state.SkipWithError("motor definitions did not load");
        return;
    }
    double modelNs = 0;
    double refNs = 0;
    qint64 updates = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (ConfigParams *c : {&motors.a, &motors.b}) {
            vbfwSweep(c, [](MotorData &m, double x) { m.updateTorqueVBusFW(x, kRpm, kVbus); });
        }
        modelNs += double(t.nsecsElapsed());

        qint64 refUpdates = 0;
        t.restart();
        for (ConfigParams *c : {&motors.a, &motors.b}) {
            const MotorData::Params params = MotorData::readParams(*c);
            vbfwSweep(c, [&](MotorData &m, double x) {
                MotorSolvers::vbusFW(m, Reference{&m, &params, &refUpdates}, x, kRpm, kVbus, false);
            });
        }
        refNs += double(t.nsecsElapsed());
        updates = refUpdates;
    }
    state.counters["updates"] = double(updates);
    state.counters["ms"] = modelNs / 1e6 / double(state.iterations());
    state.counters["ref_ms"] = refNs / 1e6 / double(state.iterations());
    state.counters["ratio"] = modelNs / refNs;
}

} // namespace

BENCHMARK(BM_Update)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateTorqueVBus)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateTorqueVBusFW)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VbfwSweep)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
