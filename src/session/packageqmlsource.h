#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>

// How the connection reads the board's packages for their QML interfaces:
// the decoded package report, the stored QML of a package read from the
// board, and the QML text of a stored blob (empty when the blob does not
// check out). The code loader provides them; the connection only calls them,
// so it needs nothing of the loader. Unset members leave the package
// interfaces alone.
struct PackageQmlSource
{
    std::function<QVariantMap(const QByteArray &reply)> decodePkgInfo;
    std::function<QByteArray(const QString &name)> readPkgQml;
    std::function<QString(const QByteArray &blob)> qmlFromPkgData;
};
