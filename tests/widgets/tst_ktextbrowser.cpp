/*
 * Puts text into a KTextBrowser through appendQueued, waits for its timed flush, and compares the
 * resulting document with what should have been kept, refused or trimmed. The queue limits are
 * checked first, then order, clearing, line and character caps, scrolling and link clicks. Queued
 * text reaches the document later, so a test calls the local flush helper before reading it back.
 * Each test builds its own browser. The link test also redirects the process-wide URL handlers to
 * a local sink and must put them back.
 */
#include "ktextbrowser.h"

#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtGui/QTextBlock>
#include <QtTest/QtTest>
#include <QtWidgets/QScrollBar>

namespace {

// Waits for the pending flush of the console: a timer started now, longer
// than the browser's own, comes after the one that browser started before.
void flush(KTextBrowser &b)
{
    // Being the timer's context, this object cancels the callback when the function is left, so
    // the lambda cannot write to came after it is gone.
    QObject context;
    bool came = false;
    QTimer::singleShot(80, Qt::PreciseTimer, &context, [&came]() { came = true; });
    // A timeout is recorded as a failure but returns from this helper alone; the calling test
    // carries on.
    QVERIFY(QTest::qWaitFor([&came]() { return came; }, 20000));
    QCoreApplication::processEvents();
    Q_UNUSED(b);
}

// Compared character for character, line breaks included, so a change to the widget's wording has
// to be repeated here.
const QString kNotice = QStringLiteral("\n[Console overloaded: %1 messages omitted]\n");

}

// Receives what the console hands to the desktop's URL handler.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // The desktop services find this by the string "open", so it must remain a slot taking one
    // QUrl; the compiler will not notice a rename.
    void open(const QUrl &url) { opened.append(url); }
};

class TestKTextBrowser : public QObject
{
    Q_OBJECT

private slots:
    void limits_data()
    {
        QTest::addColumn<int>("prequeued");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("accepted");

        // The limit is on the queue's total characters: 16000 + 384 = 16384 still fits, 16000 +
        // 385 = 16385 does not.
        QTest::newRow("16384 into empty") << 0 << 16384 << true;
        QTest::newRow("16385 refused") << 0 << 16385 << false;
        QTest::newRow("385 over 16000") << 16000 << 385 << false;
        QTest::newRow("384 over 16000") << 16000 << 384 << true;
    }

    void limits()
    {
        QFETCH(int, prequeued);
        QFETCH(int, length);
        QFETCH(bool, accepted);

        KTextBrowser b;
        if (prequeued > 0) {
            b.appendQueued(QString(prequeued, QLatin1Char('a')));
        }
        b.appendQueued(QString(length, QLatin1Char('b')));
        flush(b);
        const QString text = b.toPlainText();
        // A refused text is dropped whole: the count of b is 0, not the part that would have
        // fitted.
        QCOMPARE(text.count(QLatin1Char('b')), accepted ? length : 0);
        // Trimming removes the notice's own line breaks, so the match does not depend on what
        // surrounds it.
        QCOMPARE(text.contains(kNotice.arg(1).trimmed()), !accepted);
    }

    void entryLimitAndNotice()
    {
        KTextBrowser b;
        QString expected;
        // These 300 short lines hold 914 characters, far below the character limit, so it is the
        // 256-entry limit that refuses the last 300 - 256 = 44.
        for (int i = 0; i < 300; ++i) {
            const QString line = QStringLiteral("%1\n").arg(i);
            b.appendQueued(line);
            if (i < 256) {
                expected += line;
            }
        }
        flush(b);
        QCOMPARE(b.toPlainText(), expected + kNotice.arg(44));

        // The next flush carries no notice unless texts were refused again.
        b.appendQueued(QStringLiteral("more"));
        flush(b);
        QVERIFY(b.toPlainText().endsWith(kNotice.arg(44) + QStringLiteral("more")));
        QCOMPARE(b.toPlainText().count(QStringLiteral("overloaded")), 1);
    }

    void mixedOrderAndClear()
    {
        KTextBrowser b;
        b.appendQueued(QStringLiteral("one "));
        b.appendQueued(QStringLiteral("two "));
        // The flag marks this entry as HTML, so its tags vanish from the plain text, while the
        // unflagged " <four>" keeps its angle brackets. Order must survive the switch between the
        // two kinds.
        b.appendQueued(QStringLiteral("<b>three</b>"), true);
        b.appendQueued(QStringLiteral(" <four>"));
        flush(b);
        QCOMPARE(b.toPlainText(), QStringLiteral("one two three <four>"));

        b.appendQueued(QStringLiteral("pending"));
        // With "pending" this makes 301 entries, enough to have some refused. Clearing must
        // therefore forget the waiting texts and the omitted count as well, or a notice would
        // appear in the empty console.
        for (int i = 0; i < 300; ++i) {
            b.appendQueued(QStringLiteral("x"));
        }
        b.clear();
        flush(b);
        QCOMPARE(b.toPlainText(), QString());
    }

    void lineLimits()
    {
        KTextBrowser b;
        // Zero has to become 1, because QTextDocument takes a maximum block count of 0 as no
        // limit.
        b.setMaxLines(0);
        QCOMPARE(b.document()->maximumBlockCount(), 1);
        b.setMaxLines(200);
        b.appendQueued(QStringLiteral("a\n"));
        // Read without a flush: queueing text must not replace a limit set earlier with the
        // default of 5000.
        QCOMPARE(b.document()->maximumBlockCount(), 200);

        KTextBrowser fresh;
        fresh.appendQueued(QStringLiteral("a\n"));
        QCOMPARE(fresh.document()->maximumBlockCount(), 5000);
        QVERIFY(!fresh.document()->isUndoRedoEnabled());
    }

    void documentCapKeepsSurrogatesWhole()
    {
        KTextBrowser b;
        // A line limit this high leaves the character cap as the one thing that trims.
        b.setMaxLines(1000000);
        // Lines of pairs so that whatever the cut position, it lands on a pair.
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one emoji, two code units
        QString chunk;
        for (int i = 0; i < 8000; ++i) {
            chunk += pair;
        }
        bool sawOddCut = false;
        for (int round = 0; round < 20; ++round) {
            // Even rounds add 1 + 15998 = 15999 code units and odd rounds 16000, both under the
            // queue limit. The single x shifts the pairs by one unit, so cuts can fall at odd as
            // well as even offsets.
            b.appendQueued(round % 2 ? chunk : QStringLiteral("x") + chunk.left(chunk.size() - 2));
            flush(b);
            const QString text = b.toPlainText();
            QVERIFY(text.size() <= KTextBrowser::kMaxDocumentChars);
            // Trimming takes text from the front, so a pair cut in half would leave its low
            // surrogate as the first character.
            QVERIFY2(!text.at(0).isLowSurrogate(), "the trim split a surrogate pair");
            sawOddCut = sawOddCut || b.document()->characterCount() < KTextBrowser::kMaxDocumentChars;
        }
        QVERIFY(b.document()->characterCount() >= KTextBrowser::kMaxDocumentChars - 1);
        QVERIFY(sawOddCut);
    }

    void scrolledUpViewStays()
    {
        KTextBrowser b;
        b.resize(300, 200);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        // 200 entries stay below the limit of 256, so no notice adds to the height.
        for (int i = 0; i < 200; ++i) {
            b.appendQueued(QStringLiteral("line %1\n").arg(i));
        }
        flush(b);
        QScrollBar *bar = b.verticalScrollBar();
        QVERIFY(bar->maximum() > 100);
        QCOMPARE(bar->value(), bar->maximum());

        // A reader who has scrolled to the top must not be moved by new text.
        bar->setValue(0);
        b.appendQueued(QStringLiteral("tail\n"));
        flush(b);
        QCOMPARE(bar->value(), 0);

        // Ten units short of the end still counts as being at the bottom, so the view follows the
        // new lines.
        bar->setValue(bar->maximum() - 10);
        b.appendQueued(QStringLiteral("tail2\ntail3\ntail4\n"));
        flush(b);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void linksOpenOnlySafeSchemesOnClick_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("opens");
        QTest::newRow("http") << QStringLiteral("http://example.org/") << true;
        QTest::newRow("https") << QStringLiteral("https://example.org/") << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:a@example.org") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("custom") << QStringLiteral("kelb://run") << false;
    }

    void linksOpenOnlySafeSchemesOnClick()
    {
        QFETCH(QString, href);
        QFETCH(bool, opens);

        UrlSink sink;
        // The refused schemes get the sink too, so a wrongly opened link is recorded instead of
        // starting a desktop program.
        for (const char *scheme : {"http", "https", "mailto", "file", "kelb"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &sink, "open");
        }

        KTextBrowser b;
        b.resize(400, 200);
        b.setHtml(QStringLiteral("<p><a href=\"%1\">LINKLINKLINKLINK</a></p><p>plain plain plain</p>").arg(href));
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));

        const QRect first = b.cursorRect(QTextCursor(b.document()->findBlockByNumber(0)));
        // The cursor rectangle marks the start of the line; 20 pixels to the right lies within the
        // text. The anchorAt checks below confirm both points before they are relied on.
        const QPoint onLink = first.center() + QPoint(20, 0);
        const QRect second = b.cursorRect(QTextCursor(b.document()->findBlockByNumber(1)));
        const QPoint offLink = second.center() + QPoint(20, 0);
        QVERIFY(!b.anchorAt(onLink).isEmpty());
        QVERIFY(b.anchorAt(offLink).isEmpty());

        // Hovering or pressing alone opens nothing; press and release off the link neither.
        QTest::mouseMove(b.viewport(), onLink);
        QTest::mousePress(b.viewport(), Qt::LeftButton, {}, onLink);
        QTest::mouseRelease(b.viewport(), Qt::LeftButton, {}, offLink);
        // A left release on the link is not enough when the press came from another button.
        QTest::mousePress(b.viewport(), Qt::RightButton, {}, onLink);
        QTest::mouseRelease(b.viewport(), Qt::LeftButton, {}, onLink);
        QCOMPARE(sink.opened.size(), 0);

        QTest::mouseClick(b.viewport(), Qt::LeftButton, {}, onLink);
        QCOMPARE(sink.opened.size(), opens ? 1 : 0);

        // The handlers belong to the process, not to the browser, so they are removed before the
        // sink goes out of scope and the next row runs.
        for (const char *scheme : {"http", "https", "mailto", "file", "kelb"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
};

QTEST_MAIN(TestKTextBrowser)
#include "tst_ktextbrowser.moc"
