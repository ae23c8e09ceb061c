#pragma once

#include "cyclabelresult.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class ConfigParams;

// Relabels the parameters of an outside maker's (CYC) controller that runs
// its maker's firmware with the maker's names, and makes read only the fields
// whose meaning on that build is not known. Free functions without state.

CycLabelResult applyCycLabels(ConfigParams *appConfig, ConfigParams *mcConfig, const QString &hw, int fwMajor,
                              int fwMinor);
QString cycLabelSummary(const CycLabelResult &result);
bool applyCycLabel(ConfigParams *params, const QString &name, const QString &label, const QString &source);
void markCycReadOnly(CycLabelResult &result, ConfigParams *params, const QString &name, const QString &reason);
// The fields the maker's firmware uses in a section ("appconf" or "mcconf").
QStringList cycUsedFields(const QString &section);
