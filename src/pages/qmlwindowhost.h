#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>

class BoardSession;

// A QML file in a window of its own, as the QML scripting page runs its
// script there. The window host lives above the pages; the program installs
// the maker at start. Without one the page says the window is not there.
class QmlWindowHost
{
public:
    virtual ~QmlWindowHost() = default;

    // Starts the window on document with its own size, the session as
    // "KelbIf".
    virtual bool start(BoardSession *kelb, const QString &document) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual void clearQmlCache() = 0;
    virtual void reloadFile(const QString &fileName) = 0;
    virtual void reloadQml(const QString &text) = 0;
    virtual void toggleFullscreen() = 0;

    using Maker = std::function<std::unique_ptr<QmlWindowHost>()>;
    static void setMaker(Maker maker);
    // Null when no maker is installed.
    static std::unique_ptr<QmlWindowHost> make();
};
