/*
 * Tests CrashElfIndex, which records ELF files in a JSON index under their SHA-256 and, where
 * readable, their build ID, and finds them again by a prefix of either. ElfBuilder makes small
 * files in memory, write() puts them in a shared temporary folder, and add() and find() work on
 * their paths. readIndex() then looks at the stored JSON directly, to see which members were kept
 * or dropped. The index is one file at a fixed path, so init() clears it before every test and
 * data row.
 */
#include "crashelfindex.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtTest/QtTest>

namespace {

// Builds small ELF files: a 52-byte header, note sections and a section
// header table at the end, all little-endian unless asked otherwise.
class ElfBuilder
{
public:
    // Changes only the marker in the header: 1 means 32-bit and 2 means 64-bit. The rest of the
    // file is still laid out as 32-bit, so a reader has to go by this byte. The data byte works
    // the same way, with 1 for little-endian and 2 for big-endian.
    void setClassByte(char c) { mClass = c; }
    void setDataByte(char d) { mData = d; }

    // A note section holding the given notes, each (name, type, descriptor).
    struct Note
    {
        QByteArray name;
        quint32 type;
        QByteArray desc;
    };
    // Each note is three words (name size, descriptor size, type), then the name and the
    // descriptor, both filled up with zeros to a multiple of four. The size words give the lengths
    // without the filling: a 5-byte name is stored as 5 but takes 8 bytes.
    void addNoteSection(const QList<Note> &notes)
    {
        QByteArray section;
        for (const Note &n : notes) {
            appendLe32(section, quint32(n.name.size()));
            appendLe32(section, quint32(n.desc.size()));
            appendLe32(section, n.type);
            section += n.name + QByteArray(pad(n.name.size()), '\0');
            section += n.desc + QByteArray(pad(n.desc.size()), '\0');
        }
        mSections.append({7, section});
    }
    // Takes the bytes as they are, so a test can store a note whose sizes do not match its
    // content.
    void addRawNoteSection(const QByteArray &bytes) { mSections.append({7, bytes}); }
    void addDataSection(const QByteArray &bytes) { mSections.append({1, bytes}); }

    // Lays out the header, then the section contents without gaps, then the table of section
    // headers. The header's table position and count are filled in last, once the contents have
    // fixed them.
    QByteArray build() const
    {
        QByteArray body;
        QList<QPair<quint32, quint32>> placement;
        for (const auto &s : mSections) {
            // The offset must be taken before the bytes are appended. With a 4-byte section first,
            // it starts at 52 and the next one at 56.
            placement.append({quint32(52 + body.size()), quint32(s.second.size())});
            body += s.second;
        }
        QByteArray file(52, '\0');
        file[0] = 0x7f;
        file[1] = 'E';
        file[2] = 'L';
        file[3] = 'F';
        file[4] = mClass;
        file[5] = mData;
        file[6] = 1;
        file += body;
        const quint32 shOff = quint32(file.size());
        // Entry 0 is the null section every ELF starts with.
        file += QByteArray(40, '\0');
        for (int i = 0; i < mSections.size(); i++) {
            QByteArray header(40, '\0');
            // In a 32-bit section header the type is at byte 4, the file offset at 16 and the size
            // at 20. The other fields stay zero.
            qToLittleEndian<quint32>(mSections[i].first, header.data() + 4);
            qToLittleEndian<quint32>(placement[i].first, header.data() + 16);
            qToLittleEndian<quint32>(placement[i].second, header.data() + 20);
            file += header;
        }
        // Position of the table, size of one entry, and number of entries. The count is one higher
        // than the sections added, because of the null entry.
        qToLittleEndian<quint32>(shOff, file.data() + 32);
        qToLittleEndian<quint16>(40, file.data() + 46);
        qToLittleEndian<quint16>(quint16(mSections.size() + 1), file.data() + 48);
        return file;
    }

private:
    // The outer modulo turns a full 4 into 0: a length of 5 needs 3 bytes, a length of 4 needs
    // none.
    static int pad(qsizetype n) { return int((4 - n % 4) % 4); }
    static void appendLe32(QByteArray &a, quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        a.append(b, 4);
    }

    char mClass = 1;
    char mData = 1;
    QList<QPair<quint32, QByteArray>> mSections;
};

// The owner name includes its terminating zero, so the length has to be given.
const QByteArray kGnu("GNU\0", 4);

// Twenty bytes, a0 to b3, the length of a SHA-1 build ID.
QByteArray buildId20()
{
    QByteArray id;
    for (int i = 0; i < 20; i++) {
        id.append(char(0xA0 + i));
    }
    return id;
}

}

class TestCrashElfIndex : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sends the standard paths to a test location, so the user's own index is not touched. It
        // has to happen before indexPath() is first used.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(mDir.isValid());
    }

    void init()
    {
        QFile::remove(CrashElfIndex::indexPath());
        // The path can also be a folder, if addFailures() stopped before removing the one it made.
        QDir().rmdir(CrashElfIndex::indexPath());
    }

    void cleanupTestCase() { QFile::remove(CrashElfIndex::indexPath()); }

    void sha256OfFile()
    {
        // The expected value is the published SHA-256 test vector for these three bytes.
        const QString path = write("abc.txt", "abc");
        QCOMPARE(CrashElfIndex::fileSha256Hex(path),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(CrashElfIndex::fileSha256Hex(mDir.filePath("missing")), QString());
    }

    void buildIdFromNotes_data()
    {
        QTest::addColumn<QByteArray>("elf");
        QTest::addColumn<QString>("buildId");

        const QByteArray id = buildId20();
        const QString idHex = QString::fromLatin1(id.toHex());
        {
            ElfBuilder b;
            b.addDataSection("code");
            // The 5-byte name makes the first note 12 + 8 + 4 = 24 bytes long. A reader that
            // ignores the padding would miss the second note.
            b.addNoteSection({{QByteArray("Kelb\0", 5), 1, "abcd"}, {kGnu, 3, id}});
            QTest::newRow("after another note") << b.build() << idHex;
        }
        {
            ElfBuilder b;
            // Neither note here gives an ID: the first has another type and the second an empty
            // descriptor. The search must go on to the next section.
            b.addNoteSection({{kGnu, 1, "ABI!"}, {kGnu, 3, QByteArray()}});
            b.addNoteSection({{kGnu, 3, QByteArray::fromHex("0102")}});
            QTest::newRow("second note section") << b.build() << QStringLiteral("0102");
        }
        {
            ElfBuilder b;
            // Type and name length match a real build ID note, so only the owner name tells them
            // apart.
            b.addNoteSection({{QByteArray("GNX\0", 4), 3, id}});
            QTest::newRow("other owner") << b.build() << QString();
        }
        {
            ElfBuilder b;
            b.setClassByte(2);
            b.addNoteSection({{kGnu, 3, id}});
            QTest::newRow("64-bit") << b.build() << QString();
        }
        {
            ElfBuilder b;
            b.setDataByte(2);
            b.addNoteSection({{kGnu, 3, id}});
            QTest::newRow("big-endian") << b.build() << QString();
        }
        {
            // The descriptor claims far more bytes than the file holds.
            QByteArray note;
            // Little-endian words: name size 4, descriptor size 0x10000000, type 3. Just 20
            // descriptor bytes follow.
            note += QByteArray::fromHex("04000000") + QByteArray::fromHex("00000010") + QByteArray::fromHex("03000000");
            note += kGnu + id;
            ElfBuilder b;
            b.addRawNoteSection(note);
            QTest::newRow("descriptor past the end") << b.build() << QString();
        }
        {
            ElfBuilder b;
            b.addNoteSection({{kGnu, 3, id}});
            QByteArray elf = b.build();
            // The file is 52 + 36 + 80 = 168 bytes. Cutting 20 leaves only half of the last
            // section header, the one that describes the notes.
            elf.truncate(elf.size() - 20);
            QTest::newRow("section headers cut off") << elf << QString();
        }
        // The literal is split because E is a hex digit and would otherwise be read as part of the
        // \x7f escape.
        QTest::newRow("short file") << QByteArray("\x7f"
                                                  "ELF\x01\x01",
                                                  6)
                                    << QString();
        QTest::newRow("not an ELF") << QByteArray(200, 'x') << QString();
    }

    void buildIdFromNotes()
    {
        QFETCH(QByteArray, elf);
        QFETCH(QString, buildId);
        QCOMPARE(CrashElfIndex::elfBuildId(write("probe.elf", elf)), buildId);
    }

    void addIndexesHashAndBuildId()
    {
        ElfBuilder b;
        b.addNoteSection({{kGnu, 3, buildId20()}});
        const QString path = write("fw.elf", b.build());
        const QString hash = CrashElfIndex::fileSha256Hex(path);

        QCOMPARE(CrashElfIndex::add(path), hash);
        const QJsonObject index = readIndex();
        // One file gets two members. The list is sorted because QJsonObject returns its keys in
        // order, and which comes first depends on the hash.
        QStringList keys = {QStringLiteral("buildid:") + buildId20().toHex(), hash};
        keys.sort();
        QCOMPARE(index.keys(), keys);
        QCOMPARE(index.value(hash).toString(), QFileInfo(path).absoluteFilePath());
        // The index is written as indented JSON, with four spaces before each key.
        QVERIFY(readIndexText().contains("\n    \""));

        ElfBuilder b64;
        b64.setClassByte(2);
        b64.addNoteSection({{kGnu, 3, buildId20()}});
        const QString path64 = write("fw64.elf", b64.build());
        // No build ID is read from a 64-bit file, but it is still indexed by its hash. That makes
        // 2 + 1 = 3 members.
        QCOMPARE(CrashElfIndex::add(path64), CrashElfIndex::fileSha256Hex(path64));
        QCOMPARE(readIndex().size(), 3);
    }

    void addFailures()
    {
        QCOMPARE(CrashElfIndex::add(mDir.filePath("missing.elf")), QString());

        // A folder where the index file belongs cannot be written.
        QVERIFY(QDir().mkpath(CrashElfIndex::indexPath()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not write .*crash_elfs\\.json"));
        // The file itself can be read and hashed. The empty result reports that the index could
        // not be saved.
        QCOMPARE(CrashElfIndex::add(write("a.elf", "not an elf")), QString());
        QVERIFY(QDir().rmdir(CrashElfIndex::indexPath()));
    }

    void unreadableIndexIsReplaced()
    {
        QFile index(CrashElfIndex::indexPath());
        QVERIFY(index.open(QIODevice::WriteOnly));
        // Valid JSON, but an array where the index has to be an object.
        index.write("[1, 2, 3]");
        index.close();

        const QString path = write("b.elf", "plain file");
        const QString hash = CrashElfIndex::add(path);
        QVERIFY(!hash.isEmpty());
        // A file that is not an ELF gets the hash member alone.
        QCOMPARE(readIndex().keys(), QStringList({hash}));
    }

    void findByEitherKey_data()
    {
        QTest::addColumn<QString>("id");
        const QString idHex = QString::fromLatin1(buildId20().toHex());
        QTest::newRow("build id prefix, upper case") << idHex.left(8).toUpper();
        QTest::newRow("with buildid: prefix") << QStringLiteral("buildid:") + idHex.left(8);
        QTest::newRow("whole build id") << idHex;
        // A placeholder, since the hash is not known until the test has written the file.
        QTest::newRow("hash prefix") << QStringLiteral("#hash");
    }

    void findByEitherKey()
    {
        QFETCH(QString, id);
        ElfBuilder b;
        b.addNoteSection({{kGnu, 3, buildId20()}});
        const QString path = write("find.elf", b.build());
        const QString hash = CrashElfIndex::add(path);
        QVERIFY(!hash.isEmpty());
        if (id == QLatin1String("#hash")) {
            id = hash.left(12);
        }
        QCOMPARE(CrashElfIndex::find(id), QFileInfo(path).absoluteFilePath());
        QCOMPARE(CrashElfIndex::find(QStringLiteral("ffffffff")), QString());
        // An empty string is a prefix of every key, yet it must match nothing.
        QCOMPARE(CrashElfIndex::find(QString()), QString());
    }

    // A rebuilt ELF at the same path no longer matches its old members; each
    // is dropped on its own when it is found stale.
    void staleMembersAreDropped()
    {
        ElfBuilder b;
        b.addNoteSection({{kGnu, 3, buildId20()}});
        const QString path = write("rebuilt.elf", b.build());
        const QString oldHash = CrashElfIndex::add(path);
        const QString buildKey = QStringLiteral("buildid:") + buildId20().toHex();

        ElfBuilder rebuilt;
        rebuilt.addNoteSection({{kGnu, 3, QByteArray::fromHex("beef")}});
        // Same name and so the same path, but the content now has a different hash and build ID.
        write("rebuilt.elf", rebuilt.build());

        QCOMPARE(CrashElfIndex::find(oldHash), QString());
        // Only the member that was looked up goes. The build ID key is stale as well, but stays
        // until a search reaches it.
        QCOMPARE(readIndex().keys(), QStringList({buildKey}));

        QCOMPARE(CrashElfIndex::find(buildKey), QString());
        QCOMPARE(readIndex().keys(), QStringList());
    }

    // The visit passes a member whose file is gone, drops it and goes on to
    // the next matching key.
    void missingFileIsDroppedAndSearchGoesOn()
    {
        ElfBuilder first;
        first.addNoteSection({{kGnu, 3, QByteArray::fromHex("aa01")}});
        ElfBuilder second;
        second.addNoteSection({{kGnu, 3, QByteArray::fromHex("aa02")}});
        const QString gone = write("gone.elf", first.build());
        const QString kept = write("kept.elf", second.build());
        QVERIFY(!CrashElfIndex::add(gone).isEmpty());
        QVERIFY(!CrashElfIndex::add(kept).isEmpty());
        QVERIFY(QFile::remove(gone));

        // The prefix matches both build IDs whatever its case. Key order puts aa01, whose file is
        // gone, before aa02.
        QCOMPARE(CrashElfIndex::find(QStringLiteral("AA0")), QFileInfo(kept).absoluteFilePath());
        const QJsonObject index = readIndex();
        QVERIFY(!index.contains(QStringLiteral("buildid:aa01")));
        QVERIFY(index.contains(QStringLiteral("buildid:aa02")));
        // Two files made four members and one was dropped. The hash member of the removed file is
        // still there, because this search did not match it.
        QCOMPARE(index.size(), 3);
    }

private:
    // Replaces a file of the same name and returns its full path, or an empty string if it cannot
    // be opened. The data reaches the disk when the QFile is destroyed on return.
    QString write(const QString &name, const QByteArray &data)
    {
        const QString path = mDir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return QString();
        }
        file.write(data);
        return path;
    }

    static QByteArray readIndexText()
    {
        QFile file(CrashElfIndex::indexPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A missing or unreadable index comes out as an empty object, so the key checks do not tell it
    // from an index without members.
    static QJsonObject readIndex() { return QJsonDocument::fromJson(readIndexText()).object(); }

    // Shared by all tests and not emptied between them, so files stay on disk until the test
    // object is destroyed.
    QTemporaryDir mDir;
};

QTEST_GUILESS_MAIN(TestCrashElfIndex)
#include "tst_crashelfindex.moc"
