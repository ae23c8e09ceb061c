#include "appmodes.h"
#include "apptexts.h"
#include "boardsetupwindow.h"
#include "clioptions.h"
#include "kelbtestenv.h"
#include "windowlibrary.h"
#include "windowmodes.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <functional>
#include <memory>

namespace {

BoardSetupWindow *openBoardSetupWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *b = qobject_cast<BoardSetupWindow *>(w); b && b->isVisible()) {
            return b;
        }
    }
    return nullptr;
}

} // namespace

// --useBoardSetupWindow run in this process, the window closed from a timer
// as a user would close it.
class TestBoardSetupMode : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mSettings;
    QTemporaryDir mWork;
    // Why the last run was ended from outside; empty when it ended itself.
    QString mProblem;

    // Runs the mode; withWindow gets the open window, then it is closed. A
    // dialog that opens is one nobody answers here: it is named in mProblem
    // and the run ended, as is a run whose window never comes or never goes.
    int runMode(const std::function<void(BoardSetupWindow *)> &withWindow)
    {
        constexpr int kEndedFromOutside = -2000;
        mProblem.clear();
        CliOptions opts;
        opts.useBoardSetupWindow = true;
        QSettings settings;
        int argc = 1;
        char name[] = "fernwick-tool";
        char *argv[] = {name, nullptr};
        bool seen = false;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&]() {
            if (!mProblem.isEmpty()) {
                return;
            }
            if (QWidget *modal = QApplication::activeModalWidget()) {
                const auto *box = qobject_cast<QMessageBox *>(modal);
                mProblem = QStringLiteral("a dialog opened that nobody answers: \"%1\" %2")
                               .arg(modal->windowTitle(), box ? box->text() : QString());
                QCoreApplication::exit(kEndedFromOutside);
                return;
            }
            if (clock.elapsed() > 60000) {
                mProblem = seen ? QStringLiteral("the window was closed but the mode did not end within 60 s")
                                : QStringLiteral("no board setup window opened within 60 s");
                QCoreApplication::exit(kEndedFromOutside);
                return;
            }
            BoardSetupWindow *w = openBoardSetupWindow();
            if (!w || seen) {
                return;
            }
            seen = true;
            withWindow(w);
            QTimer::singleShot(100, w, [w]() { w->close(); });
        });
        poll.start(50);
        const int code = runModes(argc, argv, opts, settings, false);
        poll.stop();
        return seen ? code : -1000;
    }

private slots:
    void initTestCase()
    {
        mSettings = kelbtest::freshSettings();
        QVERIFY(mWork.isValid());
        // The window modes are linked into this test, not loaded.
        setWindowModeRunner(&runWindowModeHere);
        QDir::setCurrent(mWork.path());
        // The test version's notice comes a second after the window's
        // connection is made; on a loaded machine the window is still open
        // then. It has been seen, as by a user who started this build before.
        QSettings().setValue(QStringLiteral("test_notice_seen"), AppTexts::versionText());
    }

    // The window starts instead of a refusal, stores the version and its
    // geometry when it goes, and opens where it was left; closed maximised,
    // it keeps the size it had before.
    void startsAndKeepsItsPlace()
    {
        const int first = runMode([](BoardSetupWindow *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Board Setup"));
            w->resize(700, 800);
            w->move(40, 50);
        });
        QVERIFY2(mProblem.isEmpty(), qPrintable(mProblem));
        QCOMPARE(first, 0);
        {
            QSettings s;
            QCOMPARE(s.value("version").toString(), QStringLiteral("7.01"));
            QCOMPARE(s.value("introVersion").toInt(), 1);
            QCOMPARE(s.value("boardsetupwindow/size").toSize(), QSize(700, 800));
        }

        QSize size;
        QPoint pos;
        const int second = runMode([&](BoardSetupWindow *w) {
            size = w->size();
            pos = w->pos();
            w->showMaximized();
        });
        QVERIFY2(mProblem.isEmpty(), qPrintable(mProblem));
        QCOMPARE(second, 0);
        QCOMPARE(size, QSize(700, 800));
        QCOMPARE(pos, QPoint(40, 50));
        QSettings s;
        QVERIFY(s.value("boardsetupwindow/maximized").toBool());
        QCOMPARE(s.value("boardsetupwindow/size").toSize(), QSize(700, 800));
    }
};

QTEST_MAIN(TestBoardSetupMode)
#include "tst_boardsetupmode.moc"
