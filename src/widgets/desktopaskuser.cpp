/*
 * Answers the program's requests for user input with Qt's standard dialogs. question and the
 * input, colour and file calls return once the user has decided, so their callers can use the
 * result directly. notice returns at once and leaves its box open, found again by its object name
 * when the next notice for the same parent arrives.
 */
#include "desktopaskuser.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>

namespace {

QMessageBox::Icon boxIcon(AskUser::Icon icon)
{
    switch (icon) {
    case AskUser::Icon::NoIcon:
        return QMessageBox::NoIcon;
    case AskUser::Icon::Information:
        return QMessageBox::Information;
    case AskUser::Icon::Question:
        return QMessageBox::Question;
    case AskUser::Icon::Warning:
        return QMessageBox::Warning;
    case AskUser::Icon::Critical:
        return QMessageBox::Critical;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new icon is not handled.
    return QMessageBox::NoIcon;
}

}

AskUser::Button DesktopAskUser::question(QWidget *parent, Icon icon, const QString &title, const QString &text,
                                         Buttons buttons, Button defaultButton, Qt::TextFormat format)
{
    // The button flags are passed on by number, here and for the default and the result below, so
    // the values in AskUser have to equal those of QMessageBox.
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::StandardButtons(buttons.toInt()), parent);
    box.setTextFormat(format);
    // Only the label changes; pressing it still reports Apply.
    if (QAbstractButton *write = box.button(QMessageBox::Apply)) {
        write->setText(QObject::tr("Write"));
    }
    if (defaultButton != NoButton) {
        box.setDefaultButton(QMessageBox::StandardButton(defaultButton));
    }
    // Runs an event loop until the box closes, so timers and signals can reach other objects
    // before the caller continues.
    const auto chosen = Button(box.exec());
    // A box closed by its window frame reports a button that was not offered.
    return buttons.testFlag(chosen) ? chosen : NoButton;
}

void DesktopAskUser::notice(QWidget *parent, Icon icon, const QString &title, const QString &text)
{
    // Opened, not run: no event loop of its own turns inside the caller,
    // which may be in the middle of reading what it shows.
    QMessageBox *box = nullptr;
    if (parent) {
        // Only direct children are searched, so a notice belonging to a nested dialog is not taken
        // over. Without a parent there is nothing to search and each call opens its own box.
        box = parent->findChild<QMessageBox *>(QLatin1String(kNoticeName), Qt::FindDirectChildrenOnly);
    }
    if (!box) {
        box = new QMessageBox(parent);
        box->setObjectName(QLatin1String(kNoticeName));
        // The box deletes itself once closed, which is why it is looked up each time instead of
        // being kept in a pointer.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setStandardButtons(QMessageBox::Ok);
        // Markup in the message shows as typed instead of being interpreted.
        box->setTextFormat(Qt::PlainText);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    box->setIcon(boxIcon(icon));
    box->setWindowTitle(title);
    // A notice still open has its icon, title and text replaced, so a burst of messages leaves one
    // box with the last of them.
    box->setText(text);
    if (!box->isVisible()) {
        box->open();
    }
}

void DesktopAskUser::about(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::about(parent, title, text);
}

QString DesktopAskUser::inputText(QWidget *parent, const QString &title, const QString &label, bool *ok)
{
    // Cancelling returns an empty string, the same as confirming an empty field; only ok tells
    // them apart.
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), ok);
}

QString DesktopAskUser::editText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                                 bool *ok)
{
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, ok);
}

int DesktopAskUser::inputInt(QWidget *parent, const QString &title, const QString &label, int value, int min, int max,
                             int step, bool *ok)
{
    // Cancelling returns the starting value, so a caller has to read ok to know whether the number
    // was confirmed.
    return QInputDialog::getInt(parent, title, label, value, min, max, step, ok);
}

QColor DesktopAskUser::color(QWidget *parent, const QColor &initial, const QString &title, bool native)
{
    // A cancelled dialog returns an invalid colour, not the initial one, so callers need to check
    // isValid().
    return QColorDialog::getColor(initial, parent, title,
                                  native ? QColorDialog::ColorDialogOptions() : QColorDialog::DontUseNativeDialog);
}

QString DesktopAskUser::openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    // An empty result means that the user cancelled; the same holds for saveFile and folder.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString DesktopAskUser::saveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString DesktopAskUser::folder(QWidget *parent, const QString &caption)
{
    return QFileDialog::getExistingDirectory(parent, caption, QString(), QFileDialog::ShowDirsOnly);
}

QString DesktopAskUser::messageText(QWidget *window)
{
    // The cast yields null for a null pointer or another kind of window, and the result is then an
    // empty string.
    auto *box = qobject_cast<QMessageBox *>(window);
    return box ? box->text() : QString();
}
