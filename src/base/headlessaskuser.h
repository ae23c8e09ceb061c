#pragma once

#include "askuser.h"

// The answers when nobody can be asked (the command line, services, a test
// that did not script any): every question takes the choice that changes
// nothing, messages go to the log, and no text, file or folder is chosen.
class HeadlessAskUser : public AskUser
{
public:
    Button question(QWidget *parent, Icon icon, const QString &title, const QString &text, Buttons buttons,
                    Button defaultButton = NoButton, Qt::TextFormat format = Qt::AutoText) override;
    void about(QWidget *parent, const QString &title, const QString &text) override;
    QString inputText(QWidget *parent, const QString &title, const QString &label, bool *ok) override;
    QString openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QString folder(QWidget *parent, const QString &caption) override;

    // The button that declines among the offered ones (No, Cancel, Close),
    // Ok for a plain message, none when every offered one would agree.
    static Button declining(Buttons buttons);
};
