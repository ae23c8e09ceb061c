/*
 * Lays out a page with two panes side by side: a text browser on the left, and on the right a tab
 * widget above the buttons for adding and removing a setup. Everything is built in the
 * constructor, and parents or layouts own all the widgets, so the class needs no cleanup for them.
 */
#include "pagesetupcalculators.h"

#include "ktextbrowser.h"
#include "pagelayout.h"

#include <QtGui/QIcon>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>

PageSetupCalculators::PageSetupCalculators(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    // Keeps a pane from being dragged down to nothing, so both stay visible.
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);
    auto *text = new KTextBrowser(splitter);
    text->setObjectName(QStringLiteral("setupText"));
    splitter->addWidget(text);
    auto *right = new QWidget(splitter);
    right->setObjectName(QStringLiteral("widget"));
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setObjectName(QStringLiteral("verticalLayout"));
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *tabs = new QTabWidget(right);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    tabs->setTabsClosable(true);
    rightLayout->addWidget(tabs);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    auto *add = new QPushButton(QIcon(QStringLiteral(":/res/icons/Plus Math-96.png")), tr("Add Setup"), right);
    add->setObjectName(QStringLiteral("addSetupButton"));
    auto *remove = new QPushButton(QIcon(QStringLiteral(":/res/icons/Cancel-96.png")), tr("Remove Setup"), right);
    remove->setObjectName(QStringLiteral("removeSetupButton"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    rightLayout->addLayout(buttons);
    // The text pane was added earlier, so this one lands to its right.
    splitter->addWidget(right);

    // Connected explicitly. The slot names also fit Qt's connection by name, so calling
    // connectSlotsByName here as well would run each slot twice per click.
    connect(add, &QPushButton::clicked, this, &PageSetupCalculators::on_addSetupButton_clicked);
    connect(remove, &QPushButton::clicked, this, &PageSetupCalculators::on_removeSetupButton_clicked);
}

void PageSetupCalculators::on_addSetupButton_clicked()
{
}

void PageSetupCalculators::on_removeSetupButton_clicked()
{
}
