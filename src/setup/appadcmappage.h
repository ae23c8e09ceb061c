#pragma once

#include <QtWidgets/QWizardPage>

class AdcMap;
class AppConfWriter;
class BoardSession;
class ParamTable;
class QTimer;

// Learns the analog throttle's voltage range with the motor's control off,
// and writes the mapping as it changes.
class AppAdcMapPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit AppAdcMapPage(BoardSession *kelb, QWidget *parent = nullptr);

    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return 9; }

    ParamTable *table() const { return mTable; }
    AdcMap *map() const { return mMap; }
    QTimer *pollTimer() const { return mTimer; }

private slots:
    void paramChangedDouble(QObject *src, QString name, double newParam);
    void paramChangedBool(QObject *src, QString name, bool newParam);
    void timerSlot();

private:
    void changed(const QString &name);

    BoardSession *mKelb;
    ParamTable *mTable;
    AdcMap *mMap;
    QTimer *mTimer;
    AppConfWriter *mWriter;
};
