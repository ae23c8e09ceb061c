#include "imagewidget.h"
#include "kelbtestenv.h"
#include "pagewelcome.h"
#include "qmlwindowhost.h"
#include "setkelb.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <memory>

// The welcome page's widget half, and its panel seam: the panel loads only
// when its source exists, and buttons bound to panel functions reach it.
class TestPageWelcome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void buttonsAndTexts();
    void welcomeTextStandsOutFromThePicture();
    void withoutPanel();
    void withPanel();
    void motorWindowThroughTheHost();

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<BoardSession> mKelb;
    QStringList mDialogs;
};

void TestPageWelcome::initTestCase()
{
    mStore = kelbtest::freshSettings();
    mKelb = testsession::make();
    connect(mKelb.get(), &BoardSession::messageDialog, this,
            [this](const QString &title, const QString &msg, bool, bool) { mDialogs.append(title + '|' + msg); });
}

void TestPageWelcome::init()
{
    mDialogs.clear();
}

void TestPageWelcome::buttonsAndTexts()
{
    PageWelcome page;
    const QList<QStringList> expected{
        {"autoConnectButton", "AutoConnect", "Automatically connect to the KELB using the USB connection."},
        {"wizardFocSimpleButton", "Setup Motors FOC", "Simple FOC setup for all KELBs on CAN-bus"},
        {"wizardIMUButton", "Setup IMU", ""},
        {"wizardAppButton", "Setup Input", ""},
        {"multiSettingButton", "Multi Settings", ""},
        {"nrfPairButton", "NRF Quick Pair", ""},
        {"setupBluetoothButton", "Setup Bluetooth Module", ""},
        {"invertDirButton", "Invert Motor Directions", ""},
    };
    auto *group = page.findChild<QWidget *>(QStringLiteral("groupBox"));
    QCOMPARE(group->findChildren<QPushButton *>().size(), 8);
    for (const QStringList &b : expected) {
        auto *button = group->findChild<QPushButton *>(b.at(0));
        QVERIFY2(button, qPrintable(b.at(0)));
        QCOMPARE(button->text(), b.at(1));
        QCOMPARE(button->toolTip(), b.at(2));
        QVERIFY2(!button->icon().isNull(), qPrintable(b.at(0)));
    }
    const QString welcome = page.findChild<QLabel *>(QStringLiteral("label"))->text();
    for (const char *part : {"Welcome to ", "Fernwick Tool", "<i>Setup Wizards</i>", "<i>Connection</i>"}) {
        QVERIFY2(welcome.contains(QLatin1String(part)), part);
    }
    QVERIFY(page.findChild<ImageWidget *>(QStringLiteral("bgWidget")));
    QVERIFY(!QPixmap(QStringLiteral("://res/bg.png")).isNull());
    // The panel's place holds no stand-in text: the panel is part of the build.
    QVERIFY(!page.findChild<QWidget *>(QStringLiteral("qmlWidget"))->findChild<QLabel *>());

    // Before a connection object nothing answers.
    for (QPushButton *button : group->findChildren<QPushButton *>()) {
        button->click();
    }
    page.startSetupWizardFocQml();
    page.startSetupWizardMotor();
    QVERIFY(mDialogs.isEmpty());
}

// The text lies on the dark picture: in either theme, whatever the
// application's text colour, it must differ clearly from the picture.
void TestPageWelcome::welcomeTextStandsOutFromThePicture()
{
    const QImage picture = QImage(QStringLiteral("://res/bg.png")).scaled(32, 32).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!picture.isNull());
    qint64 sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            sum += qGray(picture.pixel(x, y));
        }
    }
    const int background = int(sum / (picture.width() * picture.height()));
    const QPalette saved = QApplication::palette();
    for (const QColor &appText : {QColor(Qt::black), QColor(0xdc, 0xdc, 0xdc)}) {
        QPalette p = saved;
        p.setColor(QPalette::WindowText, appText);
        QApplication::setPalette(p);
        PageWelcome page;
        const QColor text = page.findChild<QLabel *>(QStringLiteral("label"))->palette().color(QPalette::WindowText);
        QVERIFY2(qAbs(qGray(text.rgb()) - background) > 100,
                 qPrintable(QStringLiteral("text %1 on picture %2").arg(qGray(text.rgb())).arg(background)));
        // The picture covers only part of the pane: the rest is filled with a
        // colour as dark as the picture, under the same light text.
        auto *pane = page.findChild<QWidget *>(QStringLiteral("bgWidget"));
        QVERIFY(pane->autoFillBackground());
        const int fill = qGray(pane->palette().color(QPalette::Window).rgb());
        QVERIFY2(qAbs(qGray(text.rgb()) - fill) > 100,
                 qPrintable(QStringLiteral("text %1 beside the picture %2").arg(qGray(text.rgb())).arg(fill)));
    }
    QApplication::setPalette(saved);
}

void TestPageWelcome::withoutPanel()
{
    PageWelcome page;
    page.setPanelSource(QUrl(QStringLiteral("qrc:/res/qml/NoSuchPanel.qml")));
    pagetest::setKelb(page, mKelb.get());
    QVERIFY(!page.panelEngine());

    // The page is never shown: a button sets the panel up when pressed.
    for (const char *name : {"nrfPairButton", "setupBluetoothButton", "wizardIMUButton", "wizardFocSimpleButton",
                             "multiSettingButton", "invertDirButton"}) {
        mDialogs.clear();
        page.findChild<QPushButton *>(QString::fromLatin1(name))->click();
        QCOMPARE(mDialogs.size(), 1);
        QVERIFY2(mDialogs.first().contains(QStringLiteral("panel that offers this did not load")),
                 qPrintable(mDialogs.first()));
    }
    QVERIFY(page.panelEngine());
    QVERIFY(!page.panelRoot());
    QQmlContext *context = page.panelEngine()->rootContext();
    QCOMPARE(context->contextProperty(QStringLiteral("KelbIf")).value<QObject *>(), mKelb.get());
    QCOMPARE(context->contextProperty(QStringLiteral("QmlUi")).value<QObject *>(), &page);
    QVERIFY(context->contextProperty(QStringLiteral("Utility")).value<QObject *>());

    // The setup wizards open through what the window handed, over the page;
    // the QML tool's stand-in says it is not built.
    QStringList opened;
    SetupWizardLaunch launch;
    launch.app = [&](QWidget *parent) { opened << (parent == &page ? "app" : "app elsewhere"); };
    launch.motor = [&](QWidget *parent) { opened << (parent == &page ? "motor" : "motor elsewhere"); };
    page.setSetupWizards(launch);
    mDialogs.clear();
    page.findChild<QPushButton *>(QStringLiteral("wizardAppButton"))->click();
    page.startSetupWizardMotor();
    page.startSetupWizardFocQml();
    QCOMPARE(opened, (QStringList{"app", "motor"}));
    QCOMPARE(mDialogs.size(), 1);
    QVERIFY2(mDialogs.first().contains(QStringLiteral("not part of this build")), qPrintable(mDialogs.first()));
}

void TestPageWelcome::withPanel()
{
    QTemporaryDir dir;
    QFile qml(dir.filePath(QStringLiteral("Panel.qml")));
    QVERIFY(qml.open(QIODevice::WriteOnly));
    qml.write("import QtQml\n"
              "QtObject {\n"
              "    property string calls: \"\"\n"
              "    property bool sees: KelbIf !== null && QmlUi !== null && Utility !== null\n"
              "    function nrfQuickPair() { calls += \"pair;\" }\n"
              "    function openBleSetup() { calls += \"ble;\" }\n"
              "    function openWizardIMU() { calls += \"imu;\" }\n"
              "    function setupMotors() { calls += \"motors;\" }\n"
              "    function openMultiSettings() { calls += \"multi;\" }\n"
              "    function dirSetup() { calls += \"dir;\" }\n"
              "}\n");
    qml.close();

    PageWelcome page;
    page.setPanelSource(QUrl::fromLocalFile(qml.fileName()));
    QVERIFY(!page.panelRoot()); // loaded after setKelb, not by the constructor
    pagetest::setKelb(page, mKelb.get());
    // Not before the page shows, and then just after it has come up.
    QVERIFY(!page.panelRoot());
    page.show();
    QVERIFY(!page.panelRoot());
    QTRY_VERIFY(page.panelRoot());
    QVERIFY(page.panelRoot()->property("sees").toBool());
    for (const char *name : {"nrfPairButton", "setupBluetoothButton", "wizardIMUButton", "wizardFocSimpleButton",
                             "multiSettingButton", "invertDirButton"}) {
        page.findChild<QPushButton *>(QString::fromLatin1(name))->click();
    }
    QCOMPARE(page.panelRoot()->property("calls").toString(), QStringLiteral("pair;ble;imu;motors;multi;dir;"));
    QVERIFY(mDialogs.isEmpty());
}

namespace {

// Records what the page asks the window host to start.
class RecordingHost : public QmlWindowHost
{
public:
    explicit RecordingHost(QStringList *started)
        : mStarted(started)
    {
    }
    bool start(BoardSession *kelb, const QString &document) override
    {
        mStarted->append((kelb ? QStringLiteral("kelb|") : QStringLiteral("none|")) + document);
        return true;
    }
    void stop() override { }
    bool isRunning() const override { return false; }
    void clearQmlCache() override { }
    void reloadFile(const QString &) override { }
    void reloadQml(const QString &) override { }
    void toggleFullscreen() override { }

private:
    QStringList *mStarted;
};

} // namespace

// With a window host installed, the QML motor set-up opens its window on
// the page's connection, once per request, one host for the page.
void TestPageWelcome::motorWindowThroughTheHost()
{
    QStringList started;
    int made = 0;
    QmlWindowHost::setMaker([&started, &made]() {
        ++made;
        return std::make_unique<RecordingHost>(&started);
    });
    {
        PageWelcome page;
        page.startSetupWizardFocQml();
        QVERIFY(started.isEmpty());
        pagetest::setKelb(page, mKelb.get());
        page.startSetupWizardFocQml();
        page.startSetupWizardFocQml();
        const QString expected = QStringLiteral("kelb|qrc:/res/qml/SetupMotorWindow.qml");
        QCOMPARE(started, (QStringList{expected, expected}));
        QCOMPARE(made, 1);
        QVERIFY(mDialogs.isEmpty());
    }
    QmlWindowHost::setMaker({});
}

QTEST_MAIN(TestPageWelcome)
#include "tst_pagewelcome.moc"
