/*
 * Tallies readings of three hall sensors and turns the tallies into findings for display. reset()
 * clears everything and chooses the rule for valid states, add() takes one reading at a time, and
 * analysis() reads the totals without changing them. Readings have to arrive in the order they
 * were taken, since transitions and jumps come from comparing each one with the last.
 */
#include "hallrecord.h"

#include <QtCore/QCoreApplication>

#include <bit>

namespace {

// HallRecord is a plain struct without a tr() of its own, so its texts are looked up in the
// "QObject" context.
QString hallRecordTr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

// Bit 0 is printed first, the reverse of binary notation: state 4 gives "001" and state 3 gives
// "110".
QString hallBitsText(int state)
{
    return QStringLiteral("%1%2%3").arg(state & 1).arg((state >> 1) & 1).arg((state >> 2) & 1);
}

void HallRecord::reset(const QList<int> &liveTable)
{
    stateCounts.fill(0);
    lowCounts.fill(0);
    highCounts.fill(0);
    transitions = 0;
    jumps = 0;
    // -1 stands for no reading yet, so the first add() counts no transition.
    lastState = -1;
    recent.clear();
    table.clear();
    // 255 marks an invalid state, so a usable table has eight entries and exactly two of them are
    // 255. Otherwise the table stays empty and isValid() falls back to its fixed rule.
    if (liveTable.size() == 8 && liveTable.size() - liveTable.count(255) == 6) {
        table = liveTable;
    }
}

bool HallRecord::isValid(int state) const
{
    if (state < 0 || state > 7) {
        return false;
    }
    if (!table.isEmpty()) {
        return table.at(state) != 255;
    }
    // Without a table, 0 and 7 are invalid: all sensors low or all high.
    return state >= 1 && state <= 6;
}

void HallRecord::add(int state)
{
    // An out-of-range reading is dropped before it can index the arrays, and lastState stays at
    // the last accepted reading.
    if (state < 0 || state > 7) {
        return;
    }
    stateCounts[size_t(state)]++;
    for (int n = 0; n < 3; ++n) {
        if ((state >> n) & 1) {
            highCounts[size_t(n)]++;
        } else {
            lowCounts[size_t(n)]++;
        }
    }
    if (lastState >= 0 && lastState != state) {
        transitions++;
        // The XOR keeps the bits that differ. 1 to 3 gives 2, one bit, a plain step; 1 to 2 gives
        // 3, two bits, a jump. A jump also counts as a transition.
        if (std::popcount(unsigned(lastState ^ state)) >= 2) {
            jumps++;
        }
    }
    // Repeats are stored once, so 1, 1, 3, 3, 1 is kept as 1, 3, 1; beyond kRecentMax entries the
    // oldest go.
    if (recent.isEmpty() || recent.last() != state) {
        recent.append(state);
        while (recent.size() > kRecentMax) {
            recent.removeFirst();
        }
    }
    lastState = state;
}

QVariantMap HallRecord::analysis() const
{
    QVariantList seen;
    QStringList missing;
    QStringList invalidSeen;
    int readings = 0;
    for (int s = 0; s < 8; ++s) {
        const int count = stateCounts[size_t(s)];
        readings += count;
        const bool valid = isValid(s);
        if (count == 0) {
            if (valid) {
                missing << hallBitsText(s);
            }
            continue;
        }
        seen << QVariantMap{{QStringLiteral("state"), s},
                            {QStringLiteral("bits"), hallBitsText(s)},
                            {QStringLiteral("count"), count},
                            {QStringLiteral("valid"), valid}};
        if (!valid) {
            invalidSeen << hallBitsText(s);
        }
    }

    QStringList recentTexts;
    for (int s : recent) {
        recentTexts << hallBitsText(s);
    }

    QStringList verdict;
    QStringList stuck;
    for (const QString &bits : invalidSeen) {
        // Invalid states where all sensors agree point to what they share, the supply; other
        // invalid states point to one sensor or to the table.
        if (bits == QLatin1String("000") || bits == QLatin1String("111")) {
            verdict << hallRecordTr("State %1 seen: all three sensors %2. Check the hall supply (5 V and GND) and the "
                                    "connector.")
                           .arg(bits, bits == QLatin1String("000") ? hallRecordTr("low") : hallRecordTr("high"));
        } else {
            verdict << hallRecordTr("State %1 seen, which the hall table marks invalid. A sensor or wire is faulty, "
                                    "or the table is wrong.")
                           .arg(bits);
        }
    }
    // A sensor that keeps its level is normal over a few steps, so it is called stuck only after
    // four transitions. Alternating between states 1 and 3 until then reports Hall 1 as high and
    // Hall 3 as low.
    if (transitions >= 4) {
        for (int n = 0; n < 3; ++n) {
            if (lowCounts[size_t(n)] == 0 || highCounts[size_t(n)] == 0) {
                const QString level = lowCounts[size_t(n)] == 0 ? hallRecordTr("high") : hallRecordTr("low");
                stuck << QStringLiteral("%1:%2").arg(n + 1).arg(level);
                verdict
                    << hallRecordTr("Hall %1 never changed (always %2): check its signal wire.").arg(n + 1).arg(level);
            }
        }
    }
    if (readings > 0) {
        if (missing.isEmpty()) {
            verdict << hallRecordTr("All six states seen.");
        } else if (transitions >= 6) {
            verdict << hallRecordTr("Not seen yet: %1. Keep turning; if they never come, a sensor is stuck or two are "
                                    "swapped.")
                           .arg(missing.join(QLatin1Char(' ')));
        }
    }
    if (jumps > 0) {
        verdict << hallRecordTr("%1 jump(s): two sensors changed between readings. Turn slower, or a sensor glitches.")
                       .arg(jumps);
    }

    QVariantMap map;
    map.insert(QStringLiteral("readings"), readings);
    map.insert(QStringLiteral("seen"), seen);
    // seen also holds invalid states, so they are subtracted: seven states seen with one invalid
    // gives 6.
    map.insert(QStringLiteral("seenCount"), qint64(seen.size() - invalidSeen.size()));
    map.insert(QStringLiteral("missing"), missing);
    map.insert(QStringLiteral("invalidSeen"), invalidSeen);
    map.insert(QStringLiteral("stuck"), stuck);
    map.insert(QStringLiteral("transitions"), transitions);
    map.insert(QStringLiteral("jumps"), jumps);
    map.insert(QStringLiteral("recent"), recentTexts);
    map.insert(QStringLiteral("verdict"), verdict);
    map.insert(QStringLiteral("table"), !table.isEmpty());
    // Jumps add a verdict but do not clear ok.
    map.insert(QStringLiteral("ok"), readings > 0 && missing.isEmpty() && invalidSeen.isEmpty() && stuck.isEmpty());
    return map;
}
