#pragma once

#include <QtCore/QString>

#include <sys/types.h>

// Whether a folder the program keeps its settings or its keys in can take a
// file now, and, where not, the system's own reason and what to do: a full
// disk is told as a full disk, not as whatever first trips over it.
class SettingsFolder
{
public:
    // The folder of the settings file.
    static QString path();
    // Empty when a small file can be written in folder and removed again;
    // otherwise the system's reason ("No space left on device").
    static QString writeProblem(const QString &folder);
    // One sentence for the user naming the settings folder, the reason and
    // what to do; empty while it can be written.
    static QString problemText();
    // As problemText, for any folder.
    static QString problemText(const QString &folder, const QString &reason);

    // For tests: the write call the probe makes, to stand in for a disk that
    // fails; null restores the system's.
    using WriteCall = ssize_t (*)(int fd, const void *bytes, size_t count);
    static void setWriteCall(WriteCall call);
};
