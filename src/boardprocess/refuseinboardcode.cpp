#include "refuseinboardcode.h"

#include "qmltrust.h"

#include <QtCore/QDebug>
#include <QtCore/QObject>
#include <QtQml/QQmlEngine>

bool refuseInBoardCode(QObject *object, const char *typeName)
{
    QQmlEngine *engine = qmlEngine(object);
    if (!QmlTrust::inBoardCodeProcess() || !engine) {
        return false;
    }
    const QString line = QStringLiteral("%1 cannot be made in board code.").arg(QLatin1String(typeName));
    qWarning().noquote() << line;
    // Ends the creation that asked for it; what was made goes at once.
    engine->throwError(line);
    object->deleteLater();
    return true;
}
