#include "detectionpeer.h"

#include "commands.h"
#include "kbytearray.h"

#include <cmath>

DetectionPeer::DetectionPeer(FakeBoard &board, const ConfigParams &mcDefs, const ConfigParams &appDefs)
{
    mMcDefs = mcDefs;
    mAppDefs = appDefs;
    mClock.start();
    CanBusRig::script(board, [this](int canId, const QByteArray &req) { return answer(canId, req); });
}

DetectionPeer::Node &DetectionPeer::addNode(int canId)
{
    Node n;
    n.mc = std::make_shared<ConfigParams>();
    *n.mc = mMcDefs;
    n.app = std::make_shared<ConfigParams>();
    *n.app = mAppDefs;
    n.app->updateParamInt(QStringLiteral("controller_id"), canId < 0 ? 0 : canId);
    n.storedApp = std::make_shared<ConfigParams>();
    *n.storedApp = *n.app;
    nodes.insert(canId, n);
    return nodes[canId];
}

double DetectionPeer::balancedErpm(const Motor &motor, double duty)
{
    const double vq = duty * motor.vIn;
    const double iq = duty != 0.0 ? motor.current : 0.0;
    const double k = vq - motor.r * iq;
    const double l = motor.lMicro * 1e-6;
    double omega = 0.0;
    if (motor.fixedErpm != 0.0) {
        omega = motor.fixedErpm * 2.0 * M_PI / 60.0;
    } else if (duty != 0.0) {
        // omega * (L * id + lambda0 + c * omega * 60 / 2pi) = k, solved for
        // the root of k's sign.
        const double a = motor.c * 60.0 / (2.0 * M_PI);
        const double b = l * motor.id + motor.lambda0;
        const double mag = std::fabs(k);
        const double w = std::fabs(a) < 1e-15 ? mag / b : (-b + std::sqrt(b * b + 4.0 * a * mag)) / (2.0 * a);
        omega = k < 0 ? -w : w;
    }
    return omega * 60.0 / (2.0 * M_PI);
}

QByteArray DetectionPeer::valuesReply(const Motor &motor, double duty)
{
    return valuesPayload(motor, duty, balancedErpm(motor, duty));
}

QByteArray DetectionPeer::valuesPayload(const Motor &motor, double duty, double erpm, qint32 tacho)
{
    const double vq = duty * motor.vIn;
    const double iq = duty != 0.0 ? motor.current : 0.0;

    KByteArray vb;
    vb.appendUint8(COMM_GET_VALUES);
    vb.appendInt16(300);                                         // MOSFET temperature
    vb.appendInt16(qint16(std::lround(motor.tempMotor * 10.0))); // motor temperature
    vb.appendScaled32(iq, 100.0);                                // motor current
    vb.appendScaled32(0.0, 100.0);                               // input current
    vb.appendScaled32(motor.id, 100.0);                          // id
    vb.appendScaled32(iq, 100.0);                                // iq
    vb.appendInt16(qint16(std::lround(duty * 1000.0)));
    vb.appendInt32(qint32(std::lround(erpm)));
    vb.appendInt16(qint16(std::lround(motor.vIn * 10.0)));
    for (int i = 0; i < 4; i++) {
        vb.appendInt32(0); // amp and watt hours
    }
    vb.appendInt32(tacho);
    vb.appendInt32(0); // absolute tachometer
    vb.appendInt8(qint8(motor.faultCode));
    vb.appendInt32(0); // position
    vb.appendUint8(0); // controller id
    vb.appendInt16(0); // the three MOSFET temperatures
    vb.appendInt16(0);
    vb.appendInt16(0);
    vb.appendScaled32(0.0, 1000.0); // vd
    vb.appendScaled32(vq, 1000.0);  // vq
    return vb;
}

QByteArray DetectionPeer::rlReply(double r, double lMicro, double ldLqMicro)
{
    KByteArray vb;
    vb.appendUint8(COMM_MEASURE_RL);
    vb.appendScaled32(r, 1000000.0);
    vb.appendScaled32(lMicro, 1000.0);
    vb.appendScaled32(ldLqMicro, 1000.0);
    return vb;
}

QByteArray DetectionPeer::fluxReply(double flux)
{
    KByteArray vb;
    vb.appendUint8(COMM_MEASURE_LINKAGE_OPENLOOP);
    vb.appendScaled32(flux, 10000000.0);
    return vb;
}

QByteArray DetectionPeer::encoderReply(double offset, double ratio, bool inverted)
{
    KByteArray vb;
    vb.appendUint8(COMM_MEASURE_ENCODER);
    vb.appendScaled32(offset, 1000000.0);
    vb.appendScaled32(ratio, 1000000.0);
    vb.appendInt8(inverted ? 1 : 0);
    return vb;
}

QByteArray DetectionPeer::hallReply(const QList<int> &table, int res)
{
    KByteArray vb;
    vb.appendUint8(COMM_MEASURE_HALL_FOC);
    for (int v : table) {
        vb.appendUint8(quint8(v));
    }
    vb.appendUint8(quint8(res));
    return vb;
}

QByteArray DetectionPeer::bldcReply(double cycleInt, double bemf, const QList<int> &table, int hallRes)
{
    KByteArray vb;
    vb.appendUint8(COMM_DETECT_MOTOR_PARAM);
    vb.appendScaled32(cycleInt, 1000.0);
    vb.appendScaled32(bemf, 1000.0);
    for (int v : table) {
        vb.appendUint8(quint8(v));
    }
    vb.appendInt8(qint8(hallRes));
    return vb;
}

QByteArray DetectionPeer::detectAllReply(int code)
{
    KByteArray vb;
    vb.appendUint8(COMM_DETECT_ALL_FOC);
    vb.appendInt16(qint16(code));
    return vb;
}

QByteArray DetectionPeer::nrfReply(int res)
{
    KByteArray vb;
    vb.appendUint8(COMM_PAIR_NRF);
    vb.appendInt8(qint8(res));
    return vb;
}

QList<FakeBoard::Reply> DetectionPeer::answer(int canId, const QByteArray &req)
{
    if (!nodes.contains(canId) || req.isEmpty()) {
        return {};
    }
    const int id = quint8(req.at(0));
    requests.append({id, canId});
    if (onRequest) {
        onRequest(canId, id);
    }
    // The hook may have added nodes: look this one up only now.
    Node &n = nodes[canId];
    auto reply = [](const QByteArray &payload) { return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(payload)}; };
    if (n.fixedReplies.contains(id)) {
        const QByteArray fixed = n.fixedReplies.value(id);
        return fixed.isEmpty() ? QList<FakeBoard::Reply>() : reply(fixed);
    }

    switch (id) {
    case COMM_GET_FW_VERSION:
        return reply(CanBusRig::fwReply(n.major, n.minor));
    case COMM_GET_MCCONF: {
        KByteArray vb;
        vb.appendUint8(COMM_GET_MCCONF);
        n.mc->serialize(vb);
        return {FakeBoard::Reply::payload(vb, n.mcReadDelayMs)};
    }
    case COMM_SET_MCCONF: {
        if (!n.acksMcWrites) {
            return {};
        }
        ConfigParams conf;
        conf = mMcDefs;
        KByteArray vb(req.mid(1));
        if (conf.deSerialize(vb)) {
            *n.mc = conf;
            n.mcWrites++;
        }
        return reply(QByteArray(1, char(COMM_SET_MCCONF)));
    }
    case COMM_GET_APP_CONF: {
        KByteArray vb;
        vb.appendUint8(COMM_GET_APP_CONF);
        n.app->serialize(vb);
        return reply(vb);
    }
    case COMM_SET_APP_CONF:
    case COMM_SET_APP_CONF_NO_STORE: {
        if (!n.acksAppWrites) {
            return {};
        }
        ConfigParams conf;
        conf = mAppDefs;
        KByteArray vb(req.mid(1));
        if (conf.deSerialize(vb)) {
            *n.app = conf;
            if (id == COMM_SET_APP_CONF) {
                *n.storedApp = conf;
            }
        }
        return reply(QByteArray(1, char(id)));
    }
    case COMM_GET_DECODED_ADC: {
        if (n.adcScript.isEmpty()) {
            return {};
        }
        const auto v = n.adcScript.value(n.adcRequests, n.adcScript.last());
        n.adcRequests++;
        KByteArray vb;
        vb.appendUint8(COMM_GET_DECODED_ADC);
        vb.appendScaled32(v.first / 3.3, 1000000.0);
        vb.appendScaled32(v.first, 1000000.0);
        vb.appendScaled32(v.second / 3.3, 1000000.0);
        vb.appendScaled32(v.second, 1000000.0);
        return reply(vb);
    }
    case COMM_PING_CAN:
        return reply(QByteArray(1, char(COMM_PING_CAN)));
    case COMM_SET_DUTY_CYCLE:
    case COMM_SET_CURRENT: {
        KByteArray vb(req.mid(1));
        const double value = id == COMM_SET_DUTY_CYCLE ? vb.popFrontScaled32(100000.0) : vb.popFrontScaled32(1000.0);
        setPoints.append({canId, id, value, mClock.elapsed()});
        n.duty = id == COMM_SET_DUTY_CYCLE ? value : 0.0;
        return {};
    }
    case COMM_GET_VALUES: {
        if (!n.motor.answersValues) {
            return {};
        }
        const QList<double> &script = n.motor.erpmScript;
        const int count = n.motor.valuesRequests++;
        const double erpm = script.isEmpty() ? balancedErpm(n.motor, n.duty) : script.value(count, script.last());
        const QList<qint32> &tachos = n.motor.tachoScript;
        const qint32 tacho = tachos.isEmpty() ? 0 : tachos.value(count, tachos.last());
        return reply(valuesPayload(n.motor, n.duty, erpm, tacho));
    }
    case COMM_MEASURE_RL:
        return n.motor.answersRL ? reply(rlReply(n.motor.r, n.motor.lMicro, n.motor.ldLqMicro))
                                 : QList<FakeBoard::Reply>();
    case COMM_MEASURE_LINKAGE_OPENLOOP: {
        KByteArray in(req.mid(1));
        in.popFrontScaled32(1000.0);
        in.popFrontScaled32(1000.0);
        in.popFrontScaled32(1000.0);
        const double r = in.popFrontScaled32(1000000.0);
        const double l = in.popFrontScaled32(100000000.0);
        fluxRequestRL.append({r, l});
        if (n.motor.fluxReplies.isEmpty()) {
            return {};
        }
        const int count = mFluxCount[canId]++;
        return reply(fluxReply(n.motor.fluxReplies.value(count, n.motor.fluxReplies.last())));
    }
    case COMM_MEASURE_HALL_FOC:
        return n.motor.answersHalls ? reply(hallReply(n.motor.hallTable, n.motor.hallRes)) : QList<FakeBoard::Reply>();
    case COMM_MEASURE_ENCODER:
        return n.motor.answersEncoder
            ? reply(encoderReply(n.motor.encoderOffset, n.motor.encoderRatio, n.motor.encoderInverted))
            : QList<FakeBoard::Reply>();
    case COMM_DETECT_MOTOR_PARAM:
        return n.motor.answersBldc
            ? reply(bldcReply(n.motor.bldcCycleInt, n.motor.bldcBemf, n.motor.bldcHallTable, n.motor.bldcHallRes))
            : QList<FakeBoard::Reply>();
    case COMM_DETECT_ALL_FOC:
        return n.detectAllResult ? reply(detectAllReply(*n.detectAllResult)) : QList<FakeBoard::Reply>();
    case COMM_PAIR_NRF: {
        QList<FakeBoard::Reply> out;
        for (int res : std::as_const(n.nrfAnswers)) {
            out.append(FakeBoard::Reply::payload(nrfReply(res)));
        }
        return out;
    }
    case COMM_SET_BATTERY_CUT: {
        KByteArray in(req.mid(1));
        const double start = in.popFrontScaled32(1000.0);
        const double end = in.popFrontScaled32(1000.0);
        in.popFrontUint8(); // store: the scripted boards keep one copy
        const bool fwdCan = in.popFrontUint8() != 0;
        for (auto it = nodes.begin(); it != nodes.end(); ++it) {
            if (it.key() == canId || fwdCan) {
                it->mc->updateParamDouble(QStringLiteral("l_battery_cut_start"), start);
                it->mc->updateParamDouble(QStringLiteral("l_battery_cut_end"), end);
            }
        }
        n.batteryCutWrites++;
        return n.acksBatteryCut ? reply(QByteArray(1, char(COMM_SET_BATTERY_CUT))) : QList<FakeBoard::Reply>();
    }
    default:
        return {};
    }
}
