#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QTcpServer;
class QTcpSocket;
class QTimer;

// One board logged in to the hub, with the tool attached to it if any.
struct HubConn
{
    QString password;
    QPointer<QTcpSocket> board;
    QPointer<QTcpSocket> tool;
    bool leaving = false;
};

// The plain TCP hub: boards log in with a UUID and a password, tools attach
// to them with the same pair, and the hub then copies bytes both ways without
// looking at them. Login lines are read as they arrive (no nested event
// loop), at most 256 bytes each, within a cap on connections.
class TcpHub : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLoginTimeoutMs = 5000;
    static constexpr int kMaxLoginLine = 256;
    static constexpr int kMaxConnections = 2048;
    static constexpr int kMaxPendingPerAddress = 32;
    // Bytes held per socket while the other end cannot take them; beyond
    // that the sender is held back by TCP itself.
    static constexpr qint64 kSocketBuffer = 256 * 1024;

    explicit TcpHub(QObject *parent = nullptr);
    ~TcpHub() override;

    Q_INVOKABLE bool start(int port);
    Q_INVOKABLE static bool ping(QString server, int port, QString uuid);

    int connectionCount() const { return mConnections; }

private slots:
    void newTcpHubConnection();

private:
    struct PendingLogin
    {
        QByteArray line;
        QTimer *timer = nullptr;
        QString address;
    };

    void readLogin(QTcpSocket *socket);
    void handleLogin(QTcpSocket *socket, const QByteArray &line);
    void loginBoard(QTcpSocket *socket, const QString &uuid, const QString &password);
    void loginTool(QTcpSocket *socket, const QString &uuid, const QString &password);
    void boardLeft(HubConn *conn, const QString &uuid);
    void forward(QTcpSocket *from, QTcpSocket *to);
    void refuse(QTcpSocket *socket);
    void endPending(QTcpSocket *socket);
    void track(QTcpSocket *socket);

    QTcpServer *mServer;
    QHash<QString, HubConn *> mBoards;
    QHash<QTcpSocket *, PendingLogin> mPending;
    QHash<QString, int> mPendingPerAddress;
    int mConnections = 0;
};
