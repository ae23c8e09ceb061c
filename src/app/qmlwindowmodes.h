#pragma once

#include <QtCore/QString>

struct CliOptions;

// The QML-file window (--loadQml, --loadQmlKelb) and the mobile or simple
// interface (--useMobileUi, --simpleUi). Each creates the application, runs
// the event loop and returns the exit code.
int runQmlFileWindowProcess(int &argc, char **argv, const CliOptions &opts, bool dark);
int runMobileUiProcess(int &argc, char **argv, const CliOptions &opts, bool dark);

// The QML text of a user's file: imports of its own folder, of the
// connection type's module and of the touch interfaces' folder, then the
// file itself. Empty with ok false when it cannot be read.
QString prepareQmlFileText(const QString &path, bool *ok);
