#include "headlessaskuser.h"

#include <QtCore/QDebug>

AskUser::Button HeadlessAskUser::question(QWidget *parent, Icon icon, const QString &title, const QString &text,
                                          Buttons buttons, Button defaultButton, Qt::TextFormat format)
{
    Q_UNUSED(parent)
    Q_UNUSED(defaultButton)
    Q_UNUSED(format)
    const QString line = title + QStringLiteral(":");
    if (icon == Icon::Information || icon == Icon::NoIcon) {
        qInfo().noquote() << line << text;
    } else {
        qWarning().noquote() << line << text;
    }
    return declining(buttons);
}

void HeadlessAskUser::about(QWidget *parent, const QString &title, const QString &text)
{
    question(parent, Icon::NoIcon, title, text, Ok);
}

QString HeadlessAskUser::inputText(QWidget *parent, const QString &title, const QString &label, bool *ok)
{
    Q_UNUSED(parent)
    Q_UNUSED(title)
    Q_UNUSED(label)
    if (ok) {
        *ok = false;
    }
    return QString();
}

QString HeadlessAskUser::openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    Q_UNUSED(parent)
    Q_UNUSED(caption)
    Q_UNUSED(dir)
    Q_UNUSED(filter)
    return QString();
}

QString HeadlessAskUser::saveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return openFile(parent, caption, dir, filter);
}

QString HeadlessAskUser::folder(QWidget *parent, const QString &caption)
{
    Q_UNUSED(parent)
    Q_UNUSED(caption)
    return QString();
}

AskUser::Button HeadlessAskUser::declining(Buttons buttons)
{
    for (Button b : {No, Cancel, Close, Ok}) {
        if (buttons.testFlag(b)) {
            return b;
        }
    }
    // Only agreeing buttons: agreeing for the user is not ours to do.
    return NoButton;
}
