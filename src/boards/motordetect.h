#pragma once

#include "datatypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

class BoardSession;
class QTimer;

// Step-by-step measurement of a motor (resistance and inductance, open-loop
// flux linkage, halls, and flux linkage under duty control) on the
// connected board or one on its CAN bus, the settings that follow from the
// figures, and their write into the target's motor configuration.
class ConfigParams;

class MotorDetect : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double maxPowerLoss READ maxPowerLoss WRITE setMaxPowerLoss NOTIFY maxPowerLossChanged)
    Q_PROPERTY(double fluxCurrent READ fluxCurrent CONSTANT)
    Q_PROPERTY(double hallCurrent READ hallCurrent CONSTANT)
    Q_PROPERTY(double timeConstantUs READ timeConstantUs CONSTANT)

public:
    explicit MotorDetect(QObject *parent = nullptr);
    // A step that still drives the motor is stopped first.
    ~MotorDetect() override;

    static void registerQmlType();

    Q_INVOKABLE void setKelb(BoardSession *kelb);
    Q_INVOKABLE void setTarget(int canId);
    Q_INVOKABLE int target() const { return mTarget; }
    Q_INVOKABLE double currentMax() const;
    Q_INVOKABLE double fluxCurrentFor() const;
    Q_INVOKABLE bool measureRL();
    Q_INVOKABLE bool measureFlux(double current = 0.0);
    Q_INVOKABLE bool measureHalls(double current = 10.0);
    Q_INVOKABLE bool measureFluxUnderControl(double ratedVolts);
    Q_INVOKABLE void cancel();

    Q_INVOKABLE QVariantMap results() const;
    Q_INVOKABLE QVariantMap derived() const;
    Q_INVOKABLE double fluxSpread() const;
    Q_INVOKABLE static double fluxFromKv(double kv, int polePairs);
    Q_INVOKABLE static QVariantMap compare(const QString &what, double measured, double expected, double tolerance);
    Q_INVOKABLE QString write();
    // The current check the write asks first (the page asks it in its own
    // dialog), from the target's own configuration; empty when none.
    Q_INVOKABLE QString writeQuestion();

    double maxPowerLoss() const { return mMaxPowerLoss; }
    void setMaxPowerLoss(double watts);
    double fluxCurrent() const { return 5.0; }
    double hallCurrent() const { return 10.0; }
    double timeConstantUs() const { return 500.0; }

    QString runningStep() const { return mRunning; }

signals:
    void maxPowerLossChanged();
    void stepDone(QString step, bool ok, QString error);

private slots:
    void onMotorRL(double r, double l, double ld_lq_diff);
    void onLinkage(double flux_linkage);
    void onValues(MC_VALUES values, unsigned int mask);
    void onHallTable(QList<int> hall_table, int res);
    void onControlTick();

private:
    bool mayStart() const;
    // Puts the measured values, and the currents they were measured within,
    // into mc.
    void applyResults(ConfigParams *mc, const QVariantMap &d);
    void overrideTarget();
    void endStep(const QString &step, bool ok, const QString &error);
    void sendFluxRequest();
    void finishControl(const QString &error);
    bool readTargetMcconf(int timeoutMs);
    bool readLimits();

    QPointer<BoardSession> mKelb;
    int mTarget = -1;
    QString mRunning;
    double mResistance = 0.0;
    double mInductance = 0.0;
    double mLdLqDiff = 0.0;
    double mFluxLinkage = 0.0;
    QList<int> mHallTable;
    bool mHallFound = false;
    double mMaxPowerLoss = 0.0;
    bool mLimitsRead = false;
    bool mCurrentHeld = false;
    double mConfiguredMax = 0.0;
    double mConfiguredMin = 0.0;
    double mFluxMeasureCurrent = 0.0;
    QList<double> mFluxRuns;
    QTimer *mControlTimer = nullptr;
    double mRatedVolts = 0.0;
    QList<double> mControlDuties;
    int mDutyIndex = 0;
    int mTick = 0;
    int mStopCountdown = 0;
    QList<double> mSamples;
    double mSampleSpeed = 0.0;
    QList<QPair<double, double>> mControlPoints;
    double mFluxControl = 0.0;
    QString mControlError;
    // Bumped by every start and cancel, so a pause between flux runs that
    // outlives its step sends nothing.
    int mStepSerial = 0;
};
