/*
 * Runs the parameter model over the definition files below the directory named by FW_RES_CONFIG.
 * One data row per file drives a round trip through XML and then through the binary form, each
 * time comparing two outputs of the model. The other two tests walk the same directory: one
 * compares its files byte for byte with the compiled-in resources, the other computes signatures
 * and compares them with directory names.
 */
#include "configparams.h"

#include <QtCore/QDir>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QtTest>

// The definition sets the program carries, read and written by the parameter
// model as the program will.

namespace {

const QString kResConfig = QStringLiteral(FW_RES_CONFIG);

QByteArray definitionsText(ConfigParams &c)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    c.getParamsXML(w);
    return out;
}

}

class TestConfigResources : public QObject
{
    Q_OBJECT

private slots:
    void definitionFiles_data()
    {
        QTest::addColumn<QString>("file");
        const QDir root(kResConfig);
        if (!root.exists()) {
            QSKIP("no bundled definitions in this checkout");
        }
        for (const QString &name : root.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            QTest::newRow(qPrintable(name)) << root.filePath(name);
        }
        // One directory level is entered here. The directory goes into the row name because names
        // such as parameters_mcconf.xml recur in several directories.
        for (const QString &dir : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString &name : QDir(root.filePath(dir)).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
                QTest::newRow(qPrintable(dir + QLatin1Char('/') + name))
                    << root.filePath(dir + QLatin1Char('/') + name);
            }
        }
    }

    // Every bundled file loads cleanly, is written back as it came, and its
    // values survive the binary form.
    void definitionFiles()
    {
        QFETCH(QString, file);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        ConfigParams c;
        QVERIFY2(c.loadParamsXml(file), qPrintable(c.getXmlStatus()));
        QVERIFY(!c.getParamOrder().isEmpty());
        // Written and read back, the set writes the same document again.
        const QByteArray written = definitionsText(c);
        // This model starts empty, so what it writes must come from the first document. Comparing
        // two written documents keeps the layout of the file on disk out of the test.
        ConfigParams reread;
        QXmlStreamReader reader(written);
        QVERIFY(reread.setParamsXML(reader));
        QCOMPARE(definitionsText(reread), written);
        QCOMPARE(reread.getSignature(), c.getSignature());

        // A definition without a serialize order has no binary form to compare, so its row ends
        // after the XML checks.
        if (c.getSerializeOrder().isEmpty()) {
            return;
        }
        KByteArray vb;
        c.serialize(vb);

        ConfigParams d;
        QVERIFY(d.loadParamsXml(file));
        // Only the transmitted values travel; the others keep their defaults.
        for (const QString &name : d.getSerializeOrder()) {
            // Clearing the fields keeps the file's defaults from hiding a loss: a nonzero value
            // that the buffer does not restore shows up in the comparisons below.
            ConfigParam *p = d.getParam(name);
            p->valDouble = 0.0;
            p->valInt = 0;
            p->valString.clear();
        }
        QVERIFY(d.deSerialize(vb));
        // deSerialize removes what it reads from vb, so an empty buffer means no byte was left
        // over. That is also why c is serialized a second time below.
        QVERIFY(vb.isEmpty());
        KByteArray again;
        d.serialize(again);
        KByteArray first;
        c.serialize(first);
        QCOMPARE(QByteArray(again), QByteArray(first));
        QCOMPARE(d.differingParams(c), QStringList());
    }

    // Every file of the checkout is compiled into the program as it is.
    void compiledIn()
    {
        QVERIFY(QFile::exists(QStringLiteral(":/res/config/fw.xml")));
        const QDir root(kResConfig);
        QDirIterator it(kResConfig, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            const QString rel = root.relativeFilePath(it.next());
            QFile source(it.filePath());
            QFile compiled(QStringLiteral(":/res/config/") + rel);
            QVERIFY2(compiled.open(QIODevice::ReadOnly), qPrintable(rel));
            QVERIFY(source.open(QIODevice::ReadOnly));
            QVERIFY2(compiled.readAll() == source.readAll(), qPrintable(rel));
            files++;
        }
        // An empty or absent directory would otherwise pass, as the loop would compare nothing.
        QVERIFY(files > 0);
    }

    void signatureDirectoriesReproduceTheirPair()
    {
        const QDir root(kResConfig);
        const QStringList dirs = root.entryList({QStringLiteral("sig-*")}, QDir::Dirs);
        if (dirs.isEmpty()) {
            QSKIP("no archived definition sets in this checkout");
        }
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        for (const QString &dir : dirs) {
            // For example, sig-278106833-893126013 splits into sig, 278106833 for the mcconf file
            // and 893126013 for the appconf file.
            const QStringList parts = dir.split(QLatin1Char('-'));
            QCOMPARE(parts.size(), 3);
            ConfigParams mc;
            ConfigParams app;
            QVERIFY(mc.loadParamsXml(root.filePath(dir + QStringLiteral("/parameters_mcconf.xml"))));
            QVERIFY(app.loadParamsXml(root.filePath(dir + QStringLiteral("/parameters_appconf.xml"))));
            QCOMPARE(QString::number(mc.getSignature()), parts.at(1));
            QCOMPARE(QString::number(app.getSignature()), parts.at(2));
        }
    }
};

QTEST_GUILESS_MAIN(TestConfigResources)
#include "tst_configresources.moc"
