#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>

class QTimer;

// What marks, in the board's answers, the end of those a bridge client that
// has left still has coming: a request the board answers in turn (values
// with an empty mask, which no client asks for), sent when the client goes.
// Until its answer is back, or the wait runs out, the board's answers are for
// nobody; a later client asks only after the mark, so it gets its own.
class BridgeFence : public QObject
{
    Q_OBJECT

public:
    explicit BridgeFence(QObject *parent = nullptr);

    // The request to send to the board now.
    QByteArray raise();
    // Whether the board's answers are still those of a client that left.
    bool holding() const;
    // Takes the mark's own answer (true: it is nobody's, not even this
    // program's).
    bool take(const QByteArray &payload);

    static QByteArray markRequest();
    static constexpr int kWaitMs = 5000;

private:
    int mUnanswered = 0;
    QTimer *mWait = nullptr;
};
