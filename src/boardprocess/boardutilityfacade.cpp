/*
 * Answers the code's theme questions from Utility, after first tying the asking binding to
 * darkMode, so that the themeChanged from announceTheme() runs the binding again.
 */
#include "boardutilityfacade.h"

#include "utility.h"

#include <QtCore/QMetaProperty>
#include <QtQml/QQmlEngine>

QString BoardUtilityFacade::getAppHexColor(const QString &colorName) const
{
    dependOnTheme();
    return Utility::getAppHexColor(colorName);
}

bool BoardUtilityFacade::isDarkMode() const
{
    dependOnTheme();
    return Utility::isDarkMode();
}

QString BoardUtilityFacade::getThemePath() const
{
    dependOnTheme();
    return Utility::getThemePath();
}

// A binding does not track what an invokable reads, so the property is captured by hand. This
// needs a QML engine as the parent; with another parent nothing is captured.
void BoardUtilityFacade::dependOnTheme() const
{
    // Outside a binding the engine ignores this.
    if (const auto *engine = qobject_cast<const QQmlEngine *>(parent())) {
        static const int index = staticMetaObject.indexOfProperty("darkMode");
        engine->captureProperty(const_cast<BoardUtilityFacade *>(this), staticMetaObject.property(index));
    }
}
