#pragma once

#include "parameditbase.h"

class QLineEdit;

// Editor of one string parameter: a line edit, limited to the parameter's
// length where it has one.
class ParamEditString : public ParamEditBase
{
    Q_OBJECT

public:
    explicit ParamEditString(QWidget *parent = nullptr);

    void setConfig(ConfigParams *config);

private slots:
    void paramChangedQString(QObject *src, QString name, QString newParam);
    void on_valueEdit_textChanged(const QString &arg1);

private:
    QLineEdit *mValueEdit;
};
