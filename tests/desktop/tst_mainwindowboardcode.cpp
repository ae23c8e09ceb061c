#include "boardcodeview.h"
#include "boardqmlgate.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "mainwindow.h"
#include "packet.h"
#include "pagewelcome.h"
#include "qmlui.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "softwareeffectinterceptor.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtQuick/QQuickItem>
#include <QtQuickWidgets/QQuickWidget>
#include <QtTest/QtTest>
#include <QtWidgets/QSplitter>

#include <memory>

// The desktop main window offscreen with a board whose own interface runs in
// the welcome panel: what the window's own splitter and size do to it.
class TestMainWindowBoardCode : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;

    static QString boardStore()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/virtual_kelb");
    }

    // A stored interface image as the board keeps it: length, check sum,
    // flags (1 an interface), then the compressed text.
    static bool writeBoardQml(const QByteArray &text)
    {
        const QByteArray payload = qCompress(text);
        QByteArray flagged;
        flagged.append(char(0));
        flagged.append(char(1));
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

private slots:
    void initTestCase()
    {
        registerQmlTypes();
        QmlUi::registerInterfaceSingletons();
        // As the program installs it: the panel shows board code only
        // through its connection's consent gate.
        PageWelcome::setPanelHostMaker([](BoardSession *session, QObject *parent) -> QObject * {
            if (auto *page = qobject_cast<PageWelcome *>(parent)) {
                SoftwareEffectInterceptor::installWhenSoftware(page->panelEngine());
            }
            auto *host = new QmlUi(parent);
            if (auto *kelb = qobject_cast<KelbInterface *>(session)) {
                host->setBoardGate(new BoardQmlGate(kelb, host));
            }
            return host;
        });
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        QSettings seed;
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.setValue(QStringLiteral("introVersion"), 1);
        seed.setValue(QStringLiteral("scanCanOnConnect"), false);
        seed.setValue(QStringLiteral("appUpdateCheck"), false);
    }

    void cleanup() { QDir(boardStore()).removeRecursively(); }

    // The window's splitter moved and the window resized 20 times: a click
    // and a key in the board's area after each reach the board's scene
    // exactly once, and the window keeps running.
    void boardAreaTakesInputAfterSplitterAndResizes()
    {
        QVERIFY(writeBoardQml("import QtQuick\nItem { objectName: \"appCode\"; anchors.fill: parent;"
                              " property string tabTitle: \"Pad\"; property int n: 0\n"
                              " MouseArea { anchors.fill: parent; onClicked: { n += 1; input.forceActiveFocus();"
                              " KelbIf.emitStatusMessage('pad ' + n, true) } }\n"
                              " TextInput { id: input; width: 100; height: 30;"
                              " onTextChanged: KelbIf.emitStatusMessage('pad typed ' + text, true) } }\n"));
        auto w = std::make_unique<MainWindow>();
        w->kelb()->setSkipTestNotice(true);
        w->resize(1400, 900);
        w->show();
        auto *page = w->findChild<PageWelcome *>();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->panelRoot() != nullptr, 10000);
        auto *splitter = page->findChild<QSplitter *>(QStringLiteral("splitter"));
        QVERIFY(splitter && splitter->count() == 2);
        QStringList said;
        connect(w->kelb(), &KelbInterface::statusMessage, this, [&said](const QString &m, bool) { said << m; });

        SimPeer peer;
        QVERIFY(peer.listenTcp());
        w->kelb()->connectTcp(QStringLiteral("127.0.0.1"), peer.tcpPort());
        QObject *ask = page->panelRoot()->findChild<QObject *>(QStringLiteral("qmlLoadDialog"));
        QVERIFY(ask);
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QPointer<BoardCodeView> pad;
        QTRY_VERIFY_WITH_TIMEOUT(
            (pad = qobject_cast<BoardCodeView *>(page->panelRoot()->findChild<QObject *>(QStringLiteral("appCode")))),
            15000);
        QTRY_VERIFY_WITH_TIMEOUT(pad->framesShown() > 0, 10000);

        QString typed;
        QSet<int> widths;
        for (int round = 1; round <= 20; ++round) {
            // The splitter's handle dragged to a new place, then the window
            // itself made another size.
            const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
            const int left = 150 + (round % 4) * 60;
            splitter->setSizes({left, total - left});
            QTest::qWait(20);
            w->resize(1200 + (round % 5) * 80, 750 + (round % 3) * 60);
            QTest::qWait(30);
            QVERIFY(pad);
            widths.insert(qRound(pad->width()));
            const QPoint at = pad->mapToScene(QPointF(pad->width() / 2, pad->height() / 2)).toPoint();
            QTest::mouseClick(page->panelView(), Qt::LeftButton, Qt::NoModifier, at);
            QTRY_VERIFY2_WITH_TIMEOUT(said.contains(QStringLiteral("pad %1").arg(round)), qPrintable(said.join(u',')),
                                      5000);
            QTest::keyClick(page->panelView(), Qt::Key_A);
            typed += u'a';
            QTRY_VERIFY2_WITH_TIMEOUT(said.contains(QStringLiteral("pad typed ") + typed), qPrintable(said.join(u',')),
                                      5000);
        }
        // The board's area did follow the splitter and the window.
        QVERIFY2(widths.size() > 3, qPrintable(QString::number(widths.size())));
        // Each click counted once, each key typed once.
        QTest::qWait(200);
        QVERIFY2(!said.contains(QStringLiteral("pad 21")), qPrintable(said.join(u',')));
        QCOMPARE(said.count(QStringLiteral("pad 20")), 1);
        QVERIFY(!said.contains(QStringLiteral("pad typed ") + typed + u'a'));
        // The window and the board's code both still run.
        QVERIFY(w->isVisible());
        QVERIFY(pad && pad->framesShown() > 0);
        QVERIFY(w->kelb()->isPortConnected());
        w->kelb()->disconnectPort();
        QTest::qWait(100);
    }
};

QTEST_MAIN(TestMainWindowBoardCode)
#include "tst_mainwindowboardcode.moc"
