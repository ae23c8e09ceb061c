/*
 * Checks the Markdown to HTML conversion in two modes. With no hook set, the output has to equal
 * what md4c's own renderer produces for the same text, so those rows need no expected HTML. With a
 * code block style or image source hook set, the output takes a different form and is compared
 * with literal HTML. Each test builds its own renderer, so hooks never carry over from one test to
 * another.
 */
#include "markdownhtml.h"

#include <QtTest/QtTest>

#include <md4c-html.h>

namespace {

// md4c hands over the output in pieces that are not null-terminated, so the size has to be passed
// on; userdata is the byte array that gathers them.
void collect(const MD_CHAR *text, MD_SIZE size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(text, size);
}

// md4c's own HTML renderer, the reference for everything the layer does not
// give a form of its own.
QString referenceHtml(const QString &markdown)
{
    const QByteArray input = markdown.toUtf8();
    QByteArray out;
    // The explicit size lets a null character inside the text through. The verbatim flag keeps
    // entities such as &copy; as written instead of translating them.
    md_html(input.constData(), MD_SIZE(input.size()), collect, &out, MD_DIALECT_GITHUB, MD_HTML_FLAG_VERBATIM_ENTITIES);
    // Decoded only once complete, so a multi-byte character split between two pieces cannot be
    // damaged.
    return QString::fromUtf8(out);
}

const QString kStyle = QStringLiteral("background: #424242; margin-left:12px; color:#dcdcdc;");
// Stops before the closing bracket of the tag, which kSpan supplies, so a row can put a class
// attribute in between. It uses kStyle and therefore has to be defined after it.
const QString kOpen = QStringLiteral("<pre style=\"") + kStyle + QStringLiteral("\"");
const QString kSpan = QStringLiteral("><span style=\"font-family:'DejaVu Sans Mono';\"><code>\n");
const QString kClose = QStringLiteral("</code></span></pre>\n");

}

class TestMarkdownHtml : public QObject
{
    Q_OBJECT

private slots:
    void matchesMd4cRendererWithoutHooks_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("headings") << "# One\n\n## Two ##\n\nSetext\n======\n";
        QTest::newRow("emphasis") << "Some *em*, **strong**, ~~gone~~ and `co<de>` & \"quotes\".\n";
        QTest::newRow("hard and soft breaks") << "line one  \nline two\nline three\n";
        QTest::newRow("lists") << "- a\n- b\n  1. x\n  2. y\n\n3. three\n4. four\n\n* loose\n\n* list\n";
        QTest::newRow("task list") << "- [ ] open\n- [x] done\n- [X] also done\n";
        QTest::newRow("quote and rule") << "> quoted *text*\n>\n> more\n\n---\n";
        QTest::newRow("links") << "[site](http://h.example/a b?x=1&y=ü \"Ti&tle\") <mailto:a@b.c> www.example.org\n";
        QTest::newRow("table") << "| a | b | c | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |\n";
        QTest::newRow("entities") << "&amp; &copy; &#65; &#x263A; &bogus; AT&T\n";
        QTest::newRow("raw html") << "<div class=\"x\">\nblock\n</div>\n\ninline <b>bold</b> <!-- c -->\n";
        QTest::newRow("fenced code") << "```cpp\nint a = b < c && d;\n```\n\n~~~\nplain\n~~~\n";
        QTest::newRow("indented code") << "para\n\n    indented <x>\n    more\n";
        QTest::newRow("images") << "![alt *rich* `t`](img/a.png \"title\") ![](b.png) [![in](c.png)](d.html)\n";
        // Joined from parts because a plain C string would end at the null character.
        QTest::newRow("null character") << QStringLiteral("a") + QChar(0) + QStringLiteral("b\n");
        QTest::newRow("empty") << QString();
    }

    void matchesMd4cRendererWithoutHooks()
    {
        QFETCH(QString, markdown);
        QCOMPARE(MarkdownHtml().toHtml(markdown), referenceHtml(markdown));
    }

    // md4c's HTML renderer closes the outer image at the end of the inner
    // one; the whole label belongs in the alt text.
    void nestedImageLabelIsOneAltText()
    {
        // The inner image adds only its label to the alt text; its address i.png is dropped.
        // Without a hook the tag ends in ">", with an image hook in "/>".
        QCOMPARE(MarkdownHtml().toHtml("![outer ![inner](i.png) text](o.png)\n"),
                 QStringLiteral("<p><img src=\"o.png\" alt=\"outer inner text\"></p>\n"));
    }

    void codeBlockTakesStyleAndEscapesCode_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("html");
        QTest::newRow("language word") << "```cpp\nint a;\n```\n"
                                       << kOpen + " class=\"cpp\"" + kSpan + "int a;\n" + kClose;
        QTest::newRow("no language") << "```\nx\n```\n" << kOpen + kSpan + "x\n" + kClose;
        // The code is escaped literally, so an entity typed in it has its ampersand escaped again:
        // &amp; becomes &amp;amp; and is displayed as typed.
        QTest::newRow("html in code is shown, not run") << "```\n<b>&amp;</b>\n```\n"
                                                        << kOpen + kSpan + "&lt;b&gt;&amp;amp;&lt;/b&gt;\n" + kClose;
        // A fence of four backticks is closed only by at least four, so the line with three is
        // content.
        QTest::newRow("backtick line inside a block") << "````\n```js\n````\n" << kOpen + kSpan + "```js\n" + kClose;
        QTest::newRow("whole info string") << "```lisp extra\n(+ 1 2)\n```\n"
                                           << kOpen + " class=\"lisp extra\"" + kSpan + "(+ 1 2)\n" + kClose;
        // The block has no lines, so the closing tags follow the opening ones directly. The quote
        // is escaped to keep it inside the class attribute.
        QTest::newRow("quote in info") << "```a\"b\n```\n" << kOpen + " class=\"a&quot;b\"" + kSpan + kClose;
        // An indented block has no info string, hence no class, and loses its four leading spaces.
        QTest::newRow("indented block") << "    x < y\n" << kOpen + kSpan + "x &lt; y\n" + kClose;
    }

    void codeBlockTakesStyleAndEscapesCode()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, html);
        MarkdownHtml renderer;
        renderer.setCodeBlockStyle([]() { return kStyle; });
        QCOMPARE(renderer.toHtml(markdown), html);
    }

    void codeBlockStyleIsAskedPerBlock()
    {
        int asked = 0;
        MarkdownHtml renderer;
        // The counter is raised before it is formatted, so the blocks get n:1 and n:2. A style
        // fetched once and reused would leave asked at 1.
        renderer.setCodeBlockStyle([&asked]() { return QStringLiteral("n:%1").arg(++asked); });
        const QString html = renderer.toHtml("```\na\n```\n\n```\nb\n```\n");
        QCOMPARE(asked, 2);
        QVERIFY(html.contains("<pre style=\"n:1\""));
        QVERIFY(html.contains("<pre style=\"n:2\""));
    }

    void imageSourceGoesThroughHook()
    {
        QStringList seen;
        MarkdownHtml renderer;
        // The hook gets the address with entities resolved: &amp; in the Markdown arrives as a
        // bare ampersand and is escaped again in the output. An address returned unchanged is
        // still written in the hook's form.
        renderer.setImageSource([&seen](const QString &src) {
            seen << src;
            return src == "a.png" ? QStringLiteral("/cache/1.png") : src;
        });

        // Angle brackets allow the space in the second address. The emphasis in the first label is
        // reduced to its text, and the title "t" does not appear in the result.
        const QString html = renderer.toHtml("Two ![first *one*](a.png \"t\") and ![x&lt;y](<b c.png?q=1&amp;r=2>).\n");
        QCOMPARE(seen, QStringList({"a.png", "b c.png?q=1&r=2"}));
        QCOMPARE(html,
                 QStringLiteral("<p>Two <img src=\"/cache/1.png\" alt=\"first one\"/> and "
                                "<img src=\"b c.png?q=1&amp;r=2\" alt=\"x&lt;y\"/>.</p>\n"));
    }

    void hookedImageSourceCannotBreakTheAttribute()
    {
        MarkdownHtml renderer;
        // The returned text is escaped like any other attribute value: its quotes become &quot;,
        // so everything stays within src and no onerror attribute arises.
        renderer.setImageSource([](const QString &) { return QStringLiteral("x\" onerror=\"y"); });
        QCOMPARE(renderer.toHtml("![a](b.png)"),
                 QStringLiteral("<p><img src=\"x&quot; onerror=&quot;y\" alt=\"a\"/></p>\n"));
    }

    void imagesInCodeAreNotImages()
    {
        int calls = 0;
        MarkdownHtml renderer;
        renderer.setImageSource([&calls](const QString &src) {
            calls++;
            return src;
        });
        // Covers a code span and a fenced block. The HTML is ignored, as only the number of hook
        // calls matters.
        renderer.toHtml("`![a](b.png)`\n\n```\n![c](d.png)\n```\n");
        QCOMPARE(calls, 0);
    }
};

// Only strings are handled, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestMarkdownHtml)
#include "tst_markdownhtml.moc"
