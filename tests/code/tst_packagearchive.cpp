/*
 * Checks how CodeLoader finds, registers, lists and downloads the package archive. The tests build
 * real Qt resource bundles with rcc, then put them at the archive path or serve them from a local
 * HTTP server, and compare the packages the loader reports. Resource registrations, environment
 * variables and the QML type registration belong to the whole process, so what one test sets has
 * to be undone before the next. Registrations and the archive file are cleared after each test and
 * data row; tests that set the release address variable unset it themselves.
 */
#include "codeloader.h"
#include "httptestserver.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "updatecheck.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QResource>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

namespace {

// Gives the bytes of a small but valid package, so that a listed package can be told apart by its
// name alone.
QByteArray packageBytes(const QString &name)
{
    KelbPackage pkg;
    pkg.name = name;
    // The two leading zero bytes are made by count because a literal starting with \0 would
    // convert to an empty byte array. They stand where lispData has its two-byte header word,
    // ahead of the script text.
    pkg.lispData = QByteArray(2, '\0') + "(def x 1)";
    return CodeLoader::packKelbPackage(pkg);
}

// A binary resource bundle made by Qt's own resource compiler, holding each
// file under its path below the bundle's top folder.
QByteArray bundle(const QMap<QString, QByteArray> &files)
{
    // The folder and all working files go away on return; the result is read into memory before
    // that. A bundle that could not be made comes back empty.
    QTemporaryDir dir;
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">");
    int n = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it, ++n) {
        // Sources lie flat as f0, f1 and so on, and the alias alone gives the path inside the
        // bundle. A single entry "kelb_packages/m/n.kelbpkg" becomes file f0 with that alias, so
        // no subfolders have to be created here.
        const QString local = QStringLiteral("f%1").arg(n);
        QFile f(dir.filePath(local));
        if (!f.open(QIODevice::WriteOnly)) {
            return QByteArray();
        }
        f.write(it.value());
        qrc += QStringLiteral("<file alias=\"%1\">%2</file>").arg(it.key(), local);
    }
    qrc += QStringLiteral("</qresource></RCC>");
    QFile q(dir.filePath(QStringLiteral("b.qrc")));
    if (!q.open(QIODevice::WriteOnly)) {
        return QByteArray();
    }
    q.write(qrc.toUtf8());
    // Closing flushes the text to disk. The object lives on to the end of the function, so without
    // this rcc could read an incomplete file.
    q.close();
    const QString out = dir.filePath(QStringLiteral("b.rcc"));
    QProcess rcc;
    rcc.start(QStringLiteral(FW_RCC), {QStringLiteral("--binary"), q.fileName(), QStringLiteral("-o"), out});
    // waitForFinished is also false when rcc could not be started, so a wrong tool path ends here
    // as well as a run longer than 30 seconds.
    if (!rcc.waitForFinished(30000) || rcc.exitCode() != 0) {
        return QByteArray();
    }
    QFile r(out);
    return r.open(QIODevice::ReadOnly) ? r.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
QStringList names(const QVariantList &list)
{
    QStringList out;
    for (const QVariant &v : list) {
        out.append(v.value<KelbPackage>().name);
    }
    return out;
}

} // namespace

class TestPackageArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listsAndRegistersOnce();
    void downloadReplacesOnlyWhenWhole_data();
    void downloadReplacesOnlyWhenWhole();
    void builtInAddress();
    void connectionPicksServerAndChannel();
    void connectionFromQml();

private:
    // Made with the test object and removed with it, so the home folder set in initTestCase exists
    // for as long as tests run.
    QTemporaryDir mHome;
    std::unique_ptr<QTemporaryDir> mSettings;
};

void TestPackageArchive::initTestCase()
{
    // The archive lives in the application-data folder: keep it in a home
    // of this suite's own so parallel suites never see it.
    QVERIFY(mHome.isValid());
    // On Unix, QStandardPaths derives the application-data folder from HOME unless XDG_DATA_HOME
    // is set. This has to happen before the first path is asked for, or files would land in the
    // real home.
    qputenv("HOME", QFile::encodeName(mHome.path()));
    // A value inherited from the shell would otherwise reach the address tests.
    qunsetenv("KT_RELEASES_BASE_URL");
    qputenv("KT_NET_STALL_MS", "400");
    mSettings = kelbtest::freshSettings();
}

void TestPackageArchive::init()
{
    // QFile does not create missing parent folders, and the tests write the archive straight to
    // its path.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

void TestPackageArchive::cleanup()
{
    const QString path = CodeLoader::packageArchivePath();
    // Each successful call takes away one registration, so the loop ends when none is left. Qt
    // runs cleanup after a failed test too, which keeps a leftover registration from showing its
    // packages in the next one.
    while (QResource::unregisterResource(path)) {
    }
    QFile::remove(path);
}

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry state of its
// own.
QList<QPair<QtMsgType, QString>> gMessages;

// Stores the message without passing it on, so nothing is printed while this handler is installed.
void keepMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    gMessages.append({type, text});
}

}

void TestPackageArchive::listsAndRegistersOnce()
{
    // The process's first loader, with no archive ever downloaded, says
    // nothing: a job that never uses packages stays quiet. The warning comes
    // once packages are asked for.
    gMessages.clear();
    QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    CodeLoader loader;
    // A copy taken before the first reload. Later messages are appended to gMessages only, so
    // mid(atStart.size()) below gives exactly those that the reload caused.
    const auto atStart = gMessages;
    QVERIFY(loader.reloadPackageArchive().isEmpty());
    const auto whenAsked = gMessages.mid(atStart.size());
    qInstallMessageHandler(previous);
    QCOMPARE(atStart.size(), 0);
    QCOMPARE(whenAsked.size(), 1);
    QCOMPARE(whenAsked.first().first, QtWarningMsg);
    QVERIFY(whenAsked.first().second.startsWith(QLatin1String("Could not load package archive resource.")));

    QVERIFY(!CodeLoader::loadPackageArchiveResource());
    QVERIFY(loader.reloadPackageArchive().isEmpty());

    // Files b, X and g are expected in the list, so the extension matches in any case. The .bak
    // file, the one in a deeper folder and the one directly under kelb_packages are expected to be
    // left out.
    const QByteArray rcc = bundle({{"kelb_packages/motors/b.kelbpkg", packageBytes("beta")},
                                   {"kelb_packages/motors/X.KELBPKG", packageBytes("Alpha")},
                                   {"kelb_packages/motors/g.kelbpkg", packageBytes("gamma")},
                                   {"kelb_packages/motors/x.kelbpkg.bak", packageBytes("backup")},
                                   {"kelb_packages/motors/deep/d.kelbpkg", packageBytes("deep")},
                                   {"kelb_packages/lib_net/n.kelbpkg", packageBytes("zeta-net")},
                                   {"kelb_packages/top.kelbpkg", packageBytes("top")},
                                   {"kelb_packages/motors/z.kelbpkg", "not a package"}});
    QVERIFY(!rcc.isEmpty());
    QVERIFY(writeFile(CodeLoader::packageArchivePath(), rcc));
    QVERIFY(CodeLoader::loadPackageArchiveResource());
    // The second call has to succeed as well, yet add no second registration; the removal at the
    // end of this test proves that.
    QVERIFY(CodeLoader::loadPackageArchiveResource());

    const QVariantList list = loader.reloadPackageArchive();
    QStringList listed = names(list);
    // The undecodable z.kelbpkg still yields an entry, with a default package's name and loadOk
    // false. It is looked up by that name, then dropped so the remaining names can be compared.
    const KelbPackage invalid = list.at(listed.indexOf(KelbPackage().name)).value<KelbPackage>();
    QVERIFY(!invalid.loadOk);
    listed.removeAll(KelbPackage().name);
    // zeta-net comes last although its folder lib_net sorts before motors, so the order is not
    // that of the folders.
    QCOMPARE(listed, (QStringList{"Alpha", "beta", "gamma", "zeta-net"}));
    // The last entry comes from lib_net and counts as a library; the first comes from motors and
    // does not.
    QVERIFY(list.last().value<KelbPackage>().isLibrary);
    QVERIFY(!list.first().value<KelbPackage>().isLibrary);
    QVERIFY(list.first().value<KelbPackage>().loadOk);

    // Two registrations would leave the packages visible after one removal.
    QVERIFY(QResource::unregisterResource(CodeLoader::packageArchivePath()));
    QVERIFY(loader.reloadPackageArchive().isEmpty());
}

void TestPackageArchive::downloadReplacesOnlyWhenWhole_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delivery");
    QTest::addColumn<bool>("ok");

    const QByteArray fresh = bundle({{"kelb_packages/m/n.kelbpkg", packageBytes("fresh")}});
    const int atOnce = int(HttpTestServer::Delivery::AtOnce);
    const int stall = int(HttpTestServer::Delivery::Stall);
    // The only row that may change the archive. The others fail by status, by an unfinished body,
    // or by a complete 200 answer whose body is no bundle.
    QTest::newRow("whole") << 200 << fresh << atOnce << true;
    QTest::newRow("not found") << 404 << QByteArray("gone") << atOnce << false;
    QTest::newRow("stalls halfway") << 200 << fresh << stall << false;
    QTest::newRow("not a bundle") << 200 << QByteArray(5000, 'x') << atOnce << false;
    QTest::newRow("empty") << 200 << QByteArray() << atOnce << false;
}

// Starts each row with an old bundle on disk and registered, then downloads over it. The packages
// sit under different file names, o and n, so if both bundles stayed registered both names would
// be listed.
void TestPackageArchive::downloadReplacesOnlyWhenWhole()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delivery);
    QFETCH(bool, ok);

    const QByteArray old = bundle({{"kelb_packages/m/o.kelbpkg", packageBytes("old")}});
    QVERIFY(writeFile(CodeLoader::packageArchivePath(), old));
    QVERIFY(CodeLoader::loadPackageArchiveResource());

    HttpTestServer server;
    QVERIFY(server.listen());
    HttpTestServer::Route route;
    route.status = status;
    route.body = body;
    // Undoes the cast to int made for the data table.
    route.delivery = HttpTestServer::Delivery(delivery);
    // Half the body: 5000 bytes give 2500, an empty body gives 0. It is set for each row, though
    // only one asks for Stall.
    route.stallAfter = int(body.size() / 2);
    server.setRoute(QStringLiteral("/packages/kelb_pkg_all.rcc"), route);

    CodeLoader loader;
    QSignalSpy progress(&loader, &CodeLoader::downloadProgress);
    QCOMPARE(loader.downloadPackageArchiveFrom(server.url(QStringLiteral("/packages/kelb_pkg_all.rcc"))), ok);
    // Exactly one request in each row, so a failed download is not tried again.
    QCOMPARE(server.requestCount(QStringLiteral("/packages/kelb_pkg_all.rcc")), 1);

    QCOMPARE(names(loader.reloadPackageArchive()), QStringList{ok ? "fresh" : "old"});
    QFile file(CodeLoader::packageArchivePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), ok ? body : old);
    // Nothing of the download is left beside the archive.
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{"kelb_pkg_all.rcc"});
    // The last progress signal has to report the full body size in its first argument. Failed rows
    // make no promise about progress.
    if (ok) {
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(body.size()));
    }
}

// The built-in base can be empty or set depending on the build, so both cases are handled. With a
// base set, only the address is checked and no download is tried.
void TestPackageArchive::builtInAddress()
{
    // Without a connection: the built-in base only; the environment's base
    // does not apply.
    CodeLoader loader;
    const QUrl url = loader.packageArchiveUrl();
    const QString base = UpdateCheck::defaultReleasesBaseUrl();
    QCOMPARE(url.isEmpty(), base.isEmpty());
    if (!base.isEmpty()) {
        QVERIFY(url.toString().endsWith(QStringLiteral("/packages/kelb_pkg_all.rcc")));
    } else {
        QVERIFY(!loader.downloadPackageArchive());
    }
    qputenv("KT_RELEASES_BASE_URL", "http://127.0.0.1:1/elsewhere/");
    // url was read before the variable was set, so equality shows that the variable is ignored
    // without a connection.
    QCOMPARE(loader.packageArchiveUrl(), url);
    if (base.isEmpty()) {
        // The failure says why the variable did not help.
        QVERIFY(!loader.downloadPackageArchive());
        QVERIFY2(loader.lastDownloadFailure().contains(
                     QLatin1String("KT_RELEASES_BASE_URL applies to this download only with a board connected")),
                 qPrintable(loader.lastDownloadFailure()));
    }
    qunsetenv("KT_RELEASES_BASE_URL");
}

void TestPackageArchive::connectionPicksServerAndChannel()
{
    // With a connection the archive comes from its release server and channel;
    // on stable with no stable archive there, the edge one is taken.
    HttpTestServer server;
    QVERIFY(server.listen());
    const QByteArray body = bundle({{"kelb_packages/n/n.kelbpkg", packageBytes("served")}});
    QVERIFY(!body.isEmpty());
    server.setRoute(QStringLiteral("/rel/edge/packages/kelb_pkg_all.rcc"), HttpTestServer::route(200, body));
    qputenv("KT_RELEASES_BASE_URL", server.url(QStringLiteral("/rel")).toString().toUtf8());

    KelbInterface kelb;
    CodeLoader loader;
    loader.setKelb(&kelb);
    // The hook holds a reference to kelb, which must outlive the loader. Declaration order sees to
    // that, as locals are destroyed in reverse.
    loader.setHooks({[&kelb](const QString &path) { return kelb.releaseDownloadUrl(path); }});
    for (const QString &channel : {QStringLiteral("edge"), QStringLiteral("stable")}) {
        kelb.setUpdateChannel(channel);
        // Only the edge archive has a route, so both channels must give the same address: edge
        // directly, stable by falling back. The loop ends on stable, so the download below also
        // goes through the fallback.
        QCOMPARE(loader.packageArchiveUrl(), server.url(QStringLiteral("/rel/edge/packages/kelb_pkg_all.rcc")));
    }
    QVERIFY(loader.downloadPackageArchive());
    QCOMPARE(names(loader.reloadPackageArchive()), QStringList{"served"});
    qunsetenv("KT_RELEASES_BASE_URL");
}

void TestPackageArchive::connectionFromQml()
{
    // QML hands the loader only the connection object; the release address
    // then comes from what the host's registration finds for it, not from
    // the built-in base. Hooks an owner sets stay when the session changes.
    QList<BoardSession *> asked;
    // The callback records the sessions it is asked about, which shows that setKelb called from
    // QML reaches it.
    CodeLoader::registerQmlType([&asked](BoardSession *session) {
        asked << session;
        CodeLoader::Hooks hooks;
        hooks.releaseDownloadUrl
            = [](const QString &path) { return QStringLiteral("http://127.0.0.1:1/host/") + path; };
        return hooks;
    });
    KelbInterface kelb;
    QQmlEngine engine;
    // Must be set before create(), because the QML text refers to the object as board as soon as
    // it completes.
    engine.rootContext()->setContextProperty(QStringLiteral("board"), &kelb);
    QQmlComponent component(&engine);
    component.setData(
        "import QtQml; import Holmer.kelb.codeloader 1.0; CodeLoader { Component.onCompleted: setKelb(board) }",
        QUrl());
    // Declared after the engine and the component, so the created object is destroyed before both.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *loader = qobject_cast<CodeLoader *>(object.get());
    QVERIFY(loader);
    QCOMPARE(asked, QList<BoardSession *>{&kelb});
    QCOMPARE(loader->packageArchiveUrl(), QUrl(QStringLiteral("http://127.0.0.1:1/host/packages/kelb_pkg_all.rcc")));

    // The same session is handed over again. The address has to keep the /hook/ base and not
    // return to /host/.
    loader->setHooks({[](const QString &path) { return QStringLiteral("http://127.0.0.1:1/hook/") + path; }});
    loader->setKelb(&kelb);
    QCOMPARE(loader->packageArchiveUrl(), QUrl(QStringLiteral("http://127.0.0.1:1/hook/packages/kelb_pkg_all.rcc")));
    // Registers again without the callback, which refers to the local list asked and must not be
    // called once this function has returned.
    CodeLoader::registerQmlType();
}

QTEST_GUILESS_MAIN(TestPackageArchive)
#include "tst_packagearchive.moc"
