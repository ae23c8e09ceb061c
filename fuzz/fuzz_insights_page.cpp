// The tuning insights page's outside inputs: any bytes as a CSV log read for
// the payload (ragged rows, byte-order marks, carriage returns, an empty
// header, huge cells), whose sent log read back must give the same columns
// and rows; and any text as a chat-model answer rendered from Markdown, which
// must leave none of the page's own underscore marks and no live image.
// The first byte picks which.
#include "datatypes.h"
#include "fuzzenv.h"

#include "insightsgather.h"
#include "insightspayload.h"
#include "pagetuninginsights.h"

#include <QtCore/QJsonArray>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextBrowser>

#include <cstdint>
#include <cstdlib>

namespace {

PageTuningInsights *gPage = nullptr;
QString gLogPath;

// The rows as a log reader sees them again: each line trimmed, blank ones gone.
QList<QStringList> insightsFuzzRowsOf(const QJsonArray &rows)
{
    QList<QStringList> out;
    for (const QJsonValue &row : rows) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray()) {
            cells.append(cell.toString());
        }
        const QString line = cells.join(QLatin1Char(';')).trimmed();
        if (!line.isEmpty()) {
            out.append(line.split(QLatin1Char(';')));
        }
    }
    return out;
}

QJsonObject insightsFuzzLogBlock(const QString &path)
{
    InsightsGather gather(nullptr);
    InsightsGather::LogSource source;
    source.path = path;
    source.maxRows = 5000;
    InsightsGather::Log log;
    QString error;
    if (!gather.readLog(source, &log, &error)) {
        return QJsonObject();
    }
    return buildInsightsPayload({}, {}, MC_VALUES(), log.header, log.rows, source.maxRows, QString(), log.rowsTotal);
}

void writeInsightsFuzzFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QString root = fuzzenv::init(argc, argv);
    // The page is a widget: the widget application replaces the core one.
    delete QCoreApplication::instance();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    gPage = new PageTuningInsights();
    gLogPath = root + QStringLiteral("/log.csv");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        writeInsightsFuzzFile(gLogPath, bytes);
        const QJsonObject payload = insightsFuzzLogBlock(gLogPath);
        const QString csv = PageTuningInsights::sentLogCsv(payload);
        const QJsonObject sent = payload.value(QStringLiteral("log")).toObject();
        if (csv.isEmpty()) {
            return 0;
        }
        writeInsightsFuzzFile(gLogPath, csv.toUtf8());
        const QJsonObject again = insightsFuzzLogBlock(gLogPath).value(QStringLiteral("log")).toObject();
        const QList<QStringList> sentRows = insightsFuzzRowsOf(sent.value(QStringLiteral("rows")).toArray());
        if (sentRows.isEmpty()) {
            return 0;
        }
        if (again.value(QStringLiteral("columns")) != sent.value(QStringLiteral("columns"))
            || insightsFuzzRowsOf(again.value(QStringLiteral("rows")).toArray()) != sentRows) {
            std::abort();
        }
        return 0;
    }
    gPage->showAnswer(QString::fromUtf8(bytes), true);
    auto *view = gPage->findChild<QTextBrowser *>(QStringLiteral("answerView"));
    const QString html = view->toHtml();
    if (view->toPlainText().contains(QChar(0x0001)) || html.contains(QLatin1String("<img src=\"http"))) {
        std::abort();
    }
    return 0;
}
