#include "compatcheckworker.h"

#include "compatcheckengine.h"
#include "processsandbox.h"

#include <QtCore/QDebug>
#include <QtGui/QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

// The check process itself: a QML engine behind a line protocol on stdin and
// stdout. Apart from the protocol's encoding, which the asking side shares,
// as only the process needs Qt Gui and Qt Qml.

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
    // A check never shows anything and must not need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine keeps no compiled copies of what it runs, and local files
    // are never read or written through XMLHttpRequest, whatever the
    // user's environment asks of Qt elsewhere.
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    qunsetenv("QML_XHR_ALLOW_FILE_READ");
    qunsetenv("QML_XHR_ALLOW_FILE_WRITE");
    // The kernel walls what the engine's own rules might miss while this
    // is the process's one thread, before the application object or the
    // engine start theirs (kernels before Landlock version 8 wall only the
    // calling thread and those it starts later) and before any description
    // is read.
    ProcessSandbox::Walls limits;
    limits.addressSpaceBytes = kMemoryLimitBytes;
    limits.maxDescriptors = kMaxDescriptors;
    limits.maxFileBytes = kMaxFileBytes;
    const ProcessSandbox::Outcome walls = ProcessSandbox::confine(limits);
    QGuiApplication app(argc, argv);
    for (const QString &missing : walls.notApplied) {
        qWarning().noquote() << QStringLiteral("Package check process: %1").arg(missing);
    }
    CompatCheckEngine engine;
    writeLine(kReady);

    std::string line;
    while (std::getline(std::cin, line)) {
        const std::optional<Request> request = decodeRequest(QByteArray::fromStdString(line));
        Answer answer;
        if (request && !walls.complete()) {
            // Without every wall no description runs here.
            answer.compatible = false;
            answer.runOk = false;
            QString why = walls.reason();
            why.chop(why.endsWith(QLatin1Char('.')) ? 1 : 0);
            answer.reason = QStringLiteral("the package check process could not be walled in (%1)").arg(why);
        } else if (request) {
            answer = engine.check(request->qml, request->pkgName, request->rxp, request->limitMs);
        } else {
            answer.runOk = false;
        }
        writeLine(encodeAnswer(answer));
        // What a stopped description left behind (a native call still
        // running, a half-built object) goes with the process.
        if (answer.cut) {
            std::_Exit(0);
        }
    }
    return 0;
}
