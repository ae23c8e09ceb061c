#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

// A byte link of a camera feed to its camera board, kept apart from the
// tool's controller connection. One link serves one connection attempt.
class CameraLink : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts connecting; the outcome comes as opened or closed, never from
    // within this call.
    virtual void open() = 0;
    // Goes down on the tool's initiative; no closed follows.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Sends when open; drops the bytes otherwise.
    virtual void send(const QByteArray &bytes) = 0;

signals:
    void opened();
    void closed(const QString &why);
    void received(const QByteArray &bytes);
};
