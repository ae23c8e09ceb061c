// The QML scripting page offscreen: tabs and the run text, runs in its QML
// panel, the console, the board's QML interface on the simulated controller
// over loopback TCP, and the C-array export into a temporary folder.
#include "commands.h"
#include "ktextbrowser.h"
#include "pagerig.h"
#include "pagescripting.h"
#include "pagetheme.h"
#include "qcodeeditor.h"
#include "qmlwarnings.h"
#include "qmlwindowhost.h"
#include "registerqmltypes.h"
#include "scriptedaskuser.h"
#include "scripteditor.h"
#include "storedimage.h"
#include "themecolors.h"

#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickWidgets/QQuickWidget>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

namespace {

// The tab texts carry state as well as names: "(main)" on a main tab bound to a file, and a
// trailing "*" for unsaved edits.
QStringList pageScriptingTitles(PageScripting &page)
{
    QStringList out;
    for (int i = 0; i < page.fileTabs()->count(); ++i) {
        out << page.fileTabs()->tabText(i);
    }
    return out;
}

// Finds a button by its object name. The result is null when there is none and callers click it
// directly, so a renamed button must be renamed here too.
QPushButton *pageScriptingTestButton(QWidget &page, const char *name)
{
    return page.findChild<QPushButton *>(QString::fromLatin1(name));
}

// The file is flushed and closed when f goes out of scope, so it can be read as soon as this
// returns. A failed open ends only this helper, not the test that called it.
void pageScriptingWrite(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray pageScriptingReadAll(const QString &path)
{
    QFile f(path);
    // A file that can't be opened reads as empty, so a missing export shows up as a failed
    // comparison in the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A window host that records what the page asks of it.
class RecordingWindowHost : public QmlWindowHost
{
public:
    // The list belongs to the test and is only pointed to, so it must outlive the host.
    explicit RecordingWindowHost(QStringList *calls)
        : mCalls(calls)
    {
    }
    bool start(BoardSession *, const QString &document) override
    {
        mCalls->append(QStringLiteral("start ") + document);
        mRunning = true;
        // Starting succeeds at once, so the page goes on to hand over the document to show.
        return true;
    }
    void stop() override
    {
        mCalls->append(QStringLiteral("stop"));
        mRunning = false;
    }
    // The page's next run depends on this: a host that is already running gets its cache cleared
    // and is not started again.
    bool isRunning() const override { return mRunning; }
    void clearQmlCache() override { mCalls->append(QStringLiteral("clear")); }
    void reloadFile(const QString &fileName) override { mCalls->append(QStringLiteral("file ") + fileName); }
    void reloadQml(const QString &text) override { mCalls->append(QStringLiteral("qml ") + text); }
    void toggleFullscreen() override { mCalls->append(QStringLiteral("fullscreen")); }

private:
    QStringList *mCalls;
    bool mRunning = false;
};

QString pageScriptingResourceText(const QString &path)
{
    QFile f(path);
    // A null string when the resource is missing, which can't equal the text of an opened example.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Picks the example by its file name in the page's list and opens it the
// way the user does.
bool pageScriptingOpenExample(PageScripting &page, const QString &name)
{
    // Anything but a single exact match counts as failure, so a missing or doubled name is
    // reported and the wrong example is not opened.
    auto *list = page.findChild<QListWidget *>(QStringLiteral("exampleList"));
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    if (found.size() != 1) {
        return false;
    }
    // The button opens the list's current item, so the selection has to come before the click.
    list->setCurrentItem(found.first());
    pageScriptingTestButton(page, "openExampleButton")->click();
    return true;
}

// The item the panel created from the run text, once it is there.
QQuickItem *pageScriptingRunningItem(PageScripting &page)
{
    // Each step can be missing for a while: the root until the panel has loaded, and the
    // container's child until the run text has been turned into an item. Null means "not yet", so
    // callers poll this.
    QQuickItem *root = page.qmlWidget()->rootObject();
    QQuickItem *container = root ? root->findChild<QQuickItem *>(QStringLiteral("container")) : nullptr;
    return container && !container->childItems().isEmpty() ? container->childItems().first() : nullptr;
}

// Picks the requests with command byte id out of what the rig has logged from position from
// onwards. Callers note requests.size() before they act, so older traffic in the same log is left
// out.
QList<QByteArray> pageScriptingRequests(const PageRig &rig, qsizetype from, quint8 id)
{
    QList<QByteArray> out;
    for (const QByteArray &r : rig.requests.mid(from)) {
        if (!r.isEmpty() && quint8(r.at(0)) == id) {
            out.append(r);
        }
    }
    return out;
}

}

// The page's QML view has drawn a frame asked for now, showing what it
// holds at this point.
static bool pageScriptingDrawn(PageScripting &page)
{
    QQuickWindow *window = page.qmlWidget()->quickWindow();
    // The spy has to exist before the update is asked for, or a quick frame could pass unseen.
    QSignalSpy drawn(window, &QQuickWindow::afterRendering);
    window->update();
    // wait() reports only a signal that comes during the wait, so a frame drawn before it is
    // looked up in the spy.
    return drawn.wait(20000) || !drawn.isEmpty();
}

// Most tests build their own page and session, so page state doesn't pass between them. The
// temporary folder lasts for the whole run, and the board made for the examples is kept from row
// to row so that each row needn't connect again.
class TstPageScripting : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mSettings;
    QTemporaryDir mDir;
    // One simulated board for all the examples: they talk to it as they
    // would to a real one, and its replies reach their handlers.
    std::unique_ptr<PageRig> mExampleRig;

    void startExampleRig()
    {
        // The rig is kept only if it started. After a failure the pointer stays empty, the calling
        // test fails on its own check, and the next one tries again.
        if (!mExampleRig) {
            auto rig = std::make_unique<PageRig>();
            if (rig->start()) {
                mExampleRig = std::move(rig);
            }
        }
    }

    // Runs the example in a fresh page's panel on the shared board.
    QQuickItem *runExample(PageScripting &page, const QString &name)
    {
        page.setKelb(mExampleRig->kelb.get());
        page.resize(1000, 700);
        // The page is shown before the run because the example has to be laid out and drawn, not
        // just loaded.
        page.show();
        if (!pageScriptingOpenExample(page, name)) {
            return nullptr;
        }
        pageScriptingTestButton(page, "runButton")->click();
        if (!QTest::qWaitFor([&page]() { return pageScriptingRunningItem(page) != nullptr; })) {
            return nullptr;
        }
        return pageScriptingRunningItem(page);
    }

private slots:
    void initTestCase()
    {
        // The returned folder is held for the whole run; init() empties the settings between tests
        // instead of making new ones.
        mSettings = kelbtest::freshSettings();
        // The QML types must be known before a page loads a document that imports them.
        registerQmlTypes();
    }
    void init() { QSettings().clear(); }
    // Takes the shared board down while the test run is still going, not later with the test
    // object itself.
    void cleanupTestCase() { mExampleRig.reset(); }

    void tabsAndRunText()
    {
        ScriptedAskUser ask;
        const QString x = mDir.filePath(QStringLiteral("x.qml"));
        const QString y = mDir.filePath(QStringLiteral("y.qml"));
        pageScriptingWrite(x, "Item {}");
        pageScriptingWrite(y, "Rectangle {}");
        PageScripting page;
        // A new page starts with one tab, which has no file yet.
        QCOMPARE(pageScriptingTitles(page), QStringList{QStringLiteral("main")});
        // Without a file there is no folder to import, so the text starts with the two fixed
        // imports.
        QVERIFY(page.qmlToRun(true, true)
                    .startsWith(QStringLiteral("import Holmer.kelb.kelbinterface 1.0;import \"qrc:/mobile\";")));

        // A dropped file always gets a new tab.
        QVERIFY(page.openFileInNewTab(y));
        QCOMPARE(pageScriptingTitles(page), (QStringList{QStringLiteral("main"), QStringLiteral("y.qml")}));

        // A file opened into the empty main tab names it.
        page.mainEditor()->codeEditor()->setPlainText(QStringLiteral("Item {}"));
        page.mainEditor()->setFileNow(x);
        // Binding the file leaves no "*", although the text was set just before.
        QCOMPARE(page.fileTabs()->tabText(0), QStringLiteral("x.qml (main)"));
        QCOMPARE(page.mainFileDir(), QFileInfo(x).absolutePath());
        // The folder import is a proper file URL, then the two imports, then
        // the main tab's text whatever tab is current.
        page.fileTabs()->setCurrentIndex(1);
        // The imports are joined with semicolons and no line breaks, so they add no lines above
        // the user's text and line numbers in QML messages still match the editor.
        QCOMPARE(page.qmlToRun(true, true),
                 QStringLiteral("import \"") + QUrl::fromLocalFile(QFileInfo(x).absolutePath()).toString()
                     + QStringLiteral("\";import Holmer.kelb.kelbinterface 1.0;import \"qrc:/mobile\";Item {}"));
        // A file URL has an empty host, so an absolute path follows two slashes and starts with
        // the third.
        QVERIFY(page.qmlToRun(true, true).startsWith(QStringLiteral("import \"file:///")));

        // Edits mark once; closing the main tab empties it.
        page.mainEditor()->codeEditor()->insertPlainText(QStringLiteral("a"));
        page.mainEditor()->codeEditor()->insertPlainText(QStringLiteral("b"));
        QCOMPARE(page.fileTabs()->tabText(0), QStringLiteral("x.qml (main)*"));
        QVERIFY(page.hasUnsavedTabs());
        ask.answer = AskUser::Yes;
        // Clicks the tab's own close button. The main tab can't go away: after Yes it is back to
        // the bare name "main", its file is forgotten, and the folder import goes with it.
        qobject_cast<QPushButton *>(page.fileTabs()->tabBar()->tabButton(0, QTabBar::RightSide))->click();
        QCOMPARE(ask.titles(), QStringList{QStringLiteral("Delete the tab")});
        QCOMPARE(pageScriptingTitles(page), (QStringList{QStringLiteral("main"), QStringLiteral("y.qml")}));
        QCOMPARE(page.mainFileDir(), QString());
    }

    void consoleLines()
    {
        PageScripting page;
        auto *console = page.findChild<KTextBrowser *>(QStringLiteral("debugEdit"));
        page.debugMsgRx(QtWarningMsg, QStringLiteral("bad <b>thing</b>"));
        page.debugMsgRx(QtDebugMsg, QStringLiteral("fine"));
        // Messages are gathered before they are shown, so they are flushed before the text is
        // read.
        console->flushNow();
        const QString html = console->toHtml();
        // The tags must be readable as text. If the message were taken as HTML, they would vanish
        // from the plain text.
        QVERIFY(console->toPlainText().contains(QStringLiteral("bad <b>thing</b>")));
        QVERIFY(console->toPlainText().contains(QStringLiteral("fine")));
        // Red is the colour expected for the warning.
        QVERIFY(html.contains(QStringLiteral("#ff0000")));
        // The pattern is anchored to the very start of the text, so it checks the first line:
        // date, time, then the message.
        const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: bad"));
        QVERIFY(stamp.match(console->toPlainText()).hasMatch());
    }

    // The console drops what building the page printed once the page has
    // settled; a run started before that clears it at its start instead, and
    // its own messages stay.
    void runKeepsItsMessages()
    {
        const auto kelb = testsession::make();
        PageScripting page;
        page.setKelb(kelb.get());
        auto *console = page.findChild<KTextBrowser *>(QStringLiteral("debugEdit"));
        // Guarded, because the timer is deleted during the test and the check further down needs
        // to see that as null.
        QPointer<QTimer> settle = page.findChild<QTimer *>(QStringLiteral("startupClearTimer"));
        QVERIFY(settle);
        // The run below has to start before the page has settled, so the timer must still be
        // going.
        QVERIFY(settle->isActive());
        page.debugMsgRx(QtDebugMsg, QStringLiteral("while building"));
        // Puts the early message on show first, so that the run really has something to clear.
        console->flushNow();
        page.mainEditor()->codeEditor()->setPlainText(QStringLiteral("import QtQuick\nItem {}"));
        pageScriptingTestButton(page, "runButton")->click();
        page.debugMsgRx(QtDebugMsg, QStringLiteral("from the run"));
        console->flushNow();
        QVERIFY(!console->toPlainText().contains(QStringLiteral("while building")));
        QVERIFY(console->toPlainText().contains(QStringLiteral("from the run")));
        // Once the timer object is gone its clearing can no longer come, so the second look at the
        // run's message is final.
        QTRY_VERIFY(settle.isNull());
        QVERIFY(console->toPlainText().contains(QStringLiteral("from the run")));
    }

    void runInPanelTwice()
    {
        const auto kelb = testsession::make();
        PageScripting page;
        page.setKelb(kelb.get());
        page.resize(1000, 700);
        page.show();
        page.mainEditor()->codeEditor()->setPlainText(
            QStringLiteral("import QtQuick\nItem { objectName: \"userItem\"; anchors.fill: parent }"));
        // The second run must replace the first one's item. If the old item stayed, two children
        // named userItem would be found.
        for (int run = 0; run < 2; ++run) {
            pageScriptingTestButton(page, "runButton")->click();
            QTRY_VERIFY(page.qmlWidget()->rootObject());
            QTRY_COMPARE(page.qmlWidget()->rootObject()->findChildren<QQuickItem *>(QStringLiteral("userItem")).size(),
                         1);
        }
        // Stop puts a fresh panel in place.
        QQuickWidget *before = page.qmlWidget();
        pageScriptingTestButton(page, "stopButton")->click();
        QVERIFY(page.qmlWidget() != before);
        // The new panel has nothing loaded, so nothing of the stopped run is left on show.
        QVERIFY(!page.qmlWidget()->rootObject());
    }

    void examplesListedAndOpened()
    {
        PageScripting page;
        auto *list = page.findChild<QListWidget *>(QStringLiteral("exampleList"));
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) {
            shown << list->item(i)->text();
        }
        QStringList sorted = shown;
        sorted.sort();
        // The list is compared with a sorted copy of itself, so the test holds when examples are
        // added.
        QCOMPARE(shown, sorted);
        QVERIFY(shown.contains(QStringLiteral("SendToLbm.qml")));
        // Filtering by the ending must remove nothing, so other files in the folder would be
        // noticed.
        QCOMPARE(shown.filter(QRegularExpression(QStringLiteral("\\.qml$"))), shown);

        // The first fills the empty main tab, the next gets a tab of its own;
        // neither is bound to the built-in file.
        QVERIFY(pageScriptingOpenExample(page, QStringLiteral("SendToLbm.qml")));
        QCOMPARE(pageScriptingTitles(page), QStringList{QStringLiteral("main")});
        // The text has to match the resource exactly, with no imports added to what the user sees.
        QCOMPARE(page.mainEditor()->codeEditor()->toPlainText(),
                 pageScriptingResourceText(QStringLiteral(":/res/qml/Examples/SendToLbm.qml")));
        QVERIFY(pageScriptingOpenExample(page, QStringLiteral("PollValues.qml")));
        QCOMPARE(pageScriptingTitles(page), (QStringList{QStringLiteral("main"), QStringLiteral("Unnamed")}));
        QCOMPARE(page.editorAt(1)->codeEditor()->toPlainText(),
                 pageScriptingResourceText(QStringLiteral(":/res/qml/Examples/PollValues.qml")));
        // With no file name the tab has nothing to save back to, which suits a resource that can't
        // be written.
        QCOMPARE(page.editorAt(1)->fileNow(), QString());
    }

    // Every example runs in the panel against the simulated board for a
    // while (its timers fire, the board's replies reach its handlers)
    // without a single QML warning, and its root fills the panel.
    void examplesRunInPanel_data()
    {
        QTest::addColumn<QString>("name");
        // The rows come from the resource folder itself, so a new example is tested without a
        // change here.
        const QStringList names = QDir(QStringLiteral(":/res/qml/Examples")).entryList(QDir::Files, QDir::Name);
        // Without this an empty folder would give no rows, and the test would check nothing.
        QVERIFY(!names.isEmpty());
        for (const QString &name : names) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }
    void examplesRunInPanel()
    {
        QFETCH(QString, name);
        // Set before the page is built, so that warnings from loading count as well as those from
        // running.
        qmlwarnings::failOnQmlWarnings();
        startExampleRig();
        QVERIFY(mExampleRig);
        PageScripting page;
        QQuickItem *item = runExample(page, name);
        QVERIFY(item);
        QQuickItem *container = item->parentItem();
        // A lower bound first: in a collapsed panel the margins below would hold for an item of no
        // use.
        QVERIFY(container->width() > 100 && container->height() > 100);
        // Filling the parent, less a margin of at most 10 on each side.
        QVERIFY(item->width() >= container->width() - 20 && item->width() <= container->width());
        QVERIFY(item->height() >= container->height() - 20 && item->height() <= container->height());
        // The example has been drawn, and it keeps running a while after.
        QVERIFY(pageScriptingDrawn(page));
        QTest::qWait(700);
        // The same item must still be there, so the example has neither been removed nor loaded
        // again meanwhile.
        QCOMPARE(pageScriptingRunningItem(page), item);
        pageScriptingTestButton(page, "stopButton")->click();
    }

    // What the examples that talk to a board script put on the wire.
    void examplesSendCustomData_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("payload");
        // The length 6 is given because a QByteArray made from the bare literal would stop at the
        // zero, and that zero is part of the message.
        QTest::newRow("text with its zero")
            << QStringLiteral("SendToLbm.qml") << QStringLiteral("Send Hello") << QByteArray("Hello\0", 6);
        // Nothing held: no direction; position and yaw control on.
        QTest::newRow("remote at rest") << QStringLiteral("BalanceUi.qml") << QString()
                                        << QByteArray::fromHex("000000000101");
    }
    void examplesSendCustomData()
    {
        QFETCH(QString, name);
        QFETCH(QString, button);
        QFETCH(QByteArray, payload);
        qmlwarnings::failOnQmlWarnings();
        startExampleRig();
        QVERIFY(mExampleRig);
        PageScripting page;
        QQuickItem *item = runExample(page, name);
        QVERIFY(item);
        // The board is shared with earlier rows, so only requests after this point may count as
        // this example's.
        const qsizetype from = mExampleRig->requests.size();
        if (!button.isEmpty()) {
            QQuickItem *target = nullptr;
            for (QQuickItem *child : item->findChildren<QQuickItem *>()) {
                // The button is found by class name and label, which needs no private Qt Quick
                // header. Of several with the same label, the last one is used.
                if (child->inherits("QQuickAbstractButton") && child->property("text").toString() == button) {
                    target = child;
                }
            }
            QVERIFY(target);
            // The centre is turned from the button's own coordinates into those of the scene,
            // which are also the widget's, so a real mouse press goes through the view as a user's
            // would.
            const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
            QTest::mouseClick(page.qmlWidget(), Qt::LeftButton, {}, centre.toPoint());
        }
        const QByteArray expected = QByteArray(1, char(COMM_SEND_CUSTOM_APP_DATA)) + payload;
        // The whole request has to match, command byte included. Others may come before it, since
        // an example can send more than once.
        QTRY_VERIFY(pageScriptingRequests(*mExampleRig, from, COMM_SEND_CUSTOM_APP_DATA).contains(expected));
        pageScriptingTestButton(page, "stopButton")->click();
    }

    void runInWindow()
    {
        const auto kelb = testsession::make();
        {
            // Without a window host the page says so.
            PageScripting page;
            page.setKelb(kelb.get());
            QSignalSpy dialogs(kelb.get(), &BoardSession::messageDialog);
            pageScriptingTestButton(page, "runWindowButton")->click();
            QCOMPARE(dialogs.size(), 1);
            QCOMPARE(dialogs.at(0).at(1).toString(), QStringLiteral("The QML window host is not part of this build."));
        }
        // Declared before the page, so it is still there when the page and its host are destroyed.
        QStringList calls;
        // The page takes its host while it is being built, so the maker has to be set before that
        // line. It is emptied right after, so that pages in other tests get none.
        QmlWindowHost::setMaker([&calls]() { return std::make_unique<RecordingWindowHost>(&calls); });
        PageScripting page;
        QmlWindowHost::setMaker({});
        page.setKelb(kelb.get());
        page.mainEditor()->codeEditor()->setPlainText(QStringLiteral("Item {}"));
        auto *button = pageScriptingTestButton(page, "runWindowButton");
        button->click();
        // The run goes on after the click returns. The button stays disabled until it is over, so
        // a second click can't mix two sequences.
        QVERIFY(!button->isEnabled());
        // Only the start has happened at this point; the loader file and the QML text follow from
        // the event loop.
        QCOMPARE(calls, QStringList{QStringLiteral("start qrc:/res/qml/MainLoader.qml")});
        QTRY_COMPARE(calls.size(), 2);
        QCOMPARE(calls.at(1), QStringLiteral("file qrc:/res/qml/DynamicLoader.qml"));
        QTRY_VERIFY(button->isEnabled());
        // The window gets the same text that qmlToRun gives for the main tab.
        QCOMPARE(calls.at(2), QStringLiteral("qml ") + page.qmlToRun(true, true));
        button->click();
        // The host is running by now, so the second run begins by clearing the cache and there is
        // no second start.
        QCOMPARE(calls.at(3), QStringLiteral("clear"));
        QTRY_VERIFY(button->isEnabled());
        pageScriptingTestButton(page, "fullscreenButton")->click();
        pageScriptingTestButton(page, "stopButton")->click();
        // The first run made entries 0 to 2 and the second 3 to 5, so these two come at 6. The
        // wait above is needed for that.
        QCOMPARE(calls.mid(6), (QStringList{QStringLiteral("fullscreen"), QStringLiteral("stop")}));
    }

    void cArrayExport()
    {
        ScriptedAskUser ask;
        PageScripting page;
        page.mainEditor()->codeEditor()->setPlainText(QStringLiteral("Item{}"));
        const QByteArray data = page.compressedQml();
        QCOMPARE(data, StoredImage::compressQml(QStringLiteral("Item{}")));
        // The data starts with the unpacked length, high byte first, then the zlib header 78 da.
        // 0x40 is 64: the two fixed imports take 37 and 21 characters and Item{} takes 6.
        QVERIFY(data.startsWith(QByteArray::fromHex("0000004078da")));

        pageScriptingTestButton(page, "calcSizeButton")->click();
        QCOMPARE(ask.texts().last(), QStringLiteral("Compressed QML size: %1").arg(data.size()));

        // The upper-case ending is dropped and out.c and out.h are written, so the user may pick
        // either file of the pair.
        ask.path = mDir.filePath(QStringLiteral("out.H"));
        QVERIFY(page.exportCArray(QStringLiteral("qml_hw")));
        const QString source = QString::fromUtf8(pageScriptingReadAll(mDir.filePath(QStringLiteral("out.c"))));
        const QString header = QString::fromUtf8(pageScriptingReadAll(mDir.filePath(QStringLiteral("out.h"))));
        QVERIFY(
            source.startsWith(QStringLiteral("// This file is autogenerated by Fernwick Tool\n\n#include \"out.h\"\n\n"
                                             "uint8_t data_qml_hw[%1] = {\n\t0x00, 0x00, 0x00, 0x40, 0x78, 0xda, ")
                                  .arg(data.size())));
        QVERIFY(source.endsWith(QStringLiteral(", \n};\n")));
        const QStringList lines = source.split(QLatin1Char('\n'));
        // A full line holds 16 bytes and a shorter last line doesn't match the pattern, so the
        // count is the whole part of the division: 70 bytes would give 4 lines, with 6 bytes left
        // over.
        QCOMPARE(int(lines.filter(QRegularExpression(QStringLiteral("^\t(0x[0-9a-f]{2}, ){16}$"))).size()),
                 int(data.size() / 16));
        QVERIFY(header.contains(QStringLiteral("#ifndef OUT_H_\n#define OUT_H_\n")));
        // The array and macro names come from the argument, the guard from the file name.
        QVERIFY(header.contains(QStringLiteral("#define DATA_QML_HW_SIZE\t\t%1\n").arg(data.size())));
        QVERIFY(header.contains(QStringLiteral("extern uint8_t data_qml_hw[];")));

        ask.path = mDir.filePath(QStringLiteral("out.qml"));
        QVERIFY(page.exportCArray(QStringLiteral("qml_app")));
        // An ending that is neither .c nor .h is kept as part of the name, and the guard takes it
        // in too.
        QVERIFY(pageScriptingReadAll(mDir.filePath(QStringLiteral("out.qml.h"))).contains("#ifndef OUT_QML_H_"));
        QVERIFY(QFile::exists(mDir.filePath(QStringLiteral("out.qml.c"))));

        // Nothing is written when one of the pair cannot be.
        ask.path = mDir.filePath(QStringLiteral("none/out.c"));
        QVERIFY(!page.exportCArray(QStringLiteral("qml_hw")));
        // An empty path is what a cancelled file dialog gives, and it must also report that
        // nothing was exported.
        ask.path.clear();
        QVERIFY(!page.exportCArray(QStringLiteral("qml_hw")));

        QCOMPARE(PageScripting::headerGuard(QStringLiteral("board-ui.h")), QStringLiteral("BOARD_UI_H_"));
        // Each character that is not a letter or digit turns into one underscore, and runs are not
        // merged: the quote, the star and the dot give three in a row.
        QCOMPARE(PageScripting::headerGuard(QStringLiteral("a b\"*.h")), QStringLiteral("A_B___H_"));
    }

    void boardInterface()
    {
        // Without a link the log says so and nothing is sent.
        {
            const auto kelb = testsession::make();
            PageScripting page;
            page.setKelb(kelb.get());
            pageScriptingTestButton(page, "uploadButton")->click();
            QCOMPARE(page.findChild<QPlainTextEdit *>(QStringLiteral("uploadTextEdit"))->toPlainText(),
                     QStringLiteral("Not connected"));
            // The button must be usable again after the early end, or the user could not retry
            // once connected.
            QVERIFY(pageScriptingTestButton(page, "uploadButton")->isEnabled());
        }

        PageRig rig;
        QVERIFY(rig.start());
        ScriptedAskUser ask;
        PageScripting page;
        page.setKelb(rig.kelb.get());
        page.mainEditor()->codeEditor()->setPlainText(QStringLiteral("Item{}"));
        const QByteArray data = page.compressedQml();
        qsizetype from = rig.requests.size();
        pageScriptingTestButton(page, "uploadButton")->click();
        // The log is complete as soon as click() returns, so the upload has run to its end inside
        // the click and the requests can be read straight away.
        QCOMPARE(page.findChild<QPlainTextEdit *>(QStringLiteral("uploadTextEdit"))->toPlainText(),
                 QStringLiteral("Erasing QMLUI...\nErase OK!\nWriting data...\nWrite OK!"));
        QByteArray erase = QByteArray(1, char(COMM_QML_UI_ERASE));
        // The erase asks for 100 bytes more than the data, sent high byte first. For 70 bytes of
        // data that is 170, or 00 00 00 aa.
        const quint32 size = quint32(data.size() + 100);
        erase.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
        QCOMPARE(pageScriptingRequests(rig, from, COMM_QML_UI_ERASE), QList<QByteArray>{erase});
        // The image written to the board carries the full-screen flag as the
        // box says, both ways: the word after its length and CRC is 2 for
        // full screen, else 1.
        const auto storedFlag = [&](qsizetype since) {
            for (const QByteArray &w : pageScriptingRequests(rig, since, COMM_QML_UI_WRITE)) {
                // Byte 0 is the command and bytes 1 to 4 the offset, so an offset of zero finds
                // the first block. Length (4) and CRC (2) fill bytes 5 to 10, which puts the flag
                // at 11 and 12. The size check keeps both within the block.
                if (w.size() > 12 && w.mid(1, 4) == QByteArray(4, '\0')) {
                    return (quint8(w.at(11)) << 8) | quint8(w.at(12));
                }
            }
            // No first block was written; -1 can't be taken for either flag value.
            return -1;
        };
        QCOMPARE(storedFlag(from), 1);
        page.findChild<QCheckBox *>(QStringLiteral("uploadFullscreenBox"))->setChecked(true);
        // Noted again, so that the first upload's block, still in the log, isn't found in place of
        // the second one's.
        const qsizetype again = rig.requests.size();
        pageScriptingTestButton(page, "uploadButton")->click();
        QCOMPARE(storedFlag(again), 2);

        // After the new handshake the board's interface opens in a tab.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]() {
                bool loaded = false;
                QMetaObject::invokeMethod(rig.kelb.get(), "qmlAppLoaded", Q_RETURN_ARG(bool, loaded));
                return loaded;
            }(),
            10000);
        pageScriptingTestButton(page, "openQmluiAppButton")->click();
        // The main tab shows "*" because its text was set without a file; uploading doesn't count
        // as saving.
        QCOMPARE(pageScriptingTitles(page), (QStringList{QStringLiteral("main*"), QStringLiteral("KELB App")}));
        QVERIFY(page.editorAt(1)->codeEditor()->toPlainText().contains(QStringLiteral("Item{}")));

        ask.clear();
        pageScriptingTestButton(page, "openQmluiHwButton")->click();
        QCOMPARE(ask.titles(), QStringList{QStringLiteral("Open Qmlui HW")});
        // This board was given only an app interface, so the other button must say so and open no
        // tab.
        QCOMPARE(ask.texts(), QStringList{QStringLiteral("No HW qmlui loaded.")});

        from = rig.requests.size();
        pageScriptingTestButton(page, "eraseOnlyButton")->click();
        // Erasing without an upload sends a fixed size of 16 (0x10) after the command byte.
        QCOMPARE(pageScriptingRequests(rig, from, COMM_QML_UI_ERASE),
                 QList<QByteArray>{QByteArray::fromHex("7800000010")});

        // An interface too large for the area is refused before anything is
        // erased.
        QRandomGenerator random(76);
        QString noise;
        for (int i = 0; i < 400000; i++) {
            // Random letters hardly compress: one of 26 carries about 4.7 bits, so 400000 of them
            // need some 235000 bytes, well above the 122880 checked below.
            noise.append(QChar(u'a' + char16_t(random.bounded(26))));
        }
        page.mainEditor()->codeEditor()->setPlainText(QStringLiteral("Item{} // ") + noise);
        // Makes sure the text is really over the limit, or the refusal below would prove nothing.
        QVERIFY(page.compressedQml().size() > 122880);
        page.findChild<QPlainTextEdit *>(QStringLiteral("uploadTextEdit"))->clear();
        ask.clear();
        from = rig.requests.size();
        pageScriptingTestButton(page, "uploadButton")->click();
        QVERIFY(pageScriptingRequests(rig, from, COMM_QML_UI_ERASE).isEmpty());
        QVERIFY(pageScriptingRequests(rig, from, COMM_QML_UI_WRITE).isEmpty());
        // The log was cleared before the click, so this is the whole output of the refused upload,
        // with no line about erasing.
        QCOMPARE(page.findChild<QPlainTextEdit *>(QStringLiteral("uploadTextEdit"))->toPlainText(),
                 QStringLiteral("Write failed"));
    }

    void screenshots()
    {
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        for (const bool dark : {true, false}) {
            // The theme is applied before the page exists, so the page is built with the right
            // colours.
            applyPageTheme(dark);
            const auto kelb = testsession::make();
            PageScripting page;
            page.setKelb(kelb.get());
            page.resize(1437, 765);
            page.mainEditor()->codeEditor()->setPlainText(QStringLiteral(
                "import QtQuick\nimport QtQuick.Controls\n\nItem {\n    anchors.fill: parent\n    Button {\n"
                "        anchors.centerIn: parent\n        text: \"Hello board\"\n    }\n}\n"));
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            pageScriptingTestButton(page, "runButton")->click();
            QTRY_VERIFY(page.qmlWidget()->rootObject());
            page.debugMsgRx(QtWarningMsg, QStringLiteral("qrc:/res/qml/myCode:3: a warning for the eye"));
            auto *debug = page.findChild<KTextBrowser *>(QStringLiteral("debugEdit"));
            QVERIFY(debug);
            // This time there is no flush: the console is left to show the message in its own
            // time, hence the wait.
            QTRY_VERIFY_WITH_TIMEOUT(debug->toPlainText().contains(QStringLiteral("a warning for the eye")), 20000);
            // The panel's content has to be drawn before the grab, or the picture could show it
            // empty.
            QVERIFY(pageScriptingDrawn(page));
            // save() returns false when the file can't be written, so a missing picture fails the
            // test.
            QVERIFY(page.grab().toImage().save(
                QStringLiteral(FW_ARTIFACT_DIR "/page-scripting-%1.png").arg(dark ? "dark" : "light")));
        }
    }

    void exampleScreenshots()
    {
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        for (const bool dark : {true, false}) {
            applyPageTheme(dark);
            const auto kelb = testsession::make();
            PageScripting page;
            page.setKelb(kelb.get());
            page.resize(1437, 765);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QVERIFY(pageScriptingOpenExample(page, QStringLiteral("Controls.qml")));
            // Room for the example beside the editor, as a user would drag it.
            auto *splitter = qobject_cast<QSplitter *>(page.qmlWidget()->parentWidget());
            QVERIFY(splitter);
            // The splitter shares out the width it has in this proportion, so the two numbers
            // needn't add up to the page's width.
            splitter->setSizes({800, 600});
            pageScriptingTestButton(page, "runButton")->click();
            // Waits for the example's own item, not just the panel's root, which can be there
            // before the example is.
            QTRY_VERIFY(pageScriptingRunningItem(page));
            QVERIFY(pageScriptingDrawn(page));
            QVERIFY(page.grab().toImage().save(
                QStringLiteral(FW_ARTIFACT_DIR "/page-scripting-example-%1.png").arg(dark ? "dark" : "light")));
        }
    }
};

// Makes the application object that the widgets need, then runs the private slots in the order
// they are declared.
QTEST_MAIN(TstPageScripting)
#include "tst_pagescripting.moc"
