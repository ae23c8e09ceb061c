/*
 * Gathers a tuning payload from the board and an optional log, then either prints it or puts it to
 * a chat model and prints the reply. Standard output carries just the payload or the answer, while
 * progress and errors go elsewhere, so the output can be piped. Each stage that fails sets its own
 * exit code and returns: -2 or -3 for gathering, -4 for the provider text, -5 for a missing
 * answer.
 */
#include "cliinsights.h"

#include "boardsession.h"
#include "clioptions.h"
#include "insightsgather.h"
#include "insightspayload.h"
#include "insightsprovider.h"
#include "providerchoice.h"
#include "tuningclient.h"

#include <QtCore/QDebug>

#include <cstdio>
#include <memory>

namespace {

constexpr int kValuesWaitMs = 4000;
constexpr int kDefaultMaxTokens = 4096;
constexpr int kDefaultTimeoutMs = 120000;

} // namespace

CliInsights::CliInsights(BoardSession &kelb, const CliOptions &opts, int &exitCode)
    : mKelb(kelb)
    , mOpts(opts)
    , mExitCode(exitCode)
{
}

void CliInsights::run()
{
    InsightsGather::LogSource source;
    // A path on the SD-card wins over a local log path when both are given. With neither, the path
    // is empty and no row count is printed below.
    source.onCard = !mOpts.insightsLogFromSd.isEmpty();
    source.path = source.onCard ? mOpts.insightsLogFromSd : mOpts.insightsLog;
    source.maxRows = mOpts.insightsMaxRows;
    InsightsGather gatherer(&mKelb);
    gatherer.setWaits(InsightsGather::kConfigWaitMs, kValuesWaitMs);
    QString error;
    InsightsGather::Failure failure = InsightsGather::Failure::None;
    InsightsGather::Log log;
    const QJsonObject payload = gatherer.gather(source, &error, &failure, &log);
    if (failure == InsightsGather::Failure::Log) {
        if (source.onCard) {
            qCritical().noquote() << "Could not read" << source.path << "from the SD-card";
        } else {
            qCritical().noquote() << "Could not open" << source.path;
        }
        mExitCode = -3;
        return;
    }
    if (failure != InsightsGather::Failure::None) {
        qWarning().noquote() << error;
        mExitCode = -2;
        return;
    }
    if (source.onCard) {
        std::fprintf(stderr, "Read %d log rows, %d columns from the SD-card\n", int(log.rows.size()),
                     int(log.header.size()));
        std::fflush(stderr);
    } else if (!source.path.isEmpty()) {
        qDebug().noquote() << "Read" << log.rowsTotal << "log rows," << log.header.size() << "columns";
    }

    // The dry run returns before the provider is parsed, so it needs neither a model nor a key.
    if (mOpts.dryRun) {
        const QByteArray text = insightsPayloadText(payload) + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return;
    }

    const QString providerText = mOpts.insightsProvider.isEmpty() ? QStringLiteral("ollama") : mOpts.insightsProvider;
    ProviderSpec spec = parseProviderSpec(providerText, &error);
    if (!error.isEmpty()) {
        qCritical().noquote() << error;
        mExitCode = -4;
        return;
    }
    // The separate options are applied after the parse and so override what the provider text
    // chose. An empty option keeps the parsed value.
    if (!mOpts.insightsModel.isEmpty()) {
        spec.model = mOpts.insightsModel;
    }
    if (!mOpts.insightsKeyEnv.isEmpty()) {
        spec.keyEnv = mOpts.insightsKeyEnv;
    }
    if (!mOpts.insightsReasoning.isEmpty()) {
        spec.reasoning = mOpts.insightsReasoning;
    }
    const std::unique_ptr<InsightsProvider> provider(createInsightsProvider(spec));
    qDebug().noquote() << "Sending to" << provider->endpointUrl() << "model" << spec.model;

    TuningClient client;
    // The client borrows the provider, which the unique_ptr keeps alive across this blocking call.
    // Zero or negative limits fall back to the defaults: a timeout of 0 becomes 120000 ms.
    const QString answer
        = client.askBlocking(provider.get(), insightsMessage(payload, mOpts.insightsPrompt),
                             mOpts.insightsMaxTokens > 0 ? mOpts.insightsMaxTokens : kDefaultMaxTokens,
                             mOpts.insightsTimeout > 0 ? mOpts.insightsTimeout : kDefaultTimeoutMs, &error);
    // An empty answer is the failure sign here; the reason is in error.
    if (answer.isEmpty()) {
        qCritical().noquote() << error;
        mExitCode = -5;
        return;
    }
    const QByteArray out = answer.toLocal8Bit() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}
