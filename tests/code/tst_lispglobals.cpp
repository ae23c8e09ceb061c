/*
 * Exercises three static functions of LispGlobals against hand-made inputs: collectDefines on
 * plain text, names on whole code images, and settingsRangeSize on code that mentions eeprom. Qt
 * Test runs each slot ending in _data first, then calls the slot of the same stem once per row,
 * where QFETCH reads the columns by name. Well-formed images with imports come from ImageBuilder,
 * while damaged ones are put together byte by byte, since the builder always writes a consistent
 * table.
 */
#include "lispglobals.h"

#include <QtCore/QtEndian>
#include <QtTest/QtTest>

namespace {

// A code image: 2-byte prefix, main text, zero byte, import table whose
// entries point into the image body.
struct ImageBuilder
{
    QByteArray main;
    QList<QPair<QByteArray, QByteArray>> imports;

    // Lays out the table as a big-endian 16-bit count, then per import a zero-terminated name, a
    // 32-bit offset and a 32-bit length. The import bodies follow in the same order, which is what
    // keeps the running offset right.
    QByteArray build() const
    {
        QByteArray table;
        char word[4];
        qToBigEndian<quint16>(quint16(imports.size()), word);
        table.append(word, 2);
        // The table size has to be known before any entry is written, because the first body
        // starts right after the table. It is 2 bytes for the count plus, per import, the name,
        // its zero byte and 8 bytes of numbers.
        qsizetype tableSize = 2;
        for (const auto &imp : imports) {
            tableSize += imp.first.size() + 1 + 8;
        }
        // Offsets count from the end of the 2-byte prefix, not from the start of the image. In
        // importTable the main text has 28 bytes and the table 2 + 4 * 12 = 50, so "lib" gets 28 +
        // 1 + 50 = 79 and, being 29 bytes long, puts "txt" at 108.
        qsizetype offset = main.size() + 1 + tableSize;
        QByteArray data;
        for (const auto &imp : imports) {
            table.append(imp.first);
            table.append(char(0));
            qToBigEndian<quint32>(quint32(offset), word);
            table.append(word, 4);
            qToBigEndian<quint32>(quint32(imp.second.size()), word);
            table.append(word, 4);
            data.append(imp.second);
            offset += imp.second.size();
        }
        return QByteArray(2, '\0') + main + QByteArray(1, '\0') + table + data;
    }
};

} // namespace

class TestLispGlobals : public QObject
{
    Q_OBJECT

private slots:
    void defines_data();
    void defines();
    void importTable();
    void hostileTables_data();
    void hostileTables();
    void settingsRange_data();
    void settingsRange();
};

void TestLispGlobals::defines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("every define head") << QByteArray("(def a 1)(defun b () 1)(define c 2)(defunret d () 1)"
                                                     "(defmacro e () 1)")
                                       << QStringList{"a", "b", "c", "d", "e"};
    // The literal is split after \x0b because the following "a" is a hex digit and would be read
    // as part of the escape.
    QTest::newRow("white space around head") << QByteArray("( \t\ndef\x0b"
                                                           "a 1)")
                                             << QStringList{"a"};
    QTest::newRow("duplicates once, case kept") << QByteArray("(def a 1)(def A 2)(def a 3)") << QStringList{"a", "A"};
    QTest::newRow("nested form") << QByteArray("(progn (def inner 1))") << QStringList();
    QTest::newRow("inside a string") << QByteArray("(print \"(def s 1)\")(def t 1)") << QStringList{"t"};
    // If the escaped quote closed the string, the last quote would open a new one and swallow the
    // definition of u.
    QTest::newRow("escaped quote in string") << QByteArray("(print \"a\\\"(def s 1)\")(def u 1)") << QStringList{"u"};
    QTest::newRow("after a semicolon") << QByteArray("; (def c 1)\n(def d 1)") << QStringList{"d"};
    QTest::newRow("name starts with parenthesis") << QByteArray("(def (x) 1)") << QStringList();
    QTest::newRow("other heads") << QByteArray("(defvar a 1)(Define b 1)(de c 1)") << QStringList();
    QTest::newRow("stray closing at top") << QByteArray("))(def a 1)") << QStringList{"a"};
    // The explicit length of 19 keeps the text behind the zero byte in the array; without it the
    // row would test nothing.
    QTest::newRow("zero byte ends the scan") << QByteArray("(def a 1)\0(def b 1)", 19) << QStringList{"a"};
    QTest::newRow("cut in the middle") << QByteArray("(def") << QStringList();
    QTest::newRow("unterminated string") << QByteArray("(def a \"abc") << QStringList{"a"};
    QTest::newRow("utf-8 name") << QByteArray("(def gr\xc3\xbc\xc3\x9f 1)") << QStringList{QStringLiteral("grüß")};
}

void TestLispGlobals::defines()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, names);
    // The list starts non-empty to check that collectDefines appends and leaves earlier entries in
    // place.
    QStringList out{QStringLiteral("pre")};
    LispGlobals::collectDefines(out, text);
    QCOMPARE(out, QStringList{QStringLiteral("pre")} + names);
}

void TestLispGlobals::importTable()
{
    ImageBuilder b;
    b.main = "(def main-g 1)(def shared 1)";
    // Only "lib" contributes: leading blanks before its parenthesis are accepted, and its second
    // "shared" is dropped. "txt" does not begin with a parenthesis, "bin" has control bytes after
    // it, and "one" is a single byte.
    b.imports = {{"lib", "  (def lib-g 1)(def shared 2)"},
                 {"txt", "plain text (def no 1)"},
                 {"bin", QByteArray("(\x01\x02(def bin 1)", 14)},
                 {"one", "("}};
    QCOMPARE(LispGlobals::names(b.build()), (QStringList{"main-g", "shared", "lib-g"}));

    QCOMPARE(LispGlobals::names(QByteArray("\0\0", 2)), QStringList());
    // Neither a closing zero byte nor an import table is present, and the main text must still be
    // scanned.
    QCOMPARE(LispGlobals::names(QByteArray("\0\0(def a 1)", 11)), QStringList{"a"});
}

void TestLispGlobals::hostileTables_data()
{
    QTest::addColumn<QByteArray>("image");

    // Valid prefix, main text and zero byte, 12 bytes in all, so "a" is expected whatever follows.
    const QByteArray head = QByteArray("\0\0(def a 1)\0", 12);
    auto entry = [](qint32 offset, qint32 length) {
        QByteArray e("n\0", 2);
        char word[4];
        qToBigEndian<qint32>(offset, word);
        e.append(word, 4);
        qToBigEndian<qint32>(length, word);
        e.append(word, 4);
        return e;
    };
    QTest::newRow("count larger than table") << head + QByteArray("\xff\xff", 2) + entry(0, 4);
    QTest::newRow("negative offset") << head + QByteArray("\0\1", 2) + entry(-4, 4);
    QTest::newRow("zero length") << head + QByteArray("\0\1", 2) + entry(0, 0);
    QTest::newRow("past the end") << head + QByteArray("\0\1", 2) + entry(0, 0x7fffffff);
    // Added in 32 bits, the two values wrap to -2, which would pass a plain check of the end
    // against the image size.
    QTest::newRow("overflowing sum") << head + QByteArray("\0\1", 2) + entry(0x7fffffff, 0x7fffffff);
    QTest::newRow("name without end") << head + QByteArray("\0\1nnnn", 6);
    QTest::newRow("entry cut short") << head + QByteArray("\0\1n\0\0\0", 6);
    QTest::newRow("table cut after count") << head + QByteArray("\0", 1);
}

void TestLispGlobals::hostileTables()
{
    QFETCH(QByteArray, image);
    // Pointing an entry back at the main text would name "a" twice; it is
    // kept once, and nothing is read outside the image.
    QCOMPARE(LispGlobals::names(image), QStringList{"a"});
}

// The expected sizes on the default hardware fit the highest index plus one, rounded up to a
// multiple of 16, with a minimum of 32: index 40 gives 48 and index 100 gives 112. Numbers too big
// to use fall back to 32. With otherHardware set, the result is 512 if eeprom occurs and 0 if not.
void TestLispGlobals::settingsRange_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("otherHardware");
    QTest::addColumn<int>("reserved");

    const QByteArray p("\0\0", 2);
    QTest::newRow("index 40") << p + "(eeprom-store-i 40 1)" << false << 48;
    QTest::newRow("index 40, other hardware") << p + "(eeprom-store-i 40 1)" << true << 512;
    QTest::newRow("word only") << p + "; eeprom is used elsewhere" << false << 32;
    QTest::newRow("no eeprom, other hardware") << p + "(def a 1)" << true << 0;
    QTest::newRow("largest of many") << p + "(eeprom-read-f 3)(eeprom_erase (100))" << false << 112;
    QTest::newRow("index 15") << p + "(eeprom-read 15)" << false << 32;
    QTest::newRow("index 16") << p + "(eeprom-read-i 16)" << false << 32;
    QTest::newRow("index 31") << p + "(eeprom-read-i 31)" << false << 32;
    QTest::newRow("index 32") << p + "(eeprom-read-i 32)" << false << 48;
    QTest::newRow("too large a number") << p + "(eeprom-read-i 99999999999)" << false << 32;
    QTest::newRow("largest int") << p + "(eeprom-read-i 2147483647)" << false << 32;
    // The first two bytes are skipped as prefix, leaving "prom", so the word is not found.
    QTest::newRow("in the prefix only") << QByteArray("eeprom") << false << 0;
}

void TestLispGlobals::settingsRange()
{
    QFETCH(QByteArray, code);
    QFETCH(bool, otherHardware);
    QFETCH(int, reserved);
    QCOMPARE(LispGlobals::settingsRangeSize(code, otherHardware), reserved);
}

// No application object is created, as the tests need no event loop. The moc output is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(TestLispGlobals)
#include "tst_lispglobals.moc"
