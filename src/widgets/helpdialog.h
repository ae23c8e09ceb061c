#pragma once

#include <QtWidgets/QDialog>

class ConfigParams;
class KTextBrowser;
class QLabel;
class QPushButton;

// A titled help text whose height fits the text when shown; reached through
// the static entry points only, and deleted when closed.
class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    HelpDialog(const QString &title, const QString &text, QWidget *parent = nullptr);

    static void showParamHelp(QWidget *parent, ConfigParams *params, const QString &name, bool modal = true);
    static void showHelpText(QWidget *parent, const QString &title, const QString &text);
    static void showHelpMonospace(QWidget *parent, const QString &title, const QString &text);

    // The dialog height for a dialog that needs `need` pixels to show all.
    static int fittedHeight(int need);

    KTextBrowser *textEdit() const { return mTextEdit; }

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_okButton_clicked();

private:
    QLabel *mLabel;
    KTextBrowser *mTextEdit;
    QPushButton *mOkButton;
};
