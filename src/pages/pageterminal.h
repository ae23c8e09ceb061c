#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class HistoryLineEdit;
class KTextBrowser;
class BoardSession;

// The controller's text terminal: lines typed here go to the connected board
// as terminal commands, and everything the board prints is shown above.
class PageTerminal : public QWidget
{
    Q_OBJECT

public:
    explicit PageTerminal(QWidget *parent = nullptr);
    ~PageTerminal() override;

    void setKelb(BoardSession *kelb);

public slots:
    void clearTerminal();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void printReceived(QString str);
    void on_sendButton_clicked();
    void on_helpButton_clicked();

private:
    // The link the session says it talks over, empty where it names none.
    QString linkInUse() const;

    QPointer<BoardSession> mKelb;
    // The link last named above the commands, so each change of link shows once.
    QString mNamedLink;
    KTextBrowser *terminalBrowser = nullptr;
    HistoryLineEdit *terminalEdit = nullptr;
};
