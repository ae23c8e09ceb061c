#pragma once

#include "boardqmlgate.h"
#include "boardsession.h"
#include "testsession.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtQuick/QQuickWindow>

#include <memory>

#include <sys/socket.h>

// A board's code shown in a window of its own, behind a consent given by
// option, with the reports its code makes the session raise.
struct BoardCodeHostRig
{
    std::unique_ptr<BoardSession> session = testsession::make({true, false});
    std::unique_ptr<BoardQmlGate> gate;
    QQuickWindow window;
    QStringList statuses;

    explicit BoardCodeHostRig(int width = 240, int height = 240)
    {
        gate = std::make_unique<BoardQmlGate>(testsession::kelbOf(session.get()));
        gate->grantByOption();
        window.resize(width, height);
        window.show();
        QObject::connect(session.get(), &BoardSession::statusMessage,
                         [this](const QString &msg, bool) { statuses << msg; });
    }
    bool said(const QString &text) const { return statuses.contains(text); }
};

// What a stand-in for the board's code process writes on its channel.
namespace boardcodewire {

// One message: its length (four bytes, little endian, on the machines the
// suites run on), its kind and what it carries.
inline QByteArray frame(quint8 kind, const QByteArray &payload)
{
    QByteArray out;
    const quint32 len = quint32(payload.size() + 1);
    out.append(reinterpret_cast<const char *>(&len), 4);
    out.append(char(kind));
    out.append(payload);
    return out;
}

// All of bytes, or false once the other side is gone.
inline bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace boardcodewire
