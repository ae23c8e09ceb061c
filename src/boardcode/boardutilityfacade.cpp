/*
 * Forwards each call straight to Utility and returns its answer, so the object holds no state
 * itself.
 */
#include "boardutilityfacade.h"

#include "utility.h"

QString BoardUtilityFacade::getAppHexColor(const QString &colorName) const
{
    return Utility::getAppHexColor(colorName);
}

bool BoardUtilityFacade::isDarkMode() const
{
    return Utility::isDarkMode();
}

QString BoardUtilityFacade::getThemePath() const
{
    return Utility::getThemePath();
}
