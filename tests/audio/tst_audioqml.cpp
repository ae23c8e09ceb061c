/*
 * Loads small QML texts into fresh engines and looks at the C++ objects that come out of them. The
 * type registration has to run first, which Qt Test ensures by calling initTestCase() before the
 * other slots. After that the tests do not depend on one another, as they build their own engines.
 */
#include "audioqml.h"
#include "testsession.h"

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QTest>

#include <memory>

// The QML face of the tone and audio types: each type from a one-line
// component, and the file gate between QML the program did not load itself
// and the local files.
class TstAudioQml : public QObject
{
    Q_OBJECT

private slots:
    // The imports in the QML texts resolve through this registration, so it has to come before the
    // first component is compiled.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        AudioQml::registerTypes();
    }
    void typesCreate_data();
    void typesCreate();
    void connectionFromQml_data();
    void connectionFromQml();
    void fileAccessNeedsAGrant();
};

namespace {

// Returns null after printing the QML errors, so callers check the result before use. The caller
// owns the object and has to drop it before the engine; declaring the engine first does that,
// since locals are destroyed in reverse order.
std::unique_ptr<QObject> create(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        qWarning() << component.errorString();
    }
    return object;
}

} // namespace

void TstAudioQml::typesCreate_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QByteArray>("className");
    QTest::newRow("tone") << QByteArray("import Holmer.kelb.toneplayer 1.0; TonePlayer { currentA: 100 }")
                          << QByteArray("TonePlayer");
    QTest::newRow("audio") << QByteArray("import Holmer.kelb.audioplayer 1.0; AudioPlayer {}")
                           << QByteArray("AudioPlayer");
    QTest::newRow("card") << QByteArray("import Holmer.kelb.vorarirsounds 1.0; VorarirSounds {}")
                          << QByteArray("VorarirSounds");
    QTest::newRow("mp3") << QByteArray("import Holmer.kelb.qminimp3 1.0; QMiniMp3 {}") << QByteArray("QMiniMp3");
}

void TstAudioQml::typesCreate()
{
    QFETCH(QByteArray, qml);
    QFETCH(QByteArray, className);
    QQmlEngine engine;
    const std::unique_ptr<QObject> object = create(engine, qml);
    QVERIFY(object);
    QCOMPARE(QByteArray(object->metaObject()->className()), className);
    // The row asks for 100 A; reading back 60 shows that a value set from QML goes through the
    // bound of the setter.
    if (className == "TonePlayer") {
        QCOMPARE(object->property("currentA").toDouble(), 60.0);
    }
}

void TstAudioQml::connectionFromQml_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::newRow("tone") << QByteArray("import Holmer.kelb.toneplayer 1.0; TonePlayer { kelb: board }");
    QTest::newRow("audio") << QByteArray("import Holmer.kelb.audioplayer 1.0; AudioPlayer { kelb: board }");
    QTest::newRow("card") << QByteArray("import Holmer.kelb.vorarirsounds 1.0; VorarirSounds { kelb: board }");
}

void TstAudioQml::connectionFromQml()
{
    // QML hands the players the connection object as it always has; they
    // keep it as the board session it is.
    QFETCH(QByteArray, qml);
    const std::unique_ptr<BoardSession> kelb = testsession::make();
    QQmlEngine engine;
    // The context property has to exist before the component is created, or board would not
    // resolve in the binding. The engine does not own the session, which outlives it as the
    // earlier local.
    engine.rootContext()->setContextProperty(QStringLiteral("board"), kelb.get());
    const std::unique_ptr<QObject> object = create(engine, qml);
    QVERIFY(object);
    QCOMPARE(object->property("kelb").value<QObject *>(), static_cast<QObject *>(kelb.get()));
}

void TstAudioQml::fileAccessNeedsAGrant()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quiet.mp3"));
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(frame.repeated(10));
    file.close();

    const QByteArray qml = "import QtQml 2.15; import Holmer.kelb.qminimp3 1.0; import Holmer.kelb.toneplayer 1.0;"
                           "QtObject { property QMiniMp3 mp3: QMiniMp3 {} property TonePlayer tone: TonePlayer {}"
                           " function rate(p) { return mp3.decodeFileMono(p).fSamp } }";
    QQmlEngine board;
    const std::unique_ptr<QObject> boardObject = create(board, qml);
    QVERIFY(boardObject);
    QVariant rate;
    // This engine holds no grant, so the call is refused with a warning and the failure rate -1.
    // The same text and path succeed further down, which leaves the grant as the one difference.
    QTest::ignoreMessage(QtWarningMsg, "audio: file access refused to QML the program did not load itself");
    // An untyped QML function takes and returns QVariant, so both arguments have to be passed as
    // that type for invokeMethod() to find it.
    QVERIFY(QMetaObject::invokeMethod(boardObject.get(), "rate", Q_RETURN_ARG(QVariant, rate), Q_ARG(QVariant, path)));
    QCOMPARE(rate.toInt(), -1);

    QQmlEngine own;
    // Granted before this engine creates its objects. The variable rate still holds -1 from the
    // first call, so 44100 can come just from the second.
    AudioQml::grantFileAccess(&own);
    const std::unique_ptr<QObject> ownObject = create(own, qml);
    QVERIFY(ownObject);
    QVERIFY(QMetaObject::invokeMethod(ownObject.get(), "rate", Q_RETURN_ARG(QVariant, rate), Q_ARG(QVariant, path)));
    QCOMPARE(rate.toInt(), 44100);
}

QTEST_GUILESS_MAIN(TstAudioQml)
#include "tst_audioqml.moc"
