// The fresh process bench_logpage measures the touch log screen's open with:
// the screen's model opens a file as the screen's "Open File..." does, then
// the screen's first look at it (panels, one envelope per charted field, the
// statistics, the track on the map item). Prints what it got as JSON with the
// peak resident growth over the process before the open.
//   logmodel_open LOG
#include "loganalysismodel.h"
#include "mapitem.h"
#include "procstatus.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: logmodel_open LOG\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    LogAnalysisModel model;
    MapItem map;
    const qint64 rssBefore = benchstatus::statusKb("VmRSS");
    const bool loaded = model.openFile(QString::fromLocal8Bit(argv[1]));
    int envelopes = 0;
    if (loaded) {
        for (const QVariant &panel : model.panels()) {
            for (const QVariant &field : panel.toMap().value(QStringLiteral("fields")).toList()) {
                model.envelope(field.toInt(), model.timeMin(), model.timeMax(), 400);
                ++envelopes;
            }
        }
        model.statRows();
        if (model.hasPosition()) {
            map.showTrack(&model);
        }
    }
    QJsonObject out;
    out.insert(QStringLiteral("loaded"), loaded);
    out.insert(QStringLiteral("rows"), model.sampleCount());
    out.insert(QStringLiteral("envelopes"), envelopes);
    out.insert(QStringLiteral("error"), model.error());
    out.insert(QStringLiteral("peakKb"), benchstatus::statusKb("VmHWM") - rssBefore);
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}
