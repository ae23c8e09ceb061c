#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QTimer>

class BoardSession;

// Turns poll wishes into read requests: at most one per 10 ms tick, in the
// order queued, with every queued copy of the sent id merged into it.
class PollManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 10;

    explicit PollManager(QObject *parent = nullptr, BoardSession *kelb = nullptr);

    Q_INVOKABLE void setKelb(BoardSession *kelb);
    Q_INVOKABLE void pollField(int id);

    QList<int> queued() const { return mQueue; }

private:
    void tick();

    BoardSession *mKelb;
    QList<int> mQueue;
    QTimer mTimer;
};
