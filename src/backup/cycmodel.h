#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// What the tool knows of an outside maker's (CYC) controller from its
// hardware name: the model, the firmware build that fits it, or the builds
// the name cannot decide between, and why.
struct CycModel
{
    bool isCyc = false;
    QString model;
    QStringList builds;
    QStringList candidates;
    QString note;
    QString hw;
};
