#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtWidgets/QTextEdit>

// The read-only rich-text view of the desktop: a console with a bounded,
// batched queue and a bounded document, and a text view whose links open
// only when clicked and only for web and mail addresses.
class KTextBrowser : public QTextEdit
{
    Q_OBJECT

public:
    static constexpr int kMaxTextLength = 16384;
    static constexpr int kMaxQueuedChars = 16384;
    static constexpr int kMaxQueuedEntries = 256;
    static constexpr int kDefaultMaxLines = 5000;
    static constexpr int kMaxDocumentChars = 0x40000;
    static constexpr int kFollowDistance = 30;

    explicit KTextBrowser(QWidget *parent = nullptr);

    void appendQueued(const QString &text, bool isHtml = false);
    void setMaxLines(int lines);
    // Writes the queued texts now, as the flush timer would.
    void flushNow();
    // Whether a link target may be handed to the desktop's URL handler.
    static bool isOpenableUrl(const QUrl &url);

public slots:
    void clear();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    struct Entry
    {
        QString text;
        bool isHtml = false;
    };

    void flushQueued();
    void trimDocument();

    QList<Entry> mQueue;
    QTimer mFlushTimer;
    qint32 mQueuedChars = 0;
    qint64 mOmitted = 0;
    QString mPressedAnchor;
};
