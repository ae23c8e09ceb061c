#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;
class QListWidget;

// Chooses the kind of input: 0 PPM, 1 ADC, 2 wired nunchuk, 3 NRF remote.
class AppGeneralPage : public QWizardPage
{
    Q_OBJECT
    Q_PROPERTY(int inputType READ inputType NOTIFY inputTypeChanged)

public:
    explicit AppGeneralPage(BoardSession *kelb, QWidget *parent = nullptr);

    void cleanupPage() override { }
    int nextId() const override;

    int inputType() const;
    QListWidget *list() const { return mList; }

signals:
    void inputTypeChanged();

private:
    QListWidget *mList;
};
