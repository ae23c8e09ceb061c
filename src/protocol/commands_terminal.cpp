/*
 * Carries terminal text, custom application and hardware data, and plot commands between the
 * program and the board. The send methods put a command id in front of the bytes and hand the
 * packet to emitData without waiting for an answer. The decoders raise the matching signals for
 * what comes in, and the emitPlot methods raise those same plot signals directly, so a listener
 * handles local and received plots alike.
 */
#include "commands.h"

void Commands::sendTerminalCmd(QString cmd)
{
    KByteArray vb;
    vb.appendUint8(COMM_SEND_TERMINAL_CMD);
    // The controller's interpreter reads Latin-1; anything beyond it goes as '?'.
    vb.append(cmd.toLatin1());
    emitData(vb, canTarget());
}

void Commands::sendTerminalCmdSync(QString cmd)
{
    KByteArray vb;
    vb.appendUint8(COMM_SEND_TERMINAL_CMD_SYNC);
    // Latin-1 here as in sendTerminalCmd, with the same loss for other characters.
    vb.append(cmd.toLatin1());
    emitData(vb, canTarget());
}

void Commands::sendCustomAppData(QByteArray data)
{
    KByteArray vb;
    vb.appendUint8(COMM_SEND_CUSTOM_APP_DATA);
    vb.append(data);
    emitData(vb, canTarget());
}

void Commands::sendCustomAppData(unsigned char *data, unsigned int len)
{
    // Null or empty input still sends a packet, one with the command id and no payload.
    if (data == nullptr || len == 0) {
        sendCustomAppData(QByteArray());
        return;
    }
    // This constructor makes a deep copy, so the caller may release data after the call.
    sendCustomAppData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(len)));
}

void Commands::sendCustomAppDataTo(int canId, QByteArray data)
{
    // 255 is the broadcast id of the bus, not one board.
    if (canId < 0 || canId > 254) {
        // Ids 0 to 254 pass; -1 or 255 is dropped with no packet and no signal.
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_SEND_CUSTOM_APP_DATA);
    vb.append(data);
    emitData(vb, canId);
}

void Commands::sendCustomHwData(QByteArray data)
{
    KByteArray vb;
    vb.appendUint8(COMM_SEND_CUSTOM_HW_DATA);
    vb.append(data);
    emitData(vb, canTarget());
}

void Commands::emitPlotInit(QString xLabel, QString yLabel)
{
    emit plotInitReceived(xLabel, yLabel);
}

void Commands::emitPlotData(double x, double y)
{
    emit plotDataReceived(x, y);
}

void Commands::emitPlotAddGraph(QString name)
{
    emit plotAddGraphReceived(name);
}

void Commands::emitPlotSetGraph(int graph)
{
    emit plotSetGraphReceived(graph);
}

void Commands::registerTerminalDecoders(DecoderTable &t)
{
    addDecoder(t, {COMM_PRINT}, [](Commands &c, int, KByteArray &vb) {
        // Zero bytes are part of the text, so no string pop here.
        emit c.printReceived(QString::fromLatin1(vb));
    });
    addDecoder(t, {COMM_SEND_CUSTOM_APP_DATA},
               [](Commands &c, int, KByteArray &vb) { emit c.customAppDataReceived(vb); });
    addDecoder(t, {COMM_SEND_CUSTOM_HW_DATA},
               [](Commands &c, int, KByteArray &vb) { emit c.customHwDataReceived(vb); });
    addDecoder(t, {COMM_PLOT_INIT}, [](Commands &c, int, KByteArray &vb) {
        // Popped into locals because the x label precedes the y label in the payload and argument
        // evaluation order is unspecified.
        const QString xLabel = vb.popFrontString();
        const QString yLabel = vb.popFrontString();
        emit c.plotInitReceived(xLabel, yLabel);
    });
    addDecoder(t, {COMM_PLOT_DATA}, [](Commands &c, int, KByteArray &vb) {
        const double x = vb.popFrontFloat32();
        const double y = vb.popFrontFloat32();
        emit c.plotDataReceived(x, y);
    });
    addDecoder(t, {COMM_PLOT_ADD_GRAPH},
               [](Commands &c, int, KByteArray &vb) { emit c.plotAddGraphReceived(vb.popFrontString()); });
    addDecoder(t, {COMM_PLOT_SET_GRAPH},
               [](Commands &c, int, KByteArray &vb) { emit c.plotSetGraphReceived(vb.popFrontInt8()); });
}
