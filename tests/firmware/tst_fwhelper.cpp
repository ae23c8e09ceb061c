#include "fwhelper.h"

#include "configparams.h"
#include "fakeboard.h"
#include "fakeflash.h"
#include "rccbundle.h"
#include "testsession.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QResource>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

using Files = RccBundle::Files;
using Blocks = QMap<quint32, QByteArray>;

namespace {

FW_RX_PARAMS board(int hwType, const QString &hw, const QByteArray &uuid = QByteArray::fromHex("0102030405060708"))
{
    FW_RX_PARAMS p;
    p.major = 6;
    p.minor = 5;
    p.hwType = HW_TYPE(hwType);
    p.hw = hw;
    p.uuid = uuid;
    return p;
}

// The display names of a list.
QStringList names(const QVariantMap &map)
{
    return map.keys();
}

}

// The firmware catalogue, read from resource bundles of small dummy images
// that the test builds with rcc and registers as the program would register
// its built-in resources and downloaded archives.
class TestFwHelper : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    QString mCatalogue;
    QString mChangelogOnly;
    QString mArchive;
    QString mLatest;
    QTemporaryDir mSettings;
    int mBundles = 0;

    QString makeBundle(const Files &files)
    {
        return RccBundle::build(mDir.path(), files, mDir.filePath(QStringLiteral("bundle%1.rcc").arg(mBundles++)));
    }

    static QString appData() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(mDir.isValid());
        QVERIFY(mSettings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
        QDir(appData()).removeRecursively();

        mCatalogue = makeBundle({
            {"res/firmwares/CHANGELOG.md", "# changes"},
            {"res/firmwares/Alpha_o_Beta/KELB_default.bin", "alpha-default"},
            {"res/firmwares/Alpha_o_Beta/KELB_default_no_hw_limits.bin", "alpha-nolimits"},
            {"res/firmwares/Alpha_o_Beta/KELB_lua.bin", "alpha-lua"},
            {"res/firmwares/Alpha_o_Beta/notes.txt", "not an image"},
            {"res/firmwares/Gamma/kelb_vorarir.bin", "gamma"},
            {"res/firmwares_bms/BmsOne/kelb_default.bin", "bms"},
            {"res/firmwares_esp/groupA/modX/kelb_default.bin", "modx-a"},
            {"res/firmwares_esp/groupB/modX/kelb_default.bin", "modx-b"},
            {"res/firmwares_esp/groupB/modY/kelb_default.bin", "mody"},
            {"res/bootloaders/generic.bin", "bl-generic"},
            {"res/bootloaders/Alpha_o_Beta.bin", "bl-alpha-beta"},
            {"res/bootloaders/Gamma.bin.bin", "bl-gamma"},
            {"res/bootloaders_bms/generic.bin", "bl-bms"},
            {"res/bootloaders_custom_module/stm32g431/stm32g431.bin", "bl-stm"},
        });
        mChangelogOnly = makeBundle({{"res/firmwares/CHANGELOG.md", "# changes"}});
        mArchive = makeBundle({
            {"fw_archive/6.05/Alpha_o_Beta/kelb_default.bin", "old-alpha"},
            {"fw_archive/6.05/Alpha_o_Beta/kelb_lua.bin", "old-alpha-lua"},
            {"fw_archive/6.05/Gamma/KELB_default.bin", "old-gamma"},
            {"fw_archive/5.03/Gamma/kelb_default.bin", "older-gamma"},
        });
        mLatest = makeBundle({{"res/firmwares/Latest/KELB_default.bin", "latest"}});
    }

    void cleanupTestCase() { QDir(appData()).removeRecursively(); }

    void hardwareLists_data()
    {
        QTest::addColumn<int>("hwType");
        QTest::addColumn<QString>("boardHw");
        QTest::addColumn<QString>("hw");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("listState");

        QTest::newRow("all folders, never the change log") << 0 << "Alpha"
                                                           << "" << QStringList{"Alpha & Beta", "Gamma"} << 2;
        QTest::newRow("second name of a joined folder, other case") << 0 << "beta"
                                                                    << "bEtA" << QStringList{"Alpha & Beta"} << 2;
        QTest::newRow("a prefix is not a name") << 0 << "Gam"
                                                << "Gam" << QStringList{} << 1;
        QTest::newRow("battery board") << 1 << "BmsOne"
                                       << "" << QStringList{"BmsOne"} << 2;
        QTest::newRow("battery board, other name") << 1 << "Other"
                                                   << "Other" << QStringList{} << 0;
        QTest::newRow("unknown type reads the controller folders") << 7 << ""
                                                                   << "Gamma" << QStringList{"Gamma"} << 2;
        QTest::newRow("custom module, first group wins") << 2 << "modX"
                                                         << "ignored" << QStringList{"modX"} << 2;
        QTest::newRow("custom module, exact case only") << 2 << "modx"
                                                        << "" << QStringList{} << 1;
        QTest::newRow("custom module name may not leave its group") << 2 << "../groupB/modY"
                                                                    << "" << QStringList{} << 1;
    }

    void hardwareLists()
    {
        QFETCH(int, hwType);
        QFETCH(QString, boardHw);
        QFETCH(QString, hw);
        QFETCH(QStringList, expected);
        QFETCH(int, listState);

        QVERIFY(QResource::registerResource(mCatalogue));
        FwHelper helper;
        const QVariantMap list = helper.getHardwares(board(hwType, boardHw), hw);
        QResource::unregisterResource(mCatalogue);
        QCOMPARE(names(list), expected);
        QCOMPARE(helper.listState(), listState);
        for (const QVariant &path : list) {
            QVERIFY(path.toString().startsWith(QLatin1Char(':')));
        }
        if (hwType == 2 && !expected.isEmpty()) {
            QVERIFY(list.first().toString().endsWith(QStringLiteral("groupA/modX")));
        }
    }

    void firmwaresOfAFolder()
    {
        QVERIFY(QResource::registerResource(mCatalogue));
        FwHelper helper;
        const QVariantMap hws = helper.getHardwares(board(0, "Alpha"), "Alpha");
        const QVariantMap fws = helper.getFirmwares(hws.value("Alpha & Beta").toString());
        QCOMPARE(names(fws), (QStringList{"KELB_default.bin", "KELB_lua.bin"}));
        QFile f(fws.value("KELB_lua.bin").toString());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("alpha-lua"));
        QCOMPARE(names(helper.getFirmwares(hws.value("Alpha & Beta").toString() + "/../Gamma")),
                 QStringList{"kelb_vorarir.bin"});
        QVERIFY(helper.getFirmwares(QString()).isEmpty());
        QResource::unregisterResource(mCatalogue);
    }

    void bootloaderLists_data()
    {
        QTest::addColumn<FW_RX_PARAMS>("params");
        QTest::addColumn<QString>("hw");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("named by a joined file") << board(0, "beta") << "BETA" << QStringList{"Alpha & Beta"};
        QTest::newRow("every .bin is cut from the name") << board(0, "Gamma") << "gamma" << QStringList{"Gamma"};
        QTest::newRow("no file names it: generic") << board(0, "Delta") << "Delta" << QStringList{"generic"};
        QTest::newRow("no hardware name: every file")
            << board(0, "") << "" << QStringList{"Alpha & Beta", "Gamma", "generic"};
        QTest::newRow("battery board") << board(1, "BmsOne") << "BmsOne" << QStringList{"generic"};
        QTest::newRow("custom module on the STM32G431") << board(2, "modX") << "modX" << QStringList{"stm32g431"};
        QTest::newRow("the custom module of the battery boards")
            << board(2, FwHelper::kBmsBootloaderModuleHw) << FwHelper::kBmsBootloaderModuleHw << QStringList{"generic"};
        QTest::newRow("custom module whose UUID ends in four zeros")
            << board(2, "modX", QByteArray::fromHex("0a0b00000000")) << "modX" << QStringList{};
        QTest::newRow("unknown type") << board(3, "Alpha") << "Alpha" << QStringList{};
    }

    void bootloaderLists()
    {
        QFETCH(FW_RX_PARAMS, params);
        QFETCH(QString, hw);
        QFETCH(QStringList, expected);
        QVERIFY(QResource::registerResource(mCatalogue));
        FwHelper helper;
        const QVariantMap list = helper.getBootloaders(params, hw);
        QResource::unregisterResource(mCatalogue);
        QCOMPARE(names(list), expected);
    }

    void builtinBootloader_data()
    {
        QTest::addColumn<FW_RX_PARAMS>("params");
        QTest::addColumn<QString>("path");

        QTest::newRow("joined name, any case") << board(0, "bEtA") << "://res/bootloaders/Alpha_o_Beta.bin";
        QTest::newRow("a prefix is not a name") << board(0, "Bet") << "://res/bootloaders/generic.bin";
        QTest::newRow("no name") << board(0, "") << "://res/bootloaders/generic.bin";
        QTest::newRow("battery board") << board(1, "Alpha") << "://res/bootloaders_bms/generic.bin";
        QTest::newRow("custom module, short UUID") << board(2, "modX", QByteArray::fromHex("0000"))
                                                   << "://res/bootloaders_custom_module/stm32g431/stm32g431.bin";
        QTest::newRow("custom module of the battery boards")
            << board(2, FwHelper::kBmsBootloaderModuleHw) << "://res/bootloaders_bms/generic.bin";
        QTest::newRow("custom module, UUID ends in four zeros")
            << board(2, "modX", QByteArray::fromHex("1100000000")) << "";
        QTest::newRow("type 3") << board(3, "Alpha") << "";
    }

    void builtinBootloader()
    {
        QFETCH(FW_RX_PARAMS, params);
        QFETCH(QString, path);
        QVERIFY(QResource::registerResource(mCatalogue));
        const QString chosen = FwHelper::builtinBootloaderPath(params);
        QResource::unregisterResource(mCatalogue);
        QCOMPARE(chosen, path);
    }

    void downloadTextFollowsTheListState()
    {
        const auto session = testsession::make();
        BoardSession &kelb = *session;
        ConfigParam notDownloaded;
        notDownloaded.description = QStringLiteral("<b>download</b>");
        ConfigParam notIncluded;
        notIncluded.description = QStringLiteral("<b>not included</b>");
        kelb.infoConfig()->addParam(QStringLiteral("fw_not_downloaded"), notDownloaded);
        kelb.infoConfig()->addParam(QStringLiteral("fw_not_included"), notIncluded);

        FwHelper helper;
        QVERIFY(QResource::registerResource(mChangelogOnly));
        QVERIFY(helper.getHardwares(board(0, "Alpha"), "Alpha").isEmpty());
        QResource::unregisterResource(mChangelogOnly);
        QCOMPARE(helper.listState(), 0);
        QCOMPARE(helper.fwDlText(&kelb), QStringLiteral("<b>download</b>"));
        QCOMPARE(helper.fwDlText(nullptr), QString());

        QVERIFY(QResource::registerResource(mCatalogue));
        QVERIFY(helper.getHardwares(board(0, "Delta"), "Delta").isEmpty());
        QCOMPARE(helper.listState(), 1);
        QCOMPARE(helper.fwDlText(&kelb), QStringLiteral("<b>not included</b>"));

        QVERIFY(!helper.getHardwares(board(0, "Alpha"), "Alpha").isEmpty());
        QCOMPARE(helper.fwDlText(&kelb), QString());
        QResource::unregisterResource(mCatalogue);

        const auto bareSession = testsession::make();

        BoardSession &bare = *bareSession;
        QVERIFY(helper.getHardwares(board(0, "Alpha"), "Alpha").isEmpty());
        QCOMPARE(helper.fwDlText(&bare), QString());
    }

    void downloadedArchives()
    {
        FwHelper helper;
        QVERIFY(helper.getArchiveDirs().isEmpty());
        QVERIFY(QDir(appData()).exists());

        QVERIFY(QFile::copy(mArchive, FwHelper::olderArchivePath()));
        const QVariantMap dirs = helper.getArchiveDirs();
        QCOMPARE(names(dirs), (QStringList{"5.03", "6.05"}));

        const QString v605 = dirs.value("6.05").toString();
        QCOMPARE(helper.getArchiveFirmwares(v605, board(0, "ALPHA")),
                 (QVariantMap{{"HW Alpha & Beta: kelb_default.bin", v605 + "/Alpha_o_Beta/kelb_default.bin"}}));
        QCOMPARE(names(helper.getArchiveFirmwares(v605, board(0, ""))),
                 (QStringList{"HW Alpha & Beta: kelb_default.bin", "HW Gamma: KELB_default.bin"}));
        QVERIFY(helper.getArchiveFirmwares(v605, board(0, "Delta")).isEmpty());
        QResource::unregisterResource(FwHelper::olderArchivePath());
        QFile::remove(FwHelper::olderArchivePath());

        // The latest archive is registered when a helper is made, and again
        // by reloadLatest after a download replaced it.
        QVERIFY(FwHelper::latestArchivePath().endsWith(QStringLiteral("/res_fw_7.01.rcc")));
        QVERIFY(QFile::copy(mLatest, FwHelper::latestArchivePath()));
        FwHelper later;
        QCOMPARE(names(later.getHardwares(board(0, "Latest"), "Latest")), QStringList{"Latest"});
        QFile::remove(FwHelper::latestArchivePath());
        QVERIFY(QFile::copy(mChangelogOnly, FwHelper::latestArchivePath()));
        later.reloadLatest();
        QVERIFY(later.getHardwares(board(0, "Latest"), "Latest").isEmpty());
        QCOMPARE(later.listState(), 0);
        QResource::unregisterResource(FwHelper::latestArchivePath());
        QFile::remove(FwHelper::latestArchivePath());
    }

    void flatten_data()
    {
        QTest::addColumn<Blocks>("blocks");
        QTest::addColumn<QByteArray>("image");

        QTest::newRow("two blocks 256 apart") << Blocks{{0x08000000, QByteArray(16, 'a')}, {0x08000100, "bc"}}
                                              << QByteArray(16, 'a') + QByteArray(240, char(0xFF)) + "bc";
        QTest::newRow("overlap is appended without fill")
            << Blocks{{0x10, "abcd"}, {0x12, "xy"}} << QByteArray("abcdxy");
        QTest::newRow("nothing") << Blocks{} << QByteArray();
    }

    void flatten()
    {
        QFETCH(Blocks, blocks);
        QFETCH(QByteArray, image);
        QByteArray out;
        QVERIFY(FwHelper::flattenBlocks(blocks, out));
        QCOMPARE(out, image);
    }

    void flattenRefusesAGapBeyondAnyImage()
    {
        QByteArray out("old");
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("span"));
        QVERIFY(!FwHelper::flattenBlocks(Blocks{{0, "a"}, {0x00800000, "b"}}, out));
        QVERIFY(out.isEmpty());
    }

    // Refusals before anything is sent, each as a dialog titled "Upload Error".
    void uploadRefusals_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("checkName");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("message");

        QTest::newRow("name check") << "fw.txt" << qint64(10) << true << ""
                                    << "The selected file name seems to be invalid.";
        QTest::newRow("too large") << "fw.bin" << qint64(8000001) << true << ""
                                   << "The selected file is too large to be a firmware.";
        QTest::newRow("HEX text counts too") << "fw.hex" << qint64(8000001) << false << ""
                                             << "The selected file is too large to be a firmware.";
        QTest::newRow("missing file") << "" << qint64(0) << false << ""
                                      << "Could not open file. Make sure that the path is valid.";
        QTest::newRow("upper-case prefix is kept") << "fw.bin" << qint64(10) << true << "FILE:/"
                                                   << "Could not open file. Make sure that the path is valid.";
    }

    void uploadRefusals()
    {
        QFETCH(QString, fileName);
        QFETCH(qint64, size);
        QFETCH(bool, checkName);
        QFETCH(QString, prefix);
        QFETCH(QString, message);

        QString path = mDir.filePath(QStringLiteral("missing.bin"));
        if (!fileName.isEmpty()) {
            path = mDir.filePath(fileName);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(size));
        }
        const auto session = testsession::make();
        BoardSession &kelb = *session;
        QSignalSpy dialogs(&kelb, &BoardSession::messageDialog);
        FwHelper helper;
        if (message.startsWith("Could not open")) {
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("."));
        }
        QVERIFY(!helper.uploadFirmwareV2(prefix + path, &kelb, false, checkName, false, true));
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("Upload Error"));
        QCOMPARE(dialogs.first().at(1).toString(), message);
        QCOMPARE(dialogs.first().at(2).toBool(), false);
        QCOMPARE(dialogs.first().at(3).toBool(), false);
    }

    // The touch interfaces hand their connection object to the helper from
    // QML, where the parameter is the board session it implements.
    void qmlPassesTheConnectionAsItsSession()
    {
        FwHelper::registerQmlType();
        const auto session = testsession::make();
        BoardSession &kelb = *session;
        QSignalSpy dialogs(&kelb, &BoardSession::messageDialog);
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("kelb"), &kelb);
        QQmlComponent component(&engine);
        component.setData(
            "import QtQml 2.0\n"
            "import Holmer.kelb.fwhelper 1.0\n"
            "FwHelper { property bool result: uploadFirmwareV2(\"fw.txt\", kelb, false, true, false, true) }",
            QUrl());
        std::unique_ptr<QObject> helper(component.create());
        QVERIFY2(helper, qPrintable(component.errorString()));
        QCOMPARE(helper->property("result").toBool(), false);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first().at(1).toString(), QStringLiteral("The selected file name seems to be invalid."));
    }

    void unreadableHexFailsWithoutDialog()
    {
        const QString path = mDir.filePath(QStringLiteral("broken.HEX"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(":0000000");
        f.close();
        const auto session = testsession::make();
        BoardSession &kelb = *session;
        QSignalSpy dialogs(&kelb, &BoardSession::messageDialog);
        FwHelper helper;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Line too short:"));
        QVERIFY(!helper.uploadFirmwareV2(QStringLiteral("file:/") + path, &kelb, false, true, false, true));
        QCOMPARE(dialogs.size(), 0);
    }

    // What reaches the board: a HEX file flattened from its lowest address,
    // and any other file as it is when the name is not checked.
    void uploadsThroughTheConnection()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        const auto session = testsession::make();
        BoardSession &kelb = *session;
        testsession::setBlockFwSwap(&kelb, true);
        testsession::connectTcp(&kelb, board.port());
        QTRY_VERIFY_WITH_TIMEOUT(kelb.isPortConnected() && kelb.fwRx(), 10000);

        QByteArray first(16, '\0');
        for (int i = 0; i < first.size(); i++) {
            first[i] = char(i * 7);
        }
        const QByteArray second("second block");
        auto record = [](quint16 offset, int type, const QByteArray &data) {
            QByteArray rec;
            rec.append(char(data.size()));
            rec.append(char(offset >> 8));
            rec.append(char(offset));
            rec.append(char(type));
            rec.append(data);
            quint8 sum = 0;
            for (char c : rec) {
                sum = quint8(sum + quint8(c));
            }
            rec.append(char(quint8(-sum)));
            return ":" + rec.toHex() + "\r\n";
        };
        const QString hex = mDir.filePath(QStringLiteral("image.HEX"));
        QFile f(hex);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(record(0, 4, QByteArray::fromHex("0800")) + record(0x0100, 0, second) + record(0, 0, first)
                + ":00000001FF\r\n");
        f.close();

        FwHelper helper;
        QVERIFY(helper.uploadFirmwareV2(QStringLiteral("file:/") + hex, &kelb, false, true, false, true));
        QTRY_COMPARE(flash.rebootCount(), 1);
        QCOMPARE(flash.installedImage(), first + QByteArray(240, char(0xFF)) + second);

        // The upload closed the link after the jump.
        QTRY_VERIFY(!kelb.isPortConnected());
        testsession::connectTcp(&kelb, board.port());
        QTRY_VERIFY_WITH_TIMEOUT(kelb.isPortConnected() && kelb.fwRx(), 10000);
        const QString txt = mDir.filePath(QStringLiteral("image.txt"));
        QFile t(txt);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("plain bytes of an image");
        t.close();
        QVERIFY(helper.uploadFirmware(txt, &kelb, false, false, false));
        QTRY_COMPARE(flash.rebootCount(), 2);
        QCOMPARE(flash.installedImage(), QByteArray("plain bytes of an image"));
    }

    void deferredUploadReportsThroughTheSignal()
    {
        const auto session = testsession::make();
        BoardSession &kelb = *session;
        QSignalSpy dialogs(&kelb, &BoardSession::messageDialog);
        FwHelper helper;
        QSignalSpy results(&helper, &FwHelper::fwUploadRes);
        const QString missing = mDir.filePath(QStringLiteral("nothing.bin"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("."));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("."));
        QVERIFY(helper.uploadFirmwareSingleShotTimer(missing, &kelb, false, true, false, missing + "_bl.bin"));
        QCOMPARE(results.size(), 0);
        QVERIFY(results.wait(5000));
        // The failed bootloader ends the run: the firmware is not tried.
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first(), (QList<QVariant>{false, false}));
        QCOMPARE(dialogs.size(), 1);

        // A helper destroyed before its timer fires runs nothing.
        auto *gone = new FwHelper;
        QVERIFY(gone->uploadFirmwareSingleShotTimer(missing, &kelb, true, true, false, QString()));
        delete gone;
        // A while for a run that must not come.
        QTest::qWait(50);
        QCOMPARE(dialogs.size(), 1);
    }
};

QTEST_MAIN(TestFwHelper)
#include "tst_fwhelper.moc"
