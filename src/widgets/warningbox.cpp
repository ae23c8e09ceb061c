/*
 * Passes a warning to the installed handler or, while none is set, to a modal QMessageBox with a
 * single Ok button.
 */
#include "warningbox.h"

#include <QtWidgets/QMessageBox>

namespace {

WarningBox::Handler &handler()
{
    // Built at the first call, so static initialisation order does not matter.
    static WarningBox::Handler h;
    return h;
}

}

void WarningBox::show(QWidget *parent, const QString &title, const QString &text)
{
    if (handler()) {
        handler()(parent, title, text);
        return;
    }
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

void WarningBox::setHandler(Handler h)
{
    handler() = std::move(h);
}
