#include "utility.h"

#include <algorithm>

#include <QtCore/QFile>
#include <QtCore/QSaveFile>

#include <cmath>

double Utility::map(double x, double inMin, double inMax, double outMin, double outMax)
{
    return (x - inMin) * (outMax - outMin) / (inMax - inMin) + outMin;
}

float Utility::applyThrottleCurve(float val, float curveAcc, float curveBrake, int mode)
{
    const float clamped = std::fmin(std::fmax(val, -1.0f), 1.0f);
    const float a = std::fabs(clamped);
    const float c = clamped >= 0.0f ? curveAcc : curveBrake;
    float r = a;

    switch (mode) {
    case 0:
        if (c >= 0.0f) {
            r = 1.0f - std::pow(1.0f - a, 1.0f + c);
        } else {
            r = std::pow(a, 1.0f - c);
        }
        break;
    case 1:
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

QString Utility::uuid2Str(QByteArray uuid, bool space)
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

QByteArray Utility::readAllFromFile(QString filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

QString Utility::arr2str(QByteArray a)
{
    return QString::fromUtf8(a);
}

QVariantMap Utility::getSafeAreaMargins(QWindow *window)
{
    // Qt 6.4 reports safe areas only through its private platform-window
    // interface, and only the mobile platforms report any: on every platform
    // this program runs on the margins are zero, with or without a window.
    Q_UNUSED(window)
    QVariantMap margins;
    margins.insert(QStringLiteral("top"), 0);
    margins.insert(QStringLiteral("bottom"), 0);
    margins.insert(QStringLiteral("right"), 0);
    margins.insert(QStringLiteral("left"), 0);
    return margins;
}

bool Utility::matchScreenOrientation(QWindow *window)
{
    Q_UNUSED(window)
    return false;
}

bool Utility::hasSerialport()
{
    return true;
}

bool Utility::almostEqual(double A, double B, double eps)
{
    const double absA = std::isnan(A) ? std::fabs(B) : std::fabs(A);
    const double scale = std::max({1.0, absA, std::fabs(B)});
    return std::fabs(A - B) <= eps * scale;
}

bool Utility::writeFileAtomic(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
