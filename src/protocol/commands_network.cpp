/*
 * Asks a board for its network state, decodes the reply and turns it into lines of English text.
 * decodeNetStatus flattens the reply into a QVariantMap, which netStatusRx carries to listeners;
 * netStatusText, hubText and batteryText read such a map by key, so the key strings are a contract
 * between both sides. A signal value or fix age the board could not give is stored as an invalid
 * QVariant, which keeps it apart from a real zero. The hub provisioning payload and its reply pass
 * through undecoded.
 */
#include "commands.h"

#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <iterator>

// The network-status texts are fixed English: the command-line job prints
// them and support compares them, so they are not translated.

namespace {

// The board marks a signal value it could not measure with this.
constexpr qint16 kNoSignal = -32768;
// The board marks "never had a fix" with this age.
constexpr quint16 kNoFixAge = 65535;

// The state number is the index into the table, so entries must keep their places: 2 and 3 are
// separate states that share one text. A number past the end, such as 12, is shown as digits and
// so stays visible.
QString modemStateText(int state)
{
    static const char *const names[] = {
        "off",       "powering",   "starting", "starting",         "waiting for the SIM",
        "searching", "connecting", "online",   "waiting to retry", "fault",
    };
    if (state >= 0 && state < int(std::size(names))) {
        return QString::fromLatin1(names[state]);
    }
    return QString::number(state);
}

// Entry 0 is empty on purpose of the display: netStatusText adds the brackets after the modem
// state only when this text is not empty.
QString modemFaultText(int fault)
{
    static const char *const names[] = {
        "", "modem not answering", "no SIM", "the SIM wants a PIN", "the network refused registration",
    };
    if (fault >= 0 && fault < int(std::size(names))) {
        return QString::fromLatin1(names[fault]);
    }
    return QString::number(fault);
}

QString accessText(int code)
{
    // The caller reads the code as a signed byte, so 0xFF on the wire arrives here as -1 and gives
    // an empty text.
    if (code < 0) {
        return QString();
    }
    if (code == 7) {
        return QStringLiteral("LTE");
    }
    if (code == 9) {
        return QStringLiteral("NB-IoT");
    }
    return QString::number(code);
}

QVariant signalValue(qint16 wire)
{
    // An invalid QVariant lets the reader use isValid() to tell an unmeasured signal from a
    // reading of 0.
    return wire == kNoSignal ? QVariant() : QVariant(int(wire));
}

// Pops the reply strictly front to back, so a read that is added, dropped or moved shifts
// everything after it. The first eight bytes, from the version to the hub flag, belong to each
// reply; the blocks after them are optional and depend on the bytes left, and in part on the
// version.
QVariantMap decodeNetStatus(KByteArray &vb)
{
    QVariantMap st;

    const int version = vb.popFrontUint8();
    st.insert(QStringLiteral("version"), version);
    st.insert(QStringLiteral("wifiMode"), int(vb.popFrontUint8()));
    st.insert(QStringLiteral("wifiUp"), vb.popFrontUint8() != 0);

    QStringList ip;
    for (int i = 0; i < 4; i++) {
        ip.append(QString::number(vb.popFrontUint8()));
    }
    st.insert(QStringLiteral("wifiIp"), ip.join(QLatin1Char('.')));
    st.insert(QStringLiteral("hub"), vb.popFrontUint8() != 0);

    bool modem = false;
    // A reply that ends after the hub flag counts as having no modem, and the key is set to false
    // rather than left out.
    if (!vb.isEmpty()) {
        modem = vb.popFrontUint8() != 0;
    }
    st.insert(QStringLiteral("modem"), modem);

    if (modem && vb.size() >= 25) {
        st.insert(QStringLiteral("modemState"), modemStateText(vb.popFrontUint8()));
        st.insert(QStringLiteral("modemFault"), modemFaultText(vb.popFrontUint8()));
        st.insert(QStringLiteral("registration"), int(vb.popFrontInt8()));
        st.insert(QStringLiteral("access"), accessText(vb.popFrontInt8()));
        st.insert(QStringLiteral("rsrp"), signalValue(vb.popFrontInt16()));
        const qint16 rsrq = vb.popFrontInt16();
        // RSRQ comes in tenths of a dB, so -105 becomes -10.5. The marker is compared on the raw
        // number, before the division.
        st.insert(QStringLiteral("rsrq"), rsrq == kNoSignal ? QVariant() : QVariant(double(rsrq) / 10.0));
        st.insert(QStringLiteral("rssi"), signalValue(vb.popFrontInt16()));
        st.insert(QStringLiteral("dataUp"), vb.popFrontUint8() != 0);
        st.insert(QStringLiteral("connects"), uint(vb.popFrontUint32()));
        st.insert(QStringLiteral("drops"), uint(vb.popFrontUint32()));
        st.insert(QStringLiteral("resets"), uint(vb.popFrontUint32()));
        st.insert(QStringLiteral("onlineSeconds"), uint(vb.popFrontUint32()));
        st.insert(QStringLiteral("operator"), vb.popFrontString());
    }

    if (version >= 2 && !vb.isEmpty()) {
        const bool gnss = vb.popFrontUint8() != 0;
        st.insert(QStringLiteral("gnss"), gnss);

        // Seven bytes are the on flag, the 32-bit fix count and the 16-bit age.
        if (gnss && vb.size() >= 7) {
            st.insert(QStringLiteral("gnssOn"), vb.popFrontUint8() != 0);
            st.insert(QStringLiteral("gnssFixes"), uint(vb.popFrontUint32()));
            const quint16 age = vb.popFrontUint16();
            st.insert(QStringLiteral("gnssAgeSeconds"), age == kNoFixAge ? QVariant() : QVariant(int(age)));
        }

        // The battery flag follows the GNSS part but does not depend on it: when the gnss flag is
        // 0, the next byte is already the battery flag.
        if (!vb.isEmpty()) {
            const bool battery = vb.popFrontUint8() != 0;
            st.insert(QStringLiteral("battery"), battery);

            if (battery && vb.size() >= 8) {
                st.insert(QStringLiteral("batteryVolts"), vb.popFrontFloat32());
                st.insert(QStringLiteral("batteryPercent"), vb.popFrontFloat32());
            }
        }
    }

    // Below version 3 this key stays out of the map, and hubText then reads it as false.
    if (version >= 3 && !vb.isEmpty()) {
        st.insert(QStringLiteral("hubWaiting"), vb.popFrontUint8() != 0);
    }

    return st;
}

} // namespace

void Commands::getNetStatus()
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_NET_STATUS);
    emitData(vb, canTarget());
}

void Commands::sendHubProvision(QByteArray payload)
{
    KByteArray vb;
    vb.appendUint8(COMM_HUB_PROVISION);
    // The payload is appended as it is, with no length field in front.
    vb.append(payload);
    emitData(vb, canTarget());
}

QString Commands::hubText(QVariantMap st)
{
    // An open session wins: hubWaiting matters only when hub is false or missing.
    if (st.value(QStringLiteral("hub")).toBool()) {
        return QStringLiteral("session open");
    }
    if (st.value(QStringLiteral("hubWaiting")).toBool()) {
        return QStringLiteral("waiting at the relay, reachable");
    }
    return QStringLiteral("no session");
}

QString Commands::batteryText(QVariantMap st)
{
    const double volts = st.value(QStringLiteral("batteryVolts")).toDouble();
    const double percent = st.value(QStringLiteral("batteryPercent")).toDouble();
    const QString v = QString::number(volts, 'f', 2);

    // A level above 102 percent is taken as no battery, and the voltage is then reported as the
    // one at the charger. The margin lets a reading slightly over full pass: 101.6 still prints as
    // 102 %.
    if (percent > 102.0) {
        return QStringLiteral("none found (%1 V at the charger)").arg(v);
    }
    return QStringLiteral("%1 V, %2 %").arg(v, QString::number(percent, 'f', 0));
}

QString Commands::netStatusText(QVariantMap st)
{
    // Texts from the board (operator, address) are filled in one pass, so a
    // '%' in them is never taken for a placeholder.
    auto val = [&st](const char *key) { return st.value(QLatin1String(key)); };

    // A key missing from the map comes back from val as an invalid QVariant, which converts to
    // false, 0 or an empty string. The lines below rely on that for blocks the board did not send.
    QStringList lines;

    QString mode;
    switch (val("wifiMode").toInt()) {
    case 0:
        mode = QStringLiteral("off");
        break;
    case 1:
        mode = QStringLiteral("station");
        break;
    case 2:
        mode = QStringLiteral("access point");
        break;
    default:
        mode = QStringLiteral("?");
        break;
    }
    const QString link = val("wifiUp").toBool() ? QStringLiteral("connected ") + val("wifiIp").toString()
                                                : QStringLiteral("not connected");
    lines.append(QStringLiteral("WiFi: %1, %2").arg(mode, link));

    lines.append(QStringLiteral("Hub: %1").arg(hubText(st)));

    if (val("modem").toBool()) {
        const QString fault = val("modemFault").toString();
        lines.append(QStringLiteral("Modem: %1%2")
                         .arg(val("modemState").toString(),
                              fault.isEmpty() ? QString() : QStringLiteral(" (") + fault + QStringLiteral(")")));

        const QString op = val("operator").toString();
        lines.append(QStringLiteral("Network: %1 %2, registration %3")
                         .arg(op.isEmpty() ? QStringLiteral("-") : op, val("access").toString(),
                              QString::number(val("registration").toInt())));

        // RSRP is preferred and RSSI is the fallback. With neither one measured, the signal line
        // is left out.
        if (val("rsrp").isValid()) {
            lines.append(
                QStringLiteral("Signal: RSRP %1 dBm, RSRQ %2 dB")
                    .arg(QString::number(val("rsrp").toInt()), QString::number(val("rsrq").toDouble(), 'f', 1)));
        } else if (val("rssi").isValid()) {
            lines.append(QStringLiteral("Signal: RSSI %1 dBm").arg(val("rssi").toInt()));
        }

        lines.append(QStringLiteral("Data: %1, online %2 s, connects %3, drops %4, resets %5")
                         .arg(val("dataUp").toBool() ? QStringLiteral("up") : QStringLiteral("down"),
                              QString::number(val("onlineSeconds").toUInt()), QString::number(val("connects").toUInt()),
                              QString::number(val("drops").toUInt()), QString::number(val("resets").toUInt())));
    } else {
        lines.append(QStringLiteral("Modem: none"));
    }

    if (val("gnss").toBool()) {
        // An invalid age means there was never a fix, and the "last ... s ago" part is then
        // dropped.
        const QVariant age = val("gnssAgeSeconds");
        lines.append(QStringLiteral("GNSS: %1, %2 fixes%3")
                         .arg(val("gnssOn").toBool() ? QStringLiteral("on") : QStringLiteral("off"),
                              QString::number(val("gnssFixes").toUInt()),
                              age.isValid() ? QStringLiteral(", last %1 s ago").arg(age.toInt()) : QString()));
    }

    if (val("battery").toBool()) {
        lines.append(QStringLiteral("Battery: %1").arg(batteryText(st)));
    }

    return lines.join(QLatin1Char('\n'));
}

void Commands::registerNetworkDecoders(DecoderTable &t)
{
    addDecoder(t, {COMM_GET_NET_STATUS},
               [](Commands &c, int, KByteArray &vb) { emit c.netStatusRx(decodeNetStatus(vb)); });
    addDecoder(t, {COMM_HUB_PROVISION}, [](Commands &c, int, KByteArray &vb) { emit c.hubProvisionRx(vb); });
}
