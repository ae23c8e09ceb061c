#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class QProcess;

// Walls a helper process that runs code from outside in, for the rest of its
// life, through the kernel. The file system is read-only for the program's
// own files (by name where they lie outside the system's folders), Qt's,
// the fonts and the system's shared data, and read-write beneath one folder,
// where no device, pipe or socket is made; nothing else can be read
// (Landlock). What an older Landlock version cannot wall, a filter of system
// calls refuses. A seccomp filter lets through only the calls Qt, its QML
// engine and the process's channel need, the calls on a process or thread
// only on itself, and answers every other with an error: no socket is made,
// no program run, no process of its own started, no other process
// signalled, traced, read or reprioritised, no file's mode, owner, times or
// attributes changed, nothing mounted, no key or kernel program made. The
// process keeps no capability, gains no rights and keeps to an address-space
// and descriptor bound.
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
        // Bytes any one file may grow to by the process's writes; 0 leaves
        // it as it is. A write past it fails (the signal it would raise is
        // ignored).
        qint64 maxFileBytes = 0;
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

    // Set to 1 in the program's environment, the walled processes it starts
    // say on standard error each call their filter does not list, and are
    // refused it as before: how a call a newer Qt needs is found.
    static constexpr const char *kLogVariable = "FERNWICK_SANDBOX_LOG";
    // In the parent: whether its walled children log those calls (and so
    // whether their standard error is worth passing on).
    static bool logsUnlistedCalls();

    // Once, in the child. Cannot be undone; what could be applied is applied
    // even when another wall is missing.
    static Outcome confine(const Walls &walls);

    // In the parent, before start: the child gets an environment of a few
    // named variables (no display, session bus, secret or other session
    // pointer; the offscreen platform), no descriptor but standard input,
    // output, error and keepDescriptor, a process group of its own, and is
    // killed when the thread that started it ends. Start it from the thread
    // that owns it for its whole life (the main thread).
    //
    // Where the kernel allows it (an ordinary user; unprivileged user
    // namespaces), the child also gets a user namespace of its own, under
    // the same ids, whose process limit bounds the threads it runs to
    // kMaxThreads: the kernel counts that limit per user and namespace, so
    // there it counts the child's threads alone. Root's are never counted
    // so: for root, where a pids hierarchy can be written, the child runs in
    // a pids group of its own bounded the same (PidsGroup).
    static void prepare(QProcess &process, int keepDescriptor = -1);

    // The threads a walled process may run at once: what the scene, its
    // engine and the loaders need, with room to spare.
    static constexpr int kMaxThreads = 64;
    // In the parent: the bound the kernel holds the started process's
    // threads to (its own namespace's process limit, not root's, or its
    // pids group's), or 0 where it holds none.
    static int kernelThreadBound(qint64 pid);

    // First thing in the child: closes every descriptor above standard
    // error but keepDescriptor, whatever started it.
    static void closeInherited(int keepDescriptor = -1);

    // What confine grants to read for the program at the path given with
    // Qt's folders given (its libraries, plugins, QML modules, data and
    // translations): a folder outside the system's folders that holds the
    // program's folder or the home is not granted; the program's own files
    // in it are, each by its name.
    static QStringList readOnlyPaths(const QString &program, const QStringList &qtPaths);
};
