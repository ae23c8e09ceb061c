#pragma once

#include "utility.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

class BoardQmlGate;
class KelbInterface;
class QQmlApplicationEngine;
class QQuickItem;

// Owns and runs the QML engine of a touch interface or of a QML file in its
// own window: picks the built-in interface, drops the compiled-QML cache when
// the build changed, gives QML its connection object, and switches between
// the two interfaces on the same link.
class QmlUi : public QObject
{
    Q_OBJECT

public:
    // The two built-in documents; tests point them elsewhere until the
    // interfaces ship.
    struct Documents
    {
        QUrl mobile{QStringLiteral("qrc:/mobile/main.qml")};
        QUrl simple{QStringLiteral("qrc:/mobile/simple/Simple.qml")};
    };
    static Documents &documents();
    // Removes the compiled-QML cache folder; true when it is gone.
    using CacheRemover = std::function<bool(const QString &folder)>;
    static void setCacheRemover(CacheRemover remover);
    // Run on each connection object the interface singleton makes, before QML
    // sees it: the program installs its hooks here.
    using KelbPreparer = std::function<void(KelbInterface *)>;
    static void setKelbPreparer(KelbPreparer preparer);

    explicit QmlUi(QObject *parent = nullptr);
    ~QmlUi() override;

    bool startMainUi();
    Q_INVOKABLE void switchUi(bool simple);
    bool startFromFile(KelbInterface *kelb, const QString &fileName, int width, int height);
    void stop();
    bool isRunning() const { return mEngine != nullptr; }
    // False, and nothing cleared, when code from a board or a package asks:
    // the loader window then ignores the reload it was asked for.
    Q_INVOKABLE bool clearQmlCache();
    QQmlApplicationEngine *engine() const { return mEngine; }

    // The interface singleton's connection object; null before QML first
    // used it and once its engine is gone.
    static KelbInterface *kelbInstance();
    // The singletons KelbIf and Utility that the interfaces import; made
    // once per process, each engine gets its own instances.
    static void registerInterfaceSingletons();
    static QString qmlCacheFolder();

    void emitReloadFile(const QString &fileName);
    // The file the program last asked the loader window to load, taken by
    // the window when it handles the request: code from a board can raise
    // the signal too, and then finds nothing to take.
    Q_INVOKABLE QString takeReloadFile();
    // The file the loader window loads: the one it took last.
    Q_INVOKABLE QString loaderFile() const { return mLoaderFile; }

    // Text handed to the loader comes from a board: it is created through
    // this gate. Without one it is the user's own code.
    void setBoardGate(BoardQmlGate *gate) { mGate = gate; }
    // Creates text inside parent; errors name "myCode" beside the document
    // that asks. Null when it did not load or the gate refused.
    Q_INVOKABLE QObject *createCode(const QString &text, QQuickItem *parent);
    // Ends what createCode made once control is back in the event loop.
    Q_INVOKABLE void removeCode(QObject *object);

    // True when this build carries the interface's document.
    Q_INVOKABLE static bool hasInterface(bool simple);
    // The built-in interfaces ask in their own dialog before board code
    // runs: true while the connected board's code waits for that answer.
    Q_INVOKABLE bool boardCodeNeedsAnswer();
    Q_INVOKABLE void answerBoardCode(bool load, bool withoutAsking);

signals:
    void reloadFile(QString fileName);
    void reloadQml(QString str);
    void toggleFullscreen();
    void moveToOtherScreen();
    void moveToFirstScreen();
    void rotateScreen(double rot);

private:
    void purgeQmlCache();
    void makeEngine();
    // The built-in interfaces' gate, made once their connection object exists.
    BoardQmlGate *gate();

    QQmlApplicationEngine *mEngine = nullptr;
    BoardQmlGate *mGate = nullptr;
    bool mMainUi = false;
    Utility mUtility;
    QString mPendingFile;
    QString mLoaderFile;
};
