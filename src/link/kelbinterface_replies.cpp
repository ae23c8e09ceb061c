/*
 * Turns the board's replies about its configurations into messages for the user, and answers with
 * ConfigWriteCheck what to ask before a write. The two sides share one note: currentCheckAnswered
 * leaves it before the write, and configLimitCheck takes it with the reply so that the currents
 * are not brought up twice. When a signature does not match, configSignatureMismatch loads another
 * parameter set into the models and carries over the values of the one that was not at fault.
 * Custom configs and QML are looked up in mFetch.
 */
#include "kelbinterface.h"

#include "commands.h"
#include "configparams.h"
#include "configwritecheck.h"
#include "definitionsets.h"

#include <QtCore/QDebug>
#include <QtCore/QTextStream>
#include <QtCore/QTime>

#include <cmath>

void KelbInterface::emitConfigurationChanged()
{
    emit configurationChanged();
}

ConfigParams *KelbInterface::customConfig(int configNum)
{
    return mFetch->customConfig(configNum);
}
int KelbInterface::customConfigNum() const
{
    return mFetch->customConfigNum();
}
bool KelbInterface::customConfigsLoaded() const
{
    return mFetch->customConfigsLoaded();
}
bool KelbInterface::customConfigRxDone() const
{
    return mFetch->customConfigRxDone();
}
bool KelbInterface::qmlHwLoaded() const
{
    return mFetch->qmlHwLoaded();
}
bool KelbInterface::qmlAppLoaded() const
{
    return mFetch->qmlAppLoaded();
}
QString KelbInterface::qmlHw() const
{
    return mFetch->qmlHw();
}
QString KelbInterface::qmlApp() const
{
    return mFetch->qmlApp();
}

void KelbInterface::configLimitCheck(bool checkSet)
{
    // The question before the write told about the currents already: the
    // reply says only what it did not.
    const bool currentAsked = ConfigWriteCheck::takeAnswered();
    // The note has been taken by now even if nothing is to be checked. Returning before that would
    // leave it to silence the current check of a later reply.
    if (!checkSet) {
        return;
    }

    QString msg;
    // msg is captured by reference, so the sections gather in the string tested at the end. The
    // break goes only between sections, never before the first.
    auto addSection = [&msg](const QString &section) {
        if (!msg.isEmpty()) {
            msg += QStringLiteral("<br><br>");
        }
        msg += section;
    };

    const double max = mMcConfig->getParamDouble(QStringLiteral("l_current_max"));
    const double min = mMcConfig->getParamDouble(QStringLiteral("l_current_min"));
    const double abs = mMcConfig->getParamDouble(QStringLiteral("l_abs_current_max"));
    // Braking current is negative, hence fabs. With max 100, min -120 and abs 150, the first test
    // passes (130) but the second does not (156), so the section is added.
    if (!currentAsked && (abs < 1.3 * max || abs < 1.3 * std::fabs(min))) {
        addSection(tr("<b>Current Checks</b><br>The absolute maximum current is set close to the maximum motor "
                      "current. This can cause overcurrent faults and stop the motor when requesting high "
                      "currents. Please check your configuration and make sure that it is correct. It is "
                      "recommended to set the absolute maximum current to around 1.5 times the motor current "
                      "(or braking current if it is higher)."));
    }

    if (mMcConfig->getParamBool(QStringLiteral("l_slow_abs_current"))) {
        addSection(tr("<b>Limit Checks</b><br>Slow ABS Current Limit is set. This should generally not be done as "
                      "it greatly increases the chance of permanently damaging the motor controller. Only change "
                      "this setting if you know exactly what you are doing! In general ABS overcurrent faults "
                      "indicate that something is wrong with the configuration or that the setup is pushed "
                      "beyond reasonable limits."));
    }

    // Not every parameter set has this factor, so hasParam comes first. The threshold of 1.16
    // keeps a 1.15 with a small rounding error quiet.
    if (mMcConfig->hasParam(QStringLiteral("foc_overmod_factor"))
        && mMcConfig->getParamDouble(QStringLiteral("foc_overmod_factor")) >= 1.16) {
        addSection(tr("<b>Overmodulation Check</b><br>The FOC overmodulation factor is set to more than 1.15, "
                      "which causes high distortion for minimal gain. It is best to leave it at 1.15 or less, "
                      "which is similar to BLDC commutation."));
    }

    if (!msg.isEmpty()) {
        emit messageDialog(tr("Potential Configuration Issues"), msg, false, true);
    }
}

void KelbInterface::deserializeFailed(bool isMc, bool isApp)
{
    // One dialog per connection: the flag stays set until timerSlot sees the port closed. It is
    // set before the dialog is emitted, so a further failure while listeners handle the dialog is
    // dropped too.
    if (mDeserializeFailed) {
        return;
    }
    mDeserializeFailed = true;

    const QString name = isMc ? QStringLiteral("motor") : (isApp ? QStringLiteral("app") : QStringLiteral("unknown"));
    emit messageDialog(tr("Deserializing ") + name + tr(" configuration failed"),
                       tr("Could not deserialize ") + name
                           + tr(" configuration. You probably need to update the KELB firmware, as a new "
                                "iteration of the test version has been made."),
                       false, false);
}

void KelbInterface::customConfigWritten(int confId)
{
    // The numbered name stands in when there is no model for confId, so the write is still
    // confirmed.
    QString name = tr("Custom config %1").arg(confId);
    if (ConfigParams *conf = customConfig(confId)) {
        name = conf->getLongName(QStringLiteral("hw_name"));
    }
    emit statusMessage(tr("%1 write OK").arg(name), true);
}

void KelbInterface::configSignatureMismatch(bool isMc, quint32 signature)
{
    // other is the model whose signature was not reported: the app config for a motor mismatch and
    // the reverse. Its signature goes into the search along with the reported one.
    ConfigParams *other = isMc ? mAppConfig : mMcConfig;
    const QString kind = isMc ? QStringLiteral("mcconf") : QStringLiteral("appconf");
    const QString dir = DefinitionSets::configDirForSignature(isMc, signature, other->getSignature());

    if (dir.isEmpty()) {
        qWarning() << "No parameter set with" << kind << "signature" << signature;
        return;
    }

    qDebug() << "Loading parameter set" << dir << "for" << kind << "signature" << signature;
    // loadDir is given both models, so the values of other have to be copied before it runs. Those
    // of the mismatched model are not kept.
    ConfigParams copy;
    copy = *other;

    // Both models stay silent until the values are back, so listeners do not see a half-filled
    // set. blockSignals returns the earlier state, and restoring that instead of false keeps a
    // model blocked if a caller had blocked it.
    const bool mcBlocked = mMcConfig->blockSignals(true);
    const bool appBlocked = mAppConfig->blockSignals(true);
    // A set with a file missing loads nothing and keeps the models as they were.
    const bool loaded = DefinitionSets::loadDir(mMcConfig, mAppConfig, mInfoConfig, dir);
    if (loaded) {
        const QStringList names = copy.getSerializeOrder();
        for (const QString &name : names) {
            if (!other->hasParam(name)) {
                continue;
            }
            const ConfigParam *mine = copy.getParam(name);
            const ConfigParam *theirs = other->getParam(name);
            // A name may survive with another type; its old value is then left out and the new
            // set's own value stays.
            if (mine && theirs && mine->type == theirs->type) {
                other->updateParamFromOther(name, *mine, nullptr);
            }
        }
    }
    // Restored before the check of loaded, so a failed load does not leave the models muted.
    mMcConfig->blockSignals(mcBlocked);
    mAppConfig->blockSignals(appBlocked);
    if (!loaded) {
        return;
    }

    // This one signal stands in for those the models could not send while blocked.
    emitConfigurationChanged();
    emit statusMessage(tr("Using parameter set %1 for this device's configuration").arg(dir), true);
}

void KelbInterface::customAppData(const QByteArray &data)
{
    // mDashClock, when set, supplies the time instead of the system clock, which counts in
    // milliseconds since the epoch.
    parseHubSpeedLine(data, mDashClock ? mDashClock() : QDateTime::currentMSecsSinceEpoch());
}

void KelbInterface::currentCheckAnswered()
{
    ConfigWriteCheck::noteAnswered();
}

QString KelbInterface::mcConfigWriteQuestion() const
{
    return ConfigWriteCheck::question(*mMcConfig);
}

QString KelbInterface::mcConfigWriteQuestionWith(const QVariantList &settings) const
{
    // The settings are tried on a copy, so asking the question leaves the live motor config as it
    // is.
    ConfigParams planned;
    planned = *mMcConfig;
    for (const QVariant &entry : settings) {
        const QVariantMap setting = entry.toMap();
        const QString name = setting.value(QStringLiteral("name")).toString();
        // The check reads only currents, which are all doubles.
        if (const ConfigParam *p = planned.getParam(name); p && p->type == ConfigParam::TypeDouble) {
            // A value that is missing or not a number becomes 0 here, and the check then runs with
            // 0. Unknown names have already been passed over.
            planned.updateParamDouble(name, setting.value(QStringLiteral("value")).toDouble());
        }
    }
    return ConfigWriteCheck::question(planned);
}

QString KelbInterface::profileWriteQuestion(MCCONF_TEMP profile) const
{
    // Only the two current scales of the profile go into the question; its other fields have no
    // effect on it.
    return ConfigWriteCheck::scaledQuestion(*mMcConfig, profile.current_max_scale, profile.current_min_scale);
}
