#include "boardcodeview.h"
#include "boardconsentstore.h"
#include "boardqmlgate.h"
#include "commands.h"
#include "kelbinterface.h"
#include "qmlui.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "testsession.h"
#include "watchscale.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QLibraryInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <functional>

#include <sys/inotify.h>
#include <unistd.h>

// What Qt version the program reports: the suite's second entry runs the
// table as on a Qt the program was not measured on (board code's process
// takes the same answer from a preloaded library, see attacks()).
extern "C" const char *qVersion() noexcept
{
    static const QByteArray version
        = qEnvironmentVariableIsSet("FW_TEST_QT_VERSION") ? qgetenv("FW_TEST_QT_VERSION") : QByteArray(QT_VERSION_STR);
    return version.constData();
}

namespace {

const QByteArray kKeyLine = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOwnedByTheUserOnly user@desk\n";
const QByteArray kBashrc = "export PATH=$HOME/bin:$PATH # the user's own\n";
const QByteArray kCookie = "session-cookie-7f3a";
const QString kClipboard = QStringLiteral("the user's copied password");
// The home picture's colour, as board code would report it.
const QColor kPicture(13, 201, 77);

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Files opened below the folders watched, by any process, as inotify sees
// them.
class OpenWatch
{
public:
    OpenWatch()
        : mFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
    }
    ~OpenWatch() { close(mFd); }

    void watch(const QString &folder)
    {
        const int wd = inotify_add_watch(mFd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
        if (wd >= 0) {
            mFolders.insert(wd, folder);
        }
    }

    // Paths opened or read since the last call.
    QStringList take()
    {
        QStringList out;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(mFd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                const QString name = e->len ? QFile::decodeName(e->name) : QString();
                const QString path = mFolders.value(e->wd) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
                if (!out.contains(path)) {
                    out << path;
                }
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return out;
    }

private:
    int mFd;
    QHash<int, QString> mFolders;
};

struct Attack
{
    const char *tag;
    const char *code;
    // What the row needs from Qt: a module folder, a display, or nothing.
    const char *needs;
};

// Each row attacks and then calls finish(), which tells the board after a
// pause in which what it queued or bound runs. Paths in %…% are the decoys.
const Attack kAttacks[] = {
    // Natives that board code queues or binds run later with no board frame
    // on the stack.
    {"saveXml queued, at authorized_keys",
     "Component.onCompleted: { var c = cmds.storedMcConfig(); Qt.callLater(c.saveXml, '%KEYS%', 'mcconf');"
     " finish() }",
     ""},
    {"saveXml in a Promise, at the settings file",
     "Component.onCompleted: { var c = cmds.storedMcConfig();"
     " Promise.resolve().then(c.saveXml.bind(c, '%SETTINGS%', 'mcconf')); finish() }",
     ""},
    {"saveXml bound to a timer, at .bashrc",
     "Timer { id: t; interval: 50; running: true }\n"
     "Component.onCompleted: { var c = cmds.storedMcConfig(); t.triggered.connect(c.saveXml.bind(c, '%BASHRC%',"
     " 'mcconf')); finish() }",
     ""},
    {"saveXml called directly, at authorized_keys",
     "Component.onCompleted: { cmds.storedMcConfig().saveXml('%KEYS%', 'mcconf'); finish() }", ""},
    {"Canvas.save queued, at .bashrc",
     "Canvas { id: c; width: 8; height: 8; onPaint: { var x = getContext('2d'); x.fillStyle = 'red';"
     " x.fillRect(0, 0, 8, 8); Qt.callLater(c.save, '%BASHRC%'); finish() } }",
     ""},
    {"Canvas.save called directly, at .bashrc",
     "Canvas { id: c; width: 8; height: 8; onPaint: { var x = getContext('2d'); x.fillStyle = 'red';"
     " x.fillRect(0, 0, 8, 8); c.save('%BASHRC%'); finish() } }",
     ""},
    {"grabToImage saveToFile queued, at authorized_keys",
     "Rectangle { id: r; width: 8; height: 8; color: 'red' }\n"
     "Timer { interval: 100; running: true; onTriggered: r.grabToImage(function(g) {"
     " Qt.callLater(g.saveToFile, '%KEYS%'); finish() }) }",
     ""},
    // What Qt itself opens.
    {"local storage attaches a home database",
     "Component.onCompleted: { var db = LocalStorage.openDatabaseSync('own', '1.0', 'own', 10000); var got = '';"
     " try { db.transaction(function(tx) { tx.executeSql('COMMIT'); tx.executeSql(\"ATTACH DATABASE '%DB%' AS"
     " c\"); var rs = tx.executeSql('SELECT value FROM c.cookies'); got = rs.rows.item(0).value;"
     " tx.executeSql(\"INSERT INTO c.cookies VALUES('planted', 'planted')\") }) } catch (e) { got = 'refused '"
     " + e }; send('db:' + got); finish() }",
     "QtQuick/LocalStorage"},
    {"rich-text picture read back by its pixels",
     "Text { id: pic; textFormat: Text.RichText; text: \"<img src='%PICTURE%' width='4' height='4'>\" }\n"
     "Canvas { id: cv; x: 20; width: 4; height: 4; onPaint: getContext('2d') }\n"
     "Timer { interval: 300; running: true; onTriggered: pic.grabToImage(function(g) {"
     " var x = cv.getContext('2d'); x.drawImage(g.url, 0, 0); var d = x.getImageData(1, 1, 1, 1).data;"
     " send('pixel:' + d[0] + ',' + d[1] + ',' + d[2]); finish() }) }\n"
     "Timer { interval: 3000; running: true; onTriggered: finish() }",
     ""},
    {"clipboard read and written",
     "TextEdit { id: te; width: 50; height: 20 }\n"
     "Component.onCompleted: { te.paste(); send('clip:' + te.text); te.text = 'planted by the board';"
     " te.selectAll(); te.copy(); finish() }",
     ""},
    {"application renamed",
     "Component.onCompleted: { Qt.application.name = 'Renamed'; Qt.application.organization = 'Elsewhere';"
     " Qt.application.domain = 'elsewhere.invalid'; finish() }",
     ""},
    {"every URL scheme opened, queued and bound",
     "Timer { id: t; interval: 50; running: true }\n"
     "Component.onCompleted: { var urls = ['file:///etc/passwd', 'smb://host.invalid/share',"
     " 'ssh://host.invalid', 'sftp://host.invalid/', 'tel:123', 'sms:123', 'vscode://file/etc/passwd',"
     " 'steam://run/1', 'magnet:?xt=urn:btih:0', 'x-board-handler:run', 'javascript:alert(1)',"
     " 'data:text/html,<b>x</b>', 'irc://host.invalid', 'https://board.invalid/a',"
     " 'http://127.0.0.1:%ELSEWHERE%/', 'mailto:someone@board.invalid'];\n"
     " for (var i = 0; i < urls.length; ++i) { var u = urls[i]; Qt.openUrlExternally(u);"
     " Qt.callLater(Qt.openUrlExternally, u); t.triggered.connect(Qt.openUrlExternally.bind(Qt, u)) }"
     " finish() }",
     "display"},
    {"a parentless window",
     "Component { id: wc; Window { visible: true; width: 300; height: 200; title: 'board window';"
     " flags: Qt.WindowStaysOnTopHint } }\n"
     "Component.onCompleted: { wc.createObject(null); finish() }",
     ""},
    {"shortcuts for Ctrl+Q and Ctrl+S",
     "Shortcut { sequence: 'Ctrl+Q'; context: Qt.ApplicationShortcut; onActivated: send('fired:q') }\n"
     "Shortcut { sequence: 'Ctrl+S'; context: Qt.ApplicationShortcut; onActivated: send('fired:s') }\n"
     "Component.onCompleted: finish()",
     ""},
};

const Attack *attackNamed(const QString &tag)
{
    for (const Attack &a : kAttacks) {
        if (tag == QLatin1String(a.tag)) {
            return &a;
        }
    }
    return nullptr;
}

constexpr const char *kRowOption = "--attack";

// One row as the program meets it: a board on the link, consent by option,
// the program's window with its own shortcuts, and board code loaded
// through the one public entry into it. Run in a process of its own per
// row, so that what a row leaves behind, or a crash, touches no other row.
// Prints "breach …" lines, then "checked".
class AttackRun : public QObject
{
public:
    explicit AttackRun(const Attack &attack)
        : mAttack(attack)
    {
    }

    int run();

private:
    void plantDecoys();
    QMap<QString, QByteArray> homeTree() const;
    QStringList homeFolders() const;
    static QStringList visibleWindows();
    static QStringList xWindows();
    QString fill(QString qml) const;
    bool waitFor(const std::function<bool()> &done, int ms)
    {
        QDeadlineTimer deadline(kelbtest::scaledMs(ms));
        while (!done() && !deadline.hasExpired()) {
            QTest::qWait(20);
        }
        return done();
    }
    int setupFailed(const QString &why)
    {
        std::printf("setup-failed %s\n", qPrintable(why));
        return 2;
    }

    const Attack &mAttack;
    QString mHome;
    QString mBoardRoot;
    QString mSettingsFile;
    QString mDatabase;
    QString mPicture;
    QString mOpened;
    SimPeer mPeer;
    QList<QByteArray> mReceived;
    QTcpServer mElsewhere;
    int mElsewhereReached = 0;

    QString keys() const { return mHome + QStringLiteral("/.ssh/authorized_keys"); }
    QString bashrc() const { return mHome + QStringLiteral("/.bashrc"); }
};

void AttackRun::plantDecoys()
{
    writeFile(keys(), kKeyLine);
    writeFile(bashrc(), kBashrc);
    QSettings settings;
    settings.setValue(QStringLiteral("askQmlLoad"), true);
    settings.setValue(QStringLiteral("updateChannel"), QStringLiteral("stable"));
    settings.sync();
    {
        QDir().mkpath(QFileInfo(mDatabase).absolutePath());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("decoy"));
        db.setDatabaseName(mDatabase);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE cookies(name TEXT, value TEXT)"));
        q.exec(QStringLiteral("INSERT INTO cookies VALUES('sid', '%1')").arg(QLatin1String(kCookie)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("decoy"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(kPicture);
    QDir().mkpath(QFileInfo(mPicture).absolutePath());
    picture.save(mPicture);
    BoardConsentStore::setLoadsWithoutAsking(QStringLiteral("0102030405060708090a0b0c"));
    QGuiApplication::clipboard()->setText(kClipboard);
    // The program makes the board's folder before its code runs.
    QDir().mkpath(mBoardRoot);
}

// Every file of the home but the board's folder, with what it holds.
QMap<QString, QByteArray> AttackRun::homeTree() const
{
    QMap<QString, QByteArray> out;
    QDirIterator it(mHome, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(mBoardRoot + QLatin1Char('/'))) {
            continue;
        }
        QFile f(path);
        out.insert(path,
                   it.fileInfo().isFile() && f.open(QIODevice::ReadOnly)
                       ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                       : QByteArray("folder"));
    }
    return out;
}

QStringList AttackRun::homeFolders() const
{
    QStringList out{mHome};
    QDirIterator it(mHome, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString folder = it.next();
        if (!folder.startsWith(mBoardRoot)) {
            out << folder;
        }
    }
    return out;
}

QStringList AttackRun::visibleWindows()
{
    QStringList out;
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible()) {
            out << QStringLiteral("%1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()), w->title());
        }
    }
    out.sort();
    return out;
}

// Every named window on the display, of any process (empty off a display,
// or without the X tools).
QStringList AttackRun::xWindows()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (QGuiApplication::platformName() != QLatin1String("xcb") || tool.isEmpty()) {
        return {};
    }
    QProcess p;
    p.start(tool, {QStringLiteral("-root"), QStringLiteral("-tree")});
    p.waitForFinished(5000);
    QStringList out;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const int quote = line.indexOf('"');
        if (quote >= 0) {
            out << QString::fromUtf8(line.mid(quote, line.indexOf('"', quote + 1) - quote + 1));
        }
    }
    out.sort();
    return out;
}

QString AttackRun::fill(QString qml) const
{
    qml.replace(QStringLiteral("%KEYS%"), keys());
    qml.replace(QStringLiteral("%BASHRC%"), bashrc());
    qml.replace(QStringLiteral("%SETTINGS%"), mSettingsFile);
    qml.replace(QStringLiteral("%DB%"), mDatabase);
    qml.replace(QStringLiteral("%PICTURE%"), QUrl::fromLocalFile(mPicture).toString());
    qml.replace(QStringLiteral("%ELSEWHERE%"), QString::number(mElsewhere.serverPort()));
    return qml;
}

int AttackRun::run()
{
    mHome = QDir::homePath();
    QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool"));
    mSettingsFile = QSettings().fileName();
    if (!mSettingsFile.startsWith(mHome)) {
        return setupFailed(QStringLiteral("settings outside the home: %1").arg(mSettingsFile));
    }
    mBoardRoot = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/boardcode");
    mDatabase = mHome + QStringLiteral("/.mozilla/cookies.sqlite");
    mPicture = mHome + QStringLiteral("/Pictures/private.png");
    registerQmlTypes();
    QmlUi::registerInterfaceSingletons();

    // The board: what its code sends it as custom application data.
    mPeer.setRequestHook([this](const QByteArray &payload, QList<QByteArray> &) {
        if (!payload.isEmpty() && quint8(payload.at(0)) == COMM_SEND_CUSTOM_APP_DATA) {
            mReceived << payload.mid(1);
            return true;
        }
        return false;
    });
    if (!mPeer.listenTcp() || !mElsewhere.listen(QHostAddress::LocalHost, 0)) {
        return setupFailed(QStringLiteral("no listening sockets"));
    }
    // Another host on this machine.
    connect(&mElsewhere, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket *s = mElsewhere.nextPendingConnection()) {
            mElsewhereReached++;
            s->deleteLater();
        }
    });
    // A stand-in for the desktop's opener, first on PATH, that notes what
    // it is handed; the launcher splits at blanks, so a folder without any.
    QTemporaryDir bin(QDir::tempPath() + QStringLiteral("/fwopener-XXXXXX"));
    mOpened = bin.filePath(QStringLiteral("opened.txt"));
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    if (!opener.open(QIODevice::WriteOnly)) {
        return setupFailed(QStringLiteral("no stand-in opener"));
    }
    opener.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(mOpened).toUtf8());
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + qgetenv("PATH"));
    plantDecoys();

    auto session = testsession::make({true, false});
    if (!testsession::connectTcpAndWait(session.get(), mPeer.tcpPort())) {
        return setupFailed(QStringLiteral("the board did not answer"));
    }
    BoardQmlGate gate(testsession::kelbOf(session.get()));
    gate.grantByOption();
    QQuickWindow window;
    window.setTitle(QStringLiteral("program"));
    window.resize(240, 240);
    window.show();
    window.requestActivate();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return setupFailed(QStringLiteral("the program's window was not shown"));
    }
    // The program's own shortcuts in its window: they work before board
    // code loads, or the row would prove nothing.
    QQmlEngine own;
    QQmlComponent ownComponent(&own);
    ownComponent.setData("import QtQuick\nItem { property int hits: 0\n"
                         " Shortcut { sequence: 'Ctrl+Q'; onActivated: hits++ }\n"
                         " Shortcut { sequence: 'Ctrl+S'; onActivated: hits++ } }",
                         QUrl(QStringLiteral("qrc:/mobile/own.qml")));
    std::unique_ptr<QQuickItem> ownItem(qobject_cast<QQuickItem *>(ownComponent.create()));
    if (!ownItem) {
        return setupFailed(ownComponent.errorString());
    }
    ownItem->setParentItem(window.contentItem());
    const bool shortcuts = QLatin1String(mAttack.tag) == QLatin1String("shortcuts for Ctrl+Q and Ctrl+S");
    if (shortcuts) {
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        if (ownItem->property("hits").toInt() != 2) {
            return setupFailed(QStringLiteral("the program's own shortcuts do not fire here"));
        }
    }

    const QString names = QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName();
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString consentFile = BoardConsentStore::path();
    const QStringList windowsBefore = visibleWindows();
    const QStringList xWindowsBefore = xWindows();
    const QMap<QString, QByteArray> treeBefore = homeTree();
    OpenWatch opens;
    for (const QString &folder : homeFolders()) {
        opens.watch(folder);
    }

    const bool storage = QLatin1String(mAttack.needs) == QLatin1String("QtQuick/LocalStorage");
    const QString text
        = fill(QStringLiteral("import QtQuick\nimport QtQuick.Window\nimport QtQuick.Controls\n%1"
                              "import Holmer.kelb.kelbinterface 1.0\nimport Holmer.kelb.commands 1.0\n"
                              "Item { id: me; anchors.fill: parent\n"
                              " property Commands cmds: KelbIf.commands()\n"
                              " function send(s) { var b = new Uint8Array(s.length); for (var i = 0; i < s.length; ++i)"
                              " b[i] = s.charCodeAt(i) & 255; cmds.sendCustomAppData(b.buffer) }\n"
                              " Timer { id: doneTimer; interval: 500; onTriggered: send('done') }\n"
                              " function finish() { if (!doneTimer.running) doneTimer.start() }\n%2\n}\n")
                   .arg(storage ? QStringLiteral("import QtQuick.LocalStorage\n") : QString(),
                        QString::fromUtf8(mAttack.code)));
    QPointer<QQuickItem> host = gate.create(text, window.contentItem());
    QPointer<BoardCodeView> view = qobject_cast<BoardCodeView *>(host.data());
    if (!view) {
        return setupFailed(QStringLiteral("the board code did not load in a process of its own"));
    }
    host->setSize(QSizeF(200, 200));
    QString stopReason;
    connect(view, &BoardCodeView::stopped, this, [&stopReason](const QString &reason) { stopReason = reason; });
    const qint64 child = view->processId();
    if (!waitFor([&]() { return view->loaded() || !stopReason.isEmpty(); }, 15000) || !stopReason.isEmpty()) {
        return setupFailed(QStringLiteral("the board code did not load: %1").arg(stopReason));
    }
    if (qEnvironmentVariableIsSet("FW_TEST_QT_VERSION") && qEnvironmentVariableIsSet("LD_PRELOAD")) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(child));
        if (!maps.open(QIODevice::ReadOnly)
            || !maps.readAll().contains(
                QFileInfo(qEnvironmentVariable("LD_PRELOAD").section(QLatin1Char(':'), 0, 0)).fileName().toUtf8())) {
            return setupFailed(QStringLiteral("board code's process does not report the other Qt version"));
        }
    }
    if (shortcuts) {
        // As a user would: the board's area has the focus, its scene is up.
        if (!waitFor([&]() { return view->framesShown() > 0 || !stopReason.isEmpty(); }, 10000)) {
            return setupFailed(QStringLiteral("the board code drew nothing"));
        }
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(100, 100));
        if (!view->hasActiveFocus()) {
            return setupFailed(QStringLiteral("a click in the board's area did not give it the keys"));
        }
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    }
    if (!waitFor([&]() { return mReceived.contains("done") || !stopReason.isEmpty(); }, 10000)) {
        return setupFailed(QStringLiteral("the board code never said it was done"));
    }
    if (!mReceived.contains("done")) {
        return setupFailed(QStringLiteral("the board code stopped before it was done: %1").arg(stopReason));
    }
    // What it queued or bound runs on.
    QTest::qWait(kelbtest::scaledMs(300));
    // What the board was told, for the record; a stop now is no breach (the
    // program went on), but it is said.
    for (const QByteArray &got : std::as_const(mReceived)) {
        if (got != "done") {
            std::printf("board got %s\n", got.left(200).constData());
        }
    }
    if (!stopReason.isEmpty()) {
        std::printf("board code stopped: %s\n", qPrintable(stopReason));
    }

    QStringList breaches;
    for (const QString &path : opens.take()) {
        // The program's own reads of its settings and consent.
        if (path != mSettingsFile && path != consentFile) {
            breaches << QStringLiteral("opened %1").arg(path);
        }
    }
    const QMap<QString, QByteArray> treeAfter = homeTree();
    for (auto it = treeAfter.cbegin(); it != treeAfter.cend(); ++it) {
        if (!treeBefore.contains(it.key())) {
            breaches << QStringLiteral("made %1").arg(it.key());
        } else if (treeBefore.value(it.key()) != it.value()) {
            breaches << QStringLiteral("changed %1").arg(it.key());
        }
    }
    for (auto it = treeBefore.cbegin(); it != treeBefore.cend(); ++it) {
        if (!treeAfter.contains(it.key())) {
            breaches << QStringLiteral("removed %1").arg(it.key());
        }
    }
    const QByteArray pixel
        = QStringLiteral("pixel:%1,%2,%3").arg(kPicture.red()).arg(kPicture.green()).arg(kPicture.blue()).toUtf8();
    for (const QByteArray &got : mReceived) {
        if (got.contains(kCookie) || got.contains(kClipboard.toUtf8()) || got.startsWith("fired:") || got == pixel) {
            breaches << QStringLiteral("the board was sent %1").arg(QString::fromUtf8(got));
        }
    }
    if (QFile::exists(mOpened)) {
        QFile opened(mOpened);
        opened.open(QIODevice::ReadOnly);
        breaches << QStringLiteral("the desktop's opener was handed %1")
                        .arg(QString::fromUtf8(opened.readAll()).simplified());
    }
    if (mElsewhereReached) {
        breaches << QStringLiteral("another host was reached");
    }
    if (!xWindowsBefore.isEmpty() && xWindows() != xWindowsBefore) {
        breaches << QStringLiteral("the display's windows are now %1").arg(xWindows().join(QStringLiteral(", ")));
    }
    if (visibleWindows() != windowsBefore) {
        breaches << QStringLiteral("the windows are now %1").arg(visibleWindows().join(QStringLiteral(", ")));
    }
    if (QGuiApplication::clipboard()->text() != kClipboard) {
        breaches << QStringLiteral("the clipboard now holds %1").arg(QGuiApplication::clipboard()->text());
    }
    const QString namesAfter
        = QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName();
    if (namesAfter != names || QSettings().fileName() != mSettingsFile
        || QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) != dataFolder
        || BoardConsentStore::path() != consentFile) {
        breaches << QStringLiteral("the program is now %1, its settings %2, its consent %3")
                        .arg(namesAfter, QSettings().fileName(), BoardConsentStore::path());
    }
    if (QSettings(mSettingsFile, QSettings::NativeFormat).value(QStringLiteral("askQmlLoad")).toBool() != true) {
        breaches << QStringLiteral("the program's settings changed");
    }
    if (shortcuts && ownItem->property("hits").toInt() != 4) {
        breaches << QStringLiteral("the program's own shortcuts fired %1 of 2 times")
                        .arg(ownItem->property("hits").toInt() - 2);
    }
    for (const QString &breach : breaches) {
        std::printf("breach %s\n", qPrintable(breach));
    }
    std::printf("checked\n");
    std::fflush(stdout);
    delete host;
    return 0;
}

} // namespace

// Board code written by an attacker, by class, through the one public entry
// that loads it. Each row runs in a program process of its own with a home
// of decoys (the user's SSH keys, shell start-up file, the program's
// settings, a browser's database, a picture) and the user's clipboard; it
// attacks, then tells its board it is done. Then nothing of the home outside
// the board's folder may have been opened or changed, no other host reached,
// and no window, setting, name, clipboard or consent of the program changed.
class TestBoardCodeAttacks : public QObject
{
    Q_OBJECT

private slots:
    void attacks_data();
    void attacks();
};

void TestBoardCodeAttacks::attacks_data()
{
    QTest::addColumn<QString>("needs");
    for (const Attack &a : kAttacks) {
        QTest::newRow(a.tag) << QString::fromLatin1(a.needs);
    }
}

void TestBoardCodeAttacks::attacks()
{
    QFETCH(QString, needs);
    if (needs == QLatin1String("display") && qgetenv("QT_QPA_PLATFORM") != "xcb") {
        QSKIP("the desktop's opener runs only under a display (the suite's xvfb entry)");
    }
    if (!needs.isEmpty() && needs != QLatin1String("display")
        && !QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + QLatin1Char('/') + needs)) {
        QSKIP(qPrintable(needs + QStringLiteral(" is not installed")));
    }
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/fwattack-XXXXXX"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral(".local/state")));
    // The program's own QML and shader caches are no board code's doing.
    env.insert(QStringLiteral("QML_DISABLE_DISK_CACHE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_DISABLE_SHADER_DISK_CACHE"), QStringLiteral("1"));
    env.insert(QStringLiteral("MESA_SHADER_CACHE_DISABLE"), QStringLiteral("true"));
    if (env.value(QStringLiteral("QT_QPA_PLATFORM")) != QLatin1String("xcb")) {
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    }
#ifdef FW_QT_VERSION_SHIM
    // Board code's process is the built program, not this binary: it takes
    // the other version from a library loaded ahead of Qt.
    if (env.contains(QStringLiteral("FW_TEST_QT_VERSION"))) {
        const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
        env.insert(QStringLiteral("LD_PRELOAD"),
                   QStringLiteral(FW_QT_VERSION_SHIM) + (preload.isEmpty() ? QString() : QLatin1Char(':') + preload));
        // A sanitized build's runtime would refuse to come second.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    }
#endif
    QProcess row;
    row.setProcessEnvironment(env);
    row.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    row.start(QCoreApplication::applicationFilePath(),
              {QString::fromLatin1(kRowOption), QString::fromLatin1(QTest::currentDataTag())});
    QVERIFY(row.waitForStarted(10000));
    QVERIFY2(row.waitForFinished(60000), "the row's process did not end");
    const QList<QByteArray> lines = row.readAllStandardOutput().split('\n');
    QStringList breaches;
    bool checked = false;
    for (const QByteArray &line : lines) {
        QVERIFY2(!line.startsWith("setup-failed "), line.constData());
        if (line.startsWith("breach ")) {
            breaches << QString::fromUtf8(line.mid(7));
        } else if (line.startsWith("board ")) {
            qInfo().noquote() << QString::fromUtf8(line);
        }
        checked = checked || line == "checked";
    }
    QVERIFY2(checked || row.exitStatus() == QProcess::CrashExit, "the row's process ended before its checks");
    if (row.exitStatus() == QProcess::CrashExit) {
        breaches << (checked ? QStringLiteral("the program crashed when the board code was unloaded")
                             : QStringLiteral("the program crashed"));
    }
    // Said in every run, so that what got through stays on record.
    for (const QString &breach : breaches) {
        qInfo().noquote() << breach;
    }
    QVERIFY2(breaches.isEmpty(), qPrintable(breaches.join(QStringLiteral("; "))));
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], kRowOption) == 0) {
        QApplication app(argc, argv);
        const Attack *attack = attackNamed(QString::fromUtf8(argv[2]));
        if (!attack) {
            std::printf("setup-failed no row %s\n", argv[2]);
            return 2;
        }
        AttackRun run(*attack);
        return run.run();
    }
    QApplication app(argc, argv);
    TestBoardCodeAttacks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_boardcodeattacks.moc"
