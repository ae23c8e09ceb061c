// The fresh process bench_loganalysis times for its cold open: the log engine
// the program shows logs with reads a realtime log the way the touch
// interface's log view opens one (outlier filter on, 20 m accuracy, 50 km,
// the default reference, the whole span selected), then prints the
// statistics table as JSON with the peak resident growth. It links the
// engine and Qt Core only, as a job that shows nothing needs no more.
//   loganalysis_open LOG
#include "loganalysisdata.h"
#include "procstatus.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: loganalysis_open LOG\n", stderr);
        return 2;
    }
    const qint64 rssBefore = benchstatus::statusKb("VmRSS");
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly) || LogAnalysisData::isRealtimeLogStart(file.peek(4096)) != 1) {
        std::fprintf(stderr, "not a realtime log: %s\n", argv[1]);
        return 1;
    }
    LogAnalysisData log;
    log.setFilter(true, 20.0, 50.0);
    log.setReference(
        {LogAnalysisData::kDefaultRefLat, LogAnalysisData::kDefaultRefLon, LogAnalysisData::kDefaultRefHeight});
    if (!log.loadRtLog(&file) || log.rows.isEmpty()) {
        std::fprintf(stderr, "could not read %s\n", argv[1]);
        return 1;
    }
    log.updateTrack(0.0, 1.0);
    QStringList stats;
    for (const auto &row : log.statisticsRows()) {
        stats << row.first + QStringLiteral(": ") + row.second;
    }
    const qint64 peakKb = benchstatus::statusKb("VmHWM") - rssBefore;
    QJsonObject out;
    out.insert(QStringLiteral("rows"), int(log.rows.size()));
    out.insert(QStringLiteral("stats"), QJsonArray::fromStringList(stats));
    out.insert(QStringLiteral("peakKb"), peakKb);
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}
