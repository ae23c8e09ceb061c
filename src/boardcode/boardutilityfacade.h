#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// What board code sees as Utility: the theme's colours, its mode and the
// folder of its pictures.
class BoardUtilityFacade : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE QString getAppHexColor(const QString &colorName) const;
    Q_INVOKABLE bool isDarkMode() const;
    Q_INVOKABLE QString getThemePath() const;
};
