#pragma once

#include "fakeboard.h"

class FakeFlash;

#include <QtCore/QMap>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The script side of a controller behind a FakeBoard, for code-loader tests.
// Attached to a board it scripts the board's answers to the code and QML
// areas (erase 132/120, write 131/121, read 130/118, run 133), the stream
// request 139, the script console 138 (scripted prints, id 135) and the
// package store 166 with its six sub-commands.
//
// Both areas are 131072 bytes of flash that read 0xFF when erased. The store
// keeps its packages in the areas themselves, laid out as the tool lays out
// a restored area: an unnamed raw stored image may stand first (the script
// from before package lists, reported as legacy), every other package is a
// 64-byte "PKG1" header and its stored image, each entry starting at a
// multiple of 16. So an area written raw through 131/121 reads back as
// packages, and packages installed through 166 read back raw.
//
//     FakeBoard board;
//     QVERIFY(board.listen());
//     FakeFlash flash(&board);        // answers the firmware version
//     FakeCodeStore store(&board);
//     store.dropNext(COMM_LISP_ERASE_CODE, 2);
//
// The script settings are 256 addresses, unset until stored. The console
// answers the two forms the tool sends for them: "(map eeprom-read-i (range
// a b))" prints the list of values ("nil" for an unset address) and
// "(progn (eeprom-store-i a vi32) ... t)" stores and prints "t". Any other
// console line gets the scripted prints.
//
// wipe() empties both areas (and, on demand, the settings) as a firmware
// update does; wipeOnReboot() does that each time a FakeFlash installs an
// image.
//
// Faults apply to the next requests of one command id (for 166, of one
// sub-command): silence, a write reply naming another offset, a reply cut
// to its first byte, or a fixed status.
class FakeCodeStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int kAreaSize = 131072;
    static constexpr int kPkgCommand = 166;

    struct Package
    {
        QString name;
        QString version;
        QByteArray blob;
        int settingsBase = 0;
        int settingsCount = 0;
        bool raw = false;
    };

    explicit FakeCodeStore(FakeBoard *board, QObject *parent = nullptr);

    QByteArray codeArea() const { return mCode; }
    QByteArray qmlArea() const { return mQml; }
    void setCodeArea(const QByteArray &bytes);
    void setQmlArea(const QByteArray &bytes);
    // The packages an area holds, read from its layout.
    static QList<Package> packagesIn(const QByteArray &area);
    // A 64-byte package header.
    static QByteArray packageHeader(const QString &name, const QString &version, int blobLen, int settingsBase,
                                    int settingsCount);

    // Whether 166 is answered at all (default true).
    void setStoreEnabled(bool enabled) { mStoreEnabled = enabled; }
    void setSettingsSpace(int space) { mSettingsSpace = space; }
    // Package slots and script engine (0 LispBM, 1 Lua) the report states.
    void setMaxPackages(int max) { mMaxPackages = max; }
    void setLang(int lang) { mLang = lang; }
    // Printed, one print reply each, in answer to a console line.
    void setReplPrints(const QStringList &prints) { mReplPrints = prints; }
    void setStreamResult(short result) { mStreamResult = result; }
    QByteArray streamed() const { return mStreamed; }
    bool scriptRunning() const { return mRunning; }

    static constexpr int kSettingsCount = 256;
    QMap<int, qint32> settings() const { return mSettings; }
    void setSettings(const QMap<int, qint32> &settings) { mSettings = settings; }
    // Non-empty: the console prints this instead of the settings it is asked
    // to read.
    void setSettingsReadAnswer(const QString &text) { mSettingsReadAnswer = text; }
    // Console lines received for the settings, stores only.
    QStringList settingsStores() const { return mStores; }
    void wipe(bool settingsToo);
    void wipeOnReboot(FakeFlash *flash, bool settingsToo);

    // Area writes (131/121) after the first accepted ones of id are answered
    // with the ok flag false and change nothing; -1 accepts all.
    void refuseWritesAfter(int id, int accepted) { mRefuseAfter[id] = accepted; }

    void dropNext(int id, int count, int sub = -1);
    void shiftOffsetNext(int id, int count, int sub = -1);
    void cutNext(int id, int count, int sub = -1);
    void setStatus(int sub, int status);

    QList<FakeBoard::Reply> answer(const QByteArray &request);

private:
    struct Fault
    {
        int drop = 0;
        int shift = 0;
        int cut = 0;
    };

    static int key(int id, int sub) { return sub < 0 ? id : id * 256 + sub; }
    bool take(int &counter);
    QByteArray codeRead(const QByteArray &area, const QByteArray &request, int id) const;
    QByteArray store(const QByteArray &request);
    QByteArray report() const;
    QList<FakeBoard::Reply> console(const QString &line);
    static QByteArray layOut(const QList<Package> &packages);
    static int used(const QByteArray &area);
    static void setArea(QByteArray &area, const QByteArray &layout);

    QByteArray mCode;
    QByteArray mQml;
    bool mStoreEnabled = true;
    int mSettingsSpace = 64;
    int mMaxPackages = 8;
    int mLang = 0;
    QStringList mReplPrints;
    short mStreamResult = 0;
    QByteArray mStreamed;
    QString mSettingsReadAnswer;
    bool mRunning = false;
    QHash<int, Fault> mFaults;
    QMap<int, qint32> mSettings;
    QStringList mStores;
    QHash<int, int> mRefuseAfter;
    QHash<int, int> mAccepted;
    QHash<int, int> mStatus;

    // The package being written through 166, per kind.
    struct Pending
    {
        bool open = false;
        QString name;
        QString version;
        QByteArray blob;
        int settings = 0;
        // The package takes the place and settings of the unnamed older script.
        bool takeLegacy = false;
    };
    Pending mPending[2];
};
