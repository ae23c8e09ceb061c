/*
 * Registers the font files named by appFontFiles with the process-wide QFontDatabase and checks
 * the families they bring, then the font that loadAppFonts installs. The change logs go through
 * AppTexts::md2html, and the HTML is searched for a heading, a list item and a known word.
 */
#include "apptexts.h"
#include "apptheme.h"
#include "windowstyle.h"

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

// The fonts and change logs are built into the program: a face or text that
// is missing from the resources only shows as a blank or fallback at run time.
class TestAppResources : public QObject
{
    Q_OBJECT

private slots:
    void everyStartupFaceIsBuiltInAndLoads()
    {
        const QStringList files = appFontFiles();
        QVERIFY(!files.isEmpty());
        // Gathered over all files before the lookup below, as one file can bring several families
        // and their order does not matter.
        QSet<QString> families;
        for (const QString &file : files) {
            QVERIFY2(QFile::exists(file), qPrintable(file));
            // A file that exists but cannot be read as a font gives -1 here.
            const int id = QFontDatabase::addApplicationFont(file);
            QVERIFY2(id >= 0, qPrintable(file));
            const QStringList loaded = QFontDatabase::applicationFontFamilies(id);
            QVERIFY2(!loaded.isEmpty(), qPrintable(file));
            for (const QString &family : loaded) {
                families.insert(family);
            }
        }
        for (const char *family : {"DejaVu Sans", "DejaVu Sans Mono", "Roboto", "Roboto Mono"}) {
            QVERIFY2(families.contains(QString::fromLatin1(family)), family);
        }
    }

    void startupFontIsRobotoFromTheResources()
    {
        loadAppFonts();
        // QFontInfo tells which family was really matched; QFont::family would repeat the
        // requested name even after a fallback.
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Roboto"));
        QCOMPARE(QApplication::font().pointSize(), 12);
    }

    void changeLogsAreBuiltInAndRender_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mention");
        QTest::newRow("tool") << AppTexts::kelbToolChangeLog() << QStringLiteral("Fernwick Tool");
        QTest::newRow("firmware") << AppTexts::fwChangeLog() << QStringLiteral("7.01");
    }

    void changeLogsAreBuiltInAndRender()
    {
        QFETCH(QString, text);
        QFETCH(QString, mention);
        QVERIFY(!text.trimmed().isEmpty());
        const QString html = AppTexts::md2html(text);
        QVERIFY2(html.contains(QStringLiteral("<h1>")), qPrintable(html));
        QVERIFY2(html.contains(QStringLiteral("<li>")), qPrintable(html));
        QVERIFY2(html.contains(mention), qPrintable(html));
    }
};

// The font database needs a GUI application, which this macro creates before the tests run.
QTEST_MAIN(TestAppResources)
#include "tst_appresources.moc"
