/*
 * Serves two insight jobs that work without a controller: printing the built-in prompt and
 * building a payload from a log file. Results go to standard output and the row count to standard
 * error, so redirected output holds the result alone.
 */
#include "insightstools.h"

#include "clioptions.h"
#include "datatypes.h"
#include "insightsinputs.h"
#include "insightspayload.h"

#include <QtCore/QDebug>

#include <cstdio>

int runInsightsPrintPromptTool()
{
    const QByteArray text = defaultInsightsPrompt().toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return 0;
}

int runOfflineInsightsTool(const CliOptions &opts)
{
    if (!opts.dryRun) {
        qCritical().noquote() << "--insightsOffline only makes sense with --dryRun:without a controller there is no "
                                 "configuration ortelemetry to analyse.";
        return -1;
    }
    if (opts.insightsLog.isEmpty()) {
        qCritical().noquote() << "--insightsOffline needs --insightsLog [path].";
        return -1;
    }

    QStringList header;
    QList<QStringList> rows;
    qint64 rowsTotal = 0;
    // Zero or a negative limit means 200 rows.
    const int maxRows = opts.insightsMaxRows > 0 ? opts.insightsMaxRows : 200;
    if (!readInsightsLogSample(opts.insightsLog, maxRows, &header, &rows, &rowsTotal)) {
        qCritical().noquote() << "Could not open" << opts.insightsLog;
        return -3;
    }
    // Straight to the terminal: this count is no diagnostic for the debug file.
    std::fprintf(stderr, "Read %lld log rows, %d columns\n", qlonglong(rowsTotal), int(header.size()));
    std::fflush(stderr);

    // With no controller, the first two arguments are empty and MC_VALUES is default-built; the
    // log supplies the data. The total is passed too, because rows is only a sample.
    const QJsonObject payload = buildInsightsPayload({}, {}, MC_VALUES(), header, rows, maxRows,
                                                     QStringLiteral("offline, no controller"), rowsTotal);
    const QByteArray text = insightsPayloadText(payload) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return 0;
}
