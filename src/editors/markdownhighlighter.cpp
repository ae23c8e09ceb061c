/*
 * Colours Markdown line by line from a table of formats that all instances share and
 * initTextFormats fills. highlightBlock first settles a fence or comment carried over from the
 * previous line in the block state, then picks one block kind. List and plain text go on to
 * highlightInline, fenced lines to highlightCodeLine. Formatting goes through apply, where a later
 * call replaces an earlier one on the same characters, so the order of passes sets the priority.
 */
#include "markdownhighlighter.h"

#include "qsyntaxstyle.h"
#include "themecolors.h"

#include <QtCore/QSet>
#include <QtGui/QFont>

#include <utility>

namespace {

// Block states: inside a fenced code block, inside an HTML comment.
constexpr int kMarkdownInFence = 1;
constexpr int kMarkdownInComment = 2;

QColor markdownThemeColor(const char *name)
{
    return ThemeColors::getAppQColor(QString::fromLatin1(name));
}

// Takes the colour from the dark or the default style, whichever the mode selects at the time of
// the call. The table keeps that colour, so a later mode change shows only once initTextFormats
// has run again and the text is rehighlighted.
QColor markdownStyleColor(const char *name)
{
    QSyntaxStyle *style = ThemeColors::isDarkMode() ? QSyntaxStyle::darkStyle() : QSyntaxStyle::defaultStyle();
    return style->getFormat(QString::fromLatin1(name)).foreground().color();
}

QFont markdownCodeFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(12);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

const QSet<QString> &markdownCodeKeywords()
{
    // Lookup is case-sensitive: "For" is not found here and falls through to the upper-case test
    // in highlightCodeLine.
    static const QSet<QString> words{
        "if",       "else", "for",   "while",  "do",      "switch", "case",      "break",  "continue", "return",
        "function", "var",  "let",   "const",  "class",   "struct", "enum",      "import", "export",   "from",
        "new",      "try",  "catch", "throw",  "def",     "define", "defun",     "lambda", "let",      "progn",
        "loop",     "in",   "of",    "public", "private", "static", "namespace", "using",  "include",  "fn"};
    return words;
}

const QSet<QString> &markdownCodeBuiltIns()
{
    static const QSet<QString> words{"true",   "false", "null", "nil",  "this",   "self", "int",   "float",
                                     "double", "bool",  "char", "void", "string", "auto", "print", "console"};
    return words;
}

} // namespace

QHash<MarkdownHighlighter::HighlighterState, QTextCharFormat> &MarkdownHighlighter::formats()
{
    // Built on first use and shared, so refilling it changes what each instance applies from then
    // on. Text already coloured keeps its format until it is highlighted again.
    static QHash<HighlighterState, QTextCharFormat> table;
    return table;
}

QList<MarkdownHighlighter::HighlighterState> MarkdownHighlighter::states()
{
    // NoState is added by hand. The loop casts each integer from H1 to CodeBuiltIn, so those enum
    // values must run without gaps.
    QList<HighlighterState> all{NoState};
    for (int s = H1; s <= CodeBuiltIn; ++s) {
        all.append(HighlighterState(s));
    }
    return all;
}

QTextCharFormat MarkdownHighlighter::format(HighlighterState state)
{
    // A state without an entry gives a default format, which sets nothing.
    return formats().value(state);
}

// Overwrites the entries with colours read at this moment. defaultFontSize scales only the
// headings; code formats keep the fixed size of markdownCodeFont.
void MarkdownHighlighter::initTextFormats(int defaultFontSize)
{
    auto &table = formats();

    QTextCharFormat heading;
    heading.setForeground(markdownThemeColor("normalText"));
    heading.setFontWeight(QFont::Bold);
    const qreal factors[] = {1.6, 1.5, 1.4, 1.3, 1.2, 1.1};
    // H1 to H6 must be consecutive values. A base size of 12 gives 19.2 points for H1 and 13.2 for
    // H6.
    for (int level = 0; level < 6; ++level) {
        heading.setFontPointSize(defaultFontSize * factors[level]);
        table[HighlighterState(H1 + level)] = heading;
    }

    // An invalid colour leaves its property unset, so the document's own colour shows.
    // TrailingSpace depends on this to set a background alone.
    auto coloured = [](const QColor &foreground, const QColor &background = QColor()) {
        QTextCharFormat f;
        if (foreground.isValid()) {
            f.setForeground(QBrush(foreground));
        }
        if (background.isValid()) {
            f.setBackground(QBrush(background));
        }
        return f;
    };
    auto code = [](const QColor &foreground) {
        QTextCharFormat f;
        f.setFont(markdownCodeFont());
        if (foreground.isValid()) {
            f.setForeground(QBrush(foreground));
        }
        return f;
    };

    table[HorizontalRuler] = coloured(markdownThemeColor("lightText"), markdownThemeColor("lightestBackground"));
    table[List] = coloured(markdownThemeColor("tertiary1"));
    table[CheckBoxUnChecked] = coloured(markdownThemeColor("tertiary2"));
    table[CheckBoxChecked] = coloured(markdownThemeColor("tertiary1"));
    QTextCharFormat link = coloured(markdownThemeColor("lightAccent"));
    link.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    table[Link] = link;
    table[Image] = coloured(markdownThemeColor("green"), markdownThemeColor("midAccent"));
    table[CodeBlock] = code(QColor());
    table[InlineCodeBlock] = table[CodeBlock];
    QTextCharFormat italic;
    italic.setFontItalic(true);
    italic.setFontWeight(1);
    table[Italic] = italic;
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    table[StUnderline] = underline;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    table[Bold] = bold;
    table[Comment] = coloured(markdownStyleColor("Comment"));
    table[MaskedSyntax] = coloured(markdownThemeColor("lightText"));
    table[Table] = code(markdownThemeColor("lightAccent"));
    table[BlockQuote] = coloured(markdownStyleColor("Label"));
    table[HeadlineEnd] = QTextCharFormat();
    table[NoState] = QTextCharFormat();
    table[TrailingSpace] = coloured(QColor(), markdownThemeColor("red"));
    table[CodeKeyWord] = code(markdownStyleColor("Keyword"));
    table[CodeString] = code(markdownStyleColor("String"));
    table[CodeComment] = code(markdownStyleColor("Comment"));
    table[CodeType] = code(markdownStyleColor("Type"));
    table[CodeOther] = code(markdownStyleColor("VirtualMethod"));
    table[CodeNumLiteral] = code(markdownStyleColor("Number"));
    table[CodeBuiltIn] = code(markdownStyleColor("PrimitiveType"));
}

MarkdownHighlighter::MarkdownHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
    // The table must be filled before the first block is highlighted. This also replaces heading
    // sizes that an earlier call set for other instances.
    initTextFormats(12);
}

void MarkdownHighlighter::apply(int start, int length, HighlighterState state)
{
    // setFormat replaces the whole format instead of merging, so bold text inside a link loses its
    // weight when the link is applied. An empty range is skipped.
    if (length > 0) {
        setFormat(start, length, formats().value(state));
    }
}

void MarkdownHighlighter::highlightBlock(const QString &text)
{
    static const QRegularExpression fence(QStringLiteral("^\\s*```"));
    static const QRegularExpression heading(QStringLiteral("^(#{1,6})\\s+(.*?)(\\s+#+)?\\s*$"));
    static const QRegularExpression ruler(QStringLiteral("^\\s*([-*_])(\\s*\\1){2,}\\s*$"));
    static const QRegularExpression checkBox(QStringLiteral("^\\s*[-*+]\\s+\\[([ xX])\\]"));
    static const QRegularExpression listMarker(QStringLiteral("^\\s*([-*+]|\\d+[.)])\\s"));
    static const QRegularExpression trailing(QStringLiteral("\\s+$"));
    static const QRegularExpression commentStart(QStringLiteral("<!--"));
    static const QRegularExpression commentEnd(QStringLiteral("-->"));

    // Qt reports -1 when there is no previous block, which matches neither state.
    const int previous = previousBlockState();
    // Starting from 0 ends a fence or comment unless a branch below sets its state again. When the
    // final value differs from the block's earlier one, Qt highlights the next block as well.
    setCurrentBlockState(0);

    if (fence.match(text).hasMatch()) {
        apply(0, int(text.size()), MaskedSyntax);
        // The same marker opens and closes: an opening fence, one code line and a closing fence
        // end with states 1, 1 and 0.
        setCurrentBlockState(previous == kMarkdownInFence ? 0 : kMarkdownInFence);
        return;
    }
    if (previous == kMarkdownInFence) {
        setCurrentBlockState(kMarkdownInFence);
        // The plain code format goes down first, and the tokens are then coloured over it.
        // Returning here keeps Markdown rules away from code.
        apply(0, int(text.size()), CodeBlock);
        highlightCodeLine(text);
        return;
    }

    // HTML comments, possibly over several lines.
    int from = 0;
    if (previous == kMarkdownInComment) {
        const auto end = commentEnd.match(text);
        if (!end.hasMatch()) {
            apply(0, int(text.size()), Comment);
            setCurrentBlockState(kMarkdownInComment);
            return;
        }
        apply(0, int(end.capturedEnd()), Comment);
        // Text behind the end marker is read as Markdown again: for "ab --> c" the comment covers
        // six characters and from becomes 6.
        from = int(end.capturedEnd());
    }

    // The first matching kind wins, so the order matters: "- - -" also fits the list marker but
    // must be a ruler, and "- [x] a" must be tried as a check box before it is taken for a plain
    // list item.
    if (const auto m = heading.match(text); m.hasMatch() && from == 0) {
        const int level = int(m.capturedLength(1));
        apply(0, int(text.size()), HighlighterState(H1 + level - 1));
        apply(0, level, MaskedSyntax);
        if (m.capturedLength(3) > 0) {
            // HeadlineEnd is an empty format, so it takes the heading style off the closing marks.
            // In "## Title ##" group 1 gives level 2, and group 3 is the three characters from
            // offset 8.
            apply(int(m.capturedStart(3)), int(m.capturedLength(3)), HeadlineEnd);
        }
    } else if (ruler.match(text).hasMatch()) {
        apply(0, int(text.size()), HorizontalRuler);
    } else if (text.startsWith(QLatin1Char('>'))) {
        apply(0, int(text.size()), BlockQuote);
    } else if (text.trimmed().startsWith(QLatin1Char('|'))) {
        apply(0, int(text.size()), Table);
    } else if (const auto c = checkBox.match(text); c.hasMatch()) {
        // Both "x" and "X" count as checked. For "- [x] buy" the box format covers five characters
        // and inline matching starts at offset 5.
        apply(0, int(c.capturedEnd()), c.captured(1) == QLatin1String(" ") ? CheckBoxUnChecked : CheckBoxChecked);
        highlightInline(text, int(c.capturedEnd()));
    } else if (const auto l = listMarker.match(text); l.hasMatch()) {
        // Only the marker takes the list colour: in "12. item" that is "12.", and inline matching
        // starts at offset 4.
        apply(int(l.capturedStart(1)), int(l.capturedLength(1)), List);
        highlightInline(text, int(l.capturedEnd()));
    } else {
        highlightInline(text, from);
    }

    // Runs after the block formats so that comments replace them. Starting at from skips the part
    // that belongs to a comment begun on an earlier line.
    auto it = commentStart.globalMatch(text, from);
    while (it.hasNext()) {
        const auto start = it.next();
        // The search begins behind the start marker, so its dashes cannot serve as the end:
        // "<!-->" leaves the comment open.
        const auto end = commentEnd.match(text, start.capturedEnd());
        if (!end.hasMatch()) {
            apply(int(start.capturedStart()), int(text.size() - start.capturedStart()), Comment);
            setCurrentBlockState(kMarkdownInComment);
            // The rest of the line is already inside the open comment, so further start markers
            // mean nothing.
            break;
        }
        apply(int(start.capturedStart()), int(end.capturedEnd() - start.capturedStart()), Comment);
    }

    // Two or more trailing spaces are a hard line break; anything else is
    // likely a slip.
    if (const auto t = trailing.match(text); t.hasMatch() && t.capturedLength() > 0 && !text.trimmed().isEmpty()) {
        // A single trailing space is coloured just like two, while a line of whitespace alone is
        // left as it is.
        apply(int(t.capturedStart()), int(t.capturedLength()), TrailingSpace);
    }
}

// Matching starts at from, but the lookbehinds can still see the characters before it.
void MarkdownHighlighter::highlightInline(const QString &text, int from)
{
    static const QRegularExpression image(QStringLiteral("!\\[[^\\]]*\\]\\([^)]*\\)"));
    static const QRegularExpression link(QStringLiteral("(?<!!)\\[[^\\]]*\\]\\([^)]*\\)|<https?://[^>\\s]+>"));
    static const QRegularExpression bold(QStringLiteral("(\\*\\*|__)(?=\\S)(.+?)(?<=\\S)\\1"));
    static const QRegularExpression italic(
        QStringLiteral("(?<![*_\\w])([*_])(?![*_\\s])(.+?)(?<![*_\\s])\\1(?![*_\\w])"));
    static const QRegularExpression strike(QStringLiteral("~~(?=\\S)(.+?)(?<=\\S)~~"));
    static const QRegularExpression inlineCode(QStringLiteral("`[^`]+`"));

    // Colours each whole match, then repaints markerLength characters at both ends if asked:
    // "**ab**" gets masked markers at offsets 0 and 4 and leaves "ab" bold.
    auto each = [&](const QRegularExpression &pattern, HighlighterState state, bool maskMarkers, int markerLength) {
        auto it = pattern.globalMatch(text, from);
        while (it.hasNext()) {
            const auto m = it.next();
            apply(int(m.capturedStart()), int(m.capturedLength()), state);
            if (maskMarkers) {
                apply(int(m.capturedStart()), markerLength, MaskedSyntax);
                apply(int(m.capturedEnd()) - markerLength, markerLength, MaskedSyntax);
            }
        }
    };
    // Later passes win. Inline code comes last so that stars or brackets between backticks end up
    // in the code format.
    each(italic, Italic, true, 1);
    each(bold, Bold, true, 2);
    each(strike, StUnderline, true, 2);
    each(link, Link, false, 0);
    each(image, Image, false, 0);
    each(inlineCode, InlineCodeBlock, false, 0);
}

void MarkdownHighlighter::highlightCodeLine(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    static const QRegularExpression number(QStringLiteral("\\b(0x[0-9A-Fa-f]+|\\d+(\\.\\d+)?)\\b"));
    static const QRegularExpression string(QStringLiteral("\"[^\"]*\"|'[^']*'"));
    static const QRegularExpression comment(QStringLiteral("(//|;|#).*$"));

    // The tests run from specific to general: "while(" is a keyword and "Foo(" a type, and only
    // what remains counts as a call. The bracket must follow directly, so "foo (" gets no colour
    // of its own.
    auto words = word.globalMatch(text);
    while (words.hasNext()) {
        const auto m = words.next();
        const QString w = m.captured();
        if (markdownCodeKeywords().contains(w)) {
            apply(int(m.capturedStart()), int(m.capturedLength()), CodeKeyWord);
        } else if (markdownCodeBuiltIns().contains(w)) {
            apply(int(m.capturedStart()), int(m.capturedLength()), CodeBuiltIn);
        } else if (w.at(0).isUpper()) {
            apply(int(m.capturedStart()), int(m.capturedLength()), CodeType);
        } else if (m.capturedEnd() < text.size() && text.at(m.capturedEnd()) == QLatin1Char('(')) {
            apply(int(m.capturedStart()), int(m.capturedLength()), CodeOther);
        }
    }
    // The list order is the priority: in "foo(42) // if" the word pass colours "if" as a keyword,
    // and the comment pass then covers it. The pairs point to the static patterns, so no pattern
    // is copied.
    for (const auto &[pattern, state] :
         {std::pair{&number, CodeNumLiteral}, std::pair{&string, CodeString}, std::pair{&comment, CodeComment}}) {
        auto it = pattern->globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            apply(int(m.capturedStart()), int(m.capturedLength()), state);
        }
    }
}
