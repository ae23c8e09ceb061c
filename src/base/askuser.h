#pragma once

#include <QtCore/QFlags>
#include <QtCore/QString>
#include <QtCore/Qt>
#include <QtGui/QColor>

class QWidget;

// The one way the program asks or tells its user something: questions with
// buttons, messages, a line of text, files and folders. The desktop answers
// with dialogs, the command line with its non-destructive defaults, tests
// with what they queued; whoever runs the program installs one.
class AskUser
{
public:
    enum class Icon {
        NoIcon,
        Information,
        Question,
        Warning,
        Critical
    };

    // The values of the desktop's standard buttons, so that they pass
    // through the desktop implementation unchanged.
    enum Button : unsigned {
        NoButton = 0x00000000,
        Ok = 0x00000400,
        Save = 0x00000800,
        Open = 0x00002000,
        Yes = 0x00004000,
        No = 0x00010000,
        Close = 0x00200000,
        Cancel = 0x00400000,
        Discard = 0x00800000,
        // The desktop's Apply button, shown as "Write": for values the
        // controller has not been sent.
        Write = 0x02000000
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    AskUser() = default;
    AskUser(const AskUser &) = delete;
    AskUser &operator=(const AskUser &) = delete;
    virtual ~AskUser();

    // The chosen button; one of the offered ones.
    virtual Button question(QWidget *parent, Icon icon, const QString &title, const QString &text, Buttons buttons,
                            Button defaultButton = NoButton, Qt::TextFormat format = Qt::AutoText)
        = 0;
    // The program's own name, version and licences, under its icon.
    virtual void about(QWidget *parent, const QString &title, const QString &text) = 0;
    // The entered text; *ok says whether it was accepted.
    virtual QString inputText(QWidget *parent, const QString &title, const QString &label, bool *ok) = 0;
    // The chosen path, empty when none was chosen.
    virtual QString openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString folder(QWidget *parent, const QString &caption) = 0;
    // Asked less often, so an answerer may leave them: unless overridden the
    // text is asked without its starting text, and a number or a colour is
    // declined (*ok false, an invalid colour).
    virtual QString editText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                             bool *ok);
    virtual int inputInt(QWidget *parent, const QString &title, const QString &label, int value, int min, int max,
                         int step, bool *ok);
    // An empty title is the dialog's own; native false keeps to the
    // toolkit's dialog, whatever the platform offers.
    virtual QColor color(QWidget *parent, const QColor &initial, const QString &title = QString(), bool native = true);

    // A message that is not waited for: the call returns at once, the text
    // shows as it stands (never as markup), and over one parent at most
    // one shows at a time (a newer one takes its place). Unless overridden
    // it goes to the log.
    virtual void notice(QWidget *parent, Icon icon, const QString &title, const QString &text);

    void information(QWidget *parent, const QString &title, const QString &text);
    void warning(QWidget *parent, const QString &title, const QString &text);
    void critical(QWidget *parent, const QString &title, const QString &text);

    // Never null: without an installed one, the headless answers serve, so
    // nothing waits for a user who is not there.
    static AskUser *current();
    // Not owned; nullptr puts the headless answers back.
    static void setCurrent(AskUser *ask);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AskUser::Buttons)
