#include "mrichtextedit.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QTextEdit>

MRichTextEdit::MRichTextEdit(QWidget *parent)
    : QWidget(parent)
    , f_textedit(new QTextEdit(this))
{
    f_textedit->setObjectName(QStringLiteral("f_textedit"));
    f_textedit->setAcceptRichText(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(f_textedit);
}
