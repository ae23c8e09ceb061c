/*
 * Runs the BMS page in a fresh mobile interface against a simulated peer on a local TCP port and
 * checks both its text and its painted pixels. The peer's hook answers the values request with one
 * fixed record, and the page's text tells when that record has arrived. Then the window is brought
 * to rest and each canvas is probed at the places where its bars should end.
 */
#include "bmsrecord.h"
#include "commands.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "mobilesuite.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "utility.h"
#include "windowsettle.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtGui/QImage>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlComponent>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>

// The mobile battery page drawing a record a board sent: cell bars from 3.0
// to 4.2 V with a sliver always shown, temperature bars from -10 to 60
// degrees, and "No Data" until the first record.
class TestMobileBattery : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<QmlUi> mUi;

    // Adds up the differences of the three channels, so slight blending at an edge still counts as
    // the same colour: 10 off in each gives 30 and matches, 20 off in each gives 60 and does not.
    // Alpha is left out.
    static bool near(QColor a, QColor b)
    {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        mobilesuite::initProcess(mHome);
    }

    void init()
    {
        mStore = mobilesuite::freshUserSettings();
        mUi = std::make_unique<QmlUi>();
        QVERIFY(mUi->startMainUi());
    }

    void cleanup()
    {
        if (QmlUi::kelbInstance()) {
            QmlUi::kelbInstance()->disconnectPort();
        }
        mUi.reset();
    }

    void drawsTheRecord()
    {
        // One value in each part of the scale: 3.0 V is the bottom, 3.6 V is (3.6 - 3.0) / 1.2 =
        // half, and 4.3 V lies past the top and must stop at full length. Likewise -10 and 60
        // degrees are the two ends, and -280 lies far below and must draw no bar.
        const QList<double> cells{3.0, 3.6, 4.3};
        const QList<double> temps{-10.0, 60.0, -280.0};
        SimPeer peer;
        peer.setRequestHook([&](const QByteArray &payload, QList<QByteArray> &replies) {
            // The emptiness test has to come first, because at(0) needs a byte. Returning false
            // tells the peer that the hook did not handle the request.
            if (payload.isEmpty() || quint8(payload.at(0)) != COMM_BMS_GET_VALUES) {
                return false;
            }
            replies << bmsrecord::reply(cells, temps);
            return true;
        });
        QVERIFY(peer.listenTcp());

        QQmlComponent c(mUi->engine());
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport \"qrc:/mobile\"\n"
                  "ApplicationWindow { width: 500; height: 850; visible: true\n"
                  "BMS { objectName: \"bms\"; anchors.fill: parent } }\n",
                  QUrl(QStringLiteral("qrc:/mobile/made_in_test.qml")));
        std::unique_ptr<QObject> root(c.create());
        QVERIFY2(root, qPrintable(c.errorString()));
        auto *w = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QObject *bms = root->findChild<QObject *>(QStringLiteral("bms"));
        QCOMPARE(bms->property("valText").toString(), QStringLiteral("No Data"));

        KelbInterface *kelb = QmlUi::kelbInstance();
        kelb->connectTcp(QStringLiteral("127.0.0.1"), peer.tcpPort());
        QTRY_VERIFY_WITH_TIMEOUT(kelb->isPortConnected() && kelb->fwRx(), 10000);
        kelb->commands()->bmsGetValues();
        QTRY_VERIFY_WITH_TIMEOUT(bms->property("valText").toString().startsWith(
                                     QStringLiteral("Min-Max-Diff : 3.000 - 4.300 - 1.300 V\nV Tot        : 49.80 V")),
                                 20000);
        QVERIFY(bms->property("valText").toString().endsWith(QStringLiteral("Status       : OK")));

        // Bars end where the scale puts them: probe just inside and just
        // past each end, in the middle of each row.
        auto *cellCanvas = root->findChild<QQuickItem *>(QStringLiteral("cellCanvas"));
        // The canvases paint in a later frame: the window at rest first.
        (void)windowsettle::settledWindow(w);
        const QColor green(Utility::getAppHexColor(QStringLiteral("green")));
        const QColor tempColor(Utility::getAppHexColor(QStringLiteral("tertiary2")));
        auto probeBars = [&](QQuickItem *canvas, int left, int right, int top, int bottomPad,
                             const QList<double> &lengths, const QColor &colour) {
            const QImage shot = w->grabWindow();
            const QPointF origin = canvas->mapToScene(QPointF(0, 0));
            const double scaleW = canvas->width() - left - right;
            const double rowH = (canvas->height() - top - bottomPad) / lengths.size();
            for (int i = 0; i < lengths.size(); ++i) {
                const int y = int(origin.y() + top + i * rowH + rowH * 0.5);
                // With a canvas 370 wide and margins 40 and 90, the scale is 240 wide; a length of
                // 0.5 ends 160 from the canvas's left edge, so pixel 159 must have the colour and
                // pixel 162 must not.
                const double end = origin.x() + left + lengths[i] * scaleW;
                // A bar of no length has no pixel inside it, so just the outer probe applies.
                if (lengths[i] > 0) {
                    QVERIFY2(near(shot.pixelColor(int(end) - 1, y), colour), qPrintable(QString::number(i)));
                }
                QVERIFY2(!near(shot.pixelColor(int(end) + 2, y), colour), qPrintable(QString::number(i)));
            }
            QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
            QVERIFY(shot.save(QStringLiteral(FW_ARTIFACT_DIR "/mobile-bms-%1-%2.png")
                                  .arg(canvas->objectName(), Utility::isDarkMode() ? "dark" : "light")));
        };
        // 3.0 V keeps a sliver of 1.2 units.
        const double width = cellCanvas->width() - 130;
        probeBars(cellCanvas, 40, 90, 20, 10, {1.2 / width, 0.5, 1.0}, green);

        auto *tempCanvas = root->findChild<QQuickItem *>(QStringLiteral("tempCanvas"));
        auto *drawings = root->findChild<QQuickItem *>(QStringLiteral("bmsDrawings"));
        drawings->setProperty("currentIndex", 1);
        // The second drawing has to reach its place before it is grabbed, or the probes would read
        // pixels of a moving canvas.
        QTRY_VERIFY_WITH_TIMEOUT(
            qAbs(tempCanvas->mapToScene(QPointF(0, 0)).y() - drawings->mapToScene(QPointF(0, 0)).y()) < 0.5, 20000);
        (void)windowsettle::settledWindow(w);
        probeBars(tempCanvas, 70, 90, 5, 5, {0.0, 1.0, 0.0}, tempColor);
    }
};

QTEST_MAIN(TestMobileBattery)
#include "tst_mobilebattery.moc"
