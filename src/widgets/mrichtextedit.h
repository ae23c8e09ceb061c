#pragma once

#include <QtWidgets/QWidget>

class QTextEdit;

// The rich-text editor of the description documents. For now its text area
// alone, without the formatting tool bar, so the documents' HTML already
// moves through f_textedit as it will with the full editor.
class MRichTextEdit : public QWidget
{
    Q_OBJECT

public:
    explicit MRichTextEdit(QWidget *parent = nullptr);

    QTextEdit *f_textedit;
};
