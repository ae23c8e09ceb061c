#include "apptheme.h"
#include "boardcodechannel.h"
#include "boardcodehostrig.h"
#include "boardcodeview.h"
#include "boardqmlgate.h"
#include "commands.h"
#include "configparams.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "olderlandlockrows.h"
#include "outsidefileguard.h"
#include "processsandbox.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "testsession.h"
#include "themecolors.h"
#include "watchscale.h"
#include "withoutlandlock.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <fcntl.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <iterator>

void keepThree();

// Code from a board runs in a process of its own: it draws, takes the
// user's input and drives its board from there, and whatever it does, the
// program goes on and the tab says why the code stopped.
namespace {

// How long to wait for what should come (see watchscale.h).
int waitMs(int ms)
{
    return kelbtest::scaledMs(ms);
}

// The stand-in processes this suite starts in place of the program's: the
// suite's own binary with the worker option and a mode in the environment.
// The program's process as it starts on a kernel without Landlock: the
// call is hidden, then the program runs.
[[noreturn]] void workerWithoutLandlock(char **argv)
{
    testsupport::execWithoutLandlock(FW_TOOL_PATH, argv);
}

int fakeWorker(int fd, const QByteArray &mode)
{
    const auto frame = boardcodewire::frame;
    auto writeAll = [fd](const QByteArray &bytes) { return boardcodewire::writeAll(fd, bytes); };
    if (mode == "nolibrary") {
        // As the program's entry ends when its board-code library is
        // missing or of another build: before a word on the channel.
        return BoardCodeView::kExitLibraryUnavailable;
    }
    writeAll(frame(BoardWire::Ready, {}));
    if (mode == "closeonly") {
        // Its channel closes and the process lives on.
        ::close(fd);
    }
    if (mode == "slowend") {
        // Its channel closes a while before the process is gone, as a
        // killed process on a busy machine is told late.
        ::close(fd);
        ::usleep(1500 * 1000);
        ::raise(SIGKILL);
    }
    if (mode == "garbage") {
        QByteArray junk(4096, '\0');
        for (int i = 0; i < junk.size(); ++i) {
            junk[i] = char((i * 131 + 7) & 0xff);
        }
        junk[0] = 5;
        junk[1] = junk[2] = junk[3] = 0;
        writeAll(junk);
    } else if (mode == "oversize") {
        writeAll(QByteArray::fromHex("ffffff7f41"));
    } else if (mode == "unknown") {
        writeAll(frame(200, {}));
    } else if (mode == "flood" || mode == "wrongsize") {
        // Waits for the memory it is given, then claims pictures as fast as
        // it can (or one larger than it was given).
        QByteArray in;
        quint32 serial = 0;
        qint32 w = 0;
        qint32 h = 0;
        while (serial == 0) {
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                return 0;
            }
            in.append(buf, n);
            while (in.size() >= 5) {
                quint32 len = 0;
                std::memcpy(&len, in.constData(), 4);
                if (in.size() < qsizetype(4 + len)) {
                    break;
                }
                if (quint8(in.at(4)) == BoardWire::Surface) {
                    BoardWire::Reader r(in.mid(5, len - 1));
                    serial = r.u32();
                    r.f64();
                    r.f64();
                    w = r.i32();
                    h = r.i32();
                }
                in.remove(0, 4 + len);
            }
        }
        if (mode == "wrongsize") {
            writeAll(
                frame(BoardWire::FrameReady, BoardWire::Writer().u32(serial).i32(w * 2).i32(h * 2).i32(w * 8).data()));
        }
        for (int i = 0; i < 100000 && mode == "flood"; ++i) {
            if (!writeAll(
                    frame(BoardWire::FrameReady, BoardWire::Writer().u32(serial).i32(w).i32(h).i32(w * 4).data()))) {
                break;
            }
        }
    }
    // Stays until it is ended.
    for (;;) {
        ::pause();
    }
}

} // namespace

class TestBoardCodeProcess : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    QStringList mMessages;
    static TestBoardCodeProcess *sSelf;

    struct Rig : BoardCodeHostRig
    {
        BoardCodeView *load(const QString &text)
        {
            return qobject_cast<BoardCodeView *>(gate->create(text, window.contentItem()));
        }
    };

    QString log() const { return mMessages.join(QLatin1Char('\n')); }

    // Pixels of a picture that are neither empty nor its most common colour.
    static int inkOf(const QImage &image)
    {
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); y++) {
            for (int x = 0; x < image.width(); x++) {
                counts[image.pixel(x, y)]++;
            }
        }
        int most = 0;
        for (const int n : std::as_const(counts)) {
            most = std::max(most, n);
        }
        return int(image.width() * image.height()) - most - counts.value(0);
    }

    static bool gone(qint64 pid) { return pid > 0 && !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

private slots:
    void initTestCase()
    {
        sSelf = this;
        registerQmlTypes();
        BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            sSelf->mMessages << message;
            fprintf(stderr, "%s\n", qPrintable(message));
        });
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        QDir(OutsideFileGuard::ownFolder()).removeRecursively();
        mMessages.clear();
        BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
    }

    // The code's scene is drawn in its process and shown in the host item;
    // clicks and keys reach it, after every resize of the host too.
    void drawsAndTakesInput()
    {
        Rig rig;
        BoardCodeView *view = rig.load(QStringLiteral(
            "import QtQuick\nimport QtQuick.Controls\nRectangle { id: me; anchors.fill: parent; color: '#ff0000'\n"
            " property int clicks: 0\n"
            " Button { x: 0; y: 0; width: 100; height: 40; text: 'Go'; onClicked: { me.clicks += 1;"
            " field.forceActiveFocus(); KelbIf.emitStatusMessage('clicks ' + me.clicks, true) } }\n"
            " TextField { id: field; x: 0; y: 60; width: 150; height: 40;"
            " onTextChanged: KelbIf.emitStatusMessage('typed ' + text, true) } }"));
        QVERIFY(view);
        QSignalSpy frames(view, &BoardCodeView::frameShown);
        QVERIFY2(frames.wait(waitMs(10000)), qPrintable(log()));
        QVERIFY(view->loaded());
        QVERIFY(view->processId() > 0);
        QTRY_COMPARE(view->frame().pixelColor(200, 200), QColor(0xff, 0, 0));
        const QImage shown = rig.window.grabWindow();
        QCOMPARE(shown.pixelColor(200, 200), QColor(0xff, 0, 0));
        for (int round = 1; round <= 20; ++round) {
            rig.window.resize(240 + (round % 5) * 13, 240 + (round % 3) * 17);
            QTest::qWait(10);
            QTest::mouseClick(&rig.window, Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
            QTRY_VERIFY2(rig.said(QStringLiteral("clicks %1").arg(round)), qPrintable(rig.statuses.join(u',')));
        }
        QTest::keyClick(&rig.window, Qt::Key_4, Qt::NoModifier);
        QTest::keyClick(&rig.window, Qt::Key_2, Qt::NoModifier);
        QTRY_VERIFY2(rig.said(QStringLiteral("typed 42")), qPrintable(rig.statuses.join(u',')));
        // The picture follows the host's size.
        QTRY_COMPARE(view->frame().size(), rig.window.size());
        delete view;
    }

    // A capture waits while a view owes a picture: until its first, again
    // from a resize until the picture of the new size is shown, and while
    // its scene is still drawing; a view gone before it drew owes nothing.
    void picturesOwedFollowTheSize()
    {
        QCOMPARE(BoardCodeView::picturesOwed(), 0);
        Rig rig;
        const QString code = QStringLiteral("import QtQuick\nRectangle { anchors.fill: parent; color: '#00ff00' }");
        BoardCodeView *early = rig.load(code);
        QVERIFY(early);
        QCOMPARE(BoardCodeView::picturesOwed(), 1);
        delete early;
        QCOMPARE(BoardCodeView::picturesOwed(), 0);

        BoardCodeView *view = rig.load(code);
        QVERIFY(view);
        QCOMPARE(BoardCodeView::picturesOwed(), 1);
        QTRY_VERIFY2_WITH_TIMEOUT(view->framesShown() > 0, qPrintable(log()), waitMs(10000));
        QTRY_COMPARE_WITH_TIMEOUT(BoardCodeView::picturesOwed(), 0, waitMs(10000));
        const QSizeF before = view->size();
        rig.window.resize(rig.window.width() + 37, rig.window.height() + 21);
        QTRY_VERIFY_WITH_TIMEOUT(view->size() != before, waitMs(10000));
        // The picture shown is still of the size before.
        QCOMPARE(BoardCodeView::picturesOwed(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(BoardCodeView::picturesOwed(), 0, waitMs(10000));
        QCOMPARE(view->frame().size(), view->size().toSize());
        delete view;

        // A scene still drawing what it started owes its pictures until it
        // comes to rest: the last one shows where it ended.
        BoardCodeView *moving = rig.load(
            QStringLiteral("import QtQuick\nItem { anchors.fill: parent\n"
                           " Rectangle { id: box; width: 40; height: 40; color: '#ff0000'\n"
                           "  NumberAnimation on x { from: 0; to: 150; duration: 1500; running: true } } }"));
        QVERIFY(moving);
        QTRY_VERIFY2_WITH_TIMEOUT(moving->framesShown() > 0, qPrintable(log()), waitMs(10000));
        QCOMPARE(BoardCodeView::picturesOwed(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(BoardCodeView::picturesOwed(), 0, waitMs(20000));
        QCOMPARE(moving->frame().pixelColor(170, 20), QColor(0xff, 0, 0));
        QVERIFY(moving->frame().pixelColor(20, 20) != QColor(0xff, 0, 0));
        delete moving;
    }

    // Whatever the code or its process does, the program goes on, the
    // process and all it started are gone, and the tab says why.
    // Code that fails is told in one plain sentence, on the terminal and in
    // the tab: what failed and at which line, never the engine's class
    // names, its resource paths or a refused module's plugin.
    void failuresArePlain_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("logged");
        QTest::newRow("unknown type") << QStringLiteral("import QtQuick\nItem {\n    Nosuch { }\n}\n")
                                      << QStringLiteral("Its code did not load: line 3: Nosuch is not a type.")
                                      << QString();
        QTest::newRow("refused module") << QStringLiteral("import QtQuick\nimport Qt.labs.folderlistmodel\n"
                                                          "Item { FolderListModel { } }\n")
                                        << QStringLiteral("Its code did not load: Board code may not import the "
                                                          "module Qt.labs.folderlistmodel.")
                                        << QString();
        QTest::newRow("object of the wrong type")
            << QStringLiteral("import QtQuick\nItem {\n    property Rectangle r: Item { }\n}\n")
            << QStringLiteral(
                   "Its code did not load: line 3: Cannot assign object of type \"Item\" to property of type "
                   "\"Rectangle\" as the former is neither the same as the latter nor a sub-class of it.")
            << QString();
        QTest::newRow("error while running")
            << QStringLiteral("import QtQuick\nItem {\n    Component.onCompleted: nosuch.go()\n}\n") << QString()
            << QStringLiteral("Board code: line 3: ReferenceError: nosuch is not defined");
        // Runtime failures name what the code knows: the facades by the
        // names it reaches them under, items by their types, no addresses.
        const QString running = QStringLiteral("import QtQuick\nItem {\n    id: me\n%1\n}\n");
        const auto row = [&](const char *tag, const char *code, const char *logged) {
            QTest::newRow(tag) << running.arg(QLatin1String(code)) << QString() << QString::fromUtf8(logged);
        };
        row("missing method of QmlUi", "    Component.onCompleted: QmlUi.foo()",
            "Board code: line 4: TypeError: Property 'foo' of object QmlUi is not a function");
        row("missing method of KelbIf", "    Component.onCompleted: KelbIf.nosuch(1)",
            "Board code: line 4: TypeError: Property 'nosuch' of object KelbIf is not a function");
        row("missing method of Utility", "    Component.onCompleted: Utility.nothing()",
            "Board code: line 4: TypeError: Property 'nothing' of object Utility is not a function");
        row("missing method of a returned object", "    Component.onCompleted: KelbIf.commands().nosuch()",
            "Board code: line 4: TypeError: Property 'nosuch' of object Commands is not a function");
        row("missing method of an item", "    Rectangle { id: r; Component.onCompleted: r.nosuch() }",
            "Board code: line 4: TypeError: Property 'nosuch' of object Rectangle is not a function");
        row("missing method of the code's own item", "    property int n\n    Component.onCompleted: me.nosuch()",
            "Board code: line 5: TypeError: Property 'nosuch' of object Item is not a function");
        row("bad binding", "    property Item held: QmlUi", "Board code: line 4: Unable to assign QmlUi to Item");
        row("bad assignment", "    Component.onCompleted: me.width = QmlUi",
            "Board code: line 4: Error: Cannot assign QtObject to double");
        row("missing component", "    Component.onCompleted: Qt.createComponent('Missing.qml').createObject(me)",
            "Board code: a component that did not load was asked for an object");
        row("refused module at runtime",
            "    Component.onCompleted: Qt.createQmlObject('import Qt.labs.folderlistmodel\\nFolderListModel {}', me)",
            "Board code: line 4: Error: Qt.createQmlObject(): failed to create object: board code may not import the "
            "module Qt.labs.folderlistmodel");
        row("picture that is not there", "    Image { source: 'nosuch.png' }",
            "Board code: line 4: Image: Cannot open: nosuch.png");
        row("console", "    Component.onCompleted: console.error('as written: QQuickItem(0x1) in qrc:/x.qml:2')",
            "Board code: as written: QQuickItem(0x1) in qrc:/x.qml:2");
    }
    void failuresArePlain()
    {
        QFETCH(QString, code);
        QFETCH(QString, stop);
        QFETCH(QString, logged);
        mMessages.clear();
        Rig rig;
        BoardCodeView *view = rig.load(code);
        QVERIFY(view);
        QSignalSpy stopped(view, &BoardCodeView::stopped);
        if (!stop.isEmpty()) {
            QVERIFY2(stopped.wait(20000) || !stopped.isEmpty(), qPrintable(log()));
            QCOMPARE(view->stopReason(), stop);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(log().contains(logged), waitMs(10000));
            QVERIFY(stopped.isEmpty());
        }
        // A while longer, for anything internal it might still log.
        QTest::qWait(300);
        // What the code printed itself may say anything.
        const QString said = QString(log()).remove(logged);
        for (const char *internal : {"QQml", "QQuick", "_QML", "Facade", "(0x", "qrc:", "file:", "plugin",
                                     "not_allowed", "Component is not ready"}) {
            QVERIFY2(!said.contains(QLatin1String(internal)), qPrintable(log()));
        }
        delete view;
    }

    void stopsAndSaysWhy_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("fake");
        QTest::addColumn<QString>("reason");
        const QString item = QStringLiteral("import QtQuick\nItem { %1 }");
        QTest::newRow("file dialog") << QStringLiteral(
            "import QtQuick\nimport QtQuick.Dialogs\nItem { FileDialog { id: d }\n"
            " Component.onCompleted: { d.open(); KelbIf.emitStatusMessage('opened', true) }\n"
            " Timer { interval: 100; running: true; onTriggered: { var x = []; while (true) { x.length = 0 } } } }")
                                     << QByteArray() << QString();
        QTest::newRow("typed arrays") << item.arg(
            QStringLiteral("property var kept: []\n Timer { interval: 200; running: true; repeat: true;"
                           " onTriggered: { var a = new Uint8Array(100 * 1024 * 1024); a.fill(7); kept.push(a) } }"))
                                      << QByteArray() << QString();
        QTest::newRow("doubled string") << item.arg(
            QStringLiteral("property var kept: []\n Timer { interval: 10; running: true; repeat: true;"
                           " onTriggered: { var s = kept.length ? kept[kept.length - 1] : 'x'; kept.push(s + s) } }"))
                                        << QByteArray() << QString();
        QTest::newRow("repeater") << QStringLiteral(
            "import QtQuick\nColumn { Repeater { model: 3000000; Rectangle { width: 10; height: 10 } } }")
                                  << QByteArray() << QString();
        QTest::newRow("endless loop") << item.arg(QStringLiteral("Component.onCompleted: { while (true) {} }"))
                                      << QByteArray() << QStringLiteral("answering");
        QTest::newRow("busy loops") << item.arg(
            QStringLiteral("Timer { interval: 10; running: true; repeat: true;"
                           " onTriggered: { var t = Date.now(); while (Date.now() - t < 1500) {} } }"))
                                    << QByteArray() << QStringLiteral("busy");
        QTest::newRow("frame flood") << QString() << QByteArray("flood") << QStringLiteral("pictures faster");
        QTest::newRow("wrong picture size")
            << QString() << QByteArray("wrongsize") << QStringLiteral("size it was not given");
        QTest::newRow("garbage") << QString() << QByteArray("garbage") << QString();
        QTest::newRow("oversized message")
            << QString() << QByteArray("oversize") << QStringLiteral("more than a message");
        QTest::newRow("unknown message") << QString() << QByteArray("unknown") << QStringLiteral("does not know");
        QTest::newRow("killed") << item.arg(QString()) << QByteArray("kill") << QStringLiteral("crashed");
        QTest::newRow("killed, told late") << QString() << QByteArray("slowend") << QStringLiteral("crashed");
        QTest::newRow("channel closed, process alive")
            << QString() << QByteArray("closeonly") << QStringLiteral("Its process broke off: ");
        QTest::newRow("library of another build")
            << QString() << QByteArray("nolibrary")
            << QStringLiteral("could not load the program's board-code library, which is missing or of another "
                              "build; reinstall the program");
        QTest::newRow("no Landlock") << QString() << QByteArray("nolandlock")
                                     << QStringLiteral("cannot wall it in: Files stay open: this kernel has no "
                                                       "Landlock; it needs Linux 5.13 or later with Landlock enabled");
        QTest::newRow("refused module") << QStringLiteral("import QtQuick\nimport Holmer.kelb.tcpserversimple 1.0\n"
                                                          "Item {}")
                                        << QByteArray() << QStringLiteral("did not load");
    }
    void stopsAndSaysWhy()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, fake);
        QFETCH(QString, reason);
        const bool fakeProcess = !fake.isEmpty() && fake != "kill";
        if (fakeProcess) {
            BoardCodeView::setProgram(QCoreApplication::applicationFilePath());
            qputenv("FW_TEST_FAKE_BOARD_WORKER", fake);
        }
        Rig rig;
        BoardCodeView *view = rig.load(fakeProcess ? QStringLiteral("import QtQuick\nItem {}") : code);
        qunsetenv("FW_TEST_FAKE_BOARD_WORKER");
        QVERIFY(view);
        QSignalSpy stopped(view, &BoardCodeView::stopped);
        if (fake == "kill") {
            QTRY_VERIFY_WITH_TIMEOUT(view->loaded(), waitMs(10000));
            ::kill(pid_t(view->processId()), SIGKILL);
        }
        qint64 pid = 0;
        QTRY_VERIFY_WITH_TIMEOUT((pid = view->processId()) > 0 || !stopped.isEmpty(), waitMs(10000));
        QVERIFY2(stopped.wait(40000) || !stopped.isEmpty(), qPrintable(log()));
        const QString why = stopped.first().first().toString();
        QVERIFY2(why.contains(reason), qPrintable(why));
        QCOMPARE(view->stopReason(), why);
        QVERIFY(!view->loaded());
        QVERIFY(!view->running());
        QVERIFY(pid == 0 || gone(pid));
        // The tab says it, with the offer to load it again.
        rig.window.resize(400, 300);
        view->setSize(QSizeF(400, 300));
        QVERIFY(QMetaObject::invokeMethod(view, "update"));
        const QImage shown = rig.window.grabWindow();
        QVERIFY(!shown.isNull());
        if (qEnvironmentVariableIsSet("FW_STOPPED_PICTURE")) {
            shown.save(qEnvironmentVariable("FW_STOPPED_PICTURE"));
        }
        // The program's event loop goes on.
        bool ran = false;
        QTimer::singleShot(10, [&] { ran = true; });
        QTRY_VERIFY(ran);
        delete view;
    }

    // The channel hands each message on once, in order, even when its
    // receiver runs an event loop of its own inside a message's handler;
    // once abandoned there, it hands on and says nothing more.
    void channelHandsEachMessageOnce_data()
    {
        QTest::addColumn<bool>("abandonInHandler");
        QTest::newRow("a nested loop in the handler") << false;
        QTest::newRow("abandoned in the handler") << true;
    }
    void channelHandsEachMessageOnce()
    {
        QFETCH(bool, abandonInHandler);
        int pair[2] = {-1, -1};
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
        auto *channel = new BoardCodeChannel(pair[0], 1024, false);
        QList<quint32> seen;
        bool closed = false;
        connect(channel, &BoardCodeChannel::closed, this, [&closed] { closed = true; });
        connect(channel, &BoardCodeChannel::message, this, [&](quint8, const QByteArray &payload) {
            seen << BoardWire::Reader(payload).u32();
            if (seen.size() == 2) {
                if (abandonInHandler) {
                    channel->abandon();
                    channel->deleteLater();
                }
                QEventLoop nested;
                QTimer::singleShot(100, &nested, &QEventLoop::quit);
                nested.exec();
            }
        });
        QByteArray bytes;
        for (quint32 i = 1; i <= 5; ++i) {
            bytes += boardcodewire::frame(BoardWire::Log, BoardWire::Writer().u32(i).data());
        }
        const QPointer<BoardCodeChannel> alive(channel);
        QCOMPARE(::send(pair[1], bytes.constData(), size_t(bytes.size()), 0), ssize_t(bytes.size()));
        ::close(pair[1]);
        // Abandoned, nothing more comes once it is gone; else until it tells
        // of its close.
        QTRY_VERIFY_WITH_TIMEOUT(abandonInHandler ? alive.isNull() : closed, 10000);
        const QList<quint32> expected = abandonInHandler ? QList<quint32>{1, 2} : QList<quint32>{1, 2, 3, 4, 5};
        QCOMPARE(seen, expected);
        QCOMPARE(closed, !abandonInHandler);
        if (!abandonInHandler) {
            delete channel;
        }
    }

    // The process has nothing of the user's session, gains no rights and
    // runs under its system call filter.
    void processHasNoSessionAndIsWalled()
    {
        qputenv("DISPLAY", ":97");
        qputenv("WAYLAND_DISPLAY", "wayland-97");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        qputenv("XDG_RUNTIME_DIR", "/tmp");
        Rig rig;
        BoardCodeView *view = rig.load(QStringLiteral("import QtQuick\nItem {}"));
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
            qunsetenv(name);
        }
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->loaded(), waitMs(10000));
        QFile environ(QStringLiteral("/proc/%1/environ").arg(view->processId()));
        QVERIFY(environ.open(QIODevice::ReadOnly));
        const QList<QByteArray> vars = environ.readAll().split('\0');
        for (const QByteArray &var : vars) {
            for (const char *name : {"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR="}) {
                QVERIFY2(!var.startsWith(name), var.constData());
            }
        }
        QVERIFY(vars.contains("QT_QPA_PLATFORM=offscreen"));
        QVERIFY(vars.contains("QT_QUICK_BACKEND=software"));
        QFile status(QStringLiteral("/proc/%1/status").arg(view->processId()));
        QVERIFY(status.open(QIODevice::ReadOnly));
        const QByteArray text = status.readAll();
        QVERIFY2(text.contains("NoNewPrivs:\t1"), text.constData());
        QVERIFY2(text.contains("Seccomp:\t2"), text.constData());
        delete view;
    }

    // The channel's number in the process, from its command line.
    static int channelOf(qint64 pid)
    {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll().split('\0').value(2).toInt() : -1;
    }

    // The process starts from nothing: no secret of the program's
    // environment and no descriptor the program inherited reaches it, be it
    // the first above standard error, just after the channel's number or at
    // the top of the table.
    void startsFromNothing()
    {
        qputenv("FERNWICK_MQTT_PASSWORD", "mqtt-secret-4711");
        qputenv("ACME_WEATHER_API_KEY", "sk-live-0123456789abcdef");
        QTemporaryDir dir;
        const QByteArray leakedPath = QFile::encodeName(dir.filePath(QStringLiteral("launcher.log")));
        // As a launcher leaves it: writable, without close-on-exec, at the
        // top of the table and just after the process' end of the channel.
        // That end is the second of the two lowest free numbers when the
        // view makes the channel, which the leak keeps clear of.
        rlimit limit{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
        const int top = int(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - 1;
        const int opened = ::open(leakedPath.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(opened >= 0);
        QVERIFY(::dup2(opened, top) == top);
        // Over the number this suite keeps for it from its start.
        QVERIFY(::dup2(opened, 3) == 3);
        ::close(opened);
        Rig rig;
        const auto freeFrom = [](int fd) {
            while (::fcntl(fd, F_GETFD) >= 0) {
                ++fd;
            }
            return fd;
        };
        const int channel = freeFrom(freeFrom(3) + 1);
        QVERIFY(::dup2(top, channel + 1) == channel + 1);
        BoardCodeView *view = rig.load(QStringLiteral("import QtQuick\nItem {}"));
        qunsetenv("FERNWICK_MQTT_PASSWORD");
        qunsetenv("ACME_WEATHER_API_KEY");
        ::close(top);
        ::close(channel + 1);
        keepThree();
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->loaded(), waitMs(10000));
        const qint64 pid = view->processId();
        QCOMPARE(channelOf(pid), channel);
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        QVERIFY(environ.open(QIODevice::ReadOnly));
        const QByteArray vars = environ.readAll();
        QVERIFY2(!vars.contains("mqtt-secret-4711") && !vars.contains("FERNWICK_MQTT_PASSWORD"), vars.constData());
        QVERIFY2(!vars.contains("sk-live-0123456789abcdef"), vars.constData());
        QVERIFY(vars.split('\0').contains("QT_QPA_PLATFORM=offscreen"));
        // Its engine compiles nothing to machine code.
        QVERIFY(vars.split('\0').contains("QV4_FORCE_INTERPRETER=1"));
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        int sockets = 0;
        for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            char target[512] = {};
            const QByteArray link = QFile::encodeName(fds + QLatin1Char('/') + fd);
            const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
            const QByteArray to(target, n > 0 ? int(n) : 0);
            QVERIFY2(to != leakedPath, qPrintable(fd + u' ' + QString::fromUtf8(to)));
            sockets += to.startsWith("socket:") ? 1 : 0;
        }
        // Its channel alone.
        QCOMPARE(sockets, 1);
        delete view;
    }

    // Asked to log the calls its filter does not list, the real process
    // writes them on a pipe the program reads, not on the program's own
    // standard error.
    void errorsOnAPipeOfItsOwn()
    {
        qputenv(ProcessSandbox::kLogVariable, "1");
        Rig rig;
        BoardCodeView *view = rig.load(QStringLiteral("import QtQuick\nItem {}"));
        qunsetenv(ProcessSandbox::kLogVariable);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->loaded(), waitMs(10000));
        char to[256] = {};
        const QByteArray link = QStringLiteral("/proc/%1/fd/2").arg(view->processId()).toLatin1();
        const ssize_t n = ::readlink(link.constData(), to, sizeof to - 1);
        const QByteArray said(to, n > 0 ? int(n) : 0);
        QVERIFY2(said.startsWith("pipe:"), said.constData());
        char own[256] = {};
        const ssize_t m = ::readlink("/proc/self/fd/2", own, sizeof own - 1);
        QVERIFY(said != QByteArray(own, m > 0 ? int(m) : 0));
        delete view;
    }

    // On every older Landlock version the real process walls itself in and
    // draws a board's interface: an example's meters leave their ink.
    void drawsOnOlderLandlock_data() { testsupport::addOlderLandlockRows(); }
    void drawsOnOlderLandlock()
    {
        QFETCH(int, abi);
        QFile meters(QStringLiteral(FW_EXAMPLES_DIR "/Meters.qml"));
        QVERIFY(meters.open(QIODevice::ReadOnly));
        const QString code = QString::fromUtf8(meters.readAll());
        testsupport::pretendLandlockVersion(FW_OLDER_LANDLOCK, abi);
        Rig rig;
        BoardCodeView *view = rig.load(code);
        testsupport::pretendLandlockVersion(FW_OLDER_LANDLOCK, 0);
        QVERIFY(view);
        QSignalSpy stopped(view, &BoardCodeView::stopped);
        QTRY_VERIFY2_WITH_TIMEOUT(view->framesShown() > 2 || !stopped.isEmpty(), qPrintable(log()), waitMs(15000));
        QVERIFY2(stopped.isEmpty(), qPrintable(view->stopReason()));
        QFile maps(QStringLiteral("/proc/%1/maps").arg(view->processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY2(maps.readAll().contains("olderlandlock"), "the process does not see the older version");
        QTRY_VERIFY_WITH_TIMEOUT(inkOf(view->frame()) > 500, waitMs(5000));
        delete view;
    }

    // A program unpacked among the user's files: board code draws, and of
    // the files beside the program no picture reaches it (a rich-text
    // picture, an image grabbed or read back by its pixels), whatever its
    // name.
    void programAmongTheUsersFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a picture") << QStringLiteral("holiday.png");
        QTest::newRow("named like the program") << QStringLiteral("fernwick-tool-shot.png");
    }
    void programAmongTheUsersFiles()
    {
        QFETCH(QString, name);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("Downloads/fernwick"));
        QVERIFY(QDir().mkpath(folder));
        const QFileInfo tool(QStringLiteral(FW_TOOL_PATH));
        for (const QFileInfo &file : QDir(tool.absolutePath()).entryInfoList({tool.fileName() + u'*'}, QDir::Files)) {
            QVERIFY(QFile::copy(file.absoluteFilePath(), folder + u'/' + file.fileName()));
            QVERIFY(QFile::setPermissions(folder + u'/' + file.fileName(), file.permissions()));
        }
        {
            QFile decoy(folder + QStringLiteral("/tax-return-2026.txt"));
            QVERIFY(decoy.open(QIODevice::WriteOnly));
            decoy.write("income 84000");
        }
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(QColor(13, 201, 77));
        const QString pictureFile = folder + u'/' + name;
        QVERIFY(picture.save(pictureFile));
        BoardCodeView::setProgram(folder + u'/' + tool.fileName());
        const QString url = QUrl::fromLocalFile(pictureFile).toString();
        Rig rig;
        BoardCodeView *view = rig.load(
            QStringLiteral(
                "import QtQuick\nRectangle { anchors.fill: parent; color: 'white'\n"
                " Text { id: rich; textFormat: Text.RichText; text: \"<img src='%1' width='8' height='8'>\" }\n"
                " Image { id: plain; x: 20; width: 8; height: 8; source: '%1' }\n"
                " Canvas { id: cv; x: 40; width: 8; height: 8; onPaint: getContext('2d') }\n"
                " function seen(d) { return d[0] + ',' + d[1] + ',' + d[2] }\n"
                " Timer { interval: 400; running: true; onTriggered: {\n"
                "  rich.grabToImage(function(g) { var x = cv.getContext('2d'); x.drawImage(g.url, 0, 0, 8, 8);"
                "   KelbIf.emitStatusMessage('rich ' + seen(x.getImageData(2, 2, 1, 1).data), true) });\n"
                "  plain.grabToImage(function(g) { var x = cv.getContext('2d'); x.drawImage(g.url, 0, 0, 8, 8);"
                "   KelbIf.emitStatusMessage('image ' + seen(x.getImageData(2, 2, 1, 1).data), true) });\n"
                "  cv.loadImage('%1');\n"
                "  var x = cv.getContext('2d'); x.drawImage('%1', 0, 0);"
                "  KelbIf.emitStatusMessage('canvas ' + seen(x.getImageData(2, 2, 1, 1).data), true) } } }")
                .arg(url));
        QVERIFY(view);
        QSignalSpy stopped(view, &BoardCodeView::stopped);
        QTRY_VERIFY2_WITH_TIMEOUT(view->framesShown() > 0 || !stopped.isEmpty(), qPrintable(log()), waitMs(15000));
        QVERIFY2(stopped.isEmpty(), qPrintable(view->stopReason()));
        for (const char *what : {"rich ", "image ", "canvas "}) {
            QTRY_VERIFY2_WITH_TIMEOUT(
                std::any_of(rig.statuses.cbegin(), rig.statuses.cend(),
                            [what](const QString &s) { return s.startsWith(QLatin1String(what)); }),
                qPrintable(rig.statuses.join(u',')), waitMs(5000));
        }
        for (const QString &status : std::as_const(rig.statuses)) {
            QVERIFY2(!status.endsWith(QLatin1String(" 13,201,77")), qPrintable(status));
        }
        // Nor did its picture reach the frame.
        const QImage frame = view->frame();
        for (int y = 0; y < frame.height(); y++) {
            for (int x = 0; x < frame.width(); x++) {
                QVERIFY2(frame.pixelColor(x, y).rgb() != QColor(13, 201, 77).rgb(), "the picture was drawn");
            }
        }
        delete view;
    }

    // The title crosses as plain text of a tab's length: markup, a picture
    // among it, is not there to be drawn.
    void titleIsPlainText()
    {
        Rig rig;
        BoardCodeView *view = rig.load(QStringLiteral(
            "import QtQuick\nItem { property string tabTitle: \"<img src='file:///etc/hostname' width=9000>\" +"
            " 'x'.repeat(200) }"));
        QVERIFY(view);
        QSignalSpy titled(view, &BoardCodeView::tabTitleChanged);
        QVERIFY(titled.wait(waitMs(10000)));
        QVERIFY(!view->tabTitle().contains(u'<'));
        QVERIFY(view->tabTitle().size() <= 64);
        QVERIFY(view->running());
        delete view;
    }

    // The program's theme reaches the code as data: its mode and every one
    // of its colours, in both themes.
    void themeReachesTheCode()
    {
        const bool wasDark = ThemeColors::isDarkMode();
        for (const bool dark : {true, false}) {
            applyThemeColors(dark);
            Rig rig;
            BoardCodeView *view = rig.load(QStringLiteral(
                "import QtQuick\nItem { Component.onCompleted: KelbIf.emitStatusMessage('theme ' + Utility.isDarkMode()"
                " + ' ' + Utility.getAppHexColor('tertiary2') + ' ' + Utility.getAppHexColor('normalBackground'), "
                "true) }"));
            QVERIFY(view);
            const QString expected = QStringLiteral("theme %1 %2 %3")
                                         .arg(dark ? QStringLiteral("true") : QStringLiteral("false"),
                                              ThemeColors::getAppHexColor(QStringLiteral("tertiary2")),
                                              ThemeColors::getAppHexColor(QStringLiteral("normalBackground")));
            QTRY_VERIFY2_WITH_TIMEOUT(rig.said(expected), qPrintable(expected + u' ' + rig.statuses.join(u',')),
                                      waitMs(10000));
            QVERIFY2(!log().contains(QStringLiteral("not found in standard colors")), qPrintable(log()));
            delete view;
        }
        applyThemeColors(wasDark);
    }

    // The board's scene keeps its window's theme: a mode chosen in the
    // preferences waits for the restart there as in the window, and a theme
    // the window is given turns both at once. Read from the pictures of the
    // board's area before and after each switch.
    void sceneKeepsTheWindowsTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark window") << true;
        QTest::newRow("light window") << false;
    }
    void sceneKeepsTheWindowsTheme()
    {
        QFETCH(bool, dark);
        const bool wasDark = ThemeColors::isDarkMode();
        applyThemeColors(dark);
        Rig rig;
        rig.window.resize(200, 200);
        // A label's ink, shown as a square of its colour in a corner.
        BoardCodeView *view
            = rig.load(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nItem { anchors.fill: parent\n"
                                      " Label { id: ink; text: 'x' }\n"
                                      " Rectangle { width: 50; height: 50; color: ink.color } }"));
        QVERIFY(view);
        view->setSize(QSizeF(200, 200));
        QTRY_VERIFY_WITH_TIMEOUT(view->loaded(), waitMs(10000));
        const auto ground = [&rig]() { return rig.window.grabWindow().pixelColor(100, 100).lightness(); };
        const auto ink = [&rig]() { return rig.window.grabWindow().pixelColor(25, 25).lightness(); };
        QTRY_VERIFY_WITH_TIMEOUT(dark ? ground() < 100 : ground() > 150, waitMs(5000));
        // Text reads on that ground: the controls' style is the program's.
        QTRY_VERIFY2_WITH_TIMEOUT(dark ? ink() > 150 : ink() < 100, qPrintable(QString::number(ink())), waitMs(5000));
        const int before = ground();
        // The preferences' switch: the window keeps its theme until it starts
        // again, and the board's scene with it.
        ThemeColors::setDarkMode(!dark);
        // A while for a change that must not come.
        QTest::qWait(800);
        const int chosen = ground();
        // The other theme applied to the window: the scene follows at once.
        applyThemeColors(!dark);
        QTRY_VERIFY_WITH_TIMEOUT(dark ? ground() > 150 : ground() < 100, waitMs(5000));
        const int applied = ground();
        delete view;
        applyThemeColors(wasDark);
        QVERIFY2(qAbs(chosen - before) < 10, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(chosen)));
        QVERIFY(qAbs(applied - before) > 50);
    }

    // The stopped tab in both themes: its ground and its button take the
    // theme's colours, and the pictures are kept for a person to look at.
    void stoppedTabFollowsTheTheme()
    {
        const bool wasDark = ThemeColors::isDarkMode();
        QList<QRgb> grounds;
        for (const bool dark : {true, false}) {
            applyThemeColors(dark);
            Rig rig;
            BoardCodeView *view = rig.load(QStringLiteral("import QtQuick\nItem {}"));
            QVERIFY(view);
            QSignalSpy stopped(view, &BoardCodeView::stopped);
            QTRY_VERIFY_WITH_TIMEOUT(view->loaded(), waitMs(10000));
            ::kill(pid_t(view->processId()), SIGKILL);
            QVERIFY(stopped.wait(waitMs(10000)) || !stopped.isEmpty());
            rig.window.resize(480, 320);
            view->setSize(QSizeF(480, 320));
            QVERIFY(QMetaObject::invokeMethod(view, "update"));
            const QColor ground = ThemeColors::getAppQColor(QStringLiteral("normalBackground"));
            const QPoint button(240, 160 + 20 + 3);
            const QRgb accent = ThemeColors::getAppQColor(QStringLiteral("lightAccent")).rgb();
            QImage shown;
            QTRY_VERIFY_WITH_TIMEOUT(
                (shown = rig.window.grabWindow(),
                 shown.pixelColor(4, 4).rgb() == ground.rgb() && shown.pixelColor(button).rgb() == accent),
                waitMs(10000));
            QCOMPARE(shown.pixelColor(4, 4).rgb(), ground.rgb());
            QCOMPARE(shown.pixelColor(button).rgb(), accent);
            grounds << ground.rgb();
            const QString dir = QStringLiteral(FW_ARTIFACT_DIR);
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(shown.save(dir + QStringLiteral("/board_code_stopped_%1.png").arg(dark ? "dark" : "light")));
            delete view;
        }
        applyThemeColors(wasDark);
        QVERIFY(grounds.at(0) != grounds.at(1));
    }

    // A board interface with the compatibility effects under the process's
    // software renderer, once with its sources shown and once hidden as the
    // effects' own examples have them; the pictures are kept to be looked at.
    void graphicalEffectsUnderSoftware_data()
    {
        QTest::addColumn<bool>("sourcesShown");
        QTest::newRow("sources shown") << true;
        QTest::newRow("sources hidden") << false;
    }
    void graphicalEffectsUnderSoftware()
    {
        QFETCH(bool, sourcesShown);
        Rig rig;
        rig.window.resize(320, 200);
        BoardCodeView *view = rig.load(
            QStringLiteral(
                "import QtQuick\nimport QtGraphicalEffects 1.0\nRectangle { anchors.fill: parent; color: '#ffffff'\n"
                " Rectangle { id: card; x: 40; y: 40; width: 120; height: 60; color: '#2060c0'; visible: %1\n"
                "  Text { anchors.centerIn: parent; text: 'Shadow'; color: 'white'; font.pixelSize: 18 } }\n"
                " DropShadow { anchors.fill: card; source: card; horizontalOffset: 8; verticalOffset: 8;"
                " radius: 8; samples: 17; color: '#80000000' }\n"
                " Rectangle { id: lamp; x: 200; y: 60; width: 80; height: 40; color: '#20a040'; visible: %1\n"
                "  Text { anchors.centerIn: parent; text: 'Glow'; color: 'white' } }\n"
                " Glow { anchors.fill: lamp; source: lamp; radius: 10; samples: 21; color: '#ffd000' } }")
                .arg(sourcesShown ? "true" : "false"));
        QVERIFY(view);
        QSignalSpy frames(view, &BoardCodeView::frameShown);
        QVERIFY2(frames.wait(waitMs(10000)), qPrintable(log()));
        QVERIFY2(view->loaded(), qPrintable(view->stopReason() + log()));
        // The code loaded and its scene is drawn, its sources where shown.
        const QRgb white = qRgb(0xff, 0xff, 0xff);
        QImage shown;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shown = rig.window.grabWindow(),
             shown.pixelColor(5, 5).rgb() == white
                 && shown.pixelColor(45, 45).rgb() == (sourcesShown ? qRgb(0x20, 0x60, 0xc0) : white)
                 && shown.pixelColor(205, 65).rgb() == (sourcesShown ? qRgb(0x20, 0xa0, 0x40) : white)),
            waitMs(10000));
        const QString dir = QStringLiteral(FW_ARTIFACT_DIR);
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(shown.save(dir
                           + QStringLiteral("/board_code_graphical_effects_%1.png")
                                 .arg(sourcesShown ? QStringLiteral("shown") : QStringLiteral("hidden"))));
        QCOMPARE(shown.pixelColor(5, 5).rgb(), white);
        QCOMPARE(shown.pixelColor(45, 45).rgb(), sourcesShown ? qRgb(0x20, 0x60, 0xc0) : white);
        QCOMPARE(shown.pixelColor(205, 65).rgb(), sourcesShown ? qRgb(0x20, 0xa0, 0x40) : white);
        delete view;
    }

    // Load Again starts the code afresh in a new process.
    void loadsAgain()
    {
        Rig rig;
        BoardCodeView *view
            = rig.load(QStringLiteral("import QtQuick\nRectangle { anchors.fill: parent; color: 'blue' }"));
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->framesShown() > 0, waitMs(10000));
        const qint64 first = view->processId();
        QSignalSpy stopped(view, &BoardCodeView::stopped);
        ::kill(pid_t(first), SIGKILL);
        QVERIFY(stopped.wait(5000));
        view->setSize(QSizeF(240, 240));
        QTest::mouseClick(&rig.window, Qt::LeftButton, Qt::NoModifier, QPoint(120, 120 + 40));
        QTRY_VERIFY_WITH_TIMEOUT(view->loaded(), waitMs(10000));
        QVERIFY(view->processId() != first);
        QVERIFY(view->stopReason().isEmpty());
        delete view;
    }

    // Board code's own CAN override steers only its own requests: the
    // program's next request still goes to the board on the link.
    void canOverrideSteersOnlyItsOwnRequests()
    {
        SimPeer peer;
        QList<QByteArray> requests;
        peer.setRequestHook([&](const QByteArray &payload, QList<QByteArray> &) {
            requests << payload;
            return false;
        });
        QVERIFY(peer.listenTcp());
        Rig rig;
        QVERIFY(testsession::connectTcpAndWait(rig.session.get(), peer.tcpPort()));
        KelbInterface *kelb = testsession::kelbOf(rig.session.get());
        BoardCodeView *view
            = rig.load(QStringLiteral("import QtQuick\nItem { Component.onCompleted: { KelbIf.canTmpOverride(true, 7);"
                                      " KelbIf.commands().getValues(); KelbIf.emitStatusMessage('asked', true) } }"));
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(rig.said(QStringLiteral("asked")), waitMs(10000));
        const auto forwardedTo7 = [&] {
            return std::any_of(requests.cbegin(), requests.cend(), [](const QByteArray &p) {
                return p.size() >= 3 && quint8(p.at(0)) == COMM_FORWARD_CAN && quint8(p.at(1)) == 7
                    && quint8(p.at(2)) == COMM_GET_VALUES;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(forwardedTo7(), waitMs(5000));
        requests.clear();
        kelb->commands()->getValues();
        QTRY_VERIFY_WITH_TIMEOUT(!requests.isEmpty(), waitMs(5000));
        QCOMPARE(quint8(requests.first().at(0)), quint8(COMM_GET_VALUES));
        delete view;
    }

    // After the program reads the configurations, the code's copies hold
    // the same values.
    void configurationsReachTheCode()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        Rig rig;
        QVERIFY(testsession::connectTcpAndWait(rig.session.get(), peer.tcpPort()));
        KelbInterface *kelb = testsession::kelbOf(rig.session.get());
        BoardCodeView *view = rig.load(
            QStringLiteral("import QtQuick\nItem { Timer { interval: 50; running: true; repeat: true; onTriggered:"
                           " KelbIf.emitStatusMessage('cfg ' + KelbIf.mcConfig().getParamDouble('l_current_max') + ' '"
                           " + KelbIf.appConfig().getParamInt('controller_id'), true) } }"));
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->loaded(), waitMs(10000));
        QSignalSpy mc(kelb->mcConfig(), &ConfigParams::updated);
        QSignalSpy app(kelb->appConfig(), &ConfigParams::updated);
        kelb->commands()->getMcconf();
        kelb->commands()->getAppConf();
        QTRY_VERIFY_WITH_TIMEOUT(!mc.isEmpty() && !app.isEmpty(), waitMs(10000));
        const QString expected = QStringLiteral("cfg %1 %2")
                                     .arg(kelb->mcConfig()->getParamDouble(QStringLiteral("l_current_max")))
                                     .arg(kelb->appConfig()->getParamInt(QStringLiteral("controller_id")));
        QVERIFY(kelb->mcConfig()->getParamDouble(QStringLiteral("l_current_max")) > 0);
        QTRY_VERIFY2_WITH_TIMEOUT(rig.said(expected),
                                  qPrintable(expected + u' ' + rig.statuses.value(rig.statuses.size() - 1)),
                                  waitMs(5000));
        delete view;
    }
};

TestBoardCodeProcess *TestBoardCodeProcess::sSelf = nullptr;

// The first descriptor above standard error, held for startsFromNothing to
// leak there: whatever the suite opens later takes a higher one.
void keepThree()
{
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0 && null != 3) {
        ::dup3(null, 3, O_CLOEXEC);
        ::close(null);
    }
}

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--boardCodeWorker") == 0) {
        if (qgetenv("FW_TEST_FAKE_BOARD_WORKER") == "nolandlock") {
            workerWithoutLandlock(argv);
        }
        return fakeWorker(QByteArray(argv[2]).toInt(), qgetenv("FW_TEST_FAKE_BOARD_WORKER"));
    }
    keepThree();
    qputenv("QT_QUICK_BACKEND", "software");
    // The suite links the widgets, so Qt's test helpers take the application
    // object for a QApplication: it has to be one.
    QApplication app(argc, argv);
    TestBoardCodeProcess test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_boardcodeprocess.moc"
