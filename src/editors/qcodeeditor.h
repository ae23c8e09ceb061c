#pragma once

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QTextEdit>

class QCompleter;
class QLineNumberArea;
class QStyleSyntaxHighlighter;
class QSyntaxStyle;

// The editor in which scripts are written: line numbers, colours from a
// syntax style, the current line, bracket matching, search with wrap-around,
// indentation help, comment toggling, completion, and shortcuts that reach
// the scripting pages through its signals.
class QCodeEditor : public QTextEdit
{
    Q_OBJECT

public:
    explicit QCodeEditor(QWidget *parent = nullptr);
    ~QCodeEditor() override;

    // Neither is owned: whoever hands them over deletes them.
    void setHighlighter(QStyleSyntaxHighlighter *highlighter);
    QStyleSyntaxHighlighter *highlighter() const;
    void setCompleter(QCompleter *completer);
    QCompleter *completer() const;

    QSyntaxStyle *syntaxStyle() const;

    void setTabReplaceSize(int size);
    QString tabReplace() const;
    void setAutoParentheses(bool enabled);
    bool autoParentheses() const;
    void setDashSeparatesWords(bool enabled);
    void setBlockHighlighting(bool enabled);
    void setCommentPrefix(const QString &prefix);
    QString commentPrefix() const;
    void setIndentBrackets(const QString &openChars, const QString &closeChars);

    void setSearchText(const QString &text);
    QString searchText() const;
    void searchNext();
    void searchPrevious();
    void setSearchCaseSensitive(bool sensitive);
    int searchMatchCount() const;

    int firstVisibleBlockNumber() const;

    // The completion word around position in a line: the text after the
    // stop before it (a blank, "[", "{", a double quote, "!", "'" or an
    // unbalanced "(") up to the next right stop. startStop is -1 at the
    // line start.
    static QString completionPrefix(const QString &line, int position, int *startStop = nullptr,
                                    int *lastIndex = nullptr);

    // The opening and closing bracket of every pair the editor matches.
    static const QList<QPair<QString, QString>> &bracketPairs();

signals:
    void saveTriggered();
    void runEmbeddedTriggered();
    void runWindowTriggered();
    void stopTriggered();
    void clearConsoleTriggered();
    void searchTriggered();
    void runBlockTriggered(const QString &text);

public slots:
    void insertCompletion(const QString &s);
    void updateLineNumberAreaWidth(int);
    void updateLineNumberArea(const QRect &rect);
    void updateExtraSelection();
    void updateStyle();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Moves past an auto-inserted closer when typed is that closer and the
    // cursor stands right before it; true when it did.
    bool stepOverAutoCloser(const QString &typed);
    void placeLineNumberArea();
    void highlightSearchMatches(QList<QTextEdit::ExtraSelection> &list);
    void highlightCurrentLine(QList<QTextEdit::ExtraSelection> &list);
    void highlightParentheses(QList<QTextEdit::ExtraSelection> &list, bool wantBlock);
    // The position of the bracket that closes (forward) or opens the one at
    // from, or -1 when there is none within kBracketScanLimit characters.
    int matchingBracket(int from, bool forward, QChar active, QChar counter) const;
    QChar characterAtCursor(int offset) const;
    int lineIndentationWidth() const;
    // The completion word around the cursor: its text, the index of the
    // stop before it (-1 at the line start) and its last index.
    QString completionPrefixAtCursor(int *startStop = nullptr, int *lastIndex = nullptr) const;
    void toggleLineComments(int first, int last);
    void reindentLines(int first, int last, bool saveMode);
    void replaceLine(int blockNumber, const QString &text);
    void duplicateLine();
    void tabStep();
    void updateCompletionPopup(QKeyEvent *event);
    bool cursorInCommentOrString() const;

    QStyleSyntaxHighlighter *mHighlighter;
    QSyntaxStyle *mSyntaxStyle;
    QLineNumberArea *mLineNumberArea;
    QCompleter *mCompleter;
    QString mSearchText;
    int mMatchCount;
    bool mSearchNextPending;
    bool mSearchPreviousPending;
    bool mSearchCaseSensitive;
    // Where the search text starts in the document, found again only after
    // the text, the search or its case rule changed; only the matches on
    // screen become highlights.
    QList<int> mSearchStarts;
    bool mSearchStartsValid = false;
    void findSearchStarts();
    void searchTextChanged(int position, int removed, int added);
    void scanSearchBlocks(const QTextBlock &first, const QTextBlock &last, QList<int> &into) const;
    bool mAutoParentheses;
    // Each sits just after a closer the editor put in by itself; typing that
    // closer right before it steps over it instead of adding another.
    QList<QTextCursor> mAutoClosers;
    QString mTabReplace;
    QString mCommentPrefix;
    QString mIndentOpenChars;
    QString mIndentCloseChars;
    bool mDashSeparatesWords;
    bool mBlockHighlighting;
    QString mHighlightedBlockText;
};
