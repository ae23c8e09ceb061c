#include "desktopautomation.h"
#include "httptestserver.h"
#include "mainwindow.h"
#include "simpeer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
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
        QVERIFY(!dialog->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TestDesktopAutomation)
#include "tst_desktopautomation.moc"
