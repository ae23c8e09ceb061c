/*
 * Checks the application's identity, its light and dark colours, the Qt Quick Controls
 * configurations, the widget style and the startup font. applyThemeColors switches the colours
 * that ThemeColors hands out, and applyAppStyle then carries them into the QApplication's palette
 * and style sheet, so the tests call them in that order. Both change state shared by the whole
 * process; a test that depends on the mode therefore sets it itself instead of relying on the test
 * before. Drawing is compared by rendering one primitive with two styles into small images.
 */
#include "apptheme.h"
#include "style_tweaks.h"
#include "themecolors.h"
#include "windowstyle.h"

#include <QtCore/QSettings>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOptionFocusRect>

#include <memory>

namespace {

// Paints nothing but the focus frame on white, so a style that suppresses the frame returns an
// image equal to a blank one.
QImage drawFocusFrame(QStyle *style)
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionFocusRect option;
    // Leaves two pixels free on each side (2 + 36 = 38 of 40, 2 + 16 = 18 of 20), so that the
    // frame's outer edge is not cut off.
    option.rect = QRect(2, 2, 36, 16);
    option.palette.setColor(QPalette::Window, Qt::white);
    option.backgroundColor = Qt::white;
    // Fusion skips the frame unless State_KeyboardFocusChange is set; without that flag its image
    // would be blank too and noFocusFrames could not tell the two styles apart.
    option.state = QStyle::State_HasFocus | QStyle::State_Enabled | QStyle::State_KeyboardFocusChange;
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter);
    // Ended by hand because the return value is made from the image before the local painter is
    // destroyed.
    painter.end();
    return image;
}

// The counterpart to drawFocusFrame: a primitive that Style_tweaks must leave as Fusion draws it.
// The palette comes from the style under test, so a difference there would show in the pixels as
// well.
QImage drawPanel(QStyle *style)
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOption option;
    option.rect = QRect(2, 2, 36, 16);
    option.palette = style->standardPalette();
    option.state = QStyle::State_Enabled | QStyle::State_Raised;
    style->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter);
    painter.end();
    return image;
}

}

class TestAppTheme : public QObject
{
    Q_OBJECT

private slots:
    void identity()
    {
        // QSettings and the standard data folders are derived from these names, so a changed name
        // would make the program look for its stored data elsewhere.
        setAppIdentity();
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Fernwick"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Fernwick Tool"));
        QVERIFY(!QCoreApplication::organizationDomain().isEmpty());
    }

    void lightColours()
    {
        applyThemeColors(false);
        QVERIFY(!ThemeColors::isDarkMode());
        QCOMPARE(ThemeColors::getAppQColor("normalText"), QColor(60, 20, 60));
        // Colour names stand for a role and not for a look: darkBackground is plain white in light
        // mode.
        QCOMPARE(ThemeColors::getAppQColor("darkBackground"), QColor(Qt::white));
        QCOMPARE(ThemeColors::getAppHexColor("darkAccent"), QStringLiteral("#009bde"));
        QCOMPARE(ThemeColors::getAppHexColor("brightHighlightActive"), QStringLiteral("#f27648"));
        // Qt Quick Controls takes its configuration file from this variable, so it has to be set
        // before the controls are first loaded.
        QCOMPARE(qgetenv("QT_QUICK_CONTROLS_CONF"), QByteArray(":/qtquickcontrols2.conf"));
        // The plot colours are not the theme's to change.
        QCOMPARE(ThemeColors::getAppHexColor("plot_graph11"), QStringLiteral("#fafac8"));
    }

    void darkColours()
    {
        applyThemeColors(true);
        QVERIFY(ThemeColors::isDarkMode());
        QCOMPARE(ThemeColors::getAppHexColor("normalText"), QStringLiteral("#b4b4b4"));
        QCOMPARE(ThemeColors::getAppHexColor("lightBackground"), QStringLiteral("#484848"));
        QCOMPARE(ThemeColors::getAppHexColor("kelbGreenMedium"), QStringLiteral("#23683d"));
        QCOMPARE(qgetenv("QT_QUICK_CONTROLS_CONF"), QByteArray(":/qtquickcontrols2_dark.conf"));
    }

    void sharedColoursMatchInBothModes()
    {
        const QStringList same
            = {"kelbBlue", "kelbBlueDark", "midAccent", "tertiary1", "tertiary2", "tertiary3", "pink",  "red",
               "orange",   "yellow",       "green",     "cyan",      "blue",      "magenta",   "white", "black"};
        applyThemeColors(false);
        // Copies of the light values, needed because the second applyThemeColors call changes what
        // getAppQColor returns. They are compared by index, so both loops must walk the same list.
        QList<QColor> light;
        for (const QString &name : same) {
            light.append(ThemeColors::getAppQColor(name));
            // Equality alone would also hold for a colour that is transparent in both modes, so
            // opacity is checked as well.
            QCOMPARE(light.last().alpha(), 255);
        }
        applyThemeColors(true);
        for (int i = 0; i < same.size(); i++) {
            QCOMPARE(ThemeColors::getAppQColor(same.at(i)), light.at(i));
        }
    }

    void quickControlsConfigurations()
    {
        // QSettings shows an ini section as a key prefix: Style under [Controls] is read as
        // "Controls/Style".
        QSettings light(":/qtquickcontrols2.conf", QSettings::IniFormat);
        QCOMPARE(light.value("Controls/Style").toString(), QStringLiteral("Material"));
        QCOMPARE(light.value("Material/Theme").toString(), QStringLiteral("Light"));
        QCOMPARE(light.value("Material/Accent").toString(), QStringLiteral("#F15922"));
        QVERIFY(!light.contains("Material/Shadow"));

        QSettings dark(":/qtquickcontrols2_dark.conf", QSettings::IniFormat);
        QCOMPARE(dark.value("Material/Theme").toString(), QStringLiteral("Dark"));
        QCOMPARE(dark.value("Material/Variant").toString(), QStringLiteral("Dense"));
        QCOMPARE(dark.value("Universal/Theme").toString(), QStringLiteral("Light"));
        QCOMPARE(dark.value("Material/Shadow").toString(), QStringLiteral("#FF0000"));
    }

    void darkStyle()
    {
        applyThemeColors(true);
        applyAppStyle(qApp, true);

        const QPalette p = QApplication::palette();
        // Highlight has its own colour for each state group: darkAccent when active, midAccent
        // when inactive, lightestBackground when disabled. Light mode swaps the first two, as
        // lightStyle checks.
        QCOMPARE(p.color(QPalette::Active, QPalette::Highlight), ThemeColors::getAppQColor("darkAccent"));
        QCOMPARE(p.color(QPalette::Inactive, QPalette::Highlight), ThemeColors::getAppQColor("midAccent"));
        QCOMPARE(p.color(QPalette::Disabled, QPalette::Highlight), ThemeColors::getAppQColor("lightestBackground"));
        QCOMPARE(p.color(QPalette::Active, QPalette::ButtonText), ThemeColors::getAppQColor("lightText"));
        QCOMPARE(p.color(QPalette::Disabled, QPalette::ButtonText), ThemeColors::getAppQColor("disabledText"));
        QCOMPARE(p.color(QPalette::Inactive, QPalette::Text), ThemeColors::getAppQColor("lightText"));
        QCOMPARE(p.color(QPalette::Active, QPalette::Window), ThemeColors::getAppQColor("darkBackground"));
        QCOMPARE(p.color(QPalette::Active, QPalette::Shadow), QColor(0x14, 0x14, 0x14));
        QCOMPARE(p.color(QPalette::Disabled, QPalette::HighlightedText), ThemeColors::getAppQColor("disabledText"));
        QCOMPARE(p.color(QPalette::Active, QPalette::LinkVisited), QColor(0xdc, 0x96, 0xff));
        // The sheet is compared as one string, so the four spaces before each property count too.
        QCOMPARE(
            qApp->styleSheet(),
            QStringLiteral("QTabBar::tab:selected, QTabBar::tab:hover {    background: #3d3d3d;    color: #eeeeee;}"
                           "QTabBar::tab:!selected {    background: #272727;    color: #a5a5a5;}"));
    }

    // Goes through dark mode first, so that switching back is tested and not just a fresh light
    // start.
    void lightStyle()
    {
        applyThemeColors(true);
        applyAppStyle(qApp, true);
        applyThemeColors(false);
        applyAppStyle(qApp, false);
        // Without a style sheet Qt hands out the installed style itself.
        const auto *tweaks = qobject_cast<Style_tweaks *>(QApplication::style());
        QVERIFY(tweaks);
        // QStyleFactory names its styles in lower case, hence "fusion" here although the factory
        // key is written "Fusion".
        QCOMPARE(tweaks->baseStyle()->name(), QStringLiteral("fusion"));
        const QPalette p = QApplication::palette();
        QCOMPARE(p.color(QPalette::Active, QPalette::Highlight), ThemeColors::getAppQColor("midAccent"));
        QCOMPARE(p.color(QPalette::Inactive, QPalette::Highlight), ThemeColors::getAppQColor("darkAccent"));
        // The rest is the style's own palette, not what the dark mode left.
        QCOMPARE(p.color(QPalette::Active, QPalette::Window),
                 QApplication::style()->standardPalette().color(QPalette::Active, QPalette::Window));
        // An empty sheet shows that the tab bar rules set by dark mode are gone.
        QVERIFY(qApp->styleSheet().isEmpty());
    }

    void noFocusFrames()
    {
        // The factory hands the style over to its caller, so it is owned here.
        std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
        QVERIFY(fusion);
        Style_tweaks tweaks;

        QImage blank(40, 20, QImage::Format_ARGB32);
        blank.fill(Qt::white);
        // Fusion itself draws a focus frame here, so an unchanged image means
        // the frame was suppressed rather than never asked for.
        QVERIFY(drawFocusFrame(fusion.get()) != blank);
        QCOMPARE(drawFocusFrame(&tweaks), blank);
        // Guards against suppressing too much: the button panel must match plain Fusion's pixel
        // for pixel.
        QCOMPARE(drawPanel(&tweaks), drawPanel(fusion.get()));
    }

    void fonts()
    {
        loadAppFonts();
        QCOMPARE(QApplication::font().family(), QStringLiteral("Roboto"));
        // pointSize gives -1 for a font sized in pixels, so 12 also shows that the size was set in
        // points.
        QCOMPARE(QApplication::font().pointSize(), 12);
    }
};

// Creates a QApplication, which the palette, style and font checks and the qApp calls need.
QTEST_MAIN(TestAppTheme)
#include "tst_apptheme.moc"
