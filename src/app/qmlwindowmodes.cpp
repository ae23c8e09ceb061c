#include "qmlwindowmodes.h"

#include "appmodes.h"
#include "apptheme.h"
#include "boardqmlgate.h"
#include "climodes.h"
#include "clioptions.h"
#include "hosthooks.h"
#include "kelbinterface.h"
#include "qmlui.h"
#include "qmlwindowcapture.h"
#include "regularfile.h"
#include "windowstyle.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>

#include <memory>

namespace {

const char *const kDynamicLoader = "qrc:/res/qml/DynamicLoader.qml";
const char *const kMainLoader = "qrc:/res/qml/MainLoader.qml";

bool qmlDocumentInBuild(const QUrl &url)
{
    if (url.scheme() == QLatin1String("qrc")) {
        return QFile::exists(QLatin1Char(':') + url.path());
    }
    return url.isLocalFile() && QFile::exists(url.toLocalFile());
}

// Far beyond any interface written by hand.
constexpr qint64 kMaxQmlFile = 16 * 1024 * 1024;

} // namespace

QString prepareQmlFileText(const QString &path, bool *ok)
{
    // A device or FIFO named as the interface would be read for ever.
    QByteArray bytes;
    if (!RegularFile::read(path, kMaxQmlFile, &bytes, nullptr)) {
        *ok = false;
        return QString();
    }
    *ok = true;
    // The folder goes in as an encoded URL, so that a quote or a blank in
    // its name neither ends the import nor makes it name another place.
    const QString folder = QUrl::fromLocalFile(QFileInfo(path).canonicalPath()).toString(QUrl::FullyEncoded);
    return QStringLiteral("import \"%1\";import Holmer.kelb.kelbinterface 1.0;import \"qrc:/mobile\";").arg(folder)
        + QString::fromUtf8(bytes);
}

int runQmlFileWindowProcess(int &argc, char **argv, const CliOptions &opts, bool dark)
{
    auto app = std::make_unique<QApplication>(argc, argv);
    loadAppFonts();
    applyAppStyle(app.get(), dark);

    auto kelb = std::make_unique<KelbInterface>();
    installHostHooks(kelb.get());
    loadHeadlessDefinitions(*kelb);
    listNamedPort(*kelb, opts.kelbPort);

    QString qmlText;
    if (!opts.loadQmlKelb) {
        bool ok = false;
        qmlText = prepareQmlFileText(opts.loadQml, &ok);
        if (!ok) {
            qCritical().noquote() << "Could not open" << opts.loadQml;
            app.reset();
            kelb.reset();
            return -1;
        }
    }

    auto ui = std::make_unique<QmlUi>();
    // The board's interface is the user's choice here: the option is the
    // consent, and the code still runs with fewer powers than the program's.
    std::unique_ptr<BoardQmlGate> gate;
    if (opts.loadQmlKelb) {
        gate = std::make_unique<BoardQmlGate>(kelb.get());
        gate->grantByOption();
        ui->setBoardGate(gate.get());
    }
    QmlUi *host = ui.get();
    KelbInterface *k = kelb.get();

    const bool autoconn = opts.autoconnect();
    QTimer connTimer;
    connTimer.setInterval(1000);
    QObject::connect(&connTimer, &QTimer::timeout, k, [&, host, k]() {
        if (k->isPortConnected()) {
            return;
        }
        // A board's interface is loaded afresh on the next link; a user's
        // file keeps running while the link is tried.
        if (opts.loadQmlKelb) {
            host->clearQmlCache();
            QTimer::singleShot(10, host, [host]() { host->emitReloadFile(QLatin1String(kDynamicLoader)); });
        }
        const bool ok = autoconn
            ? k->autoconnect()
            : k->connectSerial(opts.kelbPort, opts.kelbBaud > 0 ? opts.kelbBaud : k->getLastSerialBaud());
        if (ok) {
            qDebug().noquote() << "Connected";
        } else {
            qDebug().noquote() << "Could not connect";
            if (!opts.retryConn) {
                QCoreApplication::quit();
            }
        }
    });

    if (opts.loadQmlKelb) {
        QObject::connect(k, &KelbInterface::qmlLoadDone, host, [&qmlText, host, k]() {
            qmlText = k->qmlAppLoaded() ? k->qmlApp() : (k->qmlHwLoaded() ? k->qmlHw() : QString());
            host->clearQmlCache();
            QTimer::singleShot(10, host, [host]() { host->emitReloadFile(QLatin1String(kDynamicLoader)); });
            QTimer::singleShot(1000, host, [&qmlText, host]() { emit host->reloadQml(qmlText); });
        });
        connTimer.start();
    } else {
        QTimer::singleShot(10, host, [host]() { host->emitReloadFile(QLatin1String(kDynamicLoader)); });
        const bool autoConn = opts.qmlAutoConn;
        QTimer::singleShot(1000, host, [&qmlText, &connTimer, host, autoConn]() {
            emit host->reloadQml(qmlText);
            if (autoConn) {
                connTimer.start();
            }
        });
    }

    host->startFromFile(k, QLatin1String(kMainLoader), opts.qmlWindowWidth, opts.qmlWindowHeight);
    if (opts.qmlFullscreen) {
        emit host->toggleFullscreen();
    }
    if (opts.qmlOtherScreen) {
        emit host->moveToOtherScreen();
    }
    emit host->rotateScreen(opts.qmlRotation);
    connectStatusPrinter(*k, false);
    // A picture of the interface ends the run as it does for the touch
    // interfaces; offscreen nobody could close the window otherwise. The
    // capture waits longer than the text takes to arrive.
    if (!opts.screenshot.isEmpty()) {
        QmlCaptureRequest request;
        request.path = opts.screenshot;
        request.width = opts.screenshotWidth;
        request.height = opts.screenshotHeight;
        QTimer::singleShot(300, [request]() { captureQmlWindow(request); });
    }

    const int code = app->exec();
    connTimer.stop();
    ui.reset();
    gate.reset();
    app.reset();
    kelb.reset();
    return code;
}

int runMobileUiProcess(int &argc, char **argv, const CliOptions &opts, bool dark)
{
    if (opts.simpleUi) {
        QSettings().setValue(QStringLiteral("simpleUi"), true);
    }
    const bool simple = QSettings().value(QStringLiteral("simpleUi"), false).toBool();
    const QUrl document = simple ? QmlUi::documents().simple : QmlUi::documents().mobile;
    if (!qmlDocumentInBuild(document)) {
        qCritical().noquote() << QStringLiteral("%1 is not part of this build yet.")
                                     .arg(simple ? QStringLiteral("The simple interface (--simpleUi)")
                                                 : QStringLiteral("The mobile interface (--useMobileUi)"));
        return kExitModeUnavailable;
    }

    // A script that asks a touch interface for the desktop's steps would
    // otherwise get a picture without them and a run that says it went well.
    QStringList desktopOnly;
    if (!opts.screenshotClick.isEmpty()) {
        desktopOnly << QStringLiteral("--screenshotClick");
    }
    if (!opts.openLog.isEmpty()) {
        desktopOnly << QStringLiteral("--openLog");
    }
    if (!desktopOnly.isEmpty()) {
        qWarning().noquote() << QStringLiteral("%1 steer%2 the desktop window only; this interface's picture is "
                                               "taken without %3.")
                                    .arg(desktopOnly.join(QStringLiteral(" and ")),
                                         desktopOnly.size() == 1 ? QStringLiteral("s") : QString(),
                                         desktopOnly.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    }

    QApplication app(argc, argv);
    loadAppFonts();
    applyAppStyle(&app, dark);
    QmlUi::setKelbPreparer(&installHostHooks);

    QmlUi ui;
    ui.startMainUi();
    // --kelbTcp and --showPage open the window on the board and page with or
    // without a picture.
    if (!opts.screenshot.isEmpty() || !opts.kelbTcpHost.isEmpty() || !opts.showPage.isEmpty()) {
        // As on the desktop, a run the command line steers may have nobody
        // to close the test-version box, and a picture would show it.
        if (KelbInterface *kelb = QmlUi::kelbInstance()) {
            kelb->setSkipTestNotice(true);
        }
        QmlCaptureRequest request;
        request.path = opts.screenshot;
        request.width = opts.screenshotWidth;
        request.height = opts.screenshotHeight;
        request.tcpHost = opts.kelbTcpHost;
        request.tcpPort = opts.kelbTcpPort;
        request.page = opts.showPage;
        passQmlStartScreens(request);
        QTimer::singleShot(300, [request]() { captureQmlWindow(request); });
    }
    return app.exec();
}
