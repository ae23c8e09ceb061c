#pragma once

#include <QtCore/QProcess>
#include <QtCore/QStringList>

// The simulated controller as a process of its own (fw_sim_peer, whose path
// the suite defines as FW_SIM_PEER_PATH), on a TCP port it picks. Returns the
// port once the peer says READY; 0 when it did not start.
inline int startSimPeerProcess(QProcess &peer, const QString &dataDir, const QStringList &extra = {})
{
    peer.start(QStringLiteral(FW_SIM_PEER_PATH), QStringList{"--no-pty", "--data-dir", dataDir} + extra);
    if (!peer.waitForStarted()) {
        return 0;
    }
    int port = 0;
    bool ready = false;
    // Generous: a loaded machine may take its time to start a process.
    while (!ready && peer.waitForReadyRead(30000)) {
        while (peer.canReadLine()) {
            const QByteArray line = peer.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                port = line.mid(5).toInt();
            }
            ready = ready || line == "READY";
        }
    }
    return ready ? port : 0;
}
