/*
 * Builds the common frame of a configuration page: a page layout, a tab widget inside it, and tabs
 * that each hold one parameter table. The functions keep no state; Qt parents own the widgets, and
 * callers keep the returned pointers to pass the tables to the refill.
 */
#include "pagelayout.h"

#include "paramtable.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QTabWidget>

QVBoxLayout *PageLayout::pageLayout(QWidget *page, bool zeroMargins)
{
    auto *layout = new QVBoxLayout(page);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    if (zeroMargins) {
        layout->setContentsMargins(0, 0, 0, 0);
    }
    page->setWindowTitle(QObject::tr("Form"));
    return layout;
}

QTabWidget *PageLayout::tabs(QWidget *page, QVBoxLayout *layout)
{
    auto *tabs = new QTabWidget(page);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    tabs->setTabShape(QTabWidget::Triangular);
    tabs->setTabPosition(QTabWidget::North);
    layout->addWidget(tabs);
    return tabs;
}

ParamTable *PageLayout::tableTab(QTabWidget *tabs, const char *tabObject, const QString &title, const char *tableObject,
                                 QVBoxLayout **tabLayout)
{
    // The tab starts without a parent; addTab hands it to the tab widget, which then owns it
    // together with its table.
    auto *tab = new QWidget;
    tab->setObjectName(QString::fromLatin1(tabObject));
    auto *layout = new QVBoxLayout(tab);
    ParamTable *t = table(tab, tableObject);
    layout->addWidget(t);
    tabs->addTab(tab, title);
    tabs->setCurrentIndex(0);
    if (tabLayout) {
        *tabLayout = layout;
    }
    return t;
}

ParamTable *PageLayout::table(QWidget *parent, const char *objectName)
{
    auto *t = new ParamTable(parent);
    t->setObjectName(QString::fromLatin1(objectName));
    return t;
}

void PageLayout::reload(ConfigParams *config, const QList<Table> &tables)
{
    // Two passes are needed because the list may name one table twice with different subgroups:
    // clearing inside the second loop would drop the rows its earlier entry had just added.
    for (const Table &t : tables) {
        t.table->clearParams();
    }
    for (const Table &t : tables) {
        t.table->addParamSubgroup(config, t.group, t.subgroup);
    }
}
