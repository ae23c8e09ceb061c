#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/QQmlAbstractUrlInterceptor>

// What a board engine may load and hand on. A module's folder is looked up
// on the import path for every import (also of modules made in C++, and of
// imports in text compiled at run time), so an import off the list is sent
// to a module that cannot load. Files load only from the program's
// resources and Qt's own modules; URLs handed to the engine (pictures,
// sources, what is to be opened) keep only resources, pictures written out
// as data and the code's own folder.
class BoardCodeUrlInterceptor : public QQmlAbstractUrlInterceptor
{
public:
    BoardCodeUrlInterceptor(const QStringList &importPaths, const QString &ownFolder);
    QUrl intercept(const QUrl &url, DataType type) override;

    // Where an import off the list is sent.
    static QUrl refusedModule();

private:
    bool fileAllowed(const QUrl &url) const;
    bool urlStringAllowed(const QUrl &url) const;
    void tell(const QString &line);

    QStringList mImportPaths;
    QString mOwnFolder;
    QSet<QString> mTold;
};
