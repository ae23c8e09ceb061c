#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

class ConfigParams;
class ParamTable;
class QTabWidget;
class QVBoxLayout;
class QWidget;

// The pieces every configuration page is built from: the page's own layout,
// tabs holding one parameter table each, and the refill of those tables.
class PageLayout
{
public:
    // A table with the group and subgroup it shows.
    struct Table
    {
        ParamTable *table;
        QString group;
        QString subgroup;
    };

    // The page's top-level vertical layout, named as the form names it.
    static QVBoxLayout *pageLayout(QWidget *page, bool zeroMargins = true);
    // A tab widget with triangular tabs, added to layout.
    static QTabWidget *tabs(QWidget *page, QVBoxLayout *layout);
    // A tab holding a table; tabLayout, when given, receives the tab's layout
    // so a hosted tool can go below the table.
    static ParamTable *tableTab(QTabWidget *tabs, const char *tabObject, const QString &title, const char *tableObject,
                                QVBoxLayout **tabLayout = nullptr);
    static ParamTable *table(QWidget *parent, const char *objectName);
    // Empties every table, then fills each from its subgroup, in list order.
    static void reload(ConfigParams *config, const QList<Table> &tables);
};
