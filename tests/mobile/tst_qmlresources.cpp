/*
 * Compiles each .qml and .js file found below the res directory of the source tree, one test row
 * per file. The data function lists the paths and the test loads each in a new engine, so nothing
 * loaded for one file can hide a missing import in another. No object is created, so bindings and
 * handlers do not run. The types and interface singletons have to be registered first, which
 * initTestCase does once for all rows.
 */
#include "kelbtestenv.h"
#include "qmltrust.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "registerqmltypes.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

// Every QML document and script the program carries compiles against the
// types it registers.
class TestQmlResources : public QObject
{
    Q_OBJECT

private slots:
    void init() { qmlwarnings::failOnQmlWarnings(); }

    void initTestCase()
    {
        registerQmlTypes();
        QmlUi::registerInterfaceSingletons();
    }

    void everyFileCompiles_data()
    {
        QTest::addColumn<QString>("path");
        QDirIterator it(QStringLiteral(FW_SOURCE_DIR "/res"), {QStringLiteral("*.qml"), QStringLiteral("*.js")},
                        QDir::Files, QDirIterator::Subdirectories);
        int found = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(path.mid(int(qstrlen(FW_SOURCE_DIR)) + 1))) << path;
            ++found;
        }
        // A wrong source path would give an empty table and no file compiled; this makes it a
        // failure.
        QVERIFY(found > 0);
    }
    void everyFileCompiles()
    {
        QFETCH(QString, path);
        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);
        QQmlComponent component(&engine);
        if (path.endsWith(QLatin1String(".js"))) {
            // A script is no component by itself, so a small document imports it. That document
            // exists only in memory, at a URL beside the script.
            component.setData(QStringLiteral("import QtQml\nimport \"%1\" as Script\nQtObject {}\n")
                                  .arg(QUrl::fromLocalFile(path).toString())
                                  .toUtf8(),
                              QUrl::fromLocalFile(path + QStringLiteral(".check.qml")));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray source = file.readAll();
            // A singleton's document cannot be made into a component; its
            // body compiles all the same.
            if (source.contains("pragma Singleton")) {
                // Only the words are removed and the line break stays, so line numbers in errors
                // still match the file.
                source.replace("pragma Singleton", "");
                component.setData(source, QUrl::fromLocalFile(path));
            } else {
                component.loadUrl(QUrl::fromLocalFile(path));
            }
        }
        QVERIFY2(!component.isError(), qPrintable(component.errorString()));
    }
};

QTEST_MAIN(TestQmlResources)
#include "tst_qmlresources.moc"
