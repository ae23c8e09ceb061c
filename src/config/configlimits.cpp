/*
 * Checks a configuration without changing it and turns what it finds into text for the user. One
 * check walks the serialisation order and holds the numbers against the limits of their own
 * definitions, while the other weighs three current fields against each other. Both report by what
 * they return, so an empty result means there is nothing to object to.
 */
#include "configlimits.h"

#include "configparams.h"

#include <algorithm>
#include <cmath>

QStringList ConfigLimits::outside(const ConfigParams &conf)
{
    // Values read back from a board come through single-precision or scaled
    // fields, so a value at its limit may land a rounding step beyond it.
    const auto slack = [](double limit) { return 1e-6 * std::max(1.0, std::abs(limit)); };
    // Ten significant digits keep a small overshoot visible: 100.0002 against a limit of 100 would
    // read as 100 with the default six.
    const auto number = [](double v) { return QString::number(v, 'g', 10); };

    QStringList lines;
    const QStringList order = conf.getSerializeOrder();
    for (const QString &name : order) {
        if (!conf.hasParam(name)) {
            continue;
        }
        const ConfigParam p = conf.getParamCopy(name);
        double value = 0.0;
        double min = 0.0;
        double max = 0.0;
        if (p.type == ConfigParam::TypeDouble) {
            value = p.valDouble;
            min = p.minDouble;
            max = p.maxDouble;
        } else if (p.type == ConfigParam::TypeInt) {
            value = p.valInt;
            min = p.minInt;
            max = p.maxInt;
        } else {
            // Enums, switches, bit fields and strings are not range-checked here.
            continue;
        }
        // A definition whose limits cross rules out nothing it could mean.
        if (min > max) {
            continue;
        }
        // The slack grows with the limit: 100 allows 0.0001, so 100.00005 passes and 100.0002 is
        // reported. NaN and infinities are reported whatever the limits.
        if (std::isfinite(value) && value >= min - slack(min) && value <= max + slack(max)) {
            continue;
        }
        const QString label
            = p.longName.isEmpty() || p.longName == name ? name : QStringLiteral("%1 (%2)").arg(p.longName, name);
        lines.append(tr("%1 is %2, outside its limits %3 to %4").arg(label, number(value), number(min), number(max)));
    }
    return lines;
}

QString ConfigLimits::currentCheck(const ConfigParams &conf)
{
    const QString maxName = QStringLiteral("l_current_max");
    const QString minName = QStringLiteral("l_current_min");
    const QString absName = QStringLiteral("l_abs_current_max");
    if (!conf.hasParam(absName) || !conf.hasParam(maxName) || !conf.hasParam(minName)) {
        return QString();
    }
    const double max = conf.getParamDouble(maxName);
    const double min = conf.getParamDouble(minName);
    const double abs = conf.getParamDouble(absName);
    const auto number = [](double v) { return QString::number(v, 'g', 10); };
    const bool motor = abs < 1.3 * max;
    // The braking limit is compared by its size, so -80 asks for 104. When both currents fail, the
    // motor one is named; the line covers one of them.
    if (!motor && !(abs < 1.3 * std::fabs(min))) {
        return QString();
    }
    // Named as the page shows them: the user finds the field by that name.
    const auto shown = [&conf](const QString &name) {
        const QString longName = conf.getLongName(name);
        return longName.isEmpty() ? name : longName;
    };
    return tr("%1 is %2 A against %3 %4 A: the absolute maximum current should be at least 1.3 times the %5 "
              "current (about 1.5 times is recommended)")
        .arg(shown(motor ? maxName : minName), number(motor ? max : min), shown(absName), number(abs),
             motor ? tr("motor") : tr("braking"));
}
