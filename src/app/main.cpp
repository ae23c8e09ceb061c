#include "utility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QStringList>

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool"));

    QStringList args;
    for (int i = 1; i < argc; i++) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }

    if (args.contains(QStringLiteral("--version"))) {
        qDebug() << Utility::versionText();
        return 0;
    }

    qWarning().noquote() << "Only --version is available in this build.";
    return 1;
}
