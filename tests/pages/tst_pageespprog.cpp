#include "pageespprog.h"

#include "displaypercentage.h"
#include "esploader.h"
#include "fakeboard.h"
#include "fakeesprom.h"
#include "fakeflash.h"
#include "kelbtestenv.h"
#include "modemlines.h"
#include "setkelb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QResource>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

#include <memory>

namespace {

QByteArray bytes(int size, int seed)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; i++) {
        out[i] = char((i * 13 + seed) & 0xFF);
    }
    return out;
}

QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); i++) {
        out << list->item(i)->text();
    }
    return out;
}

}

// The ESP32 page on an ESP32 archive built with rcc into the application-data
// folder, flashing a fake ROM on a pseudo-terminal, or a board flash through
// the controller connection.
class TestPageEspProg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsBoardsOfEveryChip();
    void flashesTheThreeImages_data();
    void flashesTheThreeImages();
    void failedBootloaderStepWritesNothingMore();
    void eraseQmlClearsItsRegionOnly();
    void flashUsingBootloader();

private:
    bool connectChip(FakeEspRom::Chip chip);

    QTemporaryDir mDir;
    std::unique_ptr<QTemporaryDir> mSettings;
    std::unique_ptr<FakeEspRom> mRom;
    std::unique_ptr<BoardSession> mKelb;
    std::unique_ptr<PageEspProg> mPage;
};

void TestPageEspProg::initTestCase()
{
    QVERIFY(mDir.isValid());
    mSettings = kelbtest::freshSettings();
    // An application-data folder of its own, apart from suites running beside it.
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool tst_pageespprog"));
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(QDir().mkpath(appData));
    const QString root = mDir.filePath(QStringLiteral("bundle"));
    const QMap<QString, QByteArray> files = {
        {"res/firmwares_esp/esp32c3/boardC3/bootloader.bin", bytes(3000, 1)},
        {"res/firmwares_esp/esp32c3/boardC3/partition-table.bin", bytes(3072, 2)},
        {"res/firmwares_esp/esp32c3/boardC3/kelb_vorarir.bin", bytes(5000, 3)},
        {"res/firmwares_esp/esp32c3/boardC3/kelb_vorarir_lua.bin", bytes(4000, 4)},
        {"res/firmwares_esp/esp32c3/halfBoard/bootloader.bin", bytes(10, 5)},
        {"res/firmwares_esp/esp32c3/halfBoard/kelb_vorarir.bin", bytes(10, 6)},
        {"res/firmwares_esp/esp32/boardE/bootloader.bin", bytes(2000, 7)},
        {"res/firmwares_esp/esp32/boardE/partition-table.bin", bytes(3072, 8)},
        {"res/firmwares_esp/esp32/boardE/kelb_vorarir.bin", bytes(6000, 9)},
    };
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">\n");
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QDir().mkpath(QFileInfo(root + "/" + it.key()).absolutePath());
        QFile f(root + "/" + it.key());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value());
        qrc += QStringLiteral("<file>%1</file>\n").arg(it.key());
    }
    qrc += QStringLiteral("</qresource></RCC>\n");
    QFile q(root + "/bundle.qrc");
    QVERIFY(q.open(QIODevice::WriteOnly));
    q.write(qrc.toUtf8());
    q.close();
    QProcess rcc;
    rcc.start(
        QStringLiteral(FW_RCC_PATH),
        {QStringLiteral("-binary"), QStringLiteral("-o"), appData + QStringLiteral("/res_fw_esp32.rcc"), q.fileName()});
    QVERIFY(rcc.waitForFinished(60000) && rcc.exitCode() == 0);
}

void TestPageEspProg::init()
{
    ModemLines::clear();
    mKelb = testsession::make();
    mPage = std::make_unique<PageEspProg>();
}

void TestPageEspProg::cleanup()
{
    if (Esp32Flash::isEspConnected()) {
        QMetaObject::invokeMethod(mPage.get(), "on_serialDisconnectButton_clicked");
    }
    mPage.reset();
    mKelb.reset();
    mRom.reset();
}

bool TestPageEspProg::connectChip(FakeEspRom::Chip chip)
{
    mRom = std::make_unique<FakeEspRom>(chip);
    if (!mRom->isValid()) {
        return false;
    }
    mRom->setResetGate([] { return ModemLines::resetSeen(); });
    mRom->start();
    const QString path = mRom->slavePath();
    testsession::setSerialPortLister(mKelb.get(), [path]() {
        SerialPortLister::Port p;
        p.portName = QFileInfo(path).fileName();
        p.systemLocation = path;
        return QList<SerialPortLister::Port>{p};
    });
    pagetest::setKelb(*mPage, mKelb.get());
    if (mPage->form()->serialPortBox->currentData().toString() != path) {
        return false;
    }
    QMetaObject::invokeMethod(mPage.get(), "on_serialConnectButton_clicked");
    return Esp32Flash::isEspConnected();
}

void TestPageEspProg::listsBoardsOfEveryChip()
{
    const QListWidget *list = mPage->form()->fwList;
    // Without three images a board is not offered; with the Lua image too it
    // is offered twice.
    QCOMPARE(texts(list), (QStringList{"boardE", "boardC3", "boardC3 (Lua)"}));
    QCOMPARE(list->item(2)->data(Qt::UserRole + 1).toString(), QStringLiteral("kelb_vorarir_lua.bin"));
    QCOMPARE(list->item(1)->data(Qt::UserRole + 1).toString(), QStringLiteral("kelb_vorarir.bin"));

    QVERIFY(connectChip({0, 5}));
    QCOMPARE(texts(list), (QStringList{"boardC3", "boardC3 (Lua)"}));
    QTRY_VERIFY(!mPage->form()->serialConnectButton->isEnabled());
    QVERIFY(!mPage->form()->flashBlButton->isEnabled());

    QMetaObject::invokeMethod(mPage.get(), "on_serialDisconnectButton_clicked");
    QCOMPARE(texts(list).size(), 3);
    QTRY_VERIFY(!mPage->form()->flashButton->isEnabled());
}

void TestPageEspProg::flashesTheThreeImages_data()
{
    QTest::addColumn<quint32>("magic");
    QTest::addColumn<int>("chipId");
    QTest::addColumn<QString>("board");
    QTest::addColumn<quint32>("blAt");
    QTest::addColumn<int>("blSize");
    QTest::addColumn<int>("appSeed");
    QTest::newRow("ESP32-C3, Lua application") << 0u << 5 << "boardC3 (Lua)" << 0u << 3000 << 4;
    QTest::newRow("ESP32, bootloader at 0x1000") << 0x00F01D83u << -1 << "boardE" << 0x1000u << 2000 << 9;
}

void TestPageEspProg::flashesTheThreeImages()
{
    QFETCH(quint32, magic);
    QFETCH(int, chipId);
    QFETCH(QString, board);
    QFETCH(quint32, blAt);
    QFETCH(int, blSize);
    QFETCH(int, appSeed);

    QVERIFY(connectChip({magic, chipId}));
    const PageEspProgForm *ui = mPage->form();
    const QList<QListWidgetItem *> found = ui->fwList->findItems(board, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    ui->fwList->setCurrentItem(found.first());
    const int appSize = appSeed == 4 ? 4000 : 6000;
    QMetaObject::invokeMethod(mPage.get(), "on_flashButton_clicked");
    QCOMPARE(ui->progWidget->text(), QStringLiteral("Flash verified"));
    const QByteArray mem = mRom->flash();
    QCOMPARE(mem.mid(int(blAt), blSize), bytes(blSize, blSize == 3000 ? 1 : 7));
    QCOMPARE(mem.mid(0x8000, 3072), bytes(3072, blSize == 3000 ? 2 : 8));
    QCOMPARE(mem.mid(0x20000, appSize), bytes(appSize, appSeed));
    QCOMPARE(mRom->commandCount(EspLoader::FlashBegin), 3);
    QVERIFY(ui->flashButton->isEnabled());
}

void TestPageEspProg::failedBootloaderStepWritesNothingMore()
{
    QVERIFY(connectChip({0, 5}));
    mRom->setFailBeginAt(0);
    const PageEspProgForm *ui = mPage->form();
    ui->fwList->setCurrentRow(0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Erasing flash failed"));
    QMetaObject::invokeMethod(mPage.get(), "on_flashButton_clicked");
    QVERIFY(ui->progWidget->text().startsWith(QStringLiteral("Erasing flash failed with error: ")));
    QCOMPARE(mRom->commandCount(EspLoader::FlashBegin), 1);
    QCOMPARE(mRom->commandCount(EspLoader::FlashData), 0);
    QCOMPARE(mRom->flash(), QByteArray(mRom->flash().size(), char(0xFF)));
    QCOMPARE(mRom->flash().size(), 4 * 1024 * 1024);
    QVERIFY(ui->flashButton->isEnabled());
}

void TestPageEspProg::eraseQmlClearsItsRegionOnly()
{
    QVERIFY(connectChip({0, 5}));
    const PageEspProgForm *ui = mPage->form();
    // Something in both regions and around them first.
    Esp32Flash flasher;
    QVERIFY(flasher.flashFirmware(QByteArray(0x100000, '\0'), 0x300000));

    QMetaObject::invokeMethod(mPage.get(), "on_eraseQmlButton_clicked");
    QCOMPARE(ui->progWidget->text(), QStringLiteral("Done erasing Qml!"));
    const QByteArray mem = mRom->flash();
    QCOMPARE(mem.mid(0x3C0000, 0x20000), QByteArray(0x20000, char(0xFF)));
    QCOMPARE(mem.mid(0x340000, 0x80000), QByteArray(0x80000, '\0'));
    QCOMPARE(mem.mid(0x3E0000, 0x20000), QByteArray(0x20000, '\0'));

    // A failed erase keeps the flasher's reason and shows no done text.
    ui->qmlOffsetBox->setValue(0x3C0100);
    QMetaObject::invokeMethod(mPage.get(), "on_eraseQmlButton_clicked");
    QCOMPARE(ui->progWidget->text(),
             QStringLiteral("Erasing flash failed with error: %1").arg(int(EspLoader::NotAligned)));
}

void TestPageEspProg::flashUsingBootloader()
{
    FakeBoard board;
    QVERIFY(board.listen());
    FakeFlash flash(&board);
    testsession::setBlockFwSwap(mKelb.get(), true);
    pagetest::setKelb(*mPage, mKelb.get());
    testsession::connectTcp(mKelb.get(), board.port());
    QTRY_VERIFY_WITH_TIMEOUT(mKelb->isPortConnected() && mKelb->fwRx(), 10000);
    const PageEspProgForm *ui = mPage->form();
    QTRY_VERIFY(ui->flashBlButton->isEnabled());
    ui->fwList->setCurrentRow(0); // boardE
    QMetaObject::invokeMethod(mPage.get(), "on_flashBlButton_clicked");
    QTRY_COMPARE(flash.rebootCount(), 1);
    QCOMPARE(flash.installedImage(), bytes(6000, 9));
}

QTEST_MAIN(TestPageEspProg)
#include "tst_pageespprog.moc"
