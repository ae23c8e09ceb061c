#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/QQmlEngine>

class QUrl;

// The QML engine that runs code from a board or a package. It holds no
// object of the program: what the code may reach is put into it as facades
// by whoever hosts it. It imports only the modules on one list (an import
// off the list fails, whether the code, a component it loads or a string it
// compiles asks), loads files only from the program's resources and Qt's own
// modules, reaches no network, hands no URL on to be opened, and keeps what
// it stores (settings, local storage) in the folder given to it. JavaScript
// that runs too long without returning is interrupted (interrupted()).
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
    // Whether any board engine exists now.
    static bool anyExists();
    // The board engine whose JavaScript runs on this thread now, or null.
    static BoardCodeEngine *running();
    // The modules board code may import, and whether uri is one of them.
    static const QStringList &allowedModules();
    static bool moduleAllowed(const QString &uri);
    // How long JavaScript may run without returning before it is cut.
    static void setRunLimitMs(int ms);
    static int runLimitMs();
    // How much of the JavaScript heap the code may hold; past it, it is cut
    // as code that runs too long is.
    static void setMemoryLimitBytes(qint64 bytes);
    static qint64 memoryLimitBytes();
    // What the engine's JavaScript heap holds now (0 where it cannot be read).
    qint64 memoryUsed() const;
    // Why the code was cut: it ran too long, or held too much.
    enum class Stop {
        None,
        TooLong,
        TooMuchMemory
    };
    Stop stopReason() const { return mStop; }

    // Tells whether the private layout this build reads to see that the
    // engine runs was measured on the Qt it runs on; when not, running()
    // answers for every board engine that exists.
    static bool readerMeasured();

signals:
    // The code ran past the run limit and was stopped; the host unloads it.
    void interrupted();

private:
    friend class BoardCodeWatchdog;
    void checkInterrupted();

    QString mFolder;
    bool mToldInterrupted = false;
    Stop mStop = Stop::None;
};
