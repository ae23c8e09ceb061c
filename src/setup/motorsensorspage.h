/*
 * Declares the wizard page that pairs a sensor combo box with a parameter table and works out its
 * following page at run time through nextId().
 */
#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;
class ParamTable;
class QComboBox;

// Chooses the motor's position sensor from those its motor type can use.
class MotorSensorsPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit MotorSensorsPage(BoardSession *kelb, QWidget *parent = nullptr);

    void initializePage() override;
    // QWizardPage's own version puts the page's fields back to their initial values on Back; the
    // empty body leaves them as they are.
    void cleanupPage() override { }
    bool validatePage() override;
    int nextId() const override;

    QComboBox *sensorBox() const { return mSensorBox; }
    ParamTable *table() const { return mTable; }

private slots:
    void indexChanged(int ind);

private:
    BoardSession *mKelb;
    QComboBox *mSensorBox;
    ParamTable *mTable;
    int mBuiltForType = -1;
};
