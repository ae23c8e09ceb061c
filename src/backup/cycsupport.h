#pragma once

#include "cycmodel.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Recognition of an outside maker's (CYC) controllers from the hardware name
// their own firmware reports, and the choice of a firmware build for them.
// Free functions; the hardware-name table and the expressions are built once.

// A row of the built-in table of the maker's builds that the tool has labels
// for: the build, the maker's firmware lines it covers, and its description.
struct CycBuildRow
{
    QString build;
    QStringList lines;
    QString description;
};
const QList<CycBuildRow> &cycBuildTable();
// The description of a build of that table; empty for another name.
QString cycBuildDescription(const QString &build);

bool isCycHardware(const QString &hw);
CycModel cycModelFor(const QString &hw);
QString cycModelNote(const CycModel &model);
// Whether a firmware folder name (hardware names joined by "_o_") fits a
// controller that reports hw.
bool hwListMatches(const QString &list, const QString &hw);
// The build that covers hw, or empty; branches (when given) receives the
// firmware lines listed for hw.
QString cycBuildFor(const QString &hw, QStringList *branches = nullptr);
// The top-level object of a file under :/res/cyc/; empty when it does not
// open or is no JSON object.
QJsonObject cycResourceJson(const QString &fileName);
