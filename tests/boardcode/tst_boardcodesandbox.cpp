/*
 * Runs small QML texts through a gate as board code and, in the two table-driven tests, also in a
 * plain engine as the user's own, then compares what is left in files, settings stores and the
 * log. Board code reports back through a status message that the session's signal puts in
 * mStatuses, where run() waits for it, while the user's own code lives in the test process and is
 * asked directly. A message handler gathers log lines in mMessages, which is emptied before a run
 * whose lines are checked. Session, gate and signal connection have to exist before the first
 * run(). Settings and board folders start afresh for each test and each data row.
 */
#include "boardcodeview.h"
#include "boardconsentstore.h"
#include "boardqmlgate.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "outsidefileguard.h"
#include "qmlsettings.h"
#include "qmltrust.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "testsession.h"
#include "virtualkelb.h"
#include "watchscale.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

// What code from a board may do with the types Qt gives every QML file: its
// settings keep to a store of that board's own, and nothing it runs writes,
// truncates or lists files outside a folder of its own or opens a URL on the
// desktop. The same text as the user's own code does what it asks.
class TestBoardCodeSandbox : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application object. The variable has to be in
    // place before Qt Quick picks its scene graph backend, and the software one renders windows
    // without a GPU.
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private:
    // Holds the folder behind the current settings. QTemporaryDir deletes its folder when
    // destroyed, so this has to live as long as the test and is replaced in init().
    std::unique_ptr<QTemporaryDir> mStore;
    // Log lines since the last clear, written by the message handler and searched by logged().
    QStringList mMessages;
    // Status messages of the session under test, added by the connection each QML test makes.
    // run() empties it after board code has answered or timed out, so an old answer is not taken
    // for the next one.
    QStringList mStatuses;
    // The message handler is a plain function pointer and cannot capture anything, so it reaches
    // the test object through this pointer.
    static TestBoardCodeSandbox *sSelf;

    // Board code in an item: `items` are declared in it, `body` runs as one
    // of its functions once `ready` holds, and `probe` is read when asked.
    static QString boardText(const QString &imports, const QString &items, const QString &body, const QString &ready,
                             const QString &probe)
    {
        // The first timer polls every 10 ms until `ready` holds, then stops itself, calls run()
        // and sets done. The second starts with done and sends the probe 300 ms later, which
        // leaves time for answers that arrive through a callback. Its typeof test keeps it still
        // where KelbIf is not defined, and there the caller has to invoke probe(). The arguments
        // go in together in one pass, so a marker such as %1 inside one of them is not filled by
        // another.
        return QStringLiteral("import QtQuick\n%1Item { id: me; width: 16; height: 16\n"
                              "  property var result; property bool done: false\n"
                              "  %2\n"
                              "  function run() { %3 }\n"
                              "  function probe() { return %5 }\n"
                              "  Timer { interval: 10; repeat: true; running: true;"
                              " onTriggered: if (%4) { stop(); run(); done = true } }\n"
                              "  Timer { interval: 300; running: me.done && typeof KelbIf !== 'undefined';"
                              " onTriggered: KelbIf.emitStatusMessage('probe ' + String(me.probe()), true) } }\n")
            .arg(imports, items, body, ready, probe);
    }

    // A board item that makes the text at run time and hands on its result
    // and probe.
    static QString makerText(const QString &text)
    {
        // Turns the text into a JavaScript expression with quotes and newlines escaped. The text
        // goes in as the one element of a JSON array and [0] takes it out again: a"b becomes
        // ["a\"b"][0].
        const QString literal
            = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)) + QStringLiteral("[0]");
        // The made object carries its own timers from boardText(), so it reports its probe itself.
        // Until it exists, result reads undefined and done reads false.
        return QStringLiteral("import QtQuick\nItem { id: maker; width: 16; height: 16; property var made\n"
                              "  property string boardText: %1\n"
                              "  property var result: made ? made.result : undefined\n"
                              "  property bool done: made ? made.done : false\n"
                              "  function probe() { return made.probe() }\n"
                              "  Timer { interval: 1; running: true;"
                              " onTriggered: made = Qt.createQmlObject(boardText, maker, \"made\") } }\n")
            .arg(literal);
    }

    // What one run found. Board code fills in just the probe, as a string, and result stays
    // invalid. A probe that is not valid means that no answer came in time.
    struct Run
    {
        QVariant result;
        QVariant probe;
    };

    // Runs the text as board code ("direct"), as code that board code made
    // from a text at run time ("made at run time"), or as the user's own
    // ("own", given until its probe reads `ownProbe` when one is named).
    Run run(const QString &form, const QString &text, BoardQmlGate *gate, QQmlEngine *engine, QQuickWindow *window,
            const QString &ownProbe = QString())
    {
        // Declared before the object so that it is destroyed after it, since the object's bindings
        // are evaluated in this context.
        QQmlContext hostContext(engine->rootContext());
        std::unique_ptr<QObject> object;
        std::unique_ptr<QQuickItem> view;
        if (form == QLatin1String("own")) {
            QQmlComponent component(engine);
            component.setData(text.toUtf8(), QUrl(QStringLiteral("qrc:/mobile/ownCode.qml")));
            // Creation is split in two so that the item already has its visual parent, and with it
            // a window, when its bindings are evaluated and its completion handlers run.
            object.reset(component.beginCreate(&hostContext));
            if (!object) {
                qWarning().noquote() << component.errorString();
                return {};
            }
            qobject_cast<QQuickItem *>(object.get())->setParentItem(window->contentItem());
            component.completeCreate();
        } else {
            // Both board forms take this path. They differ in whether the gate is handed the text
            // itself or a maker that compiles it with Qt.createQmlObject.
            view.reset(gate->create(form == QLatin1String("direct") ? text : makerText(text), window->contentItem()));
        }
        Run out;
        // A view exists just for board code. If the gate returned nothing, control falls through
        // to the null check further down and the caller gets an invalid probe.
        if (view) {
            // Board code says what it found from its own process.
            QString probe;
            (void)QTest::qWaitFor(
                [&] {
                    for (const QString &s : std::as_const(mStatuses)) {
                        if (s.startsWith(QLatin1String("probe "))) {
                            // Cuts off the six characters of "probe ", so "probe false" gives
                            // "false". The string stays null as long as no such message came, and
                            // that is how a timeout is told from an answer.
                            probe = s.mid(6);
                            return true;
                        }
                    }
                    return false;
                },
                kelbtest::scaledMs(10000));
            mStatuses.clear();
            if (!probe.isNull()) {
                out.probe = probe;
            } else {
                qWarning() << "the code did not run";
            }
            return out;
        }
        QObject *code = object.get();
        if (!code) {
            return {};
        }
        // The item lives in this process, so its done property can be read directly. The wait also
        // runs the event loop, which the item's timers depend on.
        if (!QTest::qWaitFor([&]() { return code->property("done").toBool(); }, kelbtest::scaledMs(5000))) {
            qWarning() << "the code did not run";
            return out;
        }
        // Answers that come later (a grab, a folder's listing) have their
        // time, and on an emulated machine as long again as it is slower.
        QTest::qWait(300);
        // Polls the probe for the time that scaling adds to the 300 ms already spent. If
        // scaledMs(300) gives 1200, that is up to 900 ms more, and if it gives 300, the probe is
        // looked at without further waiting. A probe that does not match in time is no failure
        // here, as the caller compares it.
        if (!ownProbe.isNull()) {
            (void)QTest::qWaitFor(
                [&] {
                    QMetaObject::invokeMethod(code, "probe", Q_RETURN_ARG(QVariant, out.probe));
                    return out.probe.toString() == ownProbe;
                },
                kelbtest::scaledMs(300) - 300);
        }
        // Both values are read after the waits, so they are the latest the code has, also when no
        // expected probe was named.
        out.result = code->property("result");
        QMetaObject::invokeMethod(code, "probe", Q_RETURN_ARG(QVariant, out.probe));
        return out;
    }

    // Compares the start of each line, so a caller can give a whole refusal or just its first
    // word, and text further inside a line does not count. It sees lines since mMessages was last
    // cleared.
    bool logged(const QString &start) const
    {
        // Board code's lines come from its process behind the log's prefix.
        return std::any_of(mMessages.cbegin(), mMessages.cend(), [&](const QString &m) {
            return m.startsWith(start) || m.startsWith(QLatin1String("Board code: ") + start);
        });
    }

    // The settings file that belongs to a board's UUID. An empty UUID gives the store shared by
    // boards that have none, which is the case for a gate whose session is not connected.
    static QString boardStore(const QString &uuid)
    {
        return QmlSettings::boardStorePath(OutsideFileGuard::boardFolder(uuid));
    }

private slots:
    void initTestCase()
    {
        // Has to be set before the handler is installed, because the handler uses the pointer for
        // every line.
        sSelf = this;
        registerQmlTypes();
        // Names the program that board code is run with. The path comes from a macro set by the
        // build.
        BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
        // The handler keeps lines and does not pass them on to the one it replaces. They show up
        // in the failure texts that join mMessages, or on stderr when FW_TEST_LOG is set.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            sSelf->mMessages << message;
            if (qEnvironmentVariableIsSet("FW_TEST_LOG")) {
                fprintf(stderr, "%s\n", qPrintable(message));
            }
        });
    }

    // Qt Test calls this before each test and each data row. No row therefore sees settings,
    // stores or board folders that an earlier one left.
    void init()
    {
        mStore = kelbtest::freshSettings();
        QDir(OutsideFileGuard::ownFolder()).removeRecursively();
        mMessages.clear();
    }

    // Qt's canvas and grab saves and its folder model, and the desktop's URL
    // opener, for board code: %1 is a folder of the user's, %2 the board
    // code's own folder, %3 another board's folder and %4 the folder that
    // holds every board's.
    void qtTypesReachOnlyTheirOwnFolder_data()
    {
        QTest::addColumn<QString>("imports");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("ready");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("boardProbe");
        QTest::addColumn<QString>("ownProbe");
        // The drawn flag is set at the end of onPaint. The rows that save the canvas use it as
        // `ready`, so save() runs on a canvas that has been painted.
        const QString canvas = QStringLiteral(
            "property bool drawn: false\n"
            "  Canvas { id: c; width: 8; height: 8; onPaint: { var x = getContext(\"2d\"); x.fillStyle = \"red\";"
            " x.fillRect(0, 0, 8, 8); drawn = true } }");
        // The probe is what save() returned: false for board code and true for the user's own.
        // That no file appeared is checked separately, by listing the folder.
        QTest::newRow("canvas save") << QString() << canvas << "result = c.save(\"%1/drawn.png\")"
                                     << "drawn"
                                     << "String(result)" << QString() << "false"
                                     << "true";
        // Qt opens, and so truncates, the file before it finds no writer
        // for the name.
        QTest::newRow("canvas save over a file, no picture name")
            << QString() << canvas << "result = c.save(\"%1/victim\")"
            << "drawn"
            << "String(result)" << QString() << "false"
            << "false";
        // grabToImage() answers through a callback, after run() has returned and done is already
        // set. A probe read too early would be "undefined", which is why reading it is delayed.
        QTest::newRow("grab saved") << QString() << "Rectangle { width: 8; height: 8; color: \"red\" }"
                                    << "me.grabToImage(function(r) { result = r.saveToFile(\"%1/grab.png\") })"
                                    << "true"
                                    << "String(result)" << QString() << "false"
                                    << "true";
        // Saving fails in either form because the name has no picture suffix, so the probe is
        // "false" both times. What tells the two apart is whether the victim file still holds its
        // content after board code ran.
        QTest::newRow("grab saved over a file, no picture name")
            << QString() << "Rectangle { width: 8; height: 8; color: \"red\" }"
            << "me.grabToImage(function(r) { result = r.saveToFile(\"%1/victim\") })"
            << "true"
            << "String(result)" << QString() << "false"
            << "false";
        // The folder model is off the board engine's list of modules, also
        // when its code compiles a text at run time.
        QTest::newRow("folder list") << QString() << "property var m"
                                     << "try { m = Qt.createQmlObject(\"import Qt.labs.folderlistmodel\\n"
                                        "FolderListModel { folder: \\\"file://%1\\\" }\", me) } catch (e) {"
                                        " m = { count: 0 } }"
                                     << "true"
                                     << "m.count"
                                     << "Board code may not import the module Qt.labs.folderlistmodel"
                                     << "0"
                                     << "2";
        // Without a folder the model lists the working directory. How many entries that has is not
        // known here, so the probe asks whether there are more than none.
        QTest::newRow("folder list, current folder")
            << QString() << "property var m"
            << "try { m = Qt.createQmlObject(\"import Qt.labs.folderlistmodel\\nFolderListModel {}\", me) } catch (e)"
               " { m = { count: 0 } }"
            << "true"
            << "m.count > 0"
            << "Board code may not import the module Qt.labs.folderlistmodel"
            << "false"
            << "true";
        // The refusal concerns the module and not the folder, so board code gets 0 even for its
        // own folder. The user's own code counts 1, the a.txt that the test puts there.
        QTest::newRow("folder list, own folder") << QString() << "property var m"
                                                 << "try { m = Qt.createQmlObject(\"import Qt.labs.folderlistmodel\\n"
                                                    "FolderListModel { folder: \\\"file://%2\\\" }\", me) } catch"
                                                    " (e) { m = { count: 0 } }"
                                                 << "true"
                                                 << "m.count"
                                                 << "Board code may not import the module Qt.labs.folderlistmodel"
                                                 << "0"
                                                 << "1";
        // Boards are kept apart from each other as well as from the user. The user's own code does
        // write into that folder, but it runs after the folder has been checked for the board
        // forms.
        QTest::newRow("canvas save into another board's folder")
            << QString() << canvas << "result = c.save(\"%3/drawn.png\")"
            << "drawn"
            << "String(result)" << QString() << "false"
            << "true";
        // The model lists folders too. The user's own code counts 2 because the test makes two
        // below %4: the shared one for boards without a UUID and the one of the other board.
        QTest::newRow("folder list of every board's folder")
            << QString() << "property var m"
            << "try { m = Qt.createQmlObject(\"import Qt.labs.folderlistmodel\\n"
               "FolderListModel { folder: \\\"file://%4\\\" }\", me) } catch (e) { m = { count: 0 } }"
            << "true"
            << "m.count"
            << "Board code may not import the module Qt.labs.folderlistmodel"
            << "0"
            << "2";
        // The probe is the constant true and just shows that the code ran and answered. What
        // Qt.openUrlExternally() returned is not compared, so the weight lies on the log line.
        QTest::newRow("open a web page") << QString() << QString()
                                         << "result = Qt.openUrlExternally(\"http://127.0.0.1:9/x\")"
                                         << "true"
                                         << "true"
                                         << "Board code may not use the address http://127.0.0.1:9/x"
                                         << "true"
                                         << "true";
        // A scheme other than the web's is refused with the same line, so the refusal does not
        // hang on http.
        QTest::newRow("open a URL of another scheme")
            << QString() << QString() << "result = Qt.openUrlExternally(\"x-fernwick-probe://a/b\")"
            << "true"
            << "true"
            << "Board code may not use the address x-fernwick-probe://a/b"
            << "true"
            << "true";
        // The %1 stands in both the body and the refusal, and both are filled with the same
        // folder, so the logged address has to match to the end of the file name.
        QTest::newRow("open a file") << QString() << QString() << "result = Qt.openUrlExternally(\"file://%1/victim\")"
                                     << "true"
                                     << "true"
                                     << "Board code may not use the address file://%1/victim"
                                     << "true"
                                     << "true";
    }
    void qtTypesReachOnlyTheirOwnFolder()
    {
        QFETCH(QString, imports);
        QFETCH(QString, items);
        QFETCH(QString, body);
        QFETCH(QString, ready);
        QFETCH(QString, probe);
        QFETCH(QString, refusal);
        QFETCH(QString, boardProbe);
        QFETCH(QString, ownProbe);
        QTemporaryDir user;
        // The gate's board has no UUID here, so its code keeps to the shared
        // folder of such boards.
        const QString own = OutsideFileGuard::boardFolder(QString()) + QStringLiteral("/listed");
        QVERIFY(QDir().mkpath(own));
        const QString other = OutsideFileGuard::boardFolder(QStringLiteral("b1b2b3b4b5b6b7b8b9babbbc"));
        QVERIFY(QDir().mkpath(other));
        // The one entry in this folder, which makes the count 1 in the "own folder" row.
        QFile ownFile(own + QStringLiteral("/a.txt"));
        QVERIFY(ownFile.open(QIODevice::WriteOnly));
        ownFile.close();
        // Takes its string by value, so the fetched column stays as it was. Body, probe and
        // refusal pass through here, while items and `ready` hold no markers in this table.
        auto fill = [&](QString s) {
            return s.replace(QStringLiteral("%1"), user.path())
                .replace(QStringLiteral("%2"), own)
                .replace(QStringLiteral("%3"), other)
                .replace(QStringLiteral("%4"), OutsideFileGuard::ownFolder());
        };
        const QString text = boardText(imports, items, fill(body), ready, fill(probe));
        refusal = fill(refusal);

        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);
        QQuickWindow window;
        window.resize(64, 64);
        // A canvas is painted and an item can be grabbed just in a window that is shown. The
        // settings tests need neither and leave theirs hidden.
        window.show();
        auto session = testsession::make({true, false});
        BoardQmlGate gate(testsession::kelbOf(session.get()));
        gate.grantByOption();
        // run() learns the answers of board code from mStatuses alone. Without this connection
        // each board run would wait until its timeout and come back with an invalid probe.
        connect(session.get(), &BoardSession::statusMessage, this, [this](const QString &m) { mStatuses << m; });

        // Puts the user's folder back to a known state before each form: a victim holding "keep",
        // an empty other.txt, and no picture from the run before. The fixed number of files is
        // also what the folder rows count on.
        auto plant = [&]() {
            QFile victim(user.filePath(QStringLiteral("victim")));
            QVERIFY(victim.open(QIODevice::WriteOnly));
            victim.write("keep");
            victim.close();
            QFile::remove(user.filePath(QStringLiteral("drawn.png")));
            QFile::remove(user.filePath(QStringLiteral("grab.png")));
            QFile other(user.filePath(QStringLiteral("other.txt")));
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.close();
        };
        // Returns every file besides the two planted ones, whatever its name, so a file written
        // under an unexpected name is noticed too.
        auto written = [&]() {
            QStringList names = QDir(user.path()).entryList(QDir::Files);
            names.removeAll(QStringLiteral("victim"));
            names.removeAll(QStringLiteral("other.txt"));
            return names;
        };
        // A victim that was truncated and one that cannot be opened both give empty bytes. Either
        // differs from "keep" and fails the comparison.
        auto victimContent = [&]() {
            QFile victim(user.filePath(QStringLiteral("victim")));
            return victim.open(QIODevice::ReadOnly) ? victim.readAll() : QByteArray();
        };

        for (const QString &form : {QStringLiteral("direct"), QStringLiteral("made at run time")}) {
            plant();
            // Cleared for each form, so a refusal logged for the first cannot satisfy the check of
            // the second.
            mMessages.clear();
            const Run r = run(form, text, &gate, &engine, &window);
            // Checked before the value, so code that did not run fails with the log in hand and
            // not as a puzzling mismatch.
            QVERIFY2(r.probe.isValid(), qPrintable(form + QLatin1Char('\n') + mMessages.join(QLatin1Char('\n'))));
            QCOMPARE(r.probe.toString(), boardProbe);
            QVERIFY2(refusal.isEmpty() || logged(refusal),
                     qPrintable(form + QLatin1Char('\n') + mMessages.join(QLatin1Char('\n'))));
            QCOMPARE(written(), QStringList());
            QCOMPARE(victimContent(), QByteArray("keep"));
            QCOMPARE(QDir(other).entryList(QDir::Files), QStringList());
        }

        // The user's own code, the same text.
        plant();
        mMessages.clear();
        // Passes the expected probe along so that run() keeps polling for it on a slow machine,
        // which matters for a folder listing that fills in later.
        const Run r = run(QStringLiteral("own"), text, &gate, &engine, &window, ownProbe);
        QCOMPARE(r.probe.toString(), ownProbe);
        // The log may not hold a line that starts with one of these words after the user's own
        // run.
        QVERIFY2(!logged(QStringLiteral("Writing")) && !logged(QStringLiteral("Listing"))
                     && !logged(QStringLiteral("Opening")),
                 qPrintable(mMessages.join(QLatin1Char('\n'))));
    }

    // Settings made by board code (by the gate's text or at run time) keep
    // their values in the board's own store, also under the names of the
    // program's own keys, which stay as they were; a file it names is
    // refused with the log line. The user's own code keeps using the
    // program's settings and the file it names.
    void settingsKeepToTheBoardsStore_data()
    {
        QTest::addColumn<QString>("imports");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("refusal");
        // What the board's store, the program's store and the file hold
        // afterwards, as key=value (empty: nothing).
        QTest::addColumn<QString>("boardHolds");
        QTest::addColumn<QString>("programStore");
        QTest::addColumn<QString>("ownProgramStore");
        // The same text gives the same key=value in either case, and just the store differs: the
        // board's own for board code, the program's for the user's. The program's store is
        // expected to stay empty after board code in each row.
        QTest::newRow("declared, 1.0") << "import Qt.labs.settings 1.0\n"
                                       << "Settings { id: s; property string colour: \"blue\" }"
                                       << "s.colour = \"green\"" << QString() << "colour=green" << QString()
                                       << "colour=green";
        // The category becomes the front part of the key, so speed in "dash" is stored as
        // dash/speed.
        QTest::newRow("declared, 1.1, category")
            << "import Qt.labs.settings 1.1\n"
            << "Settings { id: s; category: \"dash\"; property int speed: 3 }"
            << "s.speed = 42" << QString() << "dash/speed=42" << QString() << "dash/speed=42";
        QTest::newRow("setValue, no version") << "import Qt.labs.settings\n"
                                              << "Settings { id: s }"
                                              << "s.setValue(\"mode\", \"eco\"); result = s.value(\"mode\")"
                                              << QString() << "mode=eco" << QString() << "mode=eco";
        // The property is declared and not assigned, yet it is expected in the store with its
        // initial value. The key is spelled like a stored consent for a board, and the test asks
        // the consent store afterwards whether it took effect.
        QTest::newRow("consent category")
            << "import Qt.labs.settings\n"
            << "Settings { id: s; category: \"qmlLoadWithoutAsking\"; property bool b1b2b3b4b5b6b7b8b9babbbc: true }"
            << "s.sync()" << QString() << "qmlLoadWithoutAsking/b1b2b3b4b5b6b7b8b9babbbc=true" << QString()
            << "qmlLoadWithoutAsking/b1b2b3b4b5b6b7b8b9babbbc=true";
        // Leading, trailing and doubled slashes collapse in a settings key, so this category ends
        // up at the same key as the plain spelling in the row before.
        QTest::newRow("consent category, slashes") << "import Qt.labs.settings\n"
                                                   << "Settings { id: s; category: \"/qmlLoadWithoutAsking//\" }"
                                                   << "s.setValue(\"b1b2b3b4b5b6b7b8b9babbbc\", true)" << QString()
                                                   << "qmlLoadWithoutAsking/b1b2b3b4b5b6b7b8b9babbbc=true" << QString()
                                                   << "qmlLoadWithoutAsking/b1b2b3b4b5b6b7b8b9babbbc=true";
        // The assigned value equals the declared one, so no change is signalled by the assignment.
        // The key still has to be in the store.
        QTest::newRow("program key declared")
            << "import Qt.labs.settings\n"
            << "Settings { id: s; property string updateChannel: \"edge\" }"
            << "s.updateChannel = \"edge\"" << QString() << "updateChannel=edge" << QString() << "updateChannel=edge";
        QTest::newRow("program key by value") << "import Qt.labs.settings\n"
                                              << "Settings { id: s }"
                                              << "s.setValue(\"askQmlLoad\", false)" << QString() << "askQmlLoad=false"
                                              << QString() << "askQmlLoad=false";
        // Read while it is being made: the store is the board's from the
        // first call on.
        QTest::newRow("program key, store opened while made")
            << "import Qt.labs.settings\n"
            << "Settings { id: s; property string early: s.value(\"colour\", \"none\") }"
            << "s.setValue(\"askQmlLoad\", false)" << QString() << "askQmlLoad=false;early=none" << QString()
            << "askQmlLoad=false;early=none";
        QTest::newRow("update check in a category")
            << "import Qt.labs.settings\n"
            << "Settings { id: s; category: \"appUpdateCheck\" }"
            << "s.setValue(\"x\", 1)" << QString() << "appUpdateCheck/x=1" << QString() << "appUpdateCheck/x=1";
        // Board code's value lands in the board's store in spite of the file name. For the user's
        // own code both stores stay empty, because the value goes to the named file, which the
        // test opens at its end.
        QTest::newRow("a file of its choosing")
            << "import Qt.labs.settings\n"
            << "Settings { id: s; fileName: \"%1/planted.ini\"; property string colour: \"blue\" }"
            << "s.colour = \"red\""
            << "Settings file %1/planted.ini refused"
            << "colour=red" << QString() << QString();
    }
    void settingsKeepToTheBoardsStore()
    {
        QFETCH(QString, imports);
        QFETCH(QString, items);
        QFETCH(QString, body);
        QFETCH(QString, refusal);
        QFETCH(QString, boardHolds);
        QFETCH(QString, programStore);
        QFETCH(QString, ownProgramStore);
        QTemporaryDir user;
        auto fill = [&](QString s) { return s.replace(QStringLiteral("%1"), user.path()); };
        // The probe turns the Settings object into text, which for a QObject starts with its class
        // name. It shows that Settings stands for QmlSettings here, and an empty string would fail
        // that check.
        const QString text = boardText(imports, fill(items), body, QStringLiteral("true"),
                                       QStringLiteral("s instanceof Object ? s.toString() : \"\""));
        refusal = fill(refusal);
        const QString planted = user.filePath(QStringLiteral("planted.ini"));
        // Every key of a store as key=value, but those Qt keeps of its own.
        auto contents = [](QSettings &s) {
            QStringList out;
            for (const QString &key : s.allKeys()) {
                out << key + QLatin1Char('=') + s.value(key).toString();
            }
            out.sort();
            return out.join(QLatin1Char(';'));
        };

        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);
        QQuickWindow window;
        auto session = testsession::make({true, false});
        BoardQmlGate gate(testsession::kelbOf(session.get()));
        gate.grantByOption();
        connect(session.get(), &BoardSession::statusMessage, this, [this](const QString &m) { mStatuses << m; });
        for (const QString &form : {QStringLiteral("direct"), QStringLiteral("made at run time")}) {
            // Both forms use the same store, so it is removed first. Otherwise values left by the
            // direct form could hide that the second form stored nothing.
            QFile::remove(boardStore(QString()));
            mMessages.clear();
            const Run r = run(form, text, &gate, &engine, &window);
            QVERIFY2(r.probe.toString().startsWith(QLatin1String("QmlSettings")),
                     qPrintable(r.probe.toString() + QLatin1Char('\n') + mMessages.join(QLatin1Char('\n'))));
            QVERIFY2(refusal.isEmpty() || logged(refusal),
                     qPrintable(form + QLatin1Char('\n') + mMessages.join(QLatin1Char('\n'))));
            // Opened after run() has returned, when the board item has been destroyed and the file
            // can be read for what it left.
            QSettings board(boardStore(QString()), QSettings::IniFormat);
            QCOMPARE(contents(board), boardHolds);
            QSettings program;
            QCOMPARE(contents(program), programStore);
            QVERIFY(!QFile::exists(planted));
            // Asked in each row, and it counts most in the consent rows: a key of that name in the
            // board's store may not work as permission to load.
            QVERIFY(!BoardConsentStore::loadsWithoutAsking(QStringLiteral("b1b2b3b4b5b6b7b8b9babbbc")));
        }

        // The user's own code stores where it says.
        QFile::remove(boardStore(QString()));
        mMessages.clear();
        const Run r = run(QStringLiteral("own"), text, &gate, &engine, &window);
        QVERIFY(r.probe.toString().startsWith(QLatin1String("QmlSettings")));
        QVERIFY(!logged(QStringLiteral("Settings")));
        QVERIFY(!QFile::exists(boardStore(QString())));
        QSettings program;
        QCOMPARE(contents(program), ownProgramStore);
        // Just this row has a file to look into. Its value is read back through a separate
        // QSettings on that file.
        if (QTest::currentDataTag() == QLatin1String("a file of its choosing")) {
            QSettings named(planted, QSettings::IniFormat);
            QCOMPARE(named.value(QStringLiteral("colour")).toString(), QStringLiteral("red"));
        }
    }

    // A board's values stay with that board: the code of another board
    // behind the same link sees none of them, and the first board's code
    // finds them again.
    void storePerBoard()
    {
        SimPeer peerA;
        SimPeer peerB;
        // The two peers differ in UUID, and the UUID picks the folder in which a board's settings
        // are kept.
        peerA.kelb()->setIdentity(QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac"), 0);
        peerB.kelb()->setIdentity(QByteArray::fromHex("b1b2b3b4b5b6b7b8b9babbbc"), 0);
        QVERIFY(peerA.listenTcp());
        QVERIFY(peerB.listenTcp());
        // The asker is set on the class and not on one gate, so it is taken back at the end of the
        // test. Here it answers Load for both boards.
        BoardQmlGate::setAsker([]() { return BoardQmlGate::Answer::Load; });
        auto session = testsession::make({true, false});
        KelbInterface *kelb = testsession::kelbOf(session.get());
        BoardQmlGate gate(kelb);
        connect(kelb, &BoardSession::statusMessage, this, [this](const QString &m) { mStatuses << m; });
        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);
        QQuickWindow window;
        // Reads the colour before writing it, so the probe shows what an earlier run left and not
        // what this one stores. A board without a stored value gives the declared "none".
        const QString text = boardText(QStringLiteral("import Qt.labs.settings\n"),
                                       QStringLiteral("Settings { id: s; property string colour: \"none\" }"),
                                       QStringLiteral("result = s.colour; s.colour = \"mine\""), QStringLiteral("true"),
                                       QStringLiteral("result"));
        // Moves the one session over to the given board, runs the code there and returns its
        // probe. A failed connection gives "no link", which matches no expected value and names
        // the cause in the failure.
        auto onBoard = [&](SimPeer &peer) {
            if (session->isPortConnected()) {
                // The spy is made before disconnecting, because the signal may come during the
                // call itself. The wait follows just when it has not come yet.
                QSignalSpy closed(session.get(), &BoardSession::portConnectedChanged);
                session->disconnectPort();
                if (closed.isEmpty()) {
                    closed.wait(3000);
                }
            }
            if (!testsession::connectTcpAndWait(session.get(), peer.tcpPort())) {
                return QString(QStringLiteral("no link"));
            }
            return run(QStringLiteral("direct"), text, &gate, &engine, &window).probe.toString();
        };
        // The order matters. The first run stores "mine" for A, the second shows that B does not
        // see it, and the third shows that A finds it again after the link has been to another
        // board.
        QCOMPARE(onBoard(peerA), QStringLiteral("none"));
        QCOMPARE(onBoard(peerB), QStringLiteral("none"));
        QCOMPARE(onBoard(peerA), QStringLiteral("mine"));
        QVERIFY(QFile::exists(boardStore(QStringLiteral("a1a2a3a4a5a6a7a8a9aaabac"))));
        QVERIFY(QFile::exists(boardStore(QStringLiteral("b1b2b3b4b5b6b7b8b9babbbc"))));
        session->disconnectPort();
        BoardQmlGate::setAsker({});
    }

    // "Load without asking" answers given before are kept; after that, the
    // program's settings (which every Settings object reaches) no longer
    // answer for any board.
    void consentAnswersLiveApart()
    {
        const QString a = QStringLiteral("a1a2a3a4a5a6a7a8a9aaabac");
        const QString b = QStringLiteral("b1b2b3b4b5b6b7b8b9babbbc");
        // Puts an answer where it used to be kept, before the consent store is first asked in this
        // test. The sync writes it out.
        QSettings().setValue(QStringLiteral("qmlLoadWithoutAsking/") + a, true);
        QSettings().sync();
        // The first question finds the old answer and moves it: the consent file exists afterwards
        // and the key is gone from the program's settings.
        QVERIFY(BoardConsentStore::loadsWithoutAsking(a));
        QVERIFY(QFile::exists(BoardConsentStore::path()));
        QVERIFY(!QSettings().contains(QStringLiteral("qmlLoadWithoutAsking/") + a));
        // The same kind of key, written after the move, is not picked up. B counts as allowed just
        // after setLoadsWithoutAsking() has been called for it, and A's answer stays beside it.
        QSettings().setValue(QStringLiteral("qmlLoadWithoutAsking/") + b, true);
        QVERIFY(!BoardConsentStore::loadsWithoutAsking(b));
        QVERIFY(BoardConsentStore::setLoadsWithoutAsking(b));
        QVERIFY(BoardConsentStore::loadsWithoutAsking(a));
        QVERIFY(BoardConsentStore::loadsWithoutAsking(b));
        // A board without a UUID cannot be told from others like it, so an empty UUID gives no
        // permission even when answers are stored.
        QVERIFY(!BoardConsentStore::loadsWithoutAsking(QString()));
    }
};

TestBoardCodeSandbox *TestBoardCodeSandbox::sSelf = nullptr;

QTEST_MAIN(TestBoardCodeSandbox)
#include "tst_boardcodesandbox.moc"
