/*
 * Passes colour, dark mode and theme path queries straight to the program's shared utility
 * functions, and marks itself as outside on construction.
 */
#include "boardutilityfacade.h"

#include "qmltrust.h"
#include "utility.h"

BoardUtilityFacade::BoardUtilityFacade(QObject *parent)
    : QObject(parent)
{
    QmlTrust::markOutside(this);
}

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
