#pragma once

#include "configparams.h"

#include <QtWidgets/QDialog>

#include <functional>

class ParamTable;
class QLabel;
class QPushButton;

// A modal dialog showing chosen parameters of a private copy of a
// configuration; edits in it never reach the configuration it was given.
class ParamDialog : public QDialog
{
    Q_OBJECT

public:
    // How showParamDialog runs the dialog; replaced in tests so that no
    // dialog stays modal.
    using Runner = std::function<void(ParamDialog *dialog)>;

    ParamDialog(const QString &title, const QString &text, ConfigParams *params, const QStringList &names,
                QWidget *parent = nullptr);
    ~ParamDialog() override;

    static void showParamDialog(const QString &title, const QString &text, ConfigParams *params,
                                const QStringList &names, QWidget *parent = nullptr);
    static void setRunner(Runner runner);

    ParamTable *paramTable() const { return mParamTable; }

private slots:
    void on_closeButton_clicked();

private:
    QLabel *mTextLabel;
    ParamTable *mParamTable;
    QPushButton *mCloseButton;
    ConfigParams mCopy;
};
