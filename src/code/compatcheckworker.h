#pragma once

#include "datatypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

// The check process: the program started with kOption answers one
// compatibility question per line on standard input with one line on standard
// output, in an engine that has none of the program's types or objects, under
// a memory limit. Both sides of that exchange are written and read here.
class CompatCheckWorker
{
public:
    static constexpr const char *kOption = "--pkgCheckWorker";
    static constexpr const char *kReady = "ready";
    // Address space the check process may use (sanitizer builds, which
    // reserve far more for their shadow memory, run without it).
    static constexpr qint64 kMemoryLimitBytes = qint64(1536) * 1024 * 1024;

    struct Request
    {
        QString qml;
        QString pkgName;
        FW_RX_PARAMS rxp;
    };

    struct Answer
    {
        bool compatible = true;
        // Unset when the check did not say (no description, not an item).
        std::optional<bool> runOk;
    };

    static bool isWorkerCall(int argc, char **argv);
    // The main of the check process.
    static int run(int &argc, char **argv);

    static QByteArray encodeRequest(const Request &request);
    static std::optional<Request> decodeRequest(const QByteArray &line);
    static QByteArray encodeAnswer(const Answer &answer);
    static std::optional<Answer> decodeAnswer(const QByteArray &line);
};
