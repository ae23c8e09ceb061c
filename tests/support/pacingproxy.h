#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QTcpServer>

#include <functional>

class QSocketNotifier;
class QTcpSocket;

// Loopback TCP between the tool and a board that carries the bytes of both
// directions at a weak radio link's rate, in pieces of 20 bytes (what a BLE
// write holds), as the link users have at its weakest would.
//
//     PacingProxy proxy(peer.tcpPort(), 250);
//     QVERIFY(proxy.listen());
//     ... "--kelbTcp", proxy.address() ...
class PacingProxy : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPieceBytes = 20;

    PacingProxy(quint16 boardPort, int bytesPerSecond, QObject *parent = nullptr);
    ~PacingProxy() override;

    bool listen() { return mServer.listen(QHostAddress::LocalHost, 0); }
    // The tool's end as a pseudo-terminal instead, opened as its serial
    // port by the path ptyName() gives:
    //     QVERIFY(proxy.openPty());
    //     ... "--kelbPort", proxy.ptyName() ...
    bool openPty();
    QString ptyName() const { return mPtyName; }
    // The board's side stops for ms once afterBytes more of it have reached
    // the tool: a reply that pauses inside its frame.
    void stallToTool(int afterBytes, int ms);
    // Closes the tool's side of every connection: a link that drops.
    void cut();
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(mServer.serverPort()); }
    quint16 port() const { return mServer.serverPort(); }

private:
    void onConnection();

    QTcpServer mServer;
    quint16 mBoardPort;
    int mBytesPerSecond;
    QList<std::function<void(int, int)>> mStalls;
    QList<QPointer<QTcpSocket>> mTools;
    int mPtyMaster = -1;
    int mPtySlave = -1;
    QString mPtyName;
    QSocketNotifier *mPtyRead = nullptr;
};
