#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QString>

struct CliOptions;
class CameraFeed;
class BoardSession;

// The camera bench of the command-line job: watches a camera feed over the
// job's connection for each listed picture size and prints how fast and how
// fresh the pictures came.
class CliCamera
{
public:
    // What one size's watch saw.
    struct Watch
    {
        qint64 firstMs = -1;
        qint64 lastMs = -1;
        QList<int> ages;
        QList<int> bytes;
        QString lastMessage;
        QElapsedTimer clock;
    };

    CliCamera(BoardSession &kelb, const CliOptions &opts, int &exitCode);

    void benchJob();
    // The bench as the command-line job calls it (CliJob::CameraBench).
    static void runBench(BoardSession &kelb, const CliOptions &opts, int &exitCode);

    // The printed line of one size, without its line end.
    static QString resultLine(const QString &size, int width, int height, const Watch &watch);
    static QString noPictureLine(const QString &size, int seconds, const QString &lastMessage);

    static void cameraMessageKeeper(const CameraFeed &feed, Watch &watch);
    static void cameraFrameRecorder(const CameraFeed &feed, Watch &watch);

private:
    void watchSize(const QString &size);

    BoardSession &mKelb;
    const CliOptions &mOpts;
    int &mExitCode;
};
