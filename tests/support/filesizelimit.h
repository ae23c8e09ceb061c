#pragma once

#include <csignal>
#include <functional>

#include <sys/resource.h>

// Caps the size of the files this process writes (RLIMIT_FSIZE) while the
// object lives: a write beyond the cap fails (EFBIG) as it would on a full
// disk, on any file system and without privileges. SIGXFSZ is ignored, so the
// write fails instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &mOld);
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = mOld;
        capped.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &capped);
    }

    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }

    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // The same cap for a child process only (QProcess::setChildProcessModifier);
    // an ignored signal stays ignored across exec.
    static std::function<void()> inChild(rlim_t bytes)
    {
        return [bytes]() {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit capped;
            ::getrlimit(RLIMIT_FSIZE, &capped);
            capped.rlim_cur = bytes;
            ::setrlimit(RLIMIT_FSIZE, &capped);
        };
    }

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = SIG_DFL;
};
