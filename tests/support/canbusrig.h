#pragma once

#include "configparams.h"
#include "definitionsets.h"
#include "fakeboard.h"
#include "kelbtestenv.h"
#include "testsession.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <functional>
#include <memory>

// Set-up shared by the suites that drive several boards: one scripted board on
// loopback TCP that answers for itself and, through CAN forwarding, for the
// boards behind it on its bus.
class CanBusRig
{
public:
    // canId is -1 for the connected board.
    using Answer = std::function<QList<FakeBoard::Reply>(int canId, const QByteArray &req)>;

    // The boards share one UUID: what matters is who answers.
    static QByteArray fwReply(int major, int minor)
    {
        return kelbtest::fwReply(major, minor, QStringLiteral("HW60"), QByteArray::fromHex("0a0b0c0d0e0f101112131415"));
    }

    static void script(FakeBoard &board, const Answer &answer)
    {
        board.setDefaultHandler([answer](const QByteArray &req) { return answer(-1, req); });
        board.setHandler(COMM_FORWARD_CAN, [answer](const QByteArray &req) {
            return req.size() < 3 ? QList<FakeBoard::Reply>() : answer(quint8(req.at(1)), req.mid(2));
        });
    }

    // A headless connection object on the board.
    static std::unique_ptr<BoardSession> connect(FakeBoard &board)
    {
        testsession::Options options;
        options.skipCustomConfigs = true;
        auto k = testsession::make(options);
        testsession::connectTcp(k.get(), board.port());
        return k;
    }

    // The tool's own definitions, from which the boards' configurations are made.
    static bool loadOwnDefinitions(ConfigParams *mc, ConfigParams *app)
    {
        const bool mcOk
            = !mc || mc->loadParamsXml(DefinitionSets::configPath(QStringLiteral("fernwick/parameters_mcconf.xml")));
        const bool appOk
            = !app || app->loadParamsXml(DefinitionSets::configPath(QStringLiteral("fernwick/parameters_appconf.xml")));
        return mcOk && appOk;
    }
};
