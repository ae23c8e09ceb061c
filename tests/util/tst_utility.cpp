/*
 * Checks Utility as QML sees it, through the meta-object and by string name, and its static
 * functions directly. One group looks up method names and calls a sample of them with
 * QMetaObject::invokeMethod, comparing the results with known values. Another compares generated
 * parser files on disk. The rest points waitSignal at an Emitter and covers success, timeout and
 * signatures that cannot be resolved, with timers that show whether the event loop ran meanwhile.
 */
#include "configparams.h"
#include "testsession.h"
#include "utility.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMetaMethod>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <memory>

// A sender whose signal the waits are pointed at.
class Emitter : public QObject
{
    Q_OBJECT

signals:
    // The waits find this signal by its text signature, so renaming it or changing the argument
    // type breaks the strings below, not the build.
    void done(int code);
};

// The QML face: every invokable is in the meta-object and reaches the class
// that does the work; the string-named wait that only QML uses lives here.
class TestUtility : public QObject
{
    Q_OBJECT

private slots:
    // QML resolves these names at run time, so a method that is renamed or loses Q_INVOKABLE would
    // still compile. This test makes it fail here instead.
    void everyInvokableIsInTheMetaObject()
    {
        const QStringList names = {
            QStringLiteral("waitSignal"),
            QStringLiteral("waitProcess"),
            QStringLiteral("sleepWithEventLoop"),
            QStringLiteral("canUpdateBaudAllBlocking"),
            QStringLiteral("setAppQColor"),
            QStringLiteral("getAppQColor"),
            QStringLiteral("getAppHexColor"),
            QStringLiteral("setDarkMode"),
            QStringLiteral("isDarkMode"),
            QStringLiteral("getThemePath"),
            QStringLiteral("fwChangeLog"),
            QStringLiteral("kelbToolChangeLog"),
            QStringLiteral("aboutText"),
            QStringLiteral("versionText"),
            QStringLiteral("md2html"),
            QStringLiteral("downloadUrlEventloop"),
            QStringLiteral("uuid2Str"),
            QStringLiteral("readAllFromFile"),
            QStringLiteral("arr2str"),
            QStringLiteral("getSafeAreaMargins"),
            QStringLiteral("matchScreenOrientation"),
            QStringLiteral("hasSerialport"),
            QStringLiteral("detectAllFoc"),
            QStringLiteral("detectAllFocKeepingCutoffs"),
            QStringLiteral("measureRLBlocking"),
            QStringLiteral("measureLinkageOpenloopBlocking"),
            QStringLiteral("measureHallFocBlocking"),
            QStringLiteral("measureEncoderBlocking"),
            QStringLiteral("waitMotorStop"),
            QStringLiteral("scanCanKelbOnly"),
            QStringLiteral("isConnectedToHwKelb"),
            QStringLiteral("getMcValuesBlocking"),
            QStringLiteral("resetInputCan"),
            QStringLiteral("setBatteryCutCan"),
            QStringLiteral("setBatteryCutCanFromCurrentConfig"),
            QStringLiteral("setMcParamsFromCurrentConfigAllCan"),
            QStringLiteral("setInvertDirection"),
            QStringLiteral("getInvertDirection"),
            QStringLiteral("testDirection"),
            QStringLiteral("almostEqual"),
            QStringLiteral("configPath"),
            QStringLiteral("getFwVersionBlocking"),
            QStringLiteral("getFwVersionBlockingCan"),
            QStringLiteral("pingConnectedDevice"),
            QStringLiteral("readInternalImuType"),
            QStringLiteral("restoreConfAll"),
            QStringLiteral("requestFilePermission"),
            QStringLiteral("hasLocationPermission"),
            QStringLiteral("hasBleScanPermission"),
            QStringLiteral("requestBleScanPermission"),
            QStringLiteral("requestBleConnectPermission"),
            QStringLiteral("isBleScanEnabled"),
            QStringLiteral("keepScreenOn"),
            QStringLiteral("allowScreenRotation"),
            QStringLiteral("startGnssForegroundService"),
            QStringLiteral("stopGnssForegroundService"),
            QStringLiteral("pickLogDirectory"),
            QStringLiteral("logDirectoryUri"),
            QStringLiteral("logDirectoryName"),
            QStringLiteral("hasLogDirectory"),
            QStringLiteral("getNetworkAddresses"),
            QStringLiteral("strCrc32"),
        };
        // Pins the length of the list, so an entry cannot drop out unnoticed. Change the number
        // together with the list.
        QCOMPARE(names.size(), 62);

        // A set of bare names: overloads fall together, and argument types are not compared.
        QSet<QString> invokable;
        const QMetaObject &meta = Utility::staticMetaObject;
        // Starting at methodOffset leaves out what is inherited from QObject, so a name must be
        // declared by Utility itself.
        for (int i = meta.methodOffset(); i < meta.methodCount(); i++) {
            const QMetaMethod m = meta.method(i);
            // Q_INVOKABLE methods have the type Method. Signals and slots have types of their own
            // and do not count here.
            if (m.methodType() == QMetaMethod::Method) {
                invokable.insert(QString::fromLatin1(m.name()));
            }
        }
        for (const QString &name : names) {
            QVERIFY2(invokable.contains(name), qPrintable(name));
        }
    }

    void invokablesForwardToTheirHomes()
    {
        Utility utility;

        QString text;
        // invokeMethod returns false if no method fits the name and argument types, so the call is
        // verified apart from the value it delivers.
        QVERIFY(QMetaObject::invokeMethod(&utility, "versionText", Q_RETURN_ARG(QString, text)));
        QVERIFY(text.startsWith(QStringLiteral("fernwick.")));

        // Sets a colour under a test name and reads it back through another invokable: the parts
        // 0x12, 0x34 and 0x56 come back as #123456.
        QVERIFY(QMetaObject::invokeMethod(&utility, "setAppQColor", Q_ARG(QString, QStringLiteral("faceTest")),
                                          Q_ARG(QColor, QColor(0x12, 0x34, 0x56))));
        QVERIFY(QMetaObject::invokeMethod(&utility, "getAppHexColor", Q_RETURN_ARG(QString, text),
                                          Q_ARG(QString, QStringLiteral("faceTest"))));
        QCOMPARE(text, QStringLiteral("#123456"));

        QVERIFY(QMetaObject::invokeMethod(&utility, "uuid2Str", Q_RETURN_ARG(QString, text),
                                          Q_ARG(QByteArray, QByteArray::fromHex("0aff")), Q_ARG(bool, true)));
        // The bytes 0a and ff appear as capital hex pairs with a space between them.
        QCOMPARE(text, QStringLiteral("0A FF"));

        QVERIFY(QMetaObject::invokeMethod(&utility, "strCrc32", Q_RETURN_ARG(QString, text),
                                          Q_ARG(QString, QStringLiteral("123456789"))));
        // 0xE3069283 is the well-known CRC-32C check value for the text 123456789. The invokable
        // returns it as decimal text, 3808858755.
        QCOMPARE(text, QString::number(0xE3069283u));

        QVERIFY(QMetaObject::invokeMethod(&utility, "configPath", Q_RETURN_ARG(QString, text),
                                          Q_ARG(QString, QStringLiteral("fw.xml"))));
        QVERIFY(text.endsWith(QStringLiteral("/fw.xml")));

        bool equal = false;
        // The tolerance is relative: the difference of 0.005 is far above 0.0001, but divided by
        // 100 it is 0.00005 and passes.
        QVERIFY(QMetaObject::invokeMethod(&utility, "almostEqual", Q_RETURN_ARG(bool, equal), Q_ARG(double, 100.0),
                                          Q_ARG(double, 100.005), Q_ARG(double, 0.0001)));
        QVERIFY(equal);

        // The board helpers take the connection object; without one they refuse.
        QVERIFY(QMetaObject::invokeMethod(&utility, "readInternalImuType", Q_RETURN_ARG(QString, text),
                                          Q_ARG(BoardSession *, nullptr)));
        QCOMPARE(text, QStringLiteral("Timeout"));
        // Starts as true, so the false below must have come from the call.
        bool ok = true;
        QVERIFY(QMetaObject::invokeMethod(&utility, "pingConnectedDevice", Q_RETURN_ARG(bool, ok),
                                          Q_ARG(BoardSession *, nullptr), Q_ARG(int, 10)));
        QVERIFY(!ok);
    }

    // The connection's variant writes what the two sets given directly write.
    void parserForAConnectionIsItsPairOfSets()
    {
        QTemporaryDir dir;
        // The session owns its two configurations; the assignments below copy the loaded values
        // into them, so both variants start from equal parameters.
        const std::unique_ptr<BoardSession> kelb = testsession::make();
        ConfigParams mc;
        mc.loadParamsXml(Utility::configPath(QStringLiteral("fernwick/parameters_mcconf.xml")));
        ConfigParams app;
        app.loadParamsXml(Utility::configPath(QStringLiteral("fernwick/parameters_appconf.xml")));
        *kelb->mcConfig() = mc;
        *kelb->appConfig() = app;

        // The name is given with .h here and without a suffix below, yet both calls must produce a
        // .c and a .h file.
        QVERIFY(Utility::createParamParserC(kelb.get(), dir.filePath("confgenerator.h")));
        // The second pair has the same base name and goes into its own directory, so it cannot
        // overwrite the first and any file name written into the text stays equal.
        QVERIFY(QDir(dir.path()).mkdir("direct"));
        QVERIFY(Utility::createParamParserC(&mc, &app, dir.filePath("direct/confgenerator")));
        // Both files are compared byte for byte, without newline translation, since they are not
        // opened in text mode.
        for (const char *suffix : {".c", ".h"}) {
            QFile a(dir.filePath(QStringLiteral("confgenerator") + QLatin1String(suffix)));
            QFile b(dir.filePath(QStringLiteral("direct/confgenerator") + QLatin1String(suffix)));
            QVERIFY(a.open(QIODevice::ReadOnly));
            QVERIFY(b.open(QIODevice::ReadOnly));
            QCOMPARE(a.readAll(), b.readAll());
        }
        // The cast gives the null pointer the session type and so selects the variant that takes a
        // connection.
        QVERIFY(!Utility::createParamParserC(static_cast<BoardSession *>(nullptr), dir.filePath("none")));
        // The refusal comes before any output, so no none.c is left behind.
        QVERIFY(!QFile::exists(dir.filePath("none.c")));
    }

    void waitSignalSeesLaterEmission()
    {
        Emitter emitter;
        int captured = 0;
        // With a direct connection the lambda runs inside the emit, so captured is set before the
        // wait can return.
        connect(
            &emitter, &Emitter::done, this, [&captured](int code) { captured = code; }, Qt::DirectConnection);
        // The timer can only fire once the wait runs the event loop, so the emission falls inside
        // the wait and not before it.
        QTimer::singleShot(10, &emitter, [&emitter]() { emit emitter.done(7); });

        // The string has the form that Qt's SIGNAL macro produces: the digit 2 marks a signal and
        // 1 a slot, followed by the signature.
        QVERIFY(Utility::waitSignal(&emitter, QStringLiteral("2done(int)"), 5000));
        QCOMPARE(captured, 7);
    }

    void waitSignalTimesOutWithoutEmission()
    {
        Emitter emitter;
        // Counts a timer unrelated to the wait. It ticks every 5 ms during the 100 ms wait, which
        // shows that other events are still handled while waiting.
        int otherTicks = 0;
        QTimer other;
        connect(&other, &QTimer::timeout, this, [&otherTicks]() { otherTicks++; });
        other.start(5);

        QVERIFY(!Utility::waitSignal(&emitter, QStringLiteral("2done(int)"), 100));
        QVERIFY(otherTicks > 0);
    }

    // A misspelt or foreign signal must not look like a silent controller:
    // the wait warns and returns at once, without running the event loop.
    void waitSignalOnUnknownSignalFailsAtOnce_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::newRow("missing signal") << QStringLiteral("2finished(int)");
        QTest::newRow("wrong arguments") << QStringLiteral("2done(bool)");
        // done(int) does exist, but the leading 1 declares it a slot, and that is refused too.
        QTest::newRow("slot code") << QStringLiteral("1done(int)");
        QTest::newRow("empty") << QString();
    }

    void waitSignalOnUnknownSignalFailsAtOnce()
    {
        QFETCH(QString, signal);
        Emitter emitter;
        bool loopRan = false;
        // A zero timer fires on the first pass of the event loop, so loopRan would turn true if
        // the wait entered the loop at all.
        QTimer::singleShot(0, this, [&loopRan]() { loopRan = true; });

        // Must be set before the call. It also makes the test fail if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^waitSignal: no signal"));
        // Ten minutes is far longer than the test should take, so a wait that really started could
        // not pass for an immediate return.
        QVERIFY(!Utility::waitSignal(&emitter, signal, 600000));
        QVERIFY(!loopRan);
        // Lets the pending timer fire while loopRan still exists. Its context is the test object,
        // which outlives this function, so a later firing would write through a dangling
        // reference.
        QCoreApplication::processEvents();
    }

    void waitSignalOnNullSenderFails()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^waitSignal: no signal"));
        // With no sender there is no meta-object to search, and the result is the same warning and
        // immediate failure as for an unknown signal.
        QVERIFY(!Utility::waitSignal(nullptr, QStringLiteral("2done(int)"), 600000));
    }

    void waitSignalAcceptsUnnormalisedSignature()
    {
        Emitter emitter;
        QTimer::singleShot(0, &emitter, [&emitter]() { emit emitter.done(1); });
        // The spaces inside the brackets must be normalised away before the lookup, because the
        // meta-object stores the signature as done(int).
        QVERIFY(Utility::waitSignal(&emitter, QStringLiteral("2done( int )"), 5000));
    }

    void platformInvokablesAnswerWithoutAnnouncingAFolder()
    {
        // Reachable from QML through any instance, and never announcing a folder.
        Utility utility;
        QSignalSpy changed(&utility, &Utility::logDirectoryChanged);
        bool granted = false;
        QVERIFY(QMetaObject::invokeMethod(&utility, "hasBleScanPermission", Q_RETURN_ARG(bool, granted)));
        // granted starts as false, so the permission must really have been reported by the call.
        QVERIFY(granted);
        QVERIFY(QMetaObject::invokeMethod(&utility, "pickLogDirectory"));
        QVERIFY(QMetaObject::invokeMethod(&utility, "keepScreenOn", Q_ARG(bool, true)));
        QVERIFY(QMetaObject::invokeMethod(&utility, "startGnssForegroundService"));
        // The object lives in this thread, so invokeMethod calls directly and all the calls have
        // returned by now. The count covers pickLogDirectory as well.
        QCOMPARE(changed.count(), 0);
    }
};

// Creates a GUI application object if the test is built with Qt Gui or Widgets, and a
// QCoreApplication otherwise.
QTEST_MAIN(TestUtility)
#include "tst_utility.moc"
