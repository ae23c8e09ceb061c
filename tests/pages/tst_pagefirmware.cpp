#include "pagefirmware.h"

#include "commands.h"
#include "displaypercentage.h"
#include "fakeboard.h"
#include "fakeflash.h"
#include "fwuploader.h"
#include "kelbtestenv.h"
#include "pagerig.h"
#include "rccbundle.h"
#include "scriptedaskuser.h"
#include "setkelb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QResource>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>

#include <memory>

using Files = RccBundle::Files;

namespace {

QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); i++) {
        out << list->item(i)->text();
    }
    return out;
}

QByteArray hexRecord(quint16 offset, int type, const QByteArray &data)
{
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
    return ":" + rec.toHex().toUpper() + "\r\n";
}

struct Box
{
    QString title;
    QString text;
};

}

// The firmware page on catalogues built with rcc into the application-data
// folder, against a scripted board flash over loopback TCP.
class TestPageFirmware : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void listsFollowTheBoard();
    void uploadsWhatTheFileHolds_data();
    void uploadsWhatTheFileHolds();
    void refusalsSendNothing_data();
    void refusalsSendNothing();
    void failedUploadOnTheSimulatedController();
    void allButtonAndProgress();
    // Last: it swaps the registered catalogue for one of a single entry.
    void missingCatalogueShowsTheDownloadNote();

private:
    QString makeRcc(const Files &files, const QString &out);
    bool connectBoard();

    QTemporaryDir mDir;
    std::unique_ptr<QTemporaryDir> mSettings;
    QString mAppData;
    std::unique_ptr<FakeBoard> mBoard;
    std::unique_ptr<FakeFlash> mFlash;
    std::unique_ptr<BoardSession> mKelb;
    QList<Box> mBoxes;
    ScriptedAskUser mAsk;
};

QString TestPageFirmware::makeRcc(const Files &files, const QString &out)
{
    return RccBundle::build(mDir.path(), files, out);
}

void TestPageFirmware::initTestCase()
{
    QVERIFY(mDir.isValid());
    mSettings = kelbtest::freshSettings();
    // An application-data folder of its own, apart from suites running beside it.
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool tst_pagefirmware"));
    mAppData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir(mAppData).removeRecursively();
    QVERIFY(QDir().mkpath(mAppData));

    makeRcc(
        {
            {"res/firmwares/CHANGELOG.md", "# changes"},
            {"res/firmwares/HW60_o_HW75/kelb_default.bin", "hw75-default"},
            {"res/firmwares/HW60_o_HW75/kelb_no_limits.bin", "hw75-nolimits"},
            {"res/firmwares/HW410/KELB_default.bin", "hw410"},
            {"res/bootloaders/HW60_o_HW75.bin", "bl-hw75"},
            {"res/bootloaders/generic.bin", "bl-generic"},
        },
        mAppData + QStringLiteral("/res_fw_7.01.rcc"));
    makeRcc({{"fw_archive/6.05/HW60_o_HW75/kelb_default.bin", "old-hw75"},
             {"fw_archive/6.05/HW410/kelb_default.bin", "old-hw410"}},
            mAppData + QStringLiteral("/res_fw.rcc"));
    makeRcc({{"res/firmwares_esp/esp32c3/boardA/kelb_vorarir.bin", "esp"}},
            mAppData + QStringLiteral("/res_fw_esp32.rcc"));

    mAsk.onAsk = [this](const ScriptedAskUser::Asked &a) { mBoxes.append({a.title, a.text}); };
}

void TestPageFirmware::init()
{
    mBoxes.clear();
    mAsk.answer = AskUser::Yes;
    mKelb.reset();
    mFlash.reset();
    mBoard = std::make_unique<FakeBoard>();
    QVERIFY(mBoard->listen());
    mFlash = std::make_unique<FakeFlash>(mBoard.get());
    mFlash->setHardware(QStringLiteral("hw75"));
    mKelb = testsession::make({.blockFwSwap = true});
}

bool TestPageFirmware::connectBoard()
{
    testsession::connectTcp(mKelb.get(), mBoard->port());
    BoardSession *k = mKelb.get();
    return QTest::qWaitFor([k] { return k->isPortConnected() && k->fwRx(); }, 10000);
}

void TestPageFirmware::listsFollowTheBoard()
{
    PageFirmware page;
    const PageFirmwareForm *ui = page.form();
    QVERIFY(texts(ui->hwList).isEmpty());
    QVERIFY(texts(ui->blList).isEmpty());

    // No link: the whole controller tree and every bootloader.
    pagetest::setKelb(page, mKelb.get());
    QCOMPARE(texts(ui->hwList), (QStringList{"HW410", "HW60 & HW75"}));
    QCOMPARE(texts(ui->blList), (QStringList{"generic", "HW60 & HW75"}));
    QCOMPARE(texts(ui->archVersionList), QStringList{"6.05"});

    QVERIFY(connectBoard());
    QTRY_COMPARE(texts(ui->hwList), QStringList{"HW60 & HW75"});
    QCOMPARE(texts(ui->fwList), QStringList{"kelb_default.bin"});
    QCOMPARE(texts(ui->blList), QStringList{"HW60 & HW75"});
    QVERIFY(ui->fwList->currentItem()->data(Qt::UserRole).toString().endsWith("/HW60_o_HW75/kelb_default.bin"));

    ui->showNonDefaultBox->setChecked(true);
    QCOMPARE(texts(ui->fwList), (QStringList{"kelb_default.bin", "kelb_no_limits.bin"}));
    ui->showAllHwBox->setChecked(true);
    QCOMPARE(texts(ui->hwList), (QStringList{"HW410", "HW60 & HW75"}));

    ui->archVersionList->setCurrentRow(0);
    QCOMPARE(texts(ui->archFwList), QStringList{"HW HW60 & HW75: kelb_default.bin"});
    ui->showAllHwArchBox->setChecked(true);
    ui->archVersionList->setCurrentRow(0);
    QCOMPARE(texts(ui->archFwList).size(), 2);

    const QStringList lines = ui->currentLabel->text().split('\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral("Fw: v7.01, Hw: hw75"));
    QCOMPARE(lines[1], QStringLiteral("01 02 03 04 05 06 07 08 09 0A 0B 0C"));
    QCOMPARE(lines[2], QStringLiteral("Paired: false, Status: STABLE"));
    QCOMPARE(lines[3], QStringLiteral("HW Type: KELB, Phase Filters: No"));
    QCOMPARE(lines[4], QStringLiteral("NRF Name: No, Pin: No"));

    FW_RX_PARAMS unknown;
    unknown.hwType = HW_TYPE(7);
    QCOMPARE(unknown.hwTypeStr(), QStringLiteral("Unknown Hardware"));

    // The board line empties once the link is gone.
    mKelb->disconnectPort();
    QTRY_VERIFY_WITH_TIMEOUT(ui->currentLabel->text().isEmpty(), 2000);
}

void TestPageFirmware::missingCatalogueShowsTheDownloadNote()
{
    const QString latest = mAppData + QStringLiteral("/res_fw_7.01.rcc");
    const QString keep = mDir.filePath(QStringLiteral("kept.rcc"));
    QResource::unregisterResource(latest, QString());
    QVERIFY(QFile::rename(latest, keep));
    makeRcc({{"res/firmwares/CHANGELOG.md", "# changes"}}, latest);
    const auto restore = qScopeGuard([&] {
        QResource::unregisterResource(latest, QString());
        QFile::remove(latest);
        QFile::rename(keep, latest);
        QResource::registerResource(latest, QString());
    });

    // The definitions that carry the note come with the connection.
    QVERIFY(connectBoard());
    PageFirmware page;
    pagetest::setKelb(page, mKelb.get());
    const PageFirmwareForm *ui = page.form();
    QVERIFY(ui->hwList->count() == 0);
    QVERIFY(ui->fwWidget->isHidden());
    QVERIFY(!ui->fwMissingText->isHidden());
    const QString note = mKelb->infoConfig()->getDescription(QStringLiteral("fw_not_downloaded"));
    QVERIFY(!note.isEmpty());
    QTextEdit expected;
    expected.setHtml(note);
    QCOMPARE(ui->fwMissingText->toPlainText(), expected.toPlainText());
    // The note names the button beside it, not the page it is on.
    QVERIFY2(!note.contains(QStringLiteral("firmware page")), qPrintable(note));
    QVERIFY2(note.contains(ui->dlFwButton->text()), qPrintable(note));

    // A failed download says why on the bar, whole in its tool tip.
    const QString failed = QStringLiteral("Download failed: Host 127.0.0.1 not found");
    QVERIFY(QMetaObject::invokeMethod(mKelb.get(), "fwArchiveDlProgress", Q_ARG(QString, failed), Q_ARG(double, 0.0)));
    QCOMPARE(ui->displayDlFw->text(), failed);
    QCOMPARE(ui->displayDlFw->toolTip(), failed);

    // The tab-0 upload names the missing firmware.
    QMetaObject::invokeMethod(&page, "on_uploadButton_clicked");
    QCOMPARE(mBoxes.size(), 1);
    QVERIFY(mBoxes[0].text.startsWith("This version of Fernwick Tool does not include any firmware"));
}

void TestPageFirmware::uploadsWhatTheFileHolds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("included image after its bootloader") << "included";
    QTest::newRow("custom HEX, gap filled") << "hex";
    QTest::newRow("archived image") << "archive";
}

void TestPageFirmware::uploadsWhatTheFileHolds()
{
    QFETCH(QString, kind);
    PageFirmware page;
    pagetest::setKelb(page, mKelb.get());
    QVERIFY(connectBoard());
    const PageFirmwareForm *ui = page.form();
    QTRY_COMPARE(texts(ui->hwList), QStringList{"HW60 & HW75"});

    QByteArray expected;
    if (kind == "included") {
        ui->fwTabWidget->setCurrentIndex(0);
        expected = "hw75-default";
    } else if (kind == "archive") {
        ui->fwTabWidget->setCurrentIndex(3);
        ui->archVersionList->setCurrentRow(0);
        expected = "old-hw75";
    } else {
        QByteArray first(16, '\0');
        for (int i = 0; i < first.size(); i++) {
            first[i] = char(i * 7 + 1);
        }
        const QByteArray second("second block");
        const QString hex = mDir.filePath(QStringLiteral("image.HEX"));
        QFile f(hex);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(hexRecord(0, 4, QByteArray::fromHex("0800")) + hexRecord(0x0100, 0, second) + hexRecord(0, 0, first)
                + ":00000001FF\r\n");
        f.close();
        ui->fwTabWidget->setCurrentIndex(1);
        ui->fw3Edit->setText(hex);
        ui->useFw3Button->setChecked(true);
        ui->fwCustomBlBox->setChecked(false);
        expected = first + QByteArray(240, char(0xFF)) + second;
    }

    QMetaObject::invokeMethod(&page, "on_uploadButton_clicked");
    QTRY_COMPARE(mFlash->rebootCount(), 1);
    QCOMPARE(mFlash->installedImage(), expected);
    QCOMPARE(mBoxes.size(), 2);
    QCOMPARE(mBoxes[0].title, QStringLiteral("Warning"));
    QCOMPARE(mBoxes[1].title, QStringLiteral("Warning"));
    QVERIFY(mBoxes[1].text.startsWith("The firmware upload is done."));
    // The board takes bootloader erasing, so the included and archived
    // images bring the selected bootloader along; the custom file does not
    // when its box is cleared, and the closing note then says so.
    const bool withBl = kind != "hex";
    const QByteArray bl("bl-hw75");
    QCOMPARE(mFlash->read(mFlash->bootloaderOffset(), bl.size()) == bl, withBl);
    QCOMPARE(mBoxes[1].text.contains("a bootloader is probably missing"), !withBl);
}

void TestPageFirmware::refusalsSendNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("shownCount");

    const QString confirm = QStringLiteral("Uploading firmware for the wrong hardware version WILL damage");
    QTest::newRow("9,000,000-byte .bin") << "big.bin" << qint64(9000000) << true
                                         << "The selected file is too large to be a firmware." << 1;
    QTest::newRow("9,000,000-byte .hex passes the size check") << "big.hex" << qint64(9000000) << false << confirm << 1;
    QTest::newRow("8,000,000-byte .BIN passes") << "limit.BIN" << qint64(8000000) << false << confirm << 1;
    QTest::newRow("empty custom row") << "" << qint64(0) << true << "The selected file name seems to be invalid." << 1;
    QTest::newRow("other extension") << "image.elf" << qint64(10) << true
                                     << "The selected file name seems to be invalid." << 1;
    QTest::newRow("missing file") << "gone.bin" << qint64(-1) << true
                                  << "Could not open file. Make sure that the path is valid." << 1;
    QTest::newRow("overlapping HEX segments")
        << "overlap.hex" << qint64(-2) << true << "The HEX file has overlapping segments and cannot be uploaded." << 2;
}

void TestPageFirmware::refusalsSendNothing()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, answerYes);
    QFETCH(QString, box);
    QFETCH(int, shownCount);

    QString path = name.isEmpty() ? QString() : mDir.filePath(name);
    if (size >= 0 && !name.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(size));
        f.close();
    } else if (size == -2) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(hexRecord(0x10, 0, "abcdef") + hexRecord(0x12, 0, "xy") + ":00000001FF\r\n");
        f.close();
    }

    PageFirmware page;
    pagetest::setKelb(page, mKelb.get());
    QSignalSpy dialogs(mKelb.get(), &BoardSession::messageDialog);
    QVERIFY(connectBoard());
    const PageFirmwareForm *ui = page.form();
    ui->fwTabWidget->setCurrentIndex(1);
    ui->fwEdit->setText(path);
    ui->fwCustomBlBox->setChecked(false);
    mAsk.answer = answerYes ? AskUser::Yes : AskUser::No;
    const int writes = mFlash->writeCount();
    const int erases = mFlash->eraseCount();

    QMetaObject::invokeMethod(&page, "on_uploadButton_clicked");
    QStringList shown;
    for (const Box &b : mBoxes) {
        shown << b.text;
    }
    for (const QVariantList &d : dialogs) {
        shown << d.at(1).toString();
    }
    // An overlapping HEX file is found when it is read, after the confirmation.
    QCOMPARE(shown.size(), shownCount);
    QVERIFY2(shown.last().startsWith(box), qPrintable(shown.last()));
    QCOMPARE(mFlash->writeCount(), writes);
    QCOMPARE(mFlash->eraseCount(), erases);
    QVERIFY(mKelb->isPortConnected());
}

void TestPageFirmware::failedUploadOnTheSimulatedController()
{
    PageRig rig;
    QVERIFY(rig.start());
    PageFirmware page;
    pagetest::setKelb(page, rig.kelb.get());
    const PageFirmwareForm *ui = page.form();
    const QString bin = mDir.filePath(QStringLiteral("sim.bin"));
    QFile f(bin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    ui->fwTabWidget->setCurrentIndex(1);
    ui->fwEdit->setText(bin);
    ui->fwCustomBlBox->setChecked(false);

    QMetaObject::invokeMethod(&page, "on_uploadButton_clicked");
    QCOMPARE(mBoxes.size(), 1); // the confirmation, and no closing box
    QVERIFY(ui->display->text().startsWith(QStringLiteral("Erasing buffer failed")));
    QVERIFY(ui->uploadButton->isEnabled());
    QVERIFY(!ui->cancelButton->isEnabled());
}

void TestPageFirmware::allButtonAndProgress()
{
    PageFirmware page;
    pagetest::setKelb(page, mKelb.get());
    QVERIFY(connectBoard());
    const PageFirmwareForm *ui = page.form();
    QTRY_VERIFY_WITH_TIMEOUT(ui->uploadAllButton->isEnabled(), 1000);
    mKelb->commands()->setSendCan(true, 5);
    QTRY_VERIFY_WITH_TIMEOUT(!ui->uploadAllButton->isEnabled(), 600);
    mKelb->commands()->setSendCan(false);
    QTRY_VERIFY_WITH_TIMEOUT(ui->uploadAllButton->isEnabled(), 600);

    emit FwUploader::of(mKelb.get())->fwUploadStatus(QStringLiteral("Uploading"), 0.425, true);
    QCOMPARE(ui->display->text(), QStringLiteral("Uploading (42.5 %)"));
    QCOMPARE(ui->display->value(), 42.5);
    QVERIFY(!ui->uploadButton->isEnabled());
    QVERIFY(ui->cancelButton->isEnabled());
    emit FwUploader::of(mKelb.get())->fwUploadStatus(QStringLiteral("Upload done"), 1.0, false);
    QCOMPARE(ui->display->text(), QStringLiteral("Upload done"));
    QVERIFY(ui->uploadButton->isEnabled());
    QVERIFY(!ui->cancelButton->isEnabled());
}

QTEST_MAIN(TestPageFirmware)
#include "tst_pagefirmware.moc"
