#include "compatcheckworker.h"

#include "compatcheckengine.h"

#include <QtGui/QGuiApplication>

#include <cstdio>
#include <iostream>
#include <string>

#include <sys/resource.h>

// The check process itself: a QML engine behind a line protocol on stdin and
// stdout. Apart from the protocol's encoding, which the asking side shares,
// as only the process needs Qt Gui and Qt Qml.

#if defined(__SANITIZE_ADDRESS__)
#define FW_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define FW_SANITIZED 1
#endif
#endif

namespace {

void writeLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int CompatCheckWorker::run(int &argc, char **argv)
{
#ifndef FW_SANITIZED
    const rlimit limit{rlim_t(kMemoryLimitBytes), rlim_t(kMemoryLimitBytes)};
    setrlimit(RLIMIT_AS, &limit);
#endif
    // A check never shows anything and must not need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    CompatCheckEngine engine;
    writeLine(kReady);

    std::string line;
    while (std::getline(std::cin, line)) {
        const std::optional<Request> request = decodeRequest(QByteArray::fromStdString(line));
        Answer answer;
        if (request) {
            answer.compatible = engine.check(request->qml, request->pkgName, request->rxp, answer.runOk);
        } else {
            answer.runOk = false;
        }
        writeLine(encodeAnswer(answer));
    }
    return 0;
}
