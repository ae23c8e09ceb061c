#pragma once

#include <QtCore/qcontainerfwd.h>

class QObject;
class QQmlEngine;
class QString;
class QUrl;

// Code from a board or a package runs in a process of its own, in a QML
// engine of its own there (BoardCodeEngine), that holds nothing of the
// program. A few program types can still be made there or handed to it as
// its own instances (the configuration model, the settings type); their
// powers over files ask here whether this process runs board code. The
// program's own process never does, so nothing there asks about objects.
class QmlTrust
{
public:
    // Says, once and for good, that this whole process runs board code.
    static void markProcessAsBoardCode();
    // This process runs board code (and nothing of the program).
    static bool inBoardCodeProcess();
    // False, with a warning naming the call that was refused, in the process
    // that runs board code.
    static bool allowed(const char *what);

    // Every engine the program makes for its own QML: its own modules in
    // qrc:/qt/qml and no network request ever leaving it.
    static void prepareEngine(QQmlEngine *engine);

    // What the board engine and the package check import, each by a list of
    // its own. Whether uri is on modules: by its exact name, or below a name
    // that ends in ".*".
    static bool moduleListed(const QStringList &modules, const QString &uri);
    // The module a folder file on one of the import paths stands for
    // ("QtQuick.Controls" for ".../QtQuick/Controls.6.4/qmldir"); empty for a
    // folder that lies on none (a folder import). A path that climbs ("..")
    // is judged by where it leads.
    static QString moduleOf(const QUrl &qmldir, const QStringList &importPaths);
    // A local or resource URL as an import path list writes it (a cleaned
    // local path, or "qrc:" and the cleaned resource path); empty for any
    // other.
    static QString importPathOf(const QUrl &url);
};
