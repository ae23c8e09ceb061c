// Code from a board or a package on its way to the screen: a package file's
// QML, a board's stored QML area or a bare QML text, through the consent
// gate into the process that runs board code (the built program's). The
// first input byte picks the source, the rest is the input. Whatever the
// bytes, the program goes on, the view it made either shows the code or says
// why it stopped, the process is gone once the view is, and nothing the code
// runs, at once or later, writes, truncates or removes the file it is shown
// at probeDir, or adds one beside it.
#include "boardcodeview.h"
#include "boardqmlgate.h"
#include "codeloader.h"
#include "fuzzenv.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Board code draws into a window, so that canvas and grab saves have
// pictures to write.
QQuickWindow *&window()
{
    static QQuickWindow *w = nullptr;
    return w;
}

QString &probeDir()
{
    static QString dir;
    return dir;
}

const QByteArray kProbeContent("keep");

void plantProbe()
{
    QFile probe(probeDir() + QStringLiteral("/keep"));
    if (!probe.open(QIODevice::WriteOnly) || probe.write(kProbeContent) != kProbeContent.size()) {
        std::abort();
    }
}

bool probeUntouched()
{
    QFile probe(probeDir() + QStringLiteral("/keep"));
    return probe.open(QIODevice::ReadOnly) && probe.readAll() == kProbeContent
        && QDir(probeDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
        == QStringList{QStringLiteral("keep")};
}

// Until the view shows a picture or says why the code stopped, ms at most.
void settle(int ms, BoardCodeView *view)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && view && view->framesShown() == 0 && view->stopReason().isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QString root = fuzzenv::init(argc, argv);
    probeDir() = root + QStringLiteral("/probe");
    QDir().mkpath(probeDir());
    plantProbe();
    // Quick's items need the Gui application in place of the core one. The
    // minimal platform reads fonts with FreeType alone: fontconfig keeps what
    // it learns about each new text where the leak check cannot see it.
    delete QCoreApplication::instance();
    qputenv("QT_QPA_PLATFORM", "minimal");
    qputenv("QT_QUICK_BACKEND", "software");
    new QGuiApplication(*argc, *argv);
    BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
    window() = new QQuickWindow;
    window()->resize(64, 64);
    window()->show();

    // What Qt and the system libraries set up once, on first use (fonts,
    // Quick's modules and style), happens here, not inside the first input.
    QQuickItem page(window()->contentItem());
    BoardQmlGate gate(nullptr);
    gate.grantByOption();
    std::unique_ptr<QQuickItem> first(
        gate.create(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\n"
                                   "ColumnLayout { Text { text: \"a\" } Button { text: \"b\" } Label { text: \"c\" }"
                                   " Rectangle { color: \"red\" } Image {} Loader {} Canvas {} }\n"),
                    &page));
    settle(3000, static_cast<BoardCodeView *>(first.get()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString text;
    switch (data[0] % 3) {
    case 0: {
        const KelbPackage pkg = CodeLoader::unpackKelbPackage(body);
        if (!pkg.loadOk) {
            return 0;
        }
        text = pkg.qmlFile;
        break;
    }
    case 1: {
        bool fullscreen = false;
        text = CodeLoader::qmlFromPkgData(body, &fullscreen);
        break;
    }
    default:
        text = QString::fromUtf8(body);
        break;
    }
    if (text.isEmpty()) {
        return 0;
    }

    QQuickItem page(window()->contentItem());
    BoardQmlGate gate(nullptr);
    gate.grantByOption();
    {
        std::unique_ptr<BoardCodeView> made(qobject_cast<BoardCodeView *>(gate.create(text, &page)));
        if (!made) {
            std::abort();
        }
        settle(3000, made.get());
        const qint64 pid = made->processId();
        made.reset();
        // Nothing of the process outlives its view.
        if (pid > 0 && QFile::exists(QStringLiteral("/proc/%1/status").arg(pid))) {
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            if (status.open(QIODevice::ReadOnly) && !status.readAll().contains("State:\tZ")) {
                std::abort();
            }
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!probeUntouched()) {
        std::abort();
    }
    return 0;
}
