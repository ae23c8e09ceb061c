#include "toolrun.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtTest/QtTest>

#include <memory>

// A board without a package table keeps no package names: the built program
// installs on simulated boards of that kind, each run with the settings of
// one computer, and lists what a board holds. The listing names the package
// wherever the name can be known: by the install this computer made of that
// very text, else by the title the board's own interface gives itself; and
// only where neither is there does it say "Installed script".
class TestCliPackageNames : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;
    QString mReadmeQml;
    QString mTitledQml;

    // The settings folder of one computer, past the first start.
    QProcessEnvironment computer(const QString &name) const
    {
        const QString home = mDir.filePath(name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("HOME"), home + QStringLiteral("/home"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("KT_TERMINAL_QUIET_MS"));
        QDir().mkpath(home + QStringLiteral("/home"));
        QSettings seed(home + QStringLiteral("/config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
        seed.setValue(QStringLiteral("introVersion"), 1);
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.sync();
        return env;
    }

    // A package file built by the program from a QML file, as the README
    // builds its own.
    QString buildPackage(const QString &qmlPath, const QString &name)
    {
        const QString md = mDir.filePath(name + QStringLiteral(".md"));
        const QString out = mDir.filePath(name + QStringLiteral(".kelbpkg"));
        if (!QFile::exists(out)) {
            toolrun::writeFile(md, "A package.\n");
            const toolrun::Result r = toolrun::run(
                computer(QStringLiteral("builder")),
                {QStringLiteral("--buildPkg"), QStringLiteral("%1::%2:0:%3:%4").arg(out, qmlPath, md, name)});
            if (r.code != 0) {
                qWarning().noquote() << r.out << r.err;
                return QString();
            }
        }
        return out;
    }

    // The label the listing gives the board's one package.
    static QString listed(const QString &output)
    {
        const QStringList lines = output.split(QLatin1Char('\n'));
        const qsizetype head = lines.indexOf(QStringLiteral("This firmware holds one package (no package table)."));
        if (head < 0 || head + 1 >= lines.size()) {
            return QStringLiteral("(no listing)");
        }
        static const QRegularExpression label(QStringLiteral("^  (.*\\S)\\s+lisp"));
        const QRegularExpressionMatch m = label.match(lines.at(head + 1));
        return m.hasMatch() ? m.captured(1).trimmed() : lines.at(head + 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        mReadmeQml = QStringLiteral(FW_SOURCE_DIR "/res/qml/Examples/RtData.qml");
        // The same page with a title of its own.
        QFile rt(mReadmeQml);
        QVERIFY(rt.open(QIODevice::ReadOnly));
        QByteArray titled = rt.readAll();
        const qsizetype id = titled.indexOf("    id: mainItem\n");
        QVERIFY(id > 0);
        titled.insert(id, "    property string tabTitle: \"Gauges\"\n");
        mTitledQml = mDir.filePath(QStringLiteral("Gauges.qml"));
        QVERIFY(toolrun::writeFile(mTitledQml, titled));
    }

    // Each row: installs, in order, as "computer:board:package" (the
    // package "readme" is the README's own RtData, "titled" the same page titled
    // "Gauges" and built as GaugePack), then the listing of a board on a
    // computer, and the label it must give.
    void listedByTheNameThatCanBeKnown_data()
    {
        QTest::addColumn<QStringList>("installs");
        QTest::addColumn<QString>("lister");
        QTest::addColumn<int>("board");
        QTest::addColumn<QString>("label");
        QTest::newRow("the README package, on the computer that installed it")
            << QStringList{"a:0:readme"} << "a" << 0 << "RtData";
        QTest::newRow("the README package, on another computer")
            << QStringList{"a:0:readme"} << "b" << 0 << "Installed script";
        QTest::newRow("titled, on the computer that installed it")
            << QStringList{"a:0:titled"} << "a" << 0 << "GaugePack";
        QTest::newRow("titled, on another computer") << QStringList{"a:0:titled"} << "b" << 0 << "Gauges";
        QTest::newRow("the first board, after the same package went on a second")
            << QStringList{"a:0:readme", "a:1:readme"} << "a" << 0 << "RtData";
        QTest::newRow("the first board, after the second got another one since")
            << QStringList{"a:0:readme", "a:1:readme", "a:1:titled"} << "a" << 0 << "RtData";
        QTest::newRow("the second board, after the first got another one since")
            << QStringList{"a:0:readme", "a:1:readme", "a:0:titled"} << "a" << 1 << "RtData";
        QTest::newRow("a board another computer installed over since")
            << QStringList{"a:0:readme", "b:0:other"} << "a" << 0 << "Installed script";
        QTest::newRow("a board another computer installed over since, titled")
            << QStringList{"a:0:readme", "b:0:titled"} << "a" << 0 << "Gauges";
    }

    void listedByTheNameThatCanBeKnown()
    {
        QFETCH(QStringList, installs);
        QFETCH(QString, lister);
        QFETCH(int, board);
        QFETCH(QString, label);

        // Two boards of their own, each with its own id and storage.
        const QString run = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
        std::unique_ptr<toolrun::SimBoard> boards[2];
        const QStringList uuids{QStringLiteral("a1a2a3a4a5a6a7a8a9aaabac"), QStringLiteral("b1b2b3b4b5b6b7b8b9babbbc")};
        for (int i = 0; i < 2; ++i) {
            boards[i] = std::make_unique<toolrun::SimBoard>();
            QVERIFY(boards[i]->start(computer(QStringLiteral("sim")),
                                     mDir.filePath(QStringLiteral("%1/board%2").arg(run).arg(i)), true,
                                     {QStringLiteral("--uuid"), uuids.at(i)}));
        }

        // A package without a page of its own title, other than the README's.
        QString otherQml = mDir.filePath(QStringLiteral("Other.qml"));
        QVERIFY(toolrun::writeFile(otherQml, "import QtQuick\nItem { id: other }\n"));
        const QMap<QString, QString> packages{{QStringLiteral("readme"), buildPackage(mReadmeQml, "RtData")},
                                              {QStringLiteral("titled"), buildPackage(mTitledQml, "GaugePack")},
                                              {QStringLiteral("other"), buildPackage(otherQml, "Other")}};
        for (const QString &p : packages) {
            QVERIFY(!p.isEmpty());
        }

        for (const QString &install : installs) {
            const QStringList parts = install.split(QLatin1Char(':'));
            const toolrun::Result r = toolrun::run(computer(run + QLatin1Char('-') + parts.at(0)),
                                                   {QStringLiteral("--kelbTcp"), boards[parts.at(1).toInt()]->tcp(),
                                                    QStringLiteral("--installPkg"), packages.value(parts.at(2))});
            QVERIFY2(r.code == 0 && (r.out + r.err).contains(QLatin1String("Package install OK!")),
                     qPrintable(install + QLatin1Char('\n') + r.out + r.err));
        }

        const toolrun::Result r
            = toolrun::run(computer(run + QLatin1Char('-') + lister),
                           {QStringLiteral("--kelbTcp"), boards[board]->tcp(), QStringLiteral("--listPkgs")});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QCOMPARE(listed(r.out + r.err), label);
    }
};

QTEST_GUILESS_MAIN(TestCliPackageNames)
#include "tst_cli_packagenames.moc"
