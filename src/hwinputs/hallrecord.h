#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <array>

// The bench check of three hall sensors: how often each state and each level
// was read, how the states followed each other, and a verdict in words.
struct HallRecord
{
    static constexpr int kRecentMax = 12;

    QList<int> table;
    std::array<int, 8> stateCounts{};
    int lastState = -1;
    int transitions = 0;
    int jumps = 0;
    std::array<int, 3> lowCounts{};
    std::array<int, 3> highCounts{};
    QList<int> recent;

    // Starts over; the table is used only when it marks exactly six states valid.
    void reset(const QList<int> &liveTable);
    void add(int state);
    bool isValid(int state) const;
    QVariantMap analysis() const;
};

// Sensor 1 first: state 1 is "100", state 6 is "011".
QString hallBitsText(int state);
