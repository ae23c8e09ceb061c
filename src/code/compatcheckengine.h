#pragma once

#include "compatcheckworker.h"
#include "datatypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QQmlAbstractUrlInterceptor;
class QQmlEngine;
class QQmlNetworkAccessManagerFactory;

// Runs a package description's isCompatible function in a QML engine of its
// own: only the modules CompatCheckWorker allows import, no file outside
// them is opened, every network request is refused, and code that runs
// longer than the request's limit is interrupted. A description that tries
// any of these counts as not compatible, with the reason. It lives in the
// check process (CompatCheckWorker), never in the program itself.
class CompatCheckEngine : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLimitMs = 2000;

    explicit CompatCheckEngine(QObject *parent = nullptr);
    ~CompatCheckEngine() override;

    // Whether the description offers itself to rxp; compatible when it
    // cannot tell. runOk says whether the function answered: false for a
    // refused import, a run stopped at the limit or no answer, and left unset
    // where there was nothing to run (no description, not an item).
    CompatCheckWorker::Answer check(const QString &descQml, const QString &pkgName, const FW_RX_PARAMS &rxp,
                                    int limitMs = kLimitMs);

    // What a refusal of the engine's walls records for the running check.
    class Refusals;

private:
    // The engine with everything that makes it fit for outside code, in
    // one place.
    QQmlEngine *makeEngine();

    std::unique_ptr<Refusals> mRefusals;
    std::unique_ptr<QQmlNetworkAccessManagerFactory> mNetwork;
    std::unique_ptr<QQmlAbstractUrlInterceptor> mInterceptor;
    QQmlEngine *mEngine;
};
