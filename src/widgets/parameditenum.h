#pragma once

#include "parameditbase.h"

class QComboBox;

// Editor of one enum parameter: a combo box of its names.
class ParamEditEnum : public ParamEditBase
{
    Q_OBJECT

public:
    explicit ParamEditEnum(QWidget *parent = nullptr);

    void setConfig(ConfigParams *config);

private slots:
    void paramChangedEnum(QObject *src, QString name, int newParam);
    void on_valueBox_currentIndexChanged(int index);

private:
    // Selects index, or nothing when the list has no such entry.
    void show(int index);

    QComboBox *mValueBox;
};
