#pragma once
// A figure of this process's own status in kB ("VmHWM", "VmRSS"), -1 when
// the kernel does not give it.

#include <QtCore/QByteArray>
#include <QtCore/QFile>

namespace benchstatus {

inline qint64 statusKb(const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key + ':')) {
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

}
