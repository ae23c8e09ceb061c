#pragma once

#include "datatypes.h"
#include "experimentsamples.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class BoardSession;
class PowerMeterLink;
class QTimer;

// Drives the connected motor through a stepped duty, current or ERPM sweep on
// a sample timer and records every realtime reply that arrives meanwhile. The
// experiments page owns one, feeds it the values of its form and draws what it
// records; with an open power meter the meter's voltage and current replace
// the controller's input readings.
class ExperimentSweep : public QObject
{
    Q_OBJECT

public:
    enum Mode {
        Idle = 0,
        DutySweep = 1,
        CurrentSweep = 2,
        RpmSweep = 3,
        HoldEndRpm = 4,
    };
    Q_ENUM(Mode)

    // One sweep: from From toward To in steps of Step, each held for
    // StepTime seconds.
    struct Range
    {
        double from = 0.0;
        double to = 0.0;
        double step = 0.0;
        double stepTime = 0.0;
    };

    // What the form holds, with the form's defaults.
    struct Settings
    {
        Range duty{0.0, 0.5, 0.02, 2.0};
        Range current{0.0, 20.0, 2.0, 2.0};
        Range rpm{0.0, 10000.0, 500.0, 2.0};
        double rpmEnd = 10000.0;
        bool keepEndRpm = false;
    };

    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    static constexpr int kDefaultIntervalMs = 40;

    explicit ExperimentSweep(QObject *parent = nullptr);
    // Releases the motor when a sweep or hold is still running.
    ~ExperimentSweep() override;

    void setKelb(BoardSession *kelb);
    void setPowerMeter(PowerMeterLink *meter);
    // Replaces the time base of the sweeps and their samples.
    void setClock(Clock clock);

    // Read at every tick, so a change takes effect at the next one.
    void setSettings(const Settings &settings);
    Settings settings() const;

    Mode mode() const;
    const ExperimentSamples &samples() const;
    // For a recording loaded from a file; a running sweep appends to it.
    ExperimentSamples &samples();

    QTimer *sampleTimer() const;
    void setSampleInterval(int ms);

public slots:
    void runDuty();
    void runCurrent();
    void runRpm();
    // Releases the motor (zero current) and ends any sweep or hold.
    void stop();
    // One tick of the sample timer.
    void tick();
    void valuesReceived(MC_VALUES values, unsigned int mask);

signals:
    void modeChanged(int mode);
    void progressChanged(int percent);
    void samplesCleared();
    void sampleAdded();

private:
    void run(Mode mode);
    void setMode(Mode mode);
    void finish();
    bool linkOpen() const;
    void onPortConnectedChanged();
    Range rangeFor(Mode mode) const;
    qint64 sweepElapsedMs() const;

    QPointer<BoardSession> mKelb;
    QPointer<PowerMeterLink> mMeter;
    QMetaObject::Connection mValuesConn;
    QMetaObject::Connection mPortConn;
    QTimer *mTimer = nullptr;
    QElapsedTimer mMonotonic;
    Clock mClock;
    qint64 mSweepStartMs = 0;
    Mode mMode = Idle;
    Settings mSettings;
    ExperimentSamples mSamples;
};
