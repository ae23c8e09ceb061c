#pragma once

#include <QtCore/QList>

#include <cstdint>
#include <vector>

class QCPGraph;

// Hands a graph only what its plot's width can show of a long series: for
// each run of samples that falls within a pixel, its first, lowest, highest
// and last sample, in the order they came. Every pixel column keeps the
// reach of the line through it (to within the column beside it), and a
// redraw costs as much for an hour's recording as for a minute's. Runs are a power of two samples long, chosen from the samples
// the key axis shows; the series itself stays with its owner.
class PlotEnvelope
{
public:
    // keys ascending and values of the same length, owned by the caller and
    // alive as long as this; values are drawn divided by factor.
    PlotEnvelope(QCPGraph *graph, const QList<double> *keys, const QList<double> *values, double factor);

    // The source has grown by samples at its end.
    void grown();
    // Gives the graph the runs the key axis shows now, of what the source
    // holds now: grown, or cut shorter or cleared (read again; a source
    // replaced by another as long gets an envelope of its own). Cheap when
    // nothing changed.
    void refresh();

    QCPGraph *graph() const { return mGraph; }
    qsizetype runLength() const { return mRun; }

private:
    struct Run
    {
        std::int32_t minAt;
        std::int32_t maxAt;
    };

    double value(qsizetype i) const;
    void rebuild();
    void addSamples(qsizetype from, qsizetype to);

    QCPGraph *mGraph;
    const QList<double> *mKeys;
    const QList<double> *mValues;
    double mFactor;
    qsizetype mRun = 1;
    qsizetype mCovered = 0;
    std::vector<Run> mRuns;
    // What the graph holds: the run length, the visible runs and the samples
    // behind them when it was given them.
    qsizetype mShownRun = 0;
    qsizetype mShownFirst = -1;
    qsizetype mShownLast = -1;
    qsizetype mShownCovered = -1;
};
