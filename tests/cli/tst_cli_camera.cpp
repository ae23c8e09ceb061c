/*
 * Pins down the text the camera bench prints, then runs the whole bench once. The formatting tests
 * call CliCamera directly with made-up figures, so the expected lines can be compared letter for
 * letter. The last test starts the built program as a process, points it at a FakeCamera on
 * loopback TCP and judges it by exit code and output, matching the measured times by pattern
 * because they differ from run to run.
 */
#include "clicamera.h"
#include "fakecamera.h"
#include "toolrun.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// The camera bench: its printed line from what a watch saw, and the built
// program watching a fake camera board over its own connection.
class TestCliCamera : public QObject
{
    Q_OBJECT

private slots:
    void resultLine_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<QList<int>>("ages");
        QTest::addColumn<QList<int>>("bytes");
        QTest::addColumn<QString>("line");
        // First and last picture coincide, so the time span is zero and the lists are empty; the
        // rate must still print as 0.00 and the ages and size as 0.
        QTest::newRow("one picture") << qint64(850) << qint64(850) << QList<int>{} << QList<int>{}
                                     << "camera qvga 320x240: first picture 850 ms, then 0 in 0.0 s = 0.00/s; "
                                        "age on arrival median 0 ms, 90% 0 ms, max 0 ms; 0 bytes each";
        // The span is 5000 - 3000 = 2.0 s, giving 4 / 2.0 = 2.00/s. Sorted ages are 10, 20, 30,
        // 40, and the upper of the two middle values, 30, is the median. The sizes average 1001.5
        // and print as 1001.
        QTest::newRow("rate counts from the first picture")
            << qint64(3000) << qint64(5000) << QList<int>{40, 10, 30, 20} << QList<int>{1000, 1001, 1002, 1003}
            << "camera qvga 320x240: first picture 3000 ms, then 4 in 2.0 s = 2.00/s; "
               "age on arrival median 30 ms, 90% 40 ms, max 40 ms; 1001 bytes each";
        // The ages come unsorted with one outlier: in order they are 1 to 9 and then 100, so the
        // median is the sixth value, 6, and 90% is already the tenth, 100.
        QTest::newRow("ten pictures") << qint64(100) << qint64(1100) << QList<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 100}
                                      << QList<int>(10, 5000)
                                      << "camera qvga 320x240: first picture 100 ms, then 10 in 1.0 s = 10.00/s; "
                                         "age on arrival median 6 ms, 90% 100 ms, max 100 ms; 5000 bytes each";
    }

    void resultLine()
    {
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QFETCH(QList<int>, ages);
        QFETCH(QList<int>, bytes);
        QFETCH(QString, line);
        CliCamera::Watch w;
        w.firstMs = first;
        w.lastMs = last;
        w.ages = ages;
        w.bytes = bytes;
        QCOMPARE(CliCamera::resultLine(QStringLiteral("qvga"), 320, 240, w), line);
    }

    void noPictureLine()
    {
        QCOMPARE(CliCamera::noPictureLine(QStringLiteral("vga"), 1, QString()),
                 QStringLiteral("camera vga: no picture in 1 s (no answer)"));
        // Percent signs in the size or the reason must come out unchanged, not be taken as
        // placeholders while the line is put together.
        QCOMPARE(CliCamera::noPictureLine(QStringLiteral("%1"), 2, QStringLiteral("100% busy")),
                 QStringLiteral("camera %1: no picture in 2 s (100% busy)"));
    }

    // Each listed size in turn, the empty one dropped; the size the board
    // refuses gives its "no picture" line and the exit code, the other
    // still gets measured.
    void benchAgainstTheFakeCamera()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FakeCamera camera;
        QVERIFY(camera.listen());
        // The status set here is what the program later words as a size the camera cannot take.
        camera.setSizeStatus(QStringLiteral("hvga"), 4);
        const toolrun::Result r
            = toolrun::run(toolrun::environment(dir),
                           {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(camera.port()),
                            QStringLiteral("--cameraBench"), QStringLiteral("qvga,,hvga"),
                            QStringLiteral("--cameraSeconds"), QStringLiteral("2")});
        QCOMPARE(r.code, -65);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        static const QRegularExpression measured(QStringLiteral(
            "^camera qvga 320x240: first picture \\d+ ms, then (\\d+) in \\d+\\.\\d s = \\d+\\.\\d\\d/s; "
            "age on arrival median \\d+ ms, 90% \\d+ ms, max \\d+ ms; (\\d+) bytes each$"));
        const QRegularExpressionMatch m = measured.match(lines.at(0));
        QVERIFY2(m.hasMatch(), qPrintable(lines.at(0)));
        // The first picture is not in this count, so 1 means at least two arrived.
        QVERIFY(m.captured(1).toInt() >= 1);
        QCOMPARE(m.captured(2).toInt(), int(camera.jpeg(QStringLiteral("qvga")).size()));
        QCOMPARE(lines.at(1),
                 QStringLiteral("camera hvga: no picture in 2 s (The camera cannot take pictures that size.)"));
        // Two sizes were benched, and two stop requests are expected although one of the sizes was
        // refused.
        QCOMPARE(camera.stopRequests(), 2);
    }
};

QTEST_MAIN(TestCliCamera)
#include "tst_cli_camera.moc"
