/*
 * Feeds IMU samples to the two IMU pages and checks their plots, labels, board view and time axis.
 * One test takes the whole path: a scripted reply travels over loopback TCP, the session's command
 * object emits the values, and both pages store them and show them at their next draw. The others
 * call the page directly, with a clock of their own or with no session at all. Labels and plot
 * data are compared only after drawtick::next(), because the pages update them at a draw and not
 * when a sample arrives.
 */
#include "boardviewpainter.h"
#include "commands.h"
#include "deferredplot.h"
#include "drawtick.h"
#include "kbytearray.h"
#include "pageappimu.h"
#include "pageimu.h"
#include "pagerig.h"
#include "paramtable.h"
#include "thickgraph.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QTabWidget>

namespace {

// An IMU reply with roll, pitch, yaw and the x acceleration.
QByteArray imuReply(double roll, double pitch, double yaw, double accX)
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_IMU_DATA);
    // The mask has four bits set and exactly four floats follow it. Mask and fields have to be
    // changed together, and getImuData() below asks for the same mask.
    vb.appendUint16(0x000F);
    vb.appendFloat32(roll);
    vb.appendFloat32(pitch);
    vb.appendFloat32(yaw);
    vb.appendFloat32(accX);
    return vb;
}

}

class TstPageImu : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mSettings;

private slots:
    void init() { mSettings = kelbtest::freshSettings(); }

    // IMU samples polled from the simulated controller reach both pages; the
    // app page writes the newest values into its axis labels.
    void samplesOverLoopback()
    {
        PageRig rig;
        QVERIFY(rig.start());
        PageImu imu;
        PageAppImu app;
        // The pose before any sample: the view starts tilted by 20 degrees and not level, so a
        // sample that arrives is told apart from this default.
        QCOMPARE(imu.boardView()->roll(), 20.0);
        QCOMPARE(app.boardView()->pitch(), 20.0);
        QCOMPARE(app.boardView()->yaw(), 0.0);
        // Offscreen there is no OpenGL: the painter draws the board, and the
        // page shows in a window.
        QVERIFY(qobject_cast<BoardViewPainter *>(imu.boardView()));
        imu.resize(900, 700);
        imu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&imu));
        imu.setKelb(rig.kelb.get());
        app.setKelb(rig.kelb.get());

        // Matched by the command byte alone, so the second request further down gets this same
        // reply.
        rig.peer.addScript(QByteArray(1, char(COMM_GET_IMU_DATA)),
                           {{SimPeer::Part{imuReply(1.5, 0.25, 0.5, -12345.678), -1, -1}}});
        QSignalSpy got(rig.kelb->commands(), &Commands::valuesImuReceived);
        rig.kelb->commands()->getImuData(0x000F);
        QVERIFY(got.wait(3000));
        // The signal only shows that the values arrived. The axis labels and graphs are filled at
        // the next draw of each page.
        QVERIFY(drawtick::next(&imu));
        QVERIFY(drawtick::next(&app));

        // The reply is in radians and the labels are in degrees: 1.5 x 180 / pi = 85.944, 0.25
        // gives 14.324 and 0.5 gives 28.648.
        QCOMPARE(app.plots().at(0)->xAxis->label(),
                 QStringLiteral("Seconds (s) \n Roll:   85.944 Pitch:   14.324 Yaw:   28.648"));
        // The reply carried no y or z acceleration, so both stay at zero.
        QCOMPARE(app.plots().at(1)->xAxis->label(),
                 QStringLiteral("Seconds (s) \n X: -12345.678 Y:    0.000 Z:    0.000"));
        for (PageImu *p : {&imu}) {
            QCOMPARE(p->plots().at(0)->graph(2)->dataCount(), 1);
        }
        QCOMPARE(imu.plots().at(0)->graph(2)->data()->at(0)->value, 0.5 * 180.0 / M_PI);
        // Yaw reaches the view only when asked for.
        QVERIFY(std::fabs(imu.boardView()->roll() - 85.944) < 1e-3);
        QCOMPARE(imu.boardView()->yaw(), 0.0);
        imu.useYawBox()->setChecked(true);
        // The box takes effect with the next sample, so another one is requested.
        rig.kelb->commands()->getImuData(0x000F);
        QVERIFY(got.wait(3000));
        QVERIFY(std::fabs(imu.boardView()->yaw() - 28.648) < 1e-3);

        for (PageImu *p : {&imu}) {
            for (DeferredPlot *plot : p->plots()) {
                for (int i = 0; i < plot->graphCount(); ++i) {
                    QVERIFY(qobject_cast<ThickGraph *>(plot->graph(i)));
                }
            }
        }
        for (DeferredPlot *plot : app.plots()) {
            for (int i = 0; i < plot->graphCount(); ++i) {
                QVERIFY(qobject_cast<ThickGraph *>(plot->graph(i)));
            }
        }

        // The IMU group of the 7.01 definitions, once however often reloaded.
        QTRY_COMPARE_WITH_TIMEOUT(app.tableWidget()->rowCount(), 25, 20000);
        app.reloadParams();
        app.reloadParams();
        QCOMPARE(app.tableWidget()->rowCount(), 25);
    }

    void timeAxisAndBounds()
    {
        PageImu page;
        qint64 now = 1000;
        // The lambda reads now by reference, so moving the variable moves the page's clock.
        page.history().setClock([&now]() { return now; });
        IMU_VALUES v;
        page.valuesReceived(v, 0);
        now += 2500;
        page.valuesReceived(v, 0);
        now -= 500;
        page.valuesReceived(v, 0);
        // The step of 2500 ms adds only 1.0 s to the axis, and the clock going back by 500 ms adds
        // nothing, so time never runs backwards.
        QCOMPARE(page.history().time(), (QVector<double>{1.0, 2.0, 2.0}));
        // Adds 498 samples to the three above, which makes 501, one more than the history keeps.
        for (int i = 3; i < 501; ++i) {
            v.gyroZ = i;
            now += 10;
            page.valuesReceived(v, 0);
        }
        QCOMPARE(page.history().time().size(), 500);
        for (int s = 0; s < ImuHistory::SeriesCount; ++s) {
            QCOMPARE(page.history().series(ImuHistory::Series(s)).size(), 500);
        }
        // The oldest of the three zero samples was dropped, so the first value is still 0 while
        // the last is 500.
        QCOMPARE(page.history().series(ImuHistory::GyroZ).first(), 0.0);
        QCOMPARE(page.history().series(ImuHistory::GyroZ).last(), 500.0);
        QVERIFY(drawtick::next(&page));
        QCOMPARE(page.plots().at(2)->graph(2)->dataCount(), 500);
    }

    // In the space the page gets in a 1280 x 800 window, with the
    // application's 12-point font, every value title lies within its plot.
    void valueTitlesFitTheirPlots()
    {
        const QFont appFont = QApplication::font();
        QFont big = appFont;
        big.setPointSize(12);
        QApplication::setFont(big);
        {
            PageImu page;
            page.resize(960, 665);
            page.show();
            for (int tab = 0; tab < 2; ++tab) {
                page.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
                // Lets the layout of the newly chosen tab settle before its plots are measured.
                QCoreApplication::processEvents();
                for (DeferredPlot *plot : page.plots()) {
                    // Plots on the other tab have not been laid out for showing, so their sizes
                    // mean nothing here.
                    if (!plot->isVisible()) {
                        continue;
                    }
                    plot->replot();
                    const QCPAxis *axis = plot->yAxis;
                    // The title of a vertical axis is drawn turned by 90 degrees, so its text
                    // width is its height on screen.
                    const int length = QFontMetrics(axis->labelFont()).horizontalAdvance(axis->label());
                    const int centre = plot->axisRect()->rect().center().y();
                    // The title is centred on the axis rectangle. An odd length is rounded up on
                    // the lower side: 101 px needs 50 above the centre and 51 below.
                    QVERIFY2(centre - length / 2 >= 0 && centre + (length + 1) / 2 <= plot->height(),
                             qPrintable(QStringLiteral("%1: title %2 px long on a plot %3 px high")
                                            .arg(plot->objectName())
                                            .arg(length)
                                            .arg(plot->height())));
                }
            }
        }
        // The font belongs to the whole process. The page lives in the inner block, so it is gone
        // before the old font returns.
        QApplication::setFont(appFont);
    }

    void withoutInterface()
    {
        PageAppImu app;
        app.setKelb(nullptr);
        app.reloadParams();
        QCOMPARE(app.tableWidget()->rowCount(), 0);
        QVERIFY(drawtick::next(&app));
        // With no sample received, the label has no line of values.
        QCOMPARE(app.plots().at(0)->xAxis->label(), QStringLiteral("Seconds (s)"));
    }
};

QTEST_MAIN(TstPageImu)
#include "tst_pageimu.moc"
