// Loaded ahead of Qt into a program the suites start, so that it reports
// the Qt version in FW_TEST_QT_VERSION instead of its own.
#include <stdlib.h>

const char *qVersion(void)
{
    const char *version = getenv("FW_TEST_QT_VERSION");
    return version && *version ? version : "0.0.0";
}
