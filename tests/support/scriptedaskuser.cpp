/*
 * Puts itself in place as the current AskUser and appends each request to asked, hands it to onAsk
 * and only then reads the public fields for the reply. A callback can therefore still set answer,
 * path or text for the very request it was given. question() does its own recording because it
 * also keeps the icon and buttons; the others go through record().
 */
#include "scriptedaskuser.h"

#include "headlessaskuser.h"

ScriptedAskUser::ScriptedAskUser()
    : mPrevious(AskUser::current())
{
    AskUser::setCurrent(this);
}

ScriptedAskUser::~ScriptedAskUser()
{
    // If another instance was installed since, it stays current. Nested ones should go in reverse
    // order of creation, so that mPrevious still exists when it is put back.
    if (AskUser::current() == this) {
        AskUser::setCurrent(mPrevious);
    }
}

AskUser::Button ScriptedAskUser::question(QWidget *, Icon icon, const QString &title, const QString &message,
                                          Buttons buttons, Button defaultButton, Qt::TextFormat)
{
    asked.append({Kind::Question, icon, title, message, buttons, defaultButton});
    if (onAsk) {
        onAsk(asked.last());
    }
    // With answer left at Yes and no Yes among the buttons, the declining button is returned.
    if (buttons.testFlag(answer) && answer != NoButton) {
        return answer;
    }
    return HeadlessAskUser::declining(buttons);
}

void ScriptedAskUser::about(QWidget *, const QString &title, const QString &message)
{
    record(Kind::About, title, message);
}

QString ScriptedAskUser::inputText(QWidget *, const QString &title, const QString &label, bool *ok)
{
    record(Kind::Text, title, label);
    // An empty text that is not null counts as entered, so ok becomes true.
    if (ok) {
        *ok = !text.isNull();
    }
    return text;
}

QString ScriptedAskUser::openFile(QWidget *, const QString &caption, const QString &, const QString &filter)
{
    return record(Kind::OpenFile, caption, filter);
}

QString ScriptedAskUser::saveFile(QWidget *, const QString &caption, const QString &, const QString &filter)
{
    return record(Kind::SaveFile, caption, filter);
}

QString ScriptedAskUser::folder(QWidget *, const QString &caption)
{
    return record(Kind::Folder, caption, QString());
}

QStringList ScriptedAskUser::titles() const
{
    QStringList out;
    for (const Asked &a : asked) {
        out << a.title;
    }
    return out;
}

QStringList ScriptedAskUser::texts() const
{
    QStringList out;
    for (const Asked &a : asked) {
        out << a.text;
    }
    return out;
}

QString ScriptedAskUser::record(Kind kind, const QString &title, const QString &message)
{
    asked.append({kind, Icon::NoIcon, title, message, NoButton});
    if (onAsk) {
        onAsk(asked.last());
    }
    return path;
}
