#pragma once

#include "throttlesweep.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>

class BoardSession;
class QTimer;

// Checks and calibrates an analogue throttle read by a controller's ADC
// app: with the throttle's control type set to Off (not stored) so it
// cannot drive the motor, both ADC inputs are sampled through one slow
// sweep, and the voltage range found is written on request.
class ThrottleCheck : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap result READ result NOTIFY updated)
    Q_PROPERTY(bool running READ isRunning NOTIFY updated)
    Q_PROPERTY(double volts READ volts NOTIFY updated)
    Q_PROPERTY(QString error READ error NOTIFY updated)
    Q_PROPERTY(bool redundant READ redundant WRITE setRedundant NOTIFY updated)
    Q_PROPERTY(bool redundantAvailable READ redundantAvailable NOTIFY updated)

public:
    explicit ThrottleCheck(QObject *parent = nullptr);
    // A check still running gives the throttle its control type back.
    ~ThrottleCheck() override;

    static void registerQmlType();

    Q_INVOKABLE void setKelb(BoardSession *kelb);
    Q_INVOKABLE void start(int canId);
    Q_INVOKABLE void stop();
    Q_INVOKABLE QString apply();

    QVariantMap result() const;
    bool isRunning() const { return mRunning; }
    double volts() const { return mVolts; }
    QString error() const { return mError; }
    bool redundant() const { return mRedundant; }
    void setRedundant(bool value);
    bool redundantAvailable() const { return mHasRedundantParam && mFirmwareHasRedundant; }

    // Wall-clock milliseconds; a test steps its own.
    void setClock(const std::function<qint64()> &nowMs) { mNowMs = nowMs; }

signals:
    void updated();

private slots:
    void onDecodedAdc(double value, double voltage, double value2, double voltage2);
    void onAdcFeatures(bool reported, int features);

private:
    QString readAppConf();
    QString writeAppConf(bool store);
    void overrideTarget();
    void stopNow();

    QPointer<BoardSession> mKelb;
    QTimer *mTimer;
    ThrottleSweep mSweep1;
    ThrottleSweep mSweep2;
    bool mRedundant = false;
    bool mHasRedundantParam = false;
    bool mFirmwareHasRedundant = true;
    double mRedundantDiff = 0.0;
    int mCanId = -1;
    bool mRunning = false;
    double mVolts = 0.0;
    qint64 mStartMs = 0;
    int mSavedCtrlType = -1;
    QString mError;
    // A stop asked for while apply waits is held until apply returns, so it
    // cannot end apply's CAN override or change the model under it.
    bool mApplying = false;
    bool mStopHeld = false;
    std::function<qint64()> mNowMs;
};
