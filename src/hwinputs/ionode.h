#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <array>

// One Brelon IO node on the controller's CAN bus, as its package's settings
// and status lines describe it.
struct IoNode
{
    int canId = 0;
    bool haveSettings = false;
    int node = -1;
    std::array<int, 4> inputFunctions{};
    std::array<int, 4> outputFunctions{};
    bool haveStatus = false;
    QStringList statusFields;
    qint64 lastHeardMs = 0;

    // True when the line was a settings ("cf2") or status ("st2") line long
    // enough to take.
    bool parseReply(const QString &text, qint64 now);
    QVariantMap toVariantMap(qint64 now) const;
};

QString inputFunctionName(int number);
QString outputFunctionName(int number);
QString inputReadingText(int function, int flags);
// A node's decimal field; what is not a 32-bit integer counts as 0.
int ioNodeNumber(const QString &field);
