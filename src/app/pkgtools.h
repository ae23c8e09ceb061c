#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// The package tools of the command line: build a package file from its
// parts and download the package archive (building one from a QML
// description is pkgdesctool.h). Each returns the process exit code.
int runBuildPkgTool(const QStringList &fields, bool reduce);
int runDownloadPackageArchiveTool(int &argc, char **argv);
