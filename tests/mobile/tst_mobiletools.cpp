/*
 * Starts a fresh settings store and main UI before each test, then lets the test act through that
 * window and compares texts, stored bytes and tab titles with fixed expectations. Most tests build
 * a QML page from text with make(), drive it with call() and read its items by object name, while
 * the last one works on the shell's own tabs. The peers run in the test process and must be
 * listening before the interface connects to them. Results arrive through the event loop, so the
 * checks poll with timeouts, and the order of waiting and comparing is part of what is tested.
 */
#include "appqmlboard.h"
#include "boardqmlgate.h"
#include "codeloader.h"
#include "datatypes.h"
#include "definitionsets.h"
#include "fakeboard.h"
#include "fakecodestore.h"
#include "fakeflash.h"
#include "httptestserver.h"
#include "kbytearray.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "mobilesuite.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "storedimage.h"
#include "windowsettle.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlComponent>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

// The mobile interface's firmware and package pages in its own window,
// against a scripted board with a flash and a package store over loopback:
// what the board ends up holding, and what the user is told in which order.
class TestMobileTools : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole run, unlike the settings store below: the process setup gets it once,
    // and the custom image file is written into it.
    QTemporaryDir mHome;
    // The settings in use. Replaced before each test, and once in the middle of a test to act as
    // another computer's settings.
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<QmlUi> mUi;
    // Not owned: this is the first root object of the engine in mUi, so it is valid only as long
    // as mUi is and is set to null together with it.
    QQuickWindow *mWindow = nullptr;

    KelbInterface *kelb() const { return QmlUi::kelbInstance(); }

    // Builds an object from QML text inside the running window and returns null, after printing
    // the errors, if it can't be created. Creation is split in two so that the parents are in
    // place before the object completes: bindings on the parent and completion handlers then see
    // the window's content item.
    QObject *make(const QString &body)
    {
        QQmlComponent c(mUi->engine());
        // The text has no file, so a made-up address under qrc:/mobile serves as its base for
        // relative names. The body comes right after the two imports, which lets a body begin with
        // further import lines of its own.
        c.setData(QStringLiteral("import QtQuick\nimport \"qrc:/mobile\"\n%1\n").arg(body).toUtf8(),
                  QUrl(QStringLiteral("qrc:/mobile/made_in_test.qml")));
        QObject *o = c.beginCreate(qmlContext(mWindow->contentItem()));
        if (!o) {
            qWarning().noquote() << c.errorString();
            return nullptr;
        }
        // Ownership: a test that stops early at a failed check never reaches its delete, and the
        // object then goes with the window. An explicit delete takes it off the parent first.
        o->setParent(mWindow->contentItem());
        // The visual parent is separate from the owner. Without it an item would belong to the
        // window but not be part of its scene, so it would neither be laid out there nor drawn.
        if (auto *item = qobject_cast<QQuickItem *>(o)) {
            item->setParentItem(mWindow->contentItem());
        }
        c.completeCreate();
        return o;
    }

    // Calls a function written in QML, whose untyped parameters and result all travel as QVariant.
    // At most four arguments are passed on; a fifth would be dropped. If no method matches the
    // name and the argument count, the result stays an invalid QVariant.
    static QVariant call(QObject *o, const char *method, const QVariantList &args = {})
    {
        QVariant ret;
        // Entries left at their default have no name, which is how invokeMethod sees the end of
        // the arguments: with one argument given, a[1] to a[3] count as absent.
        QGenericArgument a[4];
        for (int i = 0; i < args.size() && i < 4; ++i) {
            // The entry points at the list's element and holds no copy, so args has to outlive the
            // call below, which it does as a reference to the caller's list.
            a[i] = Q_ARG(QVariant, args.at(i));
        }
        QMetaObject::invokeMethod(o, method, Q_RETURN_ARG(QVariant, ret), a[0], a[1], a[2], a[3]);
        return ret;
    }

    // True once the port is open and the firmware data has been received, false after ten seconds.
    // An open port alone is not enough to go on with. Replies and handlers that the connection
    // needs must be set on the board before this.
    bool connectTo(FakeBoard &board)
    {
        kelb()->connectTcp(QStringLiteral("127.0.0.1"), board.port());
        return QTest::qWaitFor([this]() { return kelb()->isPortConnected() && kelb()->fwRx(); }, 10000);
    }

    // Titles of the shell's tabs from left to right. No bar gives an empty list; a position
    // without an item gives an empty string, so that the later titles keep their index.
    QStringList tabTitles() const
    {
        QObject *bar = mWindow->findChild<QObject *>(QStringLiteral("tabBar"));
        QStringList titles;
        for (int i = 0; bar && i < bar->property("count").toInt(); ++i) {
            QQuickItem *b = nullptr;
            // itemAt takes a real int and returns an item pointer, so it needs exact argument
            // types and can't go through call().
            QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem *, b), Q_ARG(int, i));
            titles << (b ? b->property("text").toString() : QString());
        }
        return titles;
    }

    // Packed bytes of a small package with a name, a description and a script but no page. Callers
    // unpack them again, so the pages get a package that has been through the real format.
    static QByteArray package(const QString &name, const QString &description)
    {
        KelbPackage pkg;
        pkg.name = name;
        pkg.description = description;
        // Eleven bytes: two zeros and nine characters of text. The zeros are built by count
        // because a plain literal starting with a zero byte would be taken as empty.
        pkg.lispData = QByteArray(2, '\0') + "(def x 1)";
        return CodeLoader::packKelbPackage(pkg);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        mobilesuite::initProcess(mHome);
    }

    // Runs before each test and each data row. The settings are replaced first, so that the UI
    // starts on the new ones and finds nothing an earlier test saved.
    void init()
    {
        mStore = mobilesuite::freshUserSettings();
        mUi = std::make_unique<QmlUi>();
        QVERIFY(mUi->startMainUi());
        // Taking the first root object relies on the successful start checked above; with an empty
        // list there would be nothing to take.
        mWindow = qobject_cast<QQuickWindow *>(mUi->engine()->rootObjects().first());
        QVERIFY(mWindow);
    }

    // Runs after the test function has returned, when its local boards are already gone. The link
    // is closed while the interface still exists, then the UI is destroyed and the window pointer
    // with it.
    void cleanup()
    {
        if (kelb()) {
            kelb()->disconnectPort();
        }
        mUi.reset();
        mWindow = nullptr;
        // The asker is set for the whole process, so one left by a test would answer for the next.
        BoardQmlGate::setAsker({});
    }

    // A custom image reaches the board whole; the link is closed before the
    // user reads that the board reboots.
    void customUploadEndsOnTheBoard()
    {
        FakeBoard board;
        FakeFlash flash(&board);
        QVERIFY(board.listen());
        QVERIFY(connectTo(board));

        const QByteArray image = FakeFlash::firmwareLike(120000, 7);
        const QString file = mHome.filePath(QStringLiteral("custom.bin"));
        {
            // The inner block closes the file, which flushes it to disk before the page is told to
            // read it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(image);
        }
        QObject *page = make(QStringLiteral("FwUpdate { width: 500; height: 850 }"));
        QVERIFY(page);
        QObject *swipe = page->findChild<QObject *>(QStringLiteral("fwSwipe"));
        swipe->setProperty("currentIndex", 1);
        page->setProperty("customFile", file);

        // Each message with whether the link was open when it came.
        QStringList order;
        // The link state is noted inside the handler because it is the state at the moment of the
        // message that counts; read later, it would be closed in either case. A message titled
        // Warning on a closed link is kept as "Warning (closed)".
        connect(kelb(), &KelbInterface::messageDialog, page,
                [this, &order](const QString &title, const QString &msg, bool, bool) {
                    order << title + (kelb()->isPortConnected() ? " (linked)" : " (closed)");
                    qDebug().noquote() << title << msg.left(80);
                });

        call(page, "upload", {false});
        QObject *question = page->findChild<QObject *>(QStringLiteral("uploadQuestion"));
        // A popup is visible from the start of its opening transition but counts as opened only at
        // the end of it, so either one will do.
        QVERIFY(question->property("opened").toBool() || question->property("visible").toBool());
        QVERIFY(question->property("text").toString().contains(
            QStringLiteral("Uploading firmware for the wrong hardware version WILL damage the hardware.")));
        QMetaObject::invokeMethod(question, "accept");

        // Waits for the end of the whole upload, hence the long limit. The image is compared only
        // after this, since before it the flash may be partly written.
        QTRY_VERIFY_WITH_TIMEOUT(order.contains(QStringLiteral("Warning (closed)")), 60000);
        QCOMPARE(flash.installedImage(), image);
        // The wait above would also pass if the same title had come earlier on an open link, so
        // that case is ruled out here. A failure prints the recorded order.
        QVERIFY2(!order.contains(QStringLiteral("Warning (linked)")), qPrintable(order.join(',')));
        delete page;
    }

    // Cancelled before writing: told as a status, the board holds nothing;
    // then the real install and the heading it leads to.
    void installCancelledThenInstalled()
    {
        FakeBoard board;
        FakeFlash flash(&board);
        FakeCodeStore store(&board);
        flash.setUuid(QByteArray());
        QVERIFY(board.listen());
        QVERIFY(connectTo(board));

        QObject *page = make(QStringLiteral("Packages { width: 500; height: 850 }"));
        QVERIFY(page);
        auto *loader = page->findChild<CodeLoader *>(QStringLiteral("pkgLoader"));
        QVERIFY(loader);
        // Both spies exist before the install starts, as a spy sees only what is emitted after it
        // was made.
        QSignalSpy status(kelb(), &KelbInterface::statusMessage);
        QSignalSpy messages(kelb(), &KelbInterface::messageDialog);

        KelbPackage pkg = CodeLoader::unpackKelbPackage(package(QStringLiteral("Pump"), QStringLiteral("About it")));
        QVERIFY(pkg.loadOk);
        // The connection ends with the first signal, whatever it carries. So the first attempt is
        // aborted as soon as it can be cancelled, and the second install further down runs through
        // undisturbed.
        connect(
            loader, &CodeLoader::pkgInstallCancelable, page,
            [loader](bool can) {
                if (can) {
                    loader->abortDownloadUpload();
                }
            },
            Qt::SingleShotConnection);
        call(page, "openInstall", {QVariant::fromValue(pkg)});
        QObject *button = page->findChild<QObject *>(QStringLiteral("installButton"));
        QCOMPARE(button->property("text").toString(), QStringLiteral("Install Package"));
        call(page, "install");
        // A cancel is reported as a status and not as a dialog: the dialog spy must still be empty
        // afterwards, and the store's code area must hold no package.
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 20000);
        QCOMPARE(status.last().at(0).toString(),
                 QStringLiteral("Installation cancelled, nothing was written to the board."));
        QVERIFY(status.last().at(1).toBool());
        QVERIFY(messages.isEmpty());
        QVERIFY(FakeCodeStore::packagesIn(store.codeArea()).isEmpty());

        call(page, "openInstall", {QVariant::fromValue(pkg)});
        call(page, "install");
        // The spy was checked to be empty after the cancel, so the first entry here belongs to the
        // second install.
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 20000);
        QCOMPARE(messages.last().at(1).toString(), QStringLiteral("Installation Done!"));
        QCOMPARE(FakeCodeStore::packagesIn(store.codeArea()).size(), 1);
        QObject *heading = page->findChild<QObject *>(QStringLiteral("installedHeading"));
        // The heading may follow later than the message, so it is polled. Only its start is
        // compared; what comes after "1 of 8, " is left open.
        QTRY_VERIFY_WITH_TIMEOUT(
            heading->property("text").toString().startsWith(QStringLiteral("On the board: 1 of 8, ")), 20000);
        delete page;
    }

    // A package that counts as not compatible for the check's own reason
    // says the reason in its note.
    void notCompatibleNoteSaysWhy()
    {
        FakeBoard board;
        FakeFlash flash(&board);
        FakeCodeStore store(&board);
        QVERIFY(board.listen());
        QVERIFY(connectTo(board));
        QObject *page = make(QStringLiteral("Packages { width: 500; height: 850 }"));
        QVERIFY(page);
        KelbPackage pkg = CodeLoader::unpackKelbPackage(package(QStringLiteral("Sneaky"), QStringLiteral("About it")));
        QVERIFY(pkg.loadOk);
        // Set after unpacking, in place of what the package brought. The check itself answers
        // true, so the verdict can only come from its import, and the note has to name that
        // module.
        pkg.pkgDescQml = QStringLiteral("import QtQuick\nimport Fernwick.Secrets 1.0\nItem { function isCompatible(p) "
                                        "{ return true } }\n");
        call(page, "openInstall", {QVariant::fromValue(pkg)});
        QObject *note = page->findChild<QObject *>(QStringLiteral("notCompatible"));
        QVERIFY(note);
        QCOMPARE(note->property("text").toString(),
                 QStringLiteral("Warning: This package counts as NOT compatible with the connected device: its check "
                                "imports Fernwick.Secrets, which a check may not use. Install it only if you know what "
                                "you are doing!"));
        delete page;
    }

    // A description names a picture on a server and a script link: the page
    // fetches nothing and shows the text; only web and mail links open.
    void descriptionFetchesNothing()
    {
        HttpTestServer server;
        QVERIFY(server.listen());
        // The route answers with success, so a fetched picture would be a normal request and not
        // an error. The length is given explicitly to make the body exactly four bytes.
        server.setRoute(QStringLiteral("/pic.png"), HttpTestServer::route(200, QByteArray("\x89PNG", 4)));
        QObject *page = make(QStringLiteral("Packages { width: 500; height: 850 }"));
        QVERIFY(page);
        const QString pic = server.url(QStringLiteral("/pic.png")).toString();
        // The same address appears twice, as Markdown image syntax and as a raw tag; arg() fills
        // in both places marked %1.
        const QString markdown
            = QStringLiteral("# Lights\n\n![the lamp](%1)\n\n<img src=\"%1\">\n\n[more](javascript:alert(1))").arg(pic);
        // The second form is a whole HTML document, with one quoted lower-case tag and one
        // unquoted upper-case tag. That is why the search for leftover tags below ignores case.
        const QString html = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\n"
                                            "<p>Lights</p><img src='%1'><IMG SRC=%1>")
                                 .arg(pic);
        for (const QString &desc : {markdown, html}) {
            KelbPackage pkg = CodeLoader::unpackKelbPackage(package(QStringLiteral("Lights"), desc));
            QVERIFY(pkg.loadOk);
            call(page, "openInstall", {QVariant::fromValue(pkg)});
            QObject *text = page->findChild<QObject *>(QStringLiteral("pkgDescription"));
            const QString shown = text->property("text").toString();
            // Without this, a page that dropped the description altogether would pass the tag
            // check.
            QVERIFY(shown.contains(QStringLiteral("Lights")));
            QVERIFY2(!shown.contains(QStringLiteral("<img"), Qt::CaseInsensitive), qPrintable(shown));
        }
        // The text is laid out and drawn, which is when a picture in it
        // would be asked for; the fixed wait is for such a request to reach
        // the server over loopback.
        (void)windowsettle::settledWindow(mWindow);
        QTest::qWait(300);
        // The test itself sends nothing to the server, so a count above zero would come from the
        // page.
        QCOMPARE(server.totalRequests(), 0);
        delete page;
    }

    // The simulated controller keeps no package table: a package installed
    // from the package page is listed by its name in the page's installed
    // list and on the simple interface's packages page, after the board is
    // connected again; on another computer's settings by the title its page
    // gives itself, and without one as "Installed script" and "Package 1".
    void installedPackageListedByItsName_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<bool>("otherComputer");
        // The list's label is the name, two spaces and "[page]"; the simple interface's button has
        // the bare name. They are separate columns because they also differ when no name is known.
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("button");
        const QString plain = QStringLiteral("import QtQuick\nItem { id: gauges }\n");
        const QString titled
            = QStringLiteral("import QtQuick\nItem { id: gauges; property string tabTitle: \"Gauges\" }\n");
        QTest::newRow("installed here") << plain << false << "GaugePack  [page]"
                                        << "GaugePack";
        // The page has a title of its own here, yet the name stored at install time wins over it.
        QTest::newRow("titled, installed here") << titled << false << "GaugePack  [page]"
                                                << "GaugePack";
        QTest::newRow("titled, another computer") << titled << true << "Gauges  [page]"
                                                  << "Gauges";
        QTest::newRow("another computer") << plain << true << "Installed script  [page]"
                                          << "Package 1";
    }
    void installedPackageListedByItsName()
    {
        QFETCH(QString, qml);
        QFETCH(bool, otherComputer);
        QFETCH(QString, row);
        QFETCH(QString, button);
        SimPeer board;
        QVERIFY(board.listenTcp());
        // Used for the first connection and again after the install. It waits for the custom
        // configuration as well as the open port, and returns false after twenty seconds.
        const auto connectToSim = [this, &board]() {
            kelb()->connectTcp(QStringLiteral("127.0.0.1"), board.tcpPort());
            return QTest::qWaitFor([this]() { return kelb()->isPortConnected() && kelb()->customConfigRxDone(); },
                                   20000);
        };
        QVERIFY(connectToSim());

        QObject *page = make(QStringLiteral("Packages { width: 500; height: 850 }"));
        QVERIFY(page);
        KelbPackage pkg;
        pkg.name = QStringLiteral("GaugePack");
        pkg.qmlFile = qml.toUtf8();
        pkg = CodeLoader::unpackKelbPackage(CodeLoader::packKelbPackage(pkg));
        QVERIFY(pkg.loadOk);
        QSignalSpy messages(kelb(), &KelbInterface::messageDialog);
        call(page, "openInstall", {QVariant::fromValue(pkg)});
        call(page, "install");
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 30000);
        QCOMPARE(messages.last().at(1).toString(), QStringLiteral("Installation Done!"));
        delete page;

        // Swapping the settings between install and reconnect loses what this computer noted about
        // the package, while the board keeps its code. The name must then come from the page's
        // title or from the fallback.
        if (otherComputer) {
            mStore = mobilesuite::freshUserSettings();
        }
        // The reconnect makes the interface read the page back from the board, so the listing is
        // not just left over from the install.
        kelb()->disconnectPort();
        QVERIFY(connectToSim());
        QTRY_COMPARE_WITH_TIMEOUT(kelb()->qmlAppCount(), 1, 20000);

        // Made after the board's data came in, as the start page's package
        // store is when opened: it lists what the board holds by itself.
        page = make(QStringLiteral("Packages { width: 500; height: 850 }"));
        QVERIFY(page);
        QObject *installed = page->findChild<QObject *>(QStringLiteral("installedPackages"));
        QVERIFY(installed);
        // The rows as the list shows them: each row's label.
        const auto shownRows = [installed]() {
            QStringList rows;
            for (QQuickItem *rowItem : qobject_cast<QQuickItem *>(installed)->childItems()) {
                const QList<QQuickItem *> parts = rowItem->childItems();
                if (rowItem->objectName() != QLatin1String("installedHeading") && !parts.isEmpty()
                    && parts.first()->property("text").isValid()) {
                    rows << parts.first()->property("text").toString();
                }
            }
            return rows;
        };
        // The whole list is compared, so a second or duplicate row fails as well.
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(), QStringList{row}, 20000);
        delete page;

        QObject *simple = make(QStringLiteral("import \"qrc:/mobile/simple\" as Simple\nSimple.SimplePackages {}"));
        QVERIFY(simple);
        // The index counts from zero while the fallback label counts from one: index 0 without a
        // known name gives "Package 1".
        QCOMPARE(call(simple, "titleOf", {0}).toString(), button);
        delete simple;
    }

    // Further packages' pages come through the host's consent.
    void packagePagesThroughTheGate_data()
    {
        QTest::addColumn<bool>("load");
        QTest::addColumn<QStringList>("titles");
        // Numbering starts at 2 for these tabs. The first page has no title and stays "App 2"
        // either way; the second is "App 3" when refused, because its title is only learned by
        // loading it, and "Lights" when loaded.
        QTest::newRow("refused") << false << QStringList{"App 2", "App 3"};
        QTest::newRow("loaded") << true << QStringList{"App 2", "Lights"};
    }
    void packagePagesThroughTheGate()
    {
        QFETCH(bool, load);
        QFETCH(QStringList, titles);
        // Set before any page is shown. The flag is captured by value because the asker stays in
        // place until cleanup, after this function's locals are gone.
        BoardQmlGate::setAsker([load]() { return load ? BoardQmlGate::Answer::Load : BoardQmlGate::Answer::Refuse; });
        FakeBoard board;
        FakeFlash flash(&board);
        QVERIFY(board.listen());
        QVERIFY(connectTo(board));
        // A small host with just a bar and a swipe view. The alias makes the inner tabs object
        // reachable from here as a property of the root.
        QObject *host = make(QStringLiteral("import QtQuick.Controls\n"
                                            "Item { property alias tabs: tabs; width: 500; height: 400\n"
                                            "  TabBar { id: bar; objectName: \"bar\" }\n"
                                            "  SwipeView { id: swipe; anchors.fill: parent }\n"
                                            "  PackageTabs { id: tabs; swipeView: swipe; tabBar: bar } }"));
        QVERIFY(host);
        QObject *tabs = host->property("tabs").value<QObject *>();
        const QString plain = QStringLiteral("import QtQuick\nItem {}");
        const QString titled = QStringLiteral("import QtQuick\nItem { property string tabTitle: \"Lights\" }");
        // Two pages with empty names, so a tab's text can only be its number or the title the page
        // gives itself.
        call(tabs, "show", {QStringList{plain, titled}, QStringList{QString(), QString()}, 0});
        QObject *bar = host->findChild<QObject *>(QStringLiteral("bar"));
        // A title comes once the code's process has loaded it.
        const auto shown = [bar] {
            QStringList out;
            for (int i = 0; i < bar->property("count").toInt(); ++i) {
                QQuickItem *b = nullptr;
                QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem *, b), Q_ARG(int, i));
                out << b->property("text").toString();
            }
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(shown(), titles, 10000);
        delete host;
    }

    // A board with three packages that bring pages: the first is the
    // shell's app tab, the others follow it as tabs of their own once the
    // user lets the board's code load, and go with the link.
    void furtherPackagePagesInTheShell()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeCodeStore store(&board);
        // The object name filled in here lets the test find the package's own item inside its tab
        // later.
        const QString page = QStringLiteral("import QtQuick\nItem { objectName: \"%1\" }");
        store.setQmlArea(appqmlboard::qmlArea({{QStringLiteral("Lights"), page.arg(QStringLiteral("lights"))},
                                               {QStringLiteral("Horn"), page.arg(QStringLiteral("horn"))},
                                               {QString(), page.arg(QStringLiteral("unnamed"))}}));
        // Replies, handler and the package reader are all set up before connecting, because the
        // interface starts asking as soon as the link is open.
        board.setReply(COMM_GET_FW_VERSION, appqmlboard::fwReplyWithAppQml());
        board.setHandler(COMM_QML_UI_APP_GET, appqmlboard::appQmlReader());
        CodeLoader::servePackageQml(kelb());
        QVERIFY(connectTo(board));
        QTRY_COMPARE_WITH_TIMEOUT(kelb()->qmlAppCount(), 3, 20000);

        QObject *ask = mWindow->findChild<QObject *>(QStringLiteral("qmlLoadDialog"));
        QVERIFY(ask);
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        // Checked while the question is still open: no further tab may appear before the user has
        // agreed.
        QVERIFY(!tabTitles().contains(QStringLiteral("Horn")));
        QMetaObject::invokeMethod(ask, "accept");
        // Only the first five tabs are compared, so later ones may change freely. The third
        // package has no name and becomes "App 3". The inner parentheses keep the macro from
        // splitting the list at its commas.
        QTRY_COMPARE_WITH_TIMEOUT(tabTitles().mid(0, 5), (QStringList{"Start", "AppUi", "Horn", "App 3", "RT Data"}),
                                  20000);
        // Each page holds its package's code.
        QObject *swipe = mWindow->findChild<QObject *>(QStringLiteral("swipeView"));
        const QStringList names{"lights", "horn", "unnamed"};
        for (int i = 0; i < names.size(); ++i) {
            QQuickItem *tab = nullptr;
            // Swipe pages follow the order of the tabs, and index 0 is the start page: lights is
            // at 1, horn at 2 and unnamed at 3.
            QMetaObject::invokeMethod(swipe, "itemAt", Q_RETURN_ARG(QQuickItem *, tab), Q_ARG(int, 1 + i));
            QVERIFY(tab);
            // Polled, since a tab can be there before the code in it has been loaded.
            QTRY_VERIFY2_WITH_TIMEOUT(tab->findChild<QObject *>(names.at(i)), qPrintable(names.at(i)), 10000);
        }

        kelb()->disconnectPort();
        // Only the first title is waited for. The other two are checked at once after it, so the
        // package tabs must have left together and not one by one.
        QTRY_VERIFY_WITH_TIMEOUT(!tabTitles().contains(QStringLiteral("Horn")), 20000);
        QVERIFY(!tabTitles().contains(QStringLiteral("App 3")));
        QVERIFY(!tabTitles().contains(QStringLiteral("AppUi")));
    }
};

// Supplies main() with an application object and runs the private slots as tests. The include
// after it is needed because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestMobileTools)
#include "tst_mobiletools.moc"
