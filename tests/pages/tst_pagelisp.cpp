// The LispBM page offscreen on the simulated controller over loopback TCP:
// what goes to the board for each button, what comes back into the page,
// the statistics, and the tabs and recent files.
#include "codeloader.h"
#include "commands.h"
#include "deferredplot.h"
#include "historylineedit.h"
#include "ktextbrowser.h"
#include "pagelisp.h"
#include "pagerig.h"
#include "pagetheme.h"
#include "qcodeeditor.h"
#include "scriptedaskuser.h"
#include "scripteditor.h"
#include "themecolors.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

namespace {

// Looks a widget up by object name and type. findChild gives null when either does not match, and
// most tests use the result unchecked, so renaming a child or changing its class in the page ends
// the run in a crash instead of a failed check.
template <typename T> T *pageLispChild(QWidget &page, const char *name)
{
    return page.findChild<T *>(QString::fromLatin1(name));
}

QPushButton *pageLispTestButton(QWidget &page, const char *name)
{
    return pageLispChild<QPushButton>(page, name);
}

// The requests from `from` on whose payload starts with the command id.
QList<QByteArray> pageLispRequests(const PageRig &rig, qsizetype from, quint8 id)
{
    // `from` is the size of rig.requests noted before an action, so what earlier steps sent stays
    // out of the result. When nothing has been sent since, mid() yields an empty list.
    QList<QByteArray> out;
    for (const QByteArray &r : rig.requests.mid(from)) {
        // The id is compared as quint8 because plain char may be signed: 0x84 would then read as
        // -124 and never equal 132. The empty test has to come first, as at(0) needs at least one
        // byte.
        if (!r.isEmpty() && quint8(r.at(0)) == id) {
            out.append(r);
        }
    }
    return out;
}

// Titles in tab order, with the trailing * of a changed tab left in, so one comparison covers
// number, order and mark.
QStringList pageLispTitles(PageLisp &page)
{
    QStringList out;
    for (int i = 0; i < page.fileTabs()->count(); ++i) {
        out << page.fileTabs()->tabText(i);
    }
    return out;
}

// A failed QVERIFY in here marks the test as failed but returns from this helper alone; the
// calling test goes on. The file is flushed and closed when f goes out of scope, so the caller can
// open it straight away.
void pageLispWrite(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

}

class TstPageLisp : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mSettings;
    // Shared by the whole run and removed with the test object, so files written here outlive the
    // single page that opened them.
    QTemporaryDir mDir;

private slots:
    // Kept in a member because the directory is deleted along with its QTemporaryDir; it has to
    // last until the final test.
    void initTestCase() { mSettings = kelbtest::freshSettings(); }
    // Qt Test calls this before each test function and each data row. Without it, open tabs and
    // recent files saved by one test would turn up in the next, where examples() expects an empty
    // recent list.
    void init() { QSettings().clear(); }

    // One long sequence on one page: later steps use the tab the read-back opened, and the dialog
    // count must stay 0 until the refused start at the end.
    void boardOperations()
    {
        PageRig rig;
        // The simulator keeps no REPL and takes no stream: these answer.
        rig.peer.addScript(QByteArray(1, char(COMM_LISP_SEND_REPL_CMD)), {[] {
                               SimPeer::Reply r;
                               SimPeer::parseReply(QStringLiteral("873432"), r);
                               return r;
                           }()});
        rig.peer.addScript(QByteArray(1, char(COMM_LISP_STREAM_CODE)), {[] {
                               SimPeer::Reply r;
                               SimPeer::parseReply(QStringLiteral("8b $1-5 0000"), r);
                               return r;
                           }()});
        QVERIFY(rig.start());
        ScriptedAskUser ask;
        ask.answer = AskUser::No;
        PageLisp page;
        page.setKelb(rig.kelb.get());
        // Messages to the user come out as a signal of the session, so counting them shows whether
        // an operation reported trouble.
        QSignalSpy dialogs(rig.kelb.get(), &BoardSession::messageDialog);
        page.show();

        // Upload: erase the packed size + 100, write, then start it.
        page.editorAt(0)->codeEditor()->setPlainText(QStringLiteral("(+ 1 2)"));
        qsizetype from = rig.requests.size();
        pageLispTestButton(page, "uploadButton")->click();
        // The start is the last request of an upload, so once it is there the erase and the writes
        // are in the list too and need no further waiting.
        QTRY_VERIFY(!pageLispRequests(rig, from, COMM_LISP_SET_RUNNING).isEmpty());
        const QList<QByteArray> erase = pageLispRequests(rig, from, COMM_LISP_ERASE_CODE);
        // 0x84 is the command and 0x00000070 the size: 112, which is 100 more than the packed size
        // of 12 for this 7 character script.
        QCOMPARE(erase, QList<QByteArray>{QByteArray::fromHex("8400000070")});
        QVERIFY(!pageLispRequests(rig, from, COMM_LISP_WRITE_CODE).isEmpty());
        QCOMPARE(pageLispRequests(rig, from, COMM_LISP_SET_RUNNING), QList<QByteArray>{QByteArray::fromHex("8501")});
        // Both searches start at `from` and give positions in the full list, so they compare
        // directly. Written before the erase, the code would be wiped again.
        QVERIFY(rig.requests.indexOf(erase.first(), from)
                < rig.requests.indexOf(pageLispRequests(rig, from, COMM_LISP_WRITE_CODE).first(), from));
        QCOMPARE(dialogs.size(), 0);

        // Read back: the current tab holds text, so a new tab.
        pageLispTestButton(page, "readExistingButton")->click();
        // Checked without waiting: the read has to be complete when click() returns. The first tab
        // keeps its * because an upload to the board does not count as saving.
        QCOMPARE(pageLispTitles(page), (QStringList{QStringLiteral("Unnamed*"), QStringLiteral("From KELB")}));
        QCOMPARE(page.editorAt(1)->codeEditor()->toPlainText(), QStringLiteral("(+ 1 2)"));
        // What was read and left as it is loses nothing on exit; only an
        // edit since makes the tab unsaved.
        page.editorAt(0)->codeEditor()->clear();
        // Clearing the first tab takes its own text out of the question, so the answer now depends
        // on the read-back tab alone.
        QVERIFY(!page.hasUnsavedTabs());
        page.editorAt(1)->codeEditor()->append(QStringLiteral("(+ 3 4)"));
        QVERIFY(page.hasUnsavedTabs());

        from = rig.requests.size();
        pageLispTestButton(page, "eraseButton")->click();
        // The button erases a fixed size of 0x10, 16, whatever the editors hold. It goes out
        // although the scripted answer is No.
        QCOMPARE(pageLispRequests(rig, from, COMM_LISP_ERASE_CODE),
                 QList<QByteArray>{QByteArray::fromHex("8400000010")});

        // The REPL line, and what the board prints.
        auto *repl = pageLispChild<HistoryLineEdit>(page, "replEdit");
        from = rig.requests.size();
        repl->setText(QStringLiteral("(+ 40 2)"));
        QTest::keyClick(repl, Qt::Key_Return);
        QCOMPARE(repl->text(), QString());
        QTRY_VERIFY(pageLispChild<KTextBrowser>(page, "debugEdit")->toPlainText().contains(QStringLiteral("42")));
        // The packet is the id, the 8 characters of the line and a closing zero. The length 9
        // leaves out the literal's own terminator, so the zero is added by hand; the escape ends
        // at "(" since that is no hex digit.
        QCOMPARE(pageLispRequests(rig, from, COMM_LISP_SEND_REPL_CMD),
                 QList<QByteArray>{QByteArray("\x8a(+ 40 2)", 9) + QByteArray(1, '\0')});

        // A block up to 400 characters goes to the REPL, longer is streamed.
        from = rig.requests.size();
        emit page.editorAt(1)->codeEditor()->runBlockTriggered(QString(400, QLatin1Char('x')));
        QTRY_COMPARE(pageLispRequests(rig, from, COMM_LISP_SEND_REPL_CMD).size(), 1);
        // 402 is the id byte, the 400 characters and the closing zero.
        QCOMPARE(pageLispRequests(rig, from, COMM_LISP_SEND_REPL_CMD).first().size(), 402);
        emit page.editorAt(1)->codeEditor()->runBlockTriggered(QString(401, QLatin1Char('x')));
        // Read without waiting, so both parts must have gone out by the time the signal returns.
        const QList<QByteArray> streamed = pageLispRequests(rig, from, COMM_LISP_STREAM_CODE);
        // Two parts of at most 384 bytes; the first at offset 0 of 401, mode 0.
        QCOMPARE(streamed.size(), 2);
        // mid(1, 9) skips the id: four bytes of offset, four bytes of total length (0x191 is 401)
        // and one byte of mode. With 384 bytes in the first part, 17 are left for the second.
        QCOMPARE(streamed.first().mid(1, 9), QByteArray::fromHex("000000000000019100"));
        // Still the one request from the shorter block: the longer one must not go to the REPL as
        // well.
        QCOMPARE(pageLispRequests(rig, from, COMM_LISP_SEND_REPL_CMD).size(), 1);
        QCOMPARE(dialogs.size(), 0);

        // Poll All asks for every binding; the reply fills the bars.
        rig.peer.addScript(QByteArray(1, char(COMM_LISP_GET_STATS)), {[] {
                               SimPeer::Reply r;
                               SimPeer::parseReply(QStringLiteral("8604D2138809C4000000"), r);
                               return r;
                           }()});
        from = rig.requests.size();
        pageLispChild<QRadioButton>(page, "pollAllButton")->click();
        // 0x01 after the id asks for all bindings. contains() is used because the poll timer may
        // have sent several requests by now.
        QTRY_VERIFY(pageLispRequests(rig, from, COMM_LISP_GET_STATS).contains(QByteArray::fromHex("8601")));
        auto *cpu = pageLispChild<QProgressBar>(page, "cpuBar");
        // The CPU bar counts in tenths of a percent, so 12.34 becomes 123 and is shown as 12.3%.
        // The heap and memory bars below count whole percents.
        QTRY_COMPARE(cpu->value(), 123);
        QCOMPARE(cpu->format(), QStringLiteral("12.3%"));
        QCOMPARE(pageLispChild<QProgressBar>(page, "heapBar")->value(), 50);
        QCOMPARE(pageLispChild<QProgressBar>(page, "memBar")->value(), 25);
        // Stopping from code must also move the radio button to off, or the page would show a
        // polling that no longer runs.
        page.stopStatsPolling();
        QVERIFY(pageLispChild<QRadioButton>(page, "pollOffButton")->isChecked());

        // A refused start says what may be missing.
        rig.peer.addScript(QByteArray(1, char(COMM_LISP_SET_RUNNING)), {[] {
                               SimPeer::Reply r;
                               SimPeer::parseReply(QStringLiteral("8500"), r);
                               return r;
                           }()});
        pageLispTestButton(page, "runButton")->click();
        QTRY_COMPARE(dialogs.size(), 1);
        // The spy keeps the signal's arguments in order: 0 is the title, 1 the text.
        QCOMPARE(dialogs.at(0).at(0).toString(), QStringLiteral("Start/Stop LispBM"));
        QCOMPARE(dialogs.at(0).at(1).toString(),
                 QStringLiteral("Start/Stop LispBM failed. Did you forget to upload the code?"));
    }

    // The size is checked before the erase: a script the board cannot take
    // leaves the stored one as it was.
    void sizeCheckedBeforeErase_data()
    {
        QTest::addColumn<int>("textBytes");
        QTest::addColumn<bool>("fits");
        // The first two rows lie one byte apart and pin the limit exactly: 131055 is the largest
        // text that still goes through.
        QTest::newRow("fits") << 131055 << true;
        QTest::newRow("one byte over") << 131056 << false;
        QTest::newRow("far over") << 1000000 << false;
    }

    void sizeCheckedBeforeErase()
    {
        QFETCH(int, textBytes);
        QFETCH(bool, fits);
        PageRig rig;
        QVERIFY(rig.start());
        // A loader of its own on the same session puts a known script on the board and reads it
        // back later, so the result does not rest on what the page displays.
        CodeLoader loader;
        loader.setKelb(rig.kelb.get());
        QVERIFY(loader.lispUploadString(QStringLiteral("(def old-script 1)")));
        PageLisp page;
        page.setKelb(rig.kelb.get());
        QSignalSpy dialogs(rig.kelb.get(), &BoardSession::messageDialog);
        page.show();

        // The definition is 18 characters long, so the padding brings the text to exactly
        // textBytes. It is all ASCII, so characters and bytes are the same number.
        const QByteArray text = "(def new-script 1)" + QByteArray(textBytes - 18, ' ');
        page.editorAt(0)->codeEditor()->setPlainText(QString::fromLatin1(text));
        const qsizetype from = rig.requests.size();
        pageLispTestButton(page, "uploadButton")->click();
        if (fits) {
            QCOMPARE(dialogs.size(), 0);
        } else {
            QCOMPARE(dialogs.size(), 1);
            QCOMPARE(dialogs.at(0).at(1).toString(), QStringLiteral("Not enough space"));
            // Neither command may appear: an erase without a write would already have lost the old
            // script.
            QVERIFY(pageLispRequests(rig, from, COMM_LISP_ERASE_CODE).isEmpty());
            QVERIFY(pageLispRequests(rig, from, COMM_LISP_WRITE_CODE).isEmpty());
        }
        const QString back = loader.lispReadWithPath().value(QStringLiteral("code")).toString();
        // Compared by its start because the new script carries its long padding. The two checks
        // together say that exactly one of the scripts is on the board.
        QCOMPARE(back.startsWith(QStringLiteral("(def old-script 1)")), !fits);
        QCOMPARE(back.startsWith(QStringLiteral("(def new-script 1)")), fits);
    }

    // An empty editor's upload would leave the board without its script:
    // it asks (No unless the user says otherwise) and, said yes to, erases.
    void emptyEditorAsksBeforeErasing_data()
    {
        QTest::addColumn<QString>("text");
        // The button travels through the data table as an int and is cast back to AskUser::Button
        // in the test.
        QTest::addColumn<int>("answer");
        QTest::newRow("empty, declined") << QString() << int(AskUser::No);
        // Spaces, tabs and line breaks alone count as empty and lead to the same question.
        QTest::newRow("blank, declined") << QStringLiteral(" \n\t\n") << int(AskUser::No);
        QTest::newRow("empty, confirmed") << QString() << int(AskUser::Yes);
    }

    void emptyEditorAsksBeforeErasing()
    {
        QFETCH(QString, text);
        QFETCH(int, answer);
        PageRig rig;
        QVERIFY(rig.start());
        CodeLoader loader;
        loader.setKelb(rig.kelb.get());
        QVERIFY(loader.lispUploadString(QStringLiteral("(def old-script 1)")));
        // The object is not handed to the page; while it exists it answers the page's questions
        // and records them for the checks below.
        ScriptedAskUser ask;
        ask.answer = AskUser::Button(answer);
        PageLisp page;
        page.setKelb(rig.kelb.get());
        page.show();

        page.editorAt(0)->codeEditor()->setPlainText(text);
        const qsizetype from = rig.requests.size();
        pageLispTestButton(page, "uploadButton")->click();
        // Comparing the whole list also proves that the question comes once, not once per step.
        QCOMPARE(ask.texts(),
                 QStringList{QStringLiteral("The editor is empty: uploading it leaves no script on the "
                                            "board. Erase the board's script?")});
        QCOMPARE(ask.asked.first().defaultButton, AskUser::No);
        // Holds for Yes too: confirming leads to a bare erase with no empty script written after
        // it.
        QVERIFY(pageLispRequests(rig, from, COMM_LISP_WRITE_CODE).isEmpty());
        QCOMPARE(pageLispRequests(rig, from, COMM_LISP_ERASE_CODE).size(), answer == AskUser::Yes ? 1 : 0);
        const QString back = loader.lispReadWithPath().value(QStringLiteral("code")).toString();
        // Confirmed, the board holds no script at all, not an empty one.
        QCOMPARE(back.startsWith(QStringLiteral("(def old-script 1)")), answer != AskUser::Yes);
        QCOMPARE(back.isEmpty(), answer == AskUser::Yes);
    }

    // Runs without a simulated board: statistics are fed in by emitting the signal that a reply
    // would raise, and time is set by hand.
    void statistics()
    {
        const auto kelb = testsession::make();
        PageLisp page;
        page.setKelb(kelb.get());
        qint64 now = 1000000;
        // The lambda captures `now` by reference, so assigning to it moves the page's clock and no
        // real waiting is needed.
        page.setClock([&now]() { return now; });

        auto *rate = pageLispChild<QSpinBox>(page, "pollRateBox");
        QCOMPARE(page.pollTimer()->interval(), 100);
        // The interval is 1000 / rate in whole milliseconds, rounded down: 3 Hz gives 333 and 99
        // Hz gives 10.
        for (const auto &[hz, ms] : {std::pair{1, 1000}, std::pair{3, 333}, std::pair{99, 10}}) {
            rate->setValue(hz);
            QCOMPARE(page.pollTimer()->interval(), ms);
        }
        QCOMPARE(rate->maximum(), 99);

        LISP_STATS stats;
        // Deliberately not in alphabetical order, to tell the order of the table from that of the
        // plot.
        stats.number_bindings = {{QStringLiteral("b"), 2.0}, {QStringLiteral("a"), 1.0}};
        auto *table = pageLispChild<QTableWidget>(page, "bindingTable");
        auto *plot = pageLispChild<DeferredPlot>(page, "bindingPlot");
        emit kelb->commands()->lispStatsRx(stats);
        QCOMPARE(table->rowCount(), 2);
        // Row 0 is b with 2.0: the table keeps the order in which the bindings arrive.
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("2.000000"));
        // Only selected rows gather history, so the samples of the first message are not kept and
        // the next message supplies the first point.
        table->selectAll();

        const qint64 start = now;
        emit kelb->commands()->lispStatsRx(stats);
        QCOMPARE(plot->graphCount(), 2);
        // The graphs go by name, unlike the table: a is graph 0 though it sits in row 1. The
        // colours follow the graph number.
        QCOMPARE(plot->graph(0)->name(), QStringLiteral("a"));
        QCOMPARE(plot->graph(0)->pen().color(), ThemeColors::getAppQColor(QStringLiteral("plot_graph1")));
        QCOMPARE(plot->graph(1)->name(), QStringLiteral("b"));
        QCOMPARE(plot->graph(1)->pen().color(), ThemeColors::getAppQColor(QStringLiteral("plot_graph2")));

        // A sample exactly 5000 ms old stays; 5001 ms old goes.
        now = start + 5000;
        emit kelb->commands()->lispStatsRx(stats);
        // Two samples, taken at start and start + 5000; the older one is exactly at the limit and
        // still counts.
        QCOMPARE(page.bindingHistory().value(QStringLiteral("a")).size(), 2);
        QCOMPARE(plot->graph(0)->data()->size(), 2);
        now = start + 5001;
        emit kelb->commands()->lispStatsRx(stats);
        // At start + 5001 the sample from start is 5001 ms old and dropped, which leaves start +
        // 5000 as the oldest.
        QCOMPARE(page.bindingHistory().value(QStringLiteral("a")).first().first, start + 5000);

        // Deselected rows lose their history; fewer bindings shrink the table.
        table->clearSelection();
        // Row 1 is a. Once b is removed, a moves up to row 0 and the selected row 1 is gone, so
        // nothing is selected and both the history and the plot end up empty.
        table->selectRow(1);
        stats.number_bindings.removeFirst();
        emit kelb->commands()->lispStatsRx(stats);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(page.bindingHistory().keys(), QStringList());
        QCOMPARE(plot->graphCount(), 0);
    }

    void tabsAndRecentFiles()
    {
        ScriptedAskUser ask;
        const QString one = mDir.filePath(QStringLiteral("one.lbm"));
        // The capital suffix is there for the filter further down, which must ignore case.
        const QString two = mDir.filePath(QStringLiteral("Two.LBM"));
        const QString other = mDir.filePath(QStringLiteral("other.lisp"));
        pageLispWrite(one, "(def one 1)");
        pageLispWrite(two, "(def two 2)");
        pageLispWrite(other, "(def other 3)");
        {
            PageLisp page;
            QCOMPARE(pageLispTitles(page), QStringList{QStringLiteral("Unnamed")});
            // An empty tab is filled, a full one gets company.
            QVERIFY(page.openFileInNewTab(one));
            QCOMPARE(pageLispTitles(page), QStringList{QStringLiteral("one.lbm")});
            QVERIFY(page.openFileInNewTab(two));
            // A file that cannot be opened returns false and leaves no empty tab behind, as the
            // titles on the next line show.
            QVERIFY(!page.openFileInNewTab(mDir.filePath(QStringLiteral("missing.lbm"))));
            QCOMPARE(pageLispTitles(page), (QStringList{QStringLiteral("one.lbm"), QStringLiteral("Two.LBM")}));
            // Two separate edits, because the * must be added once and not again for each change.
            page.editorAt(1)->codeEditor()->insertPlainText(QStringLiteral("x"));
            page.editorAt(1)->codeEditor()->insertPlainText(QStringLiteral("y"));
            QCOMPARE(page.fileTabs()->tabText(1), QStringLiteral("Two.LBM*"));
            QVERIFY(page.hasUnsavedTabs());
            page.findChild<QPushButton *>(QStringLiteral("newTabButton"))->click();
            QCOMPARE(page.fileTabs()->count(), 3);
            // The next page reads these settings while it is constructed, so the state has to be
            // saved before this one goes.
            page.saveStateToSettings();
        }
        {
            // The open files come back, the unnamed tab does not.
            PageLisp page;
            // Two.LBM comes back without its *, although it was changed and not saved when the
            // state was stored.
            QCOMPARE(pageLispTitles(page), (QStringList{QStringLiteral("one.lbm"), QStringLiteral("Two.LBM")}));
            auto *list = pageLispChild<QListWidget>(page, "recentList");
            QCOMPARE(list->count(), 2);
            // Most recently opened first, the reverse of the tab order.
            QCOMPARE(list->item(0)->text(), two);
            QVERIFY(page.openFileInNewTab(other));
            pageLispChild<QLineEdit>(page, "recentFilterEdit")->setText(QStringLiteral("LBM"));
            QStringList shown;
            for (int i = 0; i < list->count(); ++i) {
                // The filter hides rows and does not remove them, so row numbers still count the
                // hidden other.lisp.
                if (!list->item(i)->isHidden()) {
                    shown << list->item(i)->text();
                }
            }
            QCOMPARE(shown, (QStringList{two, one}));

            // Opening a recent file that is open switches to its tab.
            list->setCurrentRow(2);
            pageLispTestButton(page, "openRecentButton")->click();
            QCOMPARE(page.fileTabs()->currentIndex(), 0);
            QCOMPARE(page.fileTabs()->count(), 3);

            // Closing asks only when something would be lost; the last tab stays.
            page.editorAt(2)->codeEditor()->setPlainText(QStringLiteral("(unsaved stuff)"));
            ask.answer = AskUser::No;
            // Closes from the end. The changed tab 2 is refused with No, then closed with Yes on
            // the second round; the unchanged tab 1 follows, and the loop stops at one tab.
            while (page.fileTabs()->count() > 1) {
                const int last = page.fileTabs()->count() - 1;
                auto *close
                    = qobject_cast<QPushButton *>(page.fileTabs()->tabBar()->tabButton(last, QTabBar::RightSide));
                close->click();
                // The count has not dropped, so the close was declined. That must have come from
                // exactly one question, and the answer is then switched to let the loop finish.
                if (page.fileTabs()->count() == last + 1) {
                    QCOMPARE(ask.titles(), QStringList{QStringLiteral("Delete the tab")});
                    ask.answer = AskUser::Yes;
                }
            }
            QCOMPARE(pageLispTitles(page), QStringList{QStringLiteral("one.lbm")});
            page.editorAt(0)->codeEditor()->setPlainText(QStringLiteral("(changed text)"));
            // Closing the only tab empties it and takes its name away, so the page is never
            // without an editor. The scripted answer is still Yes here.
            qobject_cast<QPushButton *>(page.fileTabs()->tabBar()->tabButton(0, QTabBar::RightSide))->click();
            QCOMPARE(pageLispTitles(page), QStringList{QStringLiteral("Unnamed")});
            QCOMPARE(page.editorAt(0)->codeEditor()->toPlainText(), QString());
        }
    }

    void examples()
    {
        ScriptedAskUser ask;
        PageLisp page;
        auto *list = pageLispChild<QListWidget>(page, "exampleList");
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) {
            shown << list->item(i)->text();
        }
        QStringList sorted = shown;
        sorted.sort();
        QCOMPARE(shown, sorted);
        QVERIFY(shown.size() >= 8);
        // Filtering by suffix must return the list unchanged, which means that every entry ends in
        // .lbm.
        QCOMPARE(shown.filter(QRegularExpression(QStringLiteral("\\.lbm$"))), shown);

        // An example fills the empty first tab, unnamed and unmarked, and
        // stays out of the recent list.
        const int row = int(shown.indexOf(QStringLiteral("data-from-qml.lbm")));
        QVERIFY(row >= 0);
        list->setCurrentRow(row);
        pageLispTestButton(page, "openExampleButton")->click();
        QFile file(QStringLiteral(":/res/LispBM/Examples/data-from-qml.lbm"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(pageLispTitles(page), QStringList{QStringLiteral("Unnamed")});
        // Compared with the bundled resource itself, so the check holds when the example's text is
        // edited.
        QCOMPARE(page.editorAt(0)->codeEditor()->toPlainText(), QString::fromUtf8(file.readAll()));
        QCOMPARE(page.editorAt(0)->fileNow(), QString());
        QCOMPARE(pageLispChild<QListWidget>(page, "recentList")->count(), 0);
        QVERIFY(ask.titles().isEmpty());
    }

    void screenshots()
    {
        // FW_ARTIFACT_DIR has to be a string literal, since it is joined to the file name at
        // compile time further down.
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        for (const bool dark : {true, false}) {
            // Set before the page is built, so that its widgets are created with the colours of
            // this theme.
            applyPageTheme(dark);
            const auto kelb = testsession::make();
            PageLisp page;
            page.setKelb(kelb.get());
            page.resize(1255, 733);
            page.editorAt(0)->codeEditor()->setPlainText(QStringLiteral(
                "(def speed 0)\n\n(loopwhile t\n  (progn\n    (setq speed (get-speed))\n    (sleep 0.1)))\n"));
            LISP_STATS stats;
            stats.cpu_use = 12.34;
            stats.heap_use = 40;
            stats.mem_use = 25;
            stats.number_bindings = {{QStringLiteral("speed"), 3.5}, {QStringLiteral("kt-count"), 12}};
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            emit kelb->commands()->lispStatsRx(stats);
            auto *debug = page.findChild<KTextBrowser *>(QStringLiteral("debugEdit"));
            debug->appendQueued(QStringLiteral("> 42\n"));
            // appendQueued() does not show its text at once, so the picture has to wait until the
            // line is in the pane.
            QTRY_VERIFY_WITH_TIMEOUT(debug->toPlainText().contains(QStringLiteral("> 42")), 20000);
            // Nothing is compared with a reference picture; the test fails here only if the image
            // cannot be saved.
            QVERIFY(page.grab().toImage().save(
                QStringLiteral(FW_ARTIFACT_DIR "/page-lisp-%1.png").arg(dark ? "dark" : "light")));
        }
    }
};

// Supplies main() and the application object. The moc output is included after it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstPageLisp)
#include "tst_pagelisp.moc"
