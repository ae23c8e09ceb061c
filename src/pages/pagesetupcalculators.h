#pragma once

#include <QtWidgets/QWidget>

class KelbInterface;

// The outline of a page for setup calculators: a text pane beside closable
// setup tabs with add and remove buttons. It computes nothing yet and no
// page list shows it.
class PageSetupCalculators : public QWidget
{
    Q_OBJECT

public:
    explicit PageSetupCalculators(QWidget *parent = nullptr);

private slots:
    void on_addSetupButton_clicked();
    void on_removeSetupButton_clicked();

private:
    [[maybe_unused]] KelbInterface *mKelb = nullptr;
};
