#include "boardcodeview.h"
#include "boardqmlgate.h"
#include "desktopaskuser.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "mainwindow.h"
#include "packet.h"
#include "pagewelcome.h"
#include "qmlui.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "softwareeffectinterceptor.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtQuick/QQuickItem>
#include <QtQuickWidgets/QQuickWidget>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>

#include <cmath>
#include <memory>

// The desktop main window offscreen with a board whose own interface runs in
// the welcome panel: what the window's own splitter and size do to it.
class TestMainWindowBoardCode : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;

    static QString boardStore()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/virtual_kelb");
    }

    // A stored interface image as the board keeps it: length, check sum,
    // flags (1 an interface), then the compressed text.
    static bool writeBoardQml(const QByteArray &text)
    {
        const QByteArray payload = qCompress(text);
        QByteArray flagged;
        flagged.append(char(0));
        flagged.append(char(1));
        flagged.append(payload);
        const quint16 crc
            = Packet::crc16(reinterpret_cast<const unsigned char *>(flagged.constData()), quint32(flagged.size()));
        QByteArray area;
        const quint32 len = quint32(payload.size());
        area.append(char(len >> 24)).append(char(len >> 16)).append(char(len >> 8)).append(char(len));
        area.append(char(crc >> 8)).append(char(crc & 0xFF));
        QDir().mkpath(boardStore());
        QFile f(boardStore() + QStringLiteral("/qml.bin"));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(area + flagged) > 0;
    }

    // The window linked to the simulated board, its interface accepted and
    // shown in the welcome panel as view.
    static void connectAndAccept(MainWindow *w, PageWelcome *page, SimPeer &peer, QPointer<BoardCodeView> &view)
    {
        QVERIFY(peer.listenTcp());
        w->kelb()->connectTcp(QStringLiteral("127.0.0.1"), peer.tcpPort());
        QObject *ask = page->panelRoot()->findChild<QObject *>(QStringLiteral("qmlLoadDialog"));
        QVERIFY(ask);
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_VERIFY_WITH_TIMEOUT(
            (view = qobject_cast<BoardCodeView *>(page->panelRoot()->findChild<QObject *>(QStringLiteral("appCode")))),
            15000);
    }

private slots:
    void initTestCase()
    {
        registerQmlTypes();
        QmlUi::registerInterfaceSingletons();
        // As the program installs it: the panel shows board code only
        // through its connection's consent gate.
        PageWelcome::setPanelHostMaker([](BoardSession *session, QObject *parent) -> QObject * {
            if (auto *page = qobject_cast<PageWelcome *>(parent)) {
                SoftwareEffectInterceptor::installWhenSoftware(page->panelEngine());
            }
            auto *host = new QmlUi(parent);
            if (auto *kelb = qobject_cast<KelbInterface *>(session)) {
                host->setBoardGate(new BoardQmlGate(kelb, host));
            }
            return host;
        });
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        QSettings seed;
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.setValue(QStringLiteral("introVersion"), 1);
        seed.setValue(QStringLiteral("scanCanOnConnect"), false);
        seed.setValue(QStringLiteral("appUpdateCheck"), false);
    }

    void cleanup() { QDir(boardStore()).removeRecursively(); }

    // The boxes the board's code made the window show, visible now.
    static QList<QMessageBox *> boxesShown(QWidget *window)
    {
        QList<QMessageBox *> shown;
        for (QMessageBox *box : window->findChildren<QMessageBox *>()) {
            if (box->isVisible()) {
                shown << box;
            }
        }
        return shown;
    }

    // Declining the board's interface closes the link, and the window's
    // status line says why in one plain line, not only "Not connected".
    void declinedInterfaceSaysWhy()
    {
        QVERIFY(writeBoardQml("import QtQuick\nItem { objectName: \"appCode\" }\n"));
        auto w = std::make_unique<MainWindow>();
        w->kelb()->setSkipTestNotice(true);
        w->resize(1200, 800);
        w->show();
        auto *page = w->findChild<PageWelcome *>();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->panelRoot() != nullptr, 10000);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        w->kelb()->connectTcp(QStringLiteral("127.0.0.1"), peer.tcpPort());
        QObject *ask = page->panelRoot()->findChild<QObject *>(QStringLiteral("qmlLoadDialog"));
        QVERIFY(ask);
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(ask, "reject"));
        QTRY_VERIFY(!w->kelb()->isPortConnected());
        // The window's own, in its status bar (a page has a label of that name too).
        auto *status = w->statusBar()->findChild<QLabel *>(QStringLiteral("statusLabel"));
        QVERIFY(status);
        QTRY_COMPARE(status->text(), QStringLiteral("Link closed: the board's interface was declined."));
        QCOMPARE(status->textFormat(), Qt::PlainText);
        // Whole on its one line once the bar has laid it out, beside the
        // panel's connection screen come back with the same words.
        QTRY_VERIFY(status->width() >= status->fontMetrics().horizontalAdvance(status->text()));
        QObject *screen = page->panelRoot()->findChild<QObject *>(QStringLiteral("connScreen"));
        QVERIFY(screen);
        QTRY_COMPARE(screen->property("y").toDouble(), 0.0);
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(w->grab().save(QStringLiteral(FW_ARTIFACT_DIR "/desktop-declined-interface.png")));
    }

    // A board's code asking for message boxes, once or a hundred times in
    // a second, with markup, a link and a picture of the home folder in the
    // text: one box shows, its text as it stands under a title that says the
    // board's code sent it; a click in it opens nothing, the picture is not
    // drawn, OK closes it, and the window and the board's code run on.
    void boardMessageBoxIsPlainAndWaitsForNothing_data()
    {
        QTest::addColumn<int>("calls");
        QTest::newRow("one call") << 1;
        QTest::newRow("100 in a second") << 100;
    }
    void boardMessageBoxIsPlainAndWaitsForNothing()
    {
        QFETCH(int, calls);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // A picture of the user's, all green, and a stand-in for the
        // system's link opener that notes each call.
        QImage green(64, 64, QImage::Format_RGB32);
        green.fill(QColor(0, 255, 0));
        const QString picture = home.filePath(QStringLiteral("holiday.png"));
        QVERIFY(green.save(picture));
        const QString opened = home.filePath(QStringLiteral("opened.txt"));
        QFile opener(home.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(opened).toUtf8());
        opener.close();
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", home.path().toLocal8Bit() + ':' + path);
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
        DesktopAskUser asker;
        AskUser::setCurrent(&asker);
        const auto restoreAsker = qScopeGuard([] { AskUser::setCurrent(nullptr); });

        const QString text = QStringLiteral("<b>Bold</b> <a href=\"http://127.0.0.1:18777/dialog-link\">open me</a> "
                                            "<img src=\"file://%1\" width=\"200\" height=\"120\">")
                                 .arg(picture);
        QString code
            = QStringLiteral(
                  "import QtQuick\nItem { objectName: \"appCode\"; anchors.fill: parent; property string "
                  "tabTitle: \"Box\"\n"
                  " Timer { interval: 300; running: true; onTriggered: { console.log('before the box');"
                  " for (var i = 0; i < %1; ++i) KelbIf.emitMessageDialog('<b>Note</b> & co', %2, false, true);"
                  " KelbIf.emitStatusMessage('boxes asked', true) } }\n"
                  " Timer { interval: 200; running: true; repeat: true; property int n: 0;"
                  " onTriggered: KelbIf.emitStatusMessage('tick ' + (++n), true) } }\n")
                  .arg(calls)
                  .arg(QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
                           .mid(1)
                           .chopped(1));
        QVERIFY(writeBoardQml(code.toUtf8()));

        auto w = std::make_unique<MainWindow>();
        w->kelb()->setSkipTestNotice(true);
        w->resize(1200, 800);
        w->show();
        // The window's own log goes on; this keeps a copy.
        QStringList logged;
        static QStringList *sLogged = nullptr;
        sLogged = &logged;
        static QtMessageHandler sPrevious = nullptr;
        sPrevious = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext &c, const QString &m) {
            *sLogged << m;
            if (sPrevious) {
                sPrevious(t, c, m);
            }
        });
        const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(sPrevious); });
        auto *page = w->findChild<PageWelcome *>();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->panelRoot() != nullptr, 10000);
        QStringList said;
        connect(w->kelb(), &KelbInterface::statusMessage, this, [&said](const QString &m, bool) { said << m; });
        // What a box that waits would hide: how many show at once, at most.
        int mostShown = 0;
        QTimer counter;
        connect(&counter, &QTimer::timeout, this,
                [&] { mostShown = qMax(mostShown, int(boxesShown(w.get()).size())); });
        counter.start(20);
        // A box that runs its own loop is closed after a while, so that the
        // test ends and says so.
        QTimer closer;
        closer.setSingleShot(true);
        connect(&closer, &QTimer::timeout, this, [&] {
            for (QMessageBox *box : boxesShown(w.get())) {
                box->done(0);
            }
        });
        closer.start(12000);

        SimPeer peer;
        QPointer<BoardCodeView> box;
        connectAndAccept(w.get(), page, peer, box);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(said.contains(QStringLiteral("boxes asked")), 10000);
        QTRY_VERIFY(!boxesShown(w.get()).isEmpty());
        // The program did not wait for the box: the board's code still
        // runs, and long past the time it may go without answering.
        // Its ticks come every 200 ms: as many as cover the limit and more.
        const int ticks = int(said.filter(QStringLiteral("tick ")).size());
        QTRY_VERIFY_WITH_TIMEOUT(
            said.filter(QStringLiteral("tick ")).size() > ticks + (BoardCodeView::kAnswerLimitMs + 500) / 200, 60000);
        QVERIFY2(box && box->running() && box->stopReason().isEmpty(),
                 qPrintable(box ? box->stopReason() : QStringLiteral("gone")));
        QCOMPARE(mostShown, 1);
        QList<QMessageBox *> shown = boxesShown(w.get());
        QCOMPARE(shown.size(), 1);
        QMessageBox *message = shown.first();
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(message->text(), text);
        // The title as the code typed it.
        QCOMPARE(message->windowTitle(), QStringLiteral("From the board's code: <b>Note</b> & co"));
        // The line logged before the boxes came once; the boxes not shown
        // are counted.
        QCOMPARE(logged.filter(QStringLiteral("before the box")).size(), 1);
        if (calls > 1) {
            // In the window as well as on the terminal, with the rule that
            // held them back.
            const QString note = calls == 2
                ? QStringLiteral("Board code: 1 box not shown: over one a second")
                : QStringLiteral("Board code: %1 boxes not shown: over one a second").arg(calls - 1);
            QTRY_VERIFY(said.contains(note));
            QVERIFY2(logged.contains(note), qPrintable(logged.filter(QStringLiteral("Board code")).join(u'\n')));
        }
        // Nothing of the picture is drawn; a click anywhere on the text
        // opens nothing.
        const QImage drawn = message->grab().toImage();
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                QVERIFY2(drawn.pixelColor(x, y) != QColor(0, 255, 0), "the home picture was drawn");
            }
        }
        auto *label = message->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        for (int x = 2; x < label->width(); x += 6) {
            for (int y = 2; y < label->height(); y += 6) {
                QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
            }
        }
        // Every click above was handled in its call; a link they opened
        // would start the opener, a process of its own with nothing here to
        // wait on, so a short wait gives it time to write.
        QTest::qWait(500);
        QVERIFY2(!QFile::exists(opened), "a click in the box opened a link");
        // OK closes it, and the program goes on.
        message->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(boxesShown(w.get()).isEmpty());
        // The code ticks on after it.
        const qsizetype ticksAtClose = said.filter(QStringLiteral("tick ")).size();
        QTRY_VERIFY_WITH_TIMEOUT(said.filter(QStringLiteral("tick ")).size() > ticksAtClose + 1, 60000);
        QVERIFY(box && box->running());
        QVERIFY(w->isVisible());
        QVERIFY(w->kelb()->isPortConnected());
        QSignalSpy closed(w->kelb(), &KelbInterface::portConnectedChanged);
        w->kelb()->disconnectPort();
        // Told on the connection object's next tick.
        QVERIFY(closed.wait(20000) || !closed.isEmpty());
    }

    // The board's code has drawn a picture at the size its area has now.
    static bool drawnAtItsSize(const BoardCodeView *view)
    {
        const double dpr = view->window() ? view->window()->effectiveDevicePixelRatio() : 1.0;
        const QSize pixels(int(std::ceil(view->width() * dpr)), int(std::ceil(view->height() * dpr)));
        return view->framesShown() > 0 && view->frame().size() == pixels;
    }

    // The window's splitter moved and the window resized 20 times: a click
    // and a key in the board's area after each reach the board's scene
    // exactly once, and the window keeps running.
    void boardAreaTakesInputAfterSplitterAndResizes()
    {
        QVERIFY(writeBoardQml("import QtQuick\nItem { objectName: \"appCode\"; anchors.fill: parent;"
                              " property string tabTitle: \"Pad\"; property int n: 0\n"
                              " MouseArea { anchors.fill: parent; onClicked: { n += 1; input.forceActiveFocus();"
                              " KelbIf.emitStatusMessage('pad ' + n, true) } }\n"
                              " TextInput { id: input; width: 100; height: 30;"
                              " onTextChanged: KelbIf.emitStatusMessage('pad typed ' + text, true) }\n"
                              " Text { y: 40; text: 'clicked ' + n } }\n"));
        auto w = std::make_unique<MainWindow>();
        w->kelb()->setSkipTestNotice(true);
        w->resize(1400, 900);
        w->show();
        auto *page = w->findChild<PageWelcome *>();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->panelRoot() != nullptr, 10000);
        auto *splitter = page->findChild<QSplitter *>(QStringLiteral("splitter"));
        QVERIFY(splitter && splitter->count() == 2);
        QStringList said;
        connect(w->kelb(), &KelbInterface::statusMessage, this, [&said](const QString &m, bool) { said << m; });

        SimPeer peer;
        QPointer<BoardCodeView> pad;
        connectAndAccept(w.get(), page, peer, pad);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(pad->framesShown() > 0, 10000);

        QString typed;
        QSet<int> widths;
        for (int round = 1; round <= 20; ++round) {
            // The splitter's handle dragged to a new place, then the window
            // itself made another size.
            const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
            const int left = 150 + (round % 4) * 60;
            splitter->setSizes({left, total - left});
            QTRY_VERIFY_WITH_TIMEOUT(pad && drawnAtItsSize(pad), 20000);
            w->resize(1200 + (round % 5) * 80, 750 + (round % 3) * 60);
            QTRY_VERIFY_WITH_TIMEOUT(pad && drawnAtItsSize(pad), 20000);
            QVERIFY(pad);
            widths.insert(qRound(pad->width()));
            const QPoint at = pad->mapToScene(QPointF(pad->width() / 2, pad->height() / 2)).toPoint();
            const int framesBefore = pad->framesShown();
            QTest::mouseClick(page->panelView(), Qt::LeftButton, Qt::NoModifier, at);
            QTRY_VERIFY2_WITH_TIMEOUT(said.contains(QStringLiteral("pad %1").arg(round)), qPrintable(said.join(u',')),
                                      20000);
            // What the click changed is drawn: the window shows a new
            // picture of the scene, not the first one for ever.
            QTRY_VERIFY2_WITH_TIMEOUT(pad->framesShown() > framesBefore,
                                      qPrintable(QStringLiteral("round %1: %2 pictures").arg(round).arg(framesBefore)),
                                      20000);
            QTest::keyClick(page->panelView(), Qt::Key_A);
            typed += u'a';
            QTRY_VERIFY2_WITH_TIMEOUT(said.contains(QStringLiteral("pad typed ") + typed), qPrintable(said.join(u',')),
                                      20000);
        }
        // The board's area did follow the splitter and the window.
        QVERIFY2(widths.size() > 3, qPrintable(QString::number(widths.size())));
        // Each click counted once, each key typed once. A further round trip
        // through the board's code (one more picture asked for by a size
        // change) comes after any echo of the last click or key would have.
        const int framesAtEnd = pad->framesShown();
        w->resize(w->width() + 40, w->height());
        QTRY_VERIFY_WITH_TIMEOUT(pad && pad->framesShown() > framesAtEnd && drawnAtItsSize(pad), 20000);
        QVERIFY2(!said.contains(QStringLiteral("pad 21")), qPrintable(said.join(u',')));
        QCOMPARE(said.count(QStringLiteral("pad 20")), 1);
        QVERIFY(!said.contains(QStringLiteral("pad typed ") + typed + u'a'));
        // The window and the board's code both still run.
        QVERIFY(w->isVisible());
        QVERIFY(pad && pad->framesShown() > 0);
        QVERIFY(w->kelb()->isPortConnected());
        // Evidence: the window after the splitter and the resizes.
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        w->grab().save(QStringLiteral(FW_ARTIFACT_DIR "/desktop_board_after_resizes.png"));
        QSignalSpy closed(w->kelb(), &KelbInterface::portConnectedChanged);
        w->kelb()->disconnectPort();
        // Told on the connection object's next tick.
        QVERIFY(closed.wait(20000) || !closed.isEmpty());
    }
};

QTEST_MAIN(TestMainWindowBoardCode)
#include "tst_mainwindowboardcode.moc"
