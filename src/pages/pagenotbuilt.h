#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class BoardSession;
class QLabel;

// Stands in the page list for a page whose subsystem is not in this build:
// it names the page and what is missing, and, for the connection page, still
// shows which link is open.
class PageNotBuilt : public QWidget
{
    Q_OBJECT

public:
    PageNotBuilt(const QString &page, const QString &subsystem, bool showsLink, QWidget *parent = nullptr);

    // portName names the open link for the link line.
    void setKelb(BoardSession *kelb, std::function<QString()> portName = {});
    QString page() const { return mPage; }
    QString text() const;
    QString linkText() const;

private:
    void updateLink();

    QString mPage;
    QLabel *mText;
    QLabel *mLink = nullptr;
    BoardSession *mKelb = nullptr;
    std::function<QString()> mPortName;
};
