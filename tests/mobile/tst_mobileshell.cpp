#include "appqmlboard.h"
#include "apptheme.h"
#include "boardcodeview.h"
#include "commands.h"
#include "configparams.h"
#include "definitionsets.h"
#include "fakeboard.h"
#include "fakecodestore.h"
#include "hosthooks.h"
#include "kbytearray.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "linkbarrier.h"
#include "packet.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "qmlwindowcapture.h"
#include "registerqmltypes.h"
#include "signalwait.h"
#include "simpeer.h"
#include "storedimage.h"
#include "windowsettle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDesktopServices>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QtTest/QtTest>

#include <memory>

// Takes the links the program asks the system to open.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl &url) { opened << url.toString(); }
};

// The mobile interface's window against the simulated board: its tabs, the
// tabs that come and go with the board, what it polls for the page that
// shows, the board's own interface behind the user's consent, and messages.
class TestMobileShell : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;

    // A script image whose code carries a custom configuration's
    // definitions, named "Light controls".
    static bool writeBoardScript()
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
        params.setSerializeOrder({QStringLiteral("speed_limit")});
        // Its page shows the subgroups of "General".
        params.addGroup(QStringLiteral("General"));
        params.addSubgroup(QStringLiteral("General"), QStringLiteral("Speed"));
        params.addSubgroupParam(QStringLiteral("General"), QStringLiteral("Speed"), QStringLiteral("speed_limit"));
        const QByteArray script = "(define speed 1)\n" + params.getParamsXmlCompressed() + "\n(print speed)\n";
        KByteArray body;
        body.appendUint16(0);
        body.append(script);
        KByteArray image;
        image.appendUint32(quint32(script.size()));
        image.appendUint16(Packet::crc16(reinterpret_cast<const unsigned char *>(body.constData()), uint(body.size())));
        image.append(body);
        QDir().mkpath(boardStore());
        QFile f(boardStore() + QStringLiteral("/lisp.bin"));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(image) > 0;
    }

    std::unique_ptr<QTemporaryDir> mStore;

    static QString boardStore()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/virtual_kelb");
    }

    // The simulated board's stored interface: length, check sum, flags (1
    // an app interface, 2 a full-screen one), then the compressed text.
    static bool writeBoardQml(const QByteArray &text, quint8 flags)
    {
        const QByteArray payload = qCompress(text);
        QByteArray flagged;
        flagged.append(char(0));
        flagged.append(char(flags));
        flagged.append(payload);
        const quint16 crc
            = Packet::crc16(reinterpret_cast<const unsigned char *>(flagged.constData()), quint32(flagged.size()));
        QByteArray area;
        const quint32 len = quint32(payload.size());
        area.append(char(len >> 24)).append(char(len >> 16)).append(char(len >> 8)).append(char(len));
        area.append(char(crc >> 8)).append(char(crc & 0xFF));
        QDir().mkpath(boardStore());
        QFile f(boardStore() + QStringLiteral("/qml.bin"));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(area + flagged) > 0;
    }

    std::unique_ptr<SimPeer> mPeer;
    std::unique_ptr<QmlUi> mUi;
    QQuickWindow *mWindow = nullptr;

    // Starts the interface on a link to the simulated board; prepare runs on
    // the board before it listens.
    bool startShell(const std::function<void(SimPeer &)> &prepare = {})
    {
        mPeer = std::make_unique<SimPeer>();
        if (prepare) {
            prepare(*mPeer);
        }
        if (!mPeer->listenTcp()) {
            return false;
        }
        const quint16 port = mPeer->tcpPort();
        QmlUi::setKelbPreparer([port](KelbInterface *kelb) {
            kelb->setSkipTestNotice(true);
            kelb->connectTcp(QStringLiteral("127.0.0.1"), port);
        });
        mUi = std::make_unique<QmlUi>();
        if (!mUi->startMainUi()) {
            return false;
        }
        mWindow = qobject_cast<QQuickWindow *>(mUi->engine()->rootObjects().first());
        return mWindow != nullptr;
    }

    KelbInterface *kelb() const { return QmlUi::kelbInstance(); }

    QObject *named(const QString &name) const { return mWindow->findChild<QObject *>(name); }

    static QObject *itemAt(QObject *container, int i)
    {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(container, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        return item;
    }

    QStringList tabTitles() const
    {
        QObject *bar = named(QStringLiteral("tabBar"));
        QStringList titles;
        for (int i = 0; i < bar->property("count").toInt(); ++i) {
            titles << itemAt(bar, i)->property("text").toString();
        }
        return titles;
    }

    bool showTab(const QString &title, int rtPage = -1)
    {
        const int index = int(tabTitles().indexOf(title));
        if (index < 0) {
            return false;
        }
        named(QStringLiteral("swipeView"))->setProperty("currentIndex", index);
        if (rtPage >= 0) {
            QObject *rt = named(QStringLiteral("rtPages"));
            if (!rt) {
                return false;
            }
            rt->setProperty("currentIndex", rtPage);
        }
        return true;
    }

    // The polled requests seen over a while, each as the command id with the
    // arguments that choose what is read. The while is a window of
    // observation, several poll intervals long, not a wait for an event.
    QSet<QString> polledDuring(int ms)
    {
        static const QSet<quint8> polled
            = {COMM_GET_VALUES, COMM_GET_VALUES_SETUP, COMM_GET_IMU_DATA, COMM_GET_VALUES_SETUP_SELECTIVE,
               COMM_GET_STATS,  COMM_BMS_GET_VALUES};
        QSet<QString> seen;
        auto c = connect(mPeer.get(), &SimPeer::requestReceived, this, [&seen](const QByteArray &p) {
            if (!p.isEmpty() && polled.contains(quint8(p.at(0)))) {
                seen.insert(QString::fromLatin1(p.toHex(' ')));
            }
        });
        QTest::qWait(ms);
        disconnect(c);
        return seen;
    }

    void stopShell()
    {
        if (kelb()) {
            kelb()->disconnectPort();
        }
        // Pages still loading in the background go with their engine only
        // once they are made.
        if (mWindow) {
            QTRY_VERIFY_WITH_TIMEOUT(windowsettle::loadsDone(mWindow), 20000);
        }
        mUi.reset();
        mPeer.reset();
        mWindow = nullptr;
    }

    bool connectedAndConfigured() { return kelb() && kelb()->isPortConnected() && kelb()->fwRx(); }

    // The page strip rests on the page shown.
    bool pageSettled() const
    {
        QVariant at;
        QMetaObject::invokeMethod(mWindow, "pageSettled", Q_RETURN_ARG(QVariant, at));
        return at.toBool();
    }

    // Every request sent so far has reached the board.
    bool boardHeardAllSent(bool limited = false) { return linkbarrier::peerHeardAllSent(kelb(), *mPeer, limited); }

    // Every request from now on, as hex with blanks.
    struct Recorder
    {
        QStringList seen;
        QMetaObject::Connection c;
        bool has(const QString &hex) const { return seen.contains(hex); }
        int count(const QString &hex) const { return int(seen.count(hex)); }
    };
    void record(Recorder &r)
    {
        r.seen.clear();
        QObject::disconnect(r.c);
        r.c = connect(mPeer.get(), &SimPeer::requestReceived, this,
                      [&r](const QByteArray &p) { r.seen << QString::fromLatin1(p.toHex(' ')); });
    }

    void click(QQuickItem *item, bool press)
    {
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        if (press) {
            QTest::mousePress(mWindow, Qt::LeftButton, {}, at);
        } else {
            QTest::mouseRelease(mWindow, Qt::LeftButton, {}, at);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        qputenv("HOME", mHome.path().toLocal8Bit());
        registerQmlTypes();
        QmlUi::registerInterfaceSingletons();
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        QSettings().setValue(QStringLiteral("intro_done"), true);
        QSettings().setValue(QStringLiteral("introVersion"), 1);
        // The CAN list's own firmware queries would make the board's
        // interface be read again in the middle of these tests.
        QSettings().setValue(QStringLiteral("scanCanOnConnect"), false);
        QSettings().setValue(QStringLiteral("appUpdateCheck"), false);
        qmlwarnings::failOnQmlWarnings();
    }

    void cleanup()
    {
        stopShell();
        QDir(boardStore()).removeRecursively();
        // A test that ended early leaves no theme of its own behind.
        applyThemeColors(false);
    }

    // The fixed tabs in order, each later screen naming what is missing;
    // the simulator's configurations bring their tabs at 4 and 5 and are
    // asked for at once.
    void tabsFromTheTable()
    {
        QSettings().setValue(QStringLiteral("intro_done"), false);
        QVERIFY(startShell());
        // An unfinished introduction opens over the tabs.
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("introWizard"))
                                     && named(QStringLiteral("introWizard"))->property("opened").toBool(),
                                 20000);
        // The board may have brought its configuration tabs already.
        QStringList fixedTabs = tabTitles();
        fixedTabs.removeAll(QStringLiteral("Motor Cfg"));
        fixedTabs.removeAll(QStringLiteral("App Cfg"));
        QCOMPARE(fixedTabs,
                 (QStringList{"Start", "RT Data", "BMS", "Profiles", "Terminal", "LispBM", "Logs", "Inputs"}));
        QTRY_VERIFY_WITH_TIMEOUT(connectedAndConfigured(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(tabTitles(),
                                  (QStringList{"Start", "RT Data", "BMS", "Profiles", "Motor Cfg", "App Cfg",
                                               "Terminal", "LispBM", "Logs", "Inputs"}),
                                  20000);
        // Asked for with the firmware reply, not a second later.
        auto asked = [this](quint8 id) {
            for (const QByteArray &p : mPeer->received()) {
                if (quint8(p.at(0)) == id) {
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(asked(COMM_GET_MCCONF) && asked(COMM_GET_APP_CONF), 500);
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("rtPages")) && named(QStringLiteral("rtSwipe")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(named(QStringLiteral("rtPages"))->property("currentIndex").toInt(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(named(QStringLiteral("rtSwipe"))->property("currentIndex").toInt(), 1, 20000);

        // A landed screen stands in its tab's place.
        QVERIFY(showTab(QStringLiteral("Logs")));
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("logAnalysis")), 20000);
        QVERIFY(named(QStringLiteral("logAnalysis"))->property("visible").toBool());
    }

    // At the phone size the configuration tabs lie past the bar's end; the
    // bar's arrow brings them into view with a tap, and the back arrow
    // returns to the start: also when the tap comes as the tabs come in,
    // before the bar has laid them out (as after a board's data, on a busy
    // machine).
    void configurationTabsReachedByTapping_data()
    {
        QTest::addColumn<bool>("justPutIn");
        QTest::newRow("tabs laid out") << false;
        QTest::newRow("tabs just put in") << true;
    }
    void configurationTabsReachedByTapping()
    {
        QFETCH(bool, justPutIn);
        QVERIFY(startShell());
        mWindow->resize(500, 850);
        QTRY_VERIFY_WITH_TIMEOUT(connectedAndConfigured(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tabTitles().contains(QStringLiteral("App Cfg")), 20000);
        auto *bar = qobject_cast<QQuickItem *>(named(QStringLiteral("tabBar")));
        auto *on = qobject_cast<QQuickItem *>(named(QStringLiteral("tabsOn")));
        auto *back = qobject_cast<QQuickItem *>(named(QStringLiteral("tabsBack")));
        QVERIFY(bar && on && back);
        // The bar has taken the new width and laid out its tabs again.
        QTRY_VERIFY_WITH_TIMEOUT(qFuzzyCompare(bar->width(), qreal(mWindow->width())) && on->isVisible()
                                     && !bar->property("contentItem").value<QObject *>()->property("moving").toBool(),
                                 20000);
        auto inView = [&](const QString &title) {
            auto *button = qobject_cast<QQuickItem *>(itemAt(bar, int(tabTitles().indexOf(title))));
            const QRectF r = button->mapRectToItem(bar, QRectF(0, 0, button->width(), button->height()));
            // Clear of the arrows at both ends.
            return r.left() >= on->width() - 1 && r.right() <= bar->width() - on->width() + 1;
        };
        auto *list = bar->property("contentItem").value<QObject *>();
        if (justPutIn) {
            // Taken out and laid out without them, then put back, and the
            // tap at once.
            const qreal laidOut = list->property("contentWidth").toReal();
            for (const char *page : {"mcCfgPage", "appCfgPage"}) {
                QObject *button
                    = itemAt(bar,
                             int(tabTitles().indexOf(page == QByteArrayView("mcCfgPage") ? QStringLiteral("Motor Cfg")
                                                                                         : QStringLiteral("App Cfg"))));
                QVERIFY(QMetaObject::invokeMethod(
                    mWindow, "showTab", Q_ARG(QVariant, QVariant::fromValue(named(QString::fromLatin1(page)))),
                    Q_ARG(QVariant, QVariant::fromValue(button)), Q_ARG(QVariant, 4), Q_ARG(QVariant, false)));
            }
            QTRY_VERIFY_WITH_TIMEOUT(list->property("contentWidth").toReal() < laidOut - 100, 20000);
            QVERIFY(QMetaObject::invokeMethod(mWindow, "updateConfTabs"));
            QCOMPARE(tabTitles().indexOf(QStringLiteral("Motor Cfg")), 4);
        } else {
            QVERIFY(!inView(QStringLiteral("Motor Cfg")));
        }
        QVERIFY(on->isVisible());
        QVERIFY(!back->isVisible());
        QTest::mouseClick(mWindow, Qt::LeftButton, {}, on->mapToScene(QPointF(on->width() / 2, 10)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(inView(QStringLiteral("Motor Cfg")) && inView(QStringLiteral("App Cfg")), 20000);
        // One page on: the bar's width less its two arrows.
        QCOMPARE(list->property("contentX").toReal(), bar->width() - 2 * on->width());
        QVERIFY(back->isVisible());
        const QString dir = QStringLiteral(FW_ARTIFACT_DIR);
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(mWindow->grabWindow().save(
            dir
            + QStringLiteral("/mobile-tabs-paged%1.png").arg(justPutIn ? QStringLiteral("-just-put-in") : QString())));
        QTest::mouseClick(mWindow, Qt::LeftButton, {}, back->mapToScene(QPointF(back->width() / 2, 10)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(inView(QStringLiteral("RT Data")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!back->isVisible(), 20000);
    }

    // A board's own configuration gets its tab, named by the board, at 4.
    void customConfigurationTab()
    {
        QVERIFY(writeBoardScript());
        QVERIFY(startShell());
        QTRY_VERIFY_WITH_TIMEOUT(tabTitles().contains(QStringLiteral("Light controls")), 15000);
        QCOMPARE(tabTitles().indexOf(QStringLiteral("Light controls")), 4);
        kelb()->disconnectPort();
        QTRY_VERIFY_WITH_TIMEOUT(!tabTitles().contains(QStringLiteral("Light controls")), 20000);
    }

    // The button of a dialog's button row that shows text.
    static QObject *dialogButton(QObject *dialog, const QString &text)
    {
        auto *footer = dialog->property("footer").value<QQuickItem *>();
        const QList<QQuickItem *> items = footer ? footer->findChildren<QQuickItem *>() : QList<QQuickItem *>();
        for (QQuickItem *item : items) {
            if (item->property("text").toString() == text && item->metaObject()->indexOfSignal("clicked()") >= 0) {
                return item;
            }
        }
        return nullptr;
    }

    // A read over values typed on a configuration page and not written asks
    // first, in the desktop's words, Cancel holding the focus: Cancel keeps
    // the edit and reads nothing, Discard reads. With nothing typed the read
    // goes at once. Each page, Read and the menu's default read alike.
    void readAsksOverUnwrittenEdits_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("loader");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("request");
        struct Page
        {
            const char *tab;
            const char *loader;
            const char *named;
            int read;
            int readDefault;
        };
        const Page pages[] = {
            {"Motor Cfg", "mcCfgPage", "the motor configuration", COMM_GET_MCCONF, COMM_GET_MCCONF_DEFAULT},
            {"App Cfg", "appCfgPage", "the app configuration", COMM_GET_APP_CONF, COMM_GET_APP_CONF_DEFAULT},
            {"Light controls", "customCfgPage", "the custom configuration", COMM_CUSTOM_CONFIG_GET,
             COMM_CUSTOM_CONFIG_GET + 1},
        };
        for (const Page &page : pages) {
            for (bool isDefault : {false, true}) {
                for (const char *answer : {"Cancel", "Discard", "nothing typed"}) {
                    QTest::addRow("%s, %s, %s", page.tab, isDefault ? "read default" : "read", answer)
                        << page.tab << page.loader << page.named << isDefault << answer
                        << (isDefault ? page.readDefault : page.read);
                }
            }
        }
    }
    void readAsksOverUnwrittenEdits()
    {
        QFETCH(QString, tab);
        QFETCH(QString, loader);
        QFETCH(QString, named);
        QFETCH(bool, isDefault);
        QFETCH(QString, answer);
        QFETCH(int, request);
        // The question's pictures in both themes: the default reads by night.
        applyThemeColors(isDefault);
        QVERIFY(writeBoardScript());
        QVERIFY(startShell());
        QTRY_VERIFY_WITH_TIMEOUT(connectedAndConfigured() && tabTitles().contains(tab), 15000);
        // The reads of the connect have come back: what they brought was
        // not typed, and no read of the same kind is still waited for.
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->property("mcConfRx").toBool() && mWindow->property("appConfRx").toBool(),
                                 10000);
        QVERIFY(showTab(tab));
        // At rest on its tab, as the user reads it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [this]() {
                QVariant at;
                QMetaObject::invokeMethod(mWindow, "pageSettled", Q_RETURN_ARG(QVariant, at));
                return at.toBool();
            }(),
            20000);
        QObject *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(page = this->named(loader)->property("item").value<QObject *>(), 20000);
        auto *conf = page->property("conf").value<ConfigParams *>();
        QVERIFY(conf);
        QVERIFY(SignalWait::wait(conf, &ConfigParams::updated, 10000,
                                 [&]() { QVERIFY(QMetaObject::invokeMethod(page, "readRequested")); }));
        // A card of the page names itself as the source of what it
        // changes, as it does when the user edits it.
        QObject *card = nullptr;
        const auto findCard = [&]() {
            for (QQuickItem *item : page->findChildren<QQuickItem *>()) {
                const QString name = item->property("paramName").toString();
                const ConfigParam *p = name.isEmpty() ? nullptr : conf->getParam(name);
                const bool typed = p
                    && (p->type == ConfigParam::TypeDouble || p->type == ConfigParam::TypeInt
                        || p->type == ConfigParam::TypeEnum || p->type == ConfigParam::TypeBool);
                if (typed && item->property("params").value<QObject *>() == conf) {
                    card = item;
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(findCard(), 20000);
        const QString name = card->property("paramName").toString();
        const ConfigParam held = *conf->getParam(name);
        if (answer != QLatin1String("nothing typed")) {
            switch (held.type) {
            case ConfigParam::TypeDouble:
                conf->updateParamDouble(name, held.valDouble == held.maxDouble ? held.minDouble : held.maxDouble, card);
                break;
            case ConfigParam::TypeInt:
                conf->updateParamInt(name, held.valInt == held.maxInt ? held.minInt : held.maxInt, card);
                break;
            case ConfigParam::TypeEnum:
                conf->updateParamEnum(name, held.valInt == 0 ? 1 : 0, card);
                break;
            case ConfigParam::TypeBool:
                conf->updateParamBool(name, !held.valInt, card);
                break;
            default:
                QFAIL(qPrintable(name));
            }
        }
        Recorder r;
        record(r);
        const QString asked = QString::number(request, 16).rightJustified(2, u'0');
        const auto sentRead = [&]() {
            return std::any_of(r.seen.cbegin(), r.seen.cend(), [&](const QString &p) { return p.startsWith(asked); });
        };
        if (isDefault) {
            // The menu of this page, not of another configuration page.
            QList<QObject *> menus = page->findChildren<QObject *>(QStringLiteral("configMenu"));
            QVERIFY(!menus.isEmpty());
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(menus.first(), "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, 0));
            QVERIFY(entry);
            QCOMPARE(entry->property("text").toString(), QStringLiteral("Read Default Settings"));
            QVERIFY(QMetaObject::invokeMethod(entry, "triggered"));
        } else {
            QObject *read = page->findChild<QObject *>(QStringLiteral("readButton"));
            QVERIFY(read);
            QVERIFY(QMetaObject::invokeMethod(read, "clicked"));
        }
        QObject *question = page->findChild<QObject *>(QStringLiteral("readQuestion"));
        QVERIFY(question);
        if (answer == QLatin1String("nothing typed")) {
            QVERIFY(!question->property("opened").toBool() && !question->property("visible").toBool());
            QTRY_VERIFY_WITH_TIMEOUT(sentRead(), 20000);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(question->property("opened").toBool(), 20000);
        QCOMPARE(question->property("title").toString(), QStringLiteral("Unwritten Configuration"));
        QCOMPARE(page->findChild<QObject *>(QStringLiteral("readQuestionText"))->property("text").toString(),
                 QStringLiteral("Values of %1 were edited and not written to the controller. Read over them and "
                                "lose the edit?")
                     .arg(named));
        QObject *cancel = dialogButton(question, QStringLiteral("Cancel"));
        QObject *discard = dialogButton(question, QStringLiteral("Discard"));
        QVERIFY(cancel && discard);
        if (answer == QLatin1String("Cancel")) {
            QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
            QVERIFY(mWindow->grabWindow().save(QStringLiteral(FW_ARTIFACT_DIR "/mobile-read-question-%1-%2.png")
                                                   .arg(loader, isDefault ? "dark" : "light")));
        }
        // Enter on the question keeps the edit.
        QVERIFY(cancel->property("activeFocus").toBool());
        QVERIFY(!sentRead());
        if (answer == QLatin1String("Cancel")) {
            QTest::keyClick(mWindow, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!question->property("opened").toBool(), 20000);
        } else {
            QVERIFY(QMetaObject::invokeMethod(discard, "clicked"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!question->property("visible").toBool(), 20000);
        if (answer == QLatin1String("Discard")) {
            QTRY_VERIFY_WITH_TIMEOUT(sentRead(), 20000);
            return;
        }
        // Nothing was asked of the board: a request sent after the answer
        // reaches it, and the read came not before it.
        kelb()->commands()->getFwVersion();
        QTRY_VERIFY_WITH_TIMEOUT(r.has(QStringLiteral("00")), 20000);
        QVERIFY(!sentRead());
        QVERIFY(conf->getParam(name)->valDouble != held.valDouble || conf->getParam(name)->valInt != held.valInt);
        // Still asked about: the edit is kept.
        QVERIFY(QMetaObject::invokeMethod(page, "read", Q_ARG(QVariant, isDefault)));
        QTRY_VERIFY_WITH_TIMEOUT(question->property("opened").toBool(), 20000);
        QVERIFY(QMetaObject::invokeMethod(cancel, "clicked"));
        QObject::disconnect(r.c);
        applyThemeColors(false);
    }

    // What each page polls, and how often; one window goes through them all.
    void pollsForThePageShown()
    {
        struct Case
        {
            const char *name;
            QString tab;
            int rtPage;
            bool rtLog;
            int interval;
            QStringList requests;
        };
        const QList<Case> cases{
            {"gauges", "RT Data", 0, false, 50, {"04"}},
            {"speed dashboard", "RT Data", 1, false, 50, {"2f", "41 00 02"}},
            {"IMU", "RT Data", 2, false, 20, {"41 01 ff"}},
            {"statistics", "RT Data", 3, false, 100, {"33 00 00 7e 00", "80 ff ff"}},
            {"big speed", "RT Data", 4, false, 50, {"2f"}},
            {"battery", "BMS", -1, false, 100, {"60"}},
            {"terminal", "Terminal", -1, false, -1, {}},
            {"realtime log, terminal", "Terminal", -1, true, 50, {"04", "2f", "41 ff ff"}},
            {"realtime log, statistics", "RT Data", 3, true, 50, {"04", "2f", "41 ff ff"}},
            {"realtime log, battery", "BMS", -1, true, 50, {"04", "2f", "41 ff ff", "60"}},
        };
        // A battery board that answers with an empty record, so each ask is
        // answered before the next.
        QVERIFY(startShell([](SimPeer &peer) {
            SimPeer::Reply empty;
            empty.append(SimPeer::Part{QByteArray(1, char(COMM_BMS_GET_VALUES)), -1, -1});
            peer.addScript(QByteArray(1, char(COMM_BMS_GET_VALUES)), {empty});
        }));
        QTRY_VERIFY_WITH_TIMEOUT(connectedAndConfigured(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("rtSwipe")) && named(QStringLiteral("rtPages")), 20000);
        // The tabs are built in the background; the largest last.
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("logAnalysis"))
                                     && named(QStringLiteral("logAnalysis"))->property("built").toBool(),
                                 20000);
        for (const Case &c : cases) {
            QTemporaryDir logs;
            if (c.rtLog) {
                QVERIFY2(kelb()->openRtLogFile(logs.path()), c.name);
            }
            QVERIFY2(showTab(c.tab, c.rtPage), c.name);
            // What was asked for the page before goes out of the way first;
            // a page still being made (slow on a busy machine) starts asking
            // once it is there, so the window is looked at again a few times.
            const QSet<QString> expected(c.requests.cbegin(), c.requests.cend());
            QSet<QString> seen;
            const QDeadlineTimer deadline(20000);
            do {
                seen = polledDuring(600);
            } while (seen != expected && !deadline.hasExpired());
            if (c.rtLog) {
                kelb()->closeRtLogFile();
            }
            QVERIFY2(seen == expected,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name),
                                                             QStringList(seen.values()).join(QLatin1String(", ")))));
            if (c.interval > 0) {
                QVERIFY2(named(QStringLiteral("rtTimer"))->property("interval").toInt() == c.interval, c.name);
            }
        }
    }

    // A board whose firmware the tool cannot configure gets no
    // configuration tabs and is not asked for its configurations, also
    // while its version is still on its way (a slow link, a loaded machine:
    // the configuration timer ticks meanwhile).
    void noConfigurationSupport_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::newRow("version answered at once") << 0;
        QTest::newRow("version answered late") << 1500;
    }

    void noConfigurationSupport()
    {
        QFETCH(int, lateMs);
        QVERIFY(startShell([lateMs](SimPeer &peer) {
            SimPeer::Reply reply;
            reply.append(SimPeer::Part{kelbtest::fwReply(2, 18), -1, -1});
            peer.addScript(QByteArray(1, char(COMM_GET_FW_VERSION)), {reply});
            peer.holdReplies(lateMs);
        }));
        QTRY_VERIFY_WITH_TIMEOUT(kelb()->isPortConnected() && kelb()->fwRx(), 10000);
        // The configuration timer has ticked with the version known, and
        // what a tick would have asked has reached the board.
        QSignalSpy ticks(named(QStringLiteral("confTimer")), SIGNAL(triggered()));
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 20000);
        QVERIFY(boardHeardAllSent(true));
        QVERIFY(!tabTitles().contains(QStringLiteral("Motor Cfg")));
        QVERIFY(!tabTitles().contains(QStringLiteral("App Cfg")));
        for (const QByteArray &p : mPeer->received()) {
            QVERIFY(quint8(p.at(0)) != COMM_GET_MCCONF && quint8(p.at(0)) != COMM_GET_APP_CONF);
        }
    }

    // A configuration that cannot be read is not asked for every second.
    void undeserialisableConfigurationStopsAsking()
    {
        QVERIFY(startShell([](SimPeer &peer) {
            SimPeer::Reply broken;
            broken.append(SimPeer::Part{QByteArray::fromHex("0e00000001"), -1, -1});
            peer.addScript(QByteArray(1, char(COMM_GET_MCCONF)), {broken});
        }));
        QTRY_VERIFY_WITH_TIMEOUT(connectedAndConfigured(), 10000);
        // The broken reply has been read, and an ask sent before it was has
        // reached the board.
        QTRY_VERIFY_WITH_TIMEOUT(kelb()->deserializeFailedSinceConnected(), 20000);
        QVERIFY(boardHeardAllSent());
        int asked = 0;
        auto c = connect(mPeer.get(), &SimPeer::requestReceived, this,
                         [&asked](const QByteArray &p) { asked += quint8(p.at(0)) == COMM_GET_MCCONF ? 1 : 0; });
        // Two ticks of the configuration timer, each of which would ask
        // again, and then their asks on the link: only then is silence
        // proof.
        QSignalSpy ticks(named(QStringLiteral("confTimer")), SIGNAL(triggered()));
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 20000);
        QVERIFY(boardHeardAllSent());
        disconnect(c);
        QCOMPARE(asked, 0);
    }

    // Driving by hand: a held button runs its command and its release lets
    // the motor go; the board hears it is watched while the dialog shows;
    // a press taken away by closing the dialog lets go as well.
    void manualControl()
    {
        QVERIFY(startShell());
        QTRY_VERIFY_WITH_TIMEOUT(connectedAndConfigured(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("controlsDialog")), 20000);
        // The connect screen slides away over half a second once connected.
        QTRY_VERIFY_WITH_TIMEOUT(!named(QStringLiteral("connectScreen"))->property("opened").toBool(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("connectScreen"))->property("y").toDouble() >= mWindow->height(),
                                 20000);
        QObject *dialog = named(QStringLiteral("controlsDialog"));
        QObject *slider = named(QStringLiteral("opacitySlider"));
        QVERIFY(QMetaObject::invokeMethod(mWindow, "openControls"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
        named(QStringLiteral("controlsTabs"))->setProperty("currentIndex", 1);
        auto *fwd = qobject_cast<QQuickItem *>(named(QStringLiteral("dutyFwd")));
        QTRY_VERIFY_WITH_TIMEOUT(fwd && fwd->isVisible() && fwd->width() > 0, 20000);
        QVERIFY(QQuickTest::qWaitForPolish(mWindow, 20000));

        Recorder r;
        record(r);
        click(fwd, true);
        QTRY_VERIFY_WITH_TIMEOUT(r.has(QStringLiteral("05 00 00 27 10")), 20000);
        QVERIFY(!r.has(QStringLiteral("06 00 00 00 00")));
        click(fwd, false);
        QTRY_VERIFY_WITH_TIMEOUT(r.has(QStringLiteral("06 00 00 00 00")), 20000);
        QVERIFY(!r.has(QStringLiteral("05 00 00 00 00")));

        // The keep-alive goes out every 200 ms while the controls are open.
        record(r);
        QTRY_VERIFY_WITH_TIMEOUT(r.count(QStringLiteral("1e")) >= 2, 10000);
        QCOMPARE(named(QStringLiteral("aliveTimer"))->property("interval").toInt(), 200);

        record(r);
        click(fwd, true);
        QTRY_VERIFY_WITH_TIMEOUT(r.has(QStringLiteral("05 00 00 27 10")), 20000);
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        QTRY_VERIFY_WITH_TIMEOUT(r.has(QStringLiteral("06 00 00 00 00")), 20000);
        click(fwd, false);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), 20000);

        // A button disabled while held lets go as well.
        QVERIFY(QMetaObject::invokeMethod(mWindow, "openControls"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
        QVERIFY(QQuickTest::qWaitForPolish(mWindow, 20000));
        record(r);
        click(fwd, true);
        QTRY_VERIFY_WITH_TIMEOUT(r.has(QStringLiteral("05 00 00 27 10")), 20000);
        fwd->setEnabled(false);
        QTRY_VERIFY_WITH_TIMEOUT(r.has(QStringLiteral("06 00 00 00 00")), 20000);
        click(fwd, false);
        fwd->setEnabled(true);
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), 20000);
        // What went out while the dialog showed has reached the board.
        QVERIFY(boardHeardAllSent());
        record(r);
        // Three ticks of the keep-alive's timer with the dialog gone, and
        // what they would have sent on the link: the one keep-alive that
        // arrives is the test's own.
        QSignalSpy aliveTicks(named(QStringLiteral("aliveTimer")), SIGNAL(triggered()));
        QTRY_VERIFY_WITH_TIMEOUT(aliveTicks.size() >= 3, 20000);
        QVERIFY(boardHeardAllSent());
        QCOMPARE(r.count(QStringLiteral("1e")), 1);
        QCOMPARE(r.count(QStringLiteral("05 00 00 27 10")), 0);

        slider->setProperty("value", 0.3);
        QVERIFY(QMetaObject::invokeMethod(mWindow, "openControls"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
        QCOMPARE(slider->property("value").toDouble(), 1.0);
        QObject::disconnect(r.c);
    }

    // The board's own interface waits for the user: a second firmware reply
    // while asking adds nothing; yes puts it in front of "RT Data".
    void boardInterfaceAsksFirst()
    {
        QVERIFY(writeBoardQml("import QtQuick\nItem { property string tabTitle: \"Mine\" }\n", 1));
        QVERIFY(startShell());
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QCOMPARE(ask->property("title").toString(), QStringLiteral("Load Custom User Interface"));
        QCOMPARE(named(QStringLiteral("qmlLoadText"))->property("text").toString(),
                 QStringLiteral("The hardware you are connecting to contains code that will alter the user "
                                "interface of Fernwick Tool. This code has not been verified by the authors of "
                                "Fernwick Tool and could contain bugs and security problems. \n\nIts code may drive "
                                "this board and show its data. It may not read or write your files, reach other "
                                "hosts or change the program's settings.\n\nDo you want to "
                                "load this custom user interface?"));
        QVERIFY(QMetaObject::invokeMethod(kelb(), "fwRxChanged", Q_ARG(bool, true), Q_ARG(bool, false)));
        // Whatever the second reply made the window ask has reached the
        // board; the short wait is for the board's answers to come back.
        QVERIFY(boardHeardAllSent());
        QTest::qWait(200);
        QVERIFY(!tabTitles().contains(QStringLiteral("Mine")));
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_COMPARE_WITH_TIMEOUT(tabTitles().value(1), QStringLiteral("Mine"), 20000);
        QCOMPARE(tabTitles().value(2), QStringLiteral("RT Data"));
    }

    // A board with several packages: the first package's page is the app
    // interface, each further one a tab of its own right after it; they go
    // with the link.
    void boardPackagePages()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeCodeStore store(&board);
        store.setQmlArea(appqmlboard::qmlArea({{QStringLiteral("Lights"), QStringLiteral("import QtQuick\nItem {}\n")},
                                               {QStringLiteral("Horn"), QStringLiteral("import QtQuick\nItem {}\n")},
                                               {QStringLiteral("Seat"),
                                                QStringLiteral("import QtQuick\nItem { property "
                                                               "string tabTitle: \"Saddle\" }\n")}}));
        board.setReply(COMM_GET_FW_VERSION, appqmlboard::fwReplyWithAppQml());
        board.setHandler(COMM_QML_UI_APP_GET,
                         appqmlboard::appQmlReader("import QtQuick\nItem { property string tabTitle: \"Mine\" }\n"));
        const quint16 port = board.port();
        QmlUi::setKelbPreparer([port](KelbInterface *k) {
            installHostHooks(k);
            k->setSkipTestNotice(true);
            k->connectTcp(QStringLiteral("127.0.0.1"), port);
        });
        mUi = std::make_unique<QmlUi>();
        QVERIFY(mUi->startMainUi());
        mWindow = qobject_cast<QQuickWindow *>(mUi->engine()->rootObjects().first());
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 20000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_COMPARE_WITH_TIMEOUT(tabTitles().mid(0, 5), (QStringList{"Start", "AppUi", "Horn", "Saddle", "RT Data"}),
                                  20000);
        kelb()->disconnectPort();
        QTRY_COMPARE_WITH_TIMEOUT(tabTitles().mid(0, 2), (QStringList{"Start", "RT Data"}), 20000);
        QVERIFY(!tabTitles().contains(QStringLiteral("Horn")));
    }

    // A board interface whose own item has no size draws only inside its
    // tab, never over the start page beside it.
    void boardInterfaceStaysInItsTab()
    {
        QVERIFY(writeBoardQml("import QtQuick\nItem { property string tabTitle: \"Wide\"\n"
                              "Rectangle { x: -3000; y: -100; width: 6000; height: 4000; color: \"#ff0000\" } }\n",
                              1));
        QVERIFY(startShell());
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_COMPARE_WITH_TIMEOUT(tabTitles().value(1), QStringLiteral("Wide"), 20000);
        QVERIFY(showTab(QStringLiteral("Start")));
        auto *swipe = qobject_cast<QQuickItem *>(named(QStringLiteral("swipeView")));
        QTRY_VERIFY_WITH_TIMEOUT(pageSettled(), 20000);
        const QImage shot = windowsettle::settledWindow(mWindow);
        const QPointF centre = swipe->mapToScene(QPointF(swipe->width() / 2, swipe->height() / 2));
        const QPoint at = (centre * shot.devicePixelRatio()).toPoint();
        QVERIFY2(shot.pixelColor(at) != QColor(255, 0, 0), "the board's interface covers the start page");
        QVERIFY(showTab(QStringLiteral("Wide")));
        QTRY_VERIFY_WITH_TIMEOUT(pageSettled(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(mWindow->grabWindow().pixelColor(at), QColor(255, 0, 0), 20000);
    }

    // The board's interface is drawn in its own scene and shown in its tab
    // as the rest of the window is: a board's gauges and buttons, in both
    // themes, kept as pictures.
    void boardInterfacePictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void boardInterfacePictures()
    {
        QFETCH(bool, dark);
        applyThemeColors(dark);
        QFile example(QStringLiteral(FW_EXAMPLES_DIR "/Controls.qml"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        QByteArray text = example.readAll();
        text.replace("Item {\n", "Item {\n    property string tabTitle: \"Controls\"\n");
        QVERIFY(writeBoardQml(text, 1));
        QVERIFY(startShell());
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_COMPARE_WITH_TIMEOUT(tabTitles().value(1), QStringLiteral("Controls"), 20000);
        QVERIFY(showTab(QStringLiteral("Controls")));
        QTRY_VERIFY_WITH_TIMEOUT(pageSettled(), 20000);
        const QImage shot = windowsettle::settledWindow(mWindow);
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(shot.save(QStringLiteral(FW_ARTIFACT_DIR "/mobile_board_ui_%1.png")
                              .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        applyThemeColors(false);
    }

    // The board's interface fills its tab in every shape of window: in a
    // portrait, a landscape and a square window the README's dashboard
    // draws across the page, not in its left part. Read from the picture:
    // the page's right quarter has as much drawn in it as its left one.
    void boardTabFillsItsPage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("portrait, light") << QSize(500, 850) << false;
        QTest::newRow("landscape, dark") << QSize(850, 500) << true;
        QTest::newRow("square, light") << QSize(900, 900) << false;
        QTest::newRow("square, dark") << QSize(900, 900) << true;
    }
    void boardTabFillsItsPage()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        applyThemeColors(dark);
        QFile example(QStringLiteral(FW_EXAMPLES_DIR "/RtData.qml"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        QByteArray text = example.readAll();
        text.replace("Item {\n    id: mainItem\n",
                     "Item {\n    id: mainItem\n    property string tabTitle: \"RtData\"\n");
        QVERIFY(writeBoardQml(text, 1));
        QVERIFY(startShell());
        mWindow->resize(size);
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_COMPARE_WITH_TIMEOUT(tabTitles().value(1), QStringLiteral("RtData"), 10000);
        QVERIFY(showTab(QStringLiteral("RtData")));
        auto *swipe = qobject_cast<QQuickItem *>(named(QStringLiteral("swipeView")));
        QTRY_VERIFY_WITH_TIMEOUT(!swipe->property("moving").toBool(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!ask->property("visible").toBool(), 20000);
        const QRect page = swipe->mapRectToScene(QRectF(0, 0, swipe->width(), swipe->height())).toRect();
        // Pixels that differ from the page's ground in a band of columns.
        const auto inked = [&page](const QImage &shot, int from, int to) {
            const QColor ground = shot.pixelColor(page.left() + 2, page.bottom() - 2);
            int n = 0;
            for (int y = page.top(); y < page.bottom(); y += 2) {
                for (int x = from; x < to; ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    n += qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green())
                            + qAbs(c.blue() - ground.blue())
                        > 60;
                }
            }
            return n;
        };
        QImage shot;
        int left = 0;
        int right = 0;
        const int quarter = page.width() / 4;
        // The board's scene draws its frames in its own time.
        const auto settled = [this]() {
            QVariant at;
            QMetaObject::invokeMethod(mWindow, "pageSettled", Q_RETURN_ARG(QVariant, at));
            QVariant title;
            QMetaObject::invokeMethod(mWindow, "shownPageTitle", Q_RETURN_ARG(QVariant, title));
            return at.toBool() && title.toString() == QLatin1String("RtData");
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
        const bool filled = QTest::qWaitFor(
            [&]() {
                return (shot = mWindow->grabWindow(), left = inked(shot, page.left(), page.left() + quarter),
                        right = inked(shot, page.right() - quarter, page.right()), left > 200 && right > left / 3);
            },
            10000);
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(shot.save(QStringLiteral(FW_ARTIFACT_DIR "/mobile_board_fill_%1x%2_%3.png")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(dark ? "dark" : "light")));
        applyThemeColors(false);
        QVERIFY2(filled, qPrintable(QStringLiteral("left quarter %1, right quarter %2").arg(left).arg(right)));
    }

    // The board's tab draws its name, in both themes, whether it or another
    // tab is the page asked for on the command line (the tabs change while
    // the asked page is being found): the code's own title, else "AppUi".
    // Read from the picture: the tab's middle band has text in it, as the
    // fixed tab's after it has.
    void boardTabDrawsItsName_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("shown");
        QTest::newRow("light, no title, its tab asked") << false << QByteArray() << "AppUi"
                                                        << "AppUi";
        QTest::newRow("dark, no title, its tab asked") << true << QByteArray() << "appui"
                                                       << "AppUi";
        QTest::newRow("dark, no title, another tab asked") << true << QByteArray() << "RT Data"
                                                           << "AppUi";
        QTest::newRow("light, its title, another tab asked") << false << QByteArray("Lamps") << "BMS"
                                                             << "Lamps";
        QTest::newRow("dark, no page asked") << true << QByteArray() << ""
                                             << "AppUi";
    }
    void boardTabDrawsItsName()
    {
        QFETCH(bool, dark);
        QFETCH(QByteArray, title);
        QFETCH(QString, asked);
        QFETCH(QString, shown);
        applyThemeColors(dark);
        const QByteArray titled = title.isEmpty() ? QByteArray() : "property string tabTitle: \"" + title + "\"; ";
        QVERIFY(writeBoardQml("import QtQuick\nItem { " + titled + "anchors.fill: parent }\n", 1));
        QVERIFY(startShell());
        if (!asked.isEmpty()) {
            mWindow->setProperty("page", asked);
        }
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_COMPARE_WITH_TIMEOUT(tabTitles().value(1), shown, 20000);
        if (asked.isEmpty()) {
            QVERIFY(showTab(shown));
        }
        auto *swipe = qobject_cast<QQuickItem *>(named(QStringLiteral("swipeView")));
        QTRY_VERIFY_WITH_TIMEOUT(pageSettled(), 20000);
        if (!asked.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(tabTitles().value(swipe->property("currentIndex").toInt()).toLower(),
                                      asked.toLower(), 20000);
        }
        const QImage shot = windowsettle::settledWindow(mWindow);
        QObject *bar = named(QStringLiteral("tabBar"));
        // Pixels in the middle band of a tab that differ from its ground.
        const auto inked = [&shot](QQuickItem *tab) {
            const QRectF r = tab->mapRectToScene(QRectF(0, 0, tab->width(), tab->height()));
            const int top = int(r.top() + r.height() * 0.25);
            const int bottom = int(r.bottom() - r.height() * 0.25);
            const QColor ground = shot.pixelColor(int(r.left()) + 2, top);
            int n = 0;
            for (int y = top; y < bottom; ++y) {
                for (int x = int(r.left()) + 2; x < int(r.right()) - 2; ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    n += qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green())
                            + qAbs(c.blue() - ground.blue())
                        > 60;
                }
            }
            return n;
        };
        auto *boardTab = qobject_cast<QQuickItem *>(itemAt(bar, 1));
        auto *fixedTab = qobject_cast<QQuickItem *>(itemAt(bar, 2));
        QVERIFY(boardTab && fixedTab);
        const int fixed = inked(fixedTab);
        const int board = inked(boardTab);
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(shot.save(QStringLiteral(FW_ARTIFACT_DIR "/mobile_board_tab_%1.png")
                              .arg(QString::fromLatin1(QTest::currentDataTag())
                                       .replace(QLatin1String(", "), "_")
                                       .replace(QLatin1Char(' '), QLatin1Char('-')))));
        applyThemeColors(false);
        QVERIFY2(fixed > 20, qPrintable(QString::number(fixed)));
        QVERIFY2(board > fixed / 3, qPrintable(QStringLiteral("%1 against %2").arg(board).arg(fixed)));
    }

    // Resizing the window, turning it (width and height swapped) and then
    // clicking and typing in the board's area reaches the board's scene
    // once each time; the program goes on and the tabs still lead to their
    // pages.
    void boardAreaTakesInputAfterResizes()
    {
        QVERIFY(writeBoardQml("import QtQuick\nItem { property string tabTitle: \"Pad\"; anchors.fill: parent\n"
                              "  property int n: 0\n"
                              "  MouseArea { anchors.fill: parent; onClicked: { n += 1; input.forceActiveFocus();"
                              " KelbIf.emitStatusMessage('pad ' + n, true) } }\n"
                              "  TextInput { id: input; width: 100; height: 30;"
                              " onTextChanged: KelbIf.emitStatusMessage('pad typed ' + text, true) } }\n",
                              1));
        QVERIFY(startShell());
        QStringList said;
        // Heard only while this test runs: the board\'s code goes on talking after it.
        QObject listening;
        connect(kelb(), &KelbInterface::statusMessage, &listening, [&said](const QString &m) { said << m; });
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_COMPARE_WITH_TIMEOUT(tabTitles().value(1), QStringLiteral("Pad"), 10000);
        QVERIFY(showTab(QStringLiteral("Pad")));
        auto *swipe = qobject_cast<QQuickItem *>(named(QStringLiteral("swipeView")));
        QTRY_VERIFY_WITH_TIMEOUT(!swipe->property("moving").toBool(), 20000);
        // The question's fading overlay still takes clicks until it is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!ask->property("visible").toBool(), 20000);
        QString typed;
        for (int round = 1; round <= 20; ++round) {
            const QSize size = round == 10 ? QSize(mWindow->height(), mWindow->width())
                                           : QSize(400 + (round % 4) * 40, 700 + (round % 3) * 30);
            mWindow->resize(size);
            QTRY_COMPARE_WITH_TIMEOUT(mWindow->contentItem()->size().toSize(), size, 20000);
            QVERIFY(QQuickTest::qWaitForPolish(mWindow, 20000));
            // The page strip follows its tab: the board's page fills the window.
            BoardCodeView *pad = mWindow->findChild<BoardCodeView *>();
            QVERIFY(pad);
            QTRY_COMPARE_WITH_TIMEOUT(pad->mapToScene(QPointF(0, 0)).x(), 0.0, 20000);
            QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, QPoint(size.width() / 2, size.height() / 2));
            QTRY_VERIFY2_WITH_TIMEOUT(said.contains(QStringLiteral("pad %1").arg(round)), qPrintable(said.join(u',')),
                                      20000);
            QTest::keyClick(mWindow, Qt::Key_A);
            typed += u'a';
            QTRY_VERIFY2_WITH_TIMEOUT(said.contains(QStringLiteral("pad typed ") + typed), qPrintable(said.join(u',')),
                                      20000);
        }
        // Once each: no click counted twice.
        QCOMPARE(said.filter(QStringLiteral("pad 20")).size(), 1);
        QVERIFY(!said.contains(QStringLiteral("pad 21")));
        // Evidence: the board's tab after the last turn, as it was drawn.
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        mWindow->grabWindow().save(QStringLiteral(FW_ARTIFACT_DIR "/mobile_board_after_resizes.png"));
        QVERIFY(showTab(QStringLiteral("RT Data")));
        QCOMPARE(swipe->property("currentIndex").toInt(), int(tabTitles().indexOf(QStringLiteral("RT Data"))));
    }

    void boardInterfaceRefused()
    {
        QVERIFY(writeBoardQml("import QtQuick\nItem { property string tabTitle: \"Mine\" }\n", 1));
        QVERIFY(startShell());
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QSignalSpy status(kelb(), &KelbInterface::statusMessage);
        QVERIFY(QMetaObject::invokeMethod(ask, "reject"));
        QTRY_VERIFY_WITH_TIMEOUT(!kelb()->isPortConnected(), 20000);
        QVERIFY(!tabTitles().contains(QStringLiteral("Mine")));
        // Why the link closed, on the status line and on the connect screen
        // that comes back over it, in one plain line; the question's own
        // text is as it was.
        const QString why = QStringLiteral("Link closed: the board's interface was declined.");
        QTRY_COMPARE_WITH_TIMEOUT(named(QStringLiteral("statusText"))->property("text").toString(), why, 20000);
        QVERIFY(!status.isEmpty());
        QCOMPARE(status.last().at(0).toString(), why);
        QCOMPARE(status.last().at(1).toBool(), false);
        QObject *line = named(QStringLiteral("linkErrorText"));
        QVERIFY(line);
        QCOMPARE(line->property("text").toString(), why);
        QVERIFY(line->property("visible").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("connectScreen"))->property("opened").toBool(), 20000);
        QObject *screen = named(QStringLiteral("connectScreen"));
        QTRY_COMPARE_WITH_TIMEOUT(screen->property("y").toDouble(), 0.0, 20000);
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(mWindow->grabWindow().save(QStringLiteral(FW_ARTIFACT_DIR "/mobile-declined-interface.png")));
        // The board hears nothing more: the link is gone, not just hidden.
        // The board has seen its end of the link close; the fixed wait
        // after it is for a link that would be opened again.
        QTRY_COMPARE_WITH_TIMEOUT(mPeer->openLinks(), 0, 20000);
        Recorder r;
        record(r);
        QTest::qWait(1200);
        QVERIFY2(r.seen.isEmpty(), qPrintable(r.seen.join(QLatin1String(", "))));
        QObject::disconnect(r.c);
    }

    // A full-screen board interface takes the frame away until the link
    // goes.
    void fullScreenBoardInterface()
    {
        QVERIFY(writeBoardQml("import QtQuick\nItem { property string tabTitle: \"Full\" }\n", 2));
        QVERIFY(startShell());
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QObject *header = named(QStringLiteral("headerBar"));
        QObject *bar = named(QStringLiteral("tabBar"));
        QObject *swipe = named(QStringLiteral("swipeView"));
        QTRY_VERIFY_WITH_TIMEOUT(!header->property("visible").toBool(), 20000);
        QVERIFY(!bar->property("enabled").toBool());
        QVERIFY(!swipe->property("interactive").toBool());
        QCOMPARE(swipe->property("currentIndex").toInt(), 1);
        kelb()->disconnectPort();
        QTRY_VERIFY_WITH_TIMEOUT(header->property("visible").toBool(), 20000);
        QVERIFY(bar->property("enabled").toBool());
        QVERIFY(swipe->property("interactive").toBool());
        QVERIFY(!tabTitles().contains(QStringLiteral("Full")));
    }

    // Messages: Markdown for a "#" text that is not rich, rich text with its
    // link colour, plain otherwise.
    void messageFormats_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rich");
        QTest::addColumn<int>("format");
        QTest::newRow("markdown") << "  # Title\nbody" << false << int(Qt::MarkdownText);
        QTest::newRow("rich") << "<b>x</b>" << true << int(Qt::RichText);
        QTest::newRow("hash but rich") << "# x" << true << int(Qt::RichText);
        QTest::newRow("plain") << "just text" << false << int(Qt::AutoText);
    }
    void messageFormats()
    {
        QFETCH(QString, text);
        QFETCH(bool, rich);
        QFETCH(int, format);
        QVERIFY(startShell());
        QTRY_VERIFY_WITH_TIMEOUT(kelb(), 20000);
        kelb()->emitMessageDialog(QStringLiteral("T"), text, true, rich);
        QObject *shown = named(QStringLiteral("messageText"));
        QCOMPARE(shown->property("textFormat").toInt(), format);
        QVERIFY(named(QStringLiteral("messageDialog"))->property("opened").toBool()
                || named(QStringLiteral("messageDialog"))->property("visible").toBool());
        if (rich) {
            QVERIFY(shown->property("text").toString().startsWith("<style>a:link { color: lightblue; }</style>"));
        }
    }

    // A short message gets the room its text needs: its last line is not cut
    // through its descenders, in plain and in rich text, and the dialog
    // ends below it; a long one scrolls inside the window.
    void messagesShowTheirLastLineWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rich");
        QTest::newRow("plain") << QStringLiteral("When using a release version, the firmware must be upgraded even if "
                                                 "the version number is the same.")
                               << false;
        QTest::newRow("rich") << QStringLiteral("The motor current limit is higher than the absolute maximum current "
                                                "(it should be at most 10 % higher).")
                              << true;
        QTest::newRow("long") << QStringLiteral("A long line that wraps, and wraps again. ").repeated(80) << false;
    }
    void messagesShowTheirLastLineWhole()
    {
        QFETCH(QString, text);
        QFETCH(bool, rich);
        QVERIFY(startShell());
        QTRY_VERIFY_WITH_TIMEOUT(kelb(), 20000);
        mWindow->resize(500, 850);
        kelb()->emitMessageDialog(QStringLiteral("Potential Configuration Issues"), text, false, rich);
        auto *dialog = named(QStringLiteral("messageDialog"));
        auto *shown = qobject_cast<QQuickItem *>(named(QStringLiteral("messageText")));
        QVERIFY(dialog && shown);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
        auto *flick = shown->parentItem() ? shown->parentItem()->parentItem() : nullptr;
        QVERIFY(flick);
        const bool scrolls = text.size() > 1000;
        if (scrolls) {
            QVERIFY(flick->height() < shown->height());
            QVERIFY(dialog->property("height").toDouble() <= mWindow->height());
        } else {
            QCOMPARE(flick->height(), shown->height());
            QVERIFY(shown->height() >= QFontMetricsF(shown->property("font").value<QFont>()).height() * 2);
        }
    }

    // A board's code asking for message boxes, with markup, Markdown, a
    // link and a picture of the home folder in the text, once or a hundred
    // times in a second: the shared box opens once, shows the text as it
    // stands under a title that says the board's code sent it, draws no
    // picture and opens nothing on a click; OK closes it and the board's
    // code runs on.
    // A capture of the board's tab while its consent question waits ends
    // as a page that is not there, and says why and what to set.
    void captureWhileTheBoardAsks()
    {
        QVERIFY(writeBoardQml("import QtQuick\nItem { anchors.fill: parent }\n", 1));
        QVERIFY(startShell());
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QTemporaryDir dir;
        QmlCaptureRequest request;
        request.path = dir.filePath(QStringLiteral("board.png"));
        request.page = QStringLiteral("AppUi");
        qputenv("KT_SCREENSHOT_WAIT_MS", "50");
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral(
                                 "^--showPage: no page named \"AppUi\" in this window; its pages: .*; the board's "
                                 "interface waits for its question \"Load Custom User Interface\", which nobody "
                                 "answers here: askQmlLoad=false under \\[General\\] loads it without asking$")));
        QTimer::singleShot(0, [request]() { captureQmlWindow(request); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, []() { QCoreApplication::exit(99); });
        guard.start(20000);
        const int code = QCoreApplication::exec();
        qunsetenv("KT_SCREENSHOT_WAIT_MS");
        QCOMPARE(code, -61);
        QVERIFY(!QFile::exists(request.path));
    }

    // Connected to a board that has not yet said what it is, the window
    // says it is reading the board instead of showing an empty page; the
    // cover goes once the board answered. In both themes, as pictures.
    void readingTheBoardIsSaid_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void readingTheBoardIsSaid()
    {
        QFETCH(bool, dark);
        applyThemeColors(dark);
        // A slow link: the answer to who the board is comes late.
        QVERIFY(startShell([](SimPeer &peer) { peer.holdReplies(1000); }));
        bool seen = false;
        bool covered = false;
        QString said;
        QImage shot;
        QObject listening;
        // The cover is judged the moment the link is up, in the turn that
        // said so: the board's answer cannot have come yet.
        connect(kelb(), &KelbInterface::portConnectedChanged, &listening, [&]() {
            if (!kelb()->isPortConnected() || kelb()->fwRx() || seen) {
                return;
            }
            seen = true;
            QObject *cover = named(QStringLiteral("readingBoard"));
            covered = cover && cover->property("visible").toBool();
            QObject *text = named(QStringLiteral("readingBoardText"));
            said = text ? text->property("text").toString() : QString();
        });
        QTRY_VERIFY_WITH_TIMEOUT(seen, 10000);
        QVERIFY(covered);
        QCOMPARE(said, QStringLiteral("Reading the board\u2026"));
        // The picture once the connect screen has slid away, if the board
        // is still being read by then.
        QObject *screen = named(QStringLiteral("connectScreen"));
        (void)QTest::qWaitFor(
            [&]() {
                return kelb()->fwRx() || screen->property("y").toDouble() >= screen->property("height").toDouble();
            },
            5000);
        if (!kelb()->fwRx()) {
            shot = mWindow->grabWindow();
        }
        QTRY_VERIFY_WITH_TIMEOUT(connectedAndConfigured(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!named(QStringLiteral("readingBoard"))->property("visible").toBool(), 20000);
        if (!shot.isNull()) {
            QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
            QVERIFY(
                shot.save(QStringLiteral(FW_ARTIFACT_DIR "/mobile-reading-board-%1.png").arg(dark ? "dark" : "light")));
        }
        applyThemeColors(false);
    }

    // A window opened on a board's tab by its code's title, for the user
    // and not for a picture, shows that tab as soon as it is there: not
    // after the capture's settling time, which is longer than this test
    // waits.
    void liveShowPageOpensTheBoardTab()
    {
        QSettings().setValue(QStringLiteral("askQmlLoad"), false);
        QVERIFY(
            writeBoardQml("import QtQuick\nItem { property string tabTitle: \"Mine\"; anchors.fill: parent }\n", 1));
        QVERIFY(startShell());
        qputenv("KT_SCREENSHOT_WAIT_MS", "600000");
        QmlCaptureRequest request;
        request.page = QStringLiteral("mine");
        captureQmlWindow(request);
        qunsetenv("KT_SCREENSHOT_WAIT_MS");
        const auto shown = [this]() {
            QVariant title;
            QMetaObject::invokeMethod(mWindow, "shownPageTitle", Q_RETURN_ARG(QVariant, title));
            return title.toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("Mine"), 20000);
        QCOMPARE(tabTitles().value(1), QStringLiteral("Mine"));
    }

    void boardMessageBoxIsPlain_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("calls");
        QImage green(64, 64, QImage::Format_RGB32);
        green.fill(QColor(0, 255, 0));
        const QString picture = mHome.filePath(QStringLiteral("holiday.png"));
        green.save(picture);
        QTest::newRow("markup, one call")
            << QStringLiteral("<b>Bold</b> <a href=\"http://127.0.0.1:18777/dialog-link\">open me</a> "
                              "<img src=\"file://%1\" width=\"200\" height=\"120\">")
                   .arg(picture)
            << 1;
        QTest::newRow("markdown, 100 in a second")
            << QStringLiteral("# Heading\n[open me](http://127.0.0.1:18777/dialog-link)\n![p](file://%1)").arg(picture)
            << 100;
    }
    void boardMessageBoxIsPlain()
    {
        QFETCH(QString, text);
        QFETCH(int, calls);
        QVERIFY(writeBoardQml(
            QStringLiteral(
                "import QtQuick\nItem { property string tabTitle: \"Box\"; anchors.fill: parent\n"
                " Timer { interval: 300; running: true; onTriggered: {"
                " for (var i = 0; i < %1; ++i) KelbIf.emitMessageDialog('<b>Note</b> & co', %2, false, true);"
                " KelbIf.emitStatusMessage('boxes asked', true) } }\n"
                " Timer { interval: 200; running: true; repeat: true; property int n: 0;"
                " onTriggered: KelbIf.emitStatusMessage('tick ' + (++n), true) } }\n")
                .arg(calls)
                .arg(
                    QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1))
                .toUtf8(),
            1));
        QVERIFY(startShell());
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QStringList said;
        // Heard only while this test runs: the board's code goes on talking
        // after it.
        QObject listening;
        connect(kelb(), &KelbInterface::statusMessage, &listening, [&said](const QString &m) { said << m; });
        QObject *dialog = named(QStringLiteral("messageDialog"));
        QSignalSpy opened(dialog, SIGNAL(opened()));
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_VERIFY_WITH_TIMEOUT(said.contains(QStringLiteral("boxes asked")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
        // The board's code goes on talking after its boxes: some 1.4 s of
        // its ticks heard after them means every box was taken in before.
        const auto ticksAfterBoxes = [&said]() {
            return said.mid(said.indexOf(QStringLiteral("boxes asked"))).filter(QStringLiteral("tick ")).size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(ticksAfterBoxes() >= 7, 20000);
        QCOMPARE(opened.size(), 1);
        QObject *shown = named(QStringLiteral("messageText"));
        QCOMPARE(shown->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(shown->property("text").toString(), text);
        // The title as the code typed it, shown as plain text.
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("From the board's code: <b>Note</b> & co"));
        QObject *shownTitle = named(QStringLiteral("messageTitle"));
        QVERIFY(shownTitle);
        QCOMPARE(shownTitle->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(shownTitle->property("text").toString(), dialog->property("title").toString());
        // No picture drawn, and a click anywhere on the text opens nothing.
        const QImage shot = mWindow->grabWindow();
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                QVERIFY2(shot.pixelColor(x, y) != QColor(0, 255, 0), "the home picture was drawn");
            }
        }
        LinkCatcher catcher;
        const QStringList schemes{"http", "https", "file"};
        for (const QString &scheme : schemes) {
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        }
        auto *textItem = qobject_cast<QQuickItem *>(shown);
        QVERIFY(textItem);
        for (int x = 2; x < textItem->width(); x += 8) {
            for (int y = 2; y < textItem->height(); y += 8) {
                const QPoint at = textItem->mapToScene(QPointF(x, y)).toPoint();
                QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, at);
            }
        }
        // Each click is handled inside the call that sends it; the wait is
        // for a link that would be opened on a later turn.
        QTest::qWait(200);
        for (const QString &scheme : schemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
        QVERIFY2(catcher.opened.isEmpty(), qPrintable(catcher.opened.join(u',')));
        // OK closes it, and the board's code runs on.
        if (dialog->property("opened").toBool()) {
            QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), 20000);
        const qsizetype ticks = said.filter(QStringLiteral("tick ")).size();
        // Ticks heard over longer than the answer limit (200 ms apart on
        // the board's own clock): a view stopped for not answering would
        // have gone quiet before them.
        const qsizetype past = qMax(5, (BoardCodeView::kAnswerLimitMs + 500) / 200);
        QTRY_VERIFY_WITH_TIMEOUT(said.filter(QStringLiteral("tick ")).size() > ticks + past, 30000);
        BoardCodeView *view = mWindow->findChild<BoardCodeView *>();
        QVERIFY(view && view->running() && view->stopReason().isEmpty());
    }

    // A link in a message opens only for the web and mail; every scheme
    // asked for here is caught, so nothing reaches the system.
    void messageLinks()
    {
        QVERIFY(startShell());
        QTRY_VERIFY_WITH_TIMEOUT(kelb(), 20000);
        LinkCatcher catcher;
        const QStringList schemes{"http", "https", "mailto", "file", "javascript", "ftp", "smb"};
        for (const QString &scheme : schemes) {
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        }
        for (const char *link :
             {"https://example.org/a", "HTTP://example.org/b", "mailto:a@example.org", "file:///etc/passwd",
              "javascript:alert(1)", "ftp://example.org/c", "smb://host/share"}) {
            QVERIFY(QMetaObject::invokeMethod(named(QStringLiteral("messageText")), "linkActivated",
                                              Q_ARG(QString, QString::fromLatin1(link))));
        }
        for (const QString &scheme : schemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
        QCOMPARE(catcher.opened,
                 (QStringList{"https://example.org/a", "http://example.org/b", "mailto:a@example.org"}));
    }
};

QTEST_MAIN(TestMobileShell)
#include "tst_mobileshell.moc"
