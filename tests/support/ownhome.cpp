// Gives every suite process that CTest starts a home of its own, made when
// it starts and removed when it ends: in test mode the program's data,
// settings and caches lie below the home, and two runs of one suite side by
// side (two builds' runs, a repeated run) must neither see nor rewrite each
// other's files. CTest asks for it with FW_TEST_OWN_HOME=1, which is taken
// out of the environment at once: a process the suite starts (a helper, the
// program under test, a child in a sandbox with an environment of its own)
// keeps the home its suite gives it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char *kAskVariable = "FW_TEST_OWN_HOME";

class OwnHome
{
public:
    OwnHome()
    {
        const char *asked = std::getenv(kAskVariable);
        const bool wanted = asked && std::strcmp(asked, "1") == 0;
        ::unsetenv(kAskVariable);
        if (!wanted) {
            return;
        }
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fw-test-home-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) {
            std::perror("the suite's own home could not be made");
            std::abort();
        }
        mPath = name.data();
        mOwner = ::getpid();
        ::setenv("HOME", mPath.c_str(), 1);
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
