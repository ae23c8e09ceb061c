#pragma once

#include "datatypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

class QQmlEngine;

// Runs a package description's isCompatible function in a QML engine of its
// own: only Qt's own QML modules import, every network request is refused and
// a run that takes longer than kLimitMs is interrupted. It lives in the check
// process (CompatCheckWorker), never in the program itself.
class CompatCheckEngine : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLimitMs = 2000;

    explicit CompatCheckEngine(QObject *parent = nullptr);
    ~CompatCheckEngine() override;

    // Whether the description offers itself to rxp; true when it cannot
    // tell. runOk says whether the function answered: false for an import
    // outside Qt's own modules, a run stopped at the limit or no answer, and
    // left unset where there was nothing to run (no description, not an item).
    bool check(const QString &descQml, const QString &pkgName, const FW_RX_PARAMS &rxp, std::optional<bool> &runOk);

private:
    QQmlEngine *mEngine;
};
