/*
 * Prints this installation's friend ID, accepts an invite, or does both in one pass, with the
 * outcome in the exit code. KelbInterface does the work through direct calls, and its dialog
 * messages go to the console as warnings.
 */
#include "hubtools.h"

#include "hosthooks.h"
#include "kelbinterface.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

#include <memory>

int runHubToolsProcess(int &argc, char **argv, const CliOptions &opts)
{
    QCoreApplication app(argc, argv);
    auto kelb = std::make_unique<KelbInterface>();
    installHostHooks(kelb.get());
    QObject::connect(kelb.get(), &KelbInterface::messageDialog, kelb.get(),
                     [](const QString &, const QString &msg, bool, bool) { qWarning().noquote() << msg; });
    int code = 0;
    if (opts.hubFriendId) {
        const QString id = kelb->hubFriendId();
        if (id.isEmpty()) {
            code = kExitNoFriendId;
        } else {
            qDebug().noquote() << id;
            qDebug().noquote() << "check code:" << kelb->hubIdentityCheckCode();
        }
    }
    // This runs even when the friend ID was empty; a refused invite then replaces that exit code.
    if (!opts.hubAcceptInvite.isEmpty()) {
        // The preview comes first because its name, host and check code fill the success message.
        const QVariantMap preview = kelb->hubPreviewInvite(opts.hubAcceptInvite);
        if (preview.isEmpty()) {
            code = kExitInviteRefused;
        } else if (!kelb->hubAcceptInvite(opts.hubAcceptInvite, QString())) {
            code = kExitInviteRefused;
        } else {
            qDebug().noquote() << "Accepted an invite to" << preview.value(QStringLiteral("name")).toString() << "at"
                               << preview.value(QStringLiteral("relayHost")).toString()
                               << "-- the board's check code is"
                               << preview.value(QStringLiteral("checkCode")).toString();
        }
    }
    kelb.reset();
    return code;
}
