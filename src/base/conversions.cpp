/*
 * Stateless helpers that rescale numbers, shape a signed throttle value, turn bytes into text and
 * back, and compare doubles with a tolerance.
 */
#include "conversions.h"

#include <algorithm>

#include <cmath>

// The result is not clamped: an x outside the input range extrapolates. inMin and inMax must
// differ, as their difference is the divisor.
double Conversions::map(double x, double inMin, double inMax, double outMin, double outMax)
{
    return (x - inMin) * (outMax - outMin) / (inMax - inMin) + outMin;
}

float Conversions::applyThrottleCurve(float val, float curveAcc, float curveBrake, int mode)
{
    const float clamped = std::fmin(std::fmax(val, -1.0f), 1.0f);
    const float a = std::fabs(clamped);
    const float c = clamped >= 0.0f ? curveAcc : curveBrake;
    float r = a;

    // The curves shape the magnitude; the sign returns at the end. With a = 0.5, mode 0 gives 0.75
    // for c = 1 and 0.25 for c = -1, while 0 and 1 stay put.
    switch (mode) {
    case 0:
        if (c >= 0.0f) {
            r = 1.0f - std::pow(1.0f - a, 1.0f + c);
        } else {
            r = std::pow(a, 1.0f - c);
        }
        break;
    case 1:
        // Near zero both exponential forms approach 0 / 0, so the input goes through unchanged.
        if (std::fabs(c) < 1e-10f) {
            r = a;
        } else if (c >= 0.0f) {
            r = 1.0f - (std::exp(c * (1.0f - a)) - 1.0f) / (std::exp(c) - 1.0f);
        } else {
            r = (std::exp(-c * a) - 1.0f) / (std::exp(-c) - 1.0f);
        }
        break;
    case 2:
        if (c >= 0.0f) {
            r = 1.0f - (1.0f - a) / (1.0f + c * a);
        } else {
            r = a / (1.0f - c * (1.0f - a));
        }
        break;
    default:
        break;
    }

    return clamped < 0.0f ? -r : r;
}

QString Conversions::uuid2Str(QByteArray uuid, bool space)
{
    QString result;
    for (qsizetype i = 0; i < uuid.size(); i++) {
        if (space && i > 0) {
            result += QLatin1Char(' ');
        }
        result += QStringLiteral("%1").arg(quint8(uuid.at(i)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return result;
}

QString Conversions::arr2str(QByteArray a)
{
    return QString::fromUtf8(a);
}

bool Conversions::almostEqual(double A, double B, double eps)
{
    const double absA = std::isnan(A) ? std::fabs(B) : std::fabs(A);
    // The floor of 1 makes eps absolute for small values: with eps 0.01, 0 and 0.005 match.
    const double scale = std::max({1.0, absA, std::fabs(B)});
    return std::fabs(A - B) <= eps * scale;
}

QByteArray Conversions::utf8Cut(const QString &text, int limit)
{
    QByteArray bytes = text.toUtf8();
    QString cut = text;
    // Drops one character per pass; a negative limit still ends, with empty bytes.
    while (bytes.size() > limit && !cut.isEmpty()) {
        // A surrogate pair goes as one character, never half of it.
        qsizetype n = cut.size() - 1;
        if (n > 0 && cut.at(n).isLowSurrogate() && cut.at(n - 1).isHighSurrogate()) {
            n--;
        }
        cut.truncate(n);
        bytes = cut.toUtf8();
    }
    return bytes;
}
