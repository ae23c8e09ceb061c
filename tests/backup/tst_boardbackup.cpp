/*
 * Runs backup and restore code against a fake controller over loopback TCP and compares reports,
 * request logs and the board's final contents. The first tests are pure: they check console text,
 * reply parsing and area layout without a board. The others start a fresh rig, put code or
 * settings on the fake board, call a read or restore function, then inspect what was sent and what
 * is stored. The request log adds up from the rig's start until it is cleared, so exact request
 * counts depend on where a test clears it. Package-list support is switched off on the fake to
 * drive the paths for a single plain script.
 */
#include "boardbackup.h"
#include "boardbackuprig.h"
#include "boardrestore.h"
#include "codeloaderstore.h"
#include "packagerestore.h"
#include "packet.h"
#include "updatebackup.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

using namespace backuptest;

namespace {

// The code loader's store on the rig's connection, made afresh for each
// board operation as the program makes it.
std::unique_ptr<CodeLoaderStore> loaderStore(BackupRig &rig)
{
    // Callers pass loaderStore(rig).get() straight into a call. The temporary lives until that
    // full expression ends, so the pointer is good for the call and must not be kept after it.
    return std::make_unique<CodeLoaderStore>(rig.k.get());
}

} // namespace

// The reads of a board's script and packages, the console forms of its
// settings, the layout of a package area and the restore of code after a
// firmware update, against the fake controller.
class TestBoardBackup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase runs before the rest, and a slot ending in
    // _data fills the table that its namesake runs over once per row. Renaming one of a pair
    // without the other cuts the test off from its rows.
    void initTestCase();
    void consoleForms();
    void storeCommandsStayShortAndCoverAll();
    void parseReply_data();
    void parseReply();
    void layout_data();
    void layout();
    void headerCrcLeavesOutFlags();
    void changedAndJoined();

    void scriptReadInParts();
    void scriptReadEndsOnBadReplies_data();
    void scriptReadEndsOnBadReplies();
    void codeForBackup();

    void plainScriptRestore_data();
    void plainScriptRestore();
    void packagesRoundTrip();
    void otherPackagesKept();
    void refusedWriteReported();
    void oneScriptFirmware_data();
    void oneScriptFirmware();
    void settingsRestored();
    void settingsReadBackDecides_data();
    void settingsReadBackDecides();
};

// The scale goes into the environment before any test starts a restore.
void TestBoardBackup::initTestCase()
{
    // The restore's reply and restart waits, a fifth as long: the steps and
    // their order stay those of a real run.
    qputenv("KT_WAIT_SCALE", "0.2");
}

void TestBoardBackup::consoleForms()
{
    // The end of the range is exclusive: 16 settings from address 240 give 240 + 16 = 256, so the
    // last one read is 255.
    QCOMPARE(eepromReadCommand(240, 16), QStringLiteral("(map eeprom-read-i (range 240 256))"));
    QCOMPARE(eepromStoreCommands({{7, -1}}, 380), QStringList{QStringLiteral("(progn (eeprom-store-i 7 -1i32) t)")});
    // With nothing to store there must be no command at all, not an empty progn.
    QVERIFY(eepromStoreCommands({}, 380).isEmpty());
}

void TestBoardBackup::storeCommandsStayShortAndCoverAll()
{
    // The values make the text long: odd addresses hold the lowest 32-bit number, even ones
    // numbers just below the highest. The lowest is written as a subtraction because 2147483648
    // does not fit an int literal.
    QMap<int, qint32> all;
    for (int a = 0; a < 256; a++) {
        all.insert(a, a % 2 ? -2147483647 - 1 : 2147483647 - a);
    }
    const QStringList commands = eepromStoreCommands(all, 380);
    // The longest item, such as "(eeprom-store-i 255 -2147483648i32)", has 35 characters, so 256
    // settings cannot fit in one command of 380.
    QVERIFY(commands.size() > 1);
    static const QRegularExpression item(QStringLiteral("\\(eeprom-store-i (\\d+) (-?\\d+)i32\\)"));
    QList<int> order;
    QMap<int, qint32> stored;
    for (const QString &c : commands) {
        QVERIFY2(c.size() <= 380, qPrintable(c));
        // Each command must be complete by itself, so a split may fall only between items and
        // never inside one.
        QVERIFY(c.startsWith(QStringLiteral("(progn (eeprom-store-i ")) && c.endsWith(QStringLiteral(") t)")));
        auto it = item.globalMatch(c);
        while (it.hasNext()) {
            const auto m = it.next();
            order.append(m.captured(1).toInt());
            stored.insert(m.captured(1).toInt(), m.captured(2).toInt());
        }
    }
    // A map hides repeats, because a second store to an address just replaces the first. The order
    // list closes that gap: it equals the sorted keys only if each address is stored once, in
    // rising order.
    QCOMPARE(stored, all);
    QCOMPARE(order, all.keys());
}

void TestBoardBackup::parseReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("values");

    // Values are numbered from the first address, and nil uses up an address without giving a
    // value: from 8 on, 5 is setting 8, -3 is 9, nil skips 10 and 70000 is 11. The i32 suffix is
    // optional, and a prompt before the list is ignored.
    QTest::newRow("mixed") << "> (5i32 -3 nil 70000i32)\n" << 8 << 4 << true << "8=5 9=-3 11=70000";
    // Console output may hold an earlier list, here (9 9), so the last one counts.
    QTest::newRow("last list taken") << "(9 9)\n(1 2)\n" << 0 << 2 << true << "0=1 1=2";
    QTest::newRow("runs of blanks") << "(  1\t\n 2  )" << 0 << 2 << true << "0=1 1=2";
    // Three entries for a count of four fail. The nil is counted as an entry, so it is not what
    // makes the list short.
    QTest::newRow("too few") << "(5i32 -3 nil)" << 8 << 4 << false << "";
    QTest::newRow("a fraction") << "(5.0)" << 0 << 1 << false << "";
    // Values parsed before the bad entry stay in the map even though the call fails, so a caller
    // has to look at the result before using the map.
    QTest::newRow("kept before failure") << "(1 x 3)" << 0 << 3 << false << "0=1";
    // 2147483648 is one more than a signed 32-bit value can hold; it is refused rather than
    // wrapped to a negative number.
    QTest::newRow("past 32 bits") << "(2147483648)" << 0 << 1 << false << "";
    QTest::newRow("no list") << "t" << 0 << 1 << false << "";
    QTest::newRow("unclosed") << "(1 2" << 0 << 2 << false << "";
    QTest::newRow("Nil is not nil") << "(Nil)" << 0 << 1 << false << "";
}

void TestBoardBackup::parseReply()
{
    QFETCH(QString, reply);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(bool, ok);
    QFETCH(QString, values);

    // The map is compared for failing rows too, which pins down what a failed parse leaves behind.
    QMap<int, qint32> map;
    QCOMPARE(parseEepromReply(reply, first, count, map), ok);
    QStringList got;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        got.append(QStringLiteral("%1=%2").arg(it.key()).arg(it.value()));
    }
    QCOMPARE(got.join(QLatin1Char(' ')), values);
}

void TestBoardBackup::layout_data()
{
    QTest::addColumn<QList<SavedPackage>>("packages");
    QTest::addColumn<int>("areaSize");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("headerAt");
    QTest::addColumn<QString>("error");

    // A 64-byte header and 100 bytes of code make 164, padded to the next multiple of 16: 176. The
    // unnamed script has no header, so its 40 bytes take up 48.
    const SavedPackage named = package(QStringLiteral("n"), QByteArray(100, 'c'), QByteArray(), 3, 2);
    const SavedPackage script = package(QString(), QByteArray(40, 's'), QByteArray(), 0, 0);
    QTest::newRow("one named") << QList<SavedPackage>{named} << 131072 << 176 << 0 << "";
    // The script is passed second but must be laid at offset 0, which moves the named package's
    // header to 48 and the total to 48 + 176 = 224.
    QTest::newRow("script goes first") << QList<SavedPackage>{named, script} << 131072 << 48 + 176 << 48 << "";
    QTest::newRow("two scripts") << QList<SavedPackage>{script, named, script} << 131072 << 0 << -1
                                 << "two unnamed scripts";
    // The code length is chosen so that header and code make 131088, already a multiple of 16.
    // That is 16 bytes over the area, the smallest excess that padded sizes allow.
    const SavedPackage big = package(QStringLiteral("big"), QByteArray(131088 - 64, 'x'), QByteArray(), 0, 0);
    QTest::newRow("too big") << QList<SavedPackage>{big} << 131072 << 0 << -1
                             << "131088 bytes, and the area holds 131072";
}

void TestBoardBackup::layout()
{
    QFETCH(QList<SavedPackage>, packages);
    QFETCH(int, areaSize);
    QFETCH(int, size);
    QFETCH(int, headerAt);
    QFETCH(QString, error);

    QString err;
    const QByteArray image = layOutPackageArea(packages, PackageArea::Code, areaSize, false, &err);
    QCOMPARE(err, error);
    QCOMPARE(int(image.size()), size);
    // A refused layout has no header to look at; the error text and the empty image were compared
    // above.
    if (headerAt < 0) {
        return;
    }
    QCOMPARE(image.mid(headerAt, 4), QByteArray("PKG1"));
    // With the header at 48 these 8 bytes are the padding after the 40-byte script. With the
    // header at 0 nothing precedes it, and the check compares two empty arrays.
    QCOMPARE(image.mid(headerAt - (headerAt ? 8 : 0), headerAt ? 8 : 0), QByteArray(headerAt ? 8 : 0, char(0xFF)));
    // The named package ends the image in both accepted rows, and 176 - 164 leaves 12 bytes of
    // padding.
    QCOMPARE(image.right(12), QByteArray(12, char(0xFF)));

    // The board's own reading of the area finds each package where it was put.
    QByteArray readable = image;
    if (headerAt > 0) {
        // The raw script must be a whole stored image for the board to see it.
        readable.replace(0, 40, blob(QByteArray(32, 's')));
    }
    const QList<FakeCodeStore::Package> found = FakeCodeStore::packagesIn(readable);
    QCOMPARE(found.size(), headerAt > 0 ? 2 : 1);
    QCOMPARE(found.last().name, QStringLiteral("n"));
    QCOMPARE(found.last().settingsBase, 3);
    QCOMPARE(found.last().settingsCount, 2);
    QCOMPARE(found.last().blob, QByteArray(100, 'c'));
}

void TestBoardBackup::headerCrcLeavesOutFlags()
{
    // Thirty letters are more than the 28-byte name field takes, so the name must be cut to 27 and
    // still end in a zero byte.
    const SavedPackage p = package(QString(30, QLatin1Char('z')), QByteArray(10, 'q'), QByteArray(10, 'r'), 7, 9);
    const QByteArray code = packageAreaHeader(p, PackageArea::Code, 10);
    QCOMPARE(code.size(), 64);
    QCOMPARE(code.mid(4, 4), QByteArray(4, char(0xFF)));
    QCOMPARE(code.mid(20, 28), QByteArray(27, 'z') + QByteArray(1, 0));
    QCOMPARE(code.mid(48, 12), QByteArray("1.0") + QByteArray(9, 0));
    QCOMPARE(qFromBigEndian<quint16>(code.constData() + 12), quint16(7));
    // The same header with a cleared flags word still checks out.
    QByteArray cleared = code;
    cleared.replace(4, 4, QByteArray(4, 0));
    // The checksum at 62 covers the 4 bytes of the tag and the 54 bytes from 8 to 61, and skips
    // the flags word at 4 to 7. Flags can therefore change from FF to 00 without making the header
    // invalid.
    const QByteArray covered = cleared.left(4) + cleared.mid(8, 54);
    QCOMPARE(Packet::crc16(reinterpret_cast<const unsigned char *>(covered.constData()), uint(covered.size())),
             qFromBigEndian<quint16>(code.constData() + 62));
    // In the QML area a package owns no settings.
    const QByteArray qml = packageAreaHeader(p, PackageArea::Qml, 10);
    QCOMPARE(qml.mid(12, 4), QByteArray(4, 0));
}

void TestBoardBackup::changedAndJoined()
{
    // The first map holds the wanted values, the second the present ones. Setting 3 is equal and
    // drops out, 4 differs and keeps the wanted 9, 6 is absent from the second map and so counts
    // as changed, and 5 is ignored because only the second map has it.
    const QMap<int, qint32> changed = changedSettings({{3, 7}, {4, 9}, {6, 1}}, {{3, 7}, {4, 1}, {5, 2}});
    QCOMPARE(changed, (QMap<int, qint32>{{4, 9}, {6, 1}}));
    QVERIFY(changedSettings({{3, 7}}, {{3, 7}, {9, 9}}).isEmpty());
    QCOMPARE(
        joinReportPhrases({QStringLiteral("the packages survived the update (a)"),
                           QStringLiteral("restored 2 of its settings and restarted the board")}),
        QStringLiteral("The packages survived the update (a), restored 2 of its settings and restarted the board."));
}

void TestBoardBackup::scriptReadInParts()
{
    BackupRig rig;
    QVERIFY(rig.start());
    bool ok = false;
    // A board without a script gives an empty result with ok set. Only ok tells this apart from a
    // failed read, which is empty too.
    QVERIFY(readBoardScript(rig.k.get(), &ok).isEmpty());
    QVERIFY(ok);

    // The body is 1000 bytes and starts with a zero byte, so the read has to go by length and not
    // stop at a terminator.
    const QByteArray body = QByteArray::fromHex("00") + QByteArray(999, 'L');
    rig.store.setCodeArea(StoredImage::frame(QByteArray(2, 0) + body));
    rig.board.clearReceived();
    QCOMPARE(readBoardScript(rig.k.get(), &ok), body);
    QVERIFY(ok);
    QList<int> lengths;
    for (const QByteArray &r : rig.board.received(COMM_LISP_READ_CODE)) {
        lengths.append(qFromBigEndian<qint32>(r.constData() + 1));
    }
    // The first request asks for just 10 bytes, and its reply also carries the total. The other
    // 990 follow in parts of at most 400: 10 + 400 + 400 + 190 = 1000.
    QCOMPARE(lengths, (QList<int>{10, 400, 400, 190}));
}

void TestBoardBackup::scriptReadEndsOnBadReplies_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("offsetShift");
    // Offset 0 is answered correctly, so the reader learns the total and goes on; later replies
    // claim to start 5 bytes further than asked.
    QTest::newRow("offset never the one asked") << 1000 << 5;
    // One byte over the limit, with correct offsets, so the announced total alone has to end the
    // read.
    QTest::newRow("more than 8 MB") << 8 * 1024 * 1024 + 1 << 0;
}

void TestBoardBackup::scriptReadEndsOnBadReplies()
{
    QFETCH(int, total);
    QFETCH(int, offsetShift);
    BackupRig rig;
    QVERIFY(rig.start());
    rig.board.setHandler(COMM_LISP_READ_CODE, [total, offsetShift](const QByteArray &req) {
        const qint32 len = qFromBigEndian<qint32>(req.constData() + 1);
        const qint32 ofs = qFromBigEndian<qint32>(req.constData() + 5);
        KByteArray r;
        r.appendUint8(COMM_LISP_READ_CODE);
        r.appendInt32(total);
        r.appendInt32(ofs == 0 ? 0 : ofs + offsetShift);
        r.append(QByteArray(qMin(len, 400), 'x'));
        return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(r)};
    });
    // Starts as true so that the check below proves the reader cleared it.
    bool ok = true;
    QVERIFY(readBoardScript(rig.k.get(), &ok).isEmpty());
    QVERIFY(!ok);
    // A reader that kept asking for the same part would never finish. The bound allows a few
    // retries but no endless loop.
    QVERIFY(rig.board.receivedCount(COMM_LISP_READ_CODE) <= 8);
}

void TestBoardBackup::codeForBackup()
{
    BackupRig rig;
    QVERIFY(rig.start());
    const QList<SavedPackage> two = twoPackages();
    install(rig.store, two);

    bool ok = false;
    QList<SavedPackage> read;
    // The bundle has to parse and give back equal packages, including the empty QML of b, which
    // has no entry in the QML area.
    QVERIFY(parsePackageBundle(readBoardCodeForBackup(rig.k.get(), loaderStore(rig).get(), &ok), read));
    QVERIFY(ok);
    QCOMPARE(read, two);

    // A package whose code does not arrive whole fails the backup.
    rig.store.cutNext(FakeCodeStore::kPkgCommand, 10, 5);
    // The result must be empty, not a bundle of the packages that did arrive, which could be
    // mistaken for a full backup.
    QVERIFY(readBoardCodeForBackup(rig.k.get(), loaderStore(rig).get(), &ok).isEmpty());
    QVERIFY(!ok);

    // Firmware without package lists: the plain script, as served.
    rig.store.setStoreEnabled(false);
    rig.store.setCodeArea(blob("(print 1)"));
    // The script comes back without its head and flags word, and not wrapped in a bundle.
    QCOMPARE(readBoardCodeForBackup(rig.k.get(), loaderStore(rig).get(), &ok), QByteArray("(print 1)"));
    QVERIFY(ok);
    rig.store.wipe(false);
    // An empty board is a successful backup of nothing, unlike the cut package above, which is
    // also empty but clears ok.
    QVERIFY(readBoardCodeForBackup(rig.k.get(), loaderStore(rig).get(), &ok).isEmpty());
    QVERIFY(ok);
}

void TestBoardBackup::plainScriptRestore_data()
{
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QByteArray>("onBoard");
    QTest::addColumn<QByteArray>("uploaded");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("report");

    // The rows differ in the length word. A stored image has 8 bytes before its counted body, so
    // 50 fits 58 bytes: the 6-byte head is dropped and 52 bytes are framed anew. With 51 the
    // length does not fit, so all 58 bytes count as script text and get two zero flag bytes in
    // front, 60 in all.
    QByteArray image(58, 'i');
    qToBigEndian<quint32>(50, image.data());
    QByteArray notImage(58, 'p');
    qToBigEndian<quint32>(51, notImage.data());

    QTest::newRow("stored image") << image << QByteArray() << image.mid(6) << true << "Put the script back (58 bytes).";
    QTest::newRow("plain bytes") << notImage << QByteArray() << QByteArray(2, 0) + notImage << true
                                 << "Put the script back (58 bytes).";
    QTest::newRow("same script kept") << QByteArray("(def x 1)") << QByteArray("(def x 1)") << QByteArray() << true
                                      << "The script survived the update.";
    // Nothing is written here, yet the result is false: the saved script is not on the board,
    // unlike in the row before.
    QTest::newRow("another script kept") << QByteArray("(def x 1)") << QByteArray("(def y 2)") << QByteArray() << false
                                         << "The board holds another script now, so it was not overwritten.";
}

void TestBoardBackup::plainScriptRestore()
{
    QFETCH(QByteArray, saved);
    QFETCH(QByteArray, onBoard);
    QFETCH(QByteArray, uploaded);
    QFETCH(bool, ok);
    QFETCH(QString, report);

    BackupRig rig;
    QVERIFY(rig.start());
    rig.store.setStoreEnabled(false);
    if (!onBoard.isEmpty()) {
        rig.store.setCodeArea(blob(onBoard));
    }
    // Taken before the restore, so a kept script can be shown to be unchanged byte for byte.
    const QByteArray before = rig.store.codeArea();

    QString text;
    QCOMPARE(restoreUpdateBackup(rig.k.get(), loaderStore(rig).get(), saved, nullptr, &text), ok);
    QCOMPARE(text, report);
    // An empty expectation stands for no upload at all, so not even one write request may go out.
    if (uploaded.isEmpty()) {
        QCOMPARE(rig.board.receivedCount(COMM_LISP_WRITE_CODE), 0);
        QCOMPARE(rig.store.codeArea(), before);
    } else {
        // The 6 bytes added to the size are the head that framing puts before the uploaded bytes.
        // What follows in the area is not compared.
        QCOMPARE(rig.store.codeArea().left(uploaded.size() + 6), StoredImage::frame(uploaded));
        QVERIFY(rig.store.scriptRunning());
    }
}

void TestBoardBackup::packagesRoundTrip()
{
    BackupRig rig;
    QVERIFY(rig.start());
    // The code of a will start at 72, after 64 bytes of package header and 8 of head and flags.
    // The FF run then fills 172 to 1071, which includes the whole write part from 384 to 767. The
    // part at 768 is still needed because the z bytes begin at 1072.
    QList<SavedPackage> two = twoPackages();
    // A long run of erased bytes inside a package: that part is not sent.
    two[0].code = blob(QByteArray(100, 'a') + QByteArray(900, char(0xFF)) + QByteArray(100, 'z'));
    install(rig.store, two);
    const QByteArray code = rig.store.codeArea();
    const QByteArray qml = rig.store.qmlArea();

    bool ok = false;
    const QByteArray bundle = readBoardCodeForBackup(rig.k.get(), loaderStore(rig).get(), &ok);
    QVERIFY(ok);

    rig.store.wipe(false);
    rig.board.clearReceived();
    QString report;
    QVERIFY(restoreUpdateBackup(rig.k.get(), loaderStore(rig).get(), bundle, nullptr, &report));
    QCOMPARE(report, QStringLiteral("Put back 2 packages and read them back as saved (a, b)."));
    QCOMPARE(rig.store.codeArea(), code);
    QCOMPARE(rig.store.qmlArea(), qml);
    // The part at 384 holds only erased bytes.
    QCOMPARE(rig.writeOffsets(COMM_LISP_WRITE_CODE), (QList<quint32>{0, 768, 1152}));

    // The same bundle again, now against a board that already holds it: the restore must compare
    // first and send neither writes nor erases.
    rig.board.clearReceived();
    QVERIFY(restoreUpdateBackup(rig.k.get(), loaderStore(rig).get(), bundle, nullptr, &report));
    QCOMPARE(report, QStringLiteral("The packages survived the update (a, b)."));
    QCOMPARE(rig.board.receivedCount(COMM_LISP_WRITE_CODE) + rig.board.receivedCount(COMM_QML_UI_WRITE)
                 + rig.board.receivedCount(COMM_LISP_ERASE_CODE) + rig.board.receivedCount(COMM_QML_UI_ERASE),
             0);

    // The length 9 is given because the zero byte would otherwise end the string. These bytes must
    // be reported as unreadable packages, not uploaded as a plain script.
    QCOMPARE(restoreUpdateBackup(rig.k.get(), loaderStore(rig).get(), QByteArray("KTPKGS1\0\1", 9), nullptr, &report),
             false);
    QCOMPARE(report, QStringLiteral("The saved packages could not be read."));
}

void TestBoardBackup::otherPackagesKept()
{
    BackupRig rig;
    QVERIFY(rig.start());
    const QList<SavedPackage> two = twoPackages();
    const SavedPackage other = package(QStringLiteral("c"), blob("other code"), QByteArray(), 0, 1);
    // Only the code area is filled; the QML area stays empty. This lets the test see the two areas
    // judged separately.
    rig.store.setCodeArea(area({other}, true));
    const QByteArray code = rig.store.codeArea();

    QStringList phrases;
    QVERIFY(!restorePackages(rig.k.get(), loaderStore(rig).get(), two, phrases));
    QVERIFY2(phrases.contains(QStringLiteral("the board holds other packages' code now, so it was not overwritten")),
             qPrintable(phrases.join(QLatin1Char('|'))));
    QCOMPARE(rig.store.codeArea(), code);
    // The QML of a was written although the code was held back, so a false result does not mean
    // that nothing changed.
    QCOMPARE(FakeCodeStore::packagesIn(rig.store.qmlArea()).value(0).blob, two[0].qml);
}

void TestBoardBackup::refusedWriteReported()
{
    BackupRig rig;
    QVERIFY(rig.start());
    // One code write is accepted and the next refused. The two packages take 784 + 176 = 960
    // bytes, or three parts of 384, so a writer that gives up at the refusal has sent exactly two.
    rig.store.refuseWritesAfter(COMM_LISP_WRITE_CODE, 1);
    QString report;
    QVERIFY(
        !restoreUpdateBackup(rig.k.get(), loaderStore(rig).get(), writePackageBundle(twoPackages()), nullptr, &report));
    QVERIFY2(report.startsWith(QStringLiteral("Could not write the packages' code back")), qPrintable(report));
    QCOMPARE(rig.writeOffsets(COMM_LISP_WRITE_CODE).size(), 2);
    // The QML area was written whole, so the packages were read back.
    QVERIFY2(report.contains(QStringLiteral("a did not read back as it was saved")), qPrintable(report));
}

void TestBoardBackup::oneScriptFirmware_data()
{
    QTest::addColumn<QList<SavedPackage>>("saved");
    QTest::addColumn<QByteArray>("onBoard");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("report");

    const QList<SavedPackage> one{package(QStringLiteral("p"), blob("(def p 1)"), QByteArray(), 0, 2)};
    // A single package fits this firmware when its code is stored without the package header; its
    // name then appears only in the report.
    QTest::newRow("written raw") << one << QByteArray() << true
                                 << "Put back 1 package and read them back as saved (p).";
    QTest::newRow("the saved script counts as kept")
        << one << QByteArray("(def p 1)") << true << "The packages survived the update (p).";
    const QString other = QStringLiteral("The board holds another script now, so it was not overwritten.");
    QTest::newRow("another script is not taken for it") << one << QByteArray("(def other 1)") << false << other;
    // The QML area is free here, but QML beside a foreign script would have no code of its own, so
    // both have to be held back.
    const QList<SavedPackage> withQml{package(QStringLiteral("p"), blob("(def p 1)"), blob("qml of p"), 0, 2)};
    QTest::newRow("nor its interface put beside another script")
        << withQml << QByteArray("(def other 1)") << false << other;
    // Neither package is picked over the other: the restore refuses as a whole and names both.
    QTest::newRow("two packages") << twoPackages() << QByteArray() << false
                                  << "The board's firmware holds one script, and 2 packages were saved (a, b), so "
                                     "none were put back.";
}

// Firmware that cannot list packages (after a downgrade) keeps one script.
void TestBoardBackup::oneScriptFirmware()
{
    QFETCH(QList<SavedPackage>, saved);
    QFETCH(QByteArray, onBoard);
    QFETCH(bool, ok);
    QFETCH(QString, report);

    BackupRig rig;
    QVERIFY(rig.start());
    rig.store.setStoreEnabled(false);
    if (!onBoard.isEmpty()) {
        rig.store.setCodeArea(blob(onBoard));
    }
    QString text;
    QCOMPARE(restoreUpdateBackup(rig.k.get(), loaderStore(rig).get(), writePackageBundle(saved), nullptr, &text), ok);
    QCOMPARE(text, report);
    const QList<FakeCodeStore::Package> found = FakeCodeStore::packagesIn(rig.store.codeArea());
    // With one package saved, the area ends up holding one script, either the restored or the one
    // already there. With two saved, the board starts empty and must stay so.
    QCOMPARE(found.size(), saved.size() == 1 ? 1 : 0);
    if (!ok) {
        QCOMPARE(FakeCodeStore::packagesIn(rig.store.qmlArea()).size(), 0);
    }
    if (found.size() == 1) {
        // Raw means without a package header, the form in which this firmware keeps its one
        // script.
        QVERIFY(found.first().raw);
        QCOMPARE(found.first().blob, onBoard.isEmpty() ? saved.first().code : blob(onBoard));
    }
}

// Reads all 256 settings through the console after each restore.
void TestBoardBackup::settingsRestored()
{
    BackupRig rig;
    QVERIFY(rig.start());
    rig.store.setStoreEnabled(false);
    rig.store.setCodeArea(blob("(def s 1)"));
    // Three cases in one: setting 3 is already right, 4 differs from the saved 9, and 5 was never
    // saved and must keep its 2.
    rig.store.setSettings({{3, 7}, {4, 1}, {5, 2}});
    const QMap<int, qint32> saved{{3, 7}, {4, 9}};

    QString report;
    QVERIFY(restoreUpdateBackup(rig.k.get(), loaderStore(rig).get(), "(def s 1)", &saved, &report));
    QCOMPARE(report,
             QStringLiteral("The script survived the update, restored 1 of its settings and restarted the board."));
    QCOMPARE(rig.store.settingsStores(), QStringList{QStringLiteral("(progn (eeprom-store-i 4 9i32) t)")});
    QCOMPARE(rig.store.settings(), (QMap<int, qint32>{{3, 7}, {4, 9}, {5, 2}}));
    QCOMPARE(rig.board.receivedCount(COMM_REBOOT), 1);
    // 256 settings in blocks of 16 take 16 read commands, and the single changed value adds one
    // store command.
    QCOMPARE(rig.board.receivedCount(COMM_LISP_SEND_REPL_CMD), 16 + 1);

    // Everything in place: nothing is stored and the board keeps running.
    QVERIFY(restoreUpdateBackup(rig.k.get(), loaderStore(rig).get(), "(def s 1)", &saved, &report));
    QCOMPARE(report, QStringLiteral("The script survived the update."));
    // Both this count and the reboot count include the first restore, so an unchanged 1 means that
    // the second one added nothing.
    QCOMPARE(rig.store.settingsStores().size(), 1);
    QCOMPARE(rig.board.receivedCount(COMM_REBOOT), 1);
}

void TestBoardBackup::settingsReadBackDecides_data()
{
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<QString>("readAnswer"); // empty: answered; "-": silent
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("report");

    const QString restored = QStringLiteral(", restored 1 of its settings and restarted the board.");
    const QString unread = QStringLiteral(", could not read its settings back, so they were not restored.");
    // Both kinds of saved code go through the same three answers, giving six rows. The code itself
    // survives in each, so the settings alone decide the result.
    for (const bool bundle : {false, true}) {
        const QString kept = bundle ? QStringLiteral("The packages survived the update (a, b)")
                                    : QStringLiteral("The script survived the update");
        const QString kind = bundle ? QStringLiteral("package bundle") : QStringLiteral("plain script");
        QTest::addRow("%s, settings answered", qPrintable(kind)) << bundle << QString() << true << kept + restored;
        QTest::addRow("%s, settings silent", qPrintable(kind))
            << bundle << QStringLiteral("-") << false << kept + unread;
        QTest::addRow("%s, settings unparsable", qPrintable(kind))
            << bundle << QStringLiteral("Error: out of memory") << false << kept + unread;
    }
}

// A restore counts as done only when the settings were read back and put in
// place, whatever the saved code was.
void TestBoardBackup::settingsReadBackDecides()
{
    QFETCH(bool, bundle);
    QFETCH(QString, readAnswer);
    QFETCH(bool, ok);
    QFETCH(QString, report);

    BackupRig rig;
    QVERIFY(rig.start());
    QByteArray code;
    // The bundle is read before the fake is told to misbehave, so the backup itself is complete
    // and only the restore meets the bad answers.
    if (bundle) {
        install(rig.store, twoPackages());
        bool read = false;
        code = readBoardCodeForBackup(rig.k.get(), loaderStore(rig).get(), &read);
        QVERIFY(read);
    } else {
        rig.store.setStoreEnabled(false);
        rig.store.setCodeArea(blob("(def s 1)"));
        code = "(def s 1)";
    }
    const QMap<int, qint32> before{{3, 7}, {4, 1}};
    rig.store.setSettings(before);
    // Only three commands are dropped; later reads would be answered. One block that stays unread
    // is therefore enough to give up all settings.
    if (readAnswer == QLatin1String("-")) {
        // The whole block and both its halves go unanswered.
        rig.store.dropNext(COMM_LISP_SEND_REPL_CMD, 3);
    } else {
        rig.store.setSettingsReadAnswer(readAnswer);
    }
    rig.board.clearReceived();

    const QMap<int, qint32> saved{{3, 7}, {4, 9}};
    QString text;
    QCOMPARE(restoreUpdateBackup(rig.k.get(), loaderStore(rig).get(), code, &saved, &text), ok);
    QCOMPARE(text, report);
    // On failure the settings must be exactly as before, with no partial store, and the board is
    // not restarted.
    QCOMPARE(rig.store.settings(), ok ? (QMap<int, qint32>{{3, 7}, {4, 9}}) : before);
    QVERIFY(rig.store.settingsStores().size() == (ok ? 1 : 0));
    QCOMPARE(rig.board.receivedCount(COMM_REBOOT), ok ? 1 : 0);
}

// The test class is declared in this source file, so its generated moc code has to be included
// here, after the class.
QTEST_MAIN(TestBoardBackup)
#include "tst_boardbackup.moc"
