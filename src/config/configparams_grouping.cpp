#include "configparams.h"

#include <QtCore/QDebug>

// The group / subgroup / entry tree the pages show the parameters in. Names
// match by their lower-case forms; a group that matches but lacks what is
// sought does not end a search, later groups of the same name are tried.

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.toLower() == b.toLower();
}

}

int ConfigParams::findGroup(const QString &group) const
{
    for (int i = 0; i < grouping.size(); i++) {
        if (sameName(grouping.at(i).first, group)) {
            return i;
        }
    }
    return -1;
}

bool ConfigParams::findSubgroup(const QString &group, const QString &subgroup, int &gi, int &si) const
{
    for (gi = 0; gi < grouping.size(); gi++) {
        if (!sameName(grouping.at(gi).first, group)) {
            continue;
        }
        const QList<ParamSubgroup> &subgroups = grouping.at(gi).second;
        for (si = 0; si < subgroups.size(); si++) {
            if (sameName(subgroups.at(si).first, subgroup)) {
                return true;
            }
        }
    }
    return false;
}

bool ConfigParams::findSubgroupParam(const QString &group, const QString &subgroup, const QString &param, int &gi,
                                     int &si, int &pi) const
{
    for (gi = 0; gi < grouping.size(); gi++) {
        if (!sameName(grouping.at(gi).first, group)) {
            continue;
        }
        const QList<ParamSubgroup> &subgroups = grouping.at(gi).second;
        for (si = 0; si < subgroups.size(); si++) {
            if (!sameName(subgroups.at(si).first, subgroup)) {
                continue;
            }
            const QStringList &entries = subgroups.at(si).second;
            for (pi = 0; pi < entries.size(); pi++) {
                if (sameName(entries.at(pi), param)) {
                    return true;
                }
            }
        }
    }
    return false;
}

QStringList ConfigParams::getParamGroups() const
{
    QStringList names;
    for (const ParamGroup &group : grouping) {
        names.append(group.first);
    }
    return names;
}

QStringList ConfigParams::getParamSubgroups(const QString &group) const
{
    QStringList names;
    const int gi = findGroup(group);
    if (gi >= 0) {
        for (const ParamSubgroup &subgroup : grouping.at(gi).second) {
            names.append(subgroup.first);
        }
    }
    return names;
}

QStringList ConfigParams::getParamsFromSubgroup(const QString &group, const QString &subgroup) const
{
    int gi = 0;
    int si = 0;
    if (findSubgroup(group, subgroup, gi, si)) {
        return grouping.at(gi).second.at(si).second;
    }
    if (findGroup(group) < 0) {
        qWarning() << "Param group" << group << "not found.";
    } else {
        qWarning() << "Param subgroup" << subgroup << "not found.";
    }
    return QStringList();
}

QList<ParamGroup> ConfigParams::getGrouping() const
{
    return grouping;
}

void ConfigParams::setGrouping(const QList<ParamGroup> &grouping)
{
    this->grouping = grouping;
}

void ConfigParams::addGroup(const QString &group)
{
    grouping.append(ParamGroup(group, QList<ParamSubgroup>()));
}

bool ConfigParams::addSubgroup(const QString &group, const QString &subgroup)
{
    const int gi = findGroup(group);
    if (gi < 0) {
        return false;
    }
    grouping[gi].second.append(ParamSubgroup(subgroup, QStringList()));
    return true;
}

bool ConfigParams::addSubgroupParam(const QString &group, const QString &subgroup, const QString &param)
{
    int gi = 0;
    int si = 0;
    if (!findSubgroup(group, subgroup, gi, si)) {
        return false;
    }
    grouping[gi].second[si].second.append(param);
    return true;
}

bool ConfigParams::removeGroup(const QString &group)
{
    const int gi = findGroup(group);
    if (gi < 0) {
        return false;
    }
    grouping.removeAt(gi);
    return true;
}

bool ConfigParams::removeSubgroup(const QString &group, const QString &subgroup)
{
    int gi = 0;
    int si = 0;
    if (!findSubgroup(group, subgroup, gi, si)) {
        return false;
    }
    grouping[gi].second.removeAt(si);
    return true;
}

bool ConfigParams::removeSubgroupParam(const QString &group, const QString &subgroup, const QString &param)
{
    int gi = 0;
    int si = 0;
    int pi = 0;
    if (!findSubgroupParam(group, subgroup, param, gi, si, pi)) {
        return false;
    }
    grouping[gi].second[si].second.removeAt(pi);
    return true;
}

bool ConfigParams::moveGroupUp(const QString &group)
{
    const int gi = findGroup(group);
    if (gi <= 0) {
        return false;
    }
    grouping.swapItemsAt(gi, gi - 1);
    return true;
}

bool ConfigParams::moveGroupDown(const QString &group)
{
    const int gi = findGroup(group);
    if (gi < 0 || gi >= grouping.size() - 1) {
        return false;
    }
    grouping.swapItemsAt(gi, gi + 1);
    return true;
}

bool ConfigParams::moveSubgroupUp(const QString &group, const QString &subgroup)
{
    int gi = 0;
    int si = 0;
    if (!findSubgroup(group, subgroup, gi, si) || si == 0) {
        return false;
    }
    grouping[gi].second.swapItemsAt(si, si - 1);
    return true;
}

bool ConfigParams::moveSubgroupDown(const QString &group, const QString &subgroup)
{
    int gi = 0;
    int si = 0;
    if (!findSubgroup(group, subgroup, gi, si) || si >= grouping.at(gi).second.size() - 1) {
        return false;
    }
    grouping[gi].second.swapItemsAt(si, si + 1);
    return true;
}

bool ConfigParams::moveSubgroupParamUp(const QString &group, const QString &subgroup, const QString &param)
{
    int gi = 0;
    int si = 0;
    int pi = 0;
    if (!findSubgroupParam(group, subgroup, param, gi, si, pi) || pi == 0) {
        return false;
    }
    grouping[gi].second[si].second.swapItemsAt(pi, pi - 1);
    return true;
}

bool ConfigParams::moveSubgroupParamDown(const QString &group, const QString &subgroup, const QString &param)
{
    int gi = 0;
    int si = 0;
    int pi = 0;
    if (!findSubgroupParam(group, subgroup, param, gi, si, pi)
        || pi >= grouping.at(gi).second.at(si).second.size() - 1) {
        return false;
    }
    grouping[gi].second[si].second.swapItemsAt(pi, pi + 1);
    return true;
}

bool ConfigParams::renameGroup(const QString &group, const QString &newName)
{
    const int gi = findGroup(group);
    if (gi < 0) {
        return false;
    }
    grouping[gi].first = newName;
    return true;
}

bool ConfigParams::renameSubgroup(const QString &group, const QString &subgroup, const QString &newName)
{
    int gi = 0;
    int si = 0;
    if (!findSubgroup(group, subgroup, gi, si)) {
        return false;
    }
    grouping[gi].second[si].first = newName;
    return true;
}

bool ConfigParams::renameSubgroupParam(const QString &group, const QString &subgroup, const QString &param,
                                       const QString &newParam)
{
    int gi = 0;
    int si = 0;
    int pi = 0;
    if (!findSubgroupParam(group, subgroup, param, gi, si, pi)) {
        return false;
    }
    grouping[gi].second[si].second[pi] = newParam;
    return true;
}
