#include "clijobrig.h"
#include "kelbtestenv.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

using namespace clirig;

namespace {

// An unconfirmed write that reading the board back shows it did not take.
const char kNotWritten[]
    = "Could not write config: the board did not confirm the write, and read back, it still holds its earlier "
      "configuration.";

// A firmware-version reply of the tool's own firmware version that
// announces count custom configurations.
QByteArray fwReplyWithCustomConfigs(int count)
{
    QByteArray reply = kelbtest::fwReply(DefinitionSets::toolFwVersion().first, DefinitionSets::toolFwVersion().second);
    reply[reply.size() - 1] = char(count);
    return reply;
}

// Gives one value of a configuration file another text, so that writing the
// file changes what the board holds.
bool changeValue(const QString &path, const QByteArray &tag, const QByteArray &value)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray xml = file.readAll();
    file.close();
    const QByteArray open = '<' + tag + '>';
    const qsizetype at = xml.indexOf(open);
    if (at < 0) {
        return false;
    }
    const qsizetype end = xml.indexOf('<', at + open.size());
    xml.replace(at + open.size(), end - at - open.size(), value);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(xml) == xml.size();
}

}

// The exit codes of the configuration XML jobs, from the whole job run the
// way the program runs it, against a scripted board on loopback and real
// files in a temporary folder.
class TestCliExitCodes : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<QTemporaryDir> mHome;
    QTemporaryDir mDir;

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        installCollector();
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        isolateHome(mHome);
    }

    // Each failure ends only its own job: the next configuration job still
    // runs, and a later failure replaces the code.
    void configJobs_data()
    {
        QTest::addColumn<QString>("mcPath");
        QTest::addColumn<bool>("setMc");
        QTest::addColumn<QString>("appPath");
        QTest::addColumn<bool>("setApp");
        QTest::addColumn<QList<int>>("silent");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<bool>("appSaved");

        QTest::newRow("motor read unanswered, app still saved")
            << "mc.xml" << false << "app.xml" << false << QList<int>{COMM_GET_MCCONF} << -2
            << QStringList{"Could not load config: the device did not answer (asked 3 times, 4 s each)"} << true;
        QTest::newRow("motor write unacknowledged")
            << "board_mc.xml" << true << "" << false << QList<int>{COMM_SET_MCCONF} << -4 << QStringList{kNotWritten}
            << false;
        QTest::newRow("app write unacknowledged after a failed motor read")
            << "mc.xml" << false << "board_app.xml" << true << QList<int>{COMM_GET_MCCONF, COMM_SET_APP_CONF} << -4
            << QStringList{"Could not load config: the device did not answer (asked 3 times, 4 s each)", kNotWritten}
            << false;
    }

    void configJobs()
    {
        QFETCH(QString, mcPath);
        QFETCH(bool, setMc);
        QFETCH(QString, appPath);
        QFETCH(bool, setApp);
        QFETCH(QList<int>, silent);
        QFETCH(int, code);
        QFETCH(QStringList, warnings);
        QFETCH(bool, appSaved);

        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, fwReplyWithCustomConfigs(0));
        BoardConfigs configs;
        configs.serve(board);
        for (int id : silent) {
            board.setSilent(id);
        }

        // The files to write from are what the board holds; the files to
        // read into do not exist yet.
        const QString mc = mDir.filePath(QStringLiteral("run_") + mcPath);
        const QString app = appPath.isEmpty() ? QString() : mDir.filePath(QStringLiteral("run_") + appPath);
        QFile::remove(mc);
        if (!app.isEmpty()) {
            QFile::remove(app);
        }
        CliOptions opts = overTcp(board);
        if (setMc) {
            QVERIFY(configs.mc.saveXml(mc, QStringLiteral("MCConfiguration")));
            QVERIFY(changeValue(mc, "l_current_max", "33.5"));
            opts.setMcConf = mc;
        } else {
            opts.getMcConf = mc;
        }
        if (setApp) {
            QVERIFY(configs.app.saveXml(app, QStringLiteral("APPConfiguration")));
            QVERIFY(changeValue(app, "timeout_msec", "777"));
            opts.setAppConf = app;
        } else if (!app.isEmpty()) {
            opts.getAppConf = app;
        }

        auto kelb = headlessKelb(opts);
        QCOMPARE(runJob(*kelb, opts), code);
        for (const QString &w : warnings) {
            QVERIFY2(messages().contains(w), qPrintable(messages().join('\n')));
        }
        if (!setMc) {
            QVERIFY(!QFile::exists(mc));
        }
        if (!app.isEmpty() && !setApp) {
            QCOMPARE(QFile::exists(app), appSaved);
        }
        // A write that was sent went out after a successful read only.
        QCOMPARE(board.receivedCount(COMM_SET_MCCONF) > 0, setMc);
    }

    // Forwarded to a CAN id where nobody answers, the firmware version never
    // comes in and the link is given up: none of the configuration jobs runs.
    void descriptionsNeverReady()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, fwReplyWithCustomConfigs(0));
        BoardConfigs configs;
        configs.serve(board);

        CliOptions opts = overTcp(board);
        opts.canFwd = 9;
        opts.getMcConf = mDir.filePath(QStringLiteral("never_mc.xml"));
        opts.getAppConf = mDir.filePath(QStringLiteral("never_app.xml"));
        auto kelb = headlessKelb(opts);
        QCOMPARE(runJob(*kelb, opts), -1);
        const QStringList why = messages().filter(QStringLiteral("Could not load config: "));
        QCOMPARE(why.size(), 1);
        QVERIFY2(why.first().endsWith(QStringLiteral(" within 20 s")), qPrintable(why.first()));
        QVERIFY(!QFile::exists(opts.getMcConf));
        QVERIFY(!QFile::exists(opts.getAppConf));
        QCOMPARE(board.receivedCount(COMM_GET_MCCONF), 0);
        QCOMPARE(board.receivedCount(COMM_GET_APP_CONF), 0);
    }
};

QTEST_GUILESS_MAIN(TestCliExitCodes)
#include "tst_cli_exitcodes.moc"
