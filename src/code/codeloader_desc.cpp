#include "codeloader.h"

#include "apptexts.h"
#include "boardsession.h"
#include "compatcheck.h"
#include "regularfile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>
#include <QtCore/QtEndian>

namespace {

constexpr double kQmlRoom = 131072.0;
constexpr qint64 kEsp32Limit = 8388602;
constexpr qint64 kStm32Limit = 131066;

} // namespace

void CodeLoader::reportPackageSizes(const KelbPackage &pkg)
{
    if (!pkg.qmlFile.isEmpty()) {
        const qsizetype q = qmlCompress(pkg.qmlFile).size();
        qDebug().noquote() << QStringLiteral("Compressed QML size : %1 / %2 bytes (%3%)")
                                  .arg(q)
                                  .arg(qint64(kQmlRoom))
                                  .arg(double(q) * 100.0 / kQmlRoom, 0, 'f', 1);
    }
    if (!pkg.lispData.isEmpty()) {
        const qint64 n = pkg.lispData.size();
        qDebug().noquote() << QStringLiteral("Script data size    : %1 bytes (%2% of the ESP32 limit, %3% of the STM32 "
                                             "limit)")
                                  .arg(n)
                                  .arg(double(n) * 100.0 / double(kEsp32Limit), 0, 'f', 1)
                                  .arg(double(n) * 100.0 / double(kStm32Limit), 0, 'f', 1);
        if (n > kStm32Limit) {
            qDebug().noquote() << "  Too large for an STM32 target; ESP32 only.";
            if (n > kEsp32Limit) {
                qWarning().noquote() << "  Larger than any target accepts; this will not install.";
            }
        }
    }
}

bool CodeLoader::shouldShowPackage(KelbPackage pkg)
{
    mLastCompatReason.clear();
    if (!mKelb || !mKelb->isPortConnected()) {
        return true;
    }
    return shouldShowPackageFromRxpReuseEngine(pkg, mKelb->getLastFwRxParams());
}

bool CodeLoader::shouldShowPackageFromRxpReuseEngine(KelbPackage pkg, FW_RX_PARAMS rxp, bool *runOk)
{
    mLastCompatReason.clear();
    if (pkg.pkgDescQml.isEmpty()) {
        return true;
    }
    if (!mCompatCheck) {
        mCompatCheck = new CompatCheck(this);
    }
    const bool compatible = mCompatCheck->check(pkg.pkgDescQml, pkg.name, rxp, runOk);
    if (!compatible) {
        mLastCompatReason = mCompatCheck->lastReason();
    }
    return compatible;
}

bool CodeLoader::shouldShowPackageFromRxp(KelbPackage pkg, FW_RX_PARAMS rxp, bool *runOk)
{
    if (pkg.pkgDescQml.isEmpty()) {
        return true;
    }
    CompatCheck check;
    return check.check(pkg.pkgDescQml, pkg.name, rxp, runOk);
}
