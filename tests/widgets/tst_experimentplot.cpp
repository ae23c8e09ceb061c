/*
 * Exercises a plot widget by three routes: bytes sent from a fake board over TCP, slots invoked
 * directly, and the save and load button handlers, besides testing the XML and CSV conversion
 * alone. Received points are stored as soon as a slot runs, while the drawn plot catches up later,
 * so the tests compare the stored graphs at once but wait with a timeout for drawn ones. Button
 * tests set the answer path before each call, and the questions shown to the user collect in a
 * list that is emptied before each test.
 */
#include "commands.h"
#include "deferredplot.h"
#include "drawtick.h"
#include "experimentplot.h"
#include "experimentplotfile.h"
#include "fakeboard.h"
#include "kbytearray.h"
#include "kelbtestenv.h"
#include "scriptedaskuser.h"
#include "testsession.h"
#include "themecolors.h"
#include "thickgraph.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QtTest>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include <memory>

namespace {

// Two graphs: a labelled one with two points, an unlabelled one with an
// invalid colour and one point.
QList<ExperimentGraph> twoGraphs()
{
    ExperimentGraph a;
    a.label = QStringLiteral("Speed");
    // The alpha of 100 does not survive saving: the file holds #4d7fc4 and reads back as an opaque
    // colour.
    a.color = QColor(0x4d, 0x7f, 0xc4, 100);
    // The values show the six significant digits of the output: 12.345678 is written as 12.3457,
    // and 1e-7 as 1e-07.
    a.xData = {0.5, 1e-7};
    a.yData = {12.345678, -3};
    ExperimentGraph b;
    // No colour is set here, so it stays invalid and is written as #000000.
    b.xData = {2};
    b.yData = {6.666666e-5};
    return {a, b};
}

// The exact text expected from twoGraphs(), including the indentation, the empty label element,
// the escaped ampersand and the final newline.
const char *const kTwoGraphsXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plot>
    <xlabel>Time &amp; s</xlabel>
    <ylabel>Speed</ylabel>
    <graph>
        <label>Speed</label>
        <color>#4d7fc4</color>
        <point>
            <x>0.5</x>
            <y>12.3457</y>
        </point>
        <point>
            <x>1e-07</x>
            <y>-3</y>
        </point>
    </graph>
    <graph>
        <label></label>
        <color>#000000</color>
        <point>
            <x>2</x>
            <y>6.66667e-05</y>
        </point>
    </graph>
</plot>
)";

// Builds a payload as one id byte followed by the arguments, which must already be in wire form.
QByteArray cmd(int id, const QByteArray &rest)
{
    return QByteArray(1, char(id)) + rest;
}

}

class TstExperimentPlot : public QObject
{
    Q_OBJECT

private:
    // Held for the life of the test object, because a QTemporaryDir deletes its folder when it is
    // destroyed.
    std::unique_ptr<QTemporaryDir> mSettings;
    QTemporaryDir mDir;
    // Answers the widget's dialogs; its path must be set before a button handler runs.
    ScriptedAskUser mAsk;
    // Questions shown to the user, each stored as "title|text".
    QStringList mErrors;

    // Calls a slot by name, which reaches it whatever its access level. The widget lives in this
    // thread, so the slot has finished when the call returns. A failed QVERIFY leaves only this
    // helper: the test is marked as failed, but the calling function carries on.
    void feed(ExperimentPlot &p, const char *slot, QGenericArgument a = QGenericArgument(),
              QGenericArgument b = QGenericArgument())
    {
        QVERIFY(QMetaObject::invokeMethod(&p, slot, a, b));
    }

private slots:
    void initTestCase()
    {
        mSettings = kelbtest::freshSettings();
        mAsk.onAsk = [this](const ScriptedAskUser::Asked &a) {
            if (a.kind == ScriptedAskUser::Kind::Question) {
                mErrors << a.title + "|" + a.text;
            }
        };
    }
    // Qt Test runs this before each test function and each data row, so no test sees the questions
    // of another.
    void init() { mErrors.clear(); }

    // The four plot commands sent by a board over TCP draw into the plot.
    void boardDrawsThroughCommands()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        // The reply is set before the connection is opened, so it is ready when the session asks
        // for the version.
        board.setReply(COMM_GET_FW_VERSION, kelbtest::fwReply(7, 1));
        const auto kelb = testsession::make();
        ExperimentPlot plot;
        plot.setKelb(kelb.get());
        testsession::connectTcp(kelb.get(), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(kelb->isPortConnected(), 5000);

        // The length is given because the text contains zero bytes, and a plain C string would
        // stop at the first. Here it is 4 + 1 + 5 + 1 = 11.
        board.sendPayload(cmd(75, QByteArray("Time\0Value\0", 11)));
        board.sendPayload(cmd(77, QByteArray("Speed\0", 6)));
        board.sendPayload(cmd(77, QByteArray("Power\0", 6)));
        // The single argument byte selects graph 1, so the point that follows goes to "Power" and
        // not to "Speed".
        board.sendPayload(cmd(78, QByteArray(1, 1)));
        KByteArray point;
        point.appendUint8(76);
        // 2.5 and -4.0 are exact in 32-bit floats, which lets the stored values be compared with
        // no tolerance.
        point.appendFloat32(2.5);
        point.appendFloat32(-4.0);
        board.sendPayload(point);
        // The condition is evaluated again until it holds, so the size check keeps at(1) from
        // being called before both graphs exist. TCP keeps the order, so once the point is here
        // the earlier commands have been handled too.
        QTRY_COMPARE_WITH_TIMEOUT(plot.graphs().size() == 2 ? plot.graphs().at(1).xData.size() : 0, 1, 5000);
        QCOMPARE(plot.graphs().at(1).label, QStringLiteral("Power"));
        QCOMPARE(plot.graphs().at(1).yData.first(), -4.0);
        QCOMPARE(plot.graphNow(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(plot.plot()->graphCount(), 2, 10000);
        QCOMPARE(plot.plot()->xAxis->label(), QStringLiteral("Time"));
        QVERIFY(plot.plot()->legend->visible());

        // The tool's own scripts reach the plot the same way.
        kelb->commands()->emitPlotSetGraph(0);
        // No socket is involved, so the result can be checked at once.
        kelb->commands()->emitPlotData(1, 2);
        QCOMPARE(plot.graphs().at(0).xData, QList<double>{1});
    }

    void recordsAndHistory()
    {
        ExperimentPlot plot;
        // A point that arrives with no graph added creates one. It has no valid colour and is
        // drawn in opaque black.
        feed(plot, "plotDataReceived", Q_ARG(double, 1), Q_ARG(double, 2));
        QCOMPARE(plot.graphs().size(), 1);
        QVERIFY(!plot.graphs().at(0).color.isValid());
        QTRY_COMPARE_WITH_TIMEOUT(plot.plot()->graphCount(), 1, 10000);
        QVERIFY(!plot.plot()->legend->visible());
        QCOMPARE(plot.plot()->graph(0)->pen().color().rgba(), qRgba(0, 0, 0, 255));

        feed(plot, "plotSetGraphReceived", Q_ARG(int, 3));
        feed(plot, "plotDataReceived", Q_ARG(double, 1), Q_ARG(double, 2));
        // Graph 3 did not exist, so the list grows to hold indices 0 to 3, which makes four
        // graphs.
        QCOMPARE(plot.graphs().size(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(plot.plot()->legend->visible(), 10000);
        for (int i = 0; i < plot.plot()->graphCount(); ++i) {
            QVERIFY(qobject_cast<ThickGraph *>(plot.plot()->graph(i)));
        }

        // Graph numbers the wire cannot carry select nothing.
        for (int bad : {-1, -128, 128, 1000000000}) {
            feed(plot, "plotSetGraphReceived", Q_ARG(int, bad));
            feed(plot, "plotDataReceived", Q_ARG(double, 1), Q_ARG(double, 2));
        }
        QCOMPARE(plot.graphs().size(), 4);
        // 127 is the largest signed byte value and still selects a graph, so the list grows to 128
        // entries.
        feed(plot, "plotSetGraphReceived", Q_ARG(int, 127));
        feed(plot, "plotDataReceived", Q_ARG(double, 1), Q_ARG(double, 2));
        QCOMPARE(plot.graphs().size(), 128);

        ExperimentPlot fresh;
        feed(fresh, "plotInitReceived", Q_ARG(QString, "x"), Q_ARG(QString, "y"));
        for (int i = 0; i < 7; ++i) {
            feed(fresh, "plotAddGraphReceived", Q_ARG(QString, QString::number(i)));
        }
        QCOMPARE(fresh.graphs().at(0).color, ThemeColors::getAppQColor("plot_graph1"));
        QCOMPARE(fresh.graphs().at(5).color, ThemeColors::getAppQColor("plot_graph6"));
        // There are six theme colours; the seventh graph reuses the last one instead of starting
        // again at the first.
        QCOMPARE(fresh.graphs().at(6).color, ThemeColors::getAppQColor("plot_graph6"));
        // Adding graphs does not move the selection, so these points go to graph 0. Values 0 to
        // 2000 are sent and the history holds 2000, so the oldest, 0, is dropped and 1 comes
        // first.
        for (int i = 0; i < 2001; ++i) {
            feed(fresh, "plotDataReceived", Q_ARG(double, i), Q_ARG(double, i));
        }
        QCOMPARE(fresh.graphs().at(0).xData.size(), 2000);
        QCOMPARE(fresh.graphs().at(0).xData.first(), 1.0);
        // A lower history trims a graph only when it next receives a point.
        fresh.historyBox()->setValue(100);
        QCOMPARE(fresh.graphs().at(0).xData.size(), 2000);
        feed(fresh, "plotDataReceived", Q_ARG(double, 1), Q_ARG(double, 1));
        // One new point removes the whole excess at once, from 2000 down to 100.
        QCOMPARE(fresh.graphs().at(0).xData.size(), 100);

        // Hidden buttons hide the first six; the seventh is always drawn.
        fresh.graphButton(1)->setChecked(false);
        // Seven graphs less the one switched off leaves six.
        QTRY_COMPARE_WITH_TIMEOUT(fresh.plot()->graphCount(), 6, 10000);
        QVERIFY(fresh.plot()->legend->visible());
    }

    void xmlBytesAndRoundTrip()
    {
        const QByteArray xml
            = ExperimentPlotFile::toXml(QStringLiteral("Time & s"), QStringLiteral("Speed"), twoGraphs());
        QCOMPARE(QString::fromUtf8(xml), QString::fromUtf8(kTwoGraphsXml));

        const ExperimentPlotFile::LoadResult r = ExperimentPlotFile::fromXml(xml);
        QVERIFY(r.plotFound);
        QVERIFY(r.error.isEmpty());
        QCOMPARE(r.content.xLabel, QStringLiteral("Time & s"));
        QCOMPARE(r.content.graphs.size(), 2);
        QCOMPARE(r.content.graphs[0].color, QColor(0x4d, 0x7f, 0xc4));
        // The round trip loses precision: the value is the rounded 12.3457, not 12.345678. The
        // extra parentheses stop the macro from splitting the list at its comma.
        QCOMPARE(r.content.graphs[0].yData, (QList<double>{12.3457, -3}));
        QCOMPARE(r.content.graphs[1].color, QColor(Qt::black));
    }

    // The expected xs and ys describe the last graph read, and are ignored when no plot is found.
    void xmlReading_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<QList<double>>("ys");
        // A decimal comma is not accepted: "1,5" reads as 0, yet the point is kept.
        QTest::newRow("comma") << QByteArray("<plot><graph><point><x>1,5</x><y>2</y></point></graph></plot>") << true
                               << false << QList<double>{0} << QList<double>{2};
        // The point without a y is dropped. In the second point the later y wins, which gives (3,
        // 5).
        QTest::newRow("half pair") << QByteArray("<plot><graph><point><x>1</x></point><point><x>3</x><y>4</y>"
                                                 "<y>5</y></point></graph></plot>")
                                   << true << false << QList<double>{3} << QList<double>{5};
        QTest::newRow("unknown skipped") << QByteArray(
            "<plot><junk><graph/></junk><graph><point><z>9</z><x>1</x><y>2</y></point><q/></graph></plot>")
                                         << true << false << QList<double>{1} << QList<double>{2};
        // Well-formed XML with another root is not a read error; only the found flag tells the
        // caller.
        QTest::newRow("no plot") << QByteArray("<plots><graph/></plots>") << false << false << QList<double>{}
                                 << QList<double>{};
        // The input ends inside the second point. The error is set, but the complete first point
        // is still returned.
        QTest::newRow("cut off") << QByteArray("<plot><graph><point><x>1</x><y>2</y></point><point><x>") << true << true
                                 << QList<double>{1} << QList<double>{2};
    }
    void xmlReading()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, found);
        QFETCH(bool, error);
        QFETCH(QList<double>, xs);
        QFETCH(QList<double>, ys);
        const ExperimentPlotFile::LoadResult r = ExperimentPlotFile::fromXml(xml);
        QCOMPARE(r.plotFound, found);
        QCOMPARE(!r.error.isEmpty(), error);
        if (found) {
            // Checked first because last() must not be called on an empty list.
            QVERIFY(!r.content.graphs.isEmpty());
            QCOMPARE(r.content.graphs.last().xData, xs);
            QCOMPARE(r.content.graphs.last().yData, ys);
        }
    }

    void csv()
    {
        // With no graphs the header line is still written, as a bare newline.
        QCOMPARE(ExperimentPlotFile::toCsv({}), QByteArray("\n"));
        // Each graph takes two columns, and an empty label leaves just " x" and " y". The second
        // graph has one point, so its cells in the second row are empty.
        QCOMPARE(ExperimentPlotFile::toCsv(twoGraphs()),
                 QByteArray("Speed x;Speed y; x; y;\n0.5;12.3457;2;6.66667e-05;\n1e-07;-3;;;\n"));
    }

    // The buttons write through the file seams; failures are reported and
    // never reported as success.
    void buttonsWriteAndLoad()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        const auto kelb = testsession::make();
        QSignalSpy status(kelb.get(), &BoardSession::statusMessage);
        ExperimentPlot plot;
        plot.setKelb(kelb.get());
        plot.resize(800, 500);
        feed(plot, "plotInitReceived", Q_ARG(QString, "Time"), Q_ARG(QString, "Value"));
        feed(plot, "plotAddGraphReceived", Q_ARG(QString, "Speed"));
        feed(plot, "plotDataReceived", Q_ARG(double, 1), Q_ARG(double, 2));
        QVERIFY(drawtick::next(&plot));

        // The path has no suffix, so .xml is added. Below, data.CSV keeps its name because its
        // suffix is recognised in upper case.
        mAsk.path = mDir.filePath("plot");
        QMetaObject::invokeMethod(&plot, "on_experimentSaveXmlButton_clicked");
        QVERIFY(QFile::exists(mDir.filePath("plot.xml")));
        mAsk.path = mDir.filePath("data.CSV");
        QMetaObject::invokeMethod(&plot, "on_experimentSaveCsvButton_clicked");
        QFile csv(mDir.filePath("data.CSV"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll(), QByteArray("Speed x;Speed y;\n1;2;\n"));
        plot.scaleBox()->setValue(2.0);
        mAsk.path = mDir.filePath("image");
        QMetaObject::invokeMethod(&plot, "on_experimentSavePngButton_clicked");
        // At scale 2.0 the image is 1280 by 960, so the base size is 640 by 480, whatever the
        // widget size of 800 by 500.
        QCOMPARE(QImage(mDir.filePath("image.png")).size(), QSize(1280, 960));
        mAsk.path = mDir.filePath("doc.pdf");
        QMetaObject::invokeMethod(&plot, "on_experimentSavePdfButton_clicked");
        QVERIFY(QFile(mDir.filePath("doc.pdf")).size() > 0);
        QVERIFY(mErrors.isEmpty());

        // A changed plot, then the saved file loads back.
        feed(plot, "plotInitReceived", Q_ARG(QString, "Other"), Q_ARG(QString, "Other"));
        mAsk.path = mDir.filePath("plot.xml");
        QMetaObject::invokeMethod(&plot, "on_experimentLoadXmlButton_clicked");
        QCOMPARE(plot.graphs().size(), 1);
        QCOMPARE(plot.plot()->xAxis->label(), QStringLiteral("Time"));
        // The four saves before this sent no status message; only the load did.
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Loaded plot"));

        // The first file is valid XML without a plot; the second breaks off after a label was
        // read.
        const QList<QPair<QString, QByteArray>> bad{{"noplot.xml", "<other/>"},
                                                    {"broken.xml", "<plot><graph><label>x</label><point>"}};
        for (const auto &b : bad) {
            QFile f(mDir.filePath(b.first));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(b.second);
            // Closing flushes the text to disk before the handler opens the file.
            f.close();
            mAsk.path = f.fileName();
            QMetaObject::invokeMethod(&plot, "on_experimentLoadXmlButton_clicked");
        }
        QCOMPARE(mErrors.size(), 2);
        QCOMPARE(mErrors.at(0), "Load Plot|plot tag not found in " + mDir.filePath("noplot.xml"));
        QVERIFY(mErrors.at(1).startsWith("Load Plot|Could not read\n"));
        QCOMPARE(status.count(), 1);
        QCOMPARE(plot.graphs().size(), 1);
        // The label is still "Speed" and not the "x" from the broken file, so a failed load leaves
        // the current plot in place.
        QCOMPARE(plot.graphs().at(0).label, QStringLiteral("Speed"));

        // A folder in the way of the file: reported, nothing claimed.
        mErrors.clear();
        QVERIFY(QDir(mDir.path()).mkdir("taken.xml"));
        mAsk.path = mDir.filePath("taken.xml");
        QMetaObject::invokeMethod(&plot, "on_experimentSaveXmlButton_clicked");
        QCOMPARE(mErrors.size(), 1);
        QVERIFY(mErrors.at(0).startsWith("Save Plot|Could not open\n"));
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstExperimentPlot)
#include "tst_experimentplot.moc"
