#pragma once

#include <QtWidgets/QWizardPage>

class KelbInterface;
class QListWidget;

// Chooses which controller on the CAN bus the input is wired to; every later
// request of the tool goes to that one.
class AppMultiPage : public QWizardPage
{
    Q_OBJECT
    Q_PROPERTY(int canFwd READ canFwd NOTIFY canFwdChanged)

public:
    explicit AppMultiPage(KelbInterface *kelb, QWidget *parent = nullptr);

    void initializePage() override;
    void cleanupPage() override { }
    bool validatePage() override;
    int nextId() const override { return 4; }

    // -1 for the connected controller, otherwise the chosen CAN id.
    int canFwd() const;
    QListWidget *list() const { return mList; }

signals:
    void canFwdChanged();

private:
    KelbInterface *mKelb;
    QListWidget *mList;
};
