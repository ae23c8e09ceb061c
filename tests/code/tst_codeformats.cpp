/*
 * Checks the byte formats that scripts and packages are kept in: the packed script image, the
 * compressed package file, the framed image stored on the board, and the board's replies about its
 * storage. Expected bytes are mostly written out by hand or built by the small helpers below, so
 * the code under test is not just compared with itself. Most formats are tested both with good
 * data and with data that is cut, changed or carries false lengths and counts. Numbers in these
 * formats are big-endian.
 */
#include "codeloader.h"
#include "kbytearray.h"
#include "packagefile.h"
#include "pkgstoreformat.h"
#include "scriptpacking.h"
#include "storedimage.h"

#include <QtTest/QtTest>

namespace {

// Comparing the inflated payload keeps the tests independent of the exact bytes the compressor
// produces.
QByteArray payloadOf(const QByteArray &file)
{
    return qUncompress(file);
}

// One field of a package file: the key, a zero byte, a 32-bit length and the value. record("name",
// "x") is 10 bytes: 4 for the key, 1 zero, 00000001 and the x.
QByteArray record(const char *key, const QByteArray &value)
{
    KByteArray out;
    out.append(key);
    // Appending a C string stops before its terminating zero, so the zero is added by hand.
    out.append(char(0));
    out.appendInt32(qint32(value.size()));
    out.append(value);
    return out;
}

// Builds the 23 bytes that come before the entries in a storage report. Order and widths must
// match what decodeInfo() reads.
QByteArray reportHeader(int count)
{
    KByteArray r;
    r.appendUint8(0); // sub-command
    r.appendUint8(1); // proto
    r.appendUint8(8); // max
    r.appendUint32(131072);
    // Read back as codeFree in storageReport().
    r.appendUint32(1000);
    r.appendUint32(122880);
    r.appendUint32(2000);
    // Read back as settingsSpace.
    r.appendUint16(64);
    r.appendUint16(60);
    r.appendUint8(0);
    // The count has to stay the last byte: storageReport() chops one byte off to get a header that
    // is too short.
    r.appendUint8(quint8(count));
    return r;
}

// One package in the report: an index byte, two zero-terminated strings and 17 bytes of fixed
// fields, so the length varies with the strings.
QByteArray reportEntry(int index, const QByteArray &name, const QByteArray &version, quint8 flags, int settingsCount)
{
    KByteArray e;
    e.appendUint8(quint8(index));
    e.append(name);
    e.append(char(0));
    e.append(version);
    e.append(char(0));
    e.appendUint8(flags);
    e.appendUint32(100);
    e.appendUint32(50);
    e.appendUint16(10);
    e.appendUint16(quint16(settingsCount));
    // Read back as codeCrc. The value is above 0x7FFF, so reading it as a signed 16-bit number
    // would give a negative result and fail the test.
    e.appendUint16(0xBEEF);
    e.appendUint16(0x1234);
    return e;
}

} // namespace

class TestCodeFormats : public QObject
{
    Q_OBJECT

private slots:
    void packScript_data();
    void packScript();
    void unpackHostileTables_data();
    void unpackHostileTables();
    void parseImport_data();
    void parseImport();
    void reduce();
    void packageFile();
    void packageFileRejects_data();
    void packageFileRejects();
    void packageFileSaysWhy_data();
    void packageFileSaysWhy();
    void storedImage_data();
    void storedImage();
    void storedQml();
    void storageReport();
    void statusText_data();
    void statusText();
    void names();
};

void TestCodeFormats::packScript_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<LispImport>>("imports");
    QTest::addColumn<QByteArray>("image");

    // Even without imports the image has a table: two lead bytes, seven of text, the closing zero
    // and a 16-bit count of 0, 12 bytes in all.
    QTest::newRow("no imports") << QByteArray("(+ 1 2)") << QList<LispImport>{}
                                << QByteArray::fromHex("0000") + "(+ 1 2)" + QByteArray::fromHex("00 0000");
    // Text and zero end at 11, the count at 13, the entry (name, offset 24,
    // length 6) at 23; three pad bytes bring the data to 2 + 24.
    QTest::newRow("one import") << QByteArray("(foo 12)") << QList<LispImport>{{QStringLiteral("a"), "hello"}}
                                << QByteArray::fromHex("0000") + "(foo 12)"
            + QByteArray::fromHex("00 0001 6100 00000018 00000006 000000") + "hello" + QByteArray(1, 0);
}

void TestCodeFormats::packScript()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<LispImport>, imports);
    QFETCH(QByteArray, image);

    QCOMPARE(ScriptPacking::packImage(text, imports), image);
    QList<LispImport> back;
    QCOMPARE(ScriptPacking::unpackImports(image, &back), QString::fromLatin1(text));
    QCOMPARE(back.size(), imports.size());
    for (qsizetype i = 0; i < back.size(); i++) {
        QCOMPARE(back.at(i).name, imports.at(i).name);
        QCOMPARE(back.at(i).data, imports.at(i).data);
    }
    // Stored on the board, every import starts 4-byte aligned.
    if (!imports.isEmpty()) {
        // frame() puts 6 bytes in front of the image, so the data at 26 lands at 32. Were "hello"
        // not found, indexOf() would give -1 and the check would fail as well.
        QCOMPARE((StoredImage::frame(image).indexOf("hello")) % 4, 0);
    }
}

void TestCodeFormats::unpackHostileTables_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("datas");

    // After "0000 x 00": the table. Offsets count from the "x".
    QTest::newRow("count 0") << QByteArray::fromHex("0000 6100 00000000 00000001") << QStringList{}
                             << QList<QByteArray>{};
    // A count that is out of range, here and in the next row, discards the whole table although an
    // entry follows it.
    QTest::newRow("count -1") << QByteArray::fromHex("ffff 6100 00000000 00000001") << QStringList{}
                              << QList<QByteArray>{};
    QTest::newRow("count 500") << QByteArray::fromHex("01f4 6100 00000000 00000001") << QStringList{}
                               << QList<QByteArray>{};
    QTest::newRow("length 0 is an empty entry")
        << QByteArray::fromHex("0001 6100 00000000 00000000") << QStringList{"a"} << QList<QByteArray>{QByteArray()};
    // 0x7ffffff0 + 0x10 is 0x80000000, which no longer fits a signed 32-bit number, so the bounds
    // check must not add the two in that width. The bad entry alone is skipped; "b" after it is
    // still read.
    QTest::newRow("data past the end is dropped")
        << QByteArray::fromHex("0002 6100 7ffffff0 00000010 6200 00000000 00000002") << QStringList{"b"}
        << QList<QByteArray>{QByteArray("x")};
    // Read as signed, 0x80000000 is -2147483648 and would point far before the text.
    QTest::newRow("negative offset") << QByteArray::fromHex("0001 6100 80000000 00000002") << QStringList{}
                                     << QList<QByteArray>{};
    // Unlike a count of 500, a count of 3 is accepted and reading goes on until the table ends.
    // The first entry is whole and stays; the lone 62 is a name without its zero and ends the
    // reading.
    QTest::newRow("count beyond the table") << QByteArray::fromHex("0003 6100 00000000 00000002 62") << QStringList{"a"}
                                            << QList<QByteArray>{QByteArray("x")};
}

void TestCodeFormats::unpackHostileTables()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, datas);

    // Offset 0 is the "x" itself, so an entry with offset 0 and length 2 covers "x" and its zero
    // and yields "x".
    const QByteArray image = QByteArray::fromHex("0000") + "x" + QByteArray(1, 0) + table;
    QList<LispImport> imports;
    // The script text must come back whatever state the table is in.
    QCOMPARE(ScriptPacking::unpackImports(image, &imports), QStringLiteral("x"));
    QCOMPARE(imports.size(), names.size());
    for (qsizetype i = 0; i < imports.size(); i++) {
        QCOMPARE(imports.at(i).name, names.at(i));
        QCOMPARE(imports.at(i).data, datas.at(i));
    }
}

void TestCodeFormats::parseImport_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("isImport");
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << "(import \"lib/a.lisp\" 'a)" << true << false << "lib/a.lisp"
                           << "a";
    QTest::newRow("capitals, spaces") << "   ( IMPORT \"x.bin\" 'data) ; note" << true << false << "x.bin"
                                      << "data";
    // Leading spaces are accepted but a tab is not. For a line that is no import the test ignores
    // the other columns.
    QTest::newRow("tab indent") << "\t(import \"x\" 'y)" << false << false << "x"
                                << "y";
    QTest::newRow("comment") << "; (import \"x\" 'y)" << false << true << ""
                             << "";
    // Still recognised as an import, but flagged invalid; the path that could be read is handed
    // back all the same.
    QTest::newRow("no name") << "(import \"x.bin\")" << true << true << "x.bin"
                             << "";
    // Without the closing quote neither path nor name can be told apart, so both stay empty.
    QTest::newRow("one quote") << "(import \"x.bin 'y)" << true << true << ""
                               << "";
}

void TestCodeFormats::parseImport()
{
    QFETCH(QString, line);
    QFETCH(bool, isImport);
    QFETCH(bool, invalid);
    QFETCH(QString, path);
    QFETCH(QString, name);

    QString p;
    QString n;
    bool bad = false;
    QCOMPARE(ScriptPacking::parseImport(line, p, n, bad), isImport);
    // The outputs are compared just for lines recognised as imports.
    if (isImport) {
        QCOMPARE(bad, invalid);
        QCOMPARE(p, path);
        QCOMPARE(n, name);
    }
}

void TestCodeFormats::reduce()
{
    // Comments, blank lines, indentation and trailing spaces go, but the semicolon inside the
    // quoted string must stay, so quotes have to be tracked while looking for comments.
    QCOMPARE(ScriptPacking::reduce(QStringLiteral("; head\n\n  (def a 1) ; one\n\t(print \"a;b\")  \n")),
             QStringLiteral("(def a 1)\n(print \"a;b\")\n"));
    // When nothing but blanks and comments is there, no stray newline may remain.
    QCOMPARE(ScriptPacking::reduce(QStringLiteral("  \n;\n")), QString());
}

void TestCodeFormats::packageFile()
{
    KelbPackage named;
    named.name = QStringLiteral("näme");
    const QByteArray nameOnly = PackageFile::pack(named);
    // Empty fields leave no record, but qmlIsFullscreen is written even when false, as one zero
    // byte. The header's 12 bytes include its closing zero, and the name's length counts UTF-8
    // bytes: 5 for "näme".
    QCOMPARE(payloadOf(nameOnly),
             QByteArray("KELB Packet", 12) + record("name", named.name.toUtf8())
                 + record("qmlIsFullscreen", QByteArray(1, 0)));
    KelbPackage back = PackageFile::unpack(nameOnly);
    QVERIFY(back.loadOk);
    QCOMPARE(back.name, named.name);
    // unpack() keeps the file's bytes as they came, next to the decoded fields.
    QCOMPARE(back.compressedData, nameOnly);

    KelbPackage profileOnly;
    profileOnly.name.clear();
    profileOnly.profile = QStringLiteral("{}");
    back = PackageFile::unpack(PackageFile::pack(profileOnly));
    // A package without a name does not count as loaded, yet the fields that were read stay filled
    // in.
    QVERIFY(!back.loadOk);
    QCOMPARE(back.profile, profileOnly.profile);

    KelbPackage full;
    full.name = QStringLiteral("n");
    full.description = QStringLiteral("d");
    full.description_md = QStringLiteral("# d");
    full.lispData = QByteArray::fromHex("0000414200");
    full.qmlFile = QStringLiteral("Item {}");
    full.pkgDescQml = QStringLiteral("function isCompatible() { return true }");
    full.profile = QStringLiteral("p");
    full.icon = QByteArray("\x89PNG", 4);
    full.iconLight = QByteArray("BM..");
    full.qmlIsFullscreen = true;
    const QByteArray packed = PackageFile::pack(full);
    // Goes through unpack() and back with each of these fields set: one that unpack() dropped or
    // changed would make the second payload differ.
    QCOMPARE(payloadOf(PackageFile::pack(PackageFile::unpack(packed))), payloadOf(packed));
}

void TestCodeFormats::packageFileRejects_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("loadOk");
    QTest::addColumn<bool>("fullscreen");
    // True where the payload inflated and its header matched, even if the package then failed to
    // load, so it tells the two kinds of refusal apart.
    QTest::addColumn<bool>("kept");

    const QByteArray head("KELB Packet", 12);
    QTest::newRow("not compressed") << QByteArray("KELB Packet") << false << false << false;
    QTest::newRow("header case") << qCompress(QByteArray("KELB packet", 12) + record("name", "x")) << false << false
                                 << false;
    // A length that lies about the inflated size must not be allocated.
    QByteArray bomb = qCompress(head + record("name", "x"));
    // The first four bytes of a qCompress() result are the inflated size, high byte first. With
    // 0x7f on top it claims more than 2 billion bytes.
    bomb[0] = char(0x7f);
    QTest::newRow("announced size too large") << bomb << false << false << false;
    // The length says 3 but one byte is there, and the name record follows at once. Skipping three
    // bytes would eat into that record and lose the name, so loadOk would be false.
    QTest::newRow("fullscreen length 3 takes one byte") << qCompress(
        head + QByteArray("qmlIsFullscreen", 16) + QByteArray::fromHex("00000003 01") + record("name", "x"))
                                                        << true << true << true;
    // The length claims 2147483647 bytes where three follow; the package still counts as loaded.
    QTest::newRow("value past the end") << qCompress(head + QByteArray("name", 5) + QByteArray::fromHex("7fffffff")
                                                     + "abc")
                                        << true << false << true;
    // Whatever follows a good package (junk, a second package) makes it no
    // package at all.
    const QByteArray good = qCompress(head + record("name", "x") + record("lispData", "ab"), 9);
    QTest::newRow("good package then junk") << good + QByteArray(4096, char(0x5a)) << false << false << false;
    QTest::newRow("good package then one zero byte") << good + QByteArray(1, 0) << false << false << false;
    QTest::newRow("good package twice") << good + good << false << false << false;
    // The control for the three rows above: the same bytes load when nothing follows them, so it
    // is the tail that gets those refused.
    QTest::newRow("good package alone") << good << true << false << true;
    // An empty key ends the reading, so the name after it is never seen and loadOk stays false.
    QTest::newRow("empty key stops") << qCompress(head + QByteArray(1, 0) + record("name", "x")) << false << false
                                     << true;
}

void TestCodeFormats::packageFileRejects()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, loadOk);
    QFETCH(bool, fullscreen);
    QFETCH(bool, kept);

    const KelbPackage pkg = PackageFile::unpack(file);
    QCOMPARE(pkg.loadOk, loadOk);
    QCOMPARE(pkg.qmlIsFullscreen, fullscreen);
    QCOMPARE(pkg.compressedData.isEmpty(), !kept);
}

// A package cut short or changed is told as such, not as a file of another
// kind.
void TestCodeFormats::packageFileSaysWhy_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("why");

    KelbPackage pkg;
    pkg.name = QStringLiteral("Mu");
    pkg.lispData = QByteArray(3000, 'm') + QByteArray::number(12345);
    for (int i = 0; i < 3000; i++) {
        // A fixed pattern (0, 138, 25 and so on, repeating after 251 bytes) makes the file the
        // same in each run, so the cut and the flipped bits below hit the same places.
        pkg.lispData[i] = char((i * 7919) % 251);
    }
    const QByteArray good = PackageFile::pack(pkg);
    QByteArray flipped = good;
    // One bit changes and the length does not, so this must be reported as damage, not as a cut
    // file.
    flipped[good.size() / 2] = char(flipped.at(good.size() / 2) ^ 0x01);
    QByteArray flippedCheck = good;
    // The compressed stream ends with its checksum, so here the data is intact and just the stored
    // check is wrong.
    flippedCheck[good.size() - 1] = char(flippedCheck.at(good.size() - 1) ^ 0x01);
    QTest::newRow("whole") << good << QString();
    // The counts are of the file the user holds: half of it.
    QTest::newRow("cut in half") << good.left(
        good.size()
        / 2) << QStringLiteral("it is cut: the file's %1 bytes end before the package in it does").arg(good.size() / 2);
    QTest::newRow("a byte changed") << flipped
                                    << QStringLiteral("it is damaged: its check fails, so bytes of it were changed");
    QTest::newRow("its checksum changed")
        << flippedCheck << QStringLiteral("it is damaged: its check fails, so bytes of it were changed");
    QTest::newRow("another kind of file") << QByteArray("PK\x03\x04 a zip, not a package")
                                          << QStringLiteral("it is not a KELB package (no package header in it)");
}

void TestCodeFormats::packageFileSaysWhy()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, why);
    QString problem;
    const KelbPackage pkg = PackageFile::unpack(file, &problem);
    // A loaded package and an empty reason must go together; a failure without a reason would not
    // pass.
    QCOMPARE(pkg.loadOk, why.isEmpty());
    QCOMPARE(problem, why);
}

void TestCodeFormats::storedImage_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("image");

    const QByteArray image = QByteArray::fromHex("0000") + "payload";
    const QByteArray framed = StoredImage::frame(image);
    QTest::newRow("whole") << framed << image;
    // Erased flash reads as 0xFF. The length in the frame tells where the image ends, so whatever
    // follows it is ignored.
    QTest::newRow("erased tail") << framed + QByteArray(100, char(0xFF)) << image;
    QByteArray flipped = framed;
    // Byte 10 is byte 4 of the image, after the 6 frame bytes: the y of "payload" becomes an x.
    // The length still fits, so the frame's check has to catch it.
    flipped[10] = char(flipped.at(10) ^ 1);
    QTest::newRow("flipped byte") << flipped << QByteArray();
    QTest::newRow("one byte short") << framed.chopped(1) << QByteArray();
    // The 6 frame bytes and a single byte of the image.
    QTest::newRow("seven bytes") << framed.left(7) << QByteArray();
    QByteArray huge = framed;
    // Adding the 6 frame bytes to this length in 32 bits would wrap round to 5 and look as if it
    // fitted.
    huge.replace(0, 4, QByteArray::fromHex("ffffffff"));
    QTest::newRow("length at the top of its range") << huge << QByteArray();
}

void TestCodeFormats::storedImage()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, image);
    QCOMPARE(StoredImage::unwrap(stored), image);
}

void TestCodeFormats::storedQml()
{
    const QByteArray compressed = StoredImage::compressQml(QString());
    // Even an empty QML text gets the import statements put in front.
    QCOMPARE(qUncompress(compressed), QByteArray("import Holmer.kelb.kelbinterface 1.0;import \"qrc:/mobile\";"));

    for (const bool full : {false, true}) {
        const QByteArray stored = StoredImage::frame(StoredImage::qmlImage(compressed, full));
        // After the 6 frame bytes come two bytes of flag, and byte 7 is the low one: 2 for
        // fullscreen, 1 otherwise.
        QCOMPARE(quint8(stored.at(7)), full ? 2 : 1);
        // Starts as the opposite of the expected value, so the comparison passes only if qmlText()
        // really sets it.
        bool fullscreen = !full;
        QCOMPARE(StoredImage::qmlText(stored, &fullscreen), QString::fromUtf8(qUncompress(compressed)));
        QCOMPARE(fullscreen, full);
    }

    bool untouched = true;
    // A flag with no QML behind it gives an empty text and must leave the caller's variable alone.
    QVERIFY(StoredImage::qmlText(StoredImage::frame(QByteArray::fromHex("0001")), &untouched).isEmpty());
    QVERIFY(untouched);
    // The data announces 16 inflated bytes but consists of one byte, so it cannot be inflated.
    // This also shows that the fullscreen pointer may be null.
    QVERIFY(StoredImage::qmlText(StoredImage::frame(QByteArray::fromHex("0002 00000010 78")), nullptr).isEmpty());
}

void TestCodeFormats::storageReport()
{
    QVariantMap map = PkgStoreFormat::decodeInfo(reportHeader(0));
    QVERIFY(map.value("supported").toBool());
    QVERIFY(map.value("packages").toList().isEmpty());
    QCOMPARE(map.value("codeFree").toUInt(), 1000u);
    QCOMPARE(map.value("settingsSpace").toInt(), 64);

    // One byte short means no count, and the report is then treated as unsupported rather than as
    // an empty list.
    QVERIFY(!PkgStoreFormat::decodeInfo(reportHeader(0).chopped(1)).value("supported").toBool());
    // The same length with another first byte: a reply to a different sub-command is not taken for
    // a report.
    QVERIFY(!PkgStoreFormat::decodeInfo(QByteArray(1, 1) + reportHeader(0).mid(1)).value("supported").toBool());

    // Count 3, two whole entries and a cut third.
    const QByteArray report = reportHeader(3) + reportEntry(1, "gräf", "1.0", 0x12, 4)
        + reportEntry(2, "old", "", 0x04, 0) + reportEntry(3, "cut", "9", 0, 0).left(10);
    map = PkgStoreFormat::decodeInfo(report);
    const QVariantList packages = map.value("packages").toList();
    QCOMPARE(packages.size(), 2);
    const QVariantMap first = packages.at(0).toMap();
    QCOMPARE(first.value("name").toString(), QStringLiteral("gräf"));
    QCOMPARE(first.value("label").toString(), QStringLiteral("gräf"));
    QVERIFY(first.value("hasQml").toBool());
    QVERIFY(first.value("running").toBool());
    QVERIFY(!first.value("lua").toBool());
    QCOMPARE(first.value("settingsCount").toInt(), 4);
    QCOMPARE(first.value("codeCrc").toInt(), 0xBEEF);
    // This entry, sent with flags 0x04, shows a fixed label instead of its name "old".
    QCOMPARE(packages.at(1).toMap().value("label").toString(),
             QStringLiteral("Script (installed before package lists)"));
}

void TestCodeFormats::statusText_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");

    QTest::newRow("ok") << QByteArray::fromHex("0400") << "ok";
    // The second byte is a signed status: f8 is -8, which has a text of its own. Statuses without
    // one show the number negated, so 5 reads "error -5" and f7, which is -9, reads "error 9".
    QTest::newRow("not found") << QByteArray::fromHex("04f8") << "not found";
    QTest::newRow("5") << QByteArray::fromHex("0405") << "error -5";
    QTest::newRow("-9") << QByteArray::fromHex("04f7") << "error 9";
    QTest::newRow("short") << QByteArray::fromHex("04") << "the board did not answer";
}

void TestCodeFormats::statusText()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    QCOMPARE(PkgStoreFormat::statusText(reply), text);
}

void TestCodeFormats::names()
{
    // The limit counts UTF-8 bytes, not characters.
    QCOMPARE(PkgStoreFormat::utf8Cut(QString(30, QLatin1Char('n')), 27), QByteArray(27, 'n'));
    // 26 ASCII bytes and a two-byte letter: the letter does not fit whole.
    QCOMPARE(PkgStoreFormat::utf8Cut(QString(26, QLatin1Char('n')) + QStringLiteral("ä"), 27), QByteArray(26, 'n'));
    // The emoji takes four bytes where two are left, so it is dropped whole and the result is
    // shorter than the limit. In the QString it is two code units, which must not be split either.
    QCOMPARE(PkgStoreFormat::utf8Cut(QString(25, QLatin1Char('n')) + QStringLiteral("😀"), 27), QByteArray(25, 'n'));
    KelbPackage blank;
    blank.name = QStringLiteral("   ");
    QCOMPARE(PkgStoreFormat::boardName(blank), QStringLiteral("package"));
    // With an empty name the request is still complete: 04 and the zero that closes the name.
    QCOMPARE(PkgStoreFormat::removeRequest(QByteArray()), QByteArray::fromHex("0400"));
}

QTEST_GUILESS_MAIN(TestCodeFormats)
#include "tst_codeformats.moc"
