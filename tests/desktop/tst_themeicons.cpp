#include "apptheme.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "parameditdouble.h"
#include "themecolors.h"
#include "windowstyle.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPixmapCache>
#include <QtSvg/QSvgRenderer>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>

#include <memory>

namespace {

const QColor kAccent(0x3d, 0xae, 0xe9);

// The picture paths of the icon table, in its order.
QStringList tablePaths()
{
    QFile file(QStringLiteral(FW_SOURCE_DIR "/res/icons/icon_table.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList paths;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1Char('|'))) {
            continue;
        }
        paths << line.section(QLatin1Char('|'), 0, 0).trimmed();
    }
    return paths;
}

// Every picture path the program's code and QML name.
QSet<QString> namedPaths()
{
    static const QRegularExpression named(
        QStringLiteral("(?:^|[\"/])((?:icons|icons_textedit)/[A-Za-z0-9 _.+-]+\\.png|logo(?:_vertical)?\\.png)\""));
    QSet<QString> names;
    for (const char *folder : {"src", "res"}) {
        QDirIterator it(QStringLiteral(FW_SOURCE_DIR "/") + QString::fromLatin1(folder),
                        {"*.cpp", "*.h", "*.qml", "*.js", "*.ui"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            auto matches = named.globalMatch(QString::fromUtf8(file.readAll()));
            while (matches.hasNext()) {
                names.insert(matches.next().captured(1));
            }
        }
    }
    return names;
}

QImage toolbarSized(const QIcon &icon, QIcon::State state = QIcon::Off)
{
    return icon.pixmap(QSize(24, 24), QIcon::Normal, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

QByteArray fingerprint(const QImage &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
}

int accentPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && qAbs(c.red() - kAccent.red()) < 40 && qAbs(c.green() - kAccent.green()) < 40
                && qAbs(c.blue() - kAccent.blue()) < 40) {
                ++n;
            }
        }
    }
    return n;
}

int meanAlphaDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size()) {
        return 255;
    }
    qint64 diff = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            diff += qAbs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
        }
    }
    return int(diff / (a.width() * a.height()));
}

int visiblePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
        }
    }
    return n;
}

// Which table picture an icon shows at toolbar size, found by comparing it
// with every table picture of the current theme; empty when none or several.
class PictureIndex
{
public:
    explicit PictureIndex(const QStringList &paths)
    {
        for (const QString &p : paths) {
            mByPicture.insert(fingerprint(toolbarSized(QIcon(ThemeColors::getIcon(p)))), p);
        }
    }
    QStringList pathsOf(const QImage &picture) const { return mByPicture.values(fingerprint(picture)); }

private:
    QMultiHash<QByteArray, QString> mByPicture;
};

}

// The icons the program shows: every named picture comes from the table,
// loads in both themes, says something of its own, and the window, the
// connection page and the parameter editors show them apart.
class TestThemeIcons : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;

    static void useTheme(bool dark)
    {
        applyThemeColors(dark);
        applyAppStyle(qApp, dark);
        // The icon cache is keyed by path alone: a new theme needs a clean one.
        QPixmapCache::clear();
    }

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        // The window's introduction is done here.
        QSettings seed;
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.setValue(QStringLiteral("introVersion"), 1);
    }

    void everyNamedPathIsInTheTable()
    {
        const QStringList table = tablePaths();
        QVERIFY(table.size() > 100);
        QCOMPARE(QSet<QString>(table.begin(), table.end()).size(), table.size());
        const QSet<QString> named = namedPaths();
        QVERIFY(named.contains(QStringLiteral("icons/Connected-96.png")));
        for (const QString &p : named) {
            QVERIFY2(table.contains(p), qPrintable(p + " is named in the code but not in the icon table"));
        }
    }

    // The rich-text editor's indentation buttons show pictures that point the
    // way each moves the text: "Indent-96.png" on decrease, "Outdent-96.png"
    // on increase.
    void indentPicturesPointTheWayTheyMove()
    {
        QFile file(QStringLiteral(FW_SOURCE_DIR "/res/icons/icon_table.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QHash<QString, QString> source;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (!line.startsWith(QLatin1Char('#')) && line.contains(QLatin1Char('|'))) {
                source.insert(line.section(QLatin1Char('|'), 0, 0).trimmed(),
                              line.section(QLatin1Char('|'), 1, 1).trimmed());
            }
        }
        QCOMPARE(source.value("icons_textedit/Indent-96.png"), QStringLiteral("actions/22/format-indent-less"));
        QCOMPARE(source.value("icons_textedit/Outdent-96.png"), QStringLiteral("actions/22/format-indent-more"));
    }

    void everyTablePictureLoadsAndIsItsOwn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void everyTablePictureLoadsAndIsItsOwn()
    {
        QFETCH(bool, dark);
        useTheme(dark);
        const QString theme = ThemeColors::getThemePath();
        QHash<QByteArray, QString> seen;
        // A sheet of every picture at 24 and 48 pixels, kept for a person to look over.
        const QStringList paths = tablePaths();
        const int columns = 12;
        QImage sheet(columns * 80, int((paths.size() + columns - 1) / columns) * 56, QImage::Format_ARGB32);
        sheet.fill(dark ? QColor(0x30, 0x30, 0x30) : QColor(0xef, 0xf0, 0xf1));
        QPainter sheetPainter(&sheet);
        int cell = 0;
        for (const QString &p : paths) {
            const QIcon icon(ThemeColors::getIcon(p));
            const QPoint at((cell % columns) * 80 + 4, (cell / columns) * 56 + 4);
            sheetPainter.drawPixmap(at, icon.pixmap(24, 24));
            sheetPainter.drawPixmap(at + QPoint(28, 0), icon.pixmap(48, 48));
            ++cell;
        }
        sheetPainter.end();
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(sheet.save(QStringLiteral(FW_ARTIFACT_DIR "/icons-%1.png").arg(dark ? "dark" : "light")));

        for (const QString &p : paths) {
            // What QML and rich text load straight from the resources.
            const QImage plain(theme + p);
            QVERIFY2(!plain.isNull(), qPrintable(theme + p));
            if (!p.contains(QLatin1String("logo"))) {
                QCOMPARE(plain.size(), QSize(96, 96));
            }
            const QImage small = toolbarSized(QIcon(ThemeColors::getIcon(p)));
            QVERIFY2(visiblePixels(small) >= 12, qPrintable(p + " draws next to nothing at 24 px"));
            const QByteArray key = fingerprint(small);
            QVERIFY2(!seen.contains(key), qPrintable(p + " looks the same as " + seen.value(key)));
            seen.insert(key, p);
        }
    }

    // The icons are drawings: at every size the window and the pages use, the
    // picture shown is as sharp as the drawing rendered straight at that
    // size, not a small bitmap enlarged.
    void drawnSharpAtEverySize()
    {
        useTheme(true);
        for (const QString p : {"icons/Save-96.png", "icons/motor_up.png", "icons/can_on.png"}) {
            QSvgRenderer direct(ThemeColors::getThemePath() + p);
            QVERIFY(direct.isValid());
            const QIcon icon(ThemeColors::getIcon(p));
            for (int size : {16, 24, 32, 48, 96}) {
                QImage expected(size, size, QImage::Format_ARGB32);
                expected.fill(Qt::transparent);
                QPainter painter(&expected);
                direct.render(&painter);
                painter.end();
                const QImage shown = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
                const int diff = meanAlphaDifference(shown, expected);
                QVERIFY2(diff <= 12, qPrintable(p + QStringLiteral(" at %1: mean difference %2").arg(size).arg(diff)));
            }
        }
    }

    // Run with a device pixel ratio of 2 (its own CTest entry): the pixmap
    // carries twice the pixels of its logical size, drawn from the vector.
    void highDensityScreenGetsFullPixels()
    {
        if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
            QSKIP("needs a screen with device pixel ratio 2 (QT_SCALE_FACTOR=2)");
        }
        QCOMPARE(qGuiApp->devicePixelRatio(), 2.0);
        useTheme(false);
        const QPixmap pm = ThemeColors::getIcon(QStringLiteral("icons/Help-96.png"));
        QCOMPARE(pm.devicePixelRatio(), 2.0);
        QCOMPARE(pm.size(), QSize(192, 192));
        QCOMPARE(pm.deviceIndependentSize(), QSizeF(96, 96));
        // The same pixels the drawing gives when rendered straight at 192.
        QSvgRenderer direct(ThemeColors::getThemePath() + QStringLiteral("icons/Help-96.png"));
        QImage expected(192, 192, QImage::Format_ARGB32);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        direct.render(&painter);
        painter.end();
        QCOMPARE(meanAlphaDifference(pm.toImage(), expected), 0);
    }

    void windowAndPagesShowTheirOwnPictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void windowAndPagesShowTheirOwnPictures()
    {
        QFETCH(bool, dark);
        useTheme(dark);
        const PictureIndex index(tablePaths());
        auto w = std::make_unique<MainWindow>();
        w->kelb()->setSkipTestNotice(true);

        // Every action and button of the window shows the picture its path
        // names, and only that one.
        for (const auto &e : w->form()->actionIcons()) {
            QVERIFY2(
                index.pathsOf(toolbarSized(e.action->icon(), QIcon::Off)) == QStringList{e.off},
                qPrintable(e.off + " shows " + index.pathsOf(toolbarSized(e.action->icon(), QIcon::Off)).join(", ")));
            if (!e.on.isEmpty()) {
                QCOMPARE(index.pathsOf(toolbarSized(e.action->icon(), QIcon::On)), QStringList{e.on});
            }
        }
        for (const auto &b : w->form()->buttonIcons()) {
            QCOMPARE(index.pathsOf(toolbarSized(b.button->icon())), QStringList{b.path});
        }

        // The toolbar: fifteen actions, fifteen pictures; a checked action is
        // lit in the accent colour, an unchecked one is not.
        auto *bar = w->findChild<QToolBar *>(QStringLiteral("mainToolBar"));
        QVERIFY(bar);
        QSet<QString> shown;
        int checkable = 0;
        for (QAction *a : bar->actions()) {
            if (a->isSeparator()) {
                continue;
            }
            const QImage off = toolbarSized(a->icon(), QIcon::Off);
            const QStringList paths = index.pathsOf(off);
            QCOMPARE(paths.size(), 1);
            QVERIFY2(!shown.contains(paths.first()), qPrintable(a->objectName() + " repeats " + paths.first()));
            shown.insert(paths.first());
            if (a->isCheckable()) {
                ++checkable;
                const QImage on = toolbarSized(a->icon(), QIcon::On);
                QVERIFY2(on != off, qPrintable(a->objectName()));
                QVERIFY2(accentPixels(on) >= 12, qPrintable(a->objectName() + " is not lit when checked"));
                QCOMPARE(accentPixels(off), 0);
            }
        }
        QCOMPARE(shown.size(), 15);
        QCOMPARE(checkable, 7);

        // The toolbar as a user sees it, unchecked and then checked beside it.
        const QImage upper = bar->grab().toImage();
        // No board is connected, so the switched-on actions reach nothing.
        for (QAction *a : bar->actions()) {
            a->setChecked(a->isCheckable());
        }
        const QImage lower = bar->grab().toImage();
        for (QAction *a : bar->actions()) {
            a->setChecked(false);
        }
        QImage shot(upper.width() + lower.width(), qMax(upper.height(), lower.height()), QImage::Format_ARGB32);
        shot.fill(ThemeColors::getAppQColor(QStringLiteral("normalBackground")));
        QPainter painter(&shot);
        painter.drawImage(0, 0, upper);
        painter.drawImage(upper.width(), 0, lower);
        painter.end();
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(shot.save(QStringLiteral(FW_ARTIFACT_DIR "/toolbar-%1.png").arg(dark ? "dark" : "light")));

        // The connection page: every icon button shows exactly one table
        // picture (and table pictures are all different, above); the CAN
        // forward switch lights up when on.
        QWidget *connection = w->page(QStringLiteral("Connection"));
        QVERIFY(connection);
        int buttons = 0;
        for (auto *b : connection->findChildren<QAbstractButton *>()) {
            if (b->icon().isNull()) {
                continue;
            }
            ++buttons;
            QVERIFY2(index.pathsOf(toolbarSized(b->icon())).size() == 1, qPrintable(b->objectName()));
            if (b->isCheckable()) {
                QVERIFY2(accentPixels(toolbarSized(b->icon(), QIcon::On)) >= 12, qPrintable(b->objectName()));
            }
        }
        QVERIFY(buttons >= 10);

        // A parameter editor's three buttons: read, read default, help.
        ParamEditDouble editor;
        QStringList editorPictures;
        for (const char *name : {"readButton", "readDefaultButton", "helpButton"}) {
            auto *b = editor.findChild<QAbstractButton *>(QString::fromLatin1(name));
            QVERIFY(b);
            const QStringList paths = index.pathsOf(toolbarSized(b->icon()));
            QCOMPARE(paths.size(), 1);
            editorPictures << paths.first();
        }
        QCOMPARE(editorPictures, (QStringList{"icons/Upload-96.png", "icons/Data Backup-96.png", "icons/Help-96.png"}));
    }
};

QTEST_MAIN(TestThemeIcons)
#include "tst_themeicons.moc"
