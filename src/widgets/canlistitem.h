#pragma once

#include "datatypes.h"

#include <QtWidgets/QWidget>

class QLabel;
class QSpacerItem;

// One row of the CAN device list: the kind of device as a picture, its name
// and its CAN id ("local" for the directly connected controller).
class CANListItem : public QWidget
{
    Q_OBJECT

public:
    CANListItem(const FW_RX_PARAMS &params, int id, bool answered, QWidget *parent = nullptr);

    void setName(const QString &text);
    void setIcon(const QString &path);
    void setID(int id);
    Q_INVOKABLE int getID() const;

    QString nameText() const;
    QString idText() const;
    QString iconPath() const { return mIconPath; }
    QLabel *idLabel() const { return mIdLabel; }
    QLabel *nameLabel() const { return mNameLabel; }

    // Hardware names of the family's own boards, compared ignoring case.
    static bool isOwnHardware(const QString &hw);

private:
    QLabel *mIconLabel;
    QLabel *mNameLabel;
    QLabel *mIdLabel;
    int mId = -1;
    QSpacerItem *mSpacer;
    QString mIconPath;
};
