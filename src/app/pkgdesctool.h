#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// Builds a package file from its QML description and tests its board filter
// against the listed boards; returns the process exit code. The description
// is QML run in an engine of its own, so this tool lives in the interface
// library.
int runBuildPkgFromDescTool(int &argc, char **argv, const QString &descPath, const QStringList &tests, bool reduce);
