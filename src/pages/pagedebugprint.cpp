#include "pagedebugprint.h"

#include "ktextbrowser.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>

PageDebugPrint::PageDebugPrint(QWidget *parent)
    : QWidget(parent)
    , mConsoleBrowser(new KTextBrowser(this))
    , mClearButton(new QPushButton(this))
{
    setWindowTitle(tr("Form"));
    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout_2"));
    top->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    top->addLayout(row);

    mConsoleBrowser->setObjectName(QStringLiteral("consoleBrowser"));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mConsoleBrowser->setFont(mono);
    mConsoleBrowser->setLineWrapMode(QTextEdit::NoWrap);
    row->addWidget(mConsoleBrowser);

    auto *side = new QVBoxLayout();
    side->setObjectName(QStringLiteral("verticalLayout"));
    mClearButton->setObjectName(QStringLiteral("clearButton"));
    mClearButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mClearButton->setToolTip(tr("Clear all text from console"));
    mClearButton->setIcon(QIcon(QStringLiteral(":/res/icons/Delete-96.png")));
    side->addWidget(mClearButton);
    side->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    row->addLayout(side);

    connect(mClearButton, &QPushButton::clicked, mConsoleBrowser, &KTextBrowser::clear);
}

void PageDebugPrint::printConsole(QString str)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss: "));
    mConsoleBrowser->appendQueued(stamp + str, true);
}
