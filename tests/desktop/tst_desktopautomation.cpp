#include "desktopaskuser.h"
#include "desktopautomation.h"
#include "httptestserver.h"
#include "kelbinterface.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "pagelisp.h"
#include "pagelistitem.h"
#include "qcodeeditor.h"
#include "scripteditor.h"
#include "simpeer.h"
#include "startupwizard.h"
#include "testports.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QWizard>

#include <memory>

namespace {

// What a run returns when it ended without asking the application to exit.
constexpr int kRanThrough = 777;

}

// The scripted run of the desktop window, in this process: its presses on a
// widget tree built here, its exits, and the modal tick.
class TestDesktopAutomation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;

    // What the modal tick says while it closes the box shown modal now.
    static QStringList dismissedLines(QWidget *box)
    {
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
        if (!QTest::qWaitFor([box]() { return QApplication::activeModalWidget() == box; })) {
            return {QStringLiteral("the box never became the modal one")};
        }
        QStringList said;
        QtMessageHandler previous = qInstallMessageHandler(nullptr);
        static QStringList *sink = nullptr;
        sink = &said;
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { sink->append(m); });
        DesktopAutomation::dismissModalDialogs();
        qInstallMessageHandler(previous);
        return said;
    }

    // The run inside the application's own loop, as the program starts it; a
    // run that returns without exiting gives kRanThrough.
    static int runInLoop(MainWindow *window, const DesktopAutomation::Options &o)
    {
        // A timer of this call only, so it cannot fire in a later loop; it
        // waits a little so that an exit the run asked for ends the loop
        // first (the same dispatch could otherwise run both).
        QTimer ranThrough;
        ranThrough.setSingleShot(true);
        connect(&ranThrough, &QTimer::timeout, qApp, []() { QCoreApplication::exit(kRanThrough); });
        QTimer::singleShot(0, window, [window, o, &ranThrough]() {
            DesktopAutomation::run(window, o);
            ranThrough.start(100);
        });
        return QCoreApplication::exec();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        // A settings store of the suite's own, in which the window's
        // introduction is done.
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mDir.path());
        QSettings seed;
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.setValue(QStringLiteral("introVersion"), 1);
    }

    // Names are pressed in order, empty entries skipped; a missing name or a
    // disabled button ends the run before the capture, which writes nothing.
    void pressesInOrder_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QStringList>("pressed");
        QTest::addColumn<int>("code");
        QTest::newRow("two, gap between") << "a,,b" << QStringList{"a", "b"} << 0;
        QTest::newRow("label shown") << "label,a" << QStringList{"a"} << 0;
        QTest::newRow("no such control") << "a,nosuch,b" << QStringList{"a"} << -61;
        QTest::newRow("disabled") << "off,a" << QStringList{} << -62;
        QTest::newRow("name not trimmed") << "a, b" << QStringList{"a"} << -61;
    }

    void pressesInOrder()
    {
        QFETCH(QString, clicks);
        QFETCH(QStringList, pressed);
        QFETCH(int, code);

        MainWindow window;
        QStringList seen;
        for (const char *name : {"a", "b", "off"}) {
            auto *button = new QPushButton(QString::fromLatin1(name), &window);
            button->setObjectName(QString::fromLatin1(name));
            connect(button, &QPushButton::clicked, &window, [&seen, name]() { seen << QString::fromLatin1(name); });
        }
        window.findChild<QPushButton *>(QStringLiteral("off"))->setEnabled(false);
        (new QLabel(QStringLiteral("label"), &window))->setObjectName(QStringLiteral("label"));

        DesktopAutomation::Options o;
        o.clicks = clicks;
        o.screenshot = mDir.filePath(QStringLiteral("%1.png").arg(QTest::currentDataTag()));
        QCOMPARE(runInLoop(&window, o), code);
        QCOMPARE(seen, pressed);
        QCOMPARE(QFile::exists(o.screenshot), code == 0);
    }

    // A control in a tab of a tab widget that is itself in a tab: both tabs
    // are in front when it is pressed.
    void nestedTabsComeForward()
    {
        MainWindow window;
        auto *outer = new QTabWidget(&window);
        outer->addTab(new QWidget, QStringLiteral("first"));
        auto *inner = new QTabWidget;
        outer->addTab(inner, QStringLiteral("second"));
        inner->addTab(new QWidget, QStringLiteral("inner first"));
        auto *page = new QWidget;
        inner->addTab(page, QStringLiteral("inner second"));
        auto *button = new QPushButton(QStringLiteral("deep"), page);
        button->setObjectName(QStringLiteral("deep"));
        QCOMPARE(outer->currentIndex(), 0);

        bool bothInFront = false;
        connect(button, &QPushButton::clicked, &window,
                [&]() { bothInFront = outer->currentWidget() == inner && inner->currentWidget() == page; });
        DesktopAutomation::Options o;
        o.clicks = QStringLiteral("deep");
        QCOMPARE(runInLoop(&window, o), kRanThrough);
        QVERIFY(bothInFront);
    }

    // The insights values fill the page before the presses; Analyse without a
    // link is a disabled press; with the simulated controller one request
    // naming the model reaches the chat server.
    void insightsValuesAndAnalyse()
    {
        HttpTestServer chat;
        QVERIFY(chat.listen());
        const QJsonObject message{{"content", "ok"}};
        const QJsonObject choice{{"message", message}, {"finish_reason", "stop"}};
        chat.setRoute(QStringLiteral("/v1/chat/completions"),
                      HttpTestServer::route(200, QJsonDocument(QJsonObject{{"choices", QJsonArray{choice}}}).toJson()));
        QString base = chat.url(QString()).toString();
        while (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        SimPeer peer;
        QVERIFY(peer.listenTcp());

        for (const bool linked : {false, true}) {
            MainWindow window;
            DesktopAutomation::Options o;
            if (linked) {
                o.tcpHost = QStringLiteral("127.0.0.1");
                o.tcpPort = peer.tcpPort();
            }
            o.page = QStringLiteral("Tuning Insights");
            o.insights = true;
            o.insightsProvider = QStringLiteral("openai:%1:m").arg(base);
            o.insightsMaxRows = 300;
            o.insightsReasoning = QStringLiteral("2048");
            o.insightsPrompt = QStringLiteral("Be brief");
            o.clicks = QStringLiteral("analyseButton");
            QCOMPARE(runInLoop(&window, o), linked ? kRanThrough : -62);

            auto *provider = window.findChild<QComboBox *>(QStringLiteral("providerBox"));
            QVERIFY(provider);
            QCOMPARE(provider->currentIndex(), provider->count() - 1);
            QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("modelEdit"))->text(), QStringLiteral("m"));
            QCOMPARE(window.findChild<QSpinBox *>(QStringLiteral("maxRowsBox"))->value(), 300);
            QVERIFY(window.findChild<QComboBox *>(QStringLiteral("reasoningBox"))->currentText().contains("2048"));
            QVERIFY(window.findChild<QGroupBox *>(QStringLiteral("promptGroup"))->isChecked());
            QCOMPARE(chat.requests().size(), linked ? 1 : 0);
        }
        const QJsonObject sent = QJsonDocument::fromJson(chat.requests().constLast().body).object();
        QCOMPARE(sent.value(QStringLiteral("model")).toString(), QStringLiteral("m"));
    }

    // A connection the link gave up on keeps its reason in the status line
    // after the red flash of its message, and the run went on at once.
    void statusLineKeepsTheReason_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("advice");
        QTest::newRow("refused") << true << QStringLiteral("Not connected: Connection refused")
                                 << QStringLiteral(
                                        "Check that the board or simulator is running there and listens on port %1.");
        QTest::newRow("unknown host")
            << false << QStringLiteral("Not connected: Host not found")
            << QStringLiteral("Check the host name \"nosuch.invalid\": no machine of that name was found.");
    }
    void statusLineKeepsTheReason()
    {
        QFETCH(bool, refused);
        QFETCH(QString, shown);
        QFETCH(QString, advice);
        // Bound, never listening: a connection to it is refused.
        const testports::ClosedTcpPort closed;
        QVERIFY(closed.port() > 0);
        const int closedPort = closed.port();
        MainWindow window;
        window.show();
        DesktopAutomation::Options o;
        o.tcpHost = refused ? QStringLiteral("127.0.0.1") : QStringLiteral("nosuch.invalid");
        o.tcpPort = refused ? closedPort : 65102;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runInLoop(&window, o), kRanThrough);
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        // Pages have labels of that name too.
        auto *status = window.statusBar()->findChild<QLabel *>(QStringLiteral("statusLabel"));
        QVERIFY(status);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), shown, 5000);
        // What to check is the line's tip.
        QCOMPARE(status->toolTip(), refused ? advice.arg(closedPort) : advice);
        // Still there after the red flash and many ticks of the window's
        // 20 ms timer: the tick does not put the port's name back.
        QTimer *tick = nullptr;
        for (QTimer *t : window.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            tick = t->interval() == 20 ? t : tick;
        }
        QVERIFY(tick);
        const QSignalSpy ticks(tick, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 120, 60000);
        QCOMPARE(status->text(), shown);
        window.grab().save(mDir.filePath(QStringLiteral("status-%1.png").arg(refused)));
    }

    // A press whose handler never returns ends the run with -60 at the
    // deadline, and no picture is written.
    void pressThatNeverReturns()
    {
        MainWindow window;
        auto *button = new QPushButton(QStringLiteral("stuck"), &window);
        button->setObjectName(QStringLiteral("stuck"));
        connect(button, &QPushButton::clicked, &window, []() {
            QEventLoop never;
            never.exec();
        });
        DesktopAutomation::Options o;
        o.clicks = QStringLiteral("stuck");
        o.screenshot = mDir.filePath(QStringLiteral("stuck.png"));
        o.pressDeadlineMs = 300;
        QCOMPARE(runInLoop(&window, o), -60);
        QVERIFY(!QFile::exists(o.screenshot));
    }

    // What close() leaves open is rejected by the same tick.
    void modalTickEndsStubbornDialogs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("message box, two accept buttons, no escape") << 0;
        QTest::newRow("progress dialog without cancel") << 1;
        QTest::newRow("wizard") << 2;
        QTest::newRow("plain message box") << 3;
    }

    void modalTickEndsStubbornDialogs()
    {
        QFETCH(int, kind);
        std::unique_ptr<QDialog> dialog;
        if (kind == 0) {
            auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Stubborn"), QStringLiteral("Pick one"));
            box->addButton(QStringLiteral("One"), QMessageBox::AcceptRole);
            box->addButton(QStringLiteral("Other"), QMessageBox::AcceptRole);
            dialog.reset(box);
        } else if (kind == 1) {
            auto *progress = new QProgressDialog(QStringLiteral("Working"), QString(), 0, 100);
            progress->setCancelButton(nullptr);
            progress->setMinimumDuration(0);
            dialog.reset(progress);
        } else if (kind == 2) {
            auto *wizard = new QWizard;
            wizard->addPage(new QWizardPage);
            dialog.reset(wizard);
        } else {
            dialog.reset(new QMessageBox(QMessageBox::Information, QStringLiteral("Plain"), QStringLiteral("Text")));
        }
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        QVERIFY(QTest::qWaitFor([&]() { return QApplication::activeModalWidget() == dialog.get(); }, 2000));
        DesktopAutomation::dismissModalDialogs();
        if (kind == 1) {
            // Closing it would cancel its job: it stays until the job ends.
            QVERIFY(dialog->isVisible());
            QVERIFY(!static_cast<QProgressDialog *>(dialog.get())->wasCanceled());
            return;
        }
        QVERIFY(!dialog->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A control is looked up on the page shown, then in the window outside
    // the pages; one that only another page holds is not pressed.
    void pressesWhatThePageShownHolds()
    {
        MainWindow window;
        window.buildAllPages();
        QStringList pressed;
        for (const char *page : {"LispBM Scripting", "QML Scripting"}) {
            auto *run = window.page(QString::fromLatin1(page))->findChild<QAbstractButton *>("runButton");
            QVERIFY(run);
            connect(run, &QAbstractButton::clicked, &window,
                    [&pressed, page]() { pressed << QString::fromLatin1(page); });
        }
        DesktopAutomation::Options o;
        o.page = QStringLiteral("QML Scripting");
        o.clicks = QStringLiteral("runButton");
        QCOMPARE(runInLoop(&window, o), kRanThrough);
        QCOMPARE(pressed, QStringList{QStringLiteral("QML Scripting")});

        o.page = QStringLiteral("LispBM Scripting");
        o.clicks = QStringLiteral("uploadAllButton");
        // Refused with the page that holds it named, never pressed there.
        bool pressedElsewhere = false;
        connect(window.page(QStringLiteral("Firmware"))->findChild<QAbstractButton *>("uploadAllButton"),
                &QAbstractButton::pressed, &window, [&pressedElsewhere]() { pressedElsewhere = true; });
        QCOMPARE(runInLoop(&window, o), -61);
        QVERIFY(!pressedElsewhere);
    }

    // A press whose job shows a progress dialog: the modal tick leaves it,
    // the run waits for the job to end; a job cancelled anyway fails the run.
    void progressDialogsAreLeftToTheirJob_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("closes");
        QTest::newRow("job ends, hides its dialog") << false << false;
        // As the pages end theirs: a progress dialog says "canceled" on
        // every close, which is not the user's cancel.
        QTest::newRow("job ends, closes its dialog") << false << true;
        QTest::newRow("job cancelled") << true << false;
    }

    void progressDialogsAreLeftToTheirJob()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, closes);
        MainWindow window;
        auto *tick = new QTimer(&window);
        connect(tick, &QTimer::timeout, &window, &DesktopAutomation::dismissModalDialogs);
        tick->start(250);
        auto *button = new QPushButton(QStringLiteral("read"), &window);
        button->setObjectName(QStringLiteral("read"));
        bool finished = false;
        connect(button, &QPushButton::clicked, &window, [&]() {
            auto *dialog = new QProgressDialog(QStringLiteral("Reading..."), QStringLiteral("Cancel"), 0, 0, &window);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setMinimumDuration(0);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->show();
            // The job ends on its own after a few ticks, or the user's
            // Cancel stops it.
            QTimer::singleShot(900, dialog, [dialog, cancel, closes]() {
                if (cancel) {
                    dialog->findChild<QPushButton *>()->click();
                } else if (closes) {
                    dialog->close();
                } else {
                    dialog->hide();
                }
                dialog->deleteLater();
            });
            finished = true;
        });
        DesktopAutomation::Options o;
        o.clicks = QStringLiteral("read");
        o.screenshot = mDir.filePath(QStringLiteral("progress-%1-%2.png").arg(cancel).arg(closes));
        QCOMPARE(runInLoop(&window, o), cancel ? -60 : 0);
        QVERIFY(finished);
        QCOMPARE(QFile::exists(o.screenshot), !cancel);
    }

    // Unsaved script tabs make the window ask before it closes; a scripted
    // run answers nothing: its picture written, it ends as done and names
    // the question it dismissed, instead of staying up after its picture.
    void questionLeftOpenAtExit()
    {
        // Asked as the program asks: a dialog, which the modal tick closes.
        DesktopAskUser askUser;
        AskUser::setCurrent(&askUser);
        MainWindow window;
        auto *tick = new QTimer(&window);
        connect(tick, &QTimer::timeout, &window, &DesktopAutomation::dismissModalDialogs);
        tick->start(250);
        auto *lisp = qobject_cast<PageLisp *>(window.page(QStringLiteral("LispBM Scripting")));
        QVERIFY(lisp);
        lisp->editorAt(0)->codeEditor()->setPlainText(QStringLiteral("(+ 1 2)"));
        QVERIFY(lisp->hasUnsavedTabs());

        DesktopAutomation::Options o;
        o.screenshot = mDir.filePath(QStringLiteral("left-open.png"));
        QStringList said;
        QtMessageHandler previous = qInstallMessageHandler(nullptr);
        static QStringList *sink = nullptr;
        sink = &said;
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { sink->append(m); });
        const int code = runInLoop(&window, o);
        qInstallMessageHandler(previous);
        AskUser::setCurrent(nullptr);
        QCOMPARE(code, 0);
        QVERIFY(QFile::exists(o.screenshot));
        QVERIFY2(said.contains(QStringLiteral("screenshot: done; dismissed the question \"Unsaved LispBM Tabs: There "
                                              "are unsaved LispBM tabs open. Do you want to close Fernwick Tool "
                                              "without saving them?\" asked on closing, and ended without saving")),
                 qPrintable(said.join('\n')));
    }

    // A log asked for is shown on its page unless another page was named;
    // a page name the window lacks ends the run naming the pages it has.
    // A --showPage name: the shown name in any case, or its group and name
    // where two rows share it; a shared name alone opens the first and says
    // how to name the others.
    void pageNames_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("error");
        QTest::newRow("as shown") << "Terminal" << 5 << QString();
        QTest::newRow("any case") << "tERMINAL" << 5 << QString();
        QTest::newRow("group and name") << "app settings/GENERAL" << 4 << QString();
        QTest::newRow("group alone") << "App Settings" << 3 << QString();
        QTest::newRow("shared name")
            << "general" << 2
            << "--showPage: \"general\" names 2 pages; opened the first, \"Motor Settings/General\"; name the other "
               "as \"App Settings/General\"";
        QTest::newRow("none") << "Nothing" << -1
                              << "--showPage: no page named \"Nothing\" in this window; its pages: Connection, "
                                 "Motor Settings, Motor Settings/General, App Settings, App Settings/General, "
                                 "Terminal";
    }

    void pageNames()
    {
        QFETCH(QString, asked);
        QFETCH(int, row);
        QFETCH(QString, error);
        const QStringList names{"Connection", "Motor Settings", "General", "App Settings", "General", "Terminal"};
        // Each header begins a group; Terminal is one with no rows in it.
        const QList<bool> headers{false, true, false, true, false, true};
        QString said;
        QCOMPARE(DesktopAutomation::pageRowFor(names, headers, asked, &said), row);
        QCOMPARE(said, error);
    }

    // A long message a capture closes is told shortened at a word, never
    // inside one, in a plain sentence.
    void closedBoxToldAtAWord()
    {
        const QString text = QStringLiteral(
            "Warning: This is a test version of Fernwick Tool. The included firmwares are NOT compatible with "
            "released firmwares and should only be used with this test version. When using a release version of "
            "Fernwick Tool, the firmware must be upgraded even if the version number is the same.");
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Fernwick Tool Test Version"), text);
        const QStringList said = dismissedLines(&box);
        const QString prefix = QStringLiteral("Closed the \"Fernwick Tool Test Version\" box to take the picture: ");
        const QString line = said.filter(prefix).value(0);
        QVERIFY2(line.startsWith(prefix) && line.endsWith(QStringLiteral("...")), qPrintable(said.join('\n')));
        const QString shown = line.mid(prefix.size()).chopped(3);
        QVERIFY(shown.size() <= 200 && shown.size() > 150);
        QVERIFY2(text.startsWith(shown) && text.at(shown.size()) == QLatin1Char(' '), qPrintable(shown));
        QVERIFY(!box.isVisible());
    }

    // A box a capture closes is named with what it said; the introduction,
    // which says nothing of its own, with the keys that pass it and the file
    // that holds them.
    void closedBoxSaysWhatItHeld_data()
    {
        QTest::addColumn<bool>("introduction");
        QTest::addColumn<QString>("line");
        QTest::newRow("message") << false << "Closed the \"Open QML\" box to take the picture: Could not open file.";
        QTest::newRow("introduction")
            << true
            << "Closed the \"Fernwick Tool Introduction\" box to take the picture: a script passes it with "
               "introVersion=1 and intro_done=true under [General] in "
                + QSettings().fileName();
    }

    void closedBoxSaysWhatItHeld()
    {
        QFETCH(bool, introduction);
        QFETCH(QString, line);
        std::unique_ptr<QWidget> box;
        if (introduction) {
            box = std::make_unique<StartupWizard>(nullptr);
        } else {
            box = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Open QML"),
                                                QStringLiteral("Could not open file."));
        }
        const QStringList said = dismissedLines(box.get());
        // The introduction marks itself not done while it is open; the
        // suite's store goes back to done for the tests after this one.
        QSettings().setValue(QStringLiteral("intro_done"), true);
        QVERIFY2(said.contains(line), qPrintable(said.join('\n')));
        QVERIFY(!box->isVisible());
    }

    void pagesAskedFor_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("withLog");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("log alone") << QString() << true << 0 << "Log Analysis";
        QTest::newRow("log and another page") << "Firmware" << true << 0 << "Firmware";
        QTest::newRow("low in the list") << "Terminal" << false << 0 << "Terminal";
        QTest::newRow("no such page") << "No Such Page" << false << -61 << QString();
        QTest::newRow("no such page, with a log") << "No Such Page" << true << -61 << QString();
    }

    void pagesAskedFor()
    {
        QFETCH(QString, page);
        QFETCH(bool, withLog);
        QFETCH(int, code);
        QFETCH(QString, shown);
        const QString log = mDir.filePath(QStringLiteral("trip.csv"));
        QFile trip(log);
        QVERIFY(trip.open(QIODevice::WriteOnly));
        trip.write("t_day:Time:s:2:0:1;speed:Speed:km/h:1;current:Current:A:2\n");
        for (int i = 0; i < 20; ++i) {
            trip.write(QStringLiteral("%1;%2;%3\n").arg(36000 + i).arg(10 + i % 7).arg(i % 5).toUtf8());
        }
        trip.close();

        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DesktopAutomation::Options o;
        o.page = page;
        if (withLog) {
            o.logPath = log;
        }
        QStringList said;
        QtMessageHandler previous = qInstallMessageHandler(nullptr);
        static QStringList *sink = nullptr;
        sink = &said;
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { sink->append(m); });
        const int ended = runInLoop(&window, o);
        qInstallMessageHandler(previous);
        QCOMPARE(ended, code == 0 ? kRanThrough : code);
        if (code != 0) {
            const QString told = said.filter(QStringLiteral("--showPage: no page named \"No Such Page\" in this "
                                                            "window; its pages: "))
                                     .value(0);
            QVERIFY2(told.contains(QStringLiteral("Log Analysis")) && told.contains(QStringLiteral("Firmware")),
                     qPrintable(said.join('\n')));
            return;
        }
        const PageListItem *item = window.pageItem(window.form()->pageList->currentRow());
        QVERIFY(item);
        QCOMPARE(item->name(), shown);
        // The row asked for is seen whole in the list, not cut at its edge.
        QListWidget *list = window.form()->pageList;
        const QRect seen = list->visualItemRect(list->currentItem());
        QVERIFY2(seen.top() >= 0 && seen.bottom() < list->viewport()->height(),
                 qPrintable(QStringLiteral("row at %1..%2 of %3")
                                .arg(seen.top())
                                .arg(seen.bottom())
                                .arg(list->viewport()->height())));
    }

    // Any of the page's values, a row limit alone among them, fills it.
    void insightsAsked_data()
    {
        QTest::addColumn<int>("maxRows");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("asked");
        QTest::newRow("nothing") << 200 << QString() << false;
        QTest::newRow("row limit alone") << 50 << QString() << true;
        QTest::newRow("model") << 200 << "m" << true;
    }

    void insightsAsked()
    {
        QFETCH(int, maxRows);
        QFETCH(QString, model);
        QFETCH(bool, asked);
        DesktopAutomation::Options o;
        o.insightsMaxRows = maxRows;
        o.insightsModel = model;
        QCOMPARE(DesktopAutomation::insightsAsked(o, 200), asked);
    }
};

QTEST_MAIN(TestDesktopAutomation)
#include "tst_desktopautomation.moc"
