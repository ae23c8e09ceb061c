#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <cstdint>

// Helpers shared by every interface and tool: checksums, build identity, theme state.
class Utility : public QObject
{
    Q_OBJECT

public:
    explicit Utility(QObject *parent = nullptr);

    // CRC-32C (Castagnoli, reflected 0x82F63B78, preset and final inversion).
    // Bitwise on purpose: the configuration signature is computed once per
    // definition set, and a table would be dead weight.
    static uint32_t crc32c(const void *data, uint32_t length);

    // "fernwick.<yyyymmdd>.<8 hex digits>", fixed when the build was configured.
    Q_INVOKABLE static QString versionText();

    Q_INVOKABLE static void setDarkMode(bool isDark);
    Q_INVOKABLE static bool isDarkMode();
    // Resource prefix of the current theme: ":/res/" or ":/res/+theme_light/".
    Q_INVOKABLE static QString getThemePath();
};
