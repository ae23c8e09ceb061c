/*
 * Loads the Bluetooth library on the first request and builds a backend through the entry it
 * exports, keeping the outcome in function statics for later requests.
 */
#include "blelibrary.h"

#include "programlibrary.h"

#include <QtCore/QLibrary>
#include <QtCore/QString>

BleBackend *makeBleBackend(QObject *parent, QString *why)
{
    static BleLibraryEntry entry = nullptr;
    static QString failure;
    // After the first call either entry or failure is set, so a failed load is not tried again and
    // later callers get the same text.
    if (!entry && failure.isEmpty()) {
        QString reason;
        QLibrary *library
            = loadProgramLibrary(QString::fromLatin1(kBleLibraryFile), kBleLibraryBuildEntry, false, &reason);
        entry = library ? reinterpret_cast<BleLibraryEntry>(library->resolve(kBleLibraryEntry)) : nullptr;
        if (!entry) {
            failure = QStringLiteral("Bluetooth is not available: %1")
                          .arg(library ? QStringLiteral("%1 has no %2")
                                             .arg(library->fileName(), QString::fromLatin1(kBleLibraryEntry))
                                       : reason);
        }
    }
    if (!entry) {
        *why = failure;
        return nullptr;
    }
    return entry(parent);
}
