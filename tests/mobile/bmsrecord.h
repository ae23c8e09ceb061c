#pragma once

#include "commands.h"
#include "kbytearray.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

// A battery board's answer to a values request: the cells and temperatures
// given, the rest fixed (49.8 V, 2 A in, 1.5 Ah, 70 Wh, half charged, status
// "OK", sensors named T1, T2, ...).
namespace bmsrecord {

inline QByteArray reply(const QList<double> &cells, const QList<double> &temps)
{
    KByteArray vb;
    vb.appendUint8(COMM_BMS_GET_VALUES);
    vb.appendScaled32(49.8, 1e6); // v_tot
    vb.appendScaled32(0.0, 1e6);  // v_charge
    vb.appendScaled32(2.0, 1e6);  // i_in
    vb.appendScaled32(2.0, 1e6);  // i_in_ic
    vb.appendScaled32(1.5, 1e3);  // ah_cnt
    vb.appendScaled32(70.0, 1e3); // wh_cnt
    vb.appendUint8(quint8(cells.size()));
    for (double v : cells) {
        vb.appendScaled16(v, 1e3);
    }
    for (int i = 0; i < cells.size(); ++i) {
        vb.appendUint8(0);
    }
    vb.appendUint8(quint8(temps.size()));
    for (double t : temps) {
        vb.appendScaled16(t, 1e2);
    }
    for (int i = 0; i < 4; ++i) {
        vb.appendScaled16(20.0, 1e2);
    }
    vb.appendScaled16(0.5, 1e3); // soc
    vb.appendScaled16(1.0, 1e3); // soh
    vb.appendUint8(10);          // can id
    for (int i = 0; i < 4; ++i) {
        vb.appendFloat32(0.0);
    }
    vb.appendInt16(10100);
    vb.appendUint8(2); // data version: sensors are T1, T2, ...
    vb.appendString(QStringLiteral("OK"));
    return QByteArray(vb);
}

} // namespace bmsrecord
