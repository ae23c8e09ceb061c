// The display image tool where a user waits, each against what a user would
// otherwise draw with: painting a 1024 x 1024 canvas against drawing its
// composite as one unsmoothed scaled picture (aim <= 3x); one overlay
// recomputation of a 512 x 512 crop at 30 degrees and scale 1.5 against a
// QPainter drawing of the same picture with the same transform (aim <= 4x);
// error diffusion of 1024 x 1024 against the plain masking pass (aim <= 4x).
// Prints both figures and their ratio from one run.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_displaytool
#include "benchmain.h"
#include "dispcolorreduce.h"
#include "dispeditor.h"
#include "displayedit.h"
#include "pagedisplaytool.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRandomGenerator>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QImage benchDispNoise(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    QRandomGenerator gen(7);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            line[x] = 0xff000000 | (gen.generate() & 0xffffff);
        }
    }
    return img;
}

// The best of five batches: on a shared machine the other figures mostly
// measure the neighbours.
double benchDispMicros(const std::function<void()> &job, int rounds)
{
    for (int i = 0; i < std::max(1, rounds / 10); ++i) {
        job();
    }
    double best = 1e300;
    for (int batch = 0; batch < 5; ++batch) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i) {
            job();
        }
        best = std::min(best, double(t.nsecsElapsed()) / 1000.0 / rounds);
    }
    return best;
}

// The canvas as the editor shows it, and the same view drawn as one picture.
struct BenchDispCanvas
{
    DisplayEdit edit;
    QImage target{800, 600, QImage::Format_RGB32};

    explicit BenchDispCanvas(bool zoomedOut)
    {
        edit.resize(800, 600);
        edit.setImageSize(1024, 1024);
        edit.setImage(benchDispNoise(1024, 1024));
        if (zoomedOut) {
            // Two steps of the wheel out, then the paint limit: the whole
            // canvas and all 2050 grid lines in view.
            for (int i = 0; i < 3; ++i) {
                QWheelEvent ev(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, -1200), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
                QApplication::sendEvent(&edit, &ev);
            }
        }
        edit.render(&target);
    }
    void paint() { edit.render(&target); }
    void reference()
    {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.fillRect(target.rect(), Qt::black);
        p.translate(400 + edit.pan().x(), 300 + edit.pan().y());
        p.scale(edit.zoom(), edit.zoom());
        p.drawImage(QRectF(0, 0, 1024, 1024), edit.getImage());
    }
};

// The page with a 512 x 512 display and overlay, drawn at 30 degrees and 1.5.
struct BenchDispOverlay
{
    PageDisplayTool page;
    QImage source = benchDispNoise(512, 512);
    QImage target{512, 512, QImage::Format_RGB32};

    BenchDispOverlay()
    {
        for (const char *box : {"wBoxDisp", "hBoxDisp", "wBox", "hBox"}) {
            page.findChild<QSpinBox *>(QLatin1String(box))->setValue(512);
        }
        page.findChild<QPushButton *>(QStringLiteral("updateSizeButtonDisp"))->click();
        page.findChild<QPushButton *>(QStringLiteral("updateSizeButton"))->click();
        page.overlayEditor()->getEdit()->setImage(source);
        page.findChild<QSpinBox *>(QStringLiteral("ovXPosBox"))->setValue(256);
        page.findChild<QSpinBox *>(QStringLiteral("ovYPosBox"))->setValue(256);
        page.findChild<QSpinBox *>(QStringLiteral("ovImCXPosBox"))->setValue(256);
        page.findChild<QSpinBox *>(QStringLiteral("ovImCYPosBox"))->setValue(256);
        page.findChild<QSpinBox *>(QStringLiteral("ovRXPosBox"))->setValue(256);
        page.findChild<QSpinBox *>(QStringLiteral("ovRYPosBox"))->setValue(256);
        page.findChild<QDoubleSpinBox *>(QStringLiteral("ovRotBox"))->setValue(30.0);
        page.findChild<QDoubleSpinBox *>(QStringLiteral("ovScaleBox"))->setValue(1.5);
        page.findChild<QGroupBox *>(QStringLiteral("overlayBox"))->setChecked(true);
    }
    void recompute() { page.updateOverlay(); }
    void reference()
    {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.translate(256, 256);
        p.rotate(-30.0);
        p.scale(1.5, 1.5);
        p.translate(-256, -256);
        p.drawImage(0, 0, source);
    }
};

struct BenchDispDither
{
    QVector<int> base;
    QVector<int> work;
    BenchDispDither()
        : base(1024 * 1024)
    {
        QRandomGenerator gen(3);
        for (int &v : base) {
            v = int(gen.bounded(256));
        }
    }
    void run(bool dither)
    {
        work = base;
        DispColorReduce::quantizeChannel(5, work, 1024, 1024, dither);
    }
    void copyOnly() { work = base; }
};

void BM_CanvasPaint(benchmark::State &state)
{
    BenchDispCanvas c(state.range(0) != 0);
    for (auto _ : state) {
        c.paint();
    }
}

void BM_CanvasReference(benchmark::State &state)
{
    BenchDispCanvas c(state.range(0) != 0);
    for (auto _ : state) {
        c.reference();
    }
}

void BM_Overlay(benchmark::State &state)
{
    BenchDispOverlay o;
    for (auto _ : state) {
        o.recompute();
    }
}

void BM_OverlayReference(benchmark::State &state)
{
    BenchDispOverlay o;
    for (auto _ : state) {
        o.reference();
    }
}

void BM_Dither(benchmark::State &state)
{
    BenchDispDither d;
    for (auto _ : state) {
        d.run(state.range(0) != 0);
    }
}

} // namespace

BENCHMARK(BM_CanvasPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dither)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp<QApplication>(argc, argv, []() {
        for (const bool out : {false, true}) {
            BenchDispCanvas c(out);
            const double ref = benchDispMicros([&]() { c.reference(); }, 30);
            const double ours = benchDispMicros([&]() { c.paint(); }, 30);
            std::printf("canvas 1024x1024 (%s): reference one scaled picture %.0f us, paint %.0f us, ratio %.2f "
                        "(aim <= 3)\n",
                        out ? "zoomed out, whole canvas" : "opening view", ref, ours, ours / ref);
        }
        {
            BenchDispOverlay o;
            const double ref = benchDispMicros([&]() { o.reference(); }, 30);
            const double ours = benchDispMicros([&]() { o.recompute(); }, 30);
            std::printf("overlay 512x512 at 30 deg, 1.5: reference QPainter %.0f us, updateOverlay %.0f us, ratio "
                        "%.2f (aim <= 4)\n",
                        ref, ours, ours / ref);
        }
        {
            BenchDispDither d;
            const double copy = benchDispMicros([&]() { d.copyOnly(); }, 20);
            const double mask = benchDispMicros([&]() { d.run(false); }, 20) - copy;
            const double dither = benchDispMicros([&]() { d.run(true); }, 20) - copy;
            std::printf("1024x1024 channel: reference masking pass %.0f us, error diffusion %.0f us, ratio %.2f "
                        "(aim <= 4)\n",
                        mask, dither, dither / mask);
        }
    });
}
