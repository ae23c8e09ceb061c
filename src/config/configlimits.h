#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

class ConfigParams;

// Whether a configuration keeps to the limits its definitions give, checked
// before any of it is written to a controller.
class ConfigLimits
{
    Q_DECLARE_TR_FUNCTIONS(ConfigLimits)

public:
    // One line per number of the serialisation order whose value lies outside
    // its definition's limits, naming the parameter, the value and the
    // limits; empty when the whole configuration may be written.
    static QStringList outside(const ConfigParams &conf);
    // The motor configuration's current check, asked before a write: a line
    // naming the motor or braking current and the absolute maximum current
    // by their long names when the absolute maximum is less than 1.3 times it (the controller
    // then cuts out with an over-current fault under load); empty when it
    // holds or the configuration has none of these fields.
    static QString currentCheck(const ConfigParams &conf);
};
