#pragma once

#include "boardsession.h"
#include "hallrecord.h"
#include "ionode.h"
#include "rangerecord.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

class Commands;
class ConfigParams;
class QTimer;
struct MC_VALUES;

// Live readings of a controller's throttle, PPM and safety inputs, its halls
// and encoder, and of the Brelon IO nodes on its CAN bus, polled while
// active; recorded throttle travel becomes the app configuration's ranges.
// Every map is built afresh on each read.
class HwInputs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QVariantMap adc READ adc NOTIFY updated)
    Q_PROPERTY(QVariantMap ppm READ ppm NOTIFY updated)
    Q_PROPERTY(QVariantMap safety READ safety NOTIFY updated)
    Q_PROPERTY(QVariantMap guard READ guard NOTIFY updated)
    Q_PROPERTY(QVariantMap hall READ hall NOTIFY updated)
    Q_PROPERTY(QVariantMap encoder READ encoder NOTIFY updated)
    Q_PROPERTY(QVariantList nodes READ nodes NOTIFY updated)
    Q_PROPERTY(QString nodeIds READ nodeIds WRITE setNodeIds NOTIFY updated)
    Q_PROPERTY(bool hallReading READ hallReading WRITE setHallReading NOTIFY updated)
    Q_PROPERTY(bool encoderReading READ encoderReading WRITE setEncoderReading NOTIFY updated)

public:
    static constexpr int kPollMs = 100;
    static constexpr int kNodePollMs = 200;
    static constexpr int kHallPollMs = 600;
    static constexpr qint64 kFreshMs = 1500;
    static constexpr qint64 kHallFreshMs = 3000;
    static constexpr qint64 kNodeAnswerMs = 400;
    // A throttle-guard question older than this is no longer answered by the
    // next terminal text.
    static constexpr qint64 kGuardAnswerMs = 3000;
    static constexpr quint32 kValuesMask = 0x0020A080;

    explicit HwInputs(QObject *parent = nullptr);
    ~HwInputs() override;

    // Registers the type for QML as "Holmer.kelb.hwinputs" 1.0, which QML
    // creates without a parent.
    static void registerQmlType();

    Q_INVOKABLE void setKelb(BoardSession *kelb);
    BoardSession *kelb() const { return mKelb; }

    bool active() const { return mActive; }
    void setActive(bool on);

    QVariantMap adc() const;
    QVariantMap ppm() const;
    QVariantMap safety() const;
    QVariantMap guard() const { return mGuardMap; }
    QVariantMap hall() const;
    QVariantMap encoder() const;
    QVariantList nodes() const;

    QString nodeIds() const;
    void setNodeIds(const QString &text);
    bool hallReading() const { return mHallReading; }
    void setHallReading(bool on);
    bool encoderReading() const { return mEncoderReading; }
    void setEncoderReading(bool on);

    Q_INVOKABLE void resetRecording();
    // Empty when the range was written and the controller confirmed it,
    // otherwise the reason.
    Q_INVOKABLE QString applyAdc1();
    Q_INVOKABLE QString applyAdc2();
    Q_INVOKABLE QString applyPpm();
    Q_INVOKABLE void resetHall();
    Q_INVOKABLE void readGuard();
    // The Brelons found on the bus, which are added to the node list; 0 while
    // a scan already runs.
    Q_INVOKABLE int findNodes();
    bool findingNodes() const { return mFindingNodes; }

    // The hall table of the motor configuration, or empty when any entry is missing.
    QList<int> hallTable() const;

signals:
    void activeChanged();
    void updated();

public slots:
    void pollHall();
    void pollNodes();
    void onLispPrint(QString str);

private:
    void pollInputs();
    void onDecodedAdc(double value, double voltage, double value2, double voltage2);
    void onDecodedPpm(double value, double lastLen);
    void onPpmFeatures(bool reported, uint running, uint missing);
    void onValues(const MC_VALUES &values, uint mask);
    void onCustomAppData(const QByteArray &data);
    void onPrint(const QString &str);
    void onRotorPos(double pos);
    void onPortConnectedChanged();

    bool connected() const;
    ConfigParams *appConf() const;
    ConfigParams *mcConf() const;
    QString paramEnumName(bool app, const QString &name) const;
    bool adcAppRuns() const;
    bool ppmAppRuns() const;
    double confDouble(const QString &name) const;
    bool confBool(const QString &name) const;
    bool fresh(bool have, qint64 time) const;
    void sendDetect(bool encoder);
    // Reads the controller's app configuration into the program's copy.
    bool readAppConfig();
    // Sends the app configuration and waits for the controller's acknowledgement.
    QString writeAppConfig();
    QString travelText(double travel) const;

    QPointer<BoardSession> mKelb;
    QPointer<Commands> mCommands;
    QTimer *mPollTimer;
    QTimer *mNodeTimer;
    QTimer *mHallTimer;
    QElapsedTimer mClock;
    bool mActive = false;

    bool mAdcHave = false;
    qint64 mAdcTime = 0;
    double mAdcValue = 0.0;
    double mAdcVoltage = 0.0;
    double mAdcValue2 = 0.0;
    double mAdcVoltage2 = 0.0;
    RangeRecord mAdc1Range;
    RangeRecord mAdc2Range;
    RangeRecord mPpmRange;
    bool mPpmHave = false;
    qint64 mPpmTime = 0;
    double mPpmDecoded = 0.0;
    double mPpmMs = 0.0;
    quint32 mPpmMissing = 0;
    bool mValuesHave = false;
    qint64 mValuesTime = 0;
    bool mKillSwActive = false;
    bool mHasTimeout = false;
    QString mFaultStr;
    double mRpm = 0.0;
    qint32 mTacho = 0;
    QVariantMap mGuardMap;
    bool mGuardPending = false;
    qint64 mGuardAskedMs = 0;

    bool mHallReading = false;
    int mLastHallState = -1;
    qint64 mLastHallMs = 0;
    QString mHallError;
    int mHallQueries = 0;
    HallRecord mHallRecord;

    bool mEncoderReading = false;
    bool mEncoderHave = false;
    double mEncoderAngle = 0.0;
    double mEncoderMin = 1e9;
    double mEncoderMax = -1e9;

    QList<IoNode> mNodeList;
    int mNextNode = 0;
    int mAwaitedNode = -1;
    qint64 mLastNodeRequestMs = 0;
    int mNodeRequests = 0;
    bool mFindingNodes = false;
};
