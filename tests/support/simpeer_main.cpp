// fw_sim_peer: serves the simulated controller to other processes, so that
// links, bridge servers and command-line jobs can be tested end to end.
//
//     fw_sim_peer [--port N] [--no-tcp] [--no-pty] [--data-dir DIR]
//                 [--script RULE]... [--turning] [--uuid HEX] [--verbose]
//
// --port N        TCP port on 127.0.0.1; 0 (the default) lets the system choose.
// --no-tcp        no TCP port.
// --no-pty        no pseudo-terminal.
// --data-dir DIR  folder under which the simulator keeps its script and QML
//                 storage (it becomes XDG_DATA_HOME, so the files land in
//                 DIR/Fernwick/Fernwick Tool/virtual_kelb). Without it the
//                 user's own application-data folder is used.
// --script RULE   answer requests from a script instead of the simulator;
//                 repeat it for more scripts, or for more replies to the same
//                 request (sent in the order given). RULE is
//                     ID:REPLY         requests whose command id (decimal) is ID
//                     xHEXPREFIX:REPLY requests whose payload starts with these
//                                      bytes, e.g. x2205 for command 5
//                                      forwarded to CAN id 5
//                 The longest matching prefix wins. REPLY is the reply payload
//                 in hex; "$a-b" inserts request bytes a to b-1 (the command
//                 id is byte 0) and "$a-" the request from byte a on. An
//                 empty REPLY ("ID:") swallows the request without an answer.
//                     --script 2:0201            erase answers success
//                     --script '3:0301$1-5'      write answers success with
//                                                the request's offset
// --turning       the values reply (command 4, all fields) is a turning
//                 motor's: its motor current and speed change on every
//                 reply, so that what shows them redraws.
// --uuid HEX      the board's id, 24 hex digits, in place of the simulator's
//                 own: a second simulator is another board.
// --verbose       each request payload in hex on stderr.
//
// On start it prints, on stdout and in this order, "PORT <n>" (unless
// --no-tcp) and "PTY <path>" (unless --no-pty), then "READY". SIGTERM and
// SIGINT end it cleanly, so code written in the last second is still saved.
// Exit status 0 after a signal, 1 for bad options, 2 when a port or the
// pseudo-terminal cannot be opened.

#include "commands.h"
#include "simpeer.h"
#include "virtualkelb.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves the simulated controller on TCP and a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port (0: any)."), QStringLiteral("N"),
                                     QStringLiteral("0"));
    const QCommandLineOption noTcpOpt(QStringLiteral("no-tcp"), QStringLiteral("No TCP port."));
    const QCommandLineOption noPtyOpt(QStringLiteral("no-pty"), QStringLiteral("No pseudo-terminal."));
    const QCommandLineOption dataDirOpt(QStringLiteral("data-dir"), QStringLiteral("Storage folder root."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption scriptOpt(QStringLiteral("script"), QStringLiteral("Scripted answer."),
                                       QStringLiteral("RULE"));
    const QCommandLineOption turningOpt(QStringLiteral("turning"),
                                        QStringLiteral("Values replies of a turning motor."));
    const QCommandLineOption uuidOpt(QStringLiteral("uuid"), QStringLiteral("The board's id (24 hex digits)."),
                                     QStringLiteral("HEX"));
    const QCommandLineOption verboseOpt(QStringLiteral("verbose"), QStringLiteral("Log requests on stderr."));
    parser.addOptions({portOpt, noTcpOpt, noPtyOpt, dataDirOpt, scriptOpt, turningOpt, uuidOpt, verboseOpt});
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);

    bool portOk = false;
    const uint port = parser.value(portOpt).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "Bad value for --port" << Qt::endl;
        return 1;
    }

    struct Script
    {
        QByteArray prefix;
        QList<SimPeer::Reply> replies;
    };
    QList<Script> scripts;
    for (const QString &rule : parser.values(scriptOpt)) {
        Script script;
        SimPeer::Reply reply;
        bool hasReply = false;
        QString error;
        if (!SimPeer::parseScript(rule, script.prefix, reply, hasReply, &error)) {
            err << "Bad value for --script: " << error << Qt::endl;
            return 1;
        }
        if (hasReply) {
            script.replies.append(reply);
        }
        scripts.append(script);
    }

    const QByteArray uuid = QByteArray::fromHex(parser.value(uuidOpt).toLatin1());
    if (parser.isSet(uuidOpt) && (uuid.size() != 12 || uuid.toHex() != parser.value(uuidOpt).toLower().toLatin1())) {
        err << "Bad value for --uuid: 24 hex digits" << Qt::endl;
        return 1;
    }

    // Before the simulator exists: it takes its folder when it is made.
    if (parser.isSet(dataDirOpt)) {
        qputenv("XDG_DATA_HOME", parser.value(dataDirOpt).toLocal8Bit());
    }

    SimPeer peer;
    for (const Script &script : std::as_const(scripts)) {
        peer.addScript(script.prefix, script.replies);
    }

    if (parser.isSet(uuidOpt)) {
        peer.kelb()->setIdentity(uuid, HW_TYPE_KELB);
    }

    if (parser.isSet(turningOpt)) {
        // The simulator's own reply with every field zero but the two that
        // turn: motor current at byte 5 and speed at byte 23, big-endian.
        peer.setRequestHook([step = 0](const QByteArray &payload, QList<QByteArray> &replies) mutable {
            if (payload.size() != 1 || quint8(payload.at(0)) != COMM_GET_VALUES) {
                return false;
            }
            constexpr int kValuesReplyBytes = 74;
            QByteArray reply(kValuesReplyBytes, '\0');
            reply[0] = char(COMM_GET_VALUES);
            const qint32 current = qint32(2000 + (step * 137) % 6000);
            const qint32 rpm = qint32(10000 + (step * 911) % 40000);
            ++step;
            for (int i = 0; i < 4; ++i) {
                reply[5 + i] = char(quint32(current) >> (24 - 8 * i));
                reply[23 + i] = char(quint32(rpm) >> (24 - 8 * i));
            }
            replies.append(reply);
            return true;
        });
    }

    if (parser.isSet(verboseOpt)) {
        QObject::connect(&peer, &SimPeer::requestReceived, [](const QByteArray &payload) {
            QTextStream(stderr) << "request " << payload.toHex() << Qt::endl;
        });
    }

    if (!parser.isSet(noTcpOpt)) {
        if (!peer.listenTcp(quint16(port))) {
            err << "Could not listen on port " << port << Qt::endl;
            return 2;
        }
        out << "PORT " << peer.tcpPort() << Qt::endl;
    }
    if (!parser.isSet(noPtyOpt)) {
        if (!peer.openPty()) {
            err << "Could not open a pseudo-terminal" << Qt::endl;
            return 2;
        }
        out << "PTY " << peer.ptyName() << Qt::endl;
    }

    // Signals end the event loop instead of the process, so the simulator's
    // destructor saves what is pending.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, []() {
            char c = 0;
            [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &c, 1);
            QCoreApplication::quit();
        });
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }

    out << "READY" << Qt::endl;
    return app.exec();
}
