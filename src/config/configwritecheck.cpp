#include "configwritecheck.h"

#include "askuser.h"
#include "configlimits.h"
#include "configparams.h"

QString ConfigWriteCheck::title()
{
    return tr("Current Checks");
}

QString ConfigWriteCheck::question(const ConfigParams &mc)
{
    if (!ConfigLimits::outside(mc).isEmpty()) {
        return QString();
    }
    const QString issue = ConfigLimits::currentCheck(mc);
    if (issue.isEmpty()) {
        return QString();
    }
    return issue
        + tr(". This can cause overcurrent faults and stop the motor when high currents are requested. Write "
             "anyway?");
}

bool ConfigWriteCheck::confirm(QWidget *parent, const ConfigParams &mc)
{
    const QString text = question(mc);
    return text.isEmpty()
        || AskUser::current()->question(parent, AskUser::Icon::Warning, title(), text, AskUser::Yes | AskUser::Cancel,
                                        AskUser::Cancel)
        == AskUser::Yes;
}
