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
    QPointer<BoardSession> mKelb;
    KTextBrowser *terminalBrowser = nullptr;
    HistoryLineEdit *terminalEdit = nullptr;
};
