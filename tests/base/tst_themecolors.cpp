#include "themecolors.h"

#include <QtGui/QImage>
#include <QtGui/QPixmapCache>
#include <QtTest/QtTest>

class TestThemeColors : public QObject
{
    Q_OBJECT

private slots:
    void defaultsOnFreshProcess_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hex");
        QTest::newRow("plot_graph11") << "plot_graph11"
                                      << "#fafac8";
        QTest::newRow("white") << "white"
                               << "#ffffff";
        QTest::newRow("black") << "black"
                               << "#000000";
        QTest::newRow("lightestBackground") << "lightestBackground"
                                            << "#505050";
        QTest::newRow("darkAccent") << "darkAccent"
                                    << "#477589";
        QTest::newRow("lightText") << "lightText"
                                   << "#dcdcdc";
    }

    void defaultsOnFreshProcess()
    {
        QFETCH(QString, name);
        QFETCH(QString, hex);
        QCOMPARE(ThemeColors::getAppHexColor(name), hex);
        QCOMPARE(ThemeColors::getAppQColor(name).alpha(), 255);
    }

    // The graph colours are the named hues in a fixed order; a slip in the
    // table shows up as a graph drawn in the wrong colour.
    void graphColoursRepeatTheHues()
    {
        const QStringList hues
            = {"blue", "red", "green", "orange", "yellow", "cyan", "magenta", "lightAccent", "normalText", "pink"};
        for (int i = 0; i < hues.size(); i++) {
            QCOMPARE(ThemeColors::getAppQColor(QStringLiteral("plot_graph%1").arg(i + 1)),
                     ThemeColors::getAppQColor(hues.at(i)));
        }
    }

    void unknownNameWarnsEachTimeAndGivesRed()
    {
        for (int i = 0; i < 2; i++) {
            QTest::ignoreMessage(QtWarningMsg, "\"noSuchColour\" not found in standard colors");
            QCOMPARE(ThemeColors::getAppQColor("noSuchColour"), QColor(255, 0, 0));
        }
        QTest::ignoreMessage(QtWarningMsg, "\"noSuchColour\" not found in standard colors");
        QCOMPARE(ThemeColors::getAppHexColor("noSuchColour"), QStringLiteral("#ff0000"));
    }

    void setColourAddsAndReplacesOneName()
    {
        ThemeColors::setAppQColor("plotBackground", QColor(1, 2, 3));
        QCOMPARE(ThemeColors::getAppHexColor("plotBackground"), QStringLiteral("#010203"));

        const QColor graph2 = ThemeColors::getAppQColor("plot_graph2");
        ThemeColors::setAppQColor("red", QColor(0x11, 0x22, 0x33, 0x80));
        QCOMPARE(ThemeColors::getAppQColor("red"), QColor(0x11, 0x22, 0x33, 0x80));
        QCOMPARE(ThemeColors::getAppHexColor("red"), QStringLiteral("#112233"));
        QCOMPARE(ThemeColors::getAppQColor("plot_graph2"), graph2);
    }

    void darkModeOnlyMovesThemePath()
    {
        const QColor text = ThemeColors::getAppQColor("normalText");
        ThemeColors::setDarkMode(false);
        QVERIFY(!ThemeColors::isDarkMode());
        QCOMPARE(ThemeColors::getThemePath(), QStringLiteral(":/res/+theme_light/"));
        QCOMPARE(ThemeColors::getAppQColor("normalText"), text);
        ThemeColors::setDarkMode(true);
        QCOMPARE(ThemeColors::getThemePath(), QStringLiteral(":/res/"));
    }

    // The first load decides the theme variant for the rest of the run, and
    // a leading slash does not make a second cache entry.
    void iconLoadsFromThemeFolderAndIsCachedByPath()
    {
        QPixmapCache::clear();
        const auto premultiplied = QImage::Format_ARGB32_Premultiplied;
        const QImage light
            = QImage(QStringLiteral(":/res/+theme_light/icons/Help-96.png")).convertToFormat(premultiplied);
        const QImage dark = QImage(QStringLiteral(":/res/icons/Help-96.png")).convertToFormat(premultiplied);
        QVERIFY(!light.isNull());
        QVERIFY(light != dark);

        ThemeColors::setDarkMode(false);
        const QPixmap first = ThemeColors::getIcon("/icons/Help-96.png");
        QCOMPARE(first.toImage().convertToFormat(premultiplied), light);

        ThemeColors::setDarkMode(true);
        const QPixmap second = ThemeColors::getIcon("icons/Help-96.png");
        QCOMPARE(second.cacheKey(), first.cacheKey());

        QPixmapCache::clear();
        QCOMPARE(ThemeColors::getIcon("//icons/Help-96.png").toImage().convertToFormat(premultiplied), dark);
    }

    void missingIconWarnsAndGivesEmptyPixmap()
    {
        ThemeColors::setDarkMode(true);
        QTest::ignoreMessage(QtWarningMsg, "icon not found: \":/res/icons/none.png\"");
        QVERIFY(ThemeColors::getIcon("icons/none.png").isNull());
    }

    void themePathFollowsDarkMode()
    {
        ThemeColors::setDarkMode(false);
        QCOMPARE(ThemeColors::getThemePath(), QStringLiteral(":/res/+theme_light/"));
        ThemeColors::setDarkMode(true);
        QCOMPARE(ThemeColors::getThemePath(), QStringLiteral(":/res/"));
        QVERIFY(ThemeColors::isDarkMode());
    }
};

QTEST_MAIN(TestThemeColors)
#include "tst_themecolors.moc"
