#pragma once

#include "datatypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

struct CliOptions;
class KelbInterface;

// The bootloader and firmware upload jobs of the command-line job: the
// built-in bootloader for the board, and a firmware file with the wait for
// the board to come back, the check of the build it runs and the settings
// check and restore after the update. Failures go into the job's exit code.
class CliUpload
{
public:
    CliUpload(KelbInterface &kelb, const CliOptions &opts, int &exitCode, bool byAutoconnect);

    void bootloaderJob();
    void firmwareJob();

    // Why the firmware file cannot be read ("No such file or directory", "it
    // is not a regular file", ...); empty when it can. Checked before the
    // board is connected, so a mistyped name costs no connection.
    static QString firmwareFileProblem(const QString &path);
    // The line that names the file and the reason.
    // The refusal of a file over the firmware cap, naming its size and the cap.
    static QString firmwareTooLargeMessage(qint64 size);
    static bool firmwareFileTooLarge(const QString &path);
    static QString firmwareFileMessage(const QString &path, const QString &problem);

    // The symbol file that belongs to a firmware file: same folder, the last
    // suffix replaced by ".elf".
    static QString elfPathFor(const QString &firmwarePath);
    // Whether the image carries the build hash as a zero-terminated text.
    static bool imageHasBuild(const QByteArray &image, const QString &hash);
    // "6.05" for major 6, minor 5.
    static QString fwText(const FW_RX_PARAMS &params);
    // The build hash out of one printed line of "fw_info"; empty when the
    // line does not carry one.
    static QString buildHashFromLine(const QString &line);
    // The build hash after one printed text of "fw_info", given the one
    // found so far.
    static QString buildHashFromPrint(const QString &print, const QString &current);
    // Whether a reconnect that did not reopen the board's own port looks
    // for it on the other serial ports.
    static bool searchesOtherPorts(bool reopened, bool byAutoconnect, bool haveUuid, bool canFwd, bool searched);

private:
    // False when the board did not come back.
    bool rebootBeforeUpdate();
    // Reopens the link the way the job first opened it; with a UUID, may
    // look for the board on the other serial ports once per wait.
    void reconnectBoard(const QByteArray &uuid);
    QString readBuildHash();
    // True, with canId moved, when the board answers at another CAN id.
    bool findBoardOnBus(const QByteArray &uuid, int &canId);
    void settingsCheck(bool migrationOffered, bool settingsNotRead, bool verdictFailed);

    KelbInterface &mKelb;
    const CliOptions &mOpts;
    int &mExitCode;
    bool mByAutoconnect = false;
    // The serial port to reopen; follows the board when it came back on
    // another port.
    QString mSerialPort;
    // Set once the other serial ports were searched in the current wait.
    bool mPortsSearched = false;
};
