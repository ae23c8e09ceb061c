#include "commands.h"
#include "deferredplot.h"
#include "drawtick.h"
#include "fakeboard.h"
#include "kbytearray.h"
#include "kelbtestenv.h"
#include "pagesampleddata.h"
#include "sampledcsv.h"
#include "samplerecord.h"
#include "scriptedaskuser.h"
#include "setkelb.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <cmath>
#include <memory>

namespace {

// A sampling reply: with an index when index >= 0 (44 bytes), else the
// short 34- or 38-byte forms.
QByteArray record(int index, double c1, double c2, double c3 = 0, bool threeCurrents = true, double freq = 40000,
                  quint8 status = 0, quint8 phase = 0)
{
    // The sizes add up from the fields: 12 bytes for three currents, 20 for the five floats, 4 for
    // the frequency and 2 for the two bytes give 38. Two currents give 34, and the index adds 2 in
    // front.
    KByteArray vb;
    if (index >= 0) {
        vb.appendInt16(qint16(index));
    }
    vb.appendFloat32(c1);
    vb.appendFloat32(c2);
    if (threeCurrents) {
        vb.appendFloat32(c3);
    }
    for (int i = 0; i < 5; ++i) {
        vb.appendFloat32(i + 1);
    }
    vb.appendFloat32(freq);
    vb.appendUint8(status);
    vb.appendUint8(phase);
    if (index >= 0) {
        // With three currents the indexed record is 40 bytes here, so 4 zeros are added. The fill
        // keeps the three lengths 34, 38 and 44 distinct.
        vb.append(QByteArray(44 - vb.size(), '\0'));
    }
    return vb;
}

// Calls the slot by name, so a renamed slot fails here at run time and not when compiling. A
// failed QVERIFY leaves only this helper; the calling test goes on.
void feed(PageSampledData &page, const QByteArray &payload)
{
    QVERIFY(QMetaObject::invokeMethod(&page, "samplesReceived", Q_ARG(QByteArray, payload)));
}

}

class TstPageSampledData : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mSettings;
    QTemporaryDir mDir;
    ScriptedAskUser mAsk;
    // Questions asked since init(), each as "title|text".
    QStringList mErrors;

private slots:
    void initTestCase()
    {
        // Set once and kept for the whole run, so it must write to the member list that init()
        // empties, not to anything local to a test.
        mAsk.onAsk = [this](const ScriptedAskUser::Asked &a) {
            if (a.kind == ScriptedAskUser::Kind::Question) {
                mErrors << a.title + "|" + a.text;
            }
        };
    }
    void init()
    {
        // New settings before each test, so a folder remembered by one test can't reach the next.
        mSettings = kelbtest::freshSettings();
        mErrors.clear();
    }

    // A board that loses two samples is asked for exactly those two, by
    // index, and the capture completes when they arrive.
    void captureFromBoardWithRefetch()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, kelbtest::fwReply(7, 1));
        board.setHandler(COMM_SAMPLE_PRINT, [](const QByteArray &req) {
            QList<FakeBoard::Reply> out;
            const int mode = quint8(req.at(1));
            // Mode 1 is the plain capture: 600 indexed records go out at once, with 17 and 300
            // left out.
            if (mode == 1) {
                for (int i = 0; i < 600; ++i) {
                    if (i != 17 && i != 300) {
                        out << FakeBoard::Reply::payload(QByteArray(1, char(COMM_SAMPLE_PRINT)) + record(i, i, 1, 2));
                    }
                }
            } else if (mode == 8) {
                // Mode 8 asks for one sample, its index high byte first: 01 2c is 300.
                const int i = (quint8(req.at(2)) << 8) | quint8(req.at(3));
                out << FakeBoard::Reply::payload(QByteArray(1, char(COMM_SAMPLE_PRINT)) + record(i, i, 1, 2));
            }
            return out;
        });
        const auto kelb = testsession::make();
        testsession::connectTcp(kelb.get(), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(kelb->isPortConnected(), 20000);
        PageSampledData page;
        pagetest::setKelb(page, kelb.get());

        page.sampleButton("sampleNowButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(board.receivedCount(COMM_SAMPLE_PRINT) > 0, 20000);
        // The size reaches 600 although two samples are lost, because the list grows to the
        // highest index received, here 599.
        QTRY_COMPARE_WITH_TIMEOUT(page.rxIndex().size(), 600, 20000);
        // Bytes 02 58 are the 600 samples asked for, after the command byte and mode 1.
        QCOMPARE(board.received(COMM_SAMPLE_PRINT).first(), QByteArray::fromHex("130102580100"));
        // The received samples are not handed on as a capture while there are holes in them.
        QVERIFY(page.capture().curr1.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(page.capture().curr1.size() == 600, 20000);
        // mid(1) drops the first request. Indexes 0x0011 = 17 and 0x012c = 300 must follow in
        // rising order, with no request repeated.
        QCOMPARE(board.received(COMM_SAMPLE_PRINT).mid(1),
                 (QList<QByteArray>{QByteArray::fromHex("130800110100"), QByteArray::fromHex("1308012c0100")}));
        // The first current was set to the index, so 300.0 at position 300 shows that the late
        // sample landed in its own place.
        QCOMPARE(page.capture().curr1.at(300), 300.0);
        QCOMPARE(page.progressBar()->value(), 100);
        QVERIFY(!page.sampleGetTimer()->isActive());

        // Triggered modes expect a full buffer; stop sends mode 0.
        page.sampleButton("sampleTriggerFaultButton")->click();
        QCOMPARE(page.samplesToGet(), 1000);
        page.sampleButton("sampleStopButton")->click();
        // The stop request still carries 600 (02 58), not the 1000 expected for the triggered
        // mode.
        QTRY_COMPARE_WITH_TIMEOUT(board.received(COMM_SAMPLE_PRINT).last(), QByteArray::fromHex("130002580100"), 20000);
    }

    void silenceTimesOut()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, kelbtest::fwReply(7, 1));
        const auto kelb = testsession::make();
        testsession::connectTcp(kelb.get(), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(kelb->isPortConnected(), 20000);
        PageSampledData page;
        pagetest::setKelb(page, kelb.get());
        QSignalSpy dialog(kelb.get(), &BoardSession::messageDialog);
        // Told on the third silent turn of the page's fetch timer, not before:
        // what was told as each turn ended.
        QList<qsizetype> toldAtTurn;
        // Slots run in the order they were connected. This one comes after the page's own, so the
        // count it notes already includes what the page said on that turn.
        connect(page.sampleGetTimer(), &QTimer::timeout, this, [&]() { toldAtTurn << dialog.count(); });
        page.sampleButton("sampleNowButton")->click();
        // One indexed record starts the waiting; the board has no sampling reply set, so nothing
        // follows it.
        feed(page, record(0, 1, 2, 3));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.count(), 1, 20000);
        QCOMPARE(toldAtTurn, (QList<qsizetype>{0, 0, 1}));
        QCOMPARE(dialog.at(0).at(0).toString(), QStringLiteral("Sampled Data"));
        QCOMPARE(dialog.at(0).at(1).toString(), QStringLiteral("Getting samples timed out"));
    }

    void records()
    {
        PageSampledData page;
        // No interface: the page still takes records; 600 expected is not
        // set, so progress stays 0 without dividing by zero.
        feed(page, record(-1, 1.5, 2.0, 0, false));
        // With two currents sent, the third is worked out so that the three sum to zero: -(1.5 +
        // 2.0) = -3.5.
        QCOMPARE(page.received().curr3.at(0), -3.5);
        QCOMPARE(page.progressBar()->value(), 0);
        feed(page, record(-1, 1.5, 2.0, 7.0, true));
        QCOMPARE(page.received().curr3.at(1), 7.0);
        QCOMPARE(page.received().volt1.at(1), 1.0);
        QCOMPARE(page.received().sampleFreq.at(1), 40000.0);
        // Records without an index can't show a gap, so they leave the fetch timer stopped.
        QVERIFY(!page.sampleGetTimer()->isActive());

        SampleRecord r = SampleRecord::read(record(-1, 1, 2, 0, false));
        QVERIFY(!r.hasIndex);
        QCOMPARE(record(-1, 1, 2, 0, false).size(), 34);

        PageSampledData fresh;
        // An indexed record at 5 first; a negative index is dropped.
        QByteArray negative = QByteArray::fromHex("fff9") + record(-1, 1, 1, 1);
        negative.append(QByteArray(44 - negative.size(), '\0'));
        feed(fresh, negative);
        QCOMPARE(fresh.rxIndex().size(), 0);
        feed(fresh, record(5, 1, 1, 1));
        // Places 0 to 4 are marked -1 as not yet received, and their values read 0 until they are.
        QCOMPARE(fresh.rxIndex(), (QVector<int>{-1, -1, -1, -1, -1, 5}));
        QCOMPARE(fresh.received().sampleFreq.at(0), 0.0);
        QVERIFY(fresh.sampleGetTimer()->isActive());
    }

    void processing()
    {
        PageSampledData page;
        QVERIFY(drawtick::next(&page, page.sampleGetTimer()));
        QCOMPARE(page.filterPlot()->graph(0)->dataCount(), 64);
        QCPGraph *resp = page.filterResponsePlot()->graph(0);
        QCOMPARE(resp->dataCount(), 512);
        const double lastX = resp->data()->at(511)->key;
        // 512 equal steps up to 20000 would put the last point, number 511, at about 19961.
        QVERIFY(lastX < 20000.0 && lastX > 19900.0);

        page.filterBox()->setCurrentIndex(2);
        page.tapBox()->setValue(3);
        QVERIFY(drawtick::next(&page, page.sampleGetTimer()));
        // The box holds a power of two: 3 gives 2^3 = 8 taps. Each is 1/8 = 0.125, so they sum to
        // 1 and a steady current keeps its level.
        QCOMPARE(page.filterPlot()->graph(0)->dataCount(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(page.filterPlot()->graph(0)->data()->at(i)->value, 0.125);
        }

        // A 1250 Hz cosine at 40 kHz, symmetric about the capture's centre.
        QString csv = QStringLiteral("I1;I2;I3;I_tot\n");
        // 40000 / 1250 makes 32 samples a period, and 299.5 is the middle of indexes 0 to 599.
        for (int i = 0; i < 600; ++i) {
            const double v = std::cos(2 * M_PI * 1250.0 * (i - 299.5) / 40000.0);
            // arg() fills both %1 places, so I1 and I_tot hold the same wave.
            csv += QStringLiteral("%1;1;1;%1\n").arg(v, 0, 'g', 10);
        }
        SampledCapture c;
        QVERIFY(SampledCsv::read(csv.toLatin1(), c));
        // Without a time column the reader falls back to 15000.
        QCOMPARE(c.sampleFreq.first(), 15000.0);
        QFile f(mDir.filePath("cos.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(csv.toLatin1());
        f.close();
        mAsk.path = f.fileName();
        QMetaObject::invokeMethod(&page, "on_loadDataButton_clicked");
        QVERIFY(drawtick::next(&page, page.sampleGetTimer()));
        QCPGraph *ph1 = page.currentPlot()->graph(0);
        QCOMPARE(ph1->name(), QStringLiteral("Phase 1 Current"));
        // Mean filter with delay compensation: zeros at both ends.
        for (int i : {0, 3, 596, 599}) {
            QCOMPARE(ph1->data()->at(i)->value, 0.0);
        }
        QVERIFY(ph1->data()->at(5)->value != 0.0);
        page.compDelayBox()->setChecked(false);
        QVERIFY(drawtick::next(&page, page.sampleGetTimer()));
        ph1 = page.currentPlot()->graph(0);
        // Without compensation the whole loss sits at the start, so index 7 is still zero and 9 is
        // not.
        QCOMPARE(ph1->data()->at(7)->value, 0.0);
        QVERIFY(ph1->data()->at(9)->value != 0.0);

        page.filterBox()->setCurrentIndex(0);
        page.plotModeBox()->setCurrentIndex(1);
        QVERIFY(drawtick::next(&page, page.sampleGetTimer()));
        ph1 = page.currentPlot()->graph(0);
        QCOMPARE(ph1->dataCount(), 32768);
        double peakX = 0;
        double peak = 0;
        for (int i = 0; i < ph1->dataCount(); ++i) {
            if (ph1->data()->at(i)->value > peak) {
                peak = ph1->data()->at(i)->value;
                peakX = ph1->data()->at(i)->key;
            }
        }
        // The peak lands at 1250 only if the axis is built on 40000; on the reader's 15000 it
        // would be at 468.75.
        QVERIFY2(std::fabs(peakX - 1250) < 5, qPrintable(QString::number(peakX)));
        // A cosine of amplitude 1 shares its strength between the positive and negative frequency,
        // which leaves 0.5 on this side.
        QVERIFY2(std::fabs(peak - 0.5) < 0.01, qPrintable(QString::number(peak)));
        // The position graph leaves in FFT mode.
        for (int i = 0; i < page.currentPlot()->graphCount(); ++i) {
            QVERIFY(page.currentPlot()->graph(i)->name() != QStringLiteral("Current position"));
        }

        page.decimationBox()->setValue(3);
        QMetaObject::invokeMethod(&page, "replotAll");
        QVERIFY(drawtick::next(&page, page.sampleGetTimer()));
        const double end = page.currentPlot()->graph(0)->data()->at(32767)->key;
        // Decimation by 3 lowers the upper end to 20000 / 3 = 6666.67, and the last of 32768
        // points lies one step below it, at about 6666.46.
        QVERIFY(end < 6666.5 && end > 6666.0);
    }

    void csvFormat()
    {
        SampledCapture c;
        QCOMPARE(SampledCsv::write(c), QByteArray("T;I1;I2;I3;V1;V2;V3;I_tot;V_zero;Phase\n"));
        c.curr1 = {0.5, 12.3456789};
        c.curr2 = {1, 2};
        c.curr3 = {1, 2};
        c.volt1 = {1, 2};
        c.volt2 = {1, 2};
        c.volt3 = {1, 2};
        c.currTot = {7, 8};
        c.vZero = {9, 10};
        c.sampleFreq = {15000, 15000};
        c.status = QByteArray(2, '\0');
        // One step of the phase byte is 360 / 250 = 1.44 degrees: 0xfa = 250 gives 360 and 0xf9 =
        // 249 gives 358.56.
        c.phase = QByteArray("\xfa\xf9", 2);
        const QByteArray text = SampledCsv::write(c);
        // Numbers keep six significant digits, the second time is 1 / 15000, and no line break
        // follows the last row.
        QCOMPARE(text,
                 QByteArray("T;I1;I2;I3;V1;V2;V3;I_tot;V_zero;Phase\n"
                            "0;0.5;1;1;1;1;1;7;9;360;\n"
                            "6.66667e-05;12.3457;2;2;2;2;2;8;10;358.56;"));
        SampledCapture back;
        QVERIFY(SampledCsv::read(text, back));
        QCOMPARE(back.phase, QByteArray("\xfa\xf9", 2));
        QCOMPARE(back.currTot, (QVector<double>{7, 8}));
        QCOMPARE(back.vZero, (QVector<double>{9, 10}));
        // The frequency comes back from the rounded time step, so it is compared within 1 and not
        // exactly.
        QVERIFY(std::fabs(back.sampleFreq.at(0) - 15000) < 1);
        QCOMPARE(back.sampleFreq.size(), 2);

        // 359.9 / 1.44 is 249.93, which is cut off and not rounded up to 250.
        QCOMPARE(SampledCsv::phaseByte(359.9), quint8(249));
        QCOMPARE(SampledCsv::phaseByte(qInf()), quint8(0));
        QCOMPARE(SampledCsv::phaseByte(1e300), SampledCsv::phaseByte(1e300));

        // Odd files: header names in any case and order, no T, bad times.
        SampledCapture odd;
        // The times 0, 0, -1 and a missing one give no usable step, so the frequency falls back to
        // 15000. The short last row still counts as a sample.
        QVERIFY(SampledCsv::read("i 1 ; T\n1;0\n2;0\n3;-1\n4\n", odd));
        QCOMPARE(odd.curr1, (QVector<double>{1, 2, 3, 4}));
        QCOMPARE(odd.sampleFreq, (QVector<double>{15000, 15000, 15000, 15000}));
        QVERIFY(!SampledCsv::read("\n1;2\n", odd));
        QVERIFY(!SampledCsv::read("", odd));
        // A refused file leaves the four samples read before it in place.
        QCOMPARE(odd.curr1.size(), 4);
    }

    void saveAndLoadButtons()
    {
        const auto kelb = testsession::make();
        QSignalSpy status(kelb.get(), &BoardSession::statusMessage);
        PageSampledData page;
        pagetest::setKelb(page, kelb.get());
        QFile bad(mDir.filePath("empty-first.csv"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("\n1;2;3\n");
        bad.close();
        mAsk.path = bad.fileName();
        QMetaObject::invokeMethod(&page, "on_loadDataButton_clicked");
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Invalid log file"));
        QVERIFY(page.capture().curr1.isEmpty());

        mAsk.path = mDir.filePath("cap.CSV");
        feed(page, record(-1, 1, 2));
        QMetaObject::invokeMethod(&page, "on_saveDataButton_clicked");
        // The upper-case ending is accepted as it is, with no second .csv added.
        QVERIFY(QFile::exists(mDir.filePath("cap.CSV")));
        QCOMPARE(QSettings().value("pagesampleddata/lastdir").toString(), mDir.path());

        // A folder with the chosen name makes opening the file fail, whatever rights the user
        // running the test has.
        QVERIFY(QDir(mDir.path()).mkdir("taken.csv"));
        mAsk.path = mDir.filePath("taken.csv");
        QMetaObject::invokeMethod(&page, "on_saveDataButton_clicked");
        QCOMPARE(mErrors.size(), 1);
        QVERIFY(mErrors.at(0).startsWith("Save CSV File|Could not open\n"));
    }
};

// The include after this is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstPageSampledData)
#include "tst_pagesampleddata.moc"
