// The map's paint and hover test on long tracks: 10k, 100k and 1M points at
// 1280 x 720, the whole track in view and 1 % of it. The reference is the
// same paint of the 10k track: the per-point cost at 1M should stay within
// 1.5 times that, and the hover test (which looks only at the points the
// last paint drew) should not grow with the track.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_map --benchmark_counters_tabular=true
#include "locpoint.h"
#include "mapwidget.h"

#include <QtCore/QStandardPaths>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kMapBenchW = 1280;
constexpr int kMapBenchH = 720;

// A winding ride of n points over about 20 km.
void fillTrack(MapWidget &map, int n)
{
    map.clearAllInfoTraces();
    for (int i = 0; i < n; i++) {
        const double t = double(i) / n;
        LocPoint p;
        p.setXY(10000.0 * t + 300.0 * std::sin(t * 60.0), 2000.0 * std::sin(t * 9.0));
        p.setRadius(5);
        p.setInfo(QString::number(i));
        map.addInfoPoint(p, false);
    }
}

void viewPart(MapWidget &map, bool whole)
{
    map.fitInfoTrace(-1, 0.1, kMapBenchW, kMapBenchH);
    if (!whole) {
        // 1 % of the track's length across the view, on its middle.
        map.setScale(map.getScale() * 100.0);
        const QList<LocPoint> trace = map.infoTrace(0);
        const LocPoint &middle = trace.at(trace.size() / 2);
        map.centerOn(middle.getX(), middle.getY());
    }
}

void BM_MapPaint(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool whole = state.range(1) != 0;
    MapWidget map;
    map.resize(kMapBenchW, kMapBenchH);
    map.setTilesEnabled(false);
    fillTrack(map, n);
    viewPart(map, whole);
    QImage image(kMapBenchW, kMapBenchH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        map.paint(painter, kMapBenchW, kMapBenchH, false);
    }
    state.counters["ns_per_point"]
        = benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["drawn"] = double(map.visibleInfoPoints().size());
}

void BM_MapHover(benchmark::State &state)
{
    const int n = int(state.range(0));
    MapWidget map;
    map.resize(kMapBenchW, kMapBenchH);
    map.setTilesEnabled(false);
    fillTrack(map, n);
    viewPart(map, true);
    QImage image(kMapBenchW, kMapBenchH, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        map.paint(painter, kMapBenchW, kMapBenchH, false);
    }
    int i = 0;
    for (auto _ : state) {
        map.updateClosestInfoPoint(QPointF(100 + (i++ % 1000), 360));
    }
    state.counters["drawn"] = double(map.visibleInfoPoints().size());
}

}

BENCHMARK(BM_MapPaint)->ArgsProduct({{10000, 100000, 1000000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapHover)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
