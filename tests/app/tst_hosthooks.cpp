#include "appqmlboard.h"
#include "boardfetch.h"
#include "camerafeed.h"
#include "definitionsets.h"
#include "fakeboard.h"
#include "fakecodestore.h"
#include "hosthooks.h"
#include "kbytearray.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "mainwindow.h"
#include "scriptedaskuser.h"
#include "storedimage.h"
#include "testsession.h"
#include "windowmodes.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

// The upward hooks installed in one place reach every host: the desktop
// window reads a board's package interfaces through the code loader as the
// command line does, and the camera feed has its hub link.
class TestHostHooks : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    std::unique_ptr<QTemporaryDir> mStore;

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        qputenv("HOME", mHome.path().toLocal8Bit());
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        // The desktop window's introduction is done here.
        QSettings seed;
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.setValue(QStringLiteral("introVersion"), 1);
    }

    void packageInterfacesInEveryHost_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("desktop window") << true;
        QTest::newRow("headless") << false;
    }

    void packageInterfacesInEveryHost()
    {
        QFETCH(bool, window);

        FakeBoard board;
        QVERIFY(board.listen());
        FakeCodeStore store(&board);
        store.setQmlArea(
            appqmlboard::qmlArea({{QStringLiteral("Lights"), QStringLiteral("Item { objectName: \"lights\" }")},
                                  {QStringLiteral("Horn"), QStringLiteral("Item { objectName: \"horn\" }")}}));
        board.setReply(COMM_GET_FW_VERSION, appqmlboard::fwReplyWithAppQml());
        board.setHandler(COMM_QML_UI_APP_GET, appqmlboard::appQmlReader());

        std::unique_ptr<MainWindow> desktop;
        std::unique_ptr<ScriptedAskUser> asker;
        std::unique_ptr<BoardSession> headless;
        BoardSession *kelb = nullptr;
        if (window) {
            desktop.reset(createDesktopWindow());
            // Every question the window asks is declined.
            asker = std::make_unique<ScriptedAskUser>();
            MainWindow::Dialogs d = MainWindow::defaultDialogs();
            d.execDialog = [](QDialog *) { return 0; };
            d.updateNotice = [](QWidget *, const QString &, const QString &, const QString &, const QString &, bool) {
                return false;
            };
            d.openUrl = [](const QUrl &) {};
            d.startDetached = [](const QString &, const QStringList &) { return false; };
            desktop->setDialogs(d);
            kelb = testsession::sessionOf(desktop->kelb());
        } else {
            headless = testsession::make();
            installHostHooks(testsession::kelbOf(headless.get()));
            kelb = headless.get();
        }
        testsession::setSkipTestNotice(kelb, true);

        QSignalSpy done(kelb, &BoardSession::customConfigLoadDone);
        testsession::connectTcp(kelb, board.port());
        QVERIFY(done.wait(20000) || done.count() > 0);

        // What the connection fetched from the board, as its fetch keeps it.
        const BoardFetch *fetched = kelb->findChild<BoardFetch *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(fetched);
        QCOMPARE(fetched->qmlAppCount(), 2);
        QCOMPARE(fetched->qmlAppName(0), QStringLiteral("Lights"));
        QCOMPARE(fetched->qmlAppName(1), QStringLiteral("Horn"));
        QVERIFY(fetched->qmlAppAt(0).contains(QStringLiteral("objectName: \"lights\"")));
        QVERIFY(fetched->qmlAppAt(1).contains(QStringLiteral("objectName: \"horn\"")));
        kelb->disconnectPort();
    }

    void cameraThroughTheHub()
    {
        CameraFeed::setLinkFactory({});
        installHostHooks(nullptr);
        CameraFeed feed;
        feed.setActive(true);
        feed.setVia(QStringLiteral("hub"));
        feed.setHubName(QStringLiteral("Garage"));
        // The hub link is there; it finds no board of that name in an empty
        // pairing store.
        QCOMPARE(feed.message(), QStringLiteral("No paired board is called Garage."));
    }
};

QTEST_MAIN(TestHostHooks)
#include "tst_hosthooks.moc"
