#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// What board code sees as Utility: the theme's colours, its mode and the
// folder of its pictures. A binding that asked for any of them is asked
// again when the theme changes, so the code's scene follows a window whose
// theme changes while it is shown (the simple interface's night).
class BoardUtilityFacade : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool darkMode READ isDarkMode NOTIFY themeChanged)

public:
    using QObject::QObject;

    Q_INVOKABLE QString getAppHexColor(const QString &colorName) const;
    Q_INVOKABLE bool isDarkMode() const;
    Q_INVOKABLE QString getThemePath() const;

    // The process took a new theme.
    void announceTheme() { emit themeChanged(); }

signals:
    void themeChanged();

private:
    void dependOnTheme() const;
};
