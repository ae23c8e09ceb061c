#include "audioqml.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "qmltrust.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "quickimageprobe.h"
#include "quicksimboard.h"
#include "quicktheme.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "utility.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickTest/quicktest.h>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>

// The QML test cases (tst_*.qml beside this file) run against the program as
// its interfaces see it: every type registered, KelbIf as the singleton and
// as a context property, Utility and QmlUi, on a connection object linked to
// the simulated board. Any QML warning fails the run, except the software
// renderer's notices (qmlwarnings.h).
//
// Objects a test looks up carry an objectName equal to their id.
namespace {

QStringList &qmlWarningsSeen()
{
    static QStringList seen;
    return seen;
}

QtMessageHandler gPreviousHandler = nullptr;

void watchQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        const bool fromQml = qstrcmp(context.category, "qml") == 0 || qstrcmp(context.category, "js") == 0
            || message.contains(QLatin1String(".qml:")) || message.contains(QLatin1String(".js:"));
        if (fromQml && !qmlwarnings::isHarmless(message)) {
            qmlWarningsSeen().append(message);
        }
    }
    if (gPreviousHandler) {
        gPreviousHandler(type, context, message);
    }
}

} // namespace

class QmlHostQuickSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        mStore = kelbtest::freshSettings();
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QSettings().setValue(QStringLiteral("intro_done"), true);
        // The log screen's map draws no tiles: the tests stay on loopback.
        QSettings().setValue(QStringLiteral("mobile/logAnalysisMapTiles"), false);
        gPreviousHandler = qInstallMessageHandler(watchQmlWarnings);
        mPeer = std::make_unique<SimPeer>();
        mUtility = std::make_unique<Utility>();
        mUi = std::make_unique<QmlUi>();
        if (!mPeer->listenTcp()) {
            std::fprintf(stderr, "The simulated board did not start.\n");
            std::_Exit(1);
        }
        const quint16 port = mPeer->tcpPort();
        mSimBoard = std::make_unique<QuickSimBoard>(mPeer.get());
        registerQmlTypes();
        QmlUi::registerInterfaceSingletons();
        QmlUi::setKelbPreparer([port](KelbInterface *kelb) { kelb->connectTcp(QStringLiteral("127.0.0.1"), port); });
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlTrust::prepareEngine(engine);
        AudioQml::grantFileAccess(engine);
        const int kelbType = qmlTypeId("Holmer.kelb.kelbinterface", 1, 0, "KelbIf");
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("KelbIf"), engine->singletonInstance<KelbInterface *>(kelbType));
        context->setContextProperty(QStringLiteral("Utility"), mUtility.get());
        context->setContextProperty(QStringLiteral("QmlUi"), mUi.get());
        // Where screenshots of the interfaces are kept as evidence.
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        context->setContextProperty(QStringLiteral("TestArtifactDir"), QStringLiteral(FW_ARTIFACT_DIR));
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        context->setContextProperty(QStringLiteral("ImageProbe"), &mProbe);
        // The simulated board's replies as a test case scripts them.
        context->setContextProperty(QStringLiteral("SimBoard"), mSimBoard.get());
        context->setContextProperty(QStringLiteral("Theme"), &mTheme);
    }

    void cleanupTestCase()
    {
        if (!qmlWarningsSeen().isEmpty()) {
            std::fprintf(stderr, "FAIL: QML warnings during the run:\n%s\n",
                         qPrintable(qmlWarningsSeen().join(QLatin1Char('\n'))));
            std::fflush(stderr);
            std::_Exit(1);
        }
        // Before the application goes.
        mUi.reset();
        mUtility.reset();
        mSimBoard.reset();
        mPeer.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<SimPeer> mPeer;
    std::unique_ptr<QuickSimBoard> mSimBoard;
    std::unique_ptr<Utility> mUtility;
    std::unique_ptr<QmlUi> mUi;
    QuickImageProbe mProbe;
    QuickTheme mTheme;
};

// The map and the board view on the log screen draw through widgets that are
// never shown, so the application is a widget one; the harness takes the
// application it finds.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    QmlHostQuickSetup setup;
    return quick_test_main_with_setup(argc, argv, "qmlhost", QUICK_TEST_SOURCE_DIR, &setup);
}
#include "tst_qmlquick.moc"
