/*
 * Opens the motor, app and data analysis pages on a session connected to a FakeBoard and checks
 * the rich text that each shows in its KTextBrowser. The session is built once in initTestCase and
 * shared, so a test that alters its info configuration has to restore it, as
 * linksFollowTheConsoleRule does, or run last, as missingTextsSayNotFound does. Qt Test runs the
 * private slots in the order they are declared, which makes that order part of the tests. A slot
 * whose name ends in _data fills the table from which its namesake fetches rows. Two tests go
 * below the pages: one reads the info.xml files directly, the other calls
 * DescriptionPictures::swap on made-up text.
 */
#include "configparams.h"
#include "definitionsets.h"
#include "descriptionpictures.h"
#include "fakeboard.h"
#include "kelbtestenv.h"
#include "ktextbrowser.h"
#include "pageappsettings.h"
#include "pagedataanalysis.h"
#include "pagemotorsettings.h"
#include "pagesetupcalculators.h"
#include "testsession.h"
#include "themecolors.h"

#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <memory>

namespace {

// Returns the src of each picture in document order. It reads the HTML the view writes back out,
// so the result is what the document holds after loading, not the string it was given. The pattern
// needs src to follow the tag name directly.
QStringList pictureSources(KTextBrowser *view)
{
    QStringList out;
    static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]*)\""));
    auto it = img.globalMatch(view->toHtml());
    while (it.hasNext()) {
        out.append(it.next().captured(1));
    }
    return out;
}

// The pictures share one source but differ in width and in the words after them: pictures(2) has
// widths 20 and 21, followed by t0 and t1. A swap that moved a picture or changed another
// attribute would show up in a comparison.
QString pictures(int count)
{
    QString text = QStringLiteral("<p>A");
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("<img src=\"data:image/png;base64,AAAA\" width=\"%1\" /> t%2 ").arg(20 + i).arg(i);
    }
    return text + QStringLiteral("B</p>");
}

}

// Receives what a description view hands to the desktop's URL handler.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    // Kept as a list in order of arrival, so one comparison also catches an address that should
    // not have been opened.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by name, so the string passed to setUrlHandler has to
    // change along with it.
    void open(const QUrl &url) { opened.append(url); }
};

// The section description pages with the shipped info texts of the tool's
// firmware, on a connection object to a scripted board.
class TestDescriptionPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void shippedTexts_data();
    void shippedTexts();
    void shippedTextsSayWhatEachPictureDoes_data();
    void shippedTextsSayWhatEachPictureDoes();
    void pictureSwap_data();
    void pictureSwap();
    void linksFollowTheConsoleRule();
    void wizardButtons();
    void setupCalculatorsAreInert();
    void missingTextsSayNotFound();

private:
    // A member, so that the directory outlives initTestCase: a QTemporaryDir by default deletes
    // its directory when it is destroyed.
    std::unique_ptr<QTemporaryDir> mStore;
    // Declared before mKelb and therefore destroyed after it, so the session does not outlive the
    // board it is connected to.
    FakeBoard mBoard;
    std::unique_ptr<BoardSession> mKelb;
};

void TestDescriptionPages::initTestCase()
{
    mStore = kelbtest::freshSettings();
    QVERIFY(mBoard.listen());
    const QPair<int, int> fw = DefinitionSets::toolFwVersion();
    // Set before connecting, because the wait below ends only once a firmware version has been
    // received.
    mBoard.setReply(COMM_GET_FW_VERSION, kelbtest::fwReply(fw.first, fw.second));
    mKelb = testsession::make();
    testsession::connectTcp(mKelb.get(), mBoard.port());
    // The wait runs the event loop, which the socket needs to deliver the reply. If it fails, Qt
    // Test runs none of the test functions.
    QTRY_VERIFY_WITH_TIMEOUT(mKelb->fwRx(), 10000);
}

void TestDescriptionPages::cleanupTestCase()
{
    // The last rows of shippedTexts leave the light theme set.
    ThemeColors::setDarkMode(true);
    mKelb.reset();
}

// Makes six rows, three pages in two themes. Each icon list follows the order of the pictures in
// the text.
void TestDescriptionPages::shippedTexts_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QStringList>("icons");

    const QStringList motor{"motor_up", "motor_default", "motor_down", "Upload-96", "Data Backup-96", "Help-96"};
    const QStringList app{"app_up", "app_default", "app_down", "Upload-96", "Data Backup-96", "Help-96"};
    // One entry for each picture, not for each icon, so size_off stands at both position 4 and
    // position 6.
    const QStringList data{"expand_off", "expand_on", "expand_v_off", "expand_v_on", "size_off",
                           "size_on",    "size_off",  "rt_on",        "Upload-96",   "motor"};
    for (bool dark : {true, false}) {
        const char *theme = dark ? "dark" : "light";
        QTest::addRow("motor, %s", theme) << QStringLiteral("motor") << dark << motor;
        QTest::addRow("app, %s", theme) << QStringLiteral("app") << dark << app;
        QTest::addRow("data, %s", theme) << QStringLiteral("data") << dark << data;
    }
}

void TestDescriptionPages::shippedTexts()
{
    QFETCH(QString, page);
    QFETCH(bool, dark);
    QFETCH(QStringList, icons);
    // Set before the page exists, since the picture paths compared below depend on the theme.
    ThemeColors::setDarkMode(dark);

    // Takes ownership before the first check, because a failing QVERIFY returns from the function
    // and the page must still be deleted.
    std::unique_ptr<QWidget> w;
    if (page == QLatin1String("motor")) {
        auto *p = new PageMotorSettings;
        w.reset(p);
        QVERIFY(p->findChild<KTextBrowser *>()->toPlainText().isEmpty());
        p->setKelb(mKelb.get());
    } else if (page == QLatin1String("app")) {
        auto *p = new PageAppSettings;
        w.reset(p);
        p->setKelb(mKelb.get());
    } else {
        auto *p = new PageDataAnalysis;
        w.reset(p);
        // A null session is accepted and leaves the view empty; the text comes with the real
        // session.
        p->setKelb(nullptr);
        QVERIFY(p->findChild<KTextBrowser *>()->toPlainText().isEmpty());
        p->setKelb(mKelb.get());
    }
    // The first motor icon becomes :/res/icons/motor_up.png in the dark theme and
    // :/res/+theme_light/icons/motor_up.png in the light one.
    const QString theme = dark ? QStringLiteral(":/res/") : QStringLiteral(":/res/+theme_light/");
    QStringList expected;
    for (const QString &icon : icons) {
        expected.append(theme + QStringLiteral("icons/") + icon + QStringLiteral(".png"));
    }
    const QStringList got = pictureSources(w->findChild<KTextBrowser *>(QStringLiteral("textEdit")));
    QCOMPARE(got, expected);
    // Matching paths do not prove that the pictures exist. Loading each one does, as QImage is
    // null for a missing or unreadable file.
    for (const QString &src : got) {
        QVERIFY2(!QImage(src).isNull(), qPrintable(src));
    }
}

void TestDescriptionPages::shippedTextsSayWhatEachPictureDoes_data()
{
    QTest::addColumn<QString>("file");
    for (const char *set : {"fernwick", "6.06", "5.03", "sig-278106833-893126013"}) {
        QTest::addRow("%s", set) << QStringLiteral(":/res/config/%1/info.xml").arg(QLatin1String(set));
    }
}

// The words that follow each picture, up to the next one, must name what the
// button with that picture does: the read buttons read, the write buttons
// write, the zoom buttons zoom.
void TestDescriptionPages::shippedTextsSayWhatEachPictureDoes()
{
    QFETCH(QString, file);
    ConfigParams info;
    QVERIFY(info.loadParamsXml(file));
    // Pictures count from 0 in document order. Both strings are matched with regard to case, and
    // the unwanted one may be a stem: "scal" rules out scale as well as scaling.
    struct Case
    {
        const char *param;
        int picture;
        const char *says;
        const char *never;
    };
    const QList<Case> cases{
        {"motor_setting_description", 0, "reads the motor configuration", "write"},
        {"motor_setting_description", 1, "reads the default", "write"},
        {"motor_setting_description", 2, "writes the motor configuration", "read"},
        {"app_setting_description", 0, "reads the app configuration", "write"},
        {"app_setting_description", 2, "writes the app configuration", "read"},
        {"data_analysis_description", 1, "zoom the plots horizontally", "scal"},
        {"data_analysis_description", 3, "vertically", "scal"},
        {"data_analysis_description", 5, "automatic scaling", "zoom"},
        // The auto-scale button in its off state, not the rescale button.
        {"data_analysis_description", 6, "new data leaves the scale", "rescal"},
        // The sampled data page's "Read last samples" button.
        {"data_analysis_description", 8, "reads the last samples", "start"},
        {"data_analysis_description", 9, "when the motor starts", "read"},
    };
    for (const Case &c : cases) {
        ConfigParam *param = info.getParam(QLatin1String(c.param));
        QVERIFY2(param, c.param);
        // Piece 0 is the text before the first picture, so the words after picture n are in piece
        // n + 1. Picture 9 therefore needs at least 11 pieces, which the size check ensures before
        // at() is called.
        const QStringList pieces = param->description.split(QStringLiteral("<img "));
        QVERIFY(pieces.size() > c.picture + 1);
        QString words = pieces.at(c.picture + 1);
        // Cuts off the rest of the picture's own tag, so that its attributes are not searched for
        // the words.
        words = words.mid(words.indexOf(QLatin1Char('>')) + 1);
        QVERIFY2(words.contains(QLatin1String(c.says)),
                 qPrintable(QStringLiteral("%1 %2: %3").arg(c.param).arg(c.picture).arg(words)));
        QVERIFY2(!words.contains(QLatin1String(c.never)), qPrintable(words));
    }
}

void TestDescriptionPages::pictureSwap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: unchanged

    const QString theme = QStringLiteral(":/res/");
    QTest::newRow("one picture") << QStringLiteral("A<img src=\"data:x\" width=\"24\"/>B")
                                 << QStringLiteral("A<img src=\":/res/icons/motor_up.png\" width=\"24\"/>B");
    QTest::newRow("no picture") << QStringLiteral("<p>plain</p>") << QString();
    // With more pictures than icons there is no one-to-one match, and the text has to come back
    // untouched.
    QTest::newRow("seven pictures, six icons") << pictures(7) << QString();
    // The swapped text holds six different paths. The expected text has the marker N.png in place
    // of each, and the test reduces the real names to that marker before comparing.
    QTest::newRow("six pictures") << pictures(
        6) << pictures(6).replace(QStringLiteral("data:image/png;base64,AAAA"), theme + QStringLiteral("icons/N.png"));
}

void TestDescriptionPages::pictureSwap()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QStringList icons{"motor_up", "motor_default", "motor_down", "Upload-96", "Data Backup-96", "Help-96"};
    QString got = DescriptionPictures::swap(text, icons, QStringLiteral(":/res/"));
    if (expected.isEmpty()) {
        QCOMPARE(got, text);
        return;
    }
    if (expected.contains(QStringLiteral("icons/N.png"))) {
        // Each icon must be present before its name is replaced by the marker. After that a single
        // comparison covers the widths and words around the pictures too.
        for (const QString &icon : icons) {
            QVERIFY(got.contains(QStringLiteral("icons/") + icon + QStringLiteral(".png\"")));
            got.replace(QStringLiteral("icons/") + icon + QStringLiteral(".png"), QStringLiteral("icons/N.png"));
        }
    }
    QCOMPARE(got, expected);
}

// Clicks a file link and a web link with the mouse and expects just the web address to reach the
// desktop.
void TestDescriptionPages::linksFollowTheConsoleRule()
{
    ConfigParam *param = mKelb->infoConfig()->getParam(QStringLiteral("app_setting_description"));
    QVERIFY(param);
    // The configuration belongs to the shared session, so the shipped text is kept and put back at
    // the end.
    const QString shipped = param->description;
    param->description = QStringLiteral("<p><a href=\"file:///etc/passwd\">FILEFILEFILEFILE</a></p>"
                                        "<p><a href=\"https://example.org/\">WEBWEBWEBWEBWEB</a></p>");
    UrlSink sink;
    // The file scheme is handled as well, so a file link that got through would be recorded in the
    // sink.
    for (const char *scheme : {"https", "file"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &sink, "open");
    }

    PageAppSettings page;
    page.resize(500, 300);
    page.setKelb(mKelb.get());
    page.show();
    // The click positions come from the laid-out text, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *view = page.findChild<KTextBrowser *>(QStringLiteral("textEdit"));
    for (int block = 0; block < 2; ++block) {
        // The cursor rectangle marks the start of the paragraph, and 20 pixels to the right lies
        // inside the link's long word. The anchorAt check makes sure that the click really hits a
        // link.
        const QPoint onLink
            = view->cursorRect(QTextCursor(view->document()->findBlockByNumber(block))).center() + QPoint(20, 0);
        QVERIFY(!view->anchorAt(onLink).isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLink);
    }
    QCOMPARE(sink.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/"))});

    // The handlers are global while sink is local, so they must go before sink does.
    for (const char *scheme : {"https", "file"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    param->description = shipped;
}

void TestDescriptionPages::wizardButtons()
{
    PageMotorSettings motor;
    // The motor page announces the wizard by signal, with or without a session, hence two signals
    // for two clicks.
    QSignalSpy wizard(&motor, &PageMotorSettings::startFocWizard);
    auto *motorButton = motor.findChild<QPushButton *>(QStringLiteral("motorSetupWizardButton"));
    motorButton->click();
    motor.setKelb(mKelb.get());
    motorButton->click();
    QCOMPARE(wizard.count(), 2);

    QSignalSpy dialogs(mKelb.get(), &BoardSession::messageDialog);
    PageAppSettings app;
    auto *appButton = app.findChild<QPushButton *>(QStringLiteral("appWizardButton"));
    appButton->click(); // no connection object: nothing
    QCOMPARE(dialogs.count(), 0);
    app.setKelb(mKelb.get());
    int opened = 0;
    SetupWizardLaunch launch;
    // Adds 1 only if the page itself is passed as the parent.
    launch.app = [&](QWidget *parent) { opened += parent == &app; };
    app.setSetupWizards(launch);
    appButton->click(); // the input wizard the window handed, over the page
    QCOMPARE(opened, 1);
    QCOMPARE(dialogs.count(), 0);
    QVERIFY(!appButton->icon().isNull());
}

void TestDescriptionPages::setupCalculatorsAreInert()
{
    PageSetupCalculators page;
    auto *tabs = page.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tabs->tabsClosable());
    // After three presses of each button there is still no tab, and QTabWidget reports -1 as its
    // current index when it is empty.
    for (int i = 0; i < 3; ++i) {
        page.findChild<QPushButton *>(QStringLiteral("addSetupButton"))->click();
        page.findChild<QPushButton *>(QStringLiteral("removeSetupButton"))->click();
    }
    QCOMPARE(tabs->count(), 0);
    QCOMPARE(tabs->currentIndex(), -1);
    QVERIFY(page.findChild<KTextBrowser *>(QStringLiteral("setupText"))->toPlainText().isEmpty());
}

// Last: empties the info configuration.
void TestDescriptionPages::missingTextsSayNotFound()
{
    // Cleared before the pages are made, so each looks for a description that is gone. Nothing
    // restores it, so a test that needs the texts has to be declared earlier.
    mKelb->infoConfig()->clearParams();
    PageMotorSettings motor;
    motor.setKelb(mKelb.get());
    PageAppSettings app;
    app.setKelb(mKelb.get());
    PageDataAnalysis data;
    data.setKelb(mKelb.get());
    QCOMPARE(motor.findChild<KTextBrowser *>()->toPlainText(), QStringLiteral("Motor Setting Description not found."));
    QCOMPARE(app.findChild<KTextBrowser *>()->toPlainText(), QStringLiteral("App Setting Description not found."));
    QCOMPARE(data.findChild<KTextBrowser *>()->toPlainText(), QStringLiteral("Data Analysis Description not found."));
}

QTEST_MAIN(TestDescriptionPages)
#include "tst_descriptionpages.moc"
