#include "fileutil.h"

#include "atomicfile.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>

QByteArray FileUtil::readAllFromFile(QString filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

bool FileUtil::writeFileAtomic(const QString &path, const QByteArray &data, QString *error)
{
    AtomicFile file(path);
    if (file.open()) {
        // A failed write is reported by the commit, which then keeps the old file.
        file.write(data);
        if (file.commit()) {
            return true;
        }
    }
    const QString message = QStringLiteral("%1: %2").arg(file.errorString(), file.reason());
    if (error) {
        *error = message;
    } else {
        qWarning().noquote() << message;
    }
    return false;
}
