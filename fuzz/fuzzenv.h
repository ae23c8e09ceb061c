#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <cstdint>
#include <cstdlib>

// The process set-up every fuzz target shares: one application object, every
// folder Qt or the program may write to (home, configuration, data, cache,
// temporary files) inside one fresh temporary folder that goes away at exit,
// and Qt's messages silenced, since a parser that refuses bad input warns on
// nearly every run.
namespace fuzzenv {

inline QTemporaryDir *&rootDir()
{
    static QTemporaryDir *dir = nullptr;
    return dir;
}

inline void quietMessages(QtMsgType, const QMessageLogContext &, const QString &)
{
    // A fatal message still aborts after the handler returns.
}

inline void removeRoot()
{
    delete rootDir();
    rootDir() = nullptr;
}

// Call first in LLVMFuzzerInitialize; returns the private folder.
inline QString init(int *argc, char ***argv)
{
    const QByteArray base = qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR");
    rootDir() = new QTemporaryDir(QString::fromLocal8Bit(base) + QStringLiteral("/fernwick-fuzz-XXXXXX"));
    if (!rootDir()->isValid()) {
        std::abort();
    }
    std::atexit(removeRoot);

    const QByteArray root = QFile::encodeName(rootDir()->path());
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR", "TMPDIR"}) {
        qputenv(name, root);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");

    qInstallMessageHandler(quietMessages);
    new QCoreApplication(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Fuzz"));
    QStandardPaths::setTestModeEnabled(true);
    return rootDir()->path();
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Writes a whole file; a target that cannot write its own folder is broken.
inline void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        std::abort();
    }
}

// Cuts data into parts at every occurrence of separator.
inline QList<QByteArray> splitAt(const QByteArray &data, const QByteArray &separator)
{
    QList<QByteArray> parts;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = data.indexOf(separator, from);
        if (at < 0) {
            parts.append(data.mid(from));
            return parts;
        }
        parts.append(data.mid(from, at - from));
        from = at + separator.size();
    }
}

}
