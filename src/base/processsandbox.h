#pragma once

#include <QtCore/QStringList>

// Walls a helper process that runs code from outside in, for the rest of its
// life, through the kernel: no file is written, made, renamed or removed
// anywhere (Landlock), and no socket is made, bound or connected, no program
// run and no other process traced (a seccomp filter). It takes what the
// kernel offers and says what it could not apply; a process that has started
// its threads is walled as a whole where the kernel can do that.
class ProcessSandbox
{
public:
    struct Outcome
    {
        // The kernel's Landlock version, 0 where it has none.
        int landlockAbi = 0;
        bool noFileWrites = false;
        bool noSockets = false;
        // What could not be applied, one sentence each.
        QStringList notApplied;
    };

    // Once, after the process has set up what needs the file system or a
    // socket, before the outside code is read. Cannot be undone.
    static Outcome confine();
};
