#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

class BoardSession;

// The board's script kept on disk while an upload replaces it, beside the
// firmware update's copies (update-backups/), with a mark that the upload is
// under way. A process killed midway leaves both; the next run against that
// board that finds no script, or another one than the upload was writing,
// says that an upload was cut and how to put the kept one back.
class CliScriptKeeper
{
public:
    // writing: the image the upload writes.
    CliScriptKeeper(BoardSession &kelb, const QByteArray &writing);

    // Before the first erase, with what the board holds (null: unread).
    // Tells of an earlier cut upload; keeps the board's script unless a cut
    // one's copy is still to be put back. False when it could not be kept.
    bool beforeErase(const QByteArray *boardScript);
    // The upload ended with the board whole (written, or put back).
    void done();

    // Tells of a cut upload to this board when its script is not what the
    // upload was writing; a mark the board shows to be stale goes.
    static void tellIfCut(BoardSession &kelb, const QByteArray &boardScript, bool readable);
    // The folder of the copy a cut upload left for this board; empty when
    // there is none.
    static QString cutCopy(BoardSession &kelb);
    // The copy was put back: the mark goes.
    static void forgetCut(BoardSession &kelb);

private:
    static QString boardName(BoardSession &kelb);
    static QString markPath(const QString &folder);
    static bool servedAs(const QByteArray &boardScript, const QByteArray &markText);

    BoardSession &mKelb;
    QByteArray mWriting;
    QString mFolder;
};
