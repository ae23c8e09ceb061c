// The self-update's download, hashed and written as it arrives from a release
// server on loopback, against hashing the same bytes in memory; and the change
// list as HTML for 100 and 1000 releases.
// Run:
//   build/bench/bench_update --benchmark_counters_tabular=true
#include "benchmain.h"
#include "httptestserver.h"
#include "selfupdate.h"
#include "signalwait.h"
#include "updatecheck.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <sys/resource.h>

namespace {

// 33,554,432 bytes, hashed in memory by one benchmark and downloaded by the other, so that their
// byte rates compare.
constexpr qsizetype kProgramBytes = 32 * 1024 * 1024;

QByteArray programBytes()
{
    // Left uninitialized because the loop below writes each byte.
    QByteArray data(kProgramBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) {
        // The low byte of i * 131 repeats every 256 bytes; the shifted term changes every 512, so
        // neighbouring blocks differ: byte 0 is 0, byte 512 is 0 ^ 1 = 1. The pattern is the same
        // on each call.
        data[i] = char((i * 131) ^ (i >> 9));
    }
    return data;
}

// Peak resident size of the whole process so far, in kilobytes on Linux. It never falls, so a
// difference of two readings shows only growth beyond the earlier peak.
long maxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_HashInMemory(benchmark::State &state)
{
    const QByteArray data = programBytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    }
    state.SetBytesProcessed(qint64(state.iterations()) * data.size());
}

void BM_SelfUpdateDownload(benchmark::State &state)
{
    const QByteArray data = programBytes();
    // The release, channel and build date match the values given to start() and setBuildDate()
    // below, and the listed path matches the route that serves the program.
    const QByteArray sums = "release 1.0.abcdef1\nchannel edge\nbuilt 20260101\n"
        + QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex() + "  linux/fernwick-x86_64.AppImage\n";
    QFile publicKey(QStringLiteral(FW_TEST_RELEASE_PUBLIC_KEY));
    if (!publicKey.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no test release key");
        return;
    }
    const QByteArray publicKeyPem = publicKey.readAll();
    QProcess openssl;
    // With no file named, openssl signs what arrives on standard input and writes the raw
    // signature to standard output; it is served as base64 below.
    openssl.start(QStringLiteral("openssl"), {"dgst", "-sha256", "-sign", QStringLiteral(FW_TEST_RELEASE_PRIVATE_KEY)});
    openssl.write(sums);
    // Ends openssl's input. Without it openssl would keep reading and the wait below would run
    // into its 20 seconds.
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) {
        state.SkipWithError("openssl could not sign");
        return;
    }
    // The server runs on a thread of its own, as a release server would be
    // another process.
    QThread serverThread;
    serverThread.start();
    // On the heap, because it has to be deleted on the server thread.
    auto *serverPtr = new HttpTestServer();
    HttpTestServer &server = *serverPtr;
    if (!server.listen()) {
        state.SkipWithError("no loopback server");
        return;
    }
    server.setRoute(QStringLiteral("/v/1.0.abcdef1/SHA256SUMS"), HttpTestServer::route(200, sums));
    server.setRoute(QStringLiteral("/v/1.0.abcdef1/SHA256SUMS.sig"),
                    HttpTestServer::route(200, openssl.readAllStandardOutput().toBase64()));
    server.setRoute(QStringLiteral("/v/1.0.abcdef1/linux/fernwick-x86_64.AppImage"), HttpTestServer::route(200, data));
    qputenv("KT_RELEASES_BASE_URL", server.url(QStringLiteral("/")).toString().toUtf8());
    // A QObject can only be pushed away from the thread it lives in, so this comes after the
    // set-up calls made here.
    server.moveToThread(&serverThread);
    const auto stopServer = qScopeGuard([&]() {
        // The blocking call needs the server thread's event loop still running, so the deletion
        // comes before quit(); the other way round it would wait forever.
        QMetaObject::invokeMethod(
            serverPtr, [serverPtr]() { delete serverPtr; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    });

    // The program folder in memory where there is one: the figure is the
    // download and its hashing, not the disk's sync.
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/bench_update-XXXXXX")
                                                                : QString());
    const QString exe = dir.filePath(QStringLiteral("fernwick-tool"));
    // Read after the program bytes are built, so they are already in the baseline.
    const long rssBefore = maxRssKb();
    for (auto _ : state) {
        // Each round puts a three-byte program back, so no update starts from the previous round's
        // result.
        QFile f(exe);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no program file");
            return;
        }
        f.write("old");
        f.close();
        SelfUpdate update;
        update.setExePath(exe);
        update.setPlatform(QStringLiteral("linux"));
        update.setPublicKeyPem(publicKeyPem);
        update.setBuildDate(QStringLiteral("20260101"));
        bool ok = false;
        // Connected before start(), so even a result emitted during that call is caught. Without a
        // successful finish ok stays false, and a timeout counts as a failure.
        QObject::connect(&update, &SelfUpdate::finished, &update, [&ok](bool good, QString) { ok = good; });
        SignalWait::wait(&update, &SelfUpdate::finished, 120000,
                         [&]() { update.start(QStringLiteral("1.0.abcdef1"), QStringLiteral("edge")); });
        if (!ok) {
            state.SkipWithError("update failed");
            return;
        }
    }
    state.SetBytesProcessed(qint64(state.iterations()) * data.size());
    // Growth of the peak resident size over the runs, with the server's copy
    // of the body in this same process.
    state.counters["rss_growth_mb"] = double(maxRssKb() - rssBefore) / 1024.0;
    qunsetenv("KT_RELEASES_BASE_URL");
}

// Each release carries the same eight changes under both keys, so 1000 releases make 16,000
// entries. Levels cycle through 0, 1 and 2.
QJsonArray history(int releases)
{
    QJsonArray all;
    for (int r = 0; r < releases; ++r) {
        QJsonArray app;
        for (int i = 0; i < 8; ++i) {
            // The angle brackets and ampersand are special in HTML, as in "change <3> & more".
            app.append(QJsonObject{{"level", i % 3}, {"text", QStringLiteral("change <%1> & more").arg(i)}});
        }
        all.append(QJsonObject{{"release", QStringLiteral("7.%1.abcdef1").arg(r)},
                               {"entries", QJsonObject{{"app", app}, {"firmware", app}}}});
    }
    return all;
}

void BM_ChangesToHtml(benchmark::State &state)
{
    // Built outside the loop, so only the conversion is timed.
    const QJsonArray entries = history(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(UpdateCheck::changesToHtml(entries));
    }
}

} // namespace

BENCHMARK(BM_HashInMemory)->Unit(benchmark::kMillisecond);
// A fixed five rounds bounds the run at 160 MiB downloaded.
BENCHMARK(BM_SelfUpdateDownload)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChangesToHtml)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
