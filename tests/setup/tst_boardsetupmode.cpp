#include "appmodes.h"
#include "boardsetupwindow.h"
#include "clioptions.h"
#include "kelbtestenv.h"
#include "windowlibrary.h"
#include "windowmodes.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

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

    // Runs the mode; withWindow gets the open window, then it is closed.
    int runMode(const std::function<void(BoardSetupWindow *)> &withWindow)
    {
        CliOptions opts;
        opts.useBoardSetupWindow = true;
        QSettings settings;
        int argc = 1;
        char name[] = "fernwick-tool";
        char *argv[] = {name, nullptr};
        bool seen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&]() {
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
    }

    // The window starts instead of a refusal, stores the version and its
    // geometry when it goes, and opens where it was left; closed maximised,
    // it keeps the size it had before.
    void startsAndKeepsItsPlace()
    {
        QCOMPARE(runMode([](BoardSetupWindow *w) {
                     QCOMPARE(w->windowTitle(), QStringLiteral("Board Setup"));
                     w->resize(700, 800);
                     w->move(40, 50);
                 }),
                 0);
        {
            QSettings s;
            QCOMPARE(s.value("version").toString(), QStringLiteral("7.01"));
            QCOMPARE(s.value("introVersion").toInt(), 1);
            QCOMPARE(s.value("boardsetupwindow/size").toSize(), QSize(700, 800));
        }

        QSize size;
        QPoint pos;
        QCOMPARE(runMode([&](BoardSetupWindow *w) {
                     size = w->size();
                     pos = w->pos();
                     w->showMaximized();
                 }),
                 0);
        QCOMPARE(size, QSize(700, 800));
        QCOMPARE(pos, QPoint(40, 50));
        QSettings s;
        QVERIFY(s.value("boardsetupwindow/maximized").toBool());
        QCOMPARE(s.value("boardsetupwindow/size").toSize(), QSize(700, 800));
    }
};

QTEST_MAIN(TestBoardSetupMode)
#include "tst_boardsetupmode.moc"
