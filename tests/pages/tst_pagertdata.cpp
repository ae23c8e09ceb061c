#include "commands.h"
#include "deferredplot.h"
#include "drawtick.h"
#include "kbytearray.h"
#include "pagerig.h"
#include "pagertdata.h"
#include "setkelb.h"
#include "settle.h"
#include "thickgraph.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <algorithm>

namespace {

// A full values reply with the given temperatures and input current; the
// other fields are zero.
QByteArray valuesReply(double tempMos1, double currentIn)
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_VALUES);
    vb.appendInt16(qint16(45 * 10)); // temp_mos
    vb.appendInt16(qint16(30 * 10)); // temp_motor
    vb.appendInt32(0);               // current_motor
    vb.appendInt32(qint32(currentIn * 100));
    vb.append(QByteArray(4 + 4 + 2 + 4 + 2 + 4 * 6 + 1 + 4 + 1, '\0'));
    vb.appendInt16(qint16(tempMos1 * 10));
    vb.appendInt16(qint16(tempMos1 * 10));
    vb.appendInt16(qint16(tempMos1 * 10));
    vb.append(QByteArray(4 + 4 + 1, '\0'));
    return vb;
}

QStringList graphNames(QCustomPlot *plot)
{
    QStringList out;
    for (int i = 0; i < plot->graphCount(); ++i) {
        out << plot->graph(i)->name() + (plot->graph(i)->visible() ? QString() : QStringLiteral(" (hidden)"));
    }
    return out;
}

}

class TstPageRtData : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mSettings;

private slots:
    void init() { mSettings = kelbtest::freshSettings(); }

    // Values polled from the simulated controller over TCP fill the
    // temperature plot with two or five graphs, following the newest MOSFET 1
    // reading; the boxes hide exactly the graphs they name.
    void temperatureGraphsFollowTheBoard()
    {
        PageRig rig;
        QVERIFY(rig.start());
        PageRtData page;
        pagetest::setKelb(page, rig.kelb.get());
        Commands *c = rig.kelb->commands();

        const QStringList two{"Temperature MOSFET", "Temperature Motor"};
        const QStringList five{"Temperature MOSFET", "Temperature MOSFET 1", "Temperature MOSFET 2",
                               "Temperature MOSFET 3", "Temperature Motor"};
        const QList<QPair<double, QStringList>> steps{{0.0, two}, {52.5, five}, {0.0, two}};
        for (const auto &step : steps) {
            rig.peer.addScript(QByteArray(1, char(COMM_GET_VALUES)),
                               {{SimPeer::Part{valuesReply(step.first, 12.5), -1, -1}}});
            QSignalSpy got(c, &Commands::valuesReceived);
            c->getValues();
            QVERIFY(got.wait(3000));
            QVERIFY(drawtick::next(&page));
            QCOMPARE(graphNames(page.tempPlot()), step.second);
        }
        QCOMPARE(page.history(QStringLiteral("current_in")).last(), 12.5);
        QCOMPARE(page.history(QStringLiteral("temp_mos")).last(), 45.0);

        rig.peer.addScript(QByteArray(1, char(COMM_GET_VALUES)), {{SimPeer::Part{valuesReply(52.5, 1), -1, -1}}});
        QSignalSpy got(c, &Commands::valuesReceived);
        c->getValues();
        QVERIFY(got.wait(3000));
        QVERIFY(drawtick::next(&page));
        page.tempShowMotorBox()->setChecked(false);
        QCOMPARE(graphNames(page.tempPlot()),
                 (QStringList{"Temperature MOSFET", "Temperature MOSFET 1", "Temperature MOSFET 2",
                              "Temperature MOSFET 3", "Temperature Motor (hidden)"}));
        page.tempShowMotorBox()->setChecked(true);
        page.tempShowMosfetBox()->setChecked(false);
        QCOMPARE(graphNames(page.tempPlot()),
                 (QStringList{"Temperature MOSFET (hidden)", "Temperature MOSFET 1 (hidden)",
                              "Temperature MOSFET 2 (hidden)", "Temperature MOSFET 3 (hidden)", "Temperature Motor"}));
    }

    void positionButtonsSendModes()
    {
        PageRig rig;
        QVERIFY(rig.start());
        PageRtData page;
        const QList<QPair<const char *, const char *>> buttons{{"posEncoderButton", "0b03"},
                                                               {"posStopButton", "0b00"},
                                                               {"posInductanceButton", "0b01"},
                                                               {"posHallObserverErrorButton", "0b07"},
                                                               {"posPidErrorButton", "0b05"}};
        // Without an interface a click does nothing.
        page.positionButton(QStringLiteral("posEncoderButton"))->click();
        pagetest::setKelb(page, rig.kelb.get());
        for (const auto &b : buttons) {
            const qsizetype before = rig.requests.size();
            page.positionButton(QString::fromLatin1(b.first))->click();
            QTRY_VERIFY_WITH_TIMEOUT(rig.requests.mid(before).contains(QByteArray::fromHex(b.second)), 3000);
        }
    }

    // The time axis follows a monotonic clock: the first sample lies at 1 s,
    // a long pause adds at most 1 s and a clock that steps back adds nothing.
    void timeAxisAndBoundedHistories()
    {
        Commands commands;
        PageRtData page;
        qint64 now = 5000;
        page.setClock([&now]() { return now; });
        // The page only needs the commands object of an interface for data.
        connect(&commands, &Commands::valuesReceived, &page, [&page](MC_VALUES v, uint m) {
            QMetaObject::invokeMethod(&page, "valuesReceived", Q_ARG(MC_VALUES, v), Q_ARG(unsigned int, m));
        });
        MC_VALUES v;
        emit commands.valuesReceived(v, 0);
        now += 20;
        emit commands.valuesReceived(v, 0);
        now += 10000;
        emit commands.valuesReceived(v, 0);
        now -= 3000;
        emit commands.valuesReceived(v, 0);
        const QVector<double> t = page.history(QStringLiteral("time"));
        QCOMPARE(t.size(), 4);
        QCOMPARE(t[0], 1.0);
        QVERIFY(qFuzzyCompare(t[1], 1.02));
        QVERIFY(qFuzzyCompare(t[2], 2.02));
        QCOMPARE(t[3], t[2]);

        for (int i = 4; i < 501; ++i) {
            v.current_in = i;
            now += 20;
            emit commands.valuesReceived(v, 0);
        }
        const QStringList names{
            "time",          "temp_mos", "temp_mos_1", "temp_mos_2", "temp_mos_3", "temp_motor", "current_in",
            "current_motor", "id",       "iq",         "duty_now",   "rpm",        "vd",         "vq"};
        for (const QString &n : names) {
            QCOMPARE(page.history(n).size(), 500);
        }
        QCOMPARE(page.history(QStringLiteral("current_in")).first(), 0.0);
        QCOMPARE(page.history(QStringLiteral("current_in")).last(), 500.0);

        for (int i = 0; i < 1501; ++i) {
            QMetaObject::invokeMethod(&page, "rotorPosReceived", Q_ARG(double, double(i)));
        }
        QMetaObject::invokeMethod(&page, "rotorPosReceived", Q_ARG(double, -42.9));
        QCOMPARE(page.history(QStringLiteral("position")).size(), 1500);
        QCOMPARE(page.history(QStringLiteral("position")).first(), 2.0);
        QVERIFY(drawtick::next(&page));
        QCOMPARE(page.posBar()->value(), 42);
        QCOMPARE(page.posPlot()->graph(0)->dataCount(), 1500);
        QCOMPARE(page.posPlot()->graph(0)->data()->at(1499)->key, 1499.0);
        // A non-finite report does not disturb the bar.
        QMetaObject::invokeMethod(&page, "rotorPosReceived", Q_ARG(double, qInf()));
        QVERIFY(drawtick::next(&page));
        QCOMPARE(page.posBar()->value(), 0);
    }

    // A plot on a hidden tab is not drawn while samples stream in, and is
    // drawn once when its tab is opened.
    void hiddenTabReplotsOnceWhenShown()
    {
        PageRtData page;
        page.resize(800, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Lay the tab out once, so that only the data can ask for a replot:
        // its first show draws it, and what that queued has run.
        QSignalSpy laidOut(page.tempPlot(), &QCustomPlot::afterReplot);
        page.tabWidget()->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(!laidOut.isEmpty(), 20000);
        QVERIFY(settle::queuedWorkRan());
        page.tabWidget()->setCurrentIndex(0);
        QVERIFY(settle::queuedWorkRan());
        QSignalSpy temp(page.tempPlot(), &QCustomPlot::afterReplot);
        MC_VALUES v;
        for (int i = 0; i < 100; ++i) {
            v.temp_mos = i;
            QMetaObject::invokeMethod(&page, "valuesReceived", Q_ARG(MC_VALUES, v), Q_ARG(unsigned int, 0u));
            // The page's drawing tick runs while the samples stream in.
            if (i % 10 == 0) {
                QVERIFY(drawtick::next(&page));
            }
        }
        QVERIFY(drawtick::next(&page));
        QCOMPARE(temp.count(), 0);
        QVERIFY(page.tempPlot()->redrawPending());
        page.tabWidget()->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(temp.count(), 1, 20000);
        // A second replot would have been queued with the first, or asked
        // at the next drawing tick.
        QVERIFY(settle::queuedWorkRan());
        QVERIFY(drawtick::next(&page));
        QCOMPARE(temp.count(), 1);
        QCOMPARE(page.tempPlot()->graph(0)->dataCount(), 100);
    }

    void zoomAndEveryGraphThick()
    {
        PageRtData page;
        for (DeferredPlot *p : page.plots()) {
            QCOMPARE(p->axisRect()->rangeZoom(), Qt::Horizontal);
        }
        page.zoomVButton()->setChecked(true);
        page.zoomHButton()->setChecked(false);
        for (DeferredPlot *p : page.plots()) {
            QCOMPARE(p->axisRect()->rangeZoom(), Qt::Vertical);
        }
        MC_VALUES v;
        QMetaObject::invokeMethod(&page, "valuesReceived", Q_ARG(MC_VALUES, v), Q_ARG(unsigned int, 0u));
        // The plots are drawn on the page's next timer tick.
        const auto drawn = [&page]() {
            const QList<DeferredPlot *> plots = page.plots();
            return std::all_of(plots.begin(), plots.end(), [](DeferredPlot *p) { return p->graphCount() > 0; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(drawn(), 10000);
        for (DeferredPlot *p : page.plots()) {
            for (int i = 0; i < p->graphCount(); ++i) {
                QVERIFY2(qobject_cast<ThickGraph *>(p->graph(i)), qPrintable(p->objectName()));
            }
        }
    }
};

QTEST_MAIN(TstPageRtData)
#include "tst_pagertdata.moc"
