/*
 * Feeds battery data to the battery page and its picture widget and checks what they show. Data
 * arrives as a packet from a simulated board, which passes through the command layer, or as
 * records handed straight to the page's slots, which allows incomplete ones. Labels, bar colours
 * and table texts are compared with values worked out from the input, and button clicks are
 * followed back to the request bytes they send. The picture tests render into images and probe
 * single pixels.
 */
#include "batttempplot.h"
#include "commands.h"
#include "deferredplot.h"
#include "kbytearray.h"
#include "pagebms.h"
#include "pagerig.h"
#include "themecolors.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

namespace {

// A battery values reply: 48 V, 2 A through the IC, two cells of which the
// second balances, the given temperatures and data version.
QByteArray bmsReply(const QList<double> &temps, int dataVersion)
{
    // Fields carry no tags, so the receiver relies on their order and width; leaving one out or
    // swapping two shifts what follows.
    KByteArray vb;
    vb.appendUint8(COMM_BMS_GET_VALUES);
    // Voltages and currents here are integers in millionths, so 48 V is sent as 48000000.
    vb.appendInt32(48 * 1000000); // v_tot
    vb.appendInt32(0);            // v_charge
    vb.appendInt32(1000000);      // i_in
    vb.appendInt32(2 * 1000000);  // i_in_ic
    vb.appendInt32(0);            // ah
    vb.appendInt32(0);            // wh
    // The cell count comes first, then that many voltages in thousandths of a volt, then one
    // balancing flag for each cell.
    vb.appendUint8(2);
    vb.appendInt16(3700);
    vb.appendInt16(3650);
    vb.appendUint8(0);
    vb.appendUint8(1);
    vb.appendUint8(quint8(temps.size()));
    for (double t : temps) {
        // Sent in hundredths: -281 becomes -28100, which still fits. A qint16 ends at 32767, so
        // inputs have to stay within about ±327 degrees.
        vb.appendInt16(qint16(t * 100));
    }
    vb.appendInt16(3000); // temp_ic
    vb.appendInt16(2500); // temp_hum_sensor
    vb.appendInt16(4000); // humidity
    vb.appendInt16(3100); // temp_cells_highest
    // In thousandths: 800 appears on the page as "80 %".
    vb.appendInt16(800);  // soc
    vb.appendInt16(950);  // soh
    vb.appendUint8(10);   // can id
    for (int i = 0; i < 4; ++i) {
        vb.appendFloat32(i);
    }
    vb.appendInt16(10130);
    // Decides how the temperature list is read: with 1 the first five sensors have fixed roles,
    // with 0 they are simply numbered.
    vb.appendUint8(quint8(dataVersion));
    vb.appendString(QStringLiteral("Charging"));
    return vb;
}

// The ticks are a map keyed by axis position, so values() returns the labels from left to right.
// An axis with another kind of ticker gives an empty list, which fails the comparison instead of
// crashing.
QStringList tickLabels(QCustomPlot *plot)
{
    auto ticker = plot->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    return ticker ? QStringList(ticker->ticks().values()) : QStringList();
}

}

class TstPageBms : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mSettings;

private slots:
    void init() { mSettings = kelbtest::freshSettings(); }

    void valuesFromBoard()
    {
        PageRig rig;
        QVERIFY(rig.start());
        PageBms page;
        page.setKelb(rig.kelb.get());
        // The script is keyed by the request byte and has to be in place before the request goes
        // out.
        rig.peer.addScript(QByteArray(1, char(COMM_BMS_GET_VALUES)),
                           {{SimPeer::Part{bmsReply({55, -281, 56, 20, 21, 22, 23}, 1), -1, -1}}});
        // Created before the request so that the reply's signal cannot be missed.
        QSignalSpy got(rig.kelb->commands(), &Commands::bmsValuesRx);
        rig.kelb->commands()->bmsGetValues();
        QVERIFY(got.wait(3000));

        QCOMPARE(tickLabels(page.plotCells()), (QStringList{"C1 (3.7 V)", "C2 (3.65 V)"}));
        QCOMPARE(page.cellBars().at(0)->brush().color(), QColor(10, 140, 70, 160));
        QCOMPARE(page.cellBars().at(1)->brush().color(), QColor(255, 99, 71));
        // The axis ends one past the last bar: two cells give 3.
        QCOMPARE(page.plotCells()->xAxis->range().upper, 3.0);
        // Reads the item anew at each call, so it also serves after the second reply.
        auto row = [&page](int r) { return page.valTable()->item(r, 0)->text(); };
        // Lowest cell, highest cell and their difference: 3.700 - 3.650 = 0.050.
        QCOMPARE(row(1), QStringLiteral("3.650 V"));
        QCOMPARE(row(2), QStringLiteral("3.700 V"));
        QCOMPARE(row(3), QStringLiteral("0.050 V"));
        // Power uses the current through the IC: 48 V times 2 A is 96 W, while i_in of 1 A would
        // give 48 W.
        QCOMPARE(row(9), QStringLiteral("96.000 W"));
        QCOMPARE(row(10), QStringLiteral("80 %"));
        QCOMPARE(row(15), QStringLiteral("55.00 °C"));
        QCOMPARE(row(22), QStringLiteral("Charging"));

        // Five sensors take the fixed names and numbering starts with the sixth, so 22 becomes T1.
        // The reading of -281 is shown as N/A, and its bar has height 0.
        QCOMPARE(tickLabels(page.plotTemp()),
                 (QStringList{"IC (55 °C)", "Cell Min (N/A)", "Cell Max (56 °C)", "Mosfet (20 °C)", "Ambient (21 °C)",
                              "T1 (22 °C)", "T2 (23 °C)"}));
        QCOMPARE(page.tempBars().at(0)->brush().color(), ThemeColors::getAppQColor("blue"));
        QCOMPARE(page.tempBars().at(2)->brush().color(), ThemeColors::getAppQColor("red"));
        QCOMPARE(page.tempBars().at(1)->data()->at(0)->value, 0.0);
        // The simulated board is not the pictured one.
        QVERIFY(!page.tempPlot()->isLoaded());

        // Two sensors after seven, now with version 0: the old bars and labels have to go.
        rig.peer.addScript(QByteArray(1, char(COMM_BMS_GET_VALUES)), {{SimPeer::Part{bmsReply({1, 2}, 0), -1, -1}}});
        rig.kelb->commands()->bmsGetValues();
        QVERIFY(got.wait(3000));
        QCOMPARE(tickLabels(page.plotTemp()), (QStringList{"T1 (1 °C)", "T2 (2 °C)"}));
        QCOMPARE(page.plotTemp()->xAxis->range().upper, 3.0);
        // With version 0 this row shows the humidity sensor's temperature, 2500 / 100, where
        // version 1 showed the first entry of the list.
        QCOMPARE(row(15), QStringLiteral("25.00 °C"));

        // Button object names with the complete request expected, in hex: a command byte followed
        // by its arguments, if it has any.
        const QList<QPair<const char *, const char *>> buttons{
            {"resetAhButton", "630100"}, {"resetWhButton", "630001"}, {"balOnButton", "6401"}, {"balOffButton", "6400"},
            {"zeroCurrentButton", "65"}, {"chgEnButton", "6101"},     {"chgDisButton", "6100"}};
        for (const auto &b : buttons) {
            // Remembering the count limits the search to requests recorded after the click, so an
            // earlier identical one cannot satisfy it. Other requests may arrive in between.
            const qsizetype before = rig.requests.size();
            page.button(QString::fromLatin1(b.first))->click();
            QTRY_VERIFY_WITH_TIMEOUT(rig.requests.mid(before).contains(QByteArray::fromHex(b.second)), 3000);
        }
    }

    // A record with fewer flags than cells and a version-1 record with too
    // few sensors read only what they hold.
    void shortRecords()
    {
        PageBms page;
        BMS_VALUES v;
        v.v_cells = {3.5, 3.6, 3.7};
        v.is_balancing = {true};
        v.data_version = 1;
        v.temps = {80};
        v.temp_hum_sensor = 20;
        page.bmsValuesRx(v);
        // The third cell has no flag and is drawn as not balancing.
        QCOMPARE(page.cellBars().at(2)->brush().color(), QColor(10, 140, 70, 160));
        // The single sensor, 80, wins over temp_hum_sensor, 20, although the list is shorter than
        // the five version-1 roles.
        QCOMPARE(page.valTable()->item(15, 0)->text(), QStringLiteral("80.00 °C"));

        MC_VALUES mc;
        mc.bms_cold_known = true;
        // The two ends of the scale have texts of their own; between them it is shown as a
        // percentage, 0.5 as 50 %. Neighbouring entries differ in text, so a row that was not
        // refreshed would be noticed.
        const QList<QPair<double, QString>> scales{
            {1.0, "Not limited"}, {0.0, "No regen: battery too cold"}, {0.5, "50 %: battery cold"}};
        for (const auto &s : scales) {
            mc.bms_cold_regen_scale = s.first;
            mc.bms_temp_cell_min = -1000;
            page.valuesReceived(mc, 0x800000);
            QCOMPARE(page.valTable()->item(14, 0)->text(), s.second);
            QCOMPARE(page.valTable()->item(13, 0)->text(), QStringLiteral("Not reported"));
        }
        mc.bms_temp_cell_min = 5;
        // The mask has the 23 lower bits set but not bit 23, the one used in the loop, so the new
        // minimum of 5 must not reach the table.
        page.valuesReceived(mc, 0x7FFFFF);
        QCOMPARE(page.valTable()->item(13, 0)->text(), QStringLiteral("Not reported"));
    }

    void picture()
    {
        BattTempPlot plot;
        plot.resize(400, 100);
        QImage img(400, 100, QImage::Format_ARGB32);
        // A new QImage has undefined content, so it is cleared before alpha values are read.
        img.fill(Qt::transparent);
        plot.render(&img);
        // Not loaded: the message at the left, halfway down.
        bool ink = false;
        for (int x = 10; x < 100; ++x) {
            for (int y = 40; y < 52; ++y) {
                ink = ink || qAlpha(img.pixel(x, y)) > 0;
            }
        }
        QVERIFY(ink);

        plot.loadBattery();
        QCOMPARE(plot.picture().size(), QSize(3766, 2011));
        BMS_VALUES v;
        v.temps = {1, 2, 3, 4, 5};
        plot.setValues(v);
        img.fill(Qt::transparent);
        // DrawChildren alone leaves out the widget's background, so places the plot does not paint
        // keep alpha 0.
        plot.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        // Scaled to a height of 100, the picture is about 100 * 3766 / 2011 = 187 pixels wide: x =
        // 100 lies on it, x = 190 just beside it.
        QVERIFY(qAlpha(img.pixel(100, 50)) == 255);
        QCOMPARE(qAlpha(img.pixel(190, 50)), 0);
        QCOMPARE(qAlpha(img.pixel(399, 99)), 0);
        // Text in green appears only with six sensors or more; drawn at half
        // the picture's size so that the letters are large enough to find.
        plot.resize(1883, 1006);
        img = QImage(1883, 1006, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        plot.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        // Captures img by reference and so reads the latest rendering. The limit on red keeps
        // white and light grey out of the count.
        auto greenPixels = [&]() {
            int n = 0;
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    const QRgb p = img.pixel(x, y);
                    n += qGreen(p) > 150 && qRed(p) < 160 ? 1 : 0;
                }
            }
            return n;
        };
        // Zero with five sensors shows that the picture itself has no such pixels, so those found
        // later come from the text.
        QCOMPARE(greenPixels(), 0);
        v.temps = {1, 2, 3, 4, 5, -300};
        plot.setValues(v);
        img.fill(Qt::transparent);
        plot.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        QVERIFY(greenPixels() > 0);
        plot.unloadBattery();
        QVERIFY(plot.picture().isNull());
    }

    // On a page with a background of its own, the places the picture leaves
    // free show that background, loaded or not.
    void pictureKeepsThePageBackground()
    {
        const QColor page(40, 90, 200);
        QWidget parent;
        parent.setAutoFillBackground(true);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, page);
        parent.setPalette(pal);
        parent.resize(400, 100);
        // Owned by the parent, which deletes it when the function ends.
        auto *plot = new BattTempPlot(&parent);
        plot->resize(400, 100);
        // The same plot goes through both states, unloaded first.
        for (bool loaded : {false, true}) {
            if (loaded) {
                plot->loadBattery();
                plot->setValues(BMS_VALUES());
            }
            // White differs from the page colour, so a pixel that nobody painted would fail the
            // comparison.
            QImage img(400, 100, QImage::Format_RGB32);
            img.fill(Qt::white);
            parent.render(&img);
            // Both probes lie to the right of the roughly 187 pixels that the picture covers at
            // this height.
            QCOMPARE(QColor(img.pixel(399, 99)), page);
            QCOMPARE(QColor(img.pixel(300, 5)), page);
        }
    }
};

QTEST_MAIN(TstPageBms)
#include "tst_pagebms.moc"
