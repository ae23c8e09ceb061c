#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

struct QMetaObject;

// What the engine says about board code, in the words the code knows: the
// place as a line of its own code (no place where the engine points into a
// file of Qt's or of the program's), its objects by the names it reaches them
// under or by their QML types, no addresses, and none of Qt's class names,
// resource paths or plugin names.
class BoardCodeText
{
public:
    // Objects of type are reached by board code under name (its facades).
    static void knowAs(const QMetaObject *type, const QString &name);

    // text as the engine or Qt said it; code is the URL the code was loaded
    // under. With lookUpTypes the registrations of the types named are
    // asked, which must not be done from inside Qt's own message calls
    // (they may hold the registry's lock).
    static QString plain(const QString &text, const QUrl &code, bool lookUpTypes);
};
