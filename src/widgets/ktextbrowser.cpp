#include "ktextbrowser.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QMouseEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QScrollBar>

#include <utility>

KTextBrowser::KTextBrowser(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    viewport()->setMouseTracking(true);
    mFlushTimer.setSingleShot(true);
    mFlushTimer.setInterval(50);
    connect(&mFlushTimer, &QTimer::timeout, this, &KTextBrowser::flushQueued);
}

void KTextBrowser::appendQueued(const QString &text, bool isHtml)
{
    if (document()->maximumBlockCount() == 0) {
        document()->setUndoRedoEnabled(false);
        document()->setMaximumBlockCount(kDefaultMaxLines);
    }

    const qsizetype len = text.size();
    if (len > kMaxTextLength || mQueuedChars + len > kMaxQueuedChars || mQueue.size() >= kMaxQueuedEntries) {
        ++mOmitted;
    } else {
        mQueue.append({text, isHtml});
        mQueuedChars += qint32(len);
    }

    if (!mFlushTimer.isActive()) {
        mFlushTimer.start();
    }
}

void KTextBrowser::setMaxLines(int lines)
{
    document()->setUndoRedoEnabled(false);
    document()->setMaximumBlockCount(lines < 2 ? 1 : lines);
}

void KTextBrowser::flushNow()
{
    mFlushTimer.stop();
    flushQueued();
}

void KTextBrowser::clear()
{
    mFlushTimer.stop();
    mQueue.clear();
    mQueuedChars = 0;
    mOmitted = 0;
    QTextEdit::clear();
}

void KTextBrowser::flushQueued()
{
    const QList<Entry> entries = std::exchange(mQueue, {});
    const qint64 omitted = std::exchange(mOmitted, 0);
    mQueuedChars = 0;

    QScrollBar *bar = verticalScrollBar();
    const int oldValue = bar->value();
    const int oldMax = bar->maximum();

    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();

    QString plain;
    for (const Entry &entry : entries) {
        if (!entry.isHtml) {
            plain += entry.text;
            continue;
        }
        if (!plain.isEmpty()) {
            cursor.insertText(plain);
            plain.clear();
        }
        cursor.insertHtml(entry.text);
    }
    if (!plain.isEmpty()) {
        cursor.insertText(plain);
    }
    if (omitted != 0) {
        cursor.insertText(QStringLiteral("\n[Console overloaded: %1 messages omitted]\n").arg(omitted));
    }

    trimDocument();
    cursor.endEditBlock();

    if (oldValue < oldMax - kFollowDistance) {
        bar->setValue(oldValue);
    } else {
        bar->setValue(bar->maximum());
    }
}

void KTextBrowser::trimDocument()
{
    QTextDocument *doc = document();
    const int count = doc->characterCount();
    if (count <= kMaxDocumentChars) {
        return;
    }
    int cut = count - kMaxDocumentChars;
    // Cutting between the halves of a surrogate pair would leave a lone half
    // that renders as garbage; take the low half with it.
    if (doc->characterAt(cut).isLowSurrogate()) {
        ++cut;
    }
    QTextCursor trim(doc);
    trim.setPosition(0);
    trim.setPosition(cut, QTextCursor::KeepAnchor);
    trim.removeSelectedText();
}

bool KTextBrowser::isOpenableUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

void KTextBrowser::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        mPressedAnchor = anchorAt(event->position().toPoint());
    } else {
        mPressedAnchor.clear();
    }
    QTextEdit::mousePressEvent(event);
}

void KTextBrowser::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !mPressedAnchor.isEmpty()
        && anchorAt(event->position().toPoint()) == mPressedAnchor) {
        const QUrl url(mPressedAnchor, QUrl::TolerantMode);
        if (isOpenableUrl(url)) {
            QDesktopServices::openUrl(url);
        }
    }
    QTextEdit::mouseReleaseEvent(event);
}

void KTextBrowser::mouseMoveEvent(QMouseEvent *event)
{
    viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QTextEdit::mouseMoveEvent(event);
}
