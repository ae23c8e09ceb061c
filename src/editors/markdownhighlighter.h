#pragma once

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextCharFormat>

// Colours Markdown while it is written: headings, rulers, lists, check
// boxes, links, images, code (fenced blocks with their keywords, strings,
// comments, numbers and types; inline code), emphasis, comments, tables,
// block quotes and trailing spaces. The formats are one table shared by all
// highlighters, filled from the theme and the code editor's syntax style.
class MarkdownHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    enum HighlighterState {
        NoState = -1,
        H1 = 0,
        H2,
        H3,
        H4,
        H5,
        H6,
        HorizontalRuler,
        List,
        CheckBoxUnChecked,
        CheckBoxChecked,
        Link,
        Image,
        CodeBlock,
        InlineCodeBlock,
        Italic,
        StUnderline,
        Bold,
        Comment,
        MaskedSyntax,
        Table,
        BlockQuote,
        HeadlineEnd,
        TrailingSpace,
        CodeKeyWord,
        CodeString,
        CodeComment,
        CodeType,
        CodeOther,
        CodeNumLiteral,
        CodeBuiltIn
    };
    Q_ENUM(HighlighterState)

    explicit MarkdownHighlighter(QTextDocument *document = nullptr);

    // Fills the shared table with the current theme's colours; every new
    // highlighter calls it with 12.
    static void initTextFormats(int defaultFontSize = 12);
    static QTextCharFormat format(HighlighterState state);
    static QList<HighlighterState> states();

protected:
    void highlightBlock(const QString &text) override;

private:
    void highlightCodeLine(const QString &text);
    void highlightInline(const QString &text, int from);
    void apply(int start, int length, HighlighterState state);

    static QHash<HighlighterState, QTextCharFormat> &formats();
};
