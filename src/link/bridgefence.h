#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>

class QTimer;

// What marks, in the board's answers, the end of those a bridge client that
// has left still has coming: a request the board answers in turn (values
// with an empty mask, which no client asks for), sent when the client goes.
// Until its answer is back, or the board has gone quiet, the board's answers
// are for nobody; the next client's requests wait until then, so every
// answer it gets is its own and none it asked for is lost.
class BridgeFence : public QObject
{
    Q_OBJECT

public:
    explicit BridgeFence(QObject *parent = nullptr);

    // The request to send to the board now.
    QByteArray raise();
    // Whether the board's answers are still those of a client that left.
    bool holding() const;
    // Takes one of the board's answers: true when it is the mark's own (it
    // is nobody's, not even this program's). Any other answer while holding
    // tells that the board is still answering the client that left.
    bool take(const QByteArray &payload);
    // The link went down: what was on its way to the board is gone.
    void reset();

    static QByteArray markRequest();
    // A board that lacks the mark's command answers the client that left
    // and then falls silent: this long without an answer ends the wait.
    static constexpr int kQuietMs = 500;
    // However busy the board stays, the wait ends after this.
    static constexpr int kWaitMs = 5000;
    // Other lengths for the two waits (tests).
    void setTimes(int quietMs, int waitMs);

signals:
    // The board's answers are for the bridge's client again.
    void released();

private:
    void release();

    // Marks sent whose answers are still due, also those given up on: the
    // late answer of one is still nobody's.
    int mUnanswered = 0;
    QTimer *mQuiet = nullptr;
    QTimer *mWait = nullptr;
};
