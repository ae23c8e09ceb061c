#pragma once

#include "askuser.h"

// The desktop's answers: modal message, input, file and folder dialogs over
// the given parent. The only place the program opens those dialogs.
class DesktopAskUser : public AskUser
{
public:
    Button question(QWidget *parent, Icon icon, const QString &title, const QString &text, Buttons buttons,
                    Button defaultButton = NoButton, Qt::TextFormat format = Qt::AutoText) override;
    void about(QWidget *parent, const QString &title, const QString &text) override;
    QString inputText(QWidget *parent, const QString &title, const QString &label, bool *ok) override;
    QString openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QString folder(QWidget *parent, const QString &caption) override;
    QString editText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                     bool *ok) override;
    int inputInt(QWidget *parent, const QString &title, const QString &label, int value, int min, int max, int step,
                 bool *ok) override;
    QColor color(QWidget *parent, const QColor &initial, const QString &title = QString(), bool native = true) override;
    void notice(QWidget *parent, Icon icon, const QString &title, const QString &text) override;

    // The object name of the box a notice shows in.
    static constexpr const char *kNoticeName = "askUserNotice";

    // What an open message box says, for a log of what was dismissed;
    // empty for any other window.
    static QString messageText(QWidget *window);
};
