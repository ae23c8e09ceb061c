// Raises one fatal message through the program's message handler, so that a
// test can watch the whole fatal path from outside: the report is written and
// the process aborts.
#include "apptheme.h"
#include "messagehandler.h"

#include <QtCore/QtGlobal>

#include <cstring>

int main(int argc, char *argv[])
{
    qInstallMessageHandler(messageHandler);
    setAppIdentity();
    if (argc > 2 && std::strcmp(argv[1], "--debugOutFile") == 0) {
        openDebugLogFile(QString::fromLocal8Bit(argv[2]));
    }
    qDebug("before the end");
    qFatal("helper fatal: %s", "grüße");
    return 0;
}
