#include "askuser.h"

#include "headlessaskuser.h"

#include <QtCore/QDebug>

namespace {

AskUser *&installed()
{
    static AskUser *ask = nullptr;
    return ask;
}

}

AskUser::~AskUser()
{
    if (installed() == this) {
        installed() = nullptr;
    }
}

void AskUser::notice(QWidget *parent, Icon icon, const QString &title, const QString &text)
{
    Q_UNUSED(parent)
    if (icon == Icon::Warning || icon == Icon::Critical) {
        qWarning().noquote() << title + QStringLiteral(": ") + text;
    } else {
        qInfo().noquote() << title + QStringLiteral(": ") + text;
    }
}

void AskUser::information(QWidget *parent, const QString &title, const QString &text)
{
    question(parent, Icon::Information, title, text, Ok, Ok);
}

void AskUser::warning(QWidget *parent, const QString &title, const QString &text)
{
    question(parent, Icon::Warning, title, text, Ok, Ok);
}

void AskUser::critical(QWidget *parent, const QString &title, const QString &text)
{
    question(parent, Icon::Critical, title, text, Ok, Ok);
}

QString AskUser::editText(QWidget *parent, const QString &title, const QString &label, const QString &text, bool *ok)
{
    Q_UNUSED(text)
    return inputText(parent, title, label, ok);
}

int AskUser::inputInt(QWidget *parent, const QString &title, const QString &label, int value, int min, int max,
                      int step, bool *ok)
{
    Q_UNUSED(parent)
    Q_UNUSED(title)
    Q_UNUSED(label)
    Q_UNUSED(min)
    Q_UNUSED(max)
    Q_UNUSED(step)
    if (ok) {
        *ok = false;
    }
    return value;
}

QColor AskUser::color(QWidget *parent, const QColor &initial, const QString &title, bool native)
{
    Q_UNUSED(parent)
    Q_UNUSED(initial)
    Q_UNUSED(title)
    Q_UNUSED(native)
    return QColor();
}

AskUser *AskUser::current()
{
    static HeadlessAskUser headless;
    return installed() ? installed() : &headless;
}

void AskUser::setCurrent(AskUser *ask)
{
    installed() = ask;
}
