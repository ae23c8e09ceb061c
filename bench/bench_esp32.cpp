// Flashing 1.5 MB into a fake ESP ROM on a pseudo-terminal through
// Esp32Flash (the loader layer with its event-loop waits and the flasher's
// three 500 ms pauses), against a bare stop-and-wait exchange of the same
// SLIP frames on the same kind of pseudo-terminal: write a block's frame,
// poll for its reply, next block. The flasher's figure without its three
// pauses (ms_without_pauses) is set against the bare exchange's time per
// image in the same run (speed_vs_bare: above 1 is faster than the bare
// exchange); max_rss_kb shows whether memory stays flat across iterations.
// Run:
//   build/bench/bench_esp32 --benchmark_counters_tabular=true
#include "benchmain.h"
#include "esp32flash.h"
#include "esploader.h"
#include "fakeesprom.h"
#include "modemlines.h"
#include "slipcodec.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QtEndian>

#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kImageSize = 1536 * 1024;
constexpr int kBlock = 1024;
// The pauses flashFirmware makes so the user can read each state text.
constexpr double kPausesMs = 3 * 500.0;

// The bare exchange's milliseconds per image, for the flasher's ratio.
double sBareMs = 0;

QByteArray image()
{
    QByteArray out(kImageSize, Qt::Uninitialized);
    for (int i = 0; i < out.size(); i++) {
        out[i] = char((i * 7 + (i >> 9)) & 0xFF);
    }
    return out;
}

long maxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Sends one request and reads until its reply frame arrives.
bool exchange(int fd, SlipCodec &slip, quint8 cmd, const QByteArray &data, quint32 checksum)
{
    const QByteArray wire = SlipCodec::encode(EspLoader::request(cmd, data, checksum));
    qsizetype done = 0;
    while (done < wire.size()) {
        const ssize_t n = write(fd, wire.constData() + done, size_t(wire.size() - done));
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    char buf[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0) {
            return false;
        }
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0) {
            return false;
        }
        for (ssize_t i = 0; i < n; i++) {
            EspLoader::Response r;
            if (slip.feed(buf[i]) && EspLoader::parseResponse(slip.frame(), &r) && r.command == cmd) {
                return r.status == 0;
            }
        }
    }
}

void BM_Esp32FlashFirmware(benchmark::State &state)
{
    // The pseudo-terminal's modem lines are answered by the test shim.
    ModemLines::clear();
    FakeEspRom rom({0, 5});
    rom.start();
    Esp32Flash flasher;
    if (!flasher.connectEsp(rom.slavePath())) {
        state.SkipWithError("no connection to the fake ROM");
        return;
    }
    const QByteArray img = image();
    QElapsedTimer clock;
    double totalMs = 0;
    for (auto _ : state) {
        clock.start();
        if (!flasher.flashFirmware(img, 0x10000)) {
            state.SkipWithError("flash failed");
            break;
        }
        totalMs += double(clock.nsecsElapsed()) / 1e6;
    }
    flasher.disconnectEsp();
    state.SetBytesProcessed(int64_t(state.iterations()) * kImageSize);
    const double withoutPauses = totalMs / double(std::max<int64_t>(1, state.iterations())) - kPausesMs;
    state.counters["ms_without_pauses"] = withoutPauses;
    if (sBareMs > 0 && withoutPauses > 0) {
        state.counters["speed_vs_bare"] = sBareMs / withoutPauses;
    }
    state.counters["max_rss_kb"] = double(maxRssKb());
}

void BM_BareStopAndWait(benchmark::State &state)
{
    FakeEspRom rom({0, 5});
    rom.start();
    const int fd = open(rom.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    SlipCodec slip;
    const QByteArray img = image();
    QElapsedTimer clock;
    double totalMs = 0;
    for (auto _ : state) {
        clock.start();
        QByteArray begin;
        put32(begin, kImageSize);
        put32(begin, kImageSize / kBlock);
        put32(begin, kBlock);
        put32(begin, 0x10000);
        put32(begin, 0);
        if (!exchange(fd, slip, EspLoader::FlashBegin, begin, 0)) {
            state.SkipWithError("begin failed");
            break;
        }
        for (int seq = 0; seq < kImageSize / kBlock; seq++) {
            const QByteArray block = img.mid(seq * kBlock, kBlock);
            QByteArray data;
            put32(data, kBlock);
            put32(data, quint32(seq));
            put32(data, 0);
            put32(data, 0);
            data.append(block);
            if (!exchange(fd, slip, EspLoader::FlashData, data, EspLoader::checksum(block))) {
                state.SkipWithError("block failed");
                break;
            }
        }
        totalMs += double(clock.nsecsElapsed()) / 1e6;
    }
    close(fd);
    sBareMs = totalMs / double(std::max<int64_t>(1, state.iterations()));
    state.counters["ms_per_image"] = sBareMs;
    state.SetBytesProcessed(int64_t(state.iterations()) * kImageSize);
    state.counters["max_rss_kb"] = double(maxRssKb());
}

}

BENCHMARK(BM_BareStopAndWait)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Esp32FlashFirmware)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
