#pragma once

#include <QtWidgets/QWizardPage>

class KelbInterface;
class PageConnection;

// Connects the board with every kind of link of the connection page; Next
// waits for the board's firmware version.
class MotorConnectionPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit MotorConnectionPage(KelbInterface *kelb, QWidget *parent = nullptr);

    bool isComplete() const override;
    int nextId() const override;

private:
    KelbInterface *mKelb;
};
