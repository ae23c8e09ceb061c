/*
 * Declares a row widget that feeds a name and two picture paths into labels, with a leading spacer
 * for the indent.
 */
#pragma once

#include <QtWidgets/QWidget>

class QLabel;
class QSpacerItem;

// One row of the main window's page list: icon, name and a group picture.
class PageListItem : public QWidget
{
    Q_OBJECT

public:
    PageListItem(const QString &name = QString(), const QString &icon = QString(), const QString &groupIcon = QString(),
                 QWidget *parent = nullptr);

    void setName(const QString &name);
    QString name() const;
    void setIcon(const QString &path);
    // An empty path also resets the spacer to 2 pixels, so call setIndented after this.
    void setGroupIcon(const QString &path);
    void setBold(bool bold);
    void setIndented(bool indented);

    int spacerWidth() const;
    QLabel *iconLabel() const { return mIconLabel; }
    QLabel *nameLabel() const { return mNameLabel; }
    QLabel *groupIconLabel() const { return mGroupIconLabel; }

private:
    QLabel *mIconLabel;
    QLabel *mNameLabel;
    QLabel *mGroupIconLabel;
    // Owned by the layout once added, not by this widget's child list.
    QSpacerItem *mSpacer;
};
