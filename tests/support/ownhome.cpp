// Gives every test process a home of its own, made when it starts and
// removed when it ends: in test mode the program's data, settings and caches
// lie below the home, and two runs of one suite side by side (two builds'
// runs, a repeated run) must neither see nor rewrite each other's files. A
// process a suite starts (a helper, the program under test) is given the
// suite's home by the environment it inherits, and keeps it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char *kOwnerVariable = "FW_TEST_HOME_OWNER";

class OwnHome
{
public:
    OwnHome()
    {
        if (std::getenv(kOwnerVariable)) {
            return;
        }
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fw-test-home-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) {
            std::perror("test home");
            std::abort();
        }
        mPath = name.data();
        mOwner = ::getpid();
        ::setenv("HOME", mPath.c_str(), 1);
        ::setenv(kOwnerVariable, std::to_string(mOwner).c_str(), 1);
        // The places that would otherwise lie outside the home follow it.
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            ::unsetenv(variable);
        }
    }

    ~OwnHome()
    {
        // A forked child that ends through exit runs this too: only the
        // process that made the home removes it.
        if (!mPath.empty() && ::getpid() == mOwner) {
            std::error_code ignored;
            std::filesystem::remove_all(mPath, ignored);
        }
    }

private:
    std::string mPath;
    pid_t mOwner = 0;
};

const OwnHome gOwnHome;

} // namespace
