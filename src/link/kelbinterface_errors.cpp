/*
 * Builds the texts and notices a user sees about connecting, supported firmware, relabelled
 * settings and test builds. Texts are returned to the caller or sent out as signals, with
 * last-used addresses and the seen notice kept in mLinkSettings. The test notice may wait for an
 * answer from mUpdateCheck before it is decided.
 */
#include "kelbinterface.h"

#include "apptexts.h"
#include "configparams.h"
#include "cyclabels.h"
#include "linksettings.h"
#include "updatecheck.h"

#include <limits>
#include <memory>

namespace {

// A base-10 integer that fits 32 signed bits, else 0.
int versionPart(const QString &text)
{
    bool ok = false;
    // Parsing in 64 bits lets the range be tested before narrowing: "4294967297" gives 0 here,
    // where a plain cast would typically give 1.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        return 0;
    }
    return int(value);
}

} // namespace

QString KelbInterface::connectFailedText(const QString &target, int waitedMs)
{
    // Both window starts reach their board by connectTcp.
    const QString host = mLinkSettings->getLastTcpServer();
    const int port = mLinkSettings->getLastTcpPort();
    QString why;
    QString advice;
    // A stored link error explains the failure only while the port is closed. With the port open
    // the board is reported as silent, whatever mLinkError still holds.
    if (!isPortConnected() && !mLinkError.isEmpty()) {
        why = mLinkError;
        advice = linkAdvice();
    } else if (isPortConnected()) {
        // Whole seconds by integer division, so 2500 ms reads as 2 s.
        why = tr("the board did not answer within %1 s").arg(waitedMs / 1000);
        advice = ConnectAdvice::text(ConnectAdvice::Cause::Silent, host, port);
    } else {
        why = tr("no connection was made within %1 s").arg(waitedMs / 1000);
        advice = ConnectAdvice::text(ConnectAdvice::Cause::Unreachable, host, port);
    }
    // Keeps the message from ending without advice when linkAdvice has none for the error.
    if (advice.isEmpty()) {
        advice = ConnectAdvice::text(ConnectAdvice::Cause::Other, host, port);
    }
    // The three texts go in with one arg call, so a "%2" inside target or why is not taken for a
    // placeholder.
    return tr("Could not connect to %1: %2. %3").arg(target, why, advice);
}

QList<QPair<int, int>> KelbInterface::getSupportedFirmwarePairs()
{
    QList<QPair<int, int>> res;
    if (!mInfoConfig->hasParam(QStringLiteral("fw_version"))) {
        return res;
    }
    const ConfigParam *param = mInfoConfig->getParam(QStringLiteral("fw_version"));
    if (!param) {
        return res;
    }
    for (const QString &name : param->enumNames) {
        // A name without a minor part reads as minor 0.
        const QStringList parts = name.split(QLatin1Char('.'), Qt::KeepEmptyParts);
        res.append(qMakePair(versionPart(parts.value(0)), versionPart(parts.value(1))));
    }
    return res;
}

QStringList KelbInterface::getSupportedFirmwares()
{
    QStringList res;
    const QList<QPair<int, int>> pairs = getSupportedFirmwarePairs();
    for (const auto &p : pairs) {
        // The minor part is padded to two digits, so the names "6.5" and "6.05" both become the
        // pair (6, 5) and print as "6.05".
        res.append(QStringLiteral("%1.%2").arg(p.first).arg(p.second, 2, 10, QLatin1Char('0')));
    }
    return res;
}

QString KelbInterface::cycNote() const
{
    return mCycNote;
}

void KelbInterface::updateCycNote()
{
    const FW_RX_PARAMS params = getLastFwRxParams();
    const CycLabelResult result = applyCycLabels(mAppConfig, mMcConfig, params.hw, params.major, params.minor);
    // Replaced even by an empty summary, which clears the note of an earlier run without sending a
    // status message.
    mCycNote = cycLabelSummary(result);
    if (!mCycNote.isEmpty()) {
        emit statusMessage(mCycNote, result.state == 1);
    }
}

void KelbInterface::setSkipTestNotice(bool skip)
{
    mSkipTestNotice = skip;
}

void KelbInterface::setSkipCustomConfigs(bool skip)
{
    mFetch->setSkipCustomConfigs(skip);
}

bool KelbInterface::updateCheckAutoEnabled() const
{
    return UpdateCheck::autoCheckEnabled();
}

void KelbInterface::checkTestNotice(bool checkChannel)
{
    if (mSkipTestNotice) {
        return;
    }
    const QString build = AppTexts::versionText();
    // The notice is stored per version text, so a build with a different text shows it again.
    if (mLinkSettings->settings().value(QStringLiteral("test_notice_seen"), QString()).toString() == build) {
        return;
    }
    if (!checkChannel) {
        // This path shows the dialog at once and does not emit testNoticeDecided, unlike the
        // channel check below.
        showTestNotice(build);
        return;
    }
    // A build that is the stable channel's release is no test build.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(mUpdateCheck, &UpdateCheck::channelReleaseChecked, this,
                    [this, build, conn](bool ok, bool isRelease, QString) {
                        // Makes the handler one-shot, so a later channel check does not decide the
                        // notice again. The connection is shared through a pointer because its
                        // value is assigned only after the lambda has been created.
                        disconnect(*conn);
                        // A failed check counts as a test build: the notice is dropped only when
                        // the answer is both ok and a release.
                        const bool show = !(ok && isRelease);
                        if (show) {
                            showTestNotice(build);
                        }
                        emit testNoticeDecided(show);
                    });
    // Started after connecting, so an answer that arrives immediately is not missed.
    mUpdateCheck->checkChannelRelease(QStringLiteral("stable"));
}

void KelbInterface::showTestNotice(const QString &build)
{
    // Saved when the dialog is requested, not when it is closed. A notice dropped by the channel
    // check is not saved, so the next call checks again.
    mLinkSettings->settings().setValue(QStringLiteral("test_notice_seen"), build);
    emit messageDialog(tr("Fernwick Tool Test Version"),
                       tr("Warning: This is a test version of Fernwick Tool. The included firmwares are NOT "
                          "compatible with released firmwares and should only be used with this test version. "
                          "When using a release version of Fernwick Tool, the firmware must be upgraded even if "
                          "the version number is the same."),
                       false, false);
}
