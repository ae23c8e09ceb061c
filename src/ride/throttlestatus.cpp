/*
 * Picks a controller's throttle status line out of a longer text and hands it on as a variant map.
 * parseThrottleStatus matches the line with one pattern, turns both fault fields into words
 * through throttleCodeWord and fills a ThrottleStatus, which toVariantMap then exports under the
 * field names.
 */
#include "throttlestatus.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

QVariantMap ThrottleStatus::toVariantMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("known"), known);
    // An unknown status exports this single key, so a reader has to test "known" before it looks
    // for the others.
    if (!known) {
        return map;
    }
    map.insert(QStringLiteral("state"), state);
    map.insert(QStringLiteral("fault"), fault);
    map.insert(QStringLiteral("last"), last);
    map.insert(QStringLiteral("now"), now);
    map.insert(QStringLiteral("min"), min);
    map.insert(QStringLiteral("max"), max);
    map.insert(QStringLiteral("seenMin"), seenMin);
    map.insert(QStringLiteral("seenMax"), seenMax);
    map.insert(QStringLiteral("since"), since);
    map.insert(QStringLiteral("low"), low);
    map.insert(QStringLiteral("high"), high);
    map.insert(QStringLiteral("spike"), spike);
    // A seen range with its minimum above its maximum counts as nothing seen yet: 5 and -5 give
    // false, 0.8 and 0.8 give true.
    map.insert(QStringLiteral("seen"), seenMax >= seenMin);
    return map;
}

// The list's order is the code's number: "2" gives "high", "7" gives "unknown", and "spike" comes
// back unchanged.
QString throttleCodeWord(const QString &word)
{
    static const QStringList words{QStringLiteral("ok"), QStringLiteral("low"), QStringLiteral("high"),
                                   QStringLiteral("spike")};
    bool ok = false;
    const int code = word.toInt(&ok, 10);
    if (!ok) {
        return word;
    }
    return code >= 0 && code < words.size() ? words.at(code) : QStringLiteral("unknown");
}

ThrottleStatus parseThrottleStatus(const QString &text)
{
    static const QRegularExpression line(
        QStringLiteral("throttle (off|unguarded|held|ok) (\\w+) (-?[\\d.]+) (-?[\\d.]+) (-?[\\d.]+) (-?[\\d.e+]+) "
                       "(-?[\\d.e+]+) (\\d+) (\\d+) (\\d+) (\\w+) (-?[\\d.]+)"));

    ThrottleStatus s;
    const QRegularExpressionMatch m = line.match(text);
    if (!m.hasMatch()) {
        return s;
    }
    // A capture the pattern admits but that is no number (1.2.3, a count past
    // the 32-bit range) reads as 0: toDouble and toInt give 0 on failure.
    auto number = [&m](int i) { return m.captured(i).toDouble(); };
    auto count = [&m](int i) { return m.captured(i).toInt(); };
    // The capture numbers follow the pattern's groups, so a group added or moved there shifts the
    // indexes below.
    s.known = true;
    s.state = m.captured(1);
    s.fault = throttleCodeWord(m.captured(2));
    s.now = number(3);
    s.min = number(4);
    s.max = number(5);
    s.seenMin = number(6);
    s.seenMax = number(7);
    s.low = count(8);
    s.high = count(9);
    s.spike = count(10);
    s.last = throttleCodeWord(m.captured(11));
    s.since = number(12);
    return s;
}
