#pragma once

#include <QtWidgets/QWizardPage>

class AppConfWriter;
class BoardSession;
class ParamTable;
class PpmMap;
class QTimer;

// Learns the PPM receiver's pulse range with the motor's control off, and
// writes the mapping as it changes.
class AppPpmMapPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit AppPpmMapPage(BoardSession *kelb, QWidget *parent = nullptr);

    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return 7; }

    ParamTable *table() const { return mTable; }
    PpmMap *map() const { return mMap; }
    QTimer *pollTimer() const { return mTimer; }

private slots:
    void paramChangedDouble(QObject *src, QString name, double newParam);
    void timerSlot();

private:
    BoardSession *mKelb;
    ParamTable *mTable;
    PpmMap *mMap;
    QTimer *mTimer;
    AppConfWriter *mWriter;
};
