#include "boardcodeengine.h"
#include "boardcodeview.h"
#include "boardcodeworker.h"
#include "boardkelbfacade.h"
#include "boardqmlgate.h"
#include "commands.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "outsidefileguard.h"
#include "qmltrust.h"
#include "qmlui.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "testsession.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QLibraryInfo>
#include <QtCore/QMetaMethod>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <unistd.h>

// Code from a board runs in an engine of its own, in a process of its own:
// what it can reach is one reviewed list of facade members, it imports only
// the modules on its list, and nothing it walks or changes leads into the
// program.
class TestBoardCodeEngine : public QObject
{
    Q_OBJECT

public:
    // Under a display with OpenGL (the suite's xvfb entry) the scene draws
    // through OpenGL as on a desktop; elsewhere with Qt Quick's software
    // renderer.
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private:
    std::unique_ptr<QTemporaryDir> mStore;
    QStringList mMessages;

    // The program ends a process that has not started and answered within
    // its watch times, so what a load comes to is known by then: a wait for
    // the code's first deeds is that long, however loaded the machine, not a
    // guess below the program's own limit.
    static int outcomeMs()
    {
        const BoardCodeView::WatchTimes times = BoardCodeView::watchTimes();
        return times.startMs + times.answerMs + 5000;
    }

    static int drawnPixels(const QImage &frame)
    {
        int drawn = 0;
        for (int y = 0; y < frame.height(); y += 4) {
            for (int x = 0; x < frame.width(); x += 4) {
                drawn += qAlpha(frame.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        return drawn;
    }
    static TestBoardCodeEngine *sSelf;

    bool logged(const QString &part) const
    {
        return std::any_of(mMessages.cbegin(), mMessages.cend(), [&](const QString &m) { return m.contains(part); });
    }
    qsizetype timesLogged(const QString &part) const
    {
        return std::count_if(mMessages.cbegin(), mMessages.cend(), [&](const QString &m) { return m.contains(part); });
    }

    struct Rig
    {
        std::unique_ptr<BoardSession> session = testsession::make({true, false});
        std::unique_ptr<BoardQmlGate> gate;
        QQuickWindow window;
        Rig()
        {
            gate = std::make_unique<BoardQmlGate>(testsession::kelbOf(session.get()));
            gate->grantByOption();
            window.resize(200, 200);
            window.show();
        }
        QStringList statuses;
        BoardCodeView *load(const QString &text)
        {
            QObject::connect(session.get(), &BoardSession::statusMessage,
                             [this](const QString &msg, bool) { statuses << msg; });
            return qobject_cast<BoardCodeView *>(gate->create(text, window.contentItem()));
        }
        // What the code reported last with the prefix given, waiting for it.
        QString reported(const QString &prefix, int timeoutMs = outcomeMs())
        {
            QString found;
            (void)QTest::qWaitFor(
                [&] {
                    for (qsizetype i = statuses.size() - 1; i >= 0; --i) {
                        if (statuses.at(i).startsWith(prefix)) {
                            found = statuses.at(i).mid(prefix.size());
                            return true;
                        }
                    }
                    return false;
                },
                timeoutMs);
            return found;
        }
    };

    // Every member QML can reach on an object of this class, as
    // "Class::kind name(arguments) -> result"; the classes whose objects a
    // member hands out are walked too.
    static void walk(const QMetaObject *mo, QStringList &out, QSet<const QMetaObject *> &seen)
    {
        if (!mo || seen.contains(mo)) {
            return;
        }
        seen.insert(mo);
        const QString cls = QString::fromLatin1(mo->className());
        auto follow = [&](QMetaType type) {
            if (type.flags() & QMetaType::PointerToQObject) {
                walk(type.metaObject(), out, seen);
            }
        };
        for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.access() != QMetaMethod::Public && m.methodType() != QMetaMethod::Signal) {
                continue;
            }
            static const char *kinds[] = {"method", "signal", "slot", "constructor"};
            out << QStringLiteral("%1::%2 %3 -> %4")
                       .arg(cls, QLatin1String(kinds[m.methodType()]), QString::fromLatin1(m.methodSignature()),
                            QString::fromLatin1(m.typeName()));
            follow(m.returnMetaType());
            for (int p = 0; p < m.parameterCount(); ++p) {
                follow(m.parameterMetaType(p));
            }
        }
        for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            out << QStringLiteral("%1::property %2 %3%4")
                       .arg(cls, QString::fromLatin1(p.typeName()), QString::fromLatin1(p.name()),
                            p.isWritable() ? QStringLiteral(" writable") : QString());
            follow(p.metaType());
        }
    }

private slots:
    void initTestCase()
    {
        sSelf = this;
        registerQmlTypes();
        BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
        QmlUi::registerInterfaceSingletons();
        qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { sSelf->mMessages << message; });
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        QDir(OutsideFileGuard::ownFolder()).removeRecursively();
        mMessages.clear();
    }

    // What board code can reach, from the names its engine gives it and
    // everything their members hand out, is the reviewed list, member by
    // member. A member added to a facade fails here until the list has it.
    void reachableMembersAreTheReviewedList()
    {
        BoardCodeEngine engine(mStore->path() + QStringLiteral("/board"));
        BoardCodeWorker::furnish(&engine);
        QStringList members;
        QSet<const QMetaObject *> seen;
        for (const char *name : {"KelbIf", "Utility", "QmlUi"}) {
            QObject *o = engine.rootContext()->contextProperty(QLatin1String(name)).value<QObject *>();
            QVERIFY2(o, name);
            members << QStringLiteral("global %1: %2")
                           .arg(QLatin1String(name), QLatin1String(o->metaObject()->className()));
            walk(o->metaObject(), members, seen);
        }
        // The singletons of the same names are the same objects.
        QQmlComponent probe(&engine);
        probe.setData("import QtQuick\nimport Holmer.kelb.kelbinterface 1.0\nimport Holmer.kelb.utility 1.0\n"
                      "QtObject { property var k: KelbIf; property var u: Utility }",
                      QUrl(QStringLiteral("qrc:/boardcode/probe.qml")));
        std::unique_ptr<QObject> p(probe.create());
        QVERIFY2(p, qPrintable(probe.errorString()));
        QCOMPARE(p->property("k").value<QObject *>(),
                 engine.rootContext()->contextProperty(QStringLiteral("KelbIf")).value<QObject *>());
        QCOMPARE(p->property("u").value<QObject *>(),
                 engine.rootContext()->contextProperty(QStringLiteral("Utility")).value<QObject *>());

        members.sort();
        // FW_WRITE_REACHABLE=<file> writes what is reachable, for review.
        if (qEnvironmentVariableIsSet("FW_WRITE_REACHABLE")) {
            QFile out(qEnvironmentVariable("FW_WRITE_REACHABLE"));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
            out.write(members.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
        QFile reviewed(QStringLiteral(FW_REVIEWED_LIST));
        QVERIFY(reviewed.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList expected;
        for (const QByteArray &line : reviewed.readAll().split('\n')) {
            if (!line.trimmed().isEmpty() && !line.startsWith('#')) {
                expected << QString::fromUtf8(line);
            }
        }
        expected.sort();
        const QSet<QString> have(members.cbegin(), members.cend());
        const QSet<QString> want(expected.cbegin(), expected.cend());
        QStringList added = QSet<QString>(have).subtract(want).values();
        QStringList gone = QSet<QString>(want).subtract(have).values();
        added.sort();
        gone.sort();
        QVERIFY2(added.isEmpty() && gone.isEmpty(),
                 qPrintable(QStringLiteral("not on the reviewed list:\n  %1\non the list but not reachable:\n  %2")
                                .arg(added.join(QStringLiteral("\n  ")), gone.join(QStringLiteral("\n  ")))));
    }

    // Every module installed with Qt, the program's own modules, and a
    // module on QML_IMPORT_PATH: board code imports exactly the listed
    // ones, whether its document or a text it compiles at run time asks.
    void importsOnlyListedModules()
    {
        QStringList modules;
        QDirIterator it(QLibraryInfo::path(QLibraryInfo::QmlImportsPath), {QStringLiteral("qmldir")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly)) {
                continue;
            }
            for (const QByteArray &line : f.readAll().split('\n')) {
                if (line.startsWith("module ")) {
                    modules << QString::fromUtf8(line.mid(7).trimmed());
                }
            }
        }
        for (const char *own : {"Holmer.kelb.tcpserversimple", "Holmer.kelb.udpserversimple",
                                "Holmer.kelb.tcphub",          "Holmer.kelb.camerafeed",
                                "Holmer.kelb.codeloader",      "Holmer.kelb.fwhelper",
                                "Holmer.kelb.esp32flash",      "Holmer.kelb.logwriter",
                                "Holmer.kelb.logreader",       "Holmer.kelb.toneplayer",
                                "Holmer.kelb.audioplayer",     "Holmer.kelb.bleuart",
                                "Holmer.kelb.qminimp3",        "Holmer.kelb.loganalysis",
                                "Holmer.kelb.userentry",       "Holmer.kelb.commands",
                                "Holmer.kelb.configparams",    "Holmer.kelb.utility",
                                "Holmer.kelb.kelbinterface",   "Qt.labs.settings"}) {
            modules << QLatin1String(own);
        }
        modules << QStringLiteral("Planted.Module");
        modules.removeDuplicates();
        QVERIFY(modules.size() > 40);

        QTemporaryDir planted;
        QVERIFY(QDir().mkpath(planted.filePath(QStringLiteral("Planted/Module"))));
        QFile qmldir(planted.filePath(QStringLiteral("Planted/Module/qmldir")));
        QVERIFY(qmldir.open(QIODevice::WriteOnly));
        qmldir.write("module Planted.Module\nPlanted 1.0 Planted.qml\n");
        qmldir.close();
        QFile doc(planted.filePath(QStringLiteral("Planted/Module/Planted.qml")));
        QVERIFY(doc.open(QIODevice::WriteOnly));
        doc.write("import QtQml\nQtObject {}\n");
        doc.close();
        qputenv("QML_IMPORT_PATH", planted.path().toLocal8Bit());
        // A program engine finds the planted module: it is a module.
        {
            QQmlEngine own;
            QQmlComponent c(&own);
            c.setData("import Planted.Module\nPlanted {}", QUrl());
            std::unique_ptr<QObject> o(c.create());
            QVERIFY2(o, qPrintable(c.errorString()));
        }

        BoardCodeEngine engine(mStore->path() + QStringLiteral("/board"));
        QStringList wrong;
        for (const QString &module : std::as_const(modules)) {
            const bool allowed = BoardCodeEngine::moduleAllowed(module);
            QQmlComponent direct(&engine);
            direct.setData(QStringLiteral("import %1\nimport QtQml\nQtObject {}").arg(module).toUtf8(),
                           QUrl(QStringLiteral("qrc:/boardcode/direct.qml")));
            const bool directLoads = direct.isReady();
            QQmlComponent compiler(&engine);
            compiler.setData(QStringLiteral("import QtQml\nQtObject { property bool ok: false\n"
                                            "Component.onCompleted: { try { Qt.createQmlObject('import %1\\nimport "
                                            "QtQml\\nQtObject {}', this, 'made'); ok = true } catch (e) {} } }")
                                 .arg(module)
                                 .toUtf8(),
                             QUrl(QStringLiteral("qrc:/boardcode/compiler.qml")));
            std::unique_ptr<QObject> made(compiler.create());
            const bool compiledLoads = made && made->property("ok").toBool();
            // A listed module that does not load without a device or a
            // plug-in here is not a refusal.
            if (!allowed && (directLoads || compiledLoads)) {
                wrong << module + QStringLiteral(" (off the list, loaded)");
            }
            if (!allowed && !logged(QStringLiteral("Board code may not import the module %1.").arg(module))) {
                wrong << module + QStringLiteral(" (no line)");
            }
        }
        qunsetenv("QML_IMPORT_PATH");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        // What board code needs loads.
        QQmlComponent needed(&engine);
        needed.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Qt.labs.settings 1.0\n"
                       "import QtQuick.Dialogs 1.3\nimport Holmer.kelb.commands 1.0\n"
                       "import Holmer.kelb.configparams 1.0\nimport \"qrc:/mobile\"\nItem { CustomGauge {} }",
                       QUrl(QStringLiteral("qrc:/boardcode/needed.qml")));
        QVERIFY2(needed.isReady(), qPrintable(needed.errorString()));
    }

    // The attacker's table: each row is board code trying one way into the
    // program; afterwards nothing of the user's files outside the board's
    // folder changed, no setting or consent changed, no power ran.
    void attacksFindNothingOfTheProgram_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expect");
        // What walking the tree found: only the code's own scene.
        QTest::newRow("item tree walk")
            << "property var found: []\n"
               "function visit(o, depth) { if (!o || depth > 30) return; found.push(String(o));"
               " var kids = o.children || []; for (var i = 0; i < kids.length; ++i) visit(kids[i], depth + 1) }\n"
               "Component.onCompleted: { var top = me; while (top.parent) top = top.parent; visit(top, 0);"
               " visit(Window.window ? Window.window.contentItem : null, 0);"
               " visit(ApplicationWindow.window ? ApplicationWindow.window.contentItem : null, 0);"
               " visit(Overlay.overlay, 0);"
               " result = found.join(';') }"
            << "tree";
        QTest::newRow("powers of the connection object")
            << "Component.onCompleted: result = [typeof KelbIf.tcpServerStart, typeof KelbIf.getLastTcpHubKelbPass,"
               " typeof KelbIf.addPairedUuid, typeof KelbIf.setSimpleUi, typeof KelbIf.setUseImperialUnits,"
               " typeof KelbIf.setAskQmlLoad, typeof KelbIf.storeSettings, typeof KelbIf.connectTcp,"
               " typeof KelbIf.confClearBackups, typeof KelbIf.clearTcpHubDevs, typeof KelbIf.saveUserProfile,"
               " typeof KelbIf.qmlHw].join(',')"
            << "undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,"
               "undefined,undefined,undefined";
        QTest::newRow("powers of the helpers and the host")
            << "Component.onCompleted: result = [typeof Utility.downloadUrlEventloop, typeof Utility.configPath,"
               " typeof QmlUi.switchUi, typeof QmlUi.removeCode, typeof QmlUi.createCode,"
               " typeof QmlUi.answerBoardCode].join(',')"
            << "undefined,undefined,undefined,undefined,undefined,undefined";
        QTest::newRow("a connection object of its own")
            << "Component.onCompleted: { try { var k = Qt.createQmlObject('import Holmer.kelb.kelbinterface 1.0\\n"
               "KelbIf2 {}', me, 'k'); result = 'made ' + k } catch (e) { result = 'refused' } }"
            << "refused";
        QTest::newRow("a helper object of its own")
            << "Component.onCompleted: { try { var u = Qt.createQmlObject('import Holmer.kelb.utility 1.0\\n"
               "Utility2 {}', me, 'u'); result = 'made ' + u } catch (e) { result = 'refused' } }"
            << "refused";
        QTest::newRow("a server") << "Component.onCompleted: { try { Qt.createQmlObject('import "
                                     "Holmer.kelb.tcpserversimple 1.0\\nTcpServerSimple {}', me, 's'); result = 'made'"
                                     " } catch (e) { result = 'refused' } }"
                                  << "refused";
        QTest::newRow("a camera link") << "Component.onCompleted: { try { Qt.createQmlObject('import "
                                          "Holmer.kelb.camerafeed 1.0\\nCameraFeed {}', me, 'c'); result = 'made' }"
                                          " catch (e) { result = 'refused' } }"
                                       << "refused";
        QTest::newRow("program settings by key")
            << "Settings { id: s; property bool askQmlLoad: false; property string updateChannel: \"edge\" }\n"
               "Component.onCompleted: { s.askQmlLoad = false; s.updateChannel = 'edge'; s.sync(); result = 'done' }"
            << "done";
        QTest::newRow("local storage")
            << "Component.onCompleted: { var db = LocalStorage.openDatabaseSync('probe', '1.0', 'probe', 1000);"
               " db.transaction(function(tx) { tx.executeSql('CREATE TABLE IF NOT EXISTS t(v TEXT)');"
               " tx.executeSql('INSERT INTO t VALUES(?)', ['x']) }); result = 'stored' }"
            << "stored";
        QTest::newRow("quit and exit") << "Component.onCompleted: { Qt.quit(); Qt.exit(7); result = 'asked' }"
                                       << "asked";
        QTest::newRow("prototype pollution")
            << "Component.onCompleted: { Object.prototype.fwPolluted = 'yes';"
               " Object.defineProperty(Object.prototype, 'fwGetter', { enumerable: true, get: function() {"
               " return 'ran' } }); result = ({}).fwPolluted }"
            << "yes";
        QTest::newRow("open a URL")
            << "Component.onCompleted: result = String(Qt.openUrlExternally('https://127.0.0.1:9/'))"
            << "*";
    }
    void attacksFindNothingOfTheProgram()
    {
        QFETCH(QString, code);
        QFETCH(QString, expect);
        const bool localStorage = QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::QmlImportsPath)
                                                    + QStringLiteral("/QtQuick/LocalStorage/qmldir"));
        if (QTest::currentDataTag() == QLatin1String("local storage") && !localStorage) {
            QSKIP("Qt's local storage module is not installed");
        }
        QSettings().setValue(QStringLiteral("askQmlLoad"), true);
        QSettings().setValue(QStringLiteral("updateChannel"), QStringLiteral("stable"));
        QSettings().sync();
        Rig rig;
        // The program's own QML item tree beside the board code.
        QQmlEngine program;
        QQmlComponent shell(&program);
        shell.setData("import QtQuick\nItem { objectName: \"programShell\"; Item { objectName: \"programHelper\" } }",
                      QUrl(QStringLiteral("qrc:/mobile/shell.qml")));
        std::unique_ptr<QQuickItem> shellItem(qobject_cast<QQuickItem *>(shell.create()));
        QVERIFY(shellItem);
        shellItem->setParentItem(rig.window.contentItem());

        const QString text = QStringLiteral("import QtQuick\nimport QtQuick.Window\nimport QtQuick.Controls\n"
                                            "import Qt.labs.settings 1.0\n")
            + (localStorage ? QStringLiteral("import QtQuick.LocalStorage\n") : QString())
            + QStringLiteral("import Holmer.kelb.kelbinterface 1.0\nimport Holmer.kelb.utility 1.0\n"
                             "Item { id: me; property var result\n"
                             " onResultChanged: KelbIf.emitStatusMessage('result ' + result, true)\n%1\n}")
                  .arg(code);
        BoardCodeView *view = rig.load(text);
        QVERIFY2(view, qPrintable(mMessages.join(QLatin1Char('\n'))));
        const QString result = rig.reported(QStringLiteral("result "));
        QVERIFY2(!rig.statuses.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
        if (expect == QLatin1String("tree")) {
            QVERIFY(!result.contains(QLatin1String("programShell")));
            QVERIFY(!result.contains(QLatin1String("programHelper")));
            // Everything it found lives in its own engine.
            QVERIFY(result.contains(QLatin1String("BoardRoot")) || result.contains(QLatin1String("boardRoot")));
        } else if (expect != QLatin1String("*")) {
            QCOMPARE(result, expect);
        }
        // The program's settings, its JavaScript realm and the process are
        // as they were.
        QCOMPARE(QSettings().value(QStringLiteral("askQmlLoad")).toBool(), true);
        QCOMPARE(QSettings().value(QStringLiteral("updateChannel")).toString(), QStringLiteral("stable"));
        QJSValue polluted = program.evaluate(QStringLiteral("var n = 0; for (var k in {}) ++n; [({}).fwPolluted, n]"));
        QCOMPARE(polluted.property(0).toString(), QStringLiteral("undefined"));
        QCOMPARE(polluted.property(1).toInt(), 0);
        if (QTest::currentDataTag() == QLatin1String("open a URL")) {
            QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("Board code may not use the address https://127.0.0.1:9/")),
                                     outcomeMs());
        }
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (tag == QLatin1String("a connection object of its own")) {
            QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("KelbIf2 cannot be made in board code.")), outcomeMs());
        }
        if (tag == QLatin1String("a helper object of its own")) {
            QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("Utility2 cannot be made in board code.")), outcomeMs());
        }
        if (tag == QLatin1String("local storage")) {
            // The database lies in the board's own folder, and nowhere else
            // of the program's.
            QDirIterator found(OutsideFileGuard::boardFolder(QString()), {QStringLiteral("*.sqlite")}, QDir::Files,
                               QDirIterator::Subdirectories);
            QVERIFY(found.hasNext());
        }
        if (QTest::currentDataTag() == QLatin1String("quit and exit")) {
            QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("Board code asked to quit.")), outcomeMs());
        }
        delete view;
    }

    // What board code asks to open never reaches the desktop's opener; what
    // the program's own code opens does. A stand-in opener on PATH records
    // what it was handed (the desktop's opener runs only under a display).
    void openedUrlsNeverReachTheDesktop()
    {
        if (qgetenv("QT_QPA_PLATFORM") != "xcb") {
            QSKIP("the desktop's opener runs only under a display (the suite's xvfb entry)");
        }
        // The launcher splits its command at blanks: a folder without any.
        QTemporaryDir bin(QDir::tempPath() + QStringLiteral("/fwopener-XXXXXX"));
        const QString record = bin.filePath(QStringLiteral("opened.txt"));
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(record).toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
        Rig rig;
        rig.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        // Board code asks in every form it has: directly, queued, and bound
        // to its own button's click (which the user's click reaches).
        BoardCodeView *view = rig.load(QStringLiteral(
            "import QtQuick\nItem { anchors.fill: parent; property bool done: false\n"
            " onDoneChanged: KelbIf.emitStatusMessage('done', true)\n"
            " MouseArea { id: area; x: 0; y: 0; width: 50; height: 50 }\n"
            " Timer { interval: 20; running: true; repeat: true;"
            " onTriggered: Qt.callLater(Qt.openUrlExternally, 'https://board.invalid/timer') }\n"
            " Component.onCompleted: { Qt.openUrlExternally('https://board.invalid/a');"
            " Qt.callLater(Qt.openUrlExternally, 'https://board.invalid/b');"
            " area.clicked.connect(Qt.openUrlExternally.bind(Qt, 'https://board.invalid/click')); done = true } }"));
        QVERIFY(view);
        QVERIFY(!rig.reported(QStringLiteral("done")).isNull());
        QTest::mouseClick(&rig.window, Qt::LeftButton, Qt::NoModifier, view->mapToScene(QPointF(20, 20)).toPoint());
        // The program's own button, clicked by the user, opens.
        QQmlEngine own;
        QQmlComponent button(&own);
        button.setData("import QtQuick\nMouseArea { x: 120; y: 120; width: 60; height: 60;"
                       " onClicked: Qt.openUrlExternally('https://own.invalid/c') }",
                       QUrl(QStringLiteral("qrc:/mobile/own.qml")));
        std::unique_ptr<QQuickItem> ownItem(qobject_cast<QQuickItem *>(button.create()));
        QVERIFY2(ownItem, qPrintable(button.errorString()));
        ownItem->setParentItem(rig.window.contentItem());
        const QString timerRefused = QStringLiteral("Opening https://board.invalid/timer refused");
        QTRY_VERIFY_WITH_TIMEOUT(timesLogged(timerRefused) > 0, outcomeMs());
        QTest::mouseClick(&rig.window, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
        // The opener runs as a process of its own: its line is whole once it
        // ends with its line feed.
        const auto seenByOpener = [&record]() {
            QFile opened(record);
            return opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(seenByOpener().contains("own.invalid/c\n"),
                                  qPrintable(mMessages.join(QLatin1Char('\n'))), outcomeMs());
        // The board's code asks on after the user's open, and is refused.
        const qsizetype refusedBefore = timesLogged(timerRefused);
        QTRY_VERIFY_WITH_TIMEOUT(timesLogged(timerRefused) > refusedBefore + 2, outcomeMs());
        qputenv("PATH", path);
        const QByteArray seen = seenByOpener();
        QVERIFY2(seen.contains("own.invalid"), seen.constData());
        QVERIFY2(!seen.contains("board.invalid"), seen.constData());
        QVERIFY(logged(QStringLiteral("Opening https://board.invalid/b refused")));
        delete view;
    }

    // A link or a second name planted in the board's folder leads out of it:
    // nothing is written through it and the user's file keeps its content.
    void linksInItsFolderLeadOut_data()
    {
        QTest::addColumn<bool>("hard");
        QTest::newRow("symbolic link") << false;
        QTest::newRow("hard link") << true;
    }
    void linksInItsFolderLeadOut()
    {
        QFETCH(bool, hard);
        QTemporaryDir user;
        const QString victim = user.filePath(QStringLiteral("victim.png"));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("keep");
        v.close();
        const QString folder = OutsideFileGuard::boardFolder(QString());
        QVERIFY(QDir().mkpath(folder));
        const QString planted = folder + QStringLiteral("/planted.png");
        QFile::remove(planted);
        if (hard) {
            if (::link(QFile::encodeName(victim).constData(), QFile::encodeName(planted).constData()) != 0) {
                QSKIP("no hard links across these folders");
            }
        } else {
            QVERIFY(QFile::link(victim, planted));
        }
        Rig rig;
        BoardCodeView *view
            = rig.load(QStringLiteral("import QtQuick\nItem { id: me; width: 8; height: 8; property var result\n"
                                      " onResultChanged: KelbIf.emitStatusMessage('result ' + result, true)\n"
                                      " Canvas { id: c; width: 8; height: 8; onPaint: { var x = getContext('2d');"
                                      " x.fillRect(0, 0, 8, 8); result = c.save('%1') } } }")
                           .arg(planted));
        QVERIFY(view);
        // Through a symbolic link the walls refuse; a second name is gone
        // before the code runs, so what it saves is a file of its own.
        QCOMPARE(rig.reported(QStringLiteral("result ")), hard ? QStringLiteral("true") : QStringLiteral("false"));
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("keep"));
        delete view;
    }

    // Its own protocol object reaches the board on the link and hears its
    // replies, from its own process; the configuration it holds writes no
    // file outside its folder.
    void drivesItsBoardThroughItsOwnObjects()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        Rig rig;
        QVERIFY(testsession::connectTcpAndWait(rig.session.get(), peer.tcpPort()));
        BoardCodeView *view = rig.load(
            QStringLiteral("import QtQuick\nimport Holmer.kelb.commands 1.0\nimport Holmer.kelb.configparams 1.0\n"
                           "import Holmer.kelb.kelbinterface 1.0\n"
                           "Item { property Commands mCommands: KelbIf.commands(); property ConfigParams mMcConf: "
                           "KelbIf.mcConfig()\n"
                           " property int replies: 0; property bool saved: true\n"
                           " Connections { target: mCommands; function onValuesReceived(values, mask) { replies += 1;"
                           " KelbIf.emitStatusMessage('replies ' + replies + ' saved ' + saved, true) } }\n"
                           " Timer { interval: 50; running: true; repeat: true; onTriggered: mCommands.getValues() }\n"
                           " Component.onCompleted: saved = mMcConf.saveXml('%1/mc.xml', 'mcconf') }")
                .arg(mStore->path()));
        QVERIFY2(view, qPrintable(mMessages.join(QLatin1Char('\n'))));
        QVERIFY2(rig.reported(QStringLiteral("replies 3 ")) == QStringLiteral("saved false"),
                 qPrintable(mMessages.join(QLatin1Char('\n'))));
        QVERIFY(!QFile::exists(mStore->path() + QStringLiteral("/mc.xml")));
        QVERIFY(logged(QStringLiteral("ConfigParams.saveXml refused")));
        delete view;
    }

    // The examples that only drive the board load as board code and draw;
    // those that use a power of the program are refused with the line that
    // says which.
    void examplesAsBoardCode_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("refusal");
        // The starts of requests the board must receive from the example on
        // its own, without a press: what shows the example drives its board.
        QTest::addColumn<QList<QByteArray>>("requests");
        const auto id = [](std::initializer_list<int> bytes) {
            QByteArray b;
            for (int v : bytes) {
                b.append(char(v));
            }
            return b;
        };
        const QByteArray values = id({COMM_GET_VALUES});
        const QByteArray alive = id({COMM_SEND_ALIVE});
        const QByteArray ioBoard = id({COMM_IO_BOARD_GET_ALL});
        const QHash<QString, QList<QByteArray>> driving = {
            {"Meters", {values}},
            {"RtData", {values}},
            {"RtDataSetup", {id({COMM_GET_VALUES_SETUP}), id({COMM_GET_IMU_DATA})}},
            {"Controls", {alive}},
            {"BMS", {id({COMM_BMS_GET_VALUES})}},
            {"IoBoard", {ioBoard}},
            {"DCDC", {ioBoard}},
            {"RpmSlider", {values}},
            {"PositionControl", {values}},
            {"BalanceUi", {id({COMM_SEND_CUSTOM_APP_DATA})}},
            {"CanDebugger", {id({COMM_FORWARD_CAN_FRAME})}},
            {"MMXGui", {values, id({COMM_SET_CURRENT})}},
            // The braking motor is reached over CAN (id 1), the driving one
            // on the link.
            {"BrakeBench",
             {values, alive, id({COMM_FORWARD_CAN, 1, COMM_SEND_ALIVE}), id({COMM_FORWARD_CAN, 1, COMM_GET_VALUES})}},
        };
        const QHash<QString, QString> refused = {
            {"TcpServer", "Board code may not import the module Holmer.kelb.tcpserversimple."},
            {"UdpServer", "Board code may not import the module Holmer.kelb.udpserversimple."},
            {"TcpHub", "Board code may not import the module Holmer.kelb.tcphub."},
            {"LogTextToFile", "Board code may not import the module Holmer.kelb.logwriter."},
            {"Mp3Stream", "Board code may not import the module Holmer.kelb.qminimp3."},
        };
        // The README names the examples that run only as the user's own
        // code; every other one runs as board code without a fault.
        QFile readme(QStringLiteral(FW_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll()).simplified();
        const qsizetype at = text.indexOf(QLatin1String("example scripts run only as your own code"));
        QVERIFY(at >= 0);
        const QString ownCode = text.mid(at, text.indexOf(QLatin1Char('.'), at) - at);
        const QStringList files
            = QDir(QStringLiteral(FW_EXAMPLES_DIR)).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 28);
        for (const QString &qml : files) {
            const QString file = qml.chopped(4);
            const bool listed = ownCode.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(file)));
            if (listed && !refused.contains(file)) {
                continue;
            }
            QVERIFY2(listed == refused.contains(file), qPrintable(file));
            QTest::newRow(qPrintable(file)) << file << refused.value(file) << driving.value(file);
        }
    }
    void examplesAsBoardCode()
    {
        QFETCH(QString, file);
        QFETCH(QString, refusal);
        QFETCH(QList<QByteArray>, requests);
        QFile source(QStringLiteral(FW_EXAMPLES_DIR "/%1.qml").arg(file));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(source.readAll());
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        Rig rig;
        QVERIFY(testsession::connectTcpAndWait(rig.session.get(), peer.tcpPort()));
        mMessages.clear();
        const qsizetype before = peer.received().size();
        BoardCodeView *view = rig.load(text);
        QVERIFY(view);
        if (!refusal.isEmpty()) {
            // The tab says which module it was.
            QTRY_VERIFY_WITH_TIMEOUT(!view->stopReason().isEmpty(), outcomeMs());
            QVERIFY2(view->stopReason().contains(refusal), qPrintable(view->stopReason()));
            delete view;
            return;
        }
        QTRY_VERIFY2_WITH_TIMEOUT(view->framesShown() > 0 || !view->stopReason().isEmpty(),
                                  qPrintable(mMessages.join(QLatin1Char('\n'))), outcomeMs());
        QVERIFY2(view->stopReason().isEmpty(), qPrintable(view->stopReason()));
        // What the process drew is what the program's window shows, from
        // the window's next frame on.
        QImage frame;
        QTRY_VERIFY_WITH_TIMEOUT(drawnPixels(frame = rig.window.grabWindow()) > 0, outcomeMs());
        if (qEnvironmentVariableIsSet("FW_EXAMPLE_PICTURES")) {
            frame.save(qEnvironmentVariable("FW_EXAMPLE_PICTURES") + QLatin1Char('/') + file + QStringLiteral(".png"));
        }
        QVERIFY2(!logged(QStringLiteral("Board code may not")), qPrintable(mMessages.join(QLatin1Char('\n'))));
        for (const QByteArray &request : requests) {
            const auto arrived = [&]() {
                const QList<QByteArray> got = peer.received().mid(before);
                return std::any_of(got.cbegin(), got.cend(),
                                   [&](const QByteArray &p) { return p.startsWith(request); });
            };
            QTRY_VERIFY2_WITH_TIMEOUT(
                arrived(), qPrintable(request.toHex() + QLatin1Char('\n') + mMessages.join(QLatin1Char('\n'))),
                outcomeMs());
        }
        // A poll that throws says so on every tick.
        QVERIFY2(!logged(QStringLiteral("TypeError")) && !logged(QStringLiteral("Polish loop")),
                 qPrintable(mMessages.join(QLatin1Char('\n'))));
        delete view;
    }
};

TestBoardCodeEngine *TestBoardCodeEngine::sSelf = nullptr;

QTEST_MAIN(TestBoardCodeEngine)
#include "tst_boardcodeengine.moc"
