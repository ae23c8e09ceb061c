#pragma once

#include <QtWidgets/QWidget>

class KTextBrowser;
class QPushButton;

// The desktop's own log: one time-stamped HTML line per message the main
// window hands over.
class PageDebugPrint : public QWidget
{
    Q_OBJECT

public:
    explicit PageDebugPrint(QWidget *parent = nullptr);

    KTextBrowser *consoleBrowser() const { return mConsoleBrowser; }
    QPushButton *clearButton() const { return mClearButton; }

public slots:
    void printConsole(QString str);

private:
    KTextBrowser *mConsoleBrowser;
    QPushButton *mClearButton;
};
