#pragma once

#include "clijob.h"
#include "climodes.h"
#include "clioptions.h"
#include "commands.h"
#include "configparams.h"
#include "definitionsets.h"
#include "fakeboard.h"
#include "fwhandshake.h"
#include "hosthooks.h"
#include "kbytearray.h"
#include "testsession.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <functional>
#include <memory>

// The command-line job run in this process as the program runs it (a
// connection set up for headless use, the job posted into the event loop,
// the loop's return value as the exit code), with every message it logs
// collected, against boards scripted in this process.
namespace clirig {

// Messages logged while a job runs, without quotes added by the caller.
inline QStringList &messages()
{
    static QStringList list;
    return list;
}

inline QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void collect(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    messages().append(msg);
    if (previousHandler()) {
        previousHandler()(type, context, msg);
    }
}

inline void installCollector()
{
    previousHandler() = qInstallMessageHandler(collect);
}

// A home folder of its own for every test: the update snapshots, the
// configuration cache and the symbol index live below it in test mode.
inline void isolateHome(std::unique_ptr<QTemporaryDir> &home)
{
    home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", home->path().toLocal8Bit());
}

inline std::unique_ptr<BoardSession> headlessKelb(const CliOptions &opts)
{
    auto session = testsession::make();
    installHostHooks(testsession::kelbOf(session.get()));
    testsession::setBlockFwSwap(session.get(), true);
    testsession::setSkipCustomConfigs(
        session.get(), opts.getCustomConf.isEmpty() && opts.setCustomConf.isEmpty() && !opts.restoreAfterUpdate);
    // Nobody answers the update notice in a headless run.
    session->findChild<FwHandshake *>(QString(), Qt::FindDirectChildrenOnly)->setShowFwUpdateAvailable(false);
    loadHeadlessDefinitions(*testsession::kelbOf(session.get()));
    return session;
}

// Runs the whole job; returns its exit code.
inline int runJob(BoardSession &session, const CliOptions &opts)
{
    messages().clear();
    CliJob job(*testsession::kelbOf(&session), opts);
    QTimer::singleShot(10, &session, [&job]() { job.run(); });
    return QCoreApplication::exec();
}

inline CliOptions overTcp(const FakeBoard &board)
{
    CliOptions opts;
    opts.kelbTcpHost = QStringLiteral("127.0.0.1");
    opts.kelbTcpPort = board.port();
    return opts;
}

inline QString definitionsFile(const QString &file)
{
    const QPair<int, int> fw = DefinitionSets::toolFwVersion();
    return DefinitionSets::configPath(DefinitionSets::configDirForFw(fw.first, fw.second) + QLatin1Char('/') + file);
}

// The motor and app configurations of a board: what it runs is also what it
// has stored, and writes go straight into them.
struct BoardConfigs
{
    BoardConfigs()
    {
        mc.loadParamsXml(definitionsFile(QStringLiteral("parameters_mcconf.xml")));
        app.loadParamsXml(definitionsFile(QStringLiteral("parameters_appconf.xml")));
    }

    // The replies to a configuration read or write; empty for any other
    // request.
    QList<FakeBoard::Reply> answer(const QByteArray &request)
    {
        if (request.isEmpty()) {
            return {};
        }
        const int id = quint8(request.at(0));
        if (id == COMM_GET_MCCONF || id == COMM_GET_APP_CONF) {
            ConfigParams *conf = id == COMM_GET_MCCONF ? &mc : &app;
            const bool stored = reportsStored && request.size() > 1 && request.at(1) == 1;
            KByteArray out;
            out.appendUint8(quint8(!stored                     ? id
                                       : id == COMM_GET_MCCONF ? COMM_MC_CONFIG_STORED
                                                               : COMM_APP_CONFIG_STORED));
            conf->serialize(out);
            return {FakeBoard::Reply::payload(out)};
        }
        if (id == COMM_SET_MCCONF || id == COMM_SET_APP_CONF) {
            ConfigParams *conf = id == COMM_SET_MCCONF ? &mc : &app;
            KByteArray vb(request.mid(1));
            ConfigParams incoming;
            incoming = *conf;
            if (!incoming.deSerialize(vb)) {
                return {};
            }
            *conf = incoming;
            if (afterWrite) {
                afterWrite(conf);
            }
            return {FakeBoard::Reply::payload(QByteArray(1, char(id)))};
        }
        return {};
    }

    void serve(FakeBoard &board)
    {
        for (int id : {COMM_GET_MCCONF, COMM_GET_APP_CONF, COMM_SET_MCCONF, COMM_SET_APP_CONF}) {
            board.setHandler(id, [this](const QByteArray &request) { return answer(request); });
        }
    }

    ConfigParams mc;
    ConfigParams app;
    // Runs on a configuration just written, as the board's own changes.
    std::function<void(ConfigParams *)> afterWrite;
    // An older firmware answers a request for its stored settings with the
    // ones it runs.
    bool reportsStored = true;
};

}
