#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class KelbInterface;
class QWidget;

// The desktop's page list as data: one row per page, in list order. A page
// that lands replaces the factory (and hooks) of its row; the main window's
// code does not change.
struct PageRow
{
    enum Flag {
        Header = 0x01,        // bold, not indented
        Untranslated = 0x02,  // the shown name is set as it is
        HiddenAtStart = 0x04, // the custom-configuration rows
        FriendLocked = 0x08,  // disabled while connected as a friend
        BuiltOnShow = 0x20,   // built when first shown, reloaded on show
        BuiltOnLink = 0x40,   // built when first shown or when a link first opens
        BuiltAfterShow = 0x80 // built right after the window first shows
    };

    QString name;
    QString icon;      // relative to the theme folder
    QString groupIcon; // empty for none
    QString key;       // empty when the row is never looked up
    int flags = 0;
    // Creates the page with the window as parent and hands it the connection.
    std::function<QWidget *(QWidget *parent, KelbInterface *kelb)> create;
    std::function<void(QWidget *page)> reloadParams;
    std::function<void(QWidget *page)> saveStateToSettings;
    std::function<bool(QWidget *page)> hasUnsavedTabs;

    bool is(Flag flag) const { return (flags & flag) != 0; }
};

class PageTable
{
public:
    static QList<PageRow> rows();
    // The rows whose pages reload on a configuration change, in that order.
    static QStringList reloadOrder();
    // The rows whose pages save their state every 10 s, in that order.
    static QStringList saveStateOrder();
};
