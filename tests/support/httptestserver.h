#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the OS) for tests of
// downloads and posts, in plain HTTP or over TLS. Each path is scripted with
// a status, a body and a way of sending it: all at once, one byte per
// interval, a first part and then silence with the connection left open, or
// no answer at all, an answer held until released, or a dropped
// connection. Unscripted paths answer 404. Every request is counted per
// path and recorded with its headers and body; connections close after one
// answer.
class HttpTestServer : public QObject
{
    Q_OBJECT

public:
    enum class Delivery {
        AtOnce,
        Trickle, // one byte of the body every intervalMs
        Stall,   // headers and the first stallAfter body bytes, then nothing
        Silent,  // the request is read and never answered
        Held,    // answered in full once releaseHeld() is called
        Drop,    // the connection is cut once the request is read
    };

    struct Route
    {
        int status = 200;
        QByteArray body;
        QByteArray location; // Location header, for redirects
        Delivery delivery = Delivery::AtOnce;
        int intervalMs = 0;
        int stallAfter = 0;
        // Further response headers, sent as given.
        QList<QPair<QByteArray, QByteArray>> headers;
        // Without a length the body ends where the connection does, so a
        // client cannot know the total.
        bool sendLength = true;
    };

    struct Request
    {
        QByteArray method;
        QString path;
        QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    explicit HttpTestServer(QObject *parent = nullptr);
    ~HttpTestServer() override;

    bool listen();
    // Serves HTTPS with the certificate and key of tls.
    bool listenTls(const QSslConfiguration &tls);
    // "http://127.0.0.1:port/path", or https once listening with TLS.
    QUrl url(const QString &path) const;
    quint16 port() const;

    void setRoute(const QString &path, const Route &route);
    // A route answering status with body at once.
    static Route route(int status, const QByteArray &body);
    int requestCount(const QString &path) const;
    // Requests of one method ("GET", "HEAD", ...) for path.
    int requestCount(const QByteArray &method, const QString &path) const;
    int totalRequests() const;
    // Answers every request held so far; returns how many.
    int releaseHeld();
    int heldCount() const;
    // Every request read so far, in arrival order.
    QList<Request> requests() const { return mRequests; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &method, const QString &path);

    QTcpServer *mServer;
    bool mTls = false;
    QList<Request> mRequests;
    QHash<QString, Route> mRoutes;
    QHash<QString, int> mCounts;
    QHash<QString, int> mMethodCounts;
    QHash<QTcpSocket *, QByteArray> mPending;
    QList<QPointer<QTcpSocket>> mSockets;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> mHeld;
};
