#pragma once

#include "canbusrig.h"
#include "configparams.h"
#include "fakeboard.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QMap>

#include <functional>
#include <memory>
#include <optional>

// A CAN bus of scripted boards on one fake board, each with a scripted
// motor, for the detection suites: configurations are read, written and
// acknowledged per node, forwarding stays real, and every measurement
// request gets the answer its node's motor is set up to give.
class DetectionPeer
{
public:
    struct Motor
    {
        double r = 0.05;        // ohms
        double lMicro = 50.0;   // microhenries
        double ldLqMicro = 0.0; // microhenries
        bool answersRL = true;
        // Open-loop flux replies in order; the last one repeats. Empty: silent.
        QList<double> fluxReplies{0.01};
        QList<int> hallTable{255, 1, 3, 2, 5, 6, 4, 255};
        int hallRes = 0;
        bool answersHalls = true;
        // Values under duty: v_in = vIn, vq = duty * vIn, iq = current,
        // id as given, and the speed that makes the back-EMF balance with
        // lambda = lambda0 + c * ERPM.
        double vIn = 50.0;
        double current = 5.0;
        double id = 0.0;
        double lambda0 = 0.01;
        double c = 0.0;
        // A fixed ERPM instead of the balance (0: use the balance).
        double fixedErpm = 0.0;
        int faultCode = 0;
        double tempMotor = 25.0; // degrees C
        bool answersValues = true;
        // ERPM reported by values request count instead of the above; the
        // last one repeats.
        QList<double> erpmScript;
        // Tachometer counts by values request count; the last one repeats.
        // Empty: 0.
        QList<qint32> tachoScript;
        int valuesRequests = 0;
        // Encoder detection (27).
        double encoderOffset = 90.0; // degrees
        double encoderRatio = 1.0;
        bool encoderInverted = false;
        bool answersEncoder = true;
        // BLDC detection (24); a negative hall result is a failure code.
        double bldcCycleInt = 80.0;
        double bldcBemf = 600.0;
        QList<int> bldcHallTable{255, 1, 3, 2, 5, 6, 4, 255};
        int bldcHallRes = 0;
        bool answersBldc = true;
    };

    struct Node
    {
        int major = 7;
        int minor = 1;
        std::shared_ptr<ConfigParams> mc;
        std::shared_ptr<ConfigParams> app;
        bool acksMcWrites = true;
        int mcWrites = 0;
        // How long the node takes to send its motor configuration.
        int mcReadDelayMs = 0;
        // Decoded ADC voltages (ADC1, ADC2) by request count; the last one
        // repeats. Empty: silent.
        QList<QPair<double, double>> adcScript;
        int adcRequests = 0;
        // The app configuration as stored in flash; a write that is not
        // stored changes only the running one (app).
        std::shared_ptr<ConfigParams> storedApp;
        bool acksAppWrites = true;
        // The battery cut-off command (86) is applied either way; this says
        // whether it is acknowledged.
        bool acksBatteryCut = true;
        int batteryCutWrites = 0;
        // The code a detect-all request (58) is answered with; none: silent.
        std::optional<int> detectAllResult;
        // Sent one after the other in answer to every NRF pairing request
        // (0 pairing started, 1 paired, 2 timed out); empty: silent.
        QList<int> nrfAnswers;
        // A fixed reply payload by command id, in place of what the motor
        // would answer; an empty payload is silence.
        QMap<int, QByteArray> fixedReplies;
        Motor motor;
        double duty = 0.0;
    };

    // A duty or current set-point a node was sent, with the time since the
    // peer was made.
    struct SetPoint
    {
        int canId;
        int command;
        double value;
        qint64 ms;
    };

    DetectionPeer(FakeBoard &board, const ConfigParams &mcDefs, const ConfigParams &appDefs);

    // -1 is the connected board.
    Node &addNode(int canId);

    QMap<int, Node> nodes;
    QList<SetPoint> setPoints;
    // The R (ohms) and L (henries) each open-loop flux request carried.
    QList<QPair<double, double>> fluxRequestRL;
    // Which node each request went to, in order (command id, CAN id or -1).
    QList<QPair<int, int>> requests;

    // Called with every request a node gets, before it is answered.
    std::function<void(int canId, int command)> onRequest;

    // The values a node reports at its present duty.
    static QByteArray valuesReply(const Motor &motor, double duty);
    // Reply payloads as a board sends them, also for unasked ones.
    static QByteArray rlReply(double r, double lMicro, double ldLqMicro);
    static QByteArray fluxReply(double flux);
    static QByteArray encoderReply(double offset, double ratio, bool inverted);
    static QByteArray hallReply(const QList<int> &table, int res);
    static QByteArray bldcReply(double cycleInt, double bemf, const QList<int> &table, int hallRes);
    static QByteArray detectAllReply(int code);
    static QByteArray nrfReply(int res);

private:
    QList<FakeBoard::Reply> answer(int canId, const QByteArray &req);
    static double balancedErpm(const Motor &motor, double duty);
    static QByteArray valuesPayload(const Motor &motor, double duty, double erpm, qint32 tacho = 0);

    ConfigParams mMcDefs;
    ConfigParams mAppDefs;
    QElapsedTimer mClock;
    QMap<int, int> mFluxCount;
};
