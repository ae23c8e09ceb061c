/*
 * Writes the given files and a qrc list into a fresh folder, runs rcc on the list and moves the
 * result to the wanted path, ending the program at a failed step.
 */
#include "rccbundle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QUuid>

QString RccBundle::build(const QString &workDir, const Files &files, const QString &out)
{
    // The random name keeps repeated builds in one workDir apart.
    const QString root = QDir(workDir).filePath(QStringLiteral("bundle-") + QUuid::createUuid().toString(QUuid::Id128));
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">\n");
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size()) {
            qFatal("cannot write bundle file %s", qPrintable(path));
        }
        // rcc looks up relative names from the qrc's own folder, so the key serves as both file
        // path and resource path. Escaping keeps a name with & or < valid XML.
        qrc += QStringLiteral("<file>%1</file>\n").arg(it.key().toHtmlEscaped());
    }
    qrc += QStringLiteral("</qresource></RCC>\n");
    QFile q(root + QStringLiteral("/bundle.qrc"));
    if (!q.open(QIODevice::WriteOnly)) {
        qFatal("cannot write qrc");
    }
    q.write(qrc.toUtf8());
    // Closed before rcc starts, so that it reads the whole list.
    q.close();

    const QString built = root + QStringLiteral(".rcc");
    QProcess rcc;
    rcc.start(QStringLiteral(FW_RCC_PATH), {QStringLiteral("-binary"), QStringLiteral("-o"), built, q.fileName()});
    if (!rcc.waitForFinished(60000) || rcc.exitStatus() != QProcess::NormalExit || rcc.exitCode() != 0) {
        qFatal("rcc failed: %s", rcc.readAllStandardError().constData());
    }
    if (built != out) {
        // QFile::rename does not overwrite, so an existing file must go first.
        QFile::remove(out);
        if (!QFile::rename(built, out)) {
            qFatal("cannot move the bundle into place");
        }
    }
    return out;
}
