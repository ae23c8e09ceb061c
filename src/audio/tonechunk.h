#pragma once

#include "tonestep.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// One packed send expression for the controller's tone loop, with the time
// its steps start and how long they last.
struct ToneChunk
{
    QString expression;
    double startS = 0.0;
    double durationS = 0.0;
};

// The three expressions that install the tone loop under a generation.
QStringList toneLoopScript(int generation);
QString toneStopScript();
QList<ToneChunk> toneChunkScripts(const QList<ToneStep> &steps, int maxChars, double maxSeconds);
// The text of a ".fwktune" file.
QString tuneFileContents(const QStringList &comments, const QList<ToneChunk> &chunks);
