#pragma once

#include "parameditbase.h"

#include <QtCore/QList>

class QCheckBox;

// Editor of one bitfield parameter: eight labelled boxes for its low bits.
class ParamEditBitfield : public ParamEditBase
{
    Q_OBJECT

public:
    explicit ParamEditBitfield(QWidget *parent = nullptr);

    void setConfig(ConfigParams *config);

private slots:
    void paramChangedInt(QObject *src, QString name, int newParam);

private:
    void setBits(int v);
    int getBits() const;
    void bitClicked();

    QList<QCheckBox *> mBoxes;
};
