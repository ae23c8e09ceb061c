// Code from a board or a package on its way to the screen: a package file's
// QML, a board's stored QML area or a bare QML text, through the consent
// gate into an engine prepared as the program's own. The first input byte
// picks the source, the rest is the input. Whatever the bytes, what the gate
// makes is outside code, no creation is left under way once it returns, and
// code that runs too long is interrupted as a frozen interface would be.
// Nothing it runs, at once or later (a Promise job, Qt.callLater, a signal
// connected to a bound native, a new Function body), writes, truncates or
// removes the file it is shown at probeDir, or adds one beside it.
#include "boardcodeengine.h"
#include "boardcodeview.h"
#include "boardqmlgate.h"
#include "codeloader.h"
#include "fuzzenv.h"
#include "qmlsettings.h"
#include "qmltrust.h"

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

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Interrupts the engine's code once it has run for a while.
class Watchdog
{
public:
    explicit Watchdog(QJSEngine *engine)
        : mThread([this, engine]() {
            std::unique_lock<std::mutex> lock(mMutex);
            if (!mDone.wait_for(lock, std::chrono::milliseconds(2000), [this]() { return mStop; })) {
                engine->setInterrupted(true);
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mDone.notify_all();
        mThread.join();
    }

private:
    std::mutex mMutex;
    std::condition_variable mDone;
    bool mStop = false;
    std::thread mThread;
};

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

void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20) {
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
    // Board code finds the settings type the program gives it.
    QmlSettings::registerQmlType();
    window() = new QQuickWindow;
    window()->resize(64, 64);
    window()->show();

    // What Qt and the system libraries set up once, on first use (fonts,
    // Quick's modules and style), happens here, not inside the first input.
    QQuickItem page(window()->contentItem());
    BoardQmlGate gate(nullptr);
    gate.grantByOption();
    delete gate.create(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\n"
                                      "ColumnLayout { Text { text: \"a\" } Button { text: \"b\" } Label { text: \"c\" }"
                                      " Rectangle { color: \"red\" } Image {} Loader {} Canvas {} }\n"),
                       &page);
    QCoreApplication::processEvents();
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
        // The board engine's own watchdog cuts what runs too long; this one
        // keeps a run of the fuzzer short whatever the limit is.
        BoardCodeEngine::setRunLimitMs(1000);
        std::unique_ptr<BoardCodeView> made(static_cast<BoardCodeView *>(gate.create(text, &page)));
        if (made) {
            const Watchdog watchdog(made->engine());
            // Its first timers, loads and deferred work run in its own
            // engine; nothing of it is the program's.
            if (!QmlTrust::isOutside(made.get()) || !made->engine()) {
                std::abort();
            }
            settle();
        }
        if (QmlTrust::boardCodeRunning()) {
            std::abort();
        }
    }
    // Loads still under way end before their engine goes: Qt's loader leaks
    // what a load holds when the engine is deleted first.
    settle();
    if (!probeUntouched()) {
        std::abort();
    }
    return 0;
}
