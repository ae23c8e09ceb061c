#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class QProcess;

// Walls a helper process that runs code from outside in, for the rest of its
// life, through the kernel. The file system is read-only for the program's
// own files (by name where they lie outside the system's folders), Qt's,
// the fonts and the system's shared data, and read-write beneath one folder;
// nothing else can be read (Landlock). What an older Landlock version cannot
// wall, a filter of system calls refuses. No
// socket is made, bound or connected, no program run, no other process traced
// or read, nothing mounted, no key or kernel program made (a seccomp filter).
// The process gains no rights and keeps to an address-space and descriptor
// bound.
//
// The two halves: the parent prepares the QProcess before starting it, and
// the child confines itself once it has opened what it needs (its socket to
// the parent, shared memory) and before it reads any outside code. The child
// confines itself while it runs one thread: kernels before Landlock version 8
// wall only the calling thread and those it starts later.
class ProcessSandbox
{
public:
    struct Walls
    {
        // Where the code may write, make and remove files; empty: nowhere.
        QString readWriteFolder;
        // Bytes of address space; 0 leaves it as it is. Sanitizer builds,
        // which reserve far more for their shadow memory, skip it.
        qint64 addressSpaceBytes = 0;
        // Descriptors the process may have open; 0 leaves it as it is.
        int maxDescriptors = 0;
    };

    struct Outcome
    {
        // The kernel's Landlock version, 0 where it has none.
        int landlockAbi = 0;
        // What could not be applied, one sentence each.
        QStringList notApplied;

        // Every wall is in place: outside code may run.
        bool complete() const { return notApplied.isEmpty(); }
        // Why it may not, in one sentence; empty when complete.
        QString reason() const { return notApplied.value(0); }
    };

    // Once, in the child. Cannot be undone; what could be applied is applied
    // even when another wall is missing.
    static Outcome confine(const Walls &walls);

    // In the parent, before start: the child gets an environment of a few
    // named variables (no display, session bus, secret or other session
    // pointer; the offscreen platform), no descriptor but standard input,
    // output, error and keepDescriptor, a process group of its own, and is
    // killed when the thread that started it ends. Start it from the thread
    // that owns it for its whole life (the main thread).
    static void prepare(QProcess &process, int keepDescriptor = -1);

    // First thing in the child: closes every descriptor above standard
    // error but keepDescriptor, whatever started it.
    static void closeInherited(int keepDescriptor = -1);
};
