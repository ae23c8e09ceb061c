/*
 * Offers QML the scale functions of SpeedoOverlay through a singleton that keeps no state of its
 * own. Every call is passed straight on, so a change to colours or nominal points belongs in
 * SpeedoOverlay and reaches both users.
 */
#include "simplescales.h"

#include "speedooverlay.h"

#include <QtQml/qqml.h>

void SimpleScales::registerQmlType()
{
    qmlRegisterSingletonType<SimpleScales>("Holmer.kelb.simplescales", 1, 0, "SimpleScales",
                                           [](QQmlEngine *, QJSEngine *) -> QObject * { return new SimpleScales; });
}

QColor SimpleScales::barColor(const QString &scheme, double fraction, double nominal) const
{
    return SpeedoOverlay::overlayPalette(scheme, fraction, nominal);
}

double SimpleScales::nominalFrom(double sustained, double full) const
{
    return SpeedoOverlay::nominalFrom(sustained, full);
}

double SimpleScales::rating(const QString &json, const QString &key) const
{
    return SpeedoOverlay::ratingFrom(json, key);
}
