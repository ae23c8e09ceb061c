#include "plotenvelope.h"

#include <qcustomplot.h>

#include <algorithm>
#include <array>

namespace {

// Runs per pixel of the axis rectangle's width, at most: one run's lowest and
// highest value give a pixel column its whole reach.
constexpr qsizetype kEnvelopeRunsPerPixel = 1;

}

PlotEnvelope::PlotEnvelope(QCPGraph *graph, const QList<double> *keys, const QList<double> *values, double factor)
    : mGraph(graph)
    , mKeys(keys)
    , mValues(values)
    , mFactor(factor)
{
    addSamples(0, std::min(mKeys->size(), mValues->size()));
}

double PlotEnvelope::value(qsizetype i) const
{
    return mValues->at(i) / mFactor;
}

void PlotEnvelope::grown()
{
    addSamples(mCovered, std::min(mKeys->size(), mValues->size()));
}

void PlotEnvelope::addSamples(qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (i % mRun == 0) {
            mRuns.push_back({std::int32_t(i), std::int32_t(i)});
            continue;
        }
        Run &r = mRuns.back();
        const double v = mValues->at(i);
        if (v < mValues->at(r.minAt)) {
            r.minAt = std::int32_t(i);
        }
        if (v > mValues->at(r.maxAt)) {
            r.maxAt = std::int32_t(i);
        }
    }
    mCovered = std::max(mCovered, to);
}

void PlotEnvelope::rebuild()
{
    mRuns.clear();
    mCovered = 0;
    addSamples(0, std::min(mKeys->size(), mValues->size()));
}

void PlotEnvelope::refresh()
{
    // A source cleared or replaced since is read again; one that grew, from
    // where it was.
    const qsizetype size = std::min(mKeys->size(), mValues->size());
    if (size < mCovered) {
        rebuild();
        mShownCovered = -1;
    } else if (size > mCovered) {
        addSamples(mCovered, size);
    }
    const qsizetype n = mCovered;
    QCPAxis *keyAxis = mGraph->keyAxis();
    if (!keyAxis) {
        return;
    }
    const QCPRange range = keyAxis->range();
    const auto begin = mKeys->cbegin();
    const auto end = begin + n;
    const qsizetype first = std::lower_bound(begin, end, range.lower) - begin;
    const qsizetype last = std::upper_bound(begin, end, range.upper) - begin;
    const qsizetype pixels = std::max(1, keyAxis->axisRect() ? keyAxis->axisRect()->width() : 1);
    const qsizetype shown = std::max<qsizetype>(1, last - first);
    qsizetype run = 1;
    while (shown / run > kEnvelopeRunsPerPixel * pixels) {
        run *= 2;
    }
    if (run != mRun) {
        mRun = run;
        rebuild();
    }
    // One run beyond each edge, so the line leaves the view as it does.
    const qsizetype firstRun = std::max<qsizetype>(0, first / mRun - 1);
    const qsizetype lastRun = std::min<qsizetype>(qsizetype(mRuns.size()), last / mRun + 2);
    if (mShownRun == mRun && mShownFirst == firstRun && mShownLast == lastRun && mShownCovered == n) {
        return;
    }
    QList<QCPGraphData> points;
    points.reserve((lastRun - firstRun) * 4);
    for (qsizetype r = firstRun; r < lastRun; ++r) {
        // A run's first and last samples join its neighbours as every sample
        // would; its lowest and highest lie between, in the order they came.
        const Run &run = mRuns[size_t(r)];
        std::array<qsizetype, 4> at = {r * mRun, std::min(run.minAt, run.maxAt), std::max(run.minAt, run.maxAt),
                                       std::min(n, (r + 1) * mRun) - 1};
        for (size_t k = 0; k < at.size(); ++k) {
            if (k == 0 || at[k] != at[k - 1]) {
                points.append(QCPGraphData(mKeys->at(at[k]), value(at[k])));
            }
        }
    }
    mGraph->data()->set(points, true);
    mShownRun = mRun;
    mShownFirst = firstRun;
    mShownLast = lastRun;
    mShownCovered = n;
}
