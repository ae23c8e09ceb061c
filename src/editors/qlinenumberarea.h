#pragma once

#include <QtWidgets/QWidget>

class QSyntaxStyle;
class QTextEdit;

// The code editor's gutter: the line numbers beside the visible blocks.
class QLineNumberArea : public QWidget
{
    Q_OBJECT

public:
    explicit QLineNumberArea(QTextEdit *parent);

    void setSyntaxStyle(QSyntaxStyle *style);
    QSyntaxStyle *syntaxStyle() const;
    QSize sizeHint() const override;

    // The first block of the editor that is at least partly visible.
    static int firstVisibleBlockNumber(const QTextEdit *editor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTextEdit *mEditor;
    QSyntaxStyle *mSyntaxStyle;
};
