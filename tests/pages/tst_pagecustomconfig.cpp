#include "commands.h"
#include "configparams.h"
#include "kbytearray.h"
#include "kelbtestenv.h"
#include "packet.h"
#include "pagecustomconfig.h"
#include "paramtable.h"
#include "scriptedaskuser.h"
#include "settle.h"
#include "testsession.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <memory>

namespace {

// A custom configuration's definitions as a script carries them: the board
// names it "Light controls" and shows its two settings on two subgroups.
QByteArray customDefinition()
{
    ConfigParams params;
    ConfigParam name;
    name.type = ConfigParam::TypeNone;
    name.longName = QStringLiteral("Light controls");
    params.addParam(QStringLiteral("hw_name"), name);
    ConfigParam p;
    p.type = ConfigParam::TypeDouble;
    p.longName = QStringLiteral("Speed limit");
    p.valDouble = 25.0;
    p.maxDouble = 100.0;
    p.vTx = TX_SCALED32;
    p.vTxDoubleScale = 1000.0;
    params.addParam(QStringLiteral("speed_limit"), p);
    p.longName = QStringLiteral("Brightness");
    p.valDouble = 50.0;
    params.addParam(QStringLiteral("brightness"), p);
    params.setSerializeOrder({QStringLiteral("speed_limit"), QStringLiteral("brightness")});
    params.addGroup(QStringLiteral("General"));
    params.addSubgroup(QStringLiteral("General"), QStringLiteral("Limits"));
    params.addSubgroupParam(QStringLiteral("General"), QStringLiteral("Limits"), QStringLiteral("speed_limit"));
    params.addSubgroup(QStringLiteral("General"), QStringLiteral("Lights"));
    params.addSubgroupParam(QStringLiteral("General"), QStringLiteral("Lights"), QStringLiteral("brightness"));
    return params.getParamsXmlCompressed();
}

// A stored script image (length, CRC-16 of flags and payload, flags, payload).
QByteArray scriptImage()
{
    const QByteArray script = "(define speed 1)\n" + customDefinition() + "\n(print speed)\n";
    KByteArray body;
    body.appendUint16(0);
    body.append(script);
    KByteArray image;
    image.appendUint32(quint32(script.size()));
    image.appendUint16(Packet::crc16(reinterpret_cast<const unsigned char *>(body.constData()), uint(body.size())));
    image.append(body);
    return image;
}

}

// The custom configuration page against the simulated controller in a process
// of its own, whose stored script describes one custom configuration.
class TestPageCustomConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void tabsPerSubgroup();
    void readAndWriteBack();
    void saveAndLoad_data();
    void saveAndLoad();
    void missingConfigurationTouchesNothing();

private:
    QDoubleSpinBox *speedBox(PageCustomConfig &page);
    QStringList tabTitles(PageCustomConfig &page);

    QTemporaryDir mDir;
    std::unique_ptr<QTemporaryDir> mStore;
    QProcess mPeer;
    std::unique_ptr<BoardSession> mKelb;
    QList<QPair<QString, bool>> mStatus;
    QStringList mDialogs;
    QList<QByteArray> mSent;
    ScriptedAskUser mAsk;
};

void TestPageCustomConfig::initTestCase()
{
    QVERIFY(mDir.isValid());
    mStore = kelbtest::freshSettings();
    const QString simDir = mDir.filePath(QStringLiteral("sim"));
    const QString storage = simDir + QStringLiteral("/Fernwick/Fernwick Tool/virtual_kelb");
    QVERIFY(QDir().mkpath(storage));
    QFile lisp(storage + QStringLiteral("/lisp.bin"));
    QVERIFY(lisp.open(QIODevice::WriteOnly));
    lisp.write(scriptImage());
    lisp.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), mDir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), mDir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("HOME"), mDir.filePath(QStringLiteral("home")));
    mPeer.setProcessEnvironment(env);
    mPeer.start(QStringLiteral(FW_SIM_PEER_PATH), {QStringLiteral("--data-dir"), simDir, QStringLiteral("--no-pty")});
    QVERIFY(mPeer.waitForStarted(10000));
    int port = 0;
    QString line;
    while (line != QLatin1String("READY")) {
        if (!mPeer.canReadLine()) {
            QVERIFY(mPeer.waitForReadyRead(10000));
            continue;
        }
        line = QString::fromUtf8(mPeer.readLine()).trimmed();
        if (line.startsWith(QLatin1String("PORT "))) {
            port = line.mid(5).toInt();
        }
    }
    QVERIFY(port > 0);

    mKelb = testsession::make();
    QSignalSpy loaded(mKelb.get(), &BoardSession::customConfigLoadDone);
    connect(mKelb.get(), &BoardSession::statusMessage, this, [this](const QString &msg, bool good) {
        mStatus.append({msg, good});
    });
    connect(mKelb.get(), &BoardSession::messageDialog, this,
            [this](const QString &title, const QString &msg, bool, bool) { mDialogs.append(title + '|' + msg); });
    connect(mKelb->commands(), &Commands::dataToSend, this, [this](QByteArray &data) { mSent.append(data); });
    testsession::connectTcp(mKelb.get(), quint16(port));
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 20000);
    QVERIFY(mKelb->customConfig(0));
    QTRY_VERIFY_WITH_TIMEOUT(mKelb->customConfig(0)->getParamDouble(QStringLiteral("speed_limit")) == 25.0, 10000);
}

void TestPageCustomConfig::cleanupTestCase()
{
    mKelb.reset();
    mPeer.terminate();
    if (!mPeer.waitForFinished(5000)) {
        mPeer.kill();
        mPeer.waitForFinished(5000);
    }
}

void TestPageCustomConfig::init()
{
    mStatus.clear();
    mDialogs.clear();
    mSent.clear();
}

QDoubleSpinBox *TestPageCustomConfig::speedBox(PageCustomConfig &page)
{
    auto *tabs = page.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    return tabs->count() > 0 ? tabs->widget(0)->findChild<QDoubleSpinBox *>() : nullptr;
}

QStringList TestPageCustomConfig::tabTitles(PageCustomConfig &page)
{
    auto *tabs = page.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i) {
        // Each tab is a parameter table; anything else shows as a marker.
        out.append(qobject_cast<ParamTable *>(tabs->widget(i)) ? tabs->tabText(i) : QStringLiteral("?"));
    }
    return out;
}

void TestPageCustomConfig::tabsPerSubgroup()
{
    PageCustomConfig page;
    page.setKelb(mKelb.get());
    emit mKelb->customConfigLoadDone();
    QCOMPARE(tabTitles(page), (QStringList{"Limits", "Lights"}));
    QCOMPARE(static_cast<ParamTable *>(page.findChild<QTabWidget *>()->widget(1))->rowCount(), 1);

    // The grouping changes: five subgroups, then three.
    ConfigParams *config = mKelb->customConfig(0);
    const QList<ParamGroup> shipped = config->getGrouping();
    for (int n : {5, 3}) {
        QList<ParamSubgroup> subgroups;
        for (int i = 0; i < n; ++i) {
            subgroups.append({QStringLiteral("S%1").arg(i), {QStringLiteral("speed_limit")}});
        }
        config->setGrouping({{QStringLiteral("General"), subgroups}});
        emit mKelb->customConfigLoadDone();
        QCOMPARE(tabTitles(page).size(), n);
    }
    QCOMPARE(tabTitles(page), (QStringList{"S0", "S1", "S2"}));
    config->setGrouping({{QStringLiteral("General"), {}}});
    emit mKelb->customConfigLoadDone();
    QVERIFY(tabTitles(page).isEmpty());
    config->setGrouping(shipped);

    // A page whose configuration the board lacks keeps what it shows.
    PageCustomConfig other;
    other.setKelb(mKelb.get());
    other.setConfigIndex(2);
    emit mKelb->customConfigLoadDone();
    QVERIFY(tabTitles(other).isEmpty());
}

void TestPageCustomConfig::readAndWriteBack()
{
    PageCustomConfig page;
    page.setKelb(mKelb.get());
    emit mKelb->customConfigLoadDone();
    ConfigParams *config = mKelb->customConfig(0);
    const QString speed = QStringLiteral("speed_limit");

    config->updateParamDouble(speed, 0.0);
    QCOMPARE(speedBox(page)->value(), 0.0);
    page.findChild<QPushButton *>(QStringLiteral("readButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(speedBox(page)->value(), 25.0, 5000);
    QTRY_VERIFY(mStatus.contains({QStringLiteral("Light controls updated"), true}));

    config->updateParamDouble(speed, 30.0);
    page.findChild<QPushButton *>(QStringLiteral("writeButton"))->click();
    // The board has taken the write before it answers a reading asked now.
    QVERIFY(settle::boardAnswered(mKelb.get()));
    config->updateParamDouble(speed, 0.0);
    mStatus.clear();
    page.findChild<QPushButton *>(QStringLiteral("readButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(speedBox(page)->value(), 30.0, 5000);

    // The board's defaults are still the described ones.
    page.findChild<QPushButton *>(QStringLiteral("readDefaultButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(speedBox(page)->value(), 25.0, 5000);
}

void TestPageCustomConfig::saveAndLoad_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("written");
    QTest::newRow("mixed-case .XmL kept") << QStringLiteral("conf.XmL") << QStringLiteral("conf.XmL");
    QTest::newRow(".xml appended") << QStringLiteral("conf") << QStringLiteral("conf.xml");
    QTest::newRow("other suffix") << QStringLiteral("conf.txt") << QStringLiteral("conf.txt.xml");
}

void TestPageCustomConfig::saveAndLoad()
{
    QFETCH(QString, answer);
    QFETCH(QString, written);
    QTemporaryDir dir;
    PageCustomConfig page;
    page.setKelb(mKelb.get());
    ConfigParams *config = mKelb->customConfig(0);
    config->updateParamDouble(QStringLiteral("brightness"), 42.0);

    mAsk.path = dir.filePath(answer);
    page.findChild<QPushButton *>(QStringLiteral("saveXmlButton"))->click();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    QFile f(dir.filePath(written));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("CustomConfiguration"));
    QCOMPARE(mStatus.last(), (QPair<QString, bool>{QStringLiteral("Saved custom configuration"), true}));

    config->updateParamDouble(QStringLiteral("brightness"), 1.0);
    mAsk.path = dir.filePath(written);
    page.findChild<QPushButton *>(QStringLiteral("loadXmlButton"))->click();
    QCOMPARE(config->getParamDouble(QStringLiteral("brightness")), 42.0);
    QCOMPARE(mStatus.last(), (QPair<QString, bool>{QStringLiteral("Loaded custom configuration"), true}));

    // A file of another kind is refused with the reader's reason.
    QFile other(dir.filePath(QStringLiteral("motor.xml")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("<?xml version=\"1.0\"?>\n<MCConfiguration><l_current_max>10</l_current_max></MCConfiguration>\n");
    other.close();
    mAsk.path = other.fileName();
    page.findChild<QPushButton *>(QStringLiteral("loadXmlButton"))->click();
    QCOMPARE(mDialogs.size(), 1);
    QVERIFY(mDialogs.first().startsWith(
        QStringLiteral("Load custom configuration|Could not load custom configuration:<BR>")));
    QCOMPARE(config->getParamDouble(QStringLiteral("brightness")), 42.0);

    // Cancelled dialogs change nothing and say nothing.
    mStatus.clear();
    mDialogs.clear();
    mAsk.path.clear();
    page.findChild<QPushButton *>(QStringLiteral("saveXmlButton"))->click();
    page.findChild<QPushButton *>(QStringLiteral("loadXmlButton"))->click();
    QVERIFY(mStatus.isEmpty() && mDialogs.isEmpty());
}

void TestPageCustomConfig::missingConfigurationTouchesNothing()
{
    QTemporaryDir dir;
    PageCustomConfig page;
    const auto click = [&](const char *name) { page.findChild<QPushButton *>(QString::fromLatin1(name))->click(); };
    for (const char *b : {"readButton", "readDefaultButton", "writeButton"}) {
        click(b); // no connection object
    }
    page.setKelb(mKelb.get());
    page.setConfigIndex(2);
    mSent.clear();
    click("writeButton");
    mAsk.path = dir.filePath(QStringLiteral("none.xml"));
    click("saveXmlButton");
    click("loadXmlButton");
    // Whatever the clicks queued has run (what is sent is noted as it goes).
    QVERIFY(settle::queuedWorkRan());
    QTest::qWait(100);
    for (const QByteArray &p : mSent) {
        QVERIFY(quint8(p.at(0)) != COMM_CUSTOM_CONFIG_SET);
    }
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    QVERIFY(mStatus.isEmpty() && mDialogs.isEmpty());
}

QTEST_MAIN(TestPageCustomConfig)
#include "tst_pagecustomconfig.moc"
