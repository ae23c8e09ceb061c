#pragma once

#include <QtCore/QString>

// The crash ELF index: ELF files known by their SHA-256 and GNU build id.
class CrashElfIndex
{
public:
    static QString indexPath();
    static QString fileSha256Hex(const QString &path);
    static QString elfBuildId(const QString &path);
    static QString add(const QString &elfPath);
    static QString find(const QString &id);
};
