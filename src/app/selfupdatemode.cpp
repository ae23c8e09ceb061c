/*
 * Runs a self-update as a blocking sequence: check that this program file can be replaced, choose
 * the channel, ask it for a newer build, then install that build. The two asynchronous steps are
 * turned into plain calls by waiting for their finished signals, whose values are copied into
 * locals. Each stage that fails has its own exit code, while being up to date counts as success.
 */
#include "selfupdatemode.h"

#include "hosthooks.h"
#include "selfupdate.h"
#include "signalwait.h"
#include "updatecheck.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QSettings>

namespace {

// A POSIX shell sees the low eight bits of these: 190, 189 and 188.
constexpr int kExitCannotUpdate = -66;
constexpr int kExitNoChannel = -67;
constexpr int kExitNotUpdated = -68;
// Long enough for a slow download; the network stall limit ends a dead one.
constexpr int kWaitForeverMs = 24 * 60 * 60 * 1000;

} // namespace

int runSelfUpdateWith(SelfUpdate &update, const QString &channelArg)
{
    if (!update.canUpdate()) {
        if (!update.hasPublicKey()) {
            qCritical().noquote() << "This build cannot update itself: it was built without a release-signing key "
                                     "(configure with -DFW_RELEASE_KEY_PEM=<public key file>); get a new build from "
                                     "the releases page.";
        } else if (update.exePath().isEmpty()) {
            qCritical().noquote() << "This build cannot update itself: it is not an AppImage or a Windows .exe.";
        } else {
            qCritical().noquote() << QStringLiteral("This build cannot update itself (%1).").arg(update.exePath());
        }
        return kExitCannotUpdate;
    }

    QString channel = channelArg;
    // A channel given on the command line is used as it stands. The saved setting is narrowed to
    // two values: anything but "edge" becomes "stable".
    if (channel.isEmpty()) {
        channel = QSettings().value(QStringLiteral("updateChannel"), QStringLiteral("stable")).toString()
                == QLatin1String("edge")
            ? QStringLiteral("edge")
            : QStringLiteral("stable");
    }

    UpdateCheck check;
    bool ok = false;
    bool newer = false;
    QString release;
    QString releaseChannel;
    QString error;
    // Connected before the request starts, so that even an immediate answer is stored.
    QObject::connect(&check, &UpdateCheck::finished, &check,
                     [&](bool rOk, bool rNewer, QString rRelease, QString rChannel, QString rError) {
                         ok = rOk;
                         newer = rNewer;
                         release = rRelease;
                         releaseChannel = rChannel;
                         error = rError;
                     });
    // The request is started from inside the wait. If no answer comes, ok keeps its false and the
    // run ends as a channel failure.
    SignalWait::wait(&check, &UpdateCheck::finished, kWaitForeverMs, [&]() { check.check(channel); });
    if (!ok) {
        qCritical().noquote() << "Could not ask the" << channel << "channel:" << error;
        return kExitNoChannel;
    }
    if (!newer) {
        qDebug().noquote() << "Up to date with" << channel << QStringLiteral("(") + release + QStringLiteral(")");
        return 0;
    }

    qDebug().noquote() << "Updating" << update.exePath() << "to" << release;
    bool updated = false;
    // This text stands if the wait ends without the finished signal.
    QString updateError = QStringLiteral("the update did not end");
    QObject::connect(&update, &SelfUpdate::finished, &update, [&](bool rOk, QString rError) {
        updated = rOk;
        updateError = rError;
    });
    // The release and channel are those the check reported, not the channel asked for.
    SignalWait::wait(&update, &SelfUpdate::finished, kWaitForeverMs, [&]() { update.start(release, releaseChannel); });
    if (!updated) {
        qCritical().noquote() << "Not updated:" << updateError;
        return kExitNotUpdated;
    }
    qDebug().noquote() << "Updated to" << release + QStringLiteral("; it runs from the next start.");
    return 0;
}

int runSelfUpdateMode(int &argc, char **argv, const QString &channelArg)
{
    QCoreApplication app(argc, argv);
    // No connection object exists in this mode, hence the null.
    installHostHooks(nullptr);
    SelfUpdate update;
    return runSelfUpdateWith(update, channelArg);
}
