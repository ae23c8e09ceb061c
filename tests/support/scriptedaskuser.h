#pragma once

#include "askuser.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <functional>

// Answers for the user in a test: installed as the current one while it
// lives, it records everything asked and answers with what the test set.
class ScriptedAskUser : public AskUser
{
public:
    enum class Kind {
        Question,
        About,
        Text,
        OpenFile,
        SaveFile,
        Folder
    };
    struct Asked
    {
        Kind kind = Kind::Question;
        Icon icon = Icon::NoIcon;
        QString title;
        QString text;
        Buttons buttons;
        // The button that Enter picks on the desktop.
        Button defaultButton = NoButton;
    };

    ScriptedAskUser();
    ~ScriptedAskUser() override;

    Button question(QWidget *parent, Icon icon, const QString &title, const QString &text, Buttons buttons,
                    Button defaultButton = NoButton, Qt::TextFormat format = Qt::AutoText) override;
    void about(QWidget *parent, const QString &title, const QString &text) override;
    QString inputText(QWidget *parent, const QString &title, const QString &label, bool *ok) override;
    QString openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QString folder(QWidget *parent, const QString &caption) override;

    // Everything asked, in order, and the titles and texts of it (a file or
    // folder's caption is its title; a text's label is its text).
    QList<Asked> asked;
    QStringList titles() const;
    QStringList texts() const;
    void clear() { asked.clear(); }

    // The answer to a question when it is offered; otherwise the declining
    // one, as nobody at the keyboard would answer.
    Button answer = Yes;
    // Called after a question is recorded, before it is answered.
    std::function<void(const Asked &)> onAsk;
    // The path every file and folder question gets; empty is a cancel.
    QString path;
    // The text entered; a null text is a cancel.
    QString text;

private:
    AskUser *mPrevious;
    QString record(Kind kind, const QString &title, const QString &text);
};
