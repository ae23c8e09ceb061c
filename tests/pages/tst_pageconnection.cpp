// The connection page against the simulated controller: links, bridge
// servers, announced tools, CAN forwarding, paired controllers, network
// status and the hub login.
#include "announceddevices.h"
#include "commands.h"
#include "configparams.h"
#include "hubpageaccess.h"
#include "hubpairing.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "pageconnection.h"
#include "pagerig.h"
#include "scriptedaskuser.h"
#include "setkelb.h"
#include "simpeer.h"
#include "testports.h"
#include "udpserversimple.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

#include <memory>

namespace {

// Finds a widget by its object name and type. Callers use the result without testing it, so the
// warning puts the missing name in the log first.
template <typename W> W *child(QWidget *page, const char *name)
{
    auto *w = page->findChild<W *>(QString::fromLatin1(name));
    if (!w) {
        qWarning() << "no widget" << name;
    }
    return w;
}

// Gives the raw text of the label, with any markup still in it, not what the user sees rendered.
QString label(QWidget *page, const char *name)
{
    return child<QLabel>(page, name)->text();
}

// Keeps the payloads whose first byte is the given command id, in the order they were sent. Empty
// payloads are skipped before that byte is read.
QList<QByteArray> withId(const QList<QByteArray> &requests, quint8 id)
{
    QList<QByteArray> out;
    for (const QByteArray &r : requests) {
        if (!r.isEmpty() && quint8(r.at(0)) == id) {
            out.append(r);
        }
    }
    return out;
}

// Whatever the page sent before now has reached the board: a keep-alive sent
// now comes after it on the same link.
bool linkFlushed(BoardSession *kelb, const QList<QByteArray> &requests)
{
    // The list is taken by reference and must be the one the board's signal fills: it grows while
    // the wait runs the event loop, which a copy would not. Comparing with the count from before
    // keeps an earlier keep-alive from passing for this one.
    const qsizetype before = withId(requests, COMM_SEND_ALIVE).size();
    kelb->commands()->sendAlive();
    return QTest::qWaitFor([&]() { return withId(requests, COMM_SEND_ALIVE).size() > before; }, 20000);
}

// The page has read every announcement sent to it so far.
bool announcementsRead(PageConnection *page)
{
    // The socket is looked up through the object tree, as a child of the page's UDP server. Before
    // detection has started there is none, and the result is false rather than a wait.
    auto *server = page->findChild<UdpServerSimple *>();
    auto *socket = server ? server->findChild<QUdpSocket *>() : nullptr;
    return socket && QTest::qWaitFor([socket]() { return !socket->hasPendingDatagrams(); }, 20000);
}

// A connection manager with its page, not yet connected.
struct Setup
{
    // Declared before the page so that it is destroyed after it; the page holds a plain pointer to
    // the session.
    std::unique_ptr<BoardSession> kelb = testsession::make();
    std::unique_ptr<PageConnection> page;
    Setup(HubPageAccess *hub = nullptr)
    {
        // The hub is handed over before the session is attached, so whatever the page asks the hub
        // while attaching already gets the scripted answers.
        page = std::make_unique<PageConnection>();
        if (hub) {
            page->setHubAccess(hub);
        }
        pagetest::setKelb(*page, kelb.get());
    }
    // The connection object's own settings, bridge server, paired boards and
    // hub identity, which the page shows and the board session does not carry.
    KelbInterface *face() const { return testsession::kelbOf(kelb.get()); }
};

// The hub as a test scripts it: fixed answers, and the calls recorded.
class ScriptedHub : public HubPageAccess
{
public:
    using HubPageAccess::HubPageAccess;
    // Read afresh at each hubPairedDevices call, so a test can swap the list and then check
    // whether the page has fetched it again.
    QVariantList devices;
    // Set to false, it plays a hub that refuses to start pairing.
    bool startPairingResult = true;
    QStringList calls;

    // Thirty-two bytes that rise by seven, as upper-case pairs joined by colons: 00:07:0E:15 and
    // so on up to D9 (31 * 7 = 217). The padding to two digits keeps the small values in the same
    // form as the rest.
    QString hubIdentityFingerprint() override
    {
        QStringList pairs;
        for (int i = 0; i < 32; ++i) {
            pairs << QStringLiteral("%1").arg(i * 7 % 256, 2, 16, QLatin1Char('0')).toUpper();
        }
        return pairs.join(QLatin1Char(':'));
    }
    // Matches the first six bytes of the fingerprint above: 00 07, 0E 15, 1C 23.
    QString hubIdentityCheckCode() override { return QStringLiteral("0007-0E15-1C23"); }
    QVariantList hubPairedDevices() override { return devices; }
    bool hubStartPairing(const QString &name, const QString &, int, bool regenerate) override
    {
        // The flag is recorded as 0 or 1, so a pairing with a new identity reads "pair:Device:1".
        // The other arguments are not kept.
        calls << QStringLiteral("pair:%1:%2").arg(name).arg(regenerate);
        return startPairingResult;
    }
    QString hubFriendIdCheckCode(const QString &text) override
    {
        // Only the complete text counts, with blanks around it ignored. An empty code is how the
        // page learns that a friend ID is not whole yet.
        return text.trimmed() == QLatin1String("FRIEND-WHOLE") ? QStringLiteral("AAAA-BBBB-CCCC") : QString();
    }
    bool hubStartInvite(const QString &, const QString &name, const QString &, int) override
    {
        calls << QStringLiteral("invite:%1").arg(name);
        return true;
    }
    QVariantMap hubPreviewInvite(const QString &text) override
    {
        // An empty map stands for an invite that is cut short. For a whole one the name carries
        // markup on purpose, so a test can see whether the page escapes it.
        if (!text.startsWith(QLatin1String("INVITE-WHOLE"))) {
            return {};
        }
        return {{QStringLiteral("name"), QStringLiteral("<b>Bold</b> board")},
                {QStringLiteral("checkCode"), QStringLiteral("1111-2222-3333")}};
    }
};

}

class TstPageConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The settings live in a temporary directory that lasts as long as this object. The tests
        // share them, which is why those about paired boards clear that list first.
        mSettings = kelbtest::freshSettings();
        mAsk.onAsk = [this](const ScriptedAskUser::Asked &a) { mAsked << a.title; };
    }
    // Runs before each test, so mAsked holds only that test's questions and a changed answer does
    // not leak into the next one. mAsk.text is not reset here; a test that sets it has to clear it
    // itself.
    void init()
    {
        mAsked.clear();
        mAsk.answer = AskUser::Ok;
    }

    void tcpLinkAndAnyDisconnect()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        Setup s;
        // The link is made the way a user makes it, through the fields and the button, so the
        // page's own reading of host and port is covered too.
        child<QLineEdit>(s.page.get(), "tcpServerEdit")->setText(QStringLiteral("127.0.0.1"));
        child<QSpinBox>(s.page.get(), "tcpPortBox")->setValue(peer.tcpPort());
        child<QPushButton>(s.page.get(), "tcpConnectButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(label(s.page.get(), "statusLabel"),
                                  QStringLiteral("Connected (TCP) to 127.0.0.1:%1").arg(peer.tcpPort()), 20000);
        // The host is text somebody typed, so the label must show it literally and not read it as
        // markup.
        QCOMPARE(child<QLabel>(s.page.get(), "statusLabel")->textFormat(), Qt::PlainText);
        // Another tab's disconnect closes whatever link is open.
        child<QPushButton>(s.page.get(), "bleDisconnectButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(label(s.page.get(), "statusLabel"), QStringLiteral("Not connected"), 20000);
    }

    // The page opens on the tab of the link in use, whichever tab was last
    // shown: a TCP link from elsewhere (the command line) shows the TCP tab,
    // the built-in controller its own. Its relay host is the one the command
    // line pairs through.
    void opensOnTheLinkInUse()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        Setup s;
        auto *tabs = child<QTabWidget>(s.page.get(), "tabWidget");
        // The defaults are compared with the constants themselves, so the page and the command
        // line cannot drift apart unnoticed.
        QCOMPARE(child<QLineEdit>(s.page.get(), "hubRelayHostEdit")->text(),
                 QString::fromLatin1(HubPairing::kMakerRelayHost));
        QCOMPARE(child<QSpinBox>(s.page.get(), "hubRelayPortBox")->value(), HubPairing::kMakerRelayPort);
        QCOMPARE(tabs->currentIndex(), 0);
        // Connects on the connection object and not through the page's button, so the page has to
        // notice a link it did not open.
        s.face()->connectTcp(QStringLiteral("127.0.0.1"), peer.tcpPort());
        QTRY_VERIFY_WITH_TIMEOUT(s.face()->isPortConnected(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(tabs->tabText(tabs->currentIndex()), QStringLiteral("TCP"), 20000);
        QCOMPARE(child<QSpinBox>(s.page.get(), "tcpPortBox")->value(), int(peer.tcpPort()));
        // Moves to the wrong tab while the link stays open. Showing the page must then bring the
        // TCP tab back.
        tabs->setCurrentIndex(0);
        s.page->show();
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("TCP"));
        s.page->hide();
        // The connection object tells of the closed link on its next tick;
        // only then does a new link count as one opened.
        QSignalSpy closed(s.face(), &KelbInterface::portConnectedChanged);
        s.face()->disconnectPort();
        // wait() counts only signals that come after it is called. The second half accepts one
        // that was already emitted during disconnectPort().
        QVERIFY(closed.wait(20000) || !closed.isEmpty());
        QVERIFY(!s.face()->isPortConnected());
        // The link goes from TCP to the built-in controller, so the tab has to follow a second
        // change and not just the first.
        child<QPushButton>(s.page.get(), "virtualConnectButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(tabs->tabText(tabs->currentIndex()), QStringLiteral("Virtual VOR"), 20000);
    }

    void serialPortListedAndConnected()
    {
        SimPeer peer;
        // A pseudo terminal stands in for the serial device, so the page opens a real path without
        // any hardware.
        QVERIFY(peer.openPty());
        Setup s;
        const QString pty = peer.ptyName();
        // The session's port list is replaced by two fixed ports, with the board placed second.
        // The path is captured by value because the session may call the lister at any later time.
        testsession::setSerialPortLister(s.kelb.get(), [pty] {
            SerialPortLister::Port other{QStringLiteral("ttyS0"), QStringLiteral("/dev/null"), {}, false, 0};
            SerialPortLister::Port board{QStringLiteral("ttyACM7"), pty, QStringLiteral("Someone"), true, 0x5740};
            return QList<SerialPortLister::Port>{other, board};
        });
        child<QPushButton>(s.page.get(), "serialRefreshButton")->click();
        auto *box = child<QComboBox>(s.page.get(), "serialPortBox");
        QCOMPARE(box->count(), 2);
        // The board was listed second but comes first in the box, marked with KELB, and is the
        // selected entry.
        QCOMPARE(box->itemText(0), QStringLiteral("KELB - ttyACM7"));
        // The entry's data holds the device path, which differs here from the short name on
        // display; connecting needs the path.
        QCOMPARE(box->currentData().toString(), pty);
        child<QPushButton>(s.page.get(), "serialConnectButton")->click();
        // Only the start of the text is compared, because the rest of the line varies with the
        // port.
        QTRY_VERIFY_WITH_TIMEOUT(label(s.page.get(), "statusLabel").startsWith(QStringLiteral("Connected (serial)")),
                                 5000);
        child<QPushButton>(s.page.get(), "serialDisconnectButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(label(s.page.get(), "statusLabel"), QStringLiteral("Not connected"), 20000);

        // Autoconnect finds the same port among the listed ones.
        child<QPushButton>(s.page.get(), "autoConnectButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(label(s.page.get(), "statusLabel").startsWith(QStringLiteral("Connected (serial)")),
                                 5000);
    }

    void bleScanOrder()
    {
        Setup s;
        // Only DD has a stored name, so it is the one entry whose own name, "whatever", must give
        // way.
        s.face()->storeBleName(QStringLiteral("DD"), QStringLiteral("Mine"));
        // The map is walked in key order, AA to EE. The expected list is what comes out if named
        // and KELB devices are put in front and the others are appended: AA, then CC before it,
        // then DD before both, with BB and EE behind.
        const QVariantMap devs{{QStringLiteral("AA"), QStringLiteral("KELB one")},
                               {QStringLiteral("BB"), QStringLiteral("other")},
                               {QStringLiteral("CC"), QStringLiteral("KELB two")},
                               {QStringLiteral("DD"), QStringLiteral("whatever")},
                               {QStringLiteral("EE"), QStringLiteral("more")}};
        auto *scan = child<QPushButton>(s.page.get(), "bleScanButton");
        // Puts the button in the state of a running scan, so the final call has something to
        // restore. The slot is called directly, and the test needs no Bluetooth adapter.
        scan->setEnabled(false);
        QMetaObject::invokeMethod(s.page.get(), "bleScanDone", Q_ARG(QVariantMap, devs), Q_ARG(bool, true));
        QVERIFY(scan->isEnabled());
        auto *box = child<QComboBox>(s.page.get(), "bleDevBox");
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) {
            texts << box->itemText(i);
        }
        QCOMPARE(texts, (QStringList{"Mine [DD]", "KELB two [CC]", "KELB one [AA]", "other [BB]", "more [EE]"}));
        QCOMPARE(box->currentIndex(), 0);

        // Index 3 is "other [BB]", an entry without a stored name.
        box->setCurrentIndex(3);
        child<QLineEdit>(s.page.get(), "bleNameEdit")->setText(QStringLiteral("Named"));
        child<QPushButton>(s.page.get(), "bleSetNameButton")->click();
        // Naming a device rebuilds the list instead of adding to it: still five entries, with BB
        // moved from the fourth place to the first and selected there. The name is also stored
        // under its address.
        QCOMPARE(box->count(), 5);
        QCOMPARE(box->itemText(0), QStringLiteral("Named [BB]"));
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(s.face()->getBleName(QStringLiteral("BB")), QStringLiteral("Named"));
    }

    void virtualTab()
    {
        Setup s;
        QVERIFY(label(s.page.get(), "virtualInfoLabel").startsWith(QStringLiteral("A simulated VOR")));
        // No simulated peer is set up here: the built-in controller is both started and stopped
        // through the page's own buttons.
        child<QPushButton>(s.page.get(), "virtualConnectButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(label(s.page.get(), "statusLabel"), QStringLiteral("Connected to Virtual VOR"),
                                  20000);
        child<QPushButton>(s.page.get(), "virtualDisconnectButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(label(s.page.get(), "statusLabel"), QStringLiteral("Not connected"), 20000);
    }

    void bridgeServerSeenFromAnotherPage()
    {
        Setup a;
        // The bridge passes a client on to the board, so page a gets a link of its own before its
        // server is started.
        testsession::connectVirtual(a.kelb.get());
        // The user types the port the page listens on.
        const int port = testports::candidatePort();
        child<QSpinBox>(a.page.get(), "tcpServerPortBox")->setValue(port);
        auto *enable = child<QCheckBox>(a.page.get(), "tcpServerEnableBox");

        // Declining the warning leaves nothing listening.
        mAsk.answer = AskUser::Cancel;
        enable->setChecked(true);
        // One question in all: unticking the box after the refusal must not ask again.
        QCOMPARE(mAsked, QStringList{QStringLiteral("Start TCP Server")});
        QVERIFY(!enable->isChecked());
        QVERIFY(!a.face()->tcpServerIsRunning());

        mAsk.answer = AskUser::Ok;
        enable->setChecked(true);
        QVERIFY(a.face()->tcpServerIsRunning());
        // The port is locked while the server runs, so the number on show is the one it listens
        // on.
        QVERIFY(!child<QSpinBox>(a.page.get(), "tcpServerPortBox")->isEnabled());

        // A second, independent session and page in the same process act as the remote tool and
        // come in over the loopback address.
        Setup b;
        child<QSpinBox>(b.page.get(), "tcpPortBox")->setValue(port);
        child<QPushButton>(b.page.get(), "tcpConnectButton")->click();
        auto *clients = child<QPlainTextEdit>(a.page.get(), "tcpServerClientsEdit");
        QTRY_COMPARE_WITH_TIMEOUT(clients->toPlainText(), QStringLiteral("Connected Clients\n127.0.0.1"), 20000);

        enable->setChecked(false);
        // Stopping the server empties both lists down to their headings. The client that was still
        // connected disappears with it.
        QTRY_COMPARE_WITH_TIMEOUT(child<QPlainTextEdit>(a.page.get(), "tcpServerAddressesEdit")->toPlainText(),
                                  QStringLiteral("Server IPs\n"), 20000);
        QCOMPARE(clients->toPlainText(), QStringLiteral("Connected Clients\n"));
    }

    void bridgeServerPortInUse()
    {
        QTcpServer squatter;
        // Port 0 lets the system choose a free port, which this server then holds, so the page's
        // own attempt has to fail.
        QVERIFY(squatter.listen(QHostAddress::Any, 0));
        Setup s;
        QSignalSpy dialogs(s.kelb.get(), &BoardSession::messageDialog);
        auto *portBox = child<QSpinBox>(s.page.get(), "tcpServerPortBox");
        portBox->setValue(squatter.serverPort());
        auto *enable = child<QCheckBox>(s.page.get(), "tcpServerEnableBox");
        enable->setChecked(true);
        // The failure is reported within the call and exactly once.
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.at(0).at(0).toString(), QStringLiteral("Start TCP Server"));
        QVERIFY(enable->isChecked());
        // After a failed start the port can be edited again although the box is still ticked, so
        // another number can be entered.
        QTRY_VERIFY_WITH_TIMEOUT(portBox->isEnabled(), 20000);
    }

    void announcements()
    {
        Setup s;
        // The list's clock, driven here: a loaded machine neither keeps nor
        // drops an entry early.
        auto *announced = s.page->findChild<AnnouncedDevices *>();
        QVERIFY(announced);
        // Shared, because the clock function keeps using the value: this local goes out of scope
        // before the page declared above it is destroyed.
        auto now = std::make_shared<qint64>(1000000);
        announced->setClock([now]() { return *now; });
        const int port = testports::candidatePort();
        s.page->startDetection(port);
        auto *box = child<QComboBox>(s.page.get(), "tcpDetectBox");
        QUdpSocket sender;
        // Bound to a fixed address because the page compares the sender of a datagram with the
        // address written in it.
        QVERIFY(sender.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        auto send = [&](const QByteArray &d) {
            sender.writeDatagram(d, QHostAddress::LocalHost, quint16(port));
            // Waits until the page has taken the datagram in. Without this a count of 0 could just
            // mean that it has not been read yet.
            QVERIFY(announcementsRead(s.page.get()));
        };
        // Two turns of the page's tick, which forgets the silent entries.
        QTimer *tick = nullptr;
        // The page's timer has no name to look it up by, so it is recognised as the running direct
        // child with an interval shorter than the detection time-out.
        for (QTimer *timer : s.page->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (timer->isActive() && timer->interval() < PageConnection::kDetectTimeoutMs) {
                tick = timer;
            }
        }
        QVERIFY(tick);
        const auto ticked = [tick]() {
            QSignalSpy ticks(tick, &QTimer::timeout);
            // One turn may already be under way when the clock is moved; the second is sure to
            // begin after that.
            return QTest::qWaitFor([&ticks]() { return ticks.count() >= 2; }, 20000);
        };
        // An announcement is name, address and port, separated by double colons. This one lacks
        // the port, the next has a fourth field, and the third names an address other than its
        // sender's. None may be listed.
        send("Board::127.0.0.1");
        send("Board::127.0.0.1::65102::x");
        send("Board::10.9.8.7::65102"); // not the sender's own address
        QCOMPARE(box->count(), 0);
        send("Board::127.0.0.1::65102");
        QTRY_COMPARE(box->count(), 1);
        QCOMPARE(box->itemText(0), QStringLiteral("Board - 127.0.0.1:65102"));
        // The same address again, with another name and port. The entry is updated, not doubled:
        // its visible text stays, while the data behind it already holds the new port 1, so that
        // is the port a connection would use.
        send("Renamed::127.0.0.1::1");
        QCOMPARE(box->count(), 1);
        QCOMPARE(box->itemText(0), QStringLiteral("Board - 127.0.0.1:65102"));
        QCOMPARE(box->itemData(0).toStringList().at(2), QStringLiteral("1"));
        // Silent for less than the time-out: kept; past it: forgotten.
        *now += PageConnection::kDetectTimeoutMs - 500;
        // The entry was last heard 500 ms short of the limit, so it has to survive these turns.
        QVERIFY(ticked());
        QCOMPARE(box->count(), 1);
        *now += 1000;
        // The two steps add up to 500 ms past the limit, with nothing heard in between.
        QTRY_COMPARE_WITH_TIMEOUT(box->count(), 0, 20000);
    }

    void announcementListIsBounded()
    {
        Setup s;
        const int port = testports::candidatePort();
        s.page->startDetection(port);
        auto *box = child<QComboBox>(s.page.get(), "tcpDetectBox");
        for (int i = 1; i <= PageConnection::kMaxDetected + 6; ++i) {
            const QString addr = QStringLiteral("127.0.0.%1").arg(i);
            QUdpSocket sender;
            QVERIFY(sender.bind(QHostAddress(addr), 0));
            sender.writeDatagram(QStringLiteral("B%1::%2::7").arg(i).arg(addr).toUtf8(), QHostAddress::LocalHost,
                                 quint16(port));
            // Every datagram is read before the next is sent, so a low count cannot come from a
            // full receive buffer.
            QVERIFY(announcementsRead(s.page.get()));
        }
        QCOMPARE(box->count(), PageConnection::kMaxDetected);
    }

    void canForwardList()
    {
        PageRig rig;
        QVERIFY(rig.start());
        PageConnection page;
        pagetest::setKelb(page, rig.kelb.get());
        auto *box = child<QComboBox>(&page, "canFwdBox");
        child<QPushButton>(&page, "canDefaultButton")->click();
        // The manual list offers ids 0 to 254, so the position in the box equals the id.
        QCOMPARE(box->count(), 255);
        QCOMPARE(box->itemText(254), QStringLiteral("KELB 254"));
        // Filling the list must not choose a target by itself; -1 means none is set.
        QCOMPARE(rig.kelb->commands()->getCanSendId(), -1);

        auto *scan = child<QPushButton>(&page, "canRefreshButton");
        const qsizetype from = rig.requests.size();
        scan->click();
        // The button stays off while a scan runs, so a second scan cannot be started on top of it.
        QVERIFY(!scan->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(scan->isEnabled(), 20000);
        QVERIFY(!withId(rig.requests.mid(from), 0x3e).isEmpty());
        // A scan that finds nobody also replaces the 255 manual entries, so no board is offered
        // that did not answer.
        QCOMPARE(box->count(), 0);

        // The scripted answer is the command byte 3e and then one byte for each board found, here
        // ids 1 and 3. parseReply fills an output argument, hence the function called on the spot
        // to get a value for the list.
        rig.peer.addScript(QByteArray::fromHex("3e"), {[] {
                               SimPeer::Reply r;
                               SimPeer::parseReply(QStringLiteral("3e0103"), r);
                               return r;
                           }()});
        scan->click();
        QTRY_COMPARE_WITH_TIMEOUT(box->count(), 2, 20000);
        QCOMPARE(box->itemText(0), QStringLiteral("KELB 1"));
        // After a scan the position is no longer the id: the second entry is board 3, and the id
        // has to come from the item's data.
        QCOMPARE(box->itemData(1).toInt(), 3);
        QVERIFY(scan->isEnabled());

        // Manual pressed while a scan runs: the scan's answer leaves the manual list alone.
        rig.peer.addScript(QByteArray::fromHex("3e"), {[] {
                               SimPeer::Reply r;
                               SimPeer::parseReply(QStringLiteral("3e07"), r);
                               return r;
                           }()});
        scan->click();
        child<QPushButton>(&page, "canDefaultButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(scan->isEnabled(), 20000);
        // Had the scan's answer been taken, the box would hold the single entry for board 7.
        QCOMPARE(box->count(), 255);
        QCOMPARE(box->itemText(7), QStringLiteral("KELB 7"));
    }

    void canForwardTarget()
    {
        PageRig rig;
        QVERIFY(rig.start());
        PageConnection page;
        pagetest::setKelb(page, rig.kelb.get());
        QSignalSpy dialogs(rig.kelb.get(), &BoardSession::messageDialog);
        auto *fwd = child<QPushButton>(&page, "canFwdButton");
        // The box is still empty, so there is nothing to forward to.
        fwd->click();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.at(0).at(0).toString(), QStringLiteral("CAN Forward"));
        QTRY_VERIFY_WITH_TIMEOUT(!fwd->isChecked(), 20000);
        // The button switches itself back off, and doing so must not raise a second message.
        QCOMPARE(dialogs.size(), 1);

        auto *box = child<QComboBox>(&page, "canFwdBox");
        child<QPushButton>(&page, "canDefaultButton")->click();
        box->setCurrentIndex(5);
        // setCurrentIndex does not emit activated, which the combo box sends only for a choice by
        // the user. The test therefore emits it itself.
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 5));
        QCOMPARE(rig.kelb->commands()->getCanSendId(), 5);
        fwd->click();
        QVERIFY(rig.kelb->commands()->getSendCan());
        const qsizetype from = rig.requests.size();
        rig.kelb->commands()->sendTerminalCmd(QStringLiteral("faults"));
        // The command goes out wrapped: 22 for forwarding, 05 for the target, 14 for the terminal
        // command, then the letters of "faults" (66 61 75 6c 74 73).
        QTRY_VERIFY_WITH_TIMEOUT(rig.requests.mid(from).contains(QByteArray::fromHex("2205146661756c7473")), 20000);

        // Set elsewhere, the target shows within a tick.
        rig.kelb->commands()->setCanSendId(9);
        // Index and id can be compared directly because the manual list is in the box.
        QTRY_COMPARE_WITH_TIMEOUT(box->currentIndex(), 9, 20000);
        fwd->click();
        QVERIFY(!rig.kelb->commands()->getSendCan());
        // Switching forwarding off keeps the target, so the next click resumes with the same
        // board.
        QCOMPARE(rig.kelb->commands()->getCanSendId(), 9);
    }

    void pairConnected()
    {
        PageRig rig;
        QVERIFY(rig.start());
        KelbInterface *face = testsession::kelbOf(rig.kelb.get());
        // Paired boards are kept in the settings that all tests share, so the list has to start
        // empty for the exact comparisons below.
        face->clearPairedUuids();
        PageConnection page;
        pagetest::setKelb(page, rig.kelb.get());
        // Marks where the click's requests begin; what the rig asked while connecting does not
        // count.
        const qsizetype from = rig.requests.size();
        child<QPushButton>(&page, "pairConnectedButton")->click();
        QCOMPARE(mAsked, QStringList{QStringLiteral("Pair connected KELB")});
        const QString uuid = face->getConnectedUuid();
        QVERIFY(!uuid.isEmpty());
        // The board is now remembered on the computer's side. The rest of the test follows the
        // second half of pairing, the flag kept by the board.
        QCOMPARE(face->getPairedUuids(), QStringList{uuid});
        auto *list = child<QListWidget>(&page, "pairedListWidget");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("UUID: ") + uuid);
        QTRY_VERIFY_WITH_TIMEOUT(!withId(rig.requests.mid(from), 0x10).isEmpty(), 20000);
        const QList<QByteArray> asked = rig.requests.mid(from);
        // Looks for the first read (0x11) and the first write (0x10) of the configuration. The
        // read has to come first: the write sends the configuration as a whole, and without fresh
        // values it would overwrite the board's settings with whatever the session happened to
        // hold.
        qsizetype read = -1;
        qsizetype write = -1;
        for (qsizetype i = 0; i < asked.size(); ++i) {
            const quint8 id = quint8(asked.at(i).at(0));
            if (id == 0x11 && read < 0) {
                read = i;
            }
            if (id == 0x10 && write < 0) {
                write = i;
            }
        }
        QVERIFY(read >= 0 && read < write);
        // The board now keeps the flag: it takes the write before the read
        // asked after it.
        rig.kelb->appConfig()->updateParamBool(QStringLiteral("pairing_done"), false);
        // The local copy has just been set to false, so a true value can only come from the
        // board's answer.
        rig.kelb->commands()->getAppConf();
        QTRY_VERIFY_WITH_TIMEOUT(rig.kelb->appConfig()->getParamBool(QStringLiteral("pairing_done")), 20000);
    }

    void unpairConnected()
    {
        PageRig rig;
        QVERIFY(rig.start());
        KelbInterface *face = testsession::kelbOf(rig.kelb.get());
        face->clearPairedUuids();
        PageConnection page;
        pagetest::setKelb(page, rig.kelb.get());
        // Nothing listed: nothing asked, nothing sent.
        qsizetype from = rig.requests.size();
        child<QPushButton>(&page, "unpairButton")->click();
        QVERIFY(mAsked.isEmpty());
        QVERIFY(withId(rig.requests.mid(from), 0x11).isEmpty());

        const QString uuid = face->getConnectedUuid();
        // A second board is on the list so that the test can tell removing the connected one from
        // clearing everything.
        face->addPairedUuid(QStringLiteral("AABBCCDDEEFF001122334455"));
        face->addPairedUuid(uuid);
        from = rig.requests.size();
        child<QPushButton>(&page, "unpairButton")->click();
        QCOMPARE(mAsked, QStringList{QStringLiteral("Unpair connected KELB")});
        QCOMPARE(face->getPairedUuids(), QStringList{QStringLiteral("AABBCCDDEEFF001122334455")});
        QTRY_VERIFY_WITH_TIMEOUT(!withId(rig.requests.mid(from), 0x10).isEmpty(), 20000);
        // The session's own copy is cleared along with the write, so the page and the board agree.
        QVERIFY(!rig.kelb->appConfig()->getParamBool(QStringLiteral("pairing_done")));
    }

    void pairSilentBoardKeepsNothing()
    {
        PageRig rig;
        QVERIFY(rig.start());
        KelbInterface *face = testsession::kelbOf(rig.kelb.get());
        face->clearPairedUuids();
        // With an empty script the configuration read gets no answer. It is added after the rig
        // has started, so connecting is not affected.
        rig.peer.addScript(QByteArray::fromHex("11"), {});
        PageConnection page;
        pagetest::setKelb(page, rig.kelb.get());
        QSignalSpy dialogs(rig.kelb.get(), &BoardSession::messageDialog);
        const qsizetype from = rig.requests.size();
        child<QPushButton>(&page, "pairConnectedButton")->click();
        // The click waits for the read to fail before it returns, so the message is already there.
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.at(0).at(0).toString(), QStringLiteral("Pair KELB"));
        // The board could not take the flag, so the computer must not remember it either;
        // otherwise only one side would count as paired.
        QVERIFY(face->getPairedUuids().isEmpty());
        // A write the click made would have reached the board before this.
        QVERIFY(linkFlushed(rig.kelb.get(), rig.requests));
        // Leaves room for a write made by a timer after the click has returned, which the
        // keep-alive alone would not catch.
        QTest::qWait(200);
        QVERIFY(withId(rig.requests.mid(from), 0x10).isEmpty());
    }

    void pairingListEdits()
    {
        Setup s;
        s.face()->clearPairedUuids();
        // Twelve bytes in lower case with blanks are accepted and stored as 24 upper-case digits
        // without separators, the form in which ids are compared.
        mAsk.text = QStringLiteral("aa bb cc dd ee ff 00 11 22 33 44 55");
        child<QPushButton>(s.page.get(), "addUuidButton")->click();
        // Cleared by hand, because init() resets the answer but not the text.
        mAsk.text = QString();
        QCOMPARE(s.face()->getPairedUuids(), QStringList{QStringLiteral("AABBCCDDEEFF001122334455")});
        auto *list = child<QListWidget>(s.page.get(), "pairedListWidget");
        // The new entry becomes the current one. The delete button further down relies on this, as
        // nothing selects a row before it.
        QCOMPARE(list->currentRow(), 0);

        // Pair and add need a link; nothing is added.
        QSignalSpy dialogs(s.kelb.get(), &BoardSession::messageDialog);
        child<QPushButton>(s.page.get(), "pairConnectedButton")->click();
        child<QPushButton>(s.page.get(), "addConnectedButton")->click();
        // Each of the two clicks gives one message, told apart by its title.
        QCOMPARE(dialogs.size(), 2);
        QCOMPARE(dialogs.at(0).at(0).toString(), QStringLiteral("Pair KELB"));
        QCOMPARE(dialogs.at(1).at(0).toString(), QStringLiteral("Add UUID"));

        mAsk.answer = AskUser::Cancel;
        child<QPushButton>(s.page.get(), "clearPairedButton")->click();
        QCOMPARE(list->count(), 1);
        mAsk.answer = AskUser::Ok;
        child<QPushButton>(s.page.get(), "deletePairedButton")->click();
        QCOMPARE(list->count(), 0);
        mAsked.clear();
        // With an empty list there is nothing to confirm, so no question may appear.
        child<QPushButton>(s.page.get(), "clearPairedButton")->click();
        QVERIFY(mAsked.isEmpty());
    }

    void networkStatus()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QList<QByteArray> requests;
        // Connected before the session opens its link, so the list holds every request from the
        // first one on.
        connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &p) { requests.append(p); });
        Setup s;
        s.page->show();
        auto *tabs = child<QTabWidget>(s.page.get(), "tabWidget");
        auto *tab = s.page->findChild<QWidget *>(QStringLiteral("netStatusTab"));
        QVERIFY(tab);
        QCOMPARE(tabs->tabText(tabs->indexOf(tab)), QStringLiteral("Device Network"));
        // The tab is found by its widget, not by a fixed index; only its place right behind the
        // hub tab is fixed.
        QCOMPARE(tabs->tabText(tabs->indexOf(tab) - 1), QStringLiteral("Hub (paired)"));
        auto *text = child<QLabel>(s.page.get(), "netStatusText");
        QCOMPARE(text->textFormat(), Qt::PlainText);
        tabs->setCurrentWidget(tab);
        child<QPushButton>(s.page.get(), "netStatusRefreshButton")->click();
        // Without a link the refresh button answers at once and does not start asking.
        QCOMPARE(text->text(), QStringLiteral("Not connected."));

        // The simulator does not answer: the label keeps asking.
        testsession::connectTcp(s.kelb.get(), peer.tcpPort());
        QTRY_VERIFY_WITH_TIMEOUT(!withId(requests, 0xa5).isEmpty(), 20000);
        QCOMPARE(text->text(), QStringLiteral("Asking..."));
        // The first request got no answer. A second one shows that silence does not end the
        // polling.
        QTRY_COMPARE_WITH_TIMEOUT(withId(requests, 0xa5).size(), 2, 20000);

        // Another tab stops the polling.
        tabs->setCurrentIndex(0);
        // A request sent just before the tab change may still be on its way, so the link is
        // flushed before the count is taken.
        QVERIFY(linkFlushed(s.kelb.get(), requests));
        const qsizetype asked = withId(requests, 0xa5).size();
        // The poll's timer comes round, and what it would have asked has
        // reached the board before a keep-alive sent after it.
        QTimer *poll = nullptr;
        // The timer is recognised by its interval, as it has no name.
        for (QTimer *timer : s.page->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (timer->interval() == PageConnection::kNetStatusPollMs) {
                poll = timer;
            }
        }
        // The timer goes on running behind another tab; it is the asking that stops. That is why
        // the test can wait for a timeout and then check that no request came of it.
        QVERIFY(poll && poll->isActive());
        QSignalSpy polled(poll, &QTimer::timeout);
        QVERIFY(polled.wait(PageConnection::kNetStatusPollMs + 15000));
        QVERIFY(linkFlushed(s.kelb.get(), requests));
        QCOMPARE(withId(requests, 0xa5).size(), asked);

        SimPeer::Reply r;
        QVERIFY(SimPeer::parseReply(QStringLiteral("a5 01 01 0a000002 00"), r));
        // The answer is scripted only now, because the first half of the test depended on the
        // board staying silent.
        peer.addScript(QByteArray::fromHex("a5"), {r});
        QSignalSpy status(s.kelb->commands(), &Commands::netStatusRx);
        tabs->setCurrentWidget(tab);
        // Asked on the switch itself, not at the next poll.
        QVERIFY(linkFlushed(s.kelb.get(), requests));
        QVERIFY(withId(requests, 0xa5).size() > asked);
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 1, 20000);
        // The label is compared with the text made from the very map that was received, so a
        // change of wording does not break the test.
        QCOMPARE(text->text(), Commands::netStatusText(status.at(0).at(0).toMap()));
    }

    void tcpHubLoginLine_data()
    {
        QTest::addColumn<bool>("client");
        QTest::addColumn<QByteArray>("line");
        // The two roles differ only in the word in front: a tool that joins a board, or a board
        // offered to others. Id and password follow, and a line feed ends the login.
        QTest::newRow("client") << true << QByteArray("KELBTOOL:ABCDEF:pw\n");
        QTest::newRow("server") << false << QByteArray("KELB:ABCDEF:pw\n");
    }
    void tcpHubLoginLine()
    {
        QFETCH(bool, client);
        QFETCH(QByteArray, line);
        QTcpServer hub;
        QVERIFY(hub.listen(QHostAddress::LocalHost, 0));
        Setup s;
        auto *pass = child<QLineEdit>(s.page.get(), "tcpHubKelbPasswordLineEdit");
        // The password goes out as typed, but the field must not show it.
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        child<QLineEdit>(s.page.get(), "tcpHubServerEdit")->setText(QStringLiteral("127.0.0.1"));
        child<QSpinBox>(s.page.get(), "tcpHubPortBox")->setValue(hub.serverPort());
        // The id is brought into one form before it is sent: "ab:cd ef" loses its colon and blank
        // and becomes ABCDEF.
        child<QLineEdit>(s.page.get(), "tcpHubKelbIdLineEdit")->setText(QStringLiteral("ab:cd ef"));
        pass->setText(QStringLiteral("pw"));
        child<QRadioButton>(s.page.get(), client ? "hubClientButton" : "hubServerButton")->setChecked(true);
        if (!client) {
            // As a server the page offers a board that is already connected, so there has to be
            // one. As a client the hub link is itself the connection.
            testsession::connectVirtual(s.kelb.get());
        }
        child<QPushButton>(s.page.get(), "tcpHubConnectButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(hub.hasPendingConnections(), 20000);
        QTcpSocket *sock = hub.nextPendingConnection();
        QByteArray got;
        // The line may arrive in pieces, so each turn of the wait adds what has come in. The
        // comparison after it covers everything received, so extra bytes fail the test.
        QTRY_VERIFY_WITH_TIMEOUT((got += sock->readAll()).contains('\n'), 20000);
        QCOMPARE(got, line);
        if (!client) {
            child<QPushButton>(s.page.get(), "tcpHubDisconnectButton")->click();
            QTRY_COMPARE_WITH_TIMEOUT(sock->state(), QAbstractSocket::UnconnectedState, 20000);
            // Leaving the hub must not take the local board link down with it.
            QVERIFY(s.kelb->isPortConnected());
        }
    }

    void hubDefaultsRestoreServerOnly()
    {
        Setup s;
        child<QLineEdit>(s.page.get(), "tcpHubKelbIdLineEdit")->setText(QStringLiteral("ID1"));
        child<QLineEdit>(s.page.get(), "tcpHubServerEdit")->setText(QStringLiteral("10.0.0.1"));
        child<QSpinBox>(s.page.get(), "tcpHubPortBox")->setValue(5);
        child<QPushButton>(s.page.get(), "hubDefaultButton")->click();
        // Only checks that the typed host is gone; the default host itself is not spelled out
        // here.
        QVERIFY(child<QLineEdit>(s.page.get(), "tcpHubServerEdit")->text() != QStringLiteral("10.0.0.1"));
        QCOMPARE(child<QSpinBox>(s.page.get(), "tcpHubPortBox")->value(), 65101);
        // The id is the user's own entry and not a default, so the button has to leave it alone.
        QCOMPARE(child<QLineEdit>(s.page.get(), "tcpHubKelbIdLineEdit")->text(), QStringLiteral("ID1"));
    }

    void hubPairingThroughTheSeam()
    {
        auto *hub = new ScriptedHub(nullptr);
        Setup s(hub);
        QWidget *page = s.page.get();
        auto *tabs = child<QTabWidget>(page, "tabWidget");
        auto *devices = child<QListWidget>(page, "hubDeviceList");
        tabs->setCurrentWidget(page->findChild<QWidget *>(QStringLiteral("hubTabScroll")));
        // Thirty-one pairs with a colon and a last one without: 32 bytes in upper case.
        QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){31}[0-9A-F]{2}$"))
                    .match(label(page, "hubIdentityFingerprint"))
                    .hasMatch());
        QCOMPARE(label(page, "hubMyCheckCode"), QStringLiteral("Your check code: <b>0007-0E15-1C23</b>"));
        // An empty device list still shows one row, a notice. Counts of 1 below therefore do not
        // mean that a device is paired.
        QCOMPARE(devices->count(), 1);
        QCOMPARE(devices->item(0)->text(), QStringLiteral("No devices paired yet."));

        auto *regen = child<QCheckBox>(page, "hubRegenerateCheck");
        auto *pairButton = child<QPushButton>(page, "hubPairButton");
        regen->setChecked(true);
        pairButton->click();
        QCOMPARE(hub->calls, QStringList{QStringLiteral("pair:Device:1")});
        QCOMPARE(label(page, "hubPairStatus"), QStringLiteral("Starting..."));
        // While pairing runs the button is off, so the hub is not asked to start twice.
        QVERIFY(!pairButton->isEnabled());
        emit hub->hubPairingProgress(QStringLiteral("<i>Step</i>"));
        // Progress text comes from outside the page. It must appear with its tags visible, which
        // the plain text format on the next line ensures.
        QCOMPARE(label(page, "hubPairStatus"), QStringLiteral("<i>Step</i>"));
        QCOMPARE(child<QLabel>(page, "hubPairStatus")->textFormat(), Qt::PlainText);

        // Set before the result is announced, so the row count afterwards shows whether the page
        // fetched the list again.
        hub->devices = {QVariantMap{{QStringLiteral("name"), QStringLiteral("Mine")},
                                    {QStringLiteral("fingerprint"), QStringLiteral("ab")},
                                    {QStringLiteral("fingerprintText"), QStringLiteral("AB")},
                                    {QStringLiteral("friend"), false}},
                        QVariantMap{{QStringLiteral("name"), QStringLiteral("Theirs")},
                                    {QStringLiteral("fingerprint"), QStringLiteral("cd")},
                                    {QStringLiteral("fingerprintText"), QStringLiteral("CD")},
                                    {QStringLiteral("friend"), true}}};
        emit hub->hubPairingFinished(false, QStringLiteral("Refused."), QString());
        QCOMPARE(label(page, "hubPairStatus"), QStringLiteral("Refused."));
        QVERIFY(pairButton->isEnabled());
        // After a refusal the tick stays, so a second try makes the same choice. The device list
        // still holds its one notice row.
        QVERIFY(regen->isChecked());
        QCOMPARE(devices->count(), 1);

        pairButton->click();
        emit hub->hubPairingFinished(true, QStringLiteral("Paired."), QString());
        // After a success the tick is removed; left in place, the next pairing would ask for a new
        // identity again.
        QVERIFY(!regen->isChecked());
        QCOMPARE(devices->count(), 2);
        // A friend's entry is marked as such, with the readable fingerprint on a second line. The
        // raw fingerprint is kept in the item's data.
        QCOMPARE(devices->item(1)->text(), QStringLiteral("Theirs (as a friend)\nCD"));
        QCOMPARE(devices->item(1)->data(Qt::UserRole).toString(), QStringLiteral("cd"));

        hub->startPairingResult = false;
        pairButton->click();
        // If the hub refuses to start, no result will follow, so "Starting..." has to be cleared
        // at once.
        QCOMPARE(label(page, "hubPairStatus"), QString());
    }

    void friendsAndInvites()
    {
        auto *hub = new ScriptedHub(nullptr);
        Setup s(hub);
        QWidget *page = s.page.get();
        auto *inviteEdit = child<QPlainTextEdit>(page, "hubAcceptInviteEdit");
        auto *accept = child<QPushButton>(page, "hubAcceptInviteButton");
        // A cut text, as left by an incomplete copy: it gets a hint, and the button stays off.
        inviteEdit->setPlainText(QStringLiteral("INVITE-WH"));
        QCOMPARE(label(page, "hubAcceptInviteInfo"), QStringLiteral("That is not a whole invite yet."));
        QVERIFY(!accept->isEnabled());
        inviteEdit->setPlainText(QStringLiteral("INVITE-WHOLE"));
        QVERIFY(accept->isEnabled());
        // This label shows markup, unlike the status labels, so the name from the invite has to be
        // escaped. "<b>Bold</b>" must read as text and not turn bold.
        QVERIFY(label(page, "hubAcceptInviteInfo").contains(QStringLiteral("&lt;b&gt;Bold&lt;/b&gt; board")));
        inviteEdit->setPlainText(QStringLiteral("   "));
        // A field with only blanks counts as empty and gets no hint.
        QCOMPARE(label(page, "hubAcceptInviteInfo"), QString());

        auto *friendEdit = child<QPlainTextEdit>(page, "hubInviteFriendIdEdit");
        auto *invite = child<QPushButton>(page, "hubInviteButton");
        friendEdit->setPlainText(QStringLiteral("FRIEND-WH"));
        QCOMPARE(label(page, "hubInviteFriendCode"), QStringLiteral("That is not a whole friend ID yet."));
        QVERIFY(!invite->isEnabled());
        friendEdit->setPlainText(QStringLiteral("FRIEND-WHOLE"));
        // The button follows the check code: it is on once the hub returns one for the text, and
        // off for an incomplete ID.
        QVERIFY(invite->isEnabled());
        QVERIFY(label(page, "hubInviteFriendCode").contains(QStringLiteral("<b>AAAA-BBBB-CCCC</b>")));

        // The tool list: without a link the seam answers "not ok" at once.
        child<QPushButton>(page, "hubToolListRefreshButton")->click();
        auto *tools = child<QListWidget>(page, "hubToolList");
        // The failure is shown as a row in the list itself, not as a message box.
        QCOMPARE(tools->count(), 1);
        QCOMPARE(tools->item(0)->text(),
                 QStringLiteral("The board did not answer. Firmware older than friend invites will not."));
        QMetaObject::invokeMethod(page, "hubAskToolList", Q_ARG(bool, true));
        // Asking again empties the list first, so the old notice does not stand beside new
        // entries.
        QCOMPARE(tools->count(), 0);

        // The answer is played in through the hub's signal, with true for a board that did reply.
        // The first entry is an owner on this computer, the second a friend without a readable
        // fingerprint.
        emit hub->hubToolListRx({QVariantMap{{QStringLiteral("isFriend"), false},
                                             {QStringLiteral("isThis"), true},
                                             {QStringLiteral("checkCode"), QStringLiteral("XXXX-XXXX-XXXX")},
                                             {QStringLiteral("fingerprint"), QStringLiteral("ff")},
                                             {QStringLiteral("fingerprintText"), QStringLiteral("FF")}},
                                 QVariantMap{{QStringLiteral("isFriend"), true},
                                             {QStringLiteral("isThis"), false},
                                             {QStringLiteral("checkCode"), QStringLiteral("YYYY-YYYY-YYYY")},
                                             {QStringLiteral("fingerprint"), QStringLiteral("ee")}}},
                                true);
        QCOMPARE(tools->count(), 2);
        QCOMPARE(tools->item(0)->text(), QStringLiteral("Owner, this computer -- XXXX-XXXX-XXXX"));
        QCOMPARE(tools->item(0)->toolTip(), QStringLiteral("FF"));
        QCOMPARE(tools->item(1)->text(), QStringLiteral("Friend -- YYYY-YYYY-YYYY"));

        // A refused removal warns and asks the board again.
        tools->setCurrentRow(1);
        // The removal asks before it acts. Without a link it is then refused, and that warning
        // goes through the same asker, which gives two titles.
        mAsk.answer = AskUser::Yes;
        child<QPushButton>(page, "hubToolRemoveButton")->click();
        QCOMPARE(mAsked, (QStringList{"Remove", "Remove"}));
        QCOMPARE(tools->count(), 1);
        // The list was asked for again and, with no link, holds only the notice. Its data is
        // empty, so the row cannot be taken for a tool to remove.
        QVERIFY(tools->item(0)->data(Qt::UserRole).toString().isEmpty());

        // An invite: started, made, ended.
        invite->click();
        // Typing and checking the texts above recorded nothing; this is the first call that starts
        // anything.
        QCOMPARE(hub->calls, QStringList{QStringLiteral("invite:Board")});
        QCOMPARE(label(page, "hubInviteStatus"), QStringLiteral("Starting..."));
        QVERIFY(!invite->isEnabled());
        emit hub->hubInviteReady(QStringLiteral("INVITE-TEXT"), QStringLiteral("DDDD-EEEE-FFFF"));
        auto *out = child<QPlainTextEdit>(page, "hubInviteOutEdit");
        // Uses isHidden because the page itself is never shown: isVisible would be false for every
        // child, whatever the page had done with it.
        QVERIFY(!out->isHidden());
        QCOMPARE(out->toPlainText(), QStringLiteral("INVITE-TEXT"));
        QVERIFY(!child<QPushButton>(page, "hubCopyInviteButton")->isHidden());
        QVERIFY(label(page, "hubInviteOutCode").contains(QStringLiteral("<b>DDDD-EEEE-FFFF</b>")));
        // The same signal ends both a pairing and an invite. The page has to remember which of the
        // two it started and write the result there, so the pairing status at the end of the test
        // must still be empty.
        emit hub->hubPairingFinished(true, QStringLiteral("<b>Done</b>"), QString());
        QCOMPARE(label(page, "hubInviteStatus"), QStringLiteral("<b>Done</b>"));
        QCOMPARE(child<QLabel>(page, "hubInviteStatus")->textFormat(), Qt::PlainText);
        QVERIFY(invite->isEnabled());
        QCOMPARE(label(page, "hubPairStatus"), QString());
    }

    // Without a scripted hub the page reaches the connection manager's own
    // hub: its identity and its answer to a cut invite.
    void defaultSeamForwards()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // The real hub keeps its identity below the configuration directory. The variable is set
        // before the session exists, so the test neither reads nor changes the user's own
        // identity, and it is put back at the end.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        Setup s;
        QSignalSpy dialogs(s.kelb.get(), &BoardSession::messageDialog);
        // Both ways must lead to the same identity. The check after it rules out that they agree
        // only because both are empty.
        QCOMPARE(s.page->hubAccess()->hubIdentityFingerprint(), s.face()->hubIdentityFingerprint());
        QVERIFY(!s.page->hubAccess()->hubIdentityFingerprint().isEmpty());
        QVERIFY(!s.page->hubAccess()->hubAcceptInvite(QStringLiteral("x"), QString()));
        // A refused invite is reported through the session's message signal, with the explanation
        // as the second argument.
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.at(0).at(1).toString(),
                 QStringLiteral("That is not an invite. Ask for it again, and copy all of it."));
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }

private:
    // Destruction goes from the last member to the first: mAsk, whose callback writes to mAsked,
    // is gone before that list, and the settings directory is removed at the very end.
    std::unique_ptr<QTemporaryDir> mSettings;
    QStringList mAsked;
    ScriptedAskUser mAsk;
};

QTEST_MAIN(TstPageConnection)
#include "tst_pageconnection.moc"
