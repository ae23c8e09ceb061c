#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// The outcome of relabelling the configuration of an outside maker's (CYC)
// controller: 0 nothing done, 1 labelled from a known build, 2 build unknown
// and the maker's fields made read only.
struct CycLabelResult
{
    int state = 0;
    QString hw;
    QString build;
    QStringList branches;
    int labelled = 0;
    int madeReadOnly = 0;
};
