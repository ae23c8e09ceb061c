/*
 * Paints the line numbers beside a text edit, working from the editor's document layout and scroll
 * bar on every paint rather than keeping positions of its own. sizeHint() gives the width the
 * numbers need, and firstVisibleBlockNumber() finds where painting starts. The style is optional:
 * without one, the palette's text colour is used and no background is filled.
 */
#include "qlinenumberarea.h"

#include "qsyntaxstyle.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

QLineNumberArea::QLineNumberArea(QTextEdit *parent)
    : QWidget(parent)
    , mEditor(parent)
    , mSyntaxStyle(nullptr)
{
}

void QLineNumberArea::setSyntaxStyle(QSyntaxStyle *style)
{
    mSyntaxStyle = style;
}

QSyntaxStyle *QLineNumberArea::syntaxStyle() const
{
    return mSyntaxStyle;
}

// The width follows the digits of the highest line number: 250 blocks go 250, 25, 2, which counts
// 3 digits and gives 13 pixels plus three times the width of "9". The height is left at 0.
QSize QLineNumberArea::sizeHint() const
{
    int digits = 1;
    for (int count = qMax(1, mEditor->document()->blockCount()); count >= 10; count /= 10) {
        ++digits;
    }
    const int width = 13 + mEditor->fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
    return QSize(width, 0);
}

int QLineNumberArea::firstVisibleBlockNumber(const QTextEdit *editor)
{
    const QRect viewportRect = editor->viewport()->geometry();
    const QTextDocument *document = editor->document();
    const auto *layout = document->documentLayout();
    const int dy = editor->viewport()->y() - editor->verticalScrollBar()->sliderPosition();
    // Moves a block from document to editor coordinates, the ones viewportRect is in, so the two
    // can be compared.
    auto rectOf = [&](int number) {
        return layout->blockBoundingRect(document->findBlockByNumber(number))
            .translated(editor->viewport()->x(), dy)
            .toRect();
    };
    // Blocks lie top to bottom, so the first one reaching into the viewport
    // is found by halving rather than by walking every block above it.
    int low = 0;
    int high = document->blockCount() - 1;
    // The answer stays within low..high: a block that ends above the viewport rules out itself and
    // all before it, any other block may still be the first.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (rectOf(middle).bottom() < viewportRect.top()) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // Falls back to the first block when the one found does not touch the viewport.
    return rectOf(low).intersects(viewportRect) ? low : 0;
}

void QLineNumberArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (mSyntaxStyle) {
        painter.fillRect(event->rect(), mSyntaxStyle->getFormat(QStringLiteral("Text")).background().color());
    }
    painter.setFont(mEditor->font());

    // The gutter starts where the viewport does, so only the scrolling moves it.
    const int offsetY = -mEditor->verticalScrollBar()->value();
    const int currentBlock = mEditor->textCursor().blockNumber();
    const int height = mEditor->fontMetrics().height();
    const auto *layout = mEditor->document()->documentLayout();
    const QColor lineColor = mSyntaxStyle ? mSyntaxStyle->getFormat(QStringLiteral("LineNumber")).foreground().color()
                                          : palette().color(QPalette::WindowText);
    const QTextCharFormat currentFormat
        = mSyntaxStyle ? mSyntaxStyle->getFormat(QStringLiteral("CurrentLineNumber")) : QTextCharFormat();

    for (QTextBlock block = mEditor->document()->findBlockByNumber(firstVisibleBlockNumber(mEditor)); block.isValid();
         block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const int top = int(rect.top()) + offsetY;
        // Blocks only get lower from here on, so nothing further can fall into the area to
        // repaint.
        if (top > event->rect().bottom()) {
            break;
        }
        const bool current = block.blockNumber() == currentBlock;
        QFont font = mEditor->font();
        // The current line takes over only what its format really sets, otherwise it looks like
        // the rest.
        if (current && currentFormat.hasProperty(QTextFormat::FontWeight)) {
            font.setWeight(QFont::Weight(currentFormat.fontWeight()));
        }
        painter.setFont(font);
        painter.setPen(current && currentFormat.hasProperty(QTextFormat::ForegroundBrush)
                           ? currentFormat.foreground().color()
                           : lineColor);
        // Block numbers count from 0. The box is one text line high, so a wrapped block carries
        // its number at its first line only.
        painter.drawText(0, top, width() - 5, height, Qt::AlignRight, QString::number(block.blockNumber() + 1));
    }
}
