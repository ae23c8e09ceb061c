#pragma once

#include "codeloader.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

class BoardSession;

// The board's script (and, for a job that replaces it too, its QML) kept on
// disk while an upload or install replaces it, beside the firmware update's
// copies (update-backups/), with a mark that the job is under way. On a board
// with a package table the copy is the bundle of its packages. A process
// killed midway leaves both; the next run against that board that finds no
// script, or another one than the job was writing, says that an upload was
// cut and how to put the kept one back.
class CliScriptKeeper
{
public:
    // What a board holds now, in the forms the mark names: null where it
    // could not be read (or, for the QML, was not read).
    struct Holds
    {
        const QByteArray *script = nullptr;
        const QByteArray *qml = nullptr;
    };
    // What a cut job left on disk for a board.
    struct Cut
    {
        QString folder;
        // The job also replaced the QML.
        bool qml = false;
        // On a board with a package table: the package it was installing.
        QString package;
        // The board's earlier script could not be read before the erase:
        // the folder holds the mark alone, no copy.
        bool unkept = false;
    };
    // What a cut job kept, read back.
    struct Kept
    {
        QByteArray script;
        bool hasQml = false;
        QByteArray qml;
        bool packages = false;
    };

    // A script upload: script is the image it writes.
    CliScriptKeeper(BoardSession &kelb, const QByteArray &script);
    // A package install, which replaces the QML as well.
    CliScriptKeeper(BoardSession &kelb, const KelbPackage &pkg);

    // Before the first change, with what the board holds. Tells of an
    // earlier cut job; keeps what the board holds unless a cut job's copy is
    // still to be put back. False when it could not be kept.
    bool beforeErase(const CodeLoader::EarlierCode &earlier);
    // The job ended with the board whole (written, or put back).
    void done();
    // The job failed and the board is not whole: names the kept copy.
    void tellKept() const;

    // Tells of a cut job on this board when what it holds is not what the
    // job was writing; a mark the board shows to be stale goes.
    static void tellIfCut(BoardSession &kelb, const Holds &holds);
    // The copy a cut job left for this board; an empty folder when there is
    // none.
    static Cut cut(BoardSession &kelb);
    // Reads the copy in folder; false when it holds nothing to put back.
    static bool readKept(const QString &folder, Kept *kept);
    // The copy was put back: the mark goes.
    static void forgetCut(BoardSession &kelb);

private:
    static QString boardName(BoardSession &kelb);
    static QString keptText(const QString &folder);
    // Where the mark of a job that erased without a copy lies.
    static QString unkeptFolder(BoardSession &kelb);
    bool markUnkept(const QByteArray &mark);
    void warnUnread(bool packages) const;
    static QString markPath(const QString &folder);
    static QString qmlPath(const QString &folder);
    static Cut readCut(const QString &folder);
    QByteArray markFor(bool packages) const;

    BoardSession &mKelb;
    QByteArray mWriting;
    // The QML image the job leaves (empty: none) and the package's name on a
    // board with a package table; unset for a job that leaves the QML.
    bool mReplacesQml = false;
    QByteArray mWritingQml;
    QString mPackage;
    QString mFolder;
    // The folder is this job's own, not one a cut job left.
    bool mOwnFolder = false;
    // The cut job replaced the QML and this one leaves it: the cut stays
    // told until its QML is put back or replaced too.
    bool mOwesCutQml = false;
};
