/*
 * Clicks buttons on two settings pages and checks what reaches the motor configuration or the
 * simulated board. The preset cases run without a board: they load the parameter definitions into
 * a session and compare change signals and stored values. The offset cases start a PageRig, note
 * how many requests it has recorded so far, click, and compare the requests recorded since then
 * with the exact payloads expected. Where nothing may be sent, rig.flushed() runs before the
 * comparison. Every test function gets a fresh settings folder and a new scripted answerer from
 * init().
 */
#include "commands.h"
#include "configparams.h"
#include "connectiondefinitions.h"
#include "pagecontrollers.h"
#include "pagefoc.h"
#include "pagerig.h"
#include "paramtable.h"
#include "scriptedaskuser.h"
#include "testsession.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QPushButton>

namespace {

// Builds an expected payload: one id byte, then the text without its terminating zero.
// terminal(0x14, "foc_dc_cal") is therefore 1 + 10 = 11 bytes.
QByteArray terminal(quint8 id, const char *text)
{
    return QByteArray(1, char(id)) + QByteArray(text);
}

const QByteArray kReadMc = QByteArray::fromHex("0e");

// The order is part of the test: the values column of presets_data() and the change signals of a
// click are both compared index by index with this list. The first entry is the start speed, whose
// editor presets() also reads.
const QStringList kPresetNames{"foc_openloop_rpm",     "foc_openloop_rpm_low",      "foc_sl_openloop_hyst",
                               "foc_sl_openloop_time", "foc_sl_openloop_time_lock", "foc_sl_openloop_time_ramp"};

}

// The FOC page's presets and offset measurement and the PID page's position
// offset, against the simulated controller on loopback TCP.
class TestPageFoc : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<ScriptedAskUser> mAsk;

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        // Destroys the previous answerer before the next one is built. A plain assignment would
        // construct the new object first and run the old destructor last, with both alive in
        // between.
        mAsk.reset();
        mAsk = std::make_unique<ScriptedAskUser>();
    }

    void presets_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<double>>("values");
        QTest::newRow("old") << "openloopOldButton" << QList<double>{700.0, 0.0, 0.1, 0.1, 0.0, 0.0};
        // Read against kPresetNames: speed 1200, low 0.1, hysteresis 0.1, time 0.05, lock 0 and
        // ramp 0.1.
        QTest::newRow("generic") << "openloopGenericButton" << QList<double>{1200.0, 0.1, 0.1, 0.05, 0.0, 0.1};
        QTest::newRow("fast") << "openloopFastStartButton" << QList<double>{1500.0, 0.0, 0.1, 0.1, 0.0, 0.0};
        QTest::newRow("propeller") << "openloopPropellerButton" << QList<double>{1500.0, 0.1, 0.1, 0.1, 0.1, 0.1};
        QTest::newRow("heavy") << "openloopHeavyInertialButton" << QList<double>{1500.0, 0.1, 0.1, 0.2, 0.5, 0.5};
    }

    void presets()
    {
        QFETCH(QString, button);
        QFETCH(QList<double>, values);

        const auto kelb = testsession::make();
        QVERIFY(ConnectionDefinitions::loadFw(kelb.get(), 7, 1));
        PageFoc page;
        page.setKelb(kelb.get());
        ConfigParams *mc = kelb->mcConfig();
        // Start from values no preset has, so every one of the six changes.
        for (const QString &name : kPresetNames) {
            mc->updateParamDouble(name, name == kPresetNames.first() ? 900.0 : 0.3);
        }

        auto *sensorless = page.findChild<ParamTable *>(QStringLiteral("sensorlessTab"));
        // Created after the starting values are written, so it counts only what the click changes.
        QSignalSpy changes(mc, &ConfigParams::paramChangedDouble);
        page.findChild<QPushButton *>(button)->click();
        QCOMPARE(changes.count(), 6);
        for (int i = 0; i < kPresetNames.size(); ++i) {
            QCOMPARE(changes.at(i).at(1).toString(), kPresetNames.at(i));
            QCOMPARE(mc->getParamDouble(kPresetNames.at(i)), values.at(i));
        }
        // The open editor of the start speed shows the new value at once.
        QDoubleSpinBox *rpmBox = nullptr;
        for (int r = 0; r < sensorless->rowCount(); ++r) {
            // Column 0 shows a parameter's long name and column 1 holds its editor. item() returns
            // null for a cell without an item, so that is tested before the text is read.
            if (sensorless->item(r, 0) && sensorless->item(r, 0)->text() == mc->getLongName(kPresetNames.first())) {
                rpmBox = sensorless->cellWidget(r, 1)->findChild<QDoubleSpinBox *>();
            }
        }
        QVERIFY(rpmBox);
        QCOMPARE(rpmBox->value(), values.first());

        // The same preset again changes nothing.
        changes.clear();
        page.findChild<QPushButton *>(button)->click();
        QCOMPARE(changes.count(), 0);
    }

    void measureOffsetsNeedsALink()
    {
        const auto kelb = testsession::make();
        PageFoc page;
        auto *button = page.findChild<QPushButton *>(QStringLiteral("offsetMeasureButton"));
        // With no session set, the click must neither crash nor ask. Once an unconnected session
        // is set, the same click has to explain itself.
        button->click();
        QVERIFY(mAsk->titles().isEmpty());
        page.setKelb(kelb.get());
        button->click();
        QCOMPARE(mAsk->titles(), QStringList{"Connection Error"});
        QCOMPARE(mAsk->texts(), QStringList{"The KELB is not connected. Please connect it."});
        QVERIFY(button->isEnabled());
    }

    void measureOffsets_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no") << int(AskUser::No);
        QTest::newRow("yes") << int(AskUser::Yes);
    }

    void measureOffsets()
    {
        QFETCH(int, answer);
        PageRig rig;
        QVERIFY(rig.start());
        PageFoc page;
        page.setKelb(rig.kelb.get());
        auto *button = page.findChild<QPushButton *>(QStringLiteral("offsetMeasureButton"));
        mAsk->answer = AskUser::Button(answer);
        // Requests made while connecting lie before this index and stay out of the comparisons.
        const auto from = rig.requests.size();
        QElapsedTimer sinceClick;
        sinceClick.start();
        button->click();
        QCOMPARE(mAsk->titles(), QStringList{"Measure Offsets"});
        if (answer != AskUser::Yes) {
            // A command the click sent would have reached the board before this.
            QVERIFY(rig.flushed());
            // Leaves time for a command sent with a short delay as well, before the empty list is
            // accepted.
            QTest::qWait(200);
            QCOMPARE(rig.since(from), QList<QByteArray>{});
            QVERIFY(button->isEnabled());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.since(from), QList<QByteArray>{terminal(0x14, "foc_dc_cal")}, 20000);
        QVERIFY(!button->isEnabled());
        // The read does not follow at once: the measurement runs first, and
        // the button comes back with the read, never before its delay (a
        // timer comes late on a loaded machine, never early by much).
        QVERIFY(rig.flushed());
        QVERIFY(!button->isEnabled());
        QCOMPARE(rig.since(from).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 20000);
        // The stopwatch was started before the click, so the measured time includes the whole wait
        // until the button came back.
        QVERIFY2(sinceClick.elapsed() >= 4500, qPrintable(QString::number(sinceClick.elapsed())));
        QTRY_COMPARE(rig.since(from), (QList<QByteArray>{terminal(0x14, "foc_dc_cal"), kReadMc}));
    }

    void positionOffset_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<QString>("text");
        QTest::newRow("180.5") << 180.5 << "180.5";
        // Zero has to be sent as "0", without decimals; the other rows likewise carry no padding
        // zeros.
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("-359.999") << -359.999 << "-359.999";
        QTest::newRow("-12.125") << -12.125 << "-12.125";
    }

    void positionOffset()
    {
        QFETCH(double, angle);
        QFETCH(QString, text);

        PageRig rig;
        QVERIFY(rig.start());
        PageControllers page;
        auto *apply = page.findChild<QPushButton *>(QStringLiteral("posOffsetApplyButton"));
        // Set before the page has a session. The box keeps the value, and the second click sends
        // it.
        page.findChild<QDoubleSpinBox *>(QStringLiteral("posOffsetBox"))->setValue(angle);
        const auto from = rig.requests.size();
        apply->click();
        // Without the connection object nothing can go; what the click sent
        // anyway would have reached the board before this.
        QVERIFY(rig.flushed());
        QCOMPARE(rig.since(from), QList<QByteArray>{});

        page.setKelb(rig.kelb.get());
        apply->click();
        // For 180.5 the text after the leading byte is "update_pid_pos_offset 180.5 1". The
        // configuration read has to follow it, in that order.
        const QByteArray command = QByteArray(1, char(0x40)) + "update_pid_pos_offset " + text.toLatin1() + " 1";
        QTRY_COMPARE(rig.since(from), (QList<QByteArray>{command, kReadMc}));
    }
};

QTEST_MAIN(TestPageFoc)
#include "tst_pagefoc.moc"
