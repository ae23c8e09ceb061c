// The log analysis page's stream tick on a streamed log of 100,000 rows of 20
// fields (time, a GNSS fix and 17 values), shown offscreen with three fields
// plotted, against the log engine's own pass over the same rows from
// scratch: its track (updateTrack) and the plot's time axis (elapsedTimes).
// Each timed tick is one that redraws the view; a redraw of a log that only
// grew continues the track from its new rows, so the tick can come in under
// the pass. The tick should stay within three times the pass. Prints both
// figures and their ratio from one run.
//
// BM_OpenLogWindow, as a desktop user opens a ride log: fresh processes of
// `fernwick-tool --showPage "Log Analysis" --openLog LOG --screenshot FILE` on a
// one-hour 10 Hz realtime log (make_rtlog.py) against the same window without
// --openLog, alternated. "extra_x_file" is the peak resident set the log adds
// over the file's size (aim: at most 1.5), "load_s" the wall time it adds.
// The map's tiles come from a local server as a tile server sends them
// ("tiles_served" counts them), so each run fetches and draws what it asks for.
//
// BM_ShortRowLogWindow and BM_ShortRowLogTouch, a log whose lines are far
// shorter than the rows they stand for, of 100 MiB: minimal 22-field realtime
// rows ("0;;;...;"), a log of the engine's format of ";" rows, and one of rows
// that each hold a position (a map point per row). The window opens it as
// above, the touch screen's model through logmodel_open, each a fresh
// process; "extra_x_file" is the peak resident set the log adds over the
// file's size (aim: at most 3, the log refused before it costs more),
// "refused" whether it was refused. BM_AllSeriesRideLogWindow opens ride
// logs of about 100 MB, 312 MB and a million rows (make_rtlog.py, 218,000,
// 680,000 and 1,000,000 rows) with every one of its 52 series
// named, the same figures (aim: at most 3); BM_AllSeriesOtherLogWindow the
// same of logs of about 112 MB and 313 MB as another logger writes them
// (make_rtlog.py --other). The touch screen's figure for a one-hour
// ride log (make_rtlog.py) is the reference for a log as rides make them.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_logpage --benchmark_counters_tabular=true
#include "benchmain.h"
#include "boardsession.h"
#include "commands.h"
#include "loganalysisdata.h"
#include "pageloganalysis.h"
#include "testsession.h"

#ifdef FW_TOOL_PATH
#include "childrun.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <atomic>
#include <vector>
#endif

#if defined(FW_TOOL_PATH) || defined(FW_MODEL_OPEN_PATH)
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#endif
#ifdef FW_MODEL_OPEN_PATH
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#endif

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include <cstdio>

namespace {

constexpr int kBenchLogRows = 100000;
constexpr int kBenchLogFields = 19;

// Streams the rows into the page with its view held back, then lets it show them.
void benchLogFill(PageLogAnalysis &page, BoardSession &session)
{
    Commands *c = session.commands();
    // The figure is the tick's; no tile is fetched meanwhile.
    page.findChild<QRadioButton *>(QStringLiteral("tilesNoneButton"))->setChecked(true);
    auto *updateRt = page.findChild<QCheckBox *>(QStringLiteral("updateRtBox"));
    updateRt->setChecked(false);
    for (int f = 0; f < kBenchLogFields; ++f) {
        QString key = QStringLiteral("v%1").arg(f);
        if (f == 0) {
            key = QStringLiteral("gnss_lat");
        } else if (f == 1) {
            key = QStringLiteral("gnss_lon");
        }
        emit c->logConfigField(f, LOG_HEADER(key, key, QStringLiteral("u"), 2, false, false, 0.1, 99.99));
    }
    emit c->logStart(kBenchLogFields, 10.0, true, false, false);
    page.streamTimer()->stop();
    QList<double> values(kBenchLogFields, 0.0);
    for (int r = 0; r < kBenchLogRows; ++r) {
        values[0] = 57.71495867 + r * 1e-6;
        values[1] = 12.89134921 + r * 1e-6;
        for (int f = 2; f < kBenchLogFields; ++f) {
            values[f] = (r * (f + 1)) % 1000 * 0.1;
        }
        emit c->logSamples(0, values);
        page.streamTick();
    }
    updateRt->setChecked(true);
    QThread::msleep(110);
    page.streamTick();
    auto *fields = page.findChild<QTableWidget *>(QStringLiteral("dataTable"));
    // The field table in front, as a person has it to press the buttons,
    // then the tabs as they were: the tick is timed with the view it had.
    QList<QPair<QStackedWidget *, QWidget *>> before;
    for (QWidget *w = fields; w && w != &page; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget())) {
            before.append({stack, stack->currentWidget()});
            stack->setCurrentWidget(w);
        }
    }
    QCoreApplication::processEvents();
    for (int r = 3; r < 6; ++r) {
        auto *b = qobject_cast<QToolButton *>(fields->cellWidget(r, 5));
        if (!b) {
            std::printf("field row %d has no plot button in view\n", r);
            continue;
        }
        b->click();
    }
    for (const auto &[stack, shown] : std::as_const(before)) {
        stack->setCurrentWidget(shown);
    }
    QCoreApplication::processEvents();
}

#if defined(FW_TOOL_PATH) || defined(FW_MODEL_OPEN_PATH)
// A ride log of as many rows as the run names; false, with the run skipped,
// when it cannot be made.
bool makeRideLog(benchmark::State &state, const QString &log, const QStringList &shape = {})
{
    if (QProcess::execute(QStringLiteral("python3"),
                          QStringList{QStringLiteral(FW_BENCH_DIR "/make_rtlog.py"), log, QStringLiteral("--rows"),
                                      QString::number(state.range(0))}
                              + shape)
        != 0) {
        state.SkipWithError("make_rtlog.py failed (is python3 installed?)");
        return false;
    }
    return true;
}
#endif

#ifdef FW_TOOL_PATH
// Serves every tile path with one 256 x 256 PNG, on a thread of its own so
// that it answers while this process waits for a child: the window's map then
// fetches, decodes and caches its tiles as it does for a user.
class BenchTileServer : public QThread
{
public:
    BenchTileServer()
    {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(QColor(170, 211, 223));
        QPainter p(&tile);
        p.setPen(QColor(90, 90, 90));
        for (int i = 0; i < 256; i += 16) {
            p.drawLine(i, 0, 255 - i, 255);
        }
        p.end();
        QBuffer png(&mTile);
        png.open(QIODevice::WriteOnly);
        tile.save(&png, "PNG");
        start();
        mReady.acquire();
    }
    ~BenchTileServer() override
    {
        quit();
        wait();
    }
    quint16 port() const { return mPort; }
    int served() const { return mServed; }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        mPort = server.serverPort();
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=604800\r\n"
                                  "Connection: close\r\nContent-Length: "
            + QByteArray::number(mTile.size()) + "\r\n\r\n" + mTile;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &answer, this]() {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &answer, this]() {
                    QByteArray &request = mPending[socket];
                    request += socket->readAll();
                    if (request.contains("\r\n\r\n")) {
                        mPending.remove(socket);
                        ++mServed;
                        socket->write(answer);
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        mReady.release();
        exec();
    }

private:
    QByteArray mTile;
    QHash<QTcpSocket *, QByteArray> mPending;
    QSemaphore mReady;
    quint16 mPort = 0;
    std::atomic<int> mServed{0};
};

void BM_OpenLogWindow(benchmark::State &state)
{
    BenchTileServer tiles;
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("ride.csv"));
    if (!makeRideLog(state, log)) {
        return;
    }
    const double fileKb = double(QFileInfo(log).size()) / 1024.0;
    const QByteArray home = QFile::encodeName(dir.path());
    const QList<QByteArray> env
        = {"QT_QPA_PLATFORM=offscreen", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
           "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache", "XDG_RUNTIME_DIR=" + home,
           // The map's tiles come as from a tile server, from this machine.
           "KT_TILE_URL=http://127.0.0.1:" + QByteArray::number(tiles.port()) + "/{z}/{x}/{y}.png"};
    {
        // The window a user meets: the introduction done.
        QSettings seed(dir.filePath(QStringLiteral("config/Fernwick/Fernwick Tool.conf")), QSettings::IniFormat);
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.setValue(QStringLiteral("introVersion"), 1);
        seed.sync();
    }
    const QList<QByteArray> bare = {"--showPage", "Log Analysis", "--screenshot", home + "/bare.png"};
    const QList<QByteArray> open = {"--showPage",           "Log Analysis",   "--openLog",
                                    QFile::encodeName(log), "--logSeries",    "Speed KELB,Input Voltage",
                                    "--screenshot",         home + "/log.png"};
    std::vector<benchchild::ChildRun> withLog;
    std::vector<benchchild::ChildRun> without;
    for (auto _ : state) {
        withLog.push_back(benchchild::runChild(FW_TOOL_PATH, open, env));
        without.push_back(benchchild::runChild(FW_TOOL_PATH, bare, env));
        if (!withLog.back().ok || !without.back().ok) {
            state.SkipWithError("a window run failed");
            return;
        }
    }
    const double logKb = benchchild::medianOf(withLog, &benchchild::ChildRun::maxRssKb);
    const double bareKb = benchchild::medianOf(without, &benchchild::ChildRun::maxRssKb);
    state.counters["file_MB"] = fileKb / 1024.0;
    state.counters["window_MB"] = bareKb / 1024.0;
    state.counters["with_log_MB"] = logKb / 1024.0;
    state.counters["extra_x_file"] = (logKb - bareKb) / fileKb;
    state.counters["window_s"] = benchchild::medianOf(without, &benchchild::ChildRun::seconds);
    state.counters["load_s"] = benchchild::medianOf(withLog, &benchchild::ChildRun::seconds)
        - benchchild::medianOf(without, &benchchild::ChildRun::seconds);
    state.counters["tiles_served"] = tiles.served();
}
#endif

} // namespace

#if defined(FW_TOOL_PATH) || defined(FW_MODEL_OPEN_PATH)
constexpr qint64 kShortRowLogBytes = qint64(100) << 20;
const char *const kShortRowShapes[] = {"realtime 22-field rows", "';' rows", "rows with a position"};

// A log of about `bytes` whose every line is as short as its shape allows;
// the two series a window opens it with.
bool writeShortRowLog(const QString &path, int shape, qint64 bytes, QList<QByteArray> *series)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    QByteArray head;
    QByteArray line;
    if (shape == 0) {
        QList<QByteArray> names;
        for (int c = 0; c < 22; ++c) {
            names << "c" + QByteArray::number(c);
        }
        head = names.join(';') + "\n";
        line = "0" + QByteArray(21, ';') + "\n";
        *series = {"Speed KELB", "Input Voltage"};
    } else if (shape == 1) {
        head = "a:A;b:B\n";
        line = ";\n";
        *series = {"A", "B"};
    } else {
        head = "gnss_lat:Lat;gnss_lon:Lon\n";
        line = "57.71;12.89\n";
        *series = {"Lat", "Lon"};
    }
    QByteArray block;
    while (block.size() < (1 << 20)) {
        block += line;
    }
    f.write(head);
    for (qint64 written = head.size(); written < bytes; written += block.size()) {
        if (f.write(block) != block.size()) {
            return false;
        }
    }
    return true;
}

// The short-row log of the shape the run names, in dir, with the run
// labelled by it; false, with the run skipped, when it cannot be written.
bool shortRowLogFor(benchmark::State &state, const QTemporaryDir &dir, QString *log, QList<QByteArray> *series)
{
    *log = dir.filePath(QStringLiteral("short.csv"));
    if (!writeShortRowLog(*log, int(state.range(0)), kShortRowLogBytes, series)) {
        state.SkipWithError("could not write the log");
        return false;
    }
    state.SetLabel(kShortRowShapes[state.range(0)]);
    return true;
}

// What opening the log of fileKb cost beyond the run without it.
void memoryCounters(benchmark::State &state, double fileKb, double extraKb, bool refused)
{
    state.counters["file_MB"] = fileKb / 1024.0;
    state.counters["extra_MB"] = extraKb / 1024.0;
    state.counters["extra_x_file"] = extraKb / fileKb;
    state.counters["refused"] = refused ? 1 : 0;
}
#endif

#ifdef FW_TOOL_PATH
// Every field a realtime log holds, as the page names them.
QList<QByteArray> allRealtimeSeries()
{
    LogAnalysisData log;
    log.loadRtLogText(QByteArray("0" + QByteArray(21, ';') + "\n"));
    QList<QByteArray> names;
    for (const LOG_HEADER &f : std::as_const(log.fields)) {
        names << f.name.toUtf8();
    }
    return names;
}

// Peak memory of a window that opens the log with the series named, beyond
// the same window without it, against the log's size.
void logWindowMemory(benchmark::State &state, const QTemporaryDir &dir, const QString &log,
                     const QList<QByteArray> &series, quint16 tilePort = 9)
{
    const double fileKb = double(QFileInfo(log).size()) / 1024.0;
    const QByteArray home = QFile::encodeName(dir.path());
    const QList<QByteArray> env = {"QT_QPA_PLATFORM=offscreen",
                                   "HOME=" + home,
                                   "XDG_CONFIG_HOME=" + home + "/config",
                                   "XDG_DATA_HOME=" + home + "/data",
                                   "XDG_CACHE_HOME=" + home + "/cache",
                                   "XDG_RUNTIME_DIR=" + home,
                                   "KT_TILE_URL=http://127.0.0.1:" + QByteArray::number(tilePort) + "/{z}/{x}/{y}.png"};
    {
        QSettings seed(dir.filePath(QStringLiteral("config/Fernwick/Fernwick Tool.conf")), QSettings::IniFormat);
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.setValue(QStringLiteral("introVersion"), 1);
        seed.sync();
    }
    const QList<QByteArray> bare = {"--showPage", "Log Analysis", "--screenshot", home + "/bare.png"};
    const QList<QByteArray> open = {"--showPage",  "Log Analysis",   "--openLog",    QFile::encodeName(log),
                                    "--logSeries", series.join(','), "--screenshot", home + "/log.png"};
    benchchild::ChildRun withLog;
    benchchild::ChildRun without;
    for (auto _ : state) {
        withLog = benchchild::runChild(FW_TOOL_PATH, open, env);
        without = benchchild::runChild(FW_TOOL_PATH, bare, env);
    }
    if (without.maxRssKb <= 0 || withLog.maxRssKb <= 0) {
        state.SkipWithError("a window run failed");
        return;
    }
    memoryCounters(state, fileKb, double(withLog.maxRssKb - without.maxRssKb), !withLog.ok);
}

void BM_ShortRowLogWindow(benchmark::State &state)
{
    QTemporaryDir dir;
    QString log;
    QList<QByteArray> series;
    if (!shortRowLogFor(state, dir, &log, &series)) {
        return;
    }
    logWindowMemory(state, dir, log, series);
}

// A ride log of the rows the run names with all 52 of its series named: what
// the page cannot hold of them it leaves out, and says so.
void BM_AllSeriesRideLogWindow(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("ride.csv"));
    if (!makeRideLog(state, log)) {
        return;
    }
    const QList<QByteArray> series = allRealtimeSeries();
    state.SetLabel("ride log, all " + std::to_string(series.size()) + " series named");
    logWindowMemory(state, dir, log, series);
}

// The same as another logger writes it: longer reals and a fix in every
// row, so that every row is a point of the map's track as well.
void BM_AllSeriesOtherLogWindow(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("ride.csv"));
    if (!makeRideLog(state, log, {QStringLiteral("--other")})) {
        return;
    }
    const QList<QByteArray> series = allRealtimeSeries();
    state.SetLabel("other logger's log, all " + std::to_string(series.size()) + " series named");
    BenchTileServer tiles;
    logWindowMemory(state, dir, log, series, tiles.port());
    state.counters["tiles_served"] = tiles.served();
}
#endif

#ifdef FW_MODEL_OPEN_PATH
// One fresh logmodel_open on the log: its JSON answer.
QJsonObject benchTouchOpen(const QString &log, const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(FW_MODEL_OPEN_PATH), {log});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

void benchTouchCounters(benchmark::State &state, const QString &log, const QString &home, const char *what)
{
    QJsonObject got;
    for (auto _ : state) {
        got = benchTouchOpen(log, home);
    }
    if (got.isEmpty()) {
        state.SkipWithError("logmodel_open failed");
        return;
    }
    const double fileKb = double(QFileInfo(log).size()) / 1024.0;
    const double peakKb = got.value(QStringLiteral("peakKb")).toDouble();
    if (!got.value(QStringLiteral("loaded")).toBool()) {
        std::printf("touch, %s: %s\n", what, qPrintable(got.value(QStringLiteral("error")).toString()));
    }
    memoryCounters(state, fileKb, peakKb, !got.value(QStringLiteral("loaded")).toBool());
    state.counters["rows"] = got.value(QStringLiteral("rows")).toDouble();
}

void BM_ShortRowLogTouch(benchmark::State &state)
{
    QTemporaryDir dir;
    QString log;
    QList<QByteArray> series;
    if (!shortRowLogFor(state, dir, &log, &series)) {
        return;
    }
    benchTouchCounters(state, log, dir.path(), kShortRowShapes[state.range(0)]);
}

void BM_RideLogTouch(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("ride.csv"));
    if (!makeRideLog(state, log)) {
        return;
    }
    state.SetLabel("ride log");
    benchTouchCounters(state, log, dir.path(), "ride log");
}
#endif

#ifdef FW_TOOL_PATH
BENCHMARK(BM_ShortRowLogWindow)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
// Ride logs of about 100 MB and 312 MB, and of a million rows.
BENCHMARK(BM_AllSeriesRideLogWindow)
    ->Arg(218000)
    ->Arg(680000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// About 112 MB and 313 MB.
BENCHMARK(BM_AllSeriesOtherLogWindow)->Arg(250000)->Arg(700000)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
#ifdef FW_MODEL_OPEN_PATH
BENCHMARK(BM_RideLogTouch)->Arg(36000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortRowLogTouch)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

#ifdef FW_TOOL_PATH
BENCHMARK(BM_OpenLogWindow)->Arg(36000)->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char **argv)
{
    return runBenchmarksWithApp<QApplication>(argc, argv, []() {
        auto session = testsession::make();
        PageLogAnalysis page;
        page.setKelb(session.get());
        page.resize(1280, 800);
        page.show();
        QCoreApplication::processEvents();
        benchLogFill(page, *session);

        LogAnalysisData engine;
        engine.fields = page.stream().fields;
        engine.rows = page.stream().rows;
        engine.indexKnownColumns();
        engine.setReference({57.71495867, 12.89134921, 20});
        engine.setFilter(true, 20, 50);

        const int rounds = 10;
        qint64 engineNs = 0;
        qint64 tickNs = 0;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            engine.updateTrack(0.0, 1.0);
            benchmark::DoNotOptimize(engine.elapsedTimes());
            engineNs += t.nsecsElapsed();

            // Only ticks that redraw the view are timed.
            QThread::msleep(110);
            const int before = page.viewRefreshes();
            t.restart();
            page.streamTick();
            QCoreApplication::processEvents();
            tickNs += t.nsecsElapsed();
            if (page.viewRefreshes() != before + 1) {
                std::printf("a timed tick did not redraw the view\n");
                return;
            }
        }
        const double engineMs = engineNs / 1e6 / rounds;
        const double tickMs = tickNs / 1e6 / rounds;
        std::printf("reference (engine updateTrack + elapsedTimes, %lld rows x %d fields): %.2f ms, "
                    "stream tick with view refresh: %.2f ms, ratio %.2f (aim <= 3)\n",
                    static_cast<long long>(page.stream().rows.size()), int(page.stream().fields.size()), engineMs,
                    tickMs, tickMs / engineMs);
    });
}
