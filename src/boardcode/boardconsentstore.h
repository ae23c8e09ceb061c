#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>

// The boards whose code loads without asking. The answers live in a file of
// their own beside the program's settings file, which QML settings objects (the
// program's own included) never reach. Answers stored in the settings by
// earlier versions are taken over once.
class BoardConsentStore
{
public:
    static bool loadsWithoutAsking(const QString &uuid);
    // False when the answer could not be stored.
    static bool setLoadsWithoutAsking(const QString &uuid);
    static QString path();

private:
    static QSet<QString> read();
};
