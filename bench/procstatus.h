#pragma once
// A figure of a process's status in kB ("VmHWM", "VmRSS"): this process's
// own, or the one with the id given; -1 when the kernel does not give it.

#include <QtCore/QByteArray>
#include <QtCore/QFile>

namespace benchstatus {

inline qint64 statusKb(const QByteArray &key, qint64 pid = 0)
{
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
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
