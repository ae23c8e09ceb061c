/*
 * Builds the warning about motor current limits and remembers that the user accepted it.
 * ConfigLimits supplies the issue text, asked() adds the consequence, and confirm() shows the
 * result; an empty text means there is nothing to ask. A Yes is kept in one flag for the whole
 * process until takeAnswered() collects it.
 */
#include "configwritecheck.h"

#include "askuser.h"
#include "configlimits.h"
#include "configparams.h"

#include <utility>

QString ConfigWriteCheck::title()
{
    return tr("Current Checks");
}

namespace {

QString asked(const QString &issue)
{
    if (issue.isEmpty()) {
        return QString();
    }
    return issue
        + ConfigWriteCheck::tr(". This can cause overcurrent faults and stop the motor when high currents are "
                               "requested. Write anyway?");
}

} // namespace

QString ConfigWriteCheck::question(const ConfigParams &mc)
{
    if (!ConfigLimits::outside(mc).isEmpty()) {
        return QString();
    }
    return asked(ConfigLimits::currentCheck(mc));
}

QString ConfigWriteCheck::scaledQuestion(const ConfigParams &mc, double maxScale, double minScale)
{
    const QString maxName = QStringLiteral("l_current_max");
    const QString minName = QStringLiteral("l_current_min");
    if (!mc.hasParam(maxName) || !mc.hasParam(minName)) {
        return QString();
    }
    // The scaling is done on a copy, so mc keeps its values: a maximum of 60 with a scale of 0.5
    // is checked as 30.
    ConfigParams scaled;
    scaled = mc;
    scaled.updateParamDouble(maxName, mc.getParamDouble(maxName) * maxScale);
    scaled.updateParamDouble(minName, mc.getParamDouble(minName) * minScale);
    return asked(ConfigLimits::currentCheck(scaled));
}

namespace {

bool gAnswered = false;

} // namespace

bool ConfigWriteCheck::confirm(QWidget *parent, const ConfigParams &mc)
{
    const QString text = question(mc);
    if (text.isEmpty()) {
        return true;
    }
    const bool yes = AskUser::current()->question(parent, AskUser::Icon::Warning, title(), text,
                                                  AskUser::Yes | AskUser::Cancel, AskUser::Cancel)
        == AskUser::Yes;
    if (yes) {
        noteAnswered();
    }
    return yes;
}

void ConfigWriteCheck::noteAnswered()
{
    gAnswered = true;
}

bool ConfigWriteCheck::takeAnswered()
{
    // Reads and clears in one step, so one Yes covers one later check only.
    return std::exchange(gAnswered, false);
}
