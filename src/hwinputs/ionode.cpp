/*
 * Turns the text lines of an IO node into fields and those into the map shown to the user.
 * parseReply() takes a "cf2" line for the pin functions and an "st2" line for the status, which it
 * stores as raw strings; toVariantMap() decodes these on each call. The meaning of an input's
 * flags depends on its function, so readings stay empty and pin faults unreported until a settings
 * line has arrived. Malformed or absent numbers count as 0 throughout.
 */
#include "ionode.h"

#include <QtCore/QRegularExpression>

namespace {

// The position is the function number in the settings line, so the order must not change.
// inputReadingText() and ioNodeInputFault() use the same numbers in their cases: 3 is the brake
// ladder, 17 the horn button.
const QStringList &ioNodeInputNames()
{
    static const QStringList names{"None",
                                   "Throttle",
                                   "Regen lever",
                                   "Brake ladder",
                                   "Brake switch NC",
                                   "Brake switch NO",
                                   "Analog brake",
                                   "Kill (run when closed)",
                                   "Kill (run when open)",
                                   "Pedal sensor A",
                                   "Pedal sensor B",
                                   "Pedal sensor, one signal",
                                   "Pedal torque",
                                   "Signal ladder",
                                   "Left signal switch",
                                   "Right signal switch",
                                   "Hazard switch",
                                   "Horn button",
                                   "High beam button"};
    return names;
}

// Outputs have their own numbering: 3 is the high beam here but the brake ladder among the inputs.
const QStringList &ioNodeOutputNames()
{
    static const QStringList names{"Off",         "Always on",           "Headlight",
                                   "High beam",   "Left indicator",      "Right indicator",
                                   "Brake light", "Tail or plate light", "Horn"};
    return names;
}

bool ioNodeFlag(const QStringList &fields, qsizetype index)
{
    // Only the exact text "1" is true; "01", "2" and an index past the end are false.
    return index >= 0 && index < fields.size() && fields.at(index) == QLatin1String("1");
}

int ioNodeField(const QStringList &fields, qsizetype index)
{
    return index >= 0 && index < fields.size() ? ioNodeNumber(fields.at(index)) : 0;
}

// Whether the function's status flags mark a fault.
bool ioNodeInputFault(int function, int flags)
{
    // Must agree with the fault texts in inputReadingText(): brake and signal inputs use bit value
    // 4, kill inputs 2. For other functions the flags never mark a fault; in the pedal sensors
    // they hold a speed.
    switch (function) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 13:
    case 14:
    case 15:
    case 16:
        return flags & 4;
    case 7:
    case 8:
        return flags & 2;
    default:
        return false;
    }
}

QString ioNodeBrakeText(int value)
{
    // The fault bit wins over the lever bits: 3 reads "both", but 7 reads as a fault.
    if (value & 4) {
        return QStringLiteral("FAULT (braking)");
    }
    static const char *const words[] = {"released", "lever 1", "lever 2", "both"};
    return QString::fromLatin1(words[value & 3]);
}

QString ioNodeKillText(int value)
{
    // Tested before the run bit, so 3 is a fault and not "run".
    if (value & 2) {
        return QStringLiteral("FAULT (kill)");
    }
    return (value & 1) ? QStringLiteral("run") : QStringLiteral("kill");
}

QString ioNodeSwitchesText(int value)
{
    static const char *const words[] = {"left", "right", "FAULT", "horn", "high beam"};
    QStringList set;
    // Each bit stands alone and several can be set: 9 is 1 + 8 and gives "left, horn".
    for (int bit = 0; bit < 5; ++bit) {
        if (value & (1 << bit)) {
            set << QString::fromLatin1(words[bit]);
        }
    }
    return set.isEmpty() ? QStringLiteral("none") : set.join(QStringLiteral(", "));
}

} // namespace

int ioNodeNumber(const QString &field)
{
    bool ok = false;
    const int value = field.toInt(&ok, 10);
    return ok ? value : 0;
}

QString inputFunctionName(int number)
{
    if (number >= 0 && number < ioNodeInputNames().size()) {
        return ioNodeInputNames().at(number);
    }
    // A number beyond the table still gets a name, such as "Function 19", so a node with more
    // functions stays readable.
    return QStringLiteral("Function %1").arg(number);
}

QString outputFunctionName(int number)
{
    if (number >= 0 && number < ioNodeOutputNames().size()) {
        return ioNodeOutputNames().at(number);
    }
    return QStringLiteral("Function %1").arg(number);
}

// Reads the same number by the input's function: flags of 2 mean "lever 2" for function 3, a kill
// fault for 7 and "0.2 rpm" for 9. Functions without a text, such as the throttle, give an empty
// string.
QString inputReadingText(int function, int flags)
{
    switch (function) {
    case 3: {
        if (flags & 4) {
            return QStringLiteral("FAULT (braking)");
        }
        static const char *const words[] = {"released", "lever 1", "lever 2", "both levers"};
        return QString::fromLatin1(words[flags & 3]);
    }
    case 4:
    case 5:
    case 6:
        if (flags & 4) {
            return QStringLiteral("FAULT (braking)");
        }
        // The fault bit is ruled out above, so whatever other bit is set counts as braking.
        return flags == 0 ? QStringLiteral("released") : QStringLiteral("braking");
    case 7:
    case 8:
        if (flags & 2) {
            return QStringLiteral("FAULT (kill)");
        }
        return (flags & 1) ? QStringLiteral("run") : QStringLiteral("kill");
    case 9:
    case 10:
    case 11:
        // The field is a speed in tenths here, not a set of bits: 853 gives "85.3 rpm".
        return QString::number(double(flags) / 10.0, 'f', 1) + QStringLiteral(" rpm");
    case 13:
    case 14:
    case 15:
    case 16: {
        if (flags & 4) {
            return QStringLiteral("FAULT (no indicators)");
        }
        // The low two bits pick the word, so left and right together (3) read as hazard.
        static const char *const words[] = {"off", "left", "right", "hazard"};
        return QString::fromLatin1(words[flags & 3]);
    }
    case 17:
    case 18:
        return flags == 0 ? QStringLiteral("released") : QStringLiteral("pressed");
    default:
        return {};
    }
}

// Takes one line whole or not at all: a line that is too short or has another tag leaves the node
// unchanged, including the time it was last heard.
bool IoNode::parseReply(const QString &text, qint64 now)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList fields = text.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (fields.isEmpty()) {
        return false;
    }
    // Ten fields are the tag, the node number, four input functions and four output functions. In
    // "cf2 1 3 7 0 0 2 6 0 0", In1 is the brake ladder, In2 a kill switch, Out1 the headlight and
    // Out2 the brake light.
    if (fields.at(0) == QLatin1String("cf2") && fields.size() >= 10) {
        node = ioNodeNumber(fields.at(1));
        for (int i = 0; i < 4; ++i) {
            inputFunctions[size_t(i)] = ioNodeNumber(fields.at(2 + i));
            outputFunctions[size_t(i)] = ioNodeNumber(fields.at(6 + i));
        }
        haveSettings = true;
        lastHeardMs = now;
        return true;
    }
    if (fields.at(0) == QLatin1String("st2") && fields.size() >= 22) {
        // Stored undecoded because the number of fields decides later whether output states are
        // present.
        statusFields = fields;
        node = ioNodeNumber(fields.at(1));
        haveStatus = true;
        lastHeardMs = now;
        return true;
    }
    return false;
}

QVariantMap IoNode::toVariantMap(qint64 now) const
{
    // The short form has 22 fields: 0 to 11 cover the node as a whole, 12 to 15 the input
    // millivolts, 16 to 19 the input flags, and the last two the lamps.
    const bool full = haveStatus && statusFields.size() >= 22;
    // The long form puts four output states at 20 to 23, ahead of the lamps, which makes 26
    // fields.
    const bool outs = haveStatus && statusFields.size() >= 26;
    const QStringList &f = statusFields;

    QVariantMap map;
    map.insert(QStringLiteral("canId"), canId);
    // A lastHeardMs of 0 stands for never heard, which also gives an age of -1.
    map.insert(QStringLiteral("heard"), lastHeardMs > 0 && now - lastHeardMs < 3000);
    map.insert(QStringLiteral("ageMs"), lastHeardMs < 1 ? qint64(-1) : now - lastHeardMs);
    map.insert(QStringLiteral("node"), node);
    QString nodeText;
    // Nodes count from 0 on the wire and from 1 on screen, so 0 to 3 show as 1 to 4. -1 is the
    // value before a line has been taken.
    if (node < 0) {
        nodeText = QStringLiteral("?");
    } else if (node <= 3) {
        nodeText = QString::number(node + 1);
    } else {
        nodeText = QStringLiteral("unset (fresh install)");
    }
    map.insert(QStringLiteral("nodeText"), nodeText);
    map.insert(QStringLiteral("haveSettings"), haveSettings);
    map.insert(QStringLiteral("haveStatus"), haveStatus);

    QVariantList pins;
    QStringList problems;
    for (int n = 1; n <= 4; ++n) {
        const int fn = inputFunctions[size_t(n - 1)];
        // With n from 1 to 4, the flags come from fields 16 to 19 and the millivolts from 12 to
        // 15. Without a status both are 0.
        const int flags = full ? ioNodeField(f, 15 + n) : 0;
        const int mv = full ? ioNodeField(f, 11 + n) : 0;
        const QString reading = full ? inputReadingText(fn, flags) : QString();
        const bool fault = full && ioNodeInputFault(fn, flags);
        pins << QVariantMap{{QStringLiteral("pin"), QStringLiteral("In%1").arg(n)},
                            {QStringLiteral("fn"), fn},
                            {QStringLiteral("function"), haveSettings ? inputFunctionName(fn) : QStringLiteral("?")},
                            {QStringLiteral("mv"), mv},
                            {QStringLiteral("volts"), double(mv) / 1000.0},
                            {QStringLiteral("reading"), reading},
                            {QStringLiteral("fault"), fault}};
        if (fault) {
            problems << QStringLiteral("In%1 %2: %3").arg(n).arg(inputFunctionName(fn), reading);
        }
    }
    map.insert(QStringLiteral("pins"), pins);

    QVariantList outList;
    for (int n = 1; n <= 4; ++n) {
        const int fn = outputFunctions[size_t(n - 1)];
        // The on state needs the long form: in a 22-field line, fields 20 and 21 are the lamps and
        // would be taken for Out1 and Out2.
        outList << QVariantMap{
            {QStringLiteral("pin"), QStringLiteral("Out%1").arg(n)},
            {QStringLiteral("fn"), fn},
            {QStringLiteral("function"), haveSettings ? outputFunctionName(fn) : QStringLiteral("?")},
            {QStringLiteral("on"), outs && ioNodeFlag(f, 19 + n)}};
    }
    map.insert(QStringLiteral("outs"), outList);
    map.insert(QStringLiteral("haveOuts"), outs);

    // The keys in this block exist only once a status is held, so a reader of the map must cope
    // with their absence.
    if (full) {
        map.insert(QStringLiteral("uncal"), ioNodeFlag(f, 2));
        map.insert(QStringLiteral("display"), ioNodeFlag(f, 3));
        map.insert(QStringLiteral("controller"), ioNodeFlag(f, 4));
        map.insert(QStringLiteral("clash"), ioNodeFlag(f, 5));
        QStringList others;
        const int heardBits = ioNodeField(f, 6);
        for (int n = 1; n <= 4; ++n) {
            // Bit 0 stands for node 1: a value of 5 lists "1" and "3".
            if (heardBits & (1 << (n - 1))) {
                others << QString::number(n);
            }
        }
        map.insert(QStringLiteral("othersHeard"), others);
        const int brake = ioNodeField(f, 7);
        const int kill = ioNodeField(f, 8);
        map.insert(QStringLiteral("brake"), ioNodeBrakeText(brake));
        map.insert(QStringLiteral("kill"), ioNodeKillText(kill));
        map.insert(QStringLiteral("switches"), ioNodeSwitchesText(ioNodeField(f, 9)));
        map.insert(QStringLiteral("pedalRpm"), double(ioNodeField(f, 10)) / 10.0);
        map.insert(QStringLiteral("pedalPulses"), ioNodeField(f, 11));
        // Counted from the end so that both forms work: fields 20 and 21 of 22, or 24 and 25 of
        // 26.
        map.insert(QStringLiteral("lampLeft"), ioNodeFlag(f, f.size() - 2));
        map.insert(QStringLiteral("lampRight"), ioNodeFlag(f, f.size() - 1));

        if (ioNodeFlag(f, 2)) {
            problems << QStringLiteral("An ADC in use has no eFuse calibration: its readings are sent as faults.");
        }
        if (ioNodeFlag(f, 5)) {
            problems << QStringLiteral("Another node has this node's number.");
        }
        // The one flag here whose absence is the problem.
        if (!ioNodeFlag(f, 4)) {
            problems << QStringLiteral("The controller (Sorna VOR) is not heard by this node.");
        }
        if (brake & 4) {
            problems << QStringLiteral("Brake fault: counts as braking.");
        }
        if (kill & 2) {
            problems << QStringLiteral("Kill switch fault.");
        }
    }
    // Inserted even without a status, so the list is present but empty then.
    map.insert(QStringLiteral("problems"), problems);
    return map;
}
