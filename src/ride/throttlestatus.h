#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The throttle wiring guard as a controller prints it in its one-line answer
// to "throttle_status".
struct ThrottleStatus
{
    bool known = false;
    QString state;
    QString fault;
    double now = 0.0;
    double min = 0.0;
    double max = 0.0;
    double seenMin = 0.0;
    double seenMax = 0.0;
    int low = 0;
    int high = 0;
    int spike = 0;
    QString last;
    double since = -1.0;

    QVariantMap toVariantMap() const;
};

// The first status line anywhere in text; known stays false when there is none.
ThrottleStatus parseThrottleStatus(const QString &text);
// A fault code in decimal becomes its word; any other word is kept as it is.
QString throttleCodeWord(const QString &word);
