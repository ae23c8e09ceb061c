#include "virtualkelb.h"

#include "commands.h"
#include "packet.h"

#include <QtCore/QStringList>

namespace {

// The store lives in memory and its keys never reach the host file system;
// still, a path that steps up or sideways (".", "..", a backslash) names
// nothing in it and is refused, so every key stays a plain path below the
// store's root "/".
bool isStorePath(const QString &path)
{
    if (path.contains(QLatin1Char('\\'))) {
        return false;
    }
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

struct ListEntry
{
    bool isDir = false;
    qint64 size = 0;
};

} // namespace

bool VirtualKelb::answerFiles(int id, KByteArray &vb, KByteArray &reply)
{
    switch (id) {
    case COMM_FILE_LIST: {
        QString path = vb.popFrontString();
        const QString from = vb.popFrontString();
        if (!path.endsWith(QLatin1Char('/'))) {
            path.append(QLatin1Char('/'));
        }

        QMap<QString, ListEntry> entries;
        if (isStorePath(path)) {
            for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
                if (!it.key().startsWith(path)) {
                    continue;
                }
                const QString rest = it.key().mid(path.size());
                const qsizetype slash = rest.indexOf(QLatin1Char('/'));
                if (slash < 0) {
                    ListEntry &e = entries[rest];
                    e.size = it.value().size();
                } else {
                    ListEntry &e = entries[rest.left(slash)];
                    e.isDir = true;
                    e.size++;
                }
            }
        }

        // Whatever does not fit into one packet is left for a later page,
        // asked for from the last name sent: a reply over the packet limit
        // would never arrive.
        bool more = false;
        KByteArray body;
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            if (!from.isEmpty() && it.key() <= from) {
                continue;
            }
            KByteArray item;
            item.appendUint8(it->isDir ? 1 : 0);
            item.appendInt32(qint32(it->size));
            item.appendString(it.key());
            if (reply.size() + 1 + body.size() + item.size() > Packet::kMaxPacketLen) {
                more = true;
                break;
            }
            body.append(item);
        }
        reply.appendUint8(more ? 1 : 0);
        reply.append(body);
        return true;
    }
    case COMM_FILE_READ: {
        const QString path = vb.popFrontString();
        const qint32 offset = vb.popFrontInt32();
        const QByteArray content = isStorePath(path) ? files.value(path) : QByteArray();
        reply.appendInt32(offset);
        reply.appendInt32(qint32(content.size()));
        if (offset >= 0 && offset < content.size()) {
            reply.append(content.mid(offset, kFileReadChunk));
        }
        return true;
    }
    case COMM_FILE_WRITE: {
        const QString path = vb.popFrontString();
        const qint32 offset = vb.popFrontInt32();
        const qint32 size = vb.popFrontInt32();
        reply.appendInt32(offset);

        if (path.isEmpty() || !isStorePath(path)) {
            reply.appendUint8(0);
            return true;
        }

        QByteArray &entry = files[path];
        bool ok = true;
        if (offset == 0) {
            // The size comes from the request: it is held against the store's
            // limits before a byte is allocated.
            qint64 others = 0;
            for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
                if (it.key() != path) {
                    others += it.value().size();
                }
            }
            if (size < 0 || size > kFileMax || others + size > kFileStoreMax) {
                ok = false;
            } else {
                entry = QByteArray(size, '\0');
            }
        }
        if (ok) {
            ok = offset >= 0 && qint64(offset) + vb.size() <= entry.size();
        }
        if (ok) {
            entry.replace(offset, vb.size(), vb);
        }

        reply.appendUint8(ok ? 1 : 0);
        return true;
    }
    case COMM_FILE_MKDIR:
        // Folders exist as the prefixes of the stored paths.
        reply.appendUint8(1);
        return true;
    case COMM_FILE_REMOVE: {
        const QString path = vb.popFrontString();
        bool removed = false;
        if (!path.isEmpty() && isStorePath(path)) {
            const QString below = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
            for (auto it = files.begin(); it != files.end();) {
                if (it.key() == path || it.key().startsWith(below)) {
                    it = files.erase(it);
                    removed = true;
                } else {
                    ++it;
                }
            }
        }
        reply.appendUint8(removed ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
}
