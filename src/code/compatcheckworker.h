#pragma once

#include "datatypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// The check process: the program started with kOption answers one
// compatibility question per line on standard input with one line on standard
// output, in an engine that has none of the program's types or objects, under
// a memory limit, walled in by the kernel (nothing read but the system's and
// Qt's files, nothing written, no socket); without every wall it answers
// "not compatible" and runs nothing. Both sides of that exchange, and the modules a check may import,
// are written and read here.
class CompatCheckWorker
{
public:
    static constexpr const char *kOption = "--pkgCheckWorker";
    static constexpr const char *kReady = "ready";
    // Address space the check process may use (sanitizer builds, which
    // reserve far more for their shadow memory, run without it).
    static constexpr qint64 kMemoryLimitBytes = qint64(1536) * 1024 * 1024;
    // What of it may be resident, as for board code's process: past it the
    // watch ends the check, with the same sentence.
    static constexpr qint64 kMaxResidentBytes = qint64(768) * 1024 * 1024;
    // Descriptors it may hold open: Qt's own, its pipes and the libraries
    // and fonts it reads, with room to spare.
    static constexpr int kMaxDescriptors = 256;
    // What one file may hold, as for board code: a check writes none, and
    // a wall the kernel keeps costs nothing where another already holds.
    static constexpr qint64 kMaxFileBytes = qint64(64) * 1024 * 1024;

    struct Request
    {
        QString qml;
        QString pkgName;
        FW_RX_PARAMS rxp;
        // How long the description's code may run before it is stopped.
        int limitMs = 2000;
    };

    struct Answer
    {
        bool compatible = true;
        // Unset when the check did not say (no description, not an item).
        std::optional<bool> runOk;
        // Why a description that tried something refused, or was stopped,
        // counts as not compatible; empty otherwise.
        QString reason;
        // The check was stopped at its limit: the process is not asked again.
        bool cut = false;
    };

    // The modules a description may import, by URI: Qt's own language and
    // item modules, nothing that stores, lists files or talks to a network.
    static const QStringList &allowedModules();
    static bool moduleAllowed(const QString &uri);
    // The first module that qml imports by name or folder off that list;
    // empty when there is none.
    static QString refusedImport(const QString &qml);

    // The main of the check process.
    static int run(int &argc, char **argv);

    static QByteArray encodeRequest(const Request &request);
    static std::optional<Request> decodeRequest(const QByteArray &line);
    static QByteArray encodeAnswer(const Answer &answer);
    static std::optional<Answer> decodeAnswer(const QByteArray &line);
};
