#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

class QSocketNotifier;

// The signals that end a process by default (SIGTERM, SIGINT, SIGHUP), caught
// in one way for the whole program. A signal the process ignores (started
// under nohup) stays ignored.
//
// Two uses: a handler of its own that does async-signal-safe clean-up and
// then ends the process as the signal would have (catchWith, endAsBefore);
// or, while an EndingSignals object lives, each signal turned into arrived()
// from the event loop, so that work under way can be finished or undone
// before the process ends (the self-pipe: the handler only writes the
// signal's number to a socket pair).
class EndingSignals : public QObject
{
    Q_OBJECT

public:
    // Installs handler for each of the signals; the actions they had are
    // kept for endAsBefore.
    static void catchWith(void (*handler)(int));
    // Async-signal-safe: gives sig back the action it had before catchWith
    // and raises it, so the process ends the way it would have without us.
    static void endAsBefore(int sig);
    // "SIGTERM", "SIGINT", "SIGHUP".
    static QString name(int sig);

    explicit EndingSignals(QObject *parent = nullptr);
    // The signals go back to the actions they had.
    ~EndingSignals() override;

    bool active() const { return mNotifier != nullptr; }
    // Emits arrived() at once for every signal that came but was not yet
    // handed on: the event loop may have had other work first, or none left.
    void takePending();
    // The signals go back to the actions they had, so that one arriving
    // from now on ends the process as it would have without us; those that
    // came before stay for takePending.
    void release();

signals:
    void arrived(int sig);

private:
    void drain();

    QSocketNotifier *mNotifier = nullptr;
};
