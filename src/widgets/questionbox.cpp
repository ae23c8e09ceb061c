/*
 * Routes each question or text prompt to a replacement handler when one is set, and otherwise runs
 * a modal Qt box and returns its answer. Both handlers are static state shared by the whole
 * process, so one that is set stays in force for later callers until it is replaced or emptied.
 */
#include "questionbox.h"

#include <QtWidgets/QInputDialog>

namespace {

QuestionBox::Asker &asker()
{
    static QuestionBox::Asker a;
    return a;
}

QuestionBox::TextAsker &textAsker()
{
    static QuestionBox::TextAsker a;
    return a;
}

}

QMessageBox::StandardButton QuestionBox::ask(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                             const QString &text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    if (asker()) {
        // The handler is not told defaultButton, so it cannot see the preselected choice.
        return asker()(parent, icon, title, text, buttons);
    }
    QMessageBox box(icon, title, text, buttons, parent);
    // Without this, text that looks like markup would be rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
    }
    return QMessageBox::StandardButton(box.exec());
}

QString QuestionBox::getText(QWidget *parent, const QString &title, const QString &label, bool *ok)
{
    if (textAsker()) {
        return textAsker()(parent, title, label, ok);
    }
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), ok);
}

void QuestionBox::setAsker(Asker a)
{
    asker() = std::move(a);
}

void QuestionBox::setTextAsker(TextAsker a)
{
    textAsker() = std::move(a);
}
