#pragma once

#include <QtCore/QString>
#include <QtWidgets/QMessageBox>

#include <functional>

class QWidget;

// The questions pages ask before they change a board or a stored list, and
// the text they ask for: modal boxes in the program, replaceable so that
// tests answer them instead of leaving them open.
class QuestionBox
{
public:
    using Asker
        = std::function<QMessageBox::StandardButton(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                    const QString &text, QMessageBox::StandardButtons buttons)>;
    // Returns the text and whether it was accepted.
    using TextAsker = std::function<QString(QWidget *parent, const QString &title, const QString &label, bool *ok)>;

    static QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                           const QString &text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QString getText(QWidget *parent, const QString &title, const QString &label, bool *ok);

    // An empty handler puts the real box back.
    static void setAsker(Asker asker);
    static void setTextAsker(TextAsker asker);
};
