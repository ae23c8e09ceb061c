/*
 * Accepts connections on loopback, collects one request per connection and replies as the route
 * for its path says. onNewConnection() wires each socket to onReadyRead(), which gathers bytes in
 * mPending until head and body are complete, records the request and passes it to answer(). That
 * counts the request and either finishes the reply or leaves the socket to a timer, to
 * releaseHeld() or to silence. Call listen() or listenTls() before url() or port(), as both read
 * the live server's port. The work is driven by signals, so an event loop has to turn.
 */
#include "httptestserver.h"

#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslServer>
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
    case 307:
        return "Temporary Redirect";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 304:
        return "Not Modified";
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
    // Sockets delete themselves after disconnecting, so mSockets holds guarded pointers that may
    // be null by now. abort() cuts the rest, such as stalled or silent ones, without waiting for
    // unsent bytes.
    for (const auto &socket : std::as_const(mSockets)) {
        if (socket) {
            socket->abort();
        }
    }
}

QByteArray HttpTestServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        // onReadyRead() stores names in lower case, so only the argument needs folding. With
        // duplicates the first value wins; a header with an empty value looks like a missing one
        // here, which hasHeader() can tell apart.
        if (h.first == name.toLower()) {
            return h.second;
        }
    }
    return QByteArray();
}

bool HttpTestServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first == name.toLower()) {
            return true;
        }
    }
    return false;
}

bool HttpTestServer::listen()
{
    return mServer->listen(QHostAddress::LocalHost, 0);
}

bool HttpTestServer::listenTls(const QSslConfiguration &tls)
{
    delete mServer;
    auto *server = new QSslServer(this);
    server->setSslConfiguration(tls);
    mServer = server;
    mTls = true;
    // A connection is handed over once its handshake is done.
    connect(mServer, &QTcpServer::pendingConnectionAvailable, this, &HttpTestServer::onNewConnection);
    return mServer->listen(QHostAddress::LocalHost, 0);
}

QUrl HttpTestServer::url(const QString &path) const
{
    // path has to bring its own leading slash, since nothing is put between it and the port.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(mTls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(mServer->serverPort())
                    .arg(path));
}

quint16 HttpTestServer::port() const
{
    return mServer->serverPort();
}

void HttpTestServer::setRoute(const QString &path, const Route &route)
{
    // The key is compared with the request target as received, query included: a route for "/a"
    // does not answer "/a?x=1".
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

int HttpTestServer::releaseHeld()
{
    // The list is emptied before writing, so heldCount() drops to 0 even when some clients have
    // left; those are skipped and not counted in the result.
    const auto held = std::exchange(mHeld, {});
    int released = 0;
    for (const auto &entry : held) {
        if (entry.first) {
            entry.first->write(entry.second);
            entry.first->disconnectFromHost();
            released++;
        }
    }
    return released;
}

int HttpTestServer::heldCount() const
{
    return int(mHeld.size());
}

void HttpTestServer::onNewConnection()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        // Taken from the server, so that the socket's lifetime no longer hangs on mServer.
        socket->setParent(this);
        mSockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Without this a later socket at the same address would start with the leftover bytes of
        // this one.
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
    Request request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
    // Stays 0 without a Content-Length header, and the request then ends at the blank line. With
    // headEnd 40 and a length of 5, the body starts at 44 and 49 bytes are needed.
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); i++) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name == "content-length") {
            contentLength = value.toLongLong();
        }
    }
    // The body comes whole before the answer.
    if (buffer.size() < headEnd + 4 + contentLength) {
        return;
    }
    request.body = buffer.mid(headEnd + 4, contentLength);
    buffer.clear();
    // One request per connection: later bytes must not start a second answer on this socket.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    mRequests.append(request);
    answer(socket, request.method, request.path);
}

void HttpTestServer::answer(QTcpSocket *socket, const QByteArray &method, const QString &path)
{
    // Counted before the route is looked up, so 404, silent and dropped requests count too.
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
    // The full body size even for Stall: with 10 bytes and stallAfter 3 the client is told 10 and
    // gets 3.
    if (route.sendLength) {
        head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    }
    if (!route.location.isEmpty()) {
        head += "Location: " + route.location + "\r\n";
    }
    for (const auto &h : std::as_const(route.headers)) {
        head += h.first + ": " + h.second + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    // A HEAD answer carries the headers of the GET answer and no body.
    if (method == "HEAD") {
        socket->write(head);
        socket->disconnectFromHost();
        return;
    }

    switch (route.delivery) {
    case Delivery::Silent:
        break;
    case Delivery::Held:
        mHeld.append({QPointer<QTcpSocket>(socket), head + route.body});
        break;
    case Delivery::Drop:
        socket->abort();
        break;
    case Delivery::AtOnce:
        socket->write(head + route.body);
        socket->disconnectFromHost();
        break;
    case Delivery::Stall:
        socket->write(head + route.body.left(route.stallAfter));
        break;
    case Delivery::Trickle: {
        socket->write(head);
        // The socket owns the timer, so a client that leaves early ends the trickle. Closing takes
        // a tick of its own: a 3-byte body needs four ticks, an empty one a single tick.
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
