#pragma once

#include "datatypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

class QQmlEngine;

// Runs a package description's isCompatible function in a QML engine kept
// apart from the program: only Qt's own QML modules import, every network
// request is refused and a run that takes longer than kLimitMs is stopped.
// The description is downloaded code that runs whenever a list is shown.
class CompatCheck : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLimitMs = 2000;

    explicit CompatCheck(QObject *parent = nullptr);
    ~CompatCheck() override;

    // Whether the description offers itself to rxp; true when it cannot
    // tell. runOk, when given and the function was reached, says whether it
    // answered; an import outside Qt's own modules, a run stopped at the
    // limit or no answer count as not reached or not answered.
    bool check(const QString &descQml, const QString &pkgName, const FW_RX_PARAMS &rxp, bool *runOk);

    // Whether every import of qml names one of Qt's own modules.
    static bool importsAllowed(const QString &qml);

private:
    QQmlEngine *mEngine;
};
