#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

class KelbInterface;
class QQuickItem;

// The one place that turns QML text from a board or a package into live
// objects. It creates only while the user's consent is held for the current
// link and the board's UUID, and it creates the code in an engine and scene
// of its own that hold nothing of the program.
class BoardQmlGate : public QObject
{
    Q_OBJECT

public:
    enum class Answer {
        Refuse,
        Load,
        LoadWithoutAsking
    };
    // Asks the user whether the board's interface may load; the program's
    // shells install one with the "Load without asking" box.
    using Asker = std::function<Answer()>;
    static void setAsker(Asker asker);

    explicit BoardQmlGate(KelbInterface *kelb, QObject *parent = nullptr);

    // Consent given on the command line for this whole run.
    void grantByOption() { mByOption = true; }
    // Asks when needed (at most once per link and board); true when consent
    // is held now. Nothing is asked while a question is open.
    Q_INVOKABLE bool requestConsent();
    bool consentHeld() const;
    bool asking() const { return mAsking; }
    // True while the board on the link has code waiting for an answer the
    // user has not given yet; a shell that asks in its own dialog checks
    // this first and hands the answer to answer(). The answer holds for the
    // board this was true for: given after another board took its place on
    // the link, it is dropped, and the new board is asked about afresh.
    bool needsAnswer() const;
    void answer(Answer answer);

    // Creates text in a board engine and scene of its own, shown by a view
    // that fills parentItem; null without consent or when it does not load.
    QQuickItem *create(const QString &text, QQuickItem *parentItem);

signals:
    void consentChanged(bool held);

private:
    QString boardUuid() const;
    void newLink();
    void record(const QString &uuid, Answer answer);

    KelbInterface *mKelb = nullptr;
    bool mByOption = false;
    bool mAsking = false;
    // Per link: the UUID the answer was given for, and the answer.
    QString mAnsweredUuid;
    // The board the shell's own dialog is asking about.
    mutable QString mQuestionUuid;
    bool mAnswered = false;
    bool mGranted = false;
};
