#pragma once

#include <QtWidgets/QWidget>

class QCodeEditor;
class QSyntaxStyle;

// The code editor's gutter: the line numbers beside the visible blocks.
class QLineNumberArea : public QWidget
{
    Q_OBJECT

public:
    explicit QLineNumberArea(QCodeEditor *parent);

    void setSyntaxStyle(QSyntaxStyle *style);
    QSyntaxStyle *syntaxStyle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCodeEditor *mEditor;
    QSyntaxStyle *mSyntaxStyle;
};
