#include "askuser.h"

#include "headlessaskuser.h"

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

AskUser *AskUser::current()
{
    static HeadlessAskUser headless;
    return installed() ? installed() : &headless;
}

void AskUser::setCurrent(AskUser *ask)
{
    installed() = ask;
}
