/*
 * Builds a package file from a QML description, then asks the resulting package's board filter
 * about the test entries and prints the answers. Each entry is split at its colons and turned into
 * a board record, which goes to the filter with the package the loader filled in. An incompatible
 * answer is a result, not a failure, so the exit code stays 0.
 */
#include "pkgdesctool.h"

#include "codeloader.h"
#include "datatypes.h"

#include <QtCore/QDebug>
#include <QtGui/QGuiApplication>

namespace {

// Needs at least two parts, which the caller checks. "KELB BMS:410" gives HW_TYPE_KELB_BMS,
// hardware name 410 and an empty firmware name; an unlisted type word counts as a custom module.
FW_RX_PARAMS testRecord(const QStringList &parts)
{
    FW_RX_PARAMS rxp;
    const QString type = parts.at(0).toLower();
    rxp.hwType = type == QStringLiteral("kelb") ? HW_TYPE_KELB
        : type == QStringLiteral("kelb bms")    ? HW_TYPE_KELB_BMS
                                                : HW_TYPE_CUSTOM_MODULE;
    rxp.hw = parts.at(1);
    rxp.fwName = parts.size() > 2 ? parts.at(2) : QString();
    return rxp;
}

} // namespace

int runBuildPkgFromDescTool(int &argc, char **argv, const QString &descPath, const QStringList &tests, bool reduce)
{
    // The description's root is a Quick item, which needs a GUI application;
    // no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Has to be set before the application object is built, which reads it; a platform chosen
        // by the user is kept.
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    QGuiApplication app(argc, argv);
    CodeLoader loader;
    KelbPackage pkg;
    if (!loader.createPackageFromDescription(descPath, &pkg, reduce)) {
        qWarning().noquote() << "Could not save package.";
        return 1;
    }
    if (!tests.isEmpty()) {
        qDebug().noquote() << "== Running isCompatible with testPkgDesc tests ==";
    }
    for (const QString &entry : tests) {
        // Empty parts are kept, so "kelb:" has two parts and tests an empty hardware name.
        const QStringList parts = entry.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (parts.size() < 2) {
            qWarning().noquote() << "Invalid package test" << entry;
            continue;
        }
        const FW_RX_PARAMS rxp = testRecord(parts);
        bool runOk = false;
        const bool result = CodeLoader::shouldShowPackageFromRxp(pkg, rxp, &runOk);
        // Without runOk the result is no verdict, so the run stops here.
        if (!runOk) {
            return 1;
        }
        // The values in quotes: an empty name is one of the cases tried.
        qDebug().noquote() << QStringLiteral("\"%1\" => HW Type: \"%2\" HW Name: \"%3\" FW Name: \"%4\" "
                                             "isCompatible() => %5")
                                  .arg(entry, rxp.hwTypeStr(), rxp.hw, rxp.fwName,
                                       result ? QStringLiteral("true") : QStringLiteral("false"));
    }
    return 0;
}
