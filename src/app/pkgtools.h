#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// The package tools of the command line: build a package file from its
// parts, build one from a QML description and test its board filter, and
// download the package archive. Each returns the process exit code.
int runBuildPkgTool(const QStringList &fields, bool reduce);
int runBuildPkgFromDescTool(int &argc, char **argv, const QString &descPath, const QStringList &tests, bool reduce);
int runDownloadPackageArchiveTool(int &argc, char **argv);
