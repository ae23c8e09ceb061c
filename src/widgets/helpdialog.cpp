/*
 * Builds a dialog with an icon, a text browser and an Ok button, and fits its height to the text
 * when it is shown. The static functions create it on the heap and open it; showParamHelp() first
 * looks up the parameter and shows a warning instead if there is none. The constructor has to fill
 * in the text before showEvent() measures it.
 */
#include "helpdialog.h"

#include "askuser.h"
#include "configparam.h"
#include "configparams.h"
#include "ktextbrowser.h"
#include "themecolors.h"

#include <QtGui/QTextDocument>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

HelpDialog::HelpDialog(const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent)
    , mLabel(new QLabel(this))
    , mTextEdit(new KTextBrowser(this))
    , mOkButton(new QPushButton(tr("Ok"), this))
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("HelpDialog"));
    }
    resize(613, 236);
    mLabel->setObjectName(QStringLiteral("label"));
    mLabel->setMinimumSize(40, 40);
    mLabel->setMaximumSize(40, 40);
    mLabel->setScaledContents(true);
    mTextEdit->setObjectName(QStringLiteral("textEdit"));
    mTextEdit->setFrameShape(QFrame::NoFrame);
    mOkButton->setObjectName(QStringLiteral("okButton"));

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto *top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout_2"));
    top->addWidget(mLabel);
    top->addWidget(mTextEdit);
    auto *bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout"));
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bottom->addWidget(mOkButton);
    layout->addLayout(top);
    layout->addLayout(bottom);
    connect(mOkButton, &QPushButton::clicked, this, &HelpDialog::on_okButton_clicked);

    setWindowIcon(QIcon(ThemeColors::getIcon(QStringLiteral("icons/Help-96.png"))));
    mLabel->setPixmap(ThemeColors::getIcon(QStringLiteral("icons/About-96.png")));
    // Closing deletes the dialog, so it must be created with new, and a pointer to it is dead once
    // exec() returns.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    // Leading blanks are ignored for this test only; the text is passed on untrimmed.
    if (text.trimmed().startsWith(QLatin1Char('#'))) {
        mTextEdit->setMarkdown(text);
    } else {
        mTextEdit->setText(text);
    }
    mTextEdit->viewport()->setAutoFillBackground(false);
}

// Adds a margin of 5 pixels within the limits 140 and 450: 100 gives 140, 300 gives 305 and 600
// gives 450.
int HelpDialog::fittedHeight(int need)
{
    if (need <= 134) {
        return 140;
    }
    if (need <= 445) {
        return need + 5;
    }
    return 450;
}

void HelpDialog::showEvent(QShowEvent *event)
{
    // The height taken up outside the text browser plus that of the laid-out text: 236 - 180 + 300
    // = 356, which fittedHeight() turns into 361.
    const int need = height() - mTextEdit->height() + int(std::lround(mTextEdit->document()->size().height()));
    resize(width(), fittedHeight(need));
    QDialog::showEvent(event);
}

void HelpDialog::on_okButton_clicked()
{
    close();
}

void HelpDialog::showParamHelp(QWidget *parent, ConfigParams *params, const QString &name, bool modal)
{
    ConfigParam *param = params ? params->getParam(name) : nullptr;
    if (!param) {
        AskUser::current()->warning(parent, tr("Show help"), tr("Help text for %1 not found.").arg(name));
        return;
    }
    auto *dialog = new HelpDialog(param->longName, param->description, parent);
    if (modal) {
        dialog->exec();
    } else {
        // Returns at once, leaving the dialog open until the user closes it.
        dialog->show();
    }
}

void HelpDialog::showHelpText(QWidget *parent, const QString &title, const QString &text)
{
    auto *dialog = new HelpDialog(title, text, parent);
    dialog->exec();
}

void HelpDialog::showHelpMonospace(QWidget *parent, const QString &title, const QString &text)
{
    auto *dialog = new HelpDialog(title, text, parent);
    // Set before exec(), so that showEvent() measures the text in this font.
    dialog->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    dialog->exec();
}
