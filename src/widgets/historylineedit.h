#pragma once

#include <QtCore/QStringList>
#include <QtWidgets/QLineEdit>

// A one-line input with a shell-like history browsed with Up and Down.
class HistoryLineEdit : public QLineEdit
{
public:
    explicit HistoryLineEdit(QWidget *parent = nullptr);

    QStringList history() const { return mHistory; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList mHistory;
    int mPosition = 0;
    QString mSavedLine;
};
