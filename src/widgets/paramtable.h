#pragma once

#include <QtWidgets/QTableWidget>

class ConfigParams;

// Two columns of parameters: display name and editor per row, with separator
// rows as headings between groups of rows.
class ParamTable : public QTableWidget
{
    Q_OBJECT

public:
    explicit ParamTable(QWidget *parent = nullptr);

    bool addParamRow(ConfigParams *params, const QString &paramName);
    void addRowSeparator(const QString &text);
    void addParamSubgroup(ConfigParams *params, const QString &groupName, const QString &subgroupName);
    void clearParams();

private:
    // The row without the refit, so a batch refits once at its end.
    bool appendParamRow(ConfigParams *params, const QString &paramName);
    void appendSeparator(const QString &text);
    void refit();
};
