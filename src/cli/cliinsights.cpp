#include "cliinsights.h"

#include "boardsession.h"
#include "clioptions.h"
#include "commands.h"
#include "configparams.h"
#include "datatypes.h"
#include "insightsinputs.h"
#include "insightspayload.h"
#include "insightsprovider.h"
#include "providerchoice.h"
#include "signalwait.h"
#include "tuningclient.h"

#include <QtCore/QDebug>
#include <QtCore/QObject>

#include <cstdio>
#include <memory>

namespace {

constexpr int kConfigAttempts = 3;
constexpr int kConfigWaitMs = 8000;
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

bool CliInsights::readConfig(bool isMc)
{
    Commands *cmds = mKelb.commands();
    for (int i = 0; i < kConfigAttempts; i++) {
        const bool read = isMc
            ? SignalWait::wait(cmds, &Commands::mcConfigReadFromDevice, kConfigWaitMs, [cmds]() { cmds->getMcconf(); })
            : SignalWait::wait(cmds, &Commands::appConfigReadFromDevice, kConfigWaitMs,
                               [cmds]() { cmds->getAppConf(); });
        if (read) {
            return true;
        }
    }
    return false;
}

void CliInsights::run()
{
    const bool mcRead = readConfig(true);
    const bool appRead = readConfig(false);
    if (!mcRead || !appRead) {
        const char *what = !mcRead && !appRead ? "either configuration"
            : !mcRead                          ? "the motor configuration"
                                               : "the app configuration";
        qWarning() << "Could not read" << what;
        mExitCode = -2;
        return;
    }

    Commands *cmds = mKelb.commands();
    MC_VALUES values;
    QObject context;
    QObject::connect(cmds, &Commands::valuesReceived, &context,
                     [&values](const MC_VALUES &v, unsigned int) { values = v; });
    if (!SignalWait::wait(cmds, &Commands::valuesReceived, kValuesWaitMs, [cmds]() { cmds->getValues(); })) {
        qWarning() << "No realtime data; continuing without it";
    }

    const FW_RX_PARAMS fw = mKelb.getLastFwRxParams();
    const QString firmware = insightsFirmwareLine(fw.major, fw.minor, fw.fwName, fw.hw);

    QStringList header;
    QList<QStringList> rows;
    qint64 rowsTotal = -1;
    if (!mOpts.insightsLogFromSd.isEmpty()) {
        mKelb.canTmpOverride(false, 0);
        const QByteArray data = cmds->fileBlockRead(mOpts.insightsLogFromSd);
        mKelb.canTmpOverrideEnd();
        if (data.isEmpty()) {
            qCritical() << "Could not read" << mOpts.insightsLogFromSd << "from the SD-card";
            mExitCode = -3;
            return;
        }
        splitInsightsCardLog(data, &header, &rows);
        std::fprintf(stderr, "Read %d log rows, %d columns from the SD-card\n", int(rows.size()), int(header.size()));
        std::fflush(stderr);
    } else if (!mOpts.insightsLog.isEmpty()) {
        if (!readInsightsLogSample(mOpts.insightsLog, mOpts.insightsMaxRows, &header, &rows, &rowsTotal)) {
            qCritical() << "Could not open" << mOpts.insightsLog;
            mExitCode = -3;
            return;
        }
        qDebug() << "Read" << rowsTotal << "log rows," << header.size() << "columns";
    }
    if (mExitCode != 0) {
        return;
    }

    const QJsonObject payload
        = buildInsightsPayload(insightsConfigFields(mKelb.mcConfig()), insightsConfigFields(mKelb.appConfig()), values,
                               header, rows, mOpts.insightsMaxRows, firmware, rowsTotal);
    if (mOpts.dryRun) {
        const QByteArray text = insightsPayloadText(payload) + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return;
    }

    const QString providerText = mOpts.insightsProvider.isEmpty() ? QStringLiteral("ollama") : mOpts.insightsProvider;
    QString error;
    ProviderSpec spec = parseProviderSpec(providerText, &error);
    if (!error.isEmpty()) {
        qCritical().noquote() << error;
        mExitCode = -4;
        return;
    }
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
    qDebug() << "Sending to" << provider->endpointUrl() << "model" << spec.model;

    TuningClient client;
    const QString answer
        = client.askBlocking(provider.get(), insightsMessage(payload, mOpts.insightsPrompt),
                             mOpts.insightsMaxTokens > 0 ? mOpts.insightsMaxTokens : kDefaultMaxTokens,
                             mOpts.insightsTimeout > 0 ? mOpts.insightsTimeout : kDefaultTimeoutMs, &error);
    if (answer.isEmpty()) {
        qCritical().noquote() << error;
        mExitCode = -5;
        return;
    }
    const QByteArray out = answer.toLocal8Bit() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}
