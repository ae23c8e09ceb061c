#pragma once

#include "commands.h"
#include "fakeboard.h"
#include "fakecodestore.h"
#include "fakeflash.h"
#include "kelbtestenv.h"
#include "savedpackage.h"
#include "storedimage.h"
#include "testsession.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtTest/QTest>

#include <memory>

// A controller with its code and QML areas, package store and script
// settings on loopback TCP, and a connection that has read its firmware
// version.
struct BackupRig
{
    std::unique_ptr<QTemporaryDir> settings = kelbtest::freshSettings();
    FakeBoard board;
    FakeFlash flash{&board};
    FakeCodeStore store{&board};
    std::unique_ptr<BoardSession> k;

    bool start()
    {
        flash.setUuid(QByteArray());
        if (!board.listen()) {
            return false;
        }
        k = testsession::make();
        testsession::connectTcp(k.get(), board.port());
        QDeadlineTimer deadline(15000);
        while (!k->fwRx() && !deadline.hasExpired()) {
            QTest::qWait(10);
        }
        board.clearReceived();
        return k->fwRx();
    }

    // Offsets of the area writes of one id.
    QList<quint32> writeOffsets(int id) const
    {
        QList<quint32> out;
        for (const QByteArray &r : board.received(id)) {
            out.append(qFromBigEndian<quint32>(r.constData() + 1));
        }
        return out;
    }
};

namespace backuptest {

// A stored blob as the board keeps it: head, flags word, body.
inline QByteArray blob(const QByteArray &body)
{
    return StoredImage::frame(QByteArray(2, 0) + body);
}

inline SavedPackage package(const QString &name, const QByteArray &code, const QByteArray &qml, int base, int count)
{
    SavedPackage p;
    p.name = name;
    p.version = QStringLiteral("1.0");
    p.code = code;
    p.qml = qml;
    p.settingsBase = base;
    p.settingsCount = count;
    return p;
}

// Lays packages into an area the way the board keeps them (no raw entry).
inline QByteArray area(const QList<SavedPackage> &packages, bool code)
{
    QByteArray out;
    for (const SavedPackage &p : packages) {
        const QByteArray &b = code ? p.code : p.qml;
        if (b.isEmpty()) {
            continue;
        }
        out += FakeCodeStore::packageHeader(p.name, p.version, int(b.size()), code ? p.settingsBase : 0,
                                            code ? p.settingsCount : 0);
        out += b;
        out += QByteArray((16 - out.size() % 16) % 16, char(0xFF));
    }
    return out;
}

// Packages a (code, QML, settings 0..3) and b (code, settings 4..5).
inline QList<SavedPackage> twoPackages()
{
    return {package(QStringLiteral("a"), blob(QByteArray(700, 'a')), blob("qml of a"), 0, 4),
            package(QStringLiteral("b"), blob(QByteArray(90, 'b')), QByteArray(), 4, 2)};
}

inline void install(FakeCodeStore &store, const QList<SavedPackage> &packages)
{
    store.setCodeArea(area(packages, true));
    store.setQmlArea(area(packages, false));
}

} // namespace backuptest
