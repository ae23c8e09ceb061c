/*
 * These Qt Test cases check the strings AppTexts hands out and the HTML it makes from Markdown,
 * including how remote images are fetched and cached. Each test starts with a new local HTTP
 * server and without an image folder, so request counts and file lists show only what that test
 * caused. Expected cache paths are rebuilt here from the image URL with a CRC-32C and compared
 * with the generated HTML and the disk. Theme colours and Qt resources are shared by the whole
 * process, so tests that change them put them back.
 */
#include "apptexts.h"
#include "crc32c.h"
#include "httptestserver.h"
#include "themecolors.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// Most conversion tests compare the whole output, so a change to even the final newline here makes
// them fail.
const QString kDoctype = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                                        "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n");

// Gives the base name expected for a cached image: the CRC-32C of the UTF-8 bytes, written in
// decimal.
QString crcName(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return QString::number(Crc32c::compute(bytes.constData(), uint32_t(bytes.size())));
}

}

// Qt Test finds the private slots by name: initTestCase() and cleanupTestCase() run once around
// the whole set, init() and cleanup() around each test, wherever they are declared.
class TestAppTexts : public QObject
{
    Q_OBJECT

private slots:
    void versionTextNamesTheBuild()
    {
        // Eight digits and eight lowercase hex digits: fernwick.12345678.0a1b2c3d matches, while
        // 0A1B2C3D at the end would not.
        static const QRegularExpression form(QStringLiteral("^fernwick\\.\\d{8}\\.[0-9a-f]{8}$"));
        QVERIFY2(form.match(AppTexts::versionText()).hasMatch(), qPrintable(AppTexts::versionText()));
    }

    void initTestCase()
    {
        // Must come before the cache path is read below. Test mode redirects it to a separate
        // location; without that, the recursive removals would hit the user's real cache.
        QStandardPaths::setTestModeEnabled(true);
        // A proxy set in the environment could divert requests meant for the local test server.
        for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            qunsetenv(name);
        }
        mImageFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/img/");
    }

    void init()
    {
        // An image left by an earlier test would be served from the cache and hide a missing
        // request.
        QDir(mImageFolder).removeRecursively();
        mServer = new HttpTestServer(this);
        QVERIFY(mServer->listen());
    }

    void cleanup()
    {
        delete mServer;
        mServer = nullptr;
    }

    void cleanupTestCase() { QDir(mImageFolder).removeRecursively(); }

    void changeLogsAreReadAsUtf8()
    {
        // The umlaut and the sharp s reveal a wrong decoding: read as Latin-1, each would become
        // two characters.
        QCOMPARE(AppTexts::kelbToolChangeLog(), QStringLiteral("# Tool changes\n\n- Grüße from the tool\n"));
    }

    void downloadedFirmwareChangeLogWinsWhileRegistered()
    {
        QVERIFY(AppTexts::fwChangeLog().contains(QStringLiteral("☺ downloaded entry")));

        // Unregistering the resource while the program runs shows that fwChangeLog() looks it up
        // on each call and falls back to the built-in text. Registering it again restores the
        // state for later tests.
        Q_CLEANUP_RESOURCE(tst_downloaded_config);
        QCOMPARE(AppTexts::fwChangeLog(), QStringLiteral("# Firmware changes (built in)\n\n- Ω built-in entry\n"));

        Q_INIT_RESOURCE(tst_downloaded_config);
        QVERIFY(AppTexts::fwChangeLog().contains(QStringLiteral("downloaded entry")));
    }

    void aboutTextNamesBuildAndProtocol()
    {
        const QString about = AppTexts::aboutText();
        QVERIFY(about.contains(QStringLiteral("<b>Fernwick Tool</b>")));
        QVERIFY(about.contains(QStringLiteral("Build ") + AppTexts::versionText()));
        QVERIFY(about.contains(QStringLiteral("Protocol 7.01")));
    }

    void md2htmlIsDoctypeThenBody_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("body");
        QTest::newRow("heading") << "# Title"
                                 << "<h1>Title</h1>\n";
        QTest::newRow("empty") << ""
                               << "";
        // The ampersand has to be escaped once only; a second pass would turn &lt; into &amp;lt;.
        QTest::newRow("text is escaped") << "a <&> b"
                                         << "<p>a &lt;&amp;&gt; b</p>\n";
    }

    void md2htmlIsDoctypeThenBody()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, body);
        QCOMPARE(AppTexts::md2html(markdown), kDoctype + body);
    }

    void codeBlocksFollowThemeColours()
    {
        // Kept so that the shared theme can be restored at the end.
        const QColor background = ThemeColors::getAppQColor("lightBackground");
        const QColor text = ThemeColors::getAppQColor("lightText");

        QCOMPARE(AppTexts::md2html("```c\n#include <stdio.h>\n```\n"),
                 kDoctype
                     + "<pre style=\"background: #424242; margin-left:12px; color:#dcdcdc;\" class=\"c\">"
                       "<span style=\"font-family:'DejaVu Sans Mono';\"><code>\n"
                       "#include &lt;stdio.h&gt;\n"
                       "</code></span></pre>\n");

        // Single-digit components check the zero padding: 1, 2, 3 must appear as #010203. The new
        // colours must also show in the very next conversion.
        ThemeColors::setAppQColor("lightBackground", QColor(0x01, 0x02, 0x03));
        ThemeColors::setAppQColor("lightText", QColor(0xaa, 0xbb, 0xcc));
        QVERIFY(AppTexts::md2html("```\nx\n```\n").contains("background: #010203; margin-left:12px; color:#aabbcc;"));

        ThemeColors::setAppQColor("lightBackground", background);
        ThemeColors::setAppQColor("lightText", text);
    }

    // A remote image is fetched once into the cache and shown from there.
    void remoteImageIsCachedAfterFirstFetch()
    {
        HttpTestServer::Route route;
        route.body = "image bytes";
        mServer->setRoute("/pics/logo.png", route);

        const QString src = mServer->url("/pics/logo.png").toString();
        // The hash covers the URL up to its last dot, here ending in /pics/logo, and the extension
        // is added afterwards.
        const QString cached = mImageFolder + crcName(src.left(src.lastIndexOf('.'))) + ".png";
        const QString expected = kDoctype + "<p><img src=\"" + cached + "\" alt=\"logo\"/></p>\n";

        QCOMPARE(AppTexts::md2html("![logo](" + src + ")"), expected);
        QCOMPARE(mServer->requestCount("/pics/logo.png"), 1);
        // The file is opened with no waiting, so md2html() must have finished the download before
        // it returned.
        QFile file(cached);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("image bytes"));

        QCOMPARE(AppTexts::md2html("![logo](" + src + ")"), expected);
        QCOMPARE(mServer->requestCount("/pics/logo.png"), 1);
    }

    // A remote picture larger than 8 MB is not kept: the text keeps its
    // source and the cache folder stays empty; 8 MB itself is fine.
    void remoteImageStopsAtEightMegabytes()
    {
        const qint64 cap = 8 * 1024 * 1024;
        // The sizes are 8388609 and 8388608 bytes, one on each side of the limit. Each is part of
        // its path, so the two pictures get different cache names.
        for (const qint64 size : {cap + 1, cap}) {
            HttpTestServer::Route route;
            route.body = QByteArray(size, 'x');
            const QString path = QStringLiteral("/big%1.png").arg(size);
            mServer->setRoute(path, route);
            const QString src = mServer->url(path).toString();
            const QString cached = mImageFolder + crcName(src.left(src.lastIndexOf('.'))) + ".png";
            const QString html = AppTexts::md2html("![big](" + src + ")");
            QCOMPARE(QFileInfo::exists(cached), size <= cap);
            QCOMPARE(html.contains(src), size > cap);
        }
        // Only the picture of exactly 8 MB may remain; a partial file from the larger one would
        // raise the count to 2.
        QCOMPARE(QDir(mImageFolder).entryList(QDir::Files).size(), 1);
    }

    void failedFetchKeepsSourceAndRetries()
    {
        const QString src = mServer->url("/gone.png").toString();
        const QString expected = kDoctype + "<p><img src=\"" + src + "\" alt=\"x\"/></p>\n";
        QCOMPARE(AppTexts::md2html("![x](" + src + ")"), expected);
        QCOMPARE(AppTexts::md2html("![x](" + src + ")"), expected);
        // A failed fetch is not remembered, so the second conversion asks the server again.
        QCOMPARE(mServer->requestCount("/gone.png"), 2);
        QVERIFY(QDir(mImageFolder).entryList(QDir::Files).isEmpty());
    }

    void localImageKeepsItsSource()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("local.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();

        QCOMPARE(AppTexts::md2html("![l](" + path + ")"), kDoctype + "<p><img src=\"" + path + "\" alt=\"l\"/></p>\n");
        QCOMPARE(mServer->totalRequests(), 0);
    }

    // The cache name comes from the document: whatever follows the last dot
    // must not lead the copy out of the cache folder or into sub-folders.
    void cacheNameStaysInsideImageFolder()
    {
        HttpTestServer::Route route;
        route.body = "no extension";
        mServer->setRoute("/v1.2/picture", route);

        const QString src = mServer->url("/v1.2/picture").toString();
        // The last dot is in the folder name v1.2, leaving "2/picture" after it. That is no usable
        // extension, so the whole URL is hashed and no suffix is added.
        const QString cached = mImageFolder + crcName(src);
        QCOMPARE(AppTexts::md2html("![p](" + src + ")"), kDoctype + "<p><img src=\"" + cached + "\" alt=\"p\"/></p>\n");
        QCOMPARE(QDir(mImageFolder).entryList(QDir::Files), QStringList({crcName(src)}));
        QCOMPARE(QDir(mImageFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    void onlyWebImagesAreFetched()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("secret.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("secret");
        file.close();

        // The file exists and is readable, so an unchanged source shows that the file scheme was
        // passed over, not that a copy failed.
        const QString src = QUrl::fromLocalFile(path).toString();
        QCOMPARE(AppTexts::md2html("![s](" + src + ")"), kDoctype + "<p><img src=\"" + src + "\" alt=\"s\"/></p>\n");
        QVERIFY(!QDir(mImageFolder).exists() || QDir(mImageFolder).entryList(QDir::Files).isEmpty());
    }

private:
    // Ends with a slash, because file names are appended to it directly.
    QString mImageFolder;
    HttpTestServer *mServer = nullptr;
};

// Runs the tests under a QCoreApplication, which gives networking its event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestAppTexts)
#include "tst_apptexts.moc"
