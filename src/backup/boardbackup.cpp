#include "boardbackup.h"

#include <QtCore/QObject>

QByteArray readBoardCodeForBackup(KelbInterface *kelb, bool *ok)
{
    Q_UNUSED(kelb)
    if (ok) {
        *ok = false;
    }
    return QByteArray();
}

bool readBoardEeprom(KelbInterface *kelb, QMap<int, qint32> *values)
{
    Q_UNUSED(kelb)
    Q_UNUSED(values)
    return false;
}

bool restoreUpdateBackup(KelbInterface *kelb, const QByteArray &script, const QMap<int, qint32> *settings,
                         QString *report)
{
    Q_UNUSED(kelb)
    Q_UNUSED(script)
    Q_UNUSED(settings)
    if (report) {
        *report = QObject::tr("Putting a script back is not available in this build.");
    }
    return false;
}
