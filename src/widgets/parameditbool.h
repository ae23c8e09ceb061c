#pragma once

#include "parameditbase.h"

class QComboBox;

// Editor of one bool parameter: a combo box of "False" and "True".
class ParamEditBool : public ParamEditBase
{
    Q_OBJECT

public:
    explicit ParamEditBool(QWidget *parent = nullptr);

    void setConfig(ConfigParams *config);

private slots:
    void paramChangedBool(QObject *src, QString name, bool newParam);
    void on_valueBox_currentIndexChanged(int index);

private:
    QComboBox *mValueBox;
};
