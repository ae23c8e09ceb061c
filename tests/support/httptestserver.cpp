#include "httptestserver.h"

#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <memory>
#include <utility>

namespace {

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

}

HttpTestServer::HttpTestServer(QObject *parent)
    : QObject(parent)
    , mServer(new QTcpServer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &HttpTestServer::onNewConnection);
}

HttpTestServer::~HttpTestServer()
{
    for (const auto &socket : std::as_const(mSockets)) {
        if (socket) {
            socket->abort();
        }
    }
}

bool HttpTestServer::listen()
{
    return mServer->listen(QHostAddress::LocalHost, 0);
}

QUrl HttpTestServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(mServer->serverPort()).arg(path));
}

void HttpTestServer::setRoute(const QString &path, const Route &route)
{
    mRoutes.insert(path, route);
}

HttpTestServer::Route HttpTestServer::route(int status, const QByteArray &body)
{
    Route r;
    r.status = status;
    r.body = body;
    return r;
}

int HttpTestServer::requestCount(const QString &path) const
{
    return mCounts.value(path);
}

int HttpTestServer::requestCount(const QByteArray &method, const QString &path) const
{
    return mMethodCounts.value(QString::fromLatin1(method) + QLatin1Char(' ') + path);
}

int HttpTestServer::totalRequests() const
{
    int total = 0;
    for (int count : mCounts) {
        total += count;
    }
    return total;
}

void HttpTestServer::onNewConnection()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        socket->setParent(this);
        mSockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket]() { mPending.remove(socket); });
    }
}

void HttpTestServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = mPending[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return;
    }
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    buffer.clear();
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    answer(socket, requestLine.value(0), requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString());
}

void HttpTestServer::answer(QTcpSocket *socket, const QByteArray &method, const QString &path)
{
    mCounts[path]++;
    mMethodCounts[QString::fromLatin1(method) + QLatin1Char(' ') + path]++;

    Route route;
    if (mRoutes.contains(path)) {
        route = mRoutes.value(path);
    } else {
        route.status = 404;
        route.body = "not found";
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " " + reasonOf(route.status) + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    if (!route.location.isEmpty()) {
        head += "Location: " + route.location + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    // A HEAD answer carries the headers of the GET answer and no body.
    if (method == "HEAD") {
        socket->write(head);
        socket->disconnectFromHost();
        return;
    }

    switch (route.delivery) {
    case Delivery::AtOnce:
        socket->write(head + route.body);
        socket->disconnectFromHost();
        break;
    case Delivery::Stall:
        socket->write(head + route.body.left(route.stallAfter));
        break;
    case Delivery::Trickle: {
        socket->write(head);
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        const QByteArray body = route.body;
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body]() {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid(*sent, 1));
            (*sent)++;
        });
        timer->start(route.intervalMs);
        break;
    }
    }
}
