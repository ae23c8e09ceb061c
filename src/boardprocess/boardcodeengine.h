#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/QQmlEngine>

class QQmlAbstractUrlInterceptor;
class QUrl;

// The QML engine that runs code from a board or a package, in the process
// of its own that runs nothing else (BoardCodeWorker). It holds no object of
// the program: what the code may reach is put into it as facades by whoever
// hosts it. It imports only the modules on one list (an import off the list
// fails, whether the code, a component it loads or a string it compiles
// asks), loads files only from the program's resources and Qt's own modules,
// reaches no network, hands no URL on to be opened, and keeps what it stores
// (settings, local storage) in the folder given to it.
class BoardCodeEngine : public QQmlEngine
{
    Q_OBJECT

public:
    // folder: where this code keeps what it stores; made when missing.
    explicit BoardCodeEngine(const QString &folder, QObject *parent = nullptr);
    ~BoardCodeEngine() override;

    QString folder() const { return mFolder; }

    // The board engine engine is, or null.
    static BoardCodeEngine *of(const QQmlEngine *engine);
    // The modules board code may import, and whether uri is one of them.
    static const QStringList &allowedModules();
    static bool moduleAllowed(const QString &uri);

    // The board engine of a process that runs board code
    // (QmlTrust::markProcessAsBoardCode), or null.
    static BoardCodeEngine *processEngine();

private:
    QString mFolder;
    QQmlAbstractUrlInterceptor *mInterceptor = nullptr;
};
