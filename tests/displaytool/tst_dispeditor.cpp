/*
 * Drives a DispEditor through its buttons and compares the files it writes and the canvas it shows
 * with fixed values. A test prepares the editor, exportBin or importBin answers the file dialog
 * with a path in the shared temporary folder, and the result is read from disk or from getEdit().
 * The index given to setFormat decides the depth: 0 to 2 are palettes of 2, 4 and 16 entries, 3 to
 * 5 store RGB in 8, 16 and 24 bits. A binary image is width, height and bits per pixel in five
 * bytes, followed by the packed pixels.
 */
#include "dispcolorreduce.h"
#include "dispeditor.h"
#include "displayedit.h"
#include "scriptedaskuser.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QPushButton>

namespace {

// Format_ARGB32 carries an alpha channel, so a fill with Qt::transparent stays transparent instead
// of becoming opaque black.
QImage dispTestFilled(QSize size, QColor c)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// A file that cannot be opened reads as an empty array, so a missing export shows up in the caller
// as a size or content mismatch.
QByteArray dispTestRead(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed when f leaves scope, so the bytes are on disk before the caller starts an
// import.
void dispTestWrite(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY returns from this helper alone: a failed open marks the running test as failed, but
    // the caller carries on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// The display image editor on real files in a temporary folder, its buttons
// answered through the scripted ask seam.
class TstDispEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;

    // One folder serves the whole run and is removed with the test object. Files stay there from
    // test to test, so names have to differ unless overwriting is wanted.
    QString path(const QString &name) const { return mDir.filePath(name); }

    // The name must be the object name of an existing button, because findChild answers null when
    // nothing matches. click() emits its signal before it returns, so the scripted answers have to
    // be in place beforehand.
    static void click(DispEditor &ed, const char *name) { ed.findChild<QPushButton *>(QLatin1String(name))->click(); }
    // Going through the combo box runs the same handling as a user's choice. Choosing the index
    // that is already current emits no change signal.
    static void setFormat(DispEditor &ed, int index)
    {
        ed.findChild<QComboBox *>(QStringLiteral("formatBox"))->setCurrentIndex(index);
    }
    // Exports through the button and reads back the file it wrote.
    QByteArray exportBin(DispEditor &ed, const QString &name)
    {
        // The script has to exist before the click and outlive it, as it supplies the path while
        // the button's handler runs.
        ScriptedAskUser ask;
        ask.path = path(name);
        click(ed, "saveCButton");
        // The name must already end in .bin, in either case. Otherwise the editor appends the
        // suffix and this reads a path that was never written.
        return dispTestRead(path(name));
    }
    // What the editor said after the file was chosen.
    QStringList importBin(DispEditor &ed, const QString &name, const char *button = "loadCButton")
    {
        ScriptedAskUser ask;
        ask.path = path(name);
        click(ed, button);
        QStringList said;
        for (const ScriptedAskUser::Asked &a : ask.asked) {
            // The file dialog is recorded in the same list, so only questions are kept. An import
            // that goes through without complaint gives an empty list.
            if (a.kind == ScriptedAskUser::Kind::Question) {
                said << a.title + QStringLiteral(": ") + a.text;
            }
        }
        return said;
    }

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }

    void exportSizes_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("head");
        // 128 x 64 is 8192 pixels, which at 1 bit each take 1024 bytes, and the header brings that
        // to 1029. The head reads 0080 for 128 and 0040 for 64, high byte first, then 01 bit per
        // pixel. From row to row only that last byte and the data length change.
        QTest::newRow("Indexed 2") << 0 << 1029 << QByteArray::fromHex("0080004001");
        QTest::newRow("Indexed 4") << 1 << 2053 << QByteArray::fromHex("0080004002");
        QTest::newRow("Indexed 16") << 2 << 4101 << QByteArray::fromHex("0080004004");
        QTest::newRow("RGB332") << 3 << 8197 << QByteArray::fromHex("0080004008");
        QTest::newRow("RGB565") << 4 << 16389 << QByteArray::fromHex("0080004010");
        QTest::newRow("RGB888") << 5 << 24581 << QByteArray::fromHex("0080004018");
    }

    void exportSizes()
    {
        QFETCH(int, format);
        QFETCH(int, size);
        QFETCH(QByteArray, head);
        DispEditor ed;
        // The sizes and heads in the table are worked out for a new editor's canvas, so a
        // different default size has to fail here first.
        QCOMPARE(ed.getEdit()->imageSize(), QSize(128, 64));
        setFormat(ed, format);
        const QByteArray bytes = exportBin(ed, QStringLiteral("size%1.bin").arg(format));
        QCOMPARE(bytes.size(), size);
        QCOMPARE(bytes.left(5), head);
    }

    void whiteRoundTrip_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QColor>("back");
        // The bits a format drops come back as 0 and are not filled up: 255 kept to 5 bits returns
        // as 248, to 6 bits as 252. In RGB332 the same rule gives 224 for 3 bits and 192 for 2.
        QTest::newRow("RGB565") << 4 << QByteArray::fromHex("FFFF") << QColor(248, 252, 248);
        QTest::newRow("RGB332") << 3 << QByteArray::fromHex("FF") << QColor(224, 224, 192);
        QTest::newRow("RGB888") << 5 << QByteArray::fromHex("FFFFFF") << QColor(255, 255, 255);
        QTest::newRow("Indexed 2") << 0 << QByteArray::fromHex("FF") << QColor(255, 255, 255);
    }

    void whiteRoundTrip()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, data);
        QFETCH(QColor, back);
        DispEditor ed;
        setFormat(ed, format);
        // Eight pixels fill whole bytes at every depth, so the data is exactly as many bytes as
        // the format has bits per pixel: 1 for Indexed 2, 16 for RGB565.
        ed.setSize(8, 1);
        ed.getEdit()->setImage(dispTestFilled(QSize(8, 1), Qt::white));
        const QByteArray bytes = exportBin(ed, QStringLiteral("white%1.BIN").arg(format));
        QCOMPARE(bytes.size(), 5 + 8 * ed.bitsPerPixel() / 8);
        // Only the start of the data is compared, which is the first pixel, or all eight pixels in
        // the 1-bit format.
        QCOMPARE(bytes.mid(5, data.size()), data);
        // The canvas is given another size first, so that 8 x 1 afterwards can only come from the
        // header of the imported file.
        ed.setSize(3, 3);
        importBin(ed, QStringLiteral("white%1.BIN").arg(format));
        QCOMPARE(ed.getEdit()->imageSize(), QSize(8, 1));
        QCOMPARE(ed.getEdit()->getImage().pixelColor(7, 0), back);
    }

    void packingRunsAcrossRows()
    {
        DispEditor ed;
        ed.setSize(3, 3);
        ed.getEdit()->setImage(dispTestFilled(QSize(3, 3), Qt::white));
        const QByteArray bytes = exportBin(ed, QStringLiteral("three.bin"));
        // Nine white 1-bit pixels give a single byte FF, because 9 / 8 is cut to 1. Were each row
        // padded to a byte of its own, there would be three data bytes.
        QCOMPARE(bytes, QByteArray::fromHex("0003000301FF"));
        importBin(ed, QStringLiteral("three.bin"));
        const QImage img = ed.getEdit()->getImage();
        // Pixel (1, 2) is number 2 * 3 + 1 = 7 counted from 0, the last one that fits into the
        // stored byte.
        QCOMPARE(img.pixelColor(1, 2), QColor(Qt::white));
        // The ninth pixel is not stored and comes back as entry 0.
        QCOMPARE(img.pixelColor(2, 2), QColor(Qt::black));
    }

    void strayColoursTakeTheNearestGrey()
    {
        DispEditor ed;
        setFormat(ed, 1);
        ed.setSize(4, 1);
        QImage img(4, 1, QImage::Format_ARGB32);
        img.setPixelColor(0, 0, QColor(0, 0, 0));
        img.setPixelColor(1, 0, QColor(90, 90, 90));
        img.setPixelColor(2, 0, QColor(170, 170, 170));
        img.setPixelColor(3, 0, QColor(255, 255, 255));
        ed.getEdit()->setImage(img);
        // The greys are 0, 85, 170 and 255, so 90 goes to entry 1. The indexes 0, 1, 2, 3 are
        // packed with the first pixel in the highest bits: 00 01 10 11 is 1B.
        QCOMPARE(exportBin(ed, QStringLiteral("stray.bin")).mid(5), QByteArray::fromHex("1B"));
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The header asks for 128 * 64 / 8 = 1024 bytes, and the length has to match exactly: 1025
        // is refused here and 1023 in the next row.
        QTest::newRow("one byte too many") << QByteArray::fromHex("0080004001") + QByteArray(1025, '\0');
        QTest::newRow("one byte short") << QByteArray::fromHex("0080004001") + QByteArray(1023, '\0');
        // Read as signed 16-bit numbers the sides are -2 and -4. Their product is 8 pixels of 8
        // bits, which agrees with the 8 data bytes, so a check of the length alone would let this
        // file through.
        QTest::newRow("negative sides") << QByteArray::fromHex("FFFEFFFC08") + QByteArray(8, '\0');
        // 2048 x 1 at 8 bits needs exactly the 2048 bytes supplied, so only the limit on the side
        // can refuse it.
        QTest::newRow("side above 1024") << QByteArray::fromHex("0800000108") + QByteArray(2048, '\0');
        // 16384 x 16384 x 16 bits wraps to 0 in 32 bits.
        QTest::newRow("32-bit wrap") << QByteArray::fromHex("4000400010");
    }

    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        DispEditor ed;
        // A size and colour unlike a new editor's make it visible if a refused file touches the
        // canvas.
        ed.setSize(5, 4);
        ed.getEdit()->setImage(dispTestFilled(QSize(5, 4), Qt::white));
        dispTestWrite(path(QStringLiteral("bad.bin")), bytes);
        // The expectation has to be set before the import. The test also fails if the warning
        // never arrives, so the log entry is as much required as the message to the user.
        QTest::ignoreMessage(QtWarningMsg, "Invalid binary image file");
        // Said in the tool, not only in the log.
        const QStringList said = importBin(ed, QStringLiteral("bad.bin"));
        QCOMPARE(said.size(), 1);
        // Only the beginning is fixed, which leaves the editor free to add further detail after
        // the reason.
        QVERIFY2(
            said.first().startsWith(QStringLiteral("Load Binary Image: Could not load %1: Invalid binary image file")
                                        .arg(path(QStringLiteral("bad.bin")))),
            qPrintable(said.first()));
        QCOMPARE(ed.getEdit()->imageSize(), QSize(5, 4));
        QCOMPARE(ed.getEdit()->getImage().pixelColor(4, 3), QColor(Qt::white));
    }

    // A picture that does not decode is said in the tool; the canvas stays.
    void refusedPicture()
    {
        DispEditor ed;
        ed.setSize(5, 4);
        ed.getEdit()->setImage(dispTestFilled(QSize(5, 4), Qt::white));
        // The bytes start with the genuine PNG signature, so the file is recognised as a PNG and
        // the failure comes while its contents are decoded.
        dispTestWrite(path(QStringLiteral("bad.png")), QByteArray("\x89PNG\r\n\x1a\nnot really"));
        const QStringList said = importBin(ed, QStringLiteral("bad.png"), "loadPngButton");
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(
                     QStringLiteral("Load Image File: Could not load %1: ").arg(path(QStringLiteral("bad.png")))),
                 qPrintable(said.first()));
        QCOMPARE(ed.getEdit()->getImage().pixelColor(4, 3), QColor(Qt::white));
    }

    void importUsesTheSelectedPalette()
    {
        // Four 2-bit pixels with indexes 0, 1, 2, 3.
        dispTestWrite(path(QStringLiteral("two.bin")), QByteArray::fromHex("00040001021B"));
        DispEditor ed;
        // The palette is set to 16 entries although the file holds 2-bit pixels. Index i then
        // means grey 17 * i, giving 0, 17, 34 and 51, and not the 0, 85, 170 and 255 of the
        // 4-entry palette.
        setFormat(ed, 2);
        importBin(ed, QStringLiteral("two.bin"));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(ed.getEdit()->getImage().pixelColor(i, 0), QColor(17 * i, 17 * i, 17 * i));
        }
        setFormat(ed, 1);
        QCOMPARE(ed.paletteColors(),
                 (QList<QColor>{QColor(0, 0, 0), QColor(85, 85, 85), QColor(170, 170, 170), QColor(255, 255, 255)}));
        // Under an RGB format no index has a colour.
        setFormat(ed, 4);
        // The two fallbacks differ: asking for a missing palette entry answers white, while an
        // imported index without an entry becomes black.
        QCOMPARE(ed.paletteColor(0), QColor(Qt::white));
        importBin(ed, QStringLiteral("two.bin"));
        QCOMPARE(ed.getEdit()->getImage().pixelColor(3, 0), QColor(Qt::black));

        // An empty file is a valid picture of no pixels.
        dispTestWrite(path(QStringLiteral("empty.bin")), QByteArray());
        importBin(ed, QStringLiteral("empty.bin"));
        // The zero-length file is accepted although it lacks even the five header bytes, and the
        // canvas shrinks to nothing instead of keeping its old size.
        QCOMPARE(ed.getEdit()->imageSize(), QSize(0, 0));
    }

    void suffixes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("written");
        QTest::newRow("bin added") << "saveCButton"
                                   << "a"
                                   << "a.bin";
        QTest::newRow("BIN kept") << "saveCButton"
                                  << "b.BIN"
                                  << "b.BIN";
        QTest::newRow("Bin kept") << "saveCButton"
                                  << "c.Bin"
                                  << "c.Bin";
        // A foreign suffix is kept and .bin is put after it, so d.png does not turn into d.bin.
        // The rows above show that a matching suffix is recognised in upper and mixed case.
        QTest::newRow("other suffix") << "saveCButton"
                                      << "d.png"
                                      << "d.png.bin";
        QTest::newRow("png added") << "savePngButton"
                                   << "e"
                                   << "e.png";
        QTest::newRow("PNG kept") << "savePngButton"
                                  << "f.PNG"
                                  << "f.PNG";
    }

    void suffixes()
    {
        QFETCH(QString, button);
        QFETCH(QString, entered);
        QFETCH(QString, written);
        // Each row starts with an empty folder, because the listing below must hold the written
        // file and nothing else.
        QDir(path(QStringLiteral("sfx"))).removeRecursively();
        QDir().mkpath(path(QStringLiteral("sfx")));
        DispEditor ed;
        ScriptedAskUser ask;
        ask.path = path(QStringLiteral("sfx/") + entered);
        click(ed, button.toLatin1().constData());
        QCOMPARE(QDir(path(QStringLiteral("sfx"))).entryList(QDir::Files), QStringList{written});
        if (button == QLatin1String("savePngButton")) {
            // Reading the file back shows that it holds a real picture of the canvas size and not
            // merely the right name.
            QCOMPARE(QImage(path(QStringLiteral("sfx/") + written)).size(), QSize(128, 64));
        }
        // A cancelled dialog writes nothing.
        ask.path.clear();
        // An empty path stands for the cancelled dialog, and the folder must still hold just the
        // file from the first click.
        click(ed, button.toLatin1().constData());
        QCOMPARE(QDir(path(QStringLiteral("sfx"))).entryList(QDir::Files).size(), 1);
    }

    void failedWritesAreReported_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("bin") << "saveCButton";
        QTest::newRow("png") << "savePngButton";
    }

    void failedWritesAreReported()
    {
        QFETCH(QString, button);
        DispEditor ed;
        ScriptedAskUser ask;
        // The folder is never created, so the file cannot be opened for writing whichever button
        // is used.
        ask.path = path(QStringLiteral("no/such/folder/out"));
        click(ed, button.toLatin1().constData());
        // The first entry is the file dialog and the second is the warning, so a failure is
        // reported exactly once.
        QCOMPARE(ask.asked.size(), 2);
        QCOMPARE(ask.asked.last().icon, AskUser::Icon::Warning);
        // The text is searched for the path without its suffix, which fits both rows although one
        // writes .bin and the other .png.
        QVERIFY2(ask.asked.last().text.contains(path(QStringLiteral("no/such/folder/out"))),
                 qPrintable(ask.asked.last().text));
    }

    void pictureImport_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("transparent background") << "transparent";
        QTest::newRow("top half of a square") << "square";
        QTest::newRow("scale 2 without dither") << "scale";
        QTest::newRow("scale 0") << "zero";
    }

    void pictureImport()
    {
        QFETCH(QString, what);
        DispEditor ed;
        // Dithering and smoothing would spread values over neighbouring pixels, and the exact
        // colours expected below hold only without them.
        ed.findChild<QCheckBox *>(QStringLiteral("ditherBox"))->setChecked(false);
        ed.findChild<QCheckBox *>(QStringLiteral("antialiasBox"))->setChecked(false);
        QImage pic;
        if (what == QLatin1String("transparent")) {
            pic = dispTestFilled(QSize(128, 64), Qt::transparent);
            pic.setPixelColor(10, 10, Qt::white);
        } else if (what == QLatin1String("square")) {
            // Fitted to the canvas width, the square becomes 128 x 128 and only its top 64 rows
            // are visible, all from the white half. Fitted to the height it would be 64 wide and
            // end in black.
            pic = dispTestFilled(QSize(256, 256), Qt::black);
            for (int y = 0; y < 128; ++y) {
                for (int x = 0; x < 256; ++x) {
                    pic.setPixelColor(x, y, Qt::white);
                }
            }
        } else {
            ed.setSize(256, 1);
            pic = QImage(256, 1, QImage::Format_ARGB32);
            for (int x = 0; x < 256; ++x) {
                pic.setPixel(x, 0, qRgb(x, x, x));
            }
            ed.findChild<QDoubleSpinBox *>(QStringLiteral("loadScaleSpinBox"))
                ->setValue(what == QLatin1String("scale") ? 2.0 : 0.0);
        }
        // The canvas is filled with blue, which no row expects, so a pixel the import fails to
        // write cannot pass as black or white.
        ed.getEdit()->setImage(dispTestFilled(ed.getEdit()->imageSize(), QColor(0, 0, 255)));
        QVERIFY(pic.save(path(QStringLiteral("pic.png"))));
        ScriptedAskUser ask;
        ask.path = path(QStringLiteral("pic.png"));
        click(ed, "loadPngButton");
        const QImage img = ed.getEdit()->getImage();
        if (what == QLatin1String("transparent")) {
            QCOMPARE(img.pixelColor(0, 0), QColor(Qt::black));
            QCOMPARE(img.pixelColor(10, 10), QColor(Qt::white));
        } else if (what == QLatin1String("square")) {
            QCOMPARE(img.pixelColor(0, 63), QColor(Qt::white));
            QCOMPARE(img.pixelColor(127, 63), QColor(Qt::white));
        } else {
            for (int x = 0; x < 256; ++x) {
                // The scale multiplies the brightness before it is cut to one bit: 64 * 2 = 128 is
                // the first value to reach white, 63 * 2 = 126 stays black. With scale 0 all
                // values become 0.
                const bool white = what == QLatin1String("scale") && x >= 64;
                QCOMPARE(img.pixelColor(x, 0), white ? QColor(Qt::white) : QColor(Qt::black));
            }
        }
    }

    // Colour pictures keep the bits of each channel the format holds: RGB565
    // keeps 5 of red and blue and 6 of green, RGB332 3, 3 and 2.
    void colourPictureImport_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("redMask");
        QTest::addColumn<int>("greenMask");
        QTest::addColumn<int>("blueMask");
        QTest::newRow("RGB565") << 4 << 0xF8 << 0xFC << 0xF8;
        QTest::newRow("RGB332") << 3 << 0xE0 << 0xE0 << 0xC0;
    }

    void colourPictureImport()
    {
        QFETCH(int, format);
        QFETCH(int, redMask);
        QFETCH(int, greenMask);
        QFETCH(int, blueMask);
        DispEditor ed;
        setFormat(ed, format);
        ed.findChild<QCheckBox *>(QStringLiteral("ditherBox"))->setChecked(false);
        ed.findChild<QCheckBox *>(QStringLiteral("antialiasBox"))->setChecked(false);
        ed.setSize(256, 1);
        QImage pic(256, 1, QImage::Format_ARGB32);
        for (int x = 0; x < 256; ++x) {
            // Red falls, green rises and blue is x with some bits flipped, so each channel runs
            // through all 256 values in its own order. For x = 1 the colour is (254, 1, 91), which
            // RGB565 keeps as (248, 0, 88).
            pic.setPixel(x, 0, qRgb(255 - x, x, x ^ 0x5A));
        }
        QVERIFY(pic.save(path(QStringLiteral("colours%1.png").arg(format))));
        ScriptedAskUser ask;
        ask.path = path(QStringLiteral("colours%1.png").arg(format));
        click(ed, "loadPngButton");
        const QImage img = ed.getEdit()->getImage();
        QCOMPARE(img.size(), QSize(256, 1));
        for (int x = 0; x < 256; ++x) {
            QCOMPARE(img.pixelColor(x, 0), QColor((255 - x) & redMask, x & greenMask, (x ^ 0x5A) & blueMask));
        }
        // The file holds every one of those bits: written and read, the
        // picture comes back as it was.
        exportBin(ed, QStringLiteral("colours%1.bin").arg(format));
        // The canvas is blacked out, so the comparison below depends on what the import brings
        // back.
        ed.getEdit()->setImage(dispTestFilled(QSize(256, 1), Qt::black));
        importBin(ed, QStringLiteral("colours%1.bin").arg(format));
        // Both pictures are converted to one pixel format, because QImage takes the format into
        // account when comparing.
        QCOMPARE(ed.getEdit()->getImage().convertToFormat(QImage::Format_ARGB32),
                 img.convertToFormat(QImage::Format_ARGB32));
    }

    void errorDiffusion()
    {
        // A 4 x 4 ramp of 0, 17, ... 255 reduced to 2 bits, worked out by hand
        // from the diffusion weights 7, 5, 3 and 1 sixteenths.
        QVector<int> grid(16);
        for (int i = 0; i < 16; ++i) {
            grid[i] = 17 * i;
        }
        // The copy is needed because quantizeChannel works in place and the undithered run must
        // start from the same ramp.
        QVector<int> plain = grid;
        DispColorReduce::quantizeChannel(2, grid, 4, 4, true);
        // In the first row 17 is masked to 0 and hands on 7 sixteenths of its error, about 7. That
        // lifts 34 to about 41, which also becomes 0 and hands on about 17, so 51 arrives as about
        // 68 and comes out as 64. Without diffusion 51 gives 0.
        QCOMPARE(grid, (QVector<int>{0, 0, 0, 64, 64, 64, 128, 64, 128, 128, 192, 192, 192, 192, 192, 192}));
        DispColorReduce::quantizeChannel(2, plain, 4, 4, false);
        QCOMPARE(plain, (QVector<int>{0, 0, 0, 0, 64, 64, 64, 64, 128, 128, 128, 128, 192, 192, 192, 192}));
        // Values outside a byte are limited before masking.
        QVector<int> wild{-40, 400};
        DispColorReduce::quantizeChannel(1, wild, 2, 1, false);
        // With one bit kept, -40 is first raised to 0 and 400 lowered to 255, which gives 0 and
        // 128. Masked as it stands, -40 has the 128 bit set and would not come out as 0.
        QCOMPARE(wild, (QVector<int>{0, 128}));
    }

    void paletteButtons()
    {
        DispEditor ed;
        setFormat(ed, 1);
        QCOMPARE(ed.getEdit()->editColor(), QColor(Qt::white));
        const QList<QPushButton *> buttons
            = ed.findChild<QWidget *>(QStringLiteral("colorWidget"))->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 4);
        // The buttons are expected in palette order, so number 1 carries the second grey.
        buttons.at(1)->click();
        QCOMPARE(ed.getEdit()->editColor(), QColor(85, 85, 85));
        // The same count keeps the palette as it is; RGB empties it.
        ed.setFormatColors(4);
        QCOMPARE(ed.getEdit()->editColor(), QColor(85, 85, 85));
        setFormat(ed, 5);
        QCOMPARE(ed.paletteColors().size(), 0);
        // The buttons must have left the widget when the format change returns. Ones merely queued
        // with deleteLater would still be found here.
        QCOMPARE(ed.findChild<QWidget *>(QStringLiteral("colorWidget"))->findChildren<QPushButton *>().size(), 0);
    }

    // Ctrl+click asks for the entry's new colour: one given replaces the entry
    // and becomes the drawing colour; a cancelled dialog changes nothing.
    void paletteControlClickAsksForColour()
    {
        // Records what each colour dialog was offered and answers it from a prepared list.
        // takeFirst needs an entry, so the list must hold one answer per expected dialog.
        struct ColourAnswers : ScriptedAskUser
        {
            QList<QColor> answers;
            QList<QColor> offered;
            QStringList titles;
            QList<bool> native;
            QColor color(QWidget *, const QColor &initial, const QString &title, bool nativeDialog) override
            {
                offered.append(initial);
                titles.append(title);
                native.append(nativeDialog);
                return answers.takeFirst();
            }
        } ask;
        // An invalid QColor is what a cancelled colour dialog returns, so the first click is the
        // cancelled one and the second sets a colour.
        ask.answers = {QColor(), QColor(10, 20, 30)};
        DispEditor ed;
        setFormat(ed, 1);
        ed.show();
        // Clicks are sent to windowHandle(), which exists only once the window has been created,
        // and the layout has to be settled before the button's position is taken.
        QVERIFY(QTest::qWaitForWindowExposed(&ed));
        QPushButton *entry
            = ed.findChild<QWidget *>(QStringLiteral("colorWidget"))->findChildren<QPushButton *>().at(1);
        // Through the window, so the application sees the modifier held.
        const QPoint at = entry->mapTo(&ed, entry->rect().center());
        QTest::mouseClick(ed.windowHandle(), Qt::LeftButton, Qt::ControlModifier, at);
        QCOMPARE(ask.offered, QList<QColor>{QColor(85, 85, 85)});
        // The toolkit's own dialog, under the palette's own title.
        QCOMPARE(ask.titles, QStringList{QStringLiteral("Choose Color")});
        QCOMPARE(ask.native, QList<bool>{false});
        QCOMPARE(ed.paletteColor(1), QColor(85, 85, 85));
        // Cancelling does not select the entry either: the drawing colour stays white and does not
        // become the 85 grey that was clicked.
        QCOMPARE(ed.getEdit()->editColor(), QColor(Qt::white));
        QTest::mouseClick(ed.windowHandle(), Qt::LeftButton, Qt::ControlModifier, at);
        QCOMPARE(ask.offered.size(), 2);
        QCOMPARE(ed.paletteColor(1), QColor(10, 20, 30));
        QCOMPARE(ed.getEdit()->editColor(), QColor(10, 20, 30));
    }
};

// The test class is declared in this .cpp, so its moc output has to be included after it for the
// slots to be found and run.
QTEST_MAIN(TstDispEditor)
#include "tst_dispeditor.moc"
