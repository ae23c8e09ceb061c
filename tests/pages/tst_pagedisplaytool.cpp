#include "dispeditor.h"
#include "displayedit.h"
#include "pagedisplaytool.h"
#include "scriptedaskuser.h"
#include "settle.h"
#include "themecolors.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

namespace {

QByteArray displayToolRead(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QPalette displayToolDarkPalette()
{
    QPalette p;
    const QColor text = ThemeColors::getAppQColor("lightText");
    p.setColor(QPalette::Window, ThemeColors::getAppQColor("normalBackground"));
    p.setColor(QPalette::Base, ThemeColors::getAppQColor("darkBackground"));
    p.setColor(QPalette::Button, ThemeColors::getAppQColor("lightBackground"));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(role, text);
    }
    return p;
}

int displayToolOverlayCount(DisplayEdit *edit, int fromX = 0, int toX = -1)
{
    const QSize s = edit->imageSize();
    int n = 0;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = fromX; x < (toX < 0 ? s.width() : toX); ++x) {
            n += edit->overlayPixel(x, y).alpha() != 0;
        }
    }
    return n;
}

} // namespace

// The display tool page offscreen: its font files, the live overlay over the
// display and the screenshots of both themes.
class TstPageDisplayTool : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;

    template <typename T> static T *child(QWidget &page, const char *name)
    {
        T *w = page.findChild<T *>(QLatin1String(name));
        if (!w) {
            qFatal("no %s", name);
        }
        return w;
    }
    QString path(const QString &name) const { return mDir.filePath(name); }
    QByteArray exportFontEditor(PageDisplayTool &page, const QString &name)
    {
        ScriptedAskUser ask;
        ask.path = path(name);
        child<QPushButton>(page, "fontEditExportButton")->click();
        return displayToolRead(path(name));
    }
    // What the page said after the file was chosen.
    QStringList importFontEditor(PageDisplayTool &page, const QString &name)
    {
        ScriptedAskUser ask;
        ask.path = path(name);
        child<QPushButton>(page, "fontEditImportButton")->click();
        QStringList said;
        for (const ScriptedAskUser::Asked &a : ask.asked) {
            if (a.kind == ScriptedAskUser::Kind::Question) {
                said << a.title + QStringLiteral(": ") + a.text;
            }
        }
        return said;
    }
    static void writeFile(const QString &p, const QByteArray &bytes)
    {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }

    void fontEditorExports_data()
    {
        QTest::addColumn<bool>("digits");
        QTest::addColumn<bool>("aa");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("default") << false << false << 10 << 16 << 1904 << QByteArray::fromHex("0A105F01");
        QTest::newRow("numbers only") << true << false << 10 << 16 << 204 << QByteArray::fromHex("0A100A01");
        QTest::newRow("2 bits") << false << true << 10 << 16 << 3804 << QByteArray::fromHex("0A105F02");
        QTest::newRow("5x7") << false << false << 5 << 7 << 4 + 95 * 5 << QByteArray::fromHex("05075F01");
        QTest::newRow("5x7 2 bits") << false << true << 5 << 7 << 4 + 95 * 9 << QByteArray::fromHex("05075F02");
    }

    void fontEditorExports()
    {
        QFETCH(bool, digits);
        QFETCH(bool, aa);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, size);
        QFETCH(QByteArray, head);
        PageDisplayTool page;
        child<QRadioButton>(page, digits ? "fontEditNumOnlyButton" : "fontEditAllButton")->setChecked(true);
        child<QCheckBox>(page, "fontEditAABox")->setChecked(aa);
        child<QSpinBox>(page, "fontEditWBox")->setValue(w);
        child<QSpinBox>(page, "fontEditHBox")->setValue(h);
        child<QPushButton>(page, "fontEditApplyButton")->click();
        QCOMPARE(page.fontEditor()->getEdit()->imageSize(), QSize((digits ? 10 : 95) * w, h));
        const QByteArray file = exportFontEditor(page, QStringLiteral("font.bin"));
        QCOMPARE(file.size(), size);
        QCOMPARE(file.left(4), head);
        const int b = (w * h * (aa ? 2 : 1) + 7) / 8;
        const int unused = b * 8 - w * h * (aa ? 2 : 1);
        int lit = 0;
        for (int k = 0; k < (digits ? 10 : 95); ++k) {
            const QByteArray glyph = file.mid(4 + k * b, b);
            // The bits after the last pixel stay 0.
            QCOMPARE(quint8(glyph.back()) >> (8 - unused), 0);
            lit += glyph.count('\0') != b;
        }
        // The space is blank; every other glyph draws something.
        if (!digits) {
            QCOMPARE(file.mid(4, b), QByteArray(b, '\0'));
        }
        QVERIFY(lit >= (digits ? 10 : 94) - 2);

        // Importing the file and exporting it again gives the same bytes.
        importFontEditor(page, QStringLiteral("font.bin"));
        QCOMPARE(exportFontEditor(page, QStringLiteral("font2.bin")), file);
    }

    void fontEditorImports_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("digits");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRgb>("first");
        // Two 1-bit pixels; a bits byte of 0 or 3 reads as 1 bit.
        QTest::newRow("bits 0") << QByteArray::fromHex("0201010001") << false << QSize(2, 1) << qRgb(255, 255, 255);
        QTest::newRow("bits 3") << QByteArray::fromHex("0201010301") << false << QSize(2, 1) << qRgb(255, 255, 255);
        QTest::newRow("bits 2") << QByteArray::fromHex("0201010209") << false << QSize(2, 1) << qRgb(85, 85, 85);
        QTest::newRow("ten digits") << QByteArray::fromHex("01010A01") + QByteArray(10, '\1') << true << QSize(10, 1)
                                    << qRgb(255, 255, 255);
    }

    void fontEditorImports()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, digits);
        QFETCH(QSize, size);
        QFETCH(QRgb, first);
        PageDisplayTool page;
        writeFile(path(QStringLiteral("in.bin")), bytes);
        importFontEditor(page, QStringLiteral("in.bin"));
        DisplayEdit *edit = page.fontEditor()->getEdit();
        QCOMPARE(edit->imageSize(), size);
        QCOMPARE(edit->getLayer1Image().pixel(0, 0), first);
        QCOMPARE(child<QRadioButton>(page, "fontEditNumOnlyButton")->isChecked(), digits);
        QCOMPARE(child<QSpinBox>(page, "fontEditWBox")->value(), int(quint8(bytes.at(0))));
        if (bytes.at(3) == 2) {
            QCOMPARE(edit->getLayer1Image().pixel(1, 0), qRgb(170, 170, 170));
        } else if (!digits) {
            QCOMPARE(edit->getLayer1Image().pixel(1, 0), qRgb(0, 0, 0));
        }
    }

    void fontEditorRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("side above 128") << QByteArray::fromHex("8101010100");
        QTest::newRow("short") << QByteArray::fromHex("0A105F01") + QByteArray(1899, '\0');
        QTest::newRow("header only") << QByteArray::fromHex("0A10");
    }

    void fontEditorRefuses()
    {
        QFETCH(QByteArray, bytes);
        PageDisplayTool page;
        DisplayEdit *edit = page.fontEditor()->getEdit();
        const QImage before = edit->getLayer1Image();
        writeFile(path(QStringLiteral("bad.bin")), bytes);
        QTest::ignoreMessage(QtWarningMsg, "Invalid binary font file");
        const QStringList said = importFontEditor(page, QStringLiteral("bad.bin"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("Load Binary Font: Could not load %1: Invalid binary font file")
                                             .arg(path(QStringLiteral("bad.bin")))),
                 qPrintable(said.first()));
        QCOMPARE(edit->imageSize(), QSize(950, 16));
        QCOMPARE(edit->getLayer1Image(), before);
    }

    void fontTabExport()
    {
        PageDisplayTool page;
        // Disabled while their groups are unchecked.
        QVERIFY(!child<QPushButton>(page, "exportFontButton")->isEnabled());
        QVERIFY(!child<QPushButton>(page, "ovSaveButton")->isEnabled());
        child<QGroupBox>(page, "fontOverlayBox")->setChecked(true);
        child<QGroupBox>(page, "overlayBox")->setChecked(true);
        QVERIFY(child<QPushButton>(page, "exportFontButton")->isEnabled());
        QVERIFY(child<QPushButton>(page, "ovSaveButton")->isEnabled());

        auto exportAs = [&](const QString &name) {
            ScriptedAskUser ask;
            ask.path = path(name);
            child<QPushButton>(page, "exportFontButton")->click();
            return displayToolRead(path(name + QStringLiteral(".bin")));
        };
        const QByteArray plain = exportAs(QStringLiteral("tab1"));
        QCOMPARE(plain.size(), 1904);
        QCOMPARE(plain.left(4), QByteArray::fromHex("0A105F01"));
        QCOMPARE(plain.mid(4, 20), QByteArray(20, '\0'));
        // Never antialiased, and the border plays no part.
        child<QCheckBox>(page, "fontAABox")->setChecked(true);
        child<QCheckBox>(page, "fontBorderBox")->setChecked(false);
        QCOMPARE(exportAs(QStringLiteral("tab2")), plain);
        child<QCheckBox>(page, "exportCustomNumOnlyBox")->setChecked(true);
        QCOMPARE(exportAs(QStringLiteral("tab3")).size(), 204);

        // A write that fails is reported with the file's name.
        ScriptedAskUser ask;
        ask.path = path(QStringLiteral("missing/dir/f"));
        child<QPushButton>(page, "exportFontButton")->click();
        QCOMPARE(ask.asked.last().icon, AskUser::Icon::Warning);
        QVERIFY(ask.asked.last().text.contains(path(QStringLiteral("missing/dir/f.bin"))));
    }

    void overlayTransparency_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QRgb>("atRed");
        QTest::addColumn<QRgb>("atWhite");
        QTest::newRow("-1 skips pure red") << -1 << qRgb(0, 0, 255) << qRgb(255, 255, 255);
        QTest::newRow("outside the palette: white") << 5 << qRgb(255, 0, 0) << qRgb(0, 0, 255);
        QTest::newRow("entry 0: black") << 0 << qRgb(255, 0, 0) << qRgb(255, 255, 255);
    }

    void overlayTransparency()
    {
        QFETCH(int, index);
        QFETCH(QRgb, atRed);
        QFETCH(QRgb, atWhite);
        PageDisplayTool page;
        DisplayEdit *disp = page.displayEditor()->getEdit();
        QImage blue(128, 64, QImage::Format_ARGB32);
        blue.fill(QColor(0, 0, 255));
        disp->setImage(blue);
        QImage ov(128, 64, QImage::Format_ARGB32);
        ov.fill(Qt::black);
        ov.setPixelColor(0, 0, QColor(255, 0, 0));
        ov.setPixelColor(1, 0, QColor(254, 0, 0));
        ov.setPixelColor(2, 0, Qt::white);
        page.overlayEditor()->getEdit()->setImage(ov);
        child<QSpinBox>(page, "ovTrBox")->setValue(index);
        child<QGroupBox>(page, "overlayBox")->setChecked(true);
        const QImage shown = disp->getImage();
        QCOMPARE(shown.pixel(0, 0), atRed);
        QCOMPARE(shown.pixel(1, 0), qRgb(254, 0, 0));
        QCOMPARE(shown.pixel(2, 0), atWhite);
        QCOMPARE(shown.pixel(50, 50), index == 0 ? qRgb(0, 0, 255) : qRgb(0, 0, 0));

        // Saved to layer 2, the picture stays when the overlay goes.
        child<QPushButton>(page, "ovSaveButton")->click();
        child<QGroupBox>(page, "overlayBox")->setChecked(false);
        QCOMPARE(disp->getImage().pixel(2, 0), atWhite);
    }

    void oneStepOneRecomputation()
    {
        PageDisplayTool page;
        DisplayEdit *disp = page.displayEditor()->getEdit();
        QSignalSpy spy(disp, &DisplayEdit::imageUpdated);
        child<QSpinBox>(page, "ovXPosBox")->stepBy(1);
        QCOMPARE(spy.count(), 1);
        child<QGroupBox>(page, "overlayBox")->setChecked(true);
        spy.clear();
        child<QSpinBox>(page, "ovXPosBox")->stepBy(1);
        // Clear and draw are announced once, together, and that announcement
        // does not start the recomputation again; so with the text too.
        QCOMPARE(spy.count(), 1);
        child<QGroupBox>(page, "fontOverlayBox")->setChecked(true);
        spy.clear();
        child<QSpinBox>(page, "ovXPosBox")->stepBy(1);
        QCOMPARE(spy.count(), 1);
        // A drawing on the display redraws the overlay over it at once.
        spy.clear();
        QImage one(1, 1, QImage::Format_ARGB32);
        one.fill(Qt::white);
        disp->setImage(one);
        QCOMPARE(spy.count(), 2);
    }

    void fontOverlay()
    {
        PageDisplayTool page;
        DisplayEdit *disp = page.displayEditor()->getEdit();
        child<QGroupBox>(page, "fontOverlayBox")->setChecked(true);
        QVERIFY(displayToolOverlayCount(disp) > 0);
        child<QLineEdit>(page, "fontSampleEdit")->clear();
        QCOMPARE(displayToolOverlayCount(disp), 0);

        // On a display wider than 512, nothing is drawn from x 512 on.
        child<QSpinBox>(page, "wBoxDisp")->setValue(1024);
        child<QPushButton>(page, "updateSizeButtonDisp")->click();
        child<QSpinBox>(page, "fontXPosBox")->setValue(505);
        child<QSpinBox>(page, "fontYPosBox")->setValue(0);
        child<QLineEdit>(page, "fontSampleEdit")->setText(QStringLiteral("MMMM"));
        QVERIFY(displayToolOverlayCount(disp, 505, 512) > 0);
        QCOMPARE(displayToolOverlayCount(disp, 512), 0);
        // The border stays dark red.
        QCOMPARE(disp->getImage().pixel(505, 0), qRgb(128, 0, 0));
    }

    void screenshots()
    {
        PageDisplayTool page;
        page.resize(1280, 800);
        child<QGroupBox>(page, "fontOverlayBox")->setChecked(true);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        const QPalette light = QApplication::palette();
        for (const bool dark : {true, false}) {
            ThemeColors::setDarkMode(dark);
            page.setPalette(dark ? displayToolDarkPalette() : light);
            // What the palette change queued has run.
            QVERIFY(settle::queuedWorkRan());
            const QImage shot = page.grab().toImage();
            QVERIFY(shot.save(QStringLiteral(FW_ARTIFACT_DIR "/page-displaytool-%1.png").arg(dark ? "dark" : "light")));
        }
        child<QTabWidget>(page, "tabWidget")->setCurrentIndex(2);
        QVERIFY(settle::queuedWorkRan());
        QVERIFY(page.grab().toImage().save(QStringLiteral(FW_ARTIFACT_DIR "/page-displaytool-fonteditor.png")));
    }
};

QTEST_MAIN(TstPageDisplayTool)
#include "tst_pagedisplaytool.moc"
