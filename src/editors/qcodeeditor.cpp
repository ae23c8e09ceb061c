#include "qcodeeditor.h"

#include "qlinenumberarea.h"
#include "qstylesyntaxhighlighter.h"
#include "qsyntaxstyle.h"
#include "themecolors.h"

#include <QtCore/QMimeData>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace {

// How far the bracket of the cursor looks for its partner. The look runs on
// every move of the cursor, so a bracket without one must not cost a walk
// through the whole document; a partner farther away is not shown.
constexpr int kBracketScanLimit = 50000;

bool codeEditorIsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

const QString &codeEditorLeftStops()
{
    static const QString stops = QStringLiteral(" \t[{\"!'");
    return stops;
}

const QString &codeEditorRightStops()
{
    static const QString stops = QStringLiteral(" \t)]}\"!");
    return stops;
}

} // namespace

const QList<QPair<QString, QString>> &QCodeEditor::bracketPairs()
{
    static const QList<QPair<QString, QString>> pairs{
        {QStringLiteral("("), QStringLiteral(")")},
        {QStringLiteral("{"), QStringLiteral("}")},
        {QStringLiteral("["), QStringLiteral("]")},
    };
    return pairs;
}

QCodeEditor::QCodeEditor(QWidget *parent)
    : QTextEdit(parent)
    , mHighlighter(nullptr)
    , mSyntaxStyle(nullptr)
    , mLineNumberArea(new QLineNumberArea(this))
    , mCompleter(nullptr)
    , mMatchCount(0)
    , mSearchNextPending(false)
    , mSearchPreviousPending(false)
    , mSearchCaseSensitive(false)
    , mAutoParentheses(true)
    , mTabReplace(4, QLatin1Char(' '))
    , mCommentPrefix(QStringLiteral("//"))
    , mIndentOpenChars(QStringLiteral("{"))
    , mIndentCloseChars(QStringLiteral("}"))
    , mDashSeparatesWords(true)
    , mBlockHighlighting(false)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(11);
    setFont(font);

    connect(document(), &QTextDocument::blockCountChanged, this, &QCodeEditor::updateLineNumberAreaWidth);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, mLineNumberArea, [this] { mLineNumberArea->update(); });
    connect(this, &QTextEdit::cursorPositionChanged, this, &QCodeEditor::updateExtraSelection);
    connect(document(), &QTextDocument::contentsChange, this, &QCodeEditor::searchTextChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!mSearchText.isEmpty()) {
            updateExtraSelection();
        }
    });

    // Chosen once: an open editor keeps its colours when the theme changes.
    mSyntaxStyle = ThemeColors::isDarkMode() ? QSyntaxStyle::darkStyle() : QSyntaxStyle::defaultStyle();
    mLineNumberArea->setSyntaxStyle(mSyntaxStyle);
    updateStyle();
    updateLineNumberAreaWidth(0);
}

QCodeEditor::~QCodeEditor() = default;

void QCodeEditor::setHighlighter(QStyleSyntaxHighlighter *highlighter)
{
    if (mHighlighter) {
        mHighlighter->setDocument(nullptr);
    }
    mHighlighter = highlighter;
    if (mHighlighter) {
        mHighlighter->setSyntaxStyle(mSyntaxStyle);
        mHighlighter->setDocument(document());
    }
}

QStyleSyntaxHighlighter *QCodeEditor::highlighter() const
{
    return mHighlighter;
}

void QCodeEditor::setCompleter(QCompleter *completer)
{
    if (mCompleter) {
        disconnect(mCompleter, nullptr, this, nullptr);
    }
    mCompleter = completer;
    if (!mCompleter) {
        return;
    }
    mCompleter->setWidget(this);
    mCompleter->setCompletionMode(QCompleter::PopupCompletion);
    connect(mCompleter, qOverload<const QString &>(&QCompleter::activated), this, &QCodeEditor::insertCompletion);
}

QCompleter *QCodeEditor::completer() const
{
    return mCompleter;
}

QSyntaxStyle *QCodeEditor::syntaxStyle() const
{
    return mSyntaxStyle;
}

void QCodeEditor::setTabReplaceSize(int size)
{
    mTabReplace = QString(qMax(0, size), QLatin1Char(' '));
}

QString QCodeEditor::tabReplace() const
{
    return mTabReplace;
}

void QCodeEditor::setAutoParentheses(bool enabled)
{
    mAutoParentheses = enabled;
}

bool QCodeEditor::autoParentheses() const
{
    return mAutoParentheses;
}

void QCodeEditor::setDashSeparatesWords(bool enabled)
{
    mDashSeparatesWords = enabled;
}

void QCodeEditor::setBlockHighlighting(bool enabled)
{
    mBlockHighlighting = enabled;
}

void QCodeEditor::setCommentPrefix(const QString &prefix)
{
    mCommentPrefix = prefix;
}

QString QCodeEditor::commentPrefix() const
{
    return mCommentPrefix;
}

void QCodeEditor::setIndentBrackets(const QString &openChars, const QString &closeChars)
{
    mIndentOpenChars = openChars;
    mIndentCloseChars = closeChars;
}

void QCodeEditor::setSearchText(const QString &text)
{
    mSearchText = text;
    mSearchStartsValid = false;
    mSearchNextPending = false;
    mSearchPreviousPending = false;
    updateExtraSelection();
}

QString QCodeEditor::searchText() const
{
    return mSearchText;
}

void QCodeEditor::searchNext()
{
    mSearchNextPending = true;
    updateExtraSelection();
}

void QCodeEditor::searchPrevious()
{
    mSearchPreviousPending = true;
    updateExtraSelection();
}

void QCodeEditor::setSearchCaseSensitive(bool sensitive)
{
    mSearchCaseSensitive = sensitive;
    mSearchStartsValid = false;
    updateExtraSelection();
}

int QCodeEditor::searchMatchCount() const
{
    return mMatchCount;
}

int QCodeEditor::firstVisibleBlockNumber() const
{
    return QLineNumberArea::firstVisibleBlockNumber(this);
}

void QCodeEditor::updateLineNumberAreaWidth(int)
{
    setViewportMargins(mLineNumberArea->sizeHint().width(), 0, 0, 0);
}

void QCodeEditor::updateLineNumberArea(const QRect &rect)
{
    mLineNumberArea->update(0, rect.y(), mLineNumberArea->sizeHint().width(), rect.height());
    placeLineNumberArea();
    if (rect.contains(viewport()->rect())) {
        updateLineNumberAreaWidth(0);
    }
}

void QCodeEditor::placeLineNumberArea()
{
    const QRect cr = contentsRect();
    mLineNumberArea->setGeometry(QRect(cr.left(), cr.top(), mLineNumberArea->sizeHint().width(), cr.height()));
}

void QCodeEditor::updateExtraSelection()
{
    QList<QTextEdit::ExtraSelection> list;
    highlightSearchMatches(list);
    highlightCurrentLine(list);
    highlightParentheses(list, false);
    if (isVisible()) {
        setExtraSelections(list);
    }
}

void QCodeEditor::scanSearchBlocks(const QTextBlock &first, const QTextBlock &last, QList<int> &into) const
{
    const Qt::CaseSensitivity cs = mSearchCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A match never spans two lines, as with QTextDocument::find.
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QString text = block.text();
        int blockStart = -1;
        for (qsizetype at = text.indexOf(mSearchText, 0, cs); at >= 0;
             at = text.indexOf(mSearchText, at + mSearchText.size(), cs)) {
            if (blockStart < 0) {
                blockStart = block.position();
            }
            into.append(blockStart + int(at));
        }
        if (block == last) {
            break;
        }
    }
}

void QCodeEditor::findSearchStarts()
{
    mSearchStarts.clear();
    if (!mSearchText.isEmpty()) {
        scanSearchBlocks(document()->begin(), document()->lastBlock(), mSearchStarts);
    }
    mSearchStartsValid = true;
}

void QCodeEditor::searchTextChanged(int position, int removed, int added)
{
    if (!mSearchStartsValid || mSearchText.isEmpty()) {
        mSearchStartsValid = false;
        return;
    }
    // Only the lines the edit touched are searched again; the matches after
    // them move by what it added or removed.
    const QTextDocument *doc = document();
    const QTextBlock first = doc->findBlock(position);
    QTextBlock last = doc->findBlock(position + added);
    if (!first.isValid()) {
        mSearchStartsValid = false;
        return;
    }
    if (!last.isValid()) {
        last = doc->lastBlock();
    }
    const int delta = added - removed;
    const int from = first.position();
    const int newEnd = last.position() + last.length();
    const int oldEnd = newEnd - delta;
    const auto begin = std::lower_bound(mSearchStarts.begin(), mSearchStarts.end(), from);
    const auto end = std::lower_bound(begin, mSearchStarts.end(), oldEnd);
    QList<int> found;
    scanSearchBlocks(first, last, found);
    const qsizetype at = begin - mSearchStarts.begin();
    const qsizetype after = end - mSearchStarts.begin();
    QList<int> updated;
    updated.reserve(mSearchStarts.size() - (after - at) + found.size());
    updated.append(mSearchStarts.mid(0, at));
    updated.append(found);
    for (qsizetype i = after; i < mSearchStarts.size(); ++i) {
        updated.append(mSearchStarts.at(i) + delta);
    }
    mSearchStarts = std::move(updated);
}

void QCodeEditor::highlightSearchMatches(QList<QTextEdit::ExtraSelection> &list)
{
    if (mSearchText.isEmpty()) {
        mMatchCount = 0;
        return;
    }
    if (!mSearchStartsValid) {
        findSearchStarts();
    }
    const int length = int(mSearchText.size());
    auto cursorAt = [this, length](int start) {
        QTextCursor c(document());
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        return c;
    };
    const qsizetype count = mSearchStarts.size();
    mMatchCount = int(count);

    if (mSearchNextPending && count > 0) {
        const int cursorPos = textCursor().position();
        const auto next = std::upper_bound(mSearchStarts.cbegin(), mSearchStarts.cend(), cursorPos - length);
        mSearchNextPending = false;
        setTextCursor(cursorAt(next != mSearchStarts.cend() ? *next : mSearchStarts.first()));
    }
    if (mSearchPreviousPending) {
        mSearchPreviousPending = false;
        if (count > 0) {
            // The match before the one the cursor ends, or the last one when
            // the cursor is at or before the first.
            const int cursorPos = textCursor().position();
            const auto firstReaching
                = std::lower_bound(mSearchStarts.cbegin(), mSearchStarts.cend(), cursorPos - length);
            qsizetype target = count - 1;
            if (firstReaching != mSearchStarts.cend()) {
                const qsizetype i = firstReaching - mSearchStarts.cbegin();
                const int previousEnd = (i > 0 ? mSearchStarts.at(i - 1) : mSearchStarts.first()) + length;
                // Only the first match can end at the cursor here: from there
                // the search wraps round to the last.
                if (previousEnd != cursorPos) {
                    target = i > 0 ? i - 1 : 0;
                }
            }
            setTextCursor(cursorAt(mSearchStarts.at(target)));
        }
    }

    // Only the lines on screen: a thousand highlights would be laid out on
    // every keystroke.
    const QTextCharFormat format = mSyntaxStyle->getFormat(QStringLiteral("SearchResult"));
    const QTextDocument *doc = document();
    const auto *layout = doc->documentLayout();
    const int firstNumber = QLineNumberArea::firstVisibleBlockNumber(this);
    const QTextBlock first = doc->findBlockByNumber(firstNumber);
    const qreal bottom = verticalScrollBar()->sliderPosition() + viewport()->height();
    QTextBlock last = first;
    while (last.next().isValid() && layout->blockBoundingRect(last.next()).top() <= bottom) {
        last = last.next();
    }
    const int from = first.position();
    const int to = last.position() + last.length();
    for (auto it = std::lower_bound(mSearchStarts.cbegin(), mSearchStarts.cend(), from);
         it != mSearchStarts.cend() && *it < to; ++it) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = cursorAt(*it);
        selection.format = format;
        list.append(selection);
    }
}

void QCodeEditor::highlightCurrentLine(QList<QTextEdit::ExtraSelection> &list)
{
    if (isReadOnly()) {
        return;
    }
    QTextEdit::ExtraSelection selection;
    selection.format = mSyntaxStyle->getFormat(QStringLiteral("CurrentLine"));
    selection.format.clearForeground();
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    selection.cursor = textCursor();
    selection.cursor.clearSelection();
    list.append(selection);
}

void QCodeEditor::highlightParentheses(QList<QTextEdit::ExtraSelection> &list, bool wantBlock)
{
    mHighlightedBlockText.clear();
    const QChar after = characterAtCursor(0);
    const QChar before = characterAtCursor(-1);

    QString active;
    QString counter;
    bool forward = true;
    for (const auto &pair : bracketPairs()) {
        if (pair.first == after) {
            active = pair.first;
            counter = pair.second;
            forward = true;
            break;
        }
        if (pair.second == before) {
            active = pair.second;
            counter = pair.first;
            forward = false;
            break;
        }
    }
    if (active.isEmpty()) {
        return;
    }

    const int cursorPos = textCursor().position();
    const int from = forward ? cursorPos : cursorPos - 1;
    // A bracket at the very start has no partner shown.
    const int position = from > 0 ? matchingBracket(from, forward, active.at(0), counter.at(0)) : -1;
    if (position < 0) {
        return;
    }

    const auto direction = forward ? QTextCursor::Right : QTextCursor::Left;
    QTextEdit::ExtraSelection matched;
    matched.format = mSyntaxStyle->getFormat(QStringLiteral("Parentheses"));
    matched.cursor = textCursor();
    matched.cursor.clearSelection();
    matched.cursor.movePosition(direction, QTextCursor::MoveAnchor, qAbs(cursorPos - position));
    matched.cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 1);
    list.append(matched);

    QTextEdit::ExtraSelection here;
    here.format = matched.format;
    here.cursor = textCursor();
    here.cursor.clearSelection();
    here.cursor.movePosition(direction, QTextCursor::KeepAnchor, 1);
    list.append(here);

    if (wantBlock) {
        QTextEdit::ExtraSelection block;
        block.format = mSyntaxStyle->getFormat(QStringLiteral("HighlightedBlock"));
        block.cursor = QTextCursor(document());
        block.cursor.setPosition(forward ? cursorPos : position);
        block.cursor.setPosition(forward ? position + 1 : cursorPos, QTextCursor::KeepAnchor);
        list.append(block);
        mHighlightedBlockText = block.cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
}

int QCodeEditor::matchingBracket(int from, bool forward, QChar active, QChar counter) const
{
    // Line by line: a character looked up in the document one at a time costs
    // a search through it each.
    const int step = forward ? 1 : -1;
    QTextBlock block = document()->findBlock(from);
    int p = from;
    int depth = 1;
    int scanned = 0;
    while (block.isValid()) {
        const QString text = block.text();
        const int base = block.position();
        for (qsizetype i = p - base + step; i >= 0 && i < text.size(); i += step) {
            if (++scanned > kBracketScanLimit) {
                return -1;
            }
            const QChar c = text.at(i);
            if (c == active) {
                ++depth;
            } else if (c == counter && --depth == 0) {
                return base + int(i);
            }
        }
        block = forward ? block.next() : block.previous();
        if (block.isValid()) {
            p = forward ? block.position() - 1 : block.position() + int(block.text().size());
        }
    }
    return -1;
}

void QCodeEditor::updateStyle()
{
    if (mHighlighter) {
        mHighlighter->rehighlight();
    }
    if (mSyntaxStyle) {
        QPalette pal = palette();
        pal.setColor(QPalette::Text, mSyntaxStyle->getFormat(QStringLiteral("Text")).foreground().color());
        pal.setColor(QPalette::Base, mSyntaxStyle->getFormat(QStringLiteral("Text")).background().color());
        pal.setColor(QPalette::Highlight, mSyntaxStyle->getFormat(QStringLiteral("Selection")).background().color());
        setPalette(pal);
    }
    updateExtraSelection();
}

void QCodeEditor::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control && mBlockHighlighting) {
        updateExtraSelection();
    }
}

void QCodeEditor::focusInEvent(QFocusEvent *event)
{
    if (mCompleter) {
        mCompleter->setWidget(this);
    }
    QTextEdit::focusInEvent(event);
}

void QCodeEditor::paintEvent(QPaintEvent *event)
{
    updateLineNumberArea(event->rect());
    QTextEdit::paintEvent(event);
}

void QCodeEditor::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    placeLineNumberArea();
    // A taller window shows more matches.
    if (!mSearchText.isEmpty()) {
        updateExtraSelection();
    }
}

void QCodeEditor::showEvent(QShowEvent *event)
{
    QTextEdit::showEvent(event);
    updateExtraSelection();
}

void QCodeEditor::insertFromMimeData(const QMimeData *source)
{
    insertPlainText(source->text());
}

QChar QCodeEditor::characterAtCursor(int offset) const
{
    const QTextCursor cursor = textCursor();
    const QString text = cursor.block().text();
    const int index = cursor.positionInBlock() + offset;
    if (index < 0 || index >= text.size()) {
        return QChar();
    }
    return text.at(index);
}

int QCodeEditor::lineIndentationWidth() const
{
    const QString text = textCursor().block().text();
    const qreal charWidth = fontMetrics().averageCharWidth();
    const int tabWidth = charWidth > 0 ? int(tabStopDistance() / charWidth) : 0;
    int width = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ')) {
            width += 1;
        } else if (c == QLatin1Char('\t')) {
            width += tabWidth;
        } else {
            break;
        }
    }
    return width;
}

QString QCodeEditor::completionPrefixAtCursor(int *startStop, int *lastIndex) const
{
    const QTextCursor cursor = textCursor();
    return completionPrefix(cursor.block().text(), cursor.positionInBlock(), startStop, lastIndex);
}

QString QCodeEditor::completionPrefix(const QString &text, int p, int *startStop, int *lastIndex)
{
    p = qBound(0, p, int(text.size()));
    int start = p - 1;
    int open = 0;
    for (; start >= 0; --start) {
        const QChar c = text.at(start);
        if (codeEditorLeftStops().contains(c)) {
            break;
        }
        if (c == QLatin1Char(')')) {
            ++open;
        } else if (c == QLatin1Char('(')) {
            if (open == 0) {
                break;
            }
            --open;
        }
    }

    int end = p - 1;
    while (end + 1 < text.size() && !codeEditorRightStops().contains(text.at(end + 1))) {
        ++end;
    }
    if (startStop) {
        *startStop = start;
    }
    if (lastIndex) {
        *lastIndex = end;
    }
    return end > start ? text.mid(start + 1, end - start) : QString();
}

void QCodeEditor::replaceLine(int blockNumber, const QString &text)
{
    const QTextBlock block = document()->findBlockByNumber(blockNumber);
    if (!block.isValid()) {
        return;
    }
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

void QCodeEditor::toggleLineComments(int first, int last)
{
    if (mCommentPrefix.isEmpty()) {
        return;
    }
    for (int k = first; k <= last; ++k) {
        const QTextBlock block = document()->findBlockByNumber(k);
        if (!block.isValid()) {
            break;
        }
        QString text = block.text();
        int firstText = -1;
        for (int i = 0; i < text.size(); ++i) {
            if (!codeEditorIsBlank(text.at(i))) {
                firstText = i;
                break;
            }
        }
        const int prefixAt = text.indexOf(mCommentPrefix);
        if (prefixAt >= 0 && (firstText < 0 || prefixAt <= firstText)) {
            const int afterPrefix = prefixAt + mCommentPrefix.size();
            if (afterPrefix < text.size() && !codeEditorIsBlank(text.at(afterPrefix))) {
                text.remove(prefixAt, mCommentPrefix.size());
            }
        } else if (firstText >= 0) {
            text.insert(firstText, mCommentPrefix);
        }
        replaceLine(k, text);
    }
}

void QCodeEditor::reindentLines(int first, int last, bool saveMode)
{
    // The depth of a line needs every line above it, but none below: only a
    // save reads on to the end.
    int depth = 0;
    QTextBlock block = document()->begin();
    for (int k = 0; block.isValid() && (saveMode || k <= last); ++k, block = block.next()) {
        const bool inRange = k >= first && k <= last;
        const bool reindent = inRange && !saveMode && !mIndentOpenChars.isEmpty();
        const bool rewrite = inRange || saveMode;
        const QString original = block.text();
        QString line = original;
        if (reindent) {
            int i = 0;
            while (i < line.size() && codeEditorIsBlank(line.at(i))) {
                ++i;
            }
            line.remove(0, i);
        }
        if (rewrite) {
            int i = line.size();
            while (i > 0 && codeEditorIsBlank(line.at(i - 1))) {
                --i;
            }
            line.truncate(i);
        }
        int net = 0;
        for (const QChar c : line) {
            if (mIndentOpenChars.contains(c)) {
                ++net;
            }
            if (mIndentCloseChars.contains(c)) {
                --net;
            }
        }
        depth += net;
        if (reindent) {
            const int steps = depth - qMax(net, 0);
            if (steps > 0) {
                line.prepend(mTabReplace.repeated(steps));
            }
        }
        if (rewrite && original != line) {
            replaceLine(k, line);
        }
    }
}

void QCodeEditor::duplicateLine()
{
    QTextCursor cursor = textCursor();
    const int column = cursor.positionInBlock();
    if (!cursor.block().next().isValid()) {
        // The last line has no line break to copy with it: add the copy
        // below, behind a new one.
        const QString text = cursor.block().text();
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QStringLiteral("\n") + text);
        cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
        setTextCursor(cursor);
        return;
    }
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    const QString text = cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.insertText(text);
    cursor.movePosition(QTextCursor::PreviousBlock);
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
    setTextCursor(cursor);
}

void QCodeEditor::tabStep()
{
    QTextCursor cursor = textCursor();
    const int c = cursor.positionInBlock();
    const int p = cursor.position();
    QString text = cursor.block().text();
    int n = 0;
    while (n < text.size() && codeEditorIsBlank(text.at(n))) {
        ++n;
    }
    text.remove(0, n);
    if (n < c) {
        cursor.insertText(mTabReplace);
        setTextCursor(cursor);
        return;
    }
    const int steps = c / 4 + 1;
    replaceLine(cursor.blockNumber(), mTabReplace.repeated(steps) + text);
    cursor.setPosition(p - c + mTabReplace.size() * steps);
    setTextCursor(cursor);
}

bool QCodeEditor::cursorInCommentOrString() const
{
    const QTextCursor cursor = textCursor();
    const int p = cursor.positionInBlock();
    const QTextCharFormat comment = mSyntaxStyle->getFormat(QStringLiteral("Comment"));
    const QTextCharFormat string = mSyntaxStyle->getFormat(QStringLiteral("String"));
    const QTextLayout *layout = cursor.block().layout();
    if (!layout) {
        return false;
    }
    for (const auto &range : layout->formats()) {
        if (p >= range.start && p <= range.start + range.length
            && (range.format == comment || range.format == string)) {
            return true;
        }
    }
    return false;
}

void QCodeEditor::updateCompletionPopup(QKeyEvent *event)
{
    if (!mCompleter || event->key() == Qt::Key_Delete) {
        return;
    }
    const bool controlOrShift
        = event->modifiers().testFlag(Qt::ControlModifier) || event->modifiers().testFlag(Qt::ShiftModifier);
    if (controlOrShift && event->text().isEmpty()) {
        return;
    }
    const bool forced = event->key() == Qt::Key_Space && event->modifiers().testFlag(Qt::ControlModifier);
    const bool inCommentOrString = cursorInCommentOrString();
    auto *popup = mCompleter->popup();

    const QChar before = characterAtCursor(-1);
    if (codeEditorIsBlank(before)) {
        popup->hide();
        return;
    }
    QTextCursor word = textCursor();
    word.select(QTextCursor::WordUnderCursor);
    if (word.selectedText().isEmpty() && before != QLatin1Char('.')
        && !(before == QLatin1Char('-') && !mDashSeparatesWords)) {
        popup->hide();
        return;
    }

    const QString prefix = completionPrefixAtCursor();
    if (!forced) {
        static const QString endOfWordWithDash = QStringLiteral("~!@#$%^&*()-+{}|:\"<>?,/;'[]\\=");
        static const QString endOfWord = QStringLiteral("~!@#$%^&*()+{}|:\"<>?,/;'[]\\=");
        const QString &eow = mDashSeparatesWords ? endOfWordWithDash : endOfWord;
        const QString text = event->text();
        if (inCommentOrString || text.isEmpty() || prefix.size() < 2 || eow.contains(text.back())) {
            popup->hide();
            return;
        }
    }

    if (prefix != mCompleter->completionPrefix()) {
        mCompleter->setCompletionPrefix(prefix);
        popup->setCurrentIndex(mCompleter->completionModel()->index(0, 0));
    }
    QRect rect = cursorRect();
    rect.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
    mCompleter->complete(rect);
}

void QCodeEditor::insertCompletion(const QString &s)
{
    if (!mCompleter || mCompleter->widget() != this) {
        return;
    }
    int start = -1;
    int last = -1;
    completionPrefixAtCursor(&start, &last);
    QTextCursor cursor = textCursor();
    const QString text = cursor.block().text();
    const QString newText = text.left(start + 1) + s + text.mid(last + 1);
    const int blockStart = cursor.block().position();
    replaceLine(cursor.blockNumber(), newText);
    cursor.setPosition(blockStart + start + 1 + s.size());
    setTextCursor(cursor);
}

bool QCodeEditor::stepOverAutoCloser(const QString &typed)
{
    const QTextCursor cursor = textCursor();
    if (typed.size() != 1 || cursor.hasSelection()) {
        return false;
    }
    bool isCloser = false;
    for (const auto &pair : bracketPairs()) {
        isCloser = isCloser || pair.second == typed;
    }
    if (!isCloser) {
        return false;
    }
    // Marks whose closer has gone (deleted, or typed over) are dropped.
    const QString text = toPlainText();
    for (qsizetype i = mAutoClosers.size() - 1; i >= 0; --i) {
        const int closerAt = mAutoClosers.at(i).position() - 1;
        const bool gone = closerAt < 0 || closerAt >= text.size()
            || !std::any_of(bracketPairs().cbegin(), bracketPairs().cend(),
                            [&](const auto &pair) { return pair.second == text.at(closerAt); });
        if (gone) {
            mAutoClosers.removeAt(i);
            continue;
        }
        if (text.at(closerAt) != typed.at(0) || closerAt < cursor.position()) {
            continue;
        }
        // A block opened, then Enter and a body: the closer waits a line or
        // more below, with only blanks between, and is the one meant.
        const QStringView between = QStringView(text).mid(cursor.position(), closerAt - cursor.position());
        if (!std::all_of(between.begin(), between.end(), [](QChar c) { return c.isSpace(); })) {
            continue;
        }
        const QTextCursor mark = mAutoClosers.takeAt(i);
        QTextCursor c = textCursor();
        const QTextBlock closerBlock = document()->findBlock(closerAt);
        // The blank line the closer was typed on goes: the closer keeps its
        // own line and indentation.
        if (c.block() != closerBlock && c.block().text().trimmed().isEmpty()) {
            c.beginEditBlock();
            c.movePosition(QTextCursor::StartOfBlock);
            c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            c.endEditBlock();
        }
        c.setPosition(mark.position());
        setTextCursor(c);
        return true;
    }
    return false;
}

void QCodeEditor::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const auto modifiers = event->modifiers();
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool onlyControl = modifiers == Qt::ControlModifier;

    if (key == Qt::Key_Control && mBlockHighlighting) {
        QList<QTextEdit::ExtraSelection> list;
        highlightParentheses(list, true);
        if (list.size() >= 2) {
            setExtraSelections(list);
        }
    }
    if (key == Qt::Key_R && control && !mHighlightedBlockText.isEmpty()) {
        emit runBlockTriggered(mHighlightedBlockText);
    }
    if (mCompleter && mCompleter->popup()->isVisible()
        && (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return
            || key == Qt::Key_Enter)) {
        event->ignore();
        updateCompletionPopup(event);
        return;
    }
    if (key == Qt::Key_Space && control && mCompleter) {
        updateCompletionPopup(event);
        return;
    }

    const QTextCursor cursor = textCursor();
    const int firstBlock = document()->findBlock(cursor.selectionStart()).blockNumber();
    const int lastBlock = document()->findBlock(cursor.selectionEnd()).blockNumber();

    const QString portable = QKeySequence(key).toString(QKeySequence::PortableText);
    if (event->text() == QString(QChar(0x1f))
        || (control && (portable == QLatin1String("#") || portable == QLatin1String("/")))) {
        toggleLineComments(firstBlock, lastBlock);
        return;
    }
    if (key == Qt::Key_D && control && modifiers.testFlag(Qt::ShiftModifier)) {
        duplicateLine();
        return;
    }

    bool saveAsked = false;
    if (onlyControl) {
        QFont f = font();
        switch (key) {
        case Qt::Key_Plus:
            if (f.pointSize() <= 49) {
                f.setPointSize(f.pointSize() + 1);
                setFont(f);
            }
            return;
        case Qt::Key_Minus:
            if (f.pointSize() >= 5) {
                f.setPointSize(f.pointSize() - 1);
                setFont(f);
            }
            return;
        case Qt::Key_D:
            emit clearConsoleTriggered();
            updateExtraSelection();
            return;
        case Qt::Key_E:
            emit runEmbeddedTriggered();
            updateExtraSelection();
            return;
        case Qt::Key_F:
            emit searchTriggered();
            updateExtraSelection();
            return;
        case Qt::Key_Q:
            emit stopTriggered();
            updateExtraSelection();
            return;
        case Qt::Key_W:
            emit runWindowTriggered();
            updateExtraSelection();
            return;
        case Qt::Key_S:
            saveAsked = true;
            break;
        default:
            break;
        }
    }

    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mIndentOpenChars.contains(characterAtCursor(-1))
        && mIndentCloseChars.contains(characterAtCursor(0)) && !characterAtCursor(0).isNull()
        && !characterAtCursor(-1).isNull()) {
        QTextCursor c = textCursor();
        const int closerAt = c.position();
        const auto mark = std::find_if(mAutoClosers.begin(), mAutoClosers.end(),
                                       [closerAt](const QTextCursor &m) { return m.position() - 1 == closerAt; });
        const qsizetype markIndex = mark == mAutoClosers.end() ? -1 : mark - mAutoClosers.begin();
        c.insertText(QStringLiteral("\n\n"));
        c.movePosition(QTextCursor::Left);
        setTextCursor(c);
        const int middle = c.blockNumber();
        reindentLines(middle, middle + 1, false);
        // Indenting rewrote the closer's line: the editor's closer is still
        // the one it put in.
        if (markIndex >= 0) {
            const QTextBlock closerLine = document()->findBlockByNumber(middle + 1);
            const QString line = closerLine.text();
            qsizetype lead = 0;
            while (lead < line.size() && line.at(lead).isSpace()) {
                ++lead;
            }
            QTextCursor moved(document());
            moved.setPosition(closerLine.position() + int(lead) + 1);
            moved.setKeepPositionOnInsert(true);
            mAutoClosers[markIndex] = moved;
        }
        return;
    }
    if (saveAsked) {
        reindentLines(firstBlock, lastBlock, true);
        emit saveTriggered();
        updateExtraSelection();
        return;
    }
    if (key == Qt::Key_I && onlyControl) {
        reindentLines(firstBlock, lastBlock, false);
        return;
    }
    if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        tabStep();
        return;
    }

    const int indentation = lineIndentationWidth();
    if (key == Qt::Key_Backtab) {
        QTextCursor c = textCursor();
        c.movePosition(QTextCursor::StartOfBlock);
        // A tab counts several columns of width but is one character: never
        // take more characters than the line's leading white space holds.
        const QString text = c.block().text();
        int blanks = 0;
        while (blanks < text.size() && codeEditorIsBlank(text.at(blanks))) {
            ++blanks;
        }
        c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor,
                       qMin(qMin(indentation, int(mTabReplace.size())), blanks));
        c.removeSelectedText();
        return;
    }
    if (mAutoParentheses && !control && stepOverAutoCloser(event->text())) {
        updateCompletionPopup(event);
        return;
    }
    QTextEdit::keyPressEvent(event);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        insertPlainText(QString(indentation, QLatin1Char(' ')));
    }
    if (mAutoParentheses) {
        for (const auto &pair : bracketPairs()) {
            if (pair.first == event->text()) {
                insertPlainText(pair.second);
                QTextCursor after = textCursor();
                // Text typed after the closer leaves the mark where it is;
                // text typed before it carries the mark along.
                after.setKeepPositionOnInsert(true);
                mAutoClosers.append(after);
                moveCursor(QTextCursor::Left);
                break;
            }
        }
    }
    updateCompletionPopup(event);
}
