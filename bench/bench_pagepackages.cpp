// The package page's store lists with a board connected: the first listing
// of a 100-package archive (each application asks the board's compatibility
// check once and draws its icon) against one keystroke in the filter, which
// lists again from what the first listing kept. Aim: a keystroke at most 0.2
// of the first listing. Prints both figures and their ratio from one run.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_pagepackages
#include "benchmain.h"
#include "boardsession.h"
#include "codeloader.h"
#include "compatcheck.h"
#include "pagekelbpackage.h"
#include "testsession.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

// 100 applications, each with a compatibility check and an SVG icon, as one
// resource bundle where the page reads the archive.
bool writeBenchArchive()
{
    QTemporaryDir dir;
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">");
    for (int i = 0; i < 100; ++i) {
        KelbPackage pkg;
        pkg.name = QStringLiteral("Package %1").arg(i, 3, 10, QLatin1Char('0'));
        pkg.description = QStringLiteral("About ") + pkg.name;
        pkg.lispData = QByteArray(2, '\0') + "(def x 1)";
        pkg.pkgDescQml
            = QStringLiteral("import QtQuick\nItem { function isCompatible(fw) { return fw.hw !== \"none\" } }");
        pkg.icon = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"96\">"
                                     "<circle cx=\"48\" cy=\"48\" r=\"40\" fill=\"#3a8\"/></svg>");
        pkg.iconLight = pkg.icon;
        const QString local = QStringLiteral("p%1.kelbpkg").arg(i);
        QFile f(dir.filePath(local));
        if (!f.open(QIODevice::WriteOnly) || f.write(CodeLoader::packKelbPackage(pkg)) < 0) {
            return false;
        }
        qrc += QStringLiteral("<file alias=\"kelb_packages/apps/%1\">%1</file>").arg(local);
    }
    qrc += QStringLiteral("</qresource></RCC>");
    QFile q(dir.filePath(QStringLiteral("b.qrc")));
    if (!q.open(QIODevice::WriteOnly) || q.write(qrc.toUtf8()) < 0) {
        return false;
    }
    q.close();
    const QString out = CodeLoader::packageArchivePath();
    QDir().mkpath(QFileInfo(out).absolutePath());
    QProcess rcc;
    rcc.setWorkingDirectory(dir.path());
    rcc.start(QStringLiteral(FW_RCC_PATH),
              {QStringLiteral("-binary"), QStringLiteral("b.qrc"), QStringLiteral("-o"), out});
    return rcc.waitForFinished(60000) && rcc.exitCode() == 0 && CodeLoader::loadPackageArchiveResource();
}

struct BenchPackagesFigures
{
    double firstUs = 0;
    double keystrokeUs = 0;
};

BenchPackagesFigures gFigures;

void BM_FilterKeystroke(benchmark::State &state)
{
    if (!writeBenchArchive()) {
        state.SkipWithError("could not build the archive");
        return;
    }
    // The checks run in a worker process of the program itself, as they do
    // for a user: this bench does not take the worker's option.
    CompatCheck::setProgram(QStringLiteral(FW_TOOL_PATH));
    const auto kelb = testsession::make();
    if (!testsession::connectVirtual(kelb.get())) {
        state.SkipWithError("could not connect the simulated controller");
        return;
    }
    PageKelbPackage page;
    page.setKelb(kelb.get());
    auto *filter = page.findChild<QLineEdit *>(QStringLiteral("filterEdit"));
    double first = 1e30;
    double keystroke = 1e30;
    int n = 0;
    for (auto _ : state) {
        filter->clear();
        QElapsedTimer t;
        t.start();
        page.reloadArchive();
        first = std::min(first, double(t.nsecsElapsed()) / 1000.0);
        t.restart();
        filter->setText(n++ % 2 ? QStringLiteral("Package 0") : QStringLiteral("Package"));
        keystroke = std::min(keystroke, double(t.nsecsElapsed()) / 1000.0);
    }
    gFigures = {first, keystroke};
    state.counters["ratio"] = keystroke / first;
}

} // namespace

BENCHMARK(BM_FilterKeystroke)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp<QApplication>(argc, argv, []() {
        std::printf("100 archive packages, board connected: first listing %.0f us, filter keystroke %.0f us, ratio "
                    "%.5f (aim <= 0.2)\n",
                    gFigures.firstUs, gFigures.keystrokeUs, gFigures.keystrokeUs / gFigures.firstUs);
    });
}
