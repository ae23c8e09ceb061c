/*
 * Exercises LogAnalysisModel through its public calls, its properties as seen from QML, and the
 * signals it takes from a board session. Small generated logs go in as text, as files, as a
 * connection's recording or as a live stream; the checks then read back row counts, error texts,
 * signal counts and stored settings. Most tests build their own model and temporary folders, so
 * what they share is the application settings, which are renewed before a test runs. Within one
 * test the steps often build on each other: a later count or text depends on the log, view range
 * or session an earlier line left behind.
 */
#include "loganalysismodel.h"

#include "filesizelimit.h"
#include "geodetic.h"
#include "hostilelogfiles.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "rtlogformat.h"
#include "signalwait.h"
#include "simpeer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

namespace {

// What the connection object hands the model beyond the board session.
LogAnalysisModel::Hooks hooksOf(KelbInterface *kelb)
{
    // The lambda keeps the pointer and fetches the recording when it is called, so samples loaded
    // after the hooks were made are seen too. The KelbInterface therefore has to outlive any use
    // of the hooks.
    LogAnalysisModel::Hooks hooks;
    hooks.rtLogData = [kelb] { return kelb->getRtLogData(); };
    return hooks;
}

// Returns the full path, or an empty string when the file cannot be opened or takes fewer bytes
// than given. Callers pass the result on unchecked, so a failed write shows up as a failed check
// on the open that follows.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        return QString();
    }
    return path;
}

// A realtime log of n rows, one a second.
QByteArray realtimeLog(int n)
{
    // The header comes first whatever n is, so n rows make n + 1 lines. The input voltage counts
    // up from 48, which lets a test recognise a row by its value: row 3 holds 51. The setup and
    // IMU values go in with invalid (default) times.
    QByteArray text = RtLogFormat::header().toUtf8();
    const QDateTime start(QDate(2026, 5, 1), QTime(10, 0, 0));
    for (int i = 0; i < n; ++i) {
        MC_VALUES v;
        v.v_in = 48 + i;
        text += RtLogFormat::row(v, start.addSecs(i), SETUP_VALUES(), QDateTime(), IMU_VALUES(), QDateTime()).toUtf8();
    }
    return text;
}

// A 1 Hz log of n rows with a time of day and a speed.
QByteArray oneHertzLog(int n)
{
    // The header gives a key, a name and a unit per column, parted by colons. Time starts at 36000
    // s, which is 10:00:00, and speed gains 10 km/h a row, so row i lies i seconds into the log at
    // 10 * i km/h. The expected numbers in the envelope, view range and sprint checks all rest on
    // this.
    QByteArray text = "t_day:Time:s:1:0:1;kmh_kelb:Speed:km/h:2\n";
    for (int i = 0; i < n; ++i) {
        text += QByteArray::number(36000 + i) + ';' + QByteArray::number(i * 10) + '\n';
    }
    return text;
}

}

// Qt Test runs the private slots as tests, except that init() runs before each test and each data
// row, and a slot ending in _data supplies the rows for the test of the same name. A failing
// QVERIFY or QCOMPARE returns from the slot at once, so clean-up that must happen has to come
// before the checks or sit in a destructor.
class TstLogAnalysisModel : public QObject
{
    Q_OBJECT

private:
    // Owned by the fixture so the folder lasts as long as the test using it; init() swaps in a new
    // one. Tests that expect an exact list of recent logs, such as opening() with its single
    // entry, need this fresh start.
    std::unique_ptr<QTemporaryDir> mSettings;

private slots:
    void init() { mSettings = kelbtest::freshSettings(); }

    void createdFromQml()
    {
        // Registration has to come before the component is compiled, or the import in its text
        // finds no such module.
        LogAnalysisModel::registerQmlType();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import Holmer.kelb.loganalysis 1.0\nLogAnalysisModel {}\n", QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *model = qobject_cast<LogAnalysisModel *>(object.get());
        QVERIFY(model);
        QVERIFY(!model->loaded());
        QVERIFY(model->filterOutliers());
        QCOMPARE(model->filterHAcc(), 20.0);
        // -1 stands for no transfer reported so far, which keeps it apart from a real 0 percent.
        QCOMPARE(model->transferPercent(), -1.0);
        QVERIFY(!model->streaming());
        QVERIFY(!model->pollGnss());
    }

    // A session set from QML finds its hooks through what the host registered,
    // so the recording view shows the connection's samples.
    void sessionSetFromQml()
    {
        // The lookup receives the general BoardSession type. For a session that is not a
        // KelbInterface the cast gives null, and empty hooks are returned instead of a lambda
        // around a null pointer.
        LogAnalysisModel::registerQmlType([](BoardSession *session) {
            auto *kelb = qobject_cast<KelbInterface *>(session);
            return kelb ? hooksOf(kelb) : LogAnalysisModel::Hooks();
        });
        // Declared ahead of the engine and the created object, so it is destroyed after them and
        // the model's session pointer and hooks stay valid to the end.
        KelbInterface kelb;
        kelb.setSkipTestNotice(true);
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("board"), &kelb);
        QQmlComponent component(&engine);
        component.setData("import Holmer.kelb.loganalysis 1.0\nLogAnalysisModel { kelb: board }\n", QUrl());
        std::unique_ptr<QObject> object(component.create());
        // The registered lookup outlives this test, so it is replaced by the plain registration as
        // soon as the object exists. It stands before the first check because a failing check
        // would return and leave the lookup in place for later tests.
        LogAnalysisModel::registerQmlType();
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *model = qobject_cast<LogAnalysisModel *>(object.get());
        QVERIFY(model);
        QCOMPARE(model->kelb(), static_cast<BoardSession *>(&kelb));
        // Loaded after the model got its session, so openRecording() must fetch the samples at the
        // time of the call to show 3 of them.
        QVERIFY(kelb.loadRtLogFile(realtimeLog(3)));
        QVERIFY(model->openRecording());
        QCOMPARE(model->sampleCount(), 3);
    }

    void filterLimit()
    {
        // The limit is held between 10 and 2000, starting from 20. Setting 5 gives 10, 5000 gives
        // 2000 and NaN gives the lower bound, three changes in all; the last call sets the 10
        // already in force and must not signal, so the count stays at 3.
        LogAnalysisModel model;
        QSignalSpy changed(&model, &LogAnalysisModel::filterChanged);
        model.setFilterHAcc(5);
        QCOMPARE(model.filterHAcc(), 10.0);
        model.setFilterHAcc(5000);
        QCOMPARE(model.filterHAcc(), 2000.0);
        model.setFilterHAcc(std::nan(""));
        QCOMPARE(model.filterHAcc(), 10.0);
        model.setFilterHAcc(10);
        QCOMPARE(changed.size(), 3);
    }

    void opening()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("ride.csv"), oneHertzLog(10));
        LogAnalysisModel model;
        QSignalSpy changed(&model, &LogAnalysisModel::logChanged);
        // Given as a file URL here and as a plain path below; both forms are accepted, and the
        // recent list stores the plain path.
        QVERIFY(model.openFile(QUrl::fromLocalFile(path).toString()));
        QCOMPARE(model.name(), QStringLiteral("ride.csv"));
        QCOMPARE(model.sampleCount(), 10);
        // Times are counted from the first row: ten rows a second apart run from 0 to 9, although
        // the column itself starts at 36000.
        QCOMPARE(model.timeMax(), 9.0);
        QVERIFY(!model.zoomed());
        QCOMPARE(QSettings().value("loganalysis_mobile/recent").toStringList(), QStringList{path});

        const QString missing = dir.filePath(QStringLiteral("gone.csv"));
        // A failed open also drops the log that was loaded before, rather than leaving the old one
        // in view under an error.
        QVERIFY(!model.openFile(missing));
        QCOMPARE(model.error(), QStringLiteral("Could not open %1").arg(missing));
        QVERIFY(!model.loaded());

        // Bare column names, without the colon-parted descriptions oneHertzLog() writes, end in
        // the same message as a log without rows.
        QVERIFY(!model.openData(QStringLiteral("plain"), "speed;current\n1;2\n"));
        QCOMPARE(model.error(), QStringLiteral("Could not open plain: it holds no log rows"));
        // One column to start with plus kMaxColumns more makes a header one column over the limit.
        QByteArray wide = "a:A";
        for (int i = 0; i < LogAnalysisData::kMaxColumns; ++i) {
            wide += ";b:B";
        }
        QVERIFY(!model.openData(QStringLiteral("wide"), wide + "\n"));
        QCOMPARE(model.error(), QStringLiteral("Could not open wide: it holds no log rows"));
        // This model has no session and no hooks, so there is no recording to ask for.
        QVERIFY(!model.openRecording());
        QCOMPARE(model.error(), QStringLiteral("Nothing recorded yet"));
        // Every attempt signals once, failed or not: the open that worked, the absent file, the
        // two refused texts and the absent recording make 5.
        QCOMPARE(changed.size(), 5);
    }

    // What is no log file is refused at once, before a byte is read: a file
    // far over the cap (sparse, so it costs no disk), a ".csv" link to a
    // device, a FIFO (whose writer would feed it a log). A link to a log opens.
    void refusesWhatIsNoLogFile_data()
    {
        // The test fills the %1 in the error with the path it made. An empty error marks the row
        // whose open has to succeed.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        // 20 GiB is 20 * 1024 = 20480 MiB, the figure the message must give.
        QTest::newRow("20 GiB") << "sparse"
                                << "Could not open %1: it is 20480.00 MiB, larger than the 1024.00 MiB a log opened "
                                   "here may be. Split it into shorter logs (for example at its line breaks with split "
                                   "-l) and open them one at a time.";
        QTest::newRow("/dev/zero behind a .csv link") << "zero"
                                                      << "Could not open %1: not a regular file";
        QTest::newRow("FIFO") << "fifo"
                              << "Could not open %1: not a regular file";
        QTest::newRow("link to a log") << "link" << QString();
    }

    void refusesWhatIsNoLogFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ride.csv"));
        std::unique_ptr<hostilelog::FifoFeeder> fifo;
        if (kind == "sparse") {
            // The cast comes before the shift because 20 << 30 does not fit a 32-bit int.
            QVERIFY(hostilelog::writeSparse(path, realtimeLog(3), qint64(20) << 30));
        } else if (kind == "zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == "fifo") {
            // Held in a pointer declared outside the branch, so the feeder is still there after
            // openFile() and can be asked whether its log was taken.
            fifo = std::make_unique<hostilelog::FifoFeeder>(path, realtimeLog(3));
            QVERIFY(fifo->made());
        } else {
            // The link carries the name ride.csv and points at real.csv, so the three rows can
            // only be reached by following it.
            QVERIFY(QFile::link(writeFile(dir, QStringLiteral("real.csv"), realtimeLog(3)), path));
        }
        LogAnalysisModel model;
        // Four rows are loaded first so that a refusal has something to clear: the count must fall
        // to 0, not stay at 4, while the accepted link gives 3.
        QVERIFY(model.openData(QStringLiteral("before"), oneHertzLog(4)));
        QCOMPARE(model.openFile(path), error.isEmpty());
        QCOMPARE(model.error(), error.isEmpty() ? QString() : error.arg(path));
        QCOMPARE(model.sampleCount(), error.isEmpty() ? 3 : 0);
        if (fifo) {
            // fed() must still be false: a model that opened the FIFO to look at it would have let
            // the writer go on.
            QVERIFY(!fifo->fed());
        }
    }

    // Under small caps, a log as large as its cap allows opens when its rows
    // cost at most a few times its size and is refused, with why, when they
    // would cost more: the short rows of either kind, and rows that are each
    // a map point. One byte over the cap is refused by its size.
    void shortRowsAtTheCaps_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("error");
        using hostilelog::Shape;
        // These sizes must equal the first two numbers given to Limits in the test. 192 * 1024 is
        // 196608 bytes, or 0.1875 MiB, shown as 0.19; 96 * 1024 is 98304 bytes, or 0.09375 MiB,
        // shown as 0.09. Changing a cap means changing the expected texts too.
        const qint64 rt = 192 * 1024;
        const qint64 csv = 96 * 1024;
        // Just the beginning of the reason; the test compares the start of the message and then
        // checks the whole of it against overLimitText().
        const QString over = QStringLiteral("its rows would take more than");
        QTest::newRow("minimal realtime rows") << int(Shape::MinimalRealtime) << rt << over;
        QTest::newRow("full realtime rows") << int(Shape::FullRealtime) << rt << QString();
        QTest::newRow("realtime over its cap")
            << int(Shape::FullRealtime) << rt + 1 << "it is 196609 bytes, larger than the 196608 bytes (0.19 MiB)";
        QTest::newRow("';' rows") << int(Shape::Semicolons) << csv << over;
        QTest::newRow("a position a row") << int(Shape::Positions) << csv << over;
        QTest::newRow("long cells") << int(Shape::LongCells) << csv << QString();
        QTest::newRow("log over its cap")
            << int(Shape::LongCells) << csv + 1 << "it is 98305 bytes, larger than the 98304 bytes (0.09 MiB)";
    }

    void shortRowsAtTheCaps()
    {
        QFETCH(int, shape);
        QFETCH(qint64, bytes);
        QFETCH(QString, error);
        const hostilelog::Limits caps({192 * 1024, 96 * 1024, 2.5, 0});
        QByteArray text = hostilelog::shortRowLog(hostilelog::Shape(shape), bytes);
        // Over the cap by its own length, one byte at a time.
        while (text.size() < bytes) {
            // The generated rows may stop short of the asked size, so line breaks fill the rest.
            // This makes the size exact, which matters for the rows that sit at the cap or one
            // byte above it.
            text += '\n';
        }
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("short.csv"), text);
        // Confirms the exact size on disk. It also catches a failed writeFile(), whose empty path
        // would give size 0.
        QCOMPARE(QFileInfo(path).size(), bytes);
        LogAnalysisModel model;
        QCOMPARE(model.openFile(path), error.isEmpty());
        if (error.isEmpty()) {
            // More than 100 samples shows that the rows were really read, not just that no error
            // was set.
            QVERIFY2(model.sampleCount() > 100, qPrintable(model.error()));
            QVERIFY(model.error().isEmpty());
            return;
        }
        QVERIFY2(model.error().startsWith(QStringLiteral("Could not open %1: %2").arg(path, error)),
                 qPrintable(model.error()));
        QCOMPARE(model.sampleCount(), 0);
        // Refusals for the cost of the rows are worded by LogFileReader, with the file's path or,
        // for text handed over directly, the given name in front. The refusals by file size were
        // already checked by their opening words.
        if (error.startsWith("its rows")) {
            QCOMPARE(model.error(), LogFileReader::overLimitText(path, bytes));
            // The same text from a board's storage is refused the same way.
            QVERIFY(!model.openData(QStringLiteral("short.csv"), text));
            QCOMPARE(model.error(), LogFileReader::overLimitText(QStringLiteral("short.csv"), bytes));
        }
    }

    void envelope()
    {
        LogAnalysisModel model;
        QVERIFY(model.openData(QStringLiteral("log"), oneHertzLog(10)));
        // The arguments are field index, start time, end time and width in pixels. Field 1 is the
        // speed. With ten rows on 1000 pixels each row keeps its own point, the first at pixel 0
        // and the last at 999.
        QVariantMap e = model.envelope(1, 0, 9, 1000);
        QCOMPARE(e.value("n").toInt(), 10);
        QCOMPARE(e.value("px").toList().first().toInt(), 0);
        QCOMPARE(e.value("px").toList().last().toInt(), 999);
        QCOMPARE(e.value("max").toDouble(), 90.0);
        // A range wider than the log squeezed into one pixel: all ten rows fall together, and the
        // single point keeps their lowest and highest speed, 0 and 90.
        e = model.envelope(1, -5, 20, 1);
        QCOMPARE(e.value("n").toInt(), 1);
        QCOMPARE(e.value("lo").toList().first().toDouble(), 0.0);
        QCOMPARE(e.value("hi").toList().first().toDouble(), 90.0);
        // Four requests with nothing to draw: a range of no length, a range between the rows at 3
        // s and 4 s, a field index past the two columns, and a width of 0 pixels. All must come
        // back empty.
        QCOMPARE(model.envelope(1, 3, 3, 10).value("n").toInt(), 0);
        QCOMPARE(model.envelope(1, 3.2, 3.8, 10).value("n").toInt(), 0);
        QCOMPARE(model.envelope(3, 0, 9, 10).value("n").toInt(), 0);
        QCOMPARE(model.envelope(1, 0, 9, 0).value("n").toInt(), 0);

        // No row lies at 2.5 s, so the sprint time is worked out between rows: going from 20 km/h
        // at 2 s to 30 km/h at 3 s, the speed passes 25 km/h at 2.5 s.
        const QVariantList sprints = model.rideStats().value("sprints").toList();
        QCOMPARE(sprints.first().toMap().value("seconds").toDouble(), 2.5);
    }

    // A realtime log text is read straight into the view, with or without a
    // connection, and the connection's recording stays as it was: the
    // recording view afterwards shows the recording, not the file.
    void realtimeLogTextReadDirectly()
    {
        const QByteArray text = realtimeLog(4);

        LogAnalysisModel bare;
        QVERIFY2(bare.openData(QStringLiteral("ride.csv"), text), qPrintable(bare.error()));
        QCOMPARE(bare.sampleCount(), 4);
        const auto &fields = bare.logData().fields;
        // The column is looked up by its key, so the check does not depend on where the realtime
        // format places the voltage.
        const auto vIn = std::find_if(fields.cbegin(), fields.cend(),
                                      [](const LOG_HEADER &h) { return h.key == QLatin1String("v_in"); });
        QVERIFY(vIn != fields.cend());
        QCOMPARE(bare.logData().rows.at(3).at(vIn - fields.cbegin()), 51.0);

        KelbInterface kelb;
        kelb.setSkipTestNotice(true);
        // Two rows against the text's four, so the counts below tell which source is in view.
        QVERIFY(kelb.loadRtLogFile(realtimeLog(2)));
        LogAnalysisModel model;
        model.setKelb(&kelb, hooksOf(&kelb));
        QVERIFY(model.openData(QStringLiteral("ride.csv"), text));
        QCOMPARE(model.sampleCount(), 4);
        QCOMPARE(kelb.getRtLogData().size(), 2);
        QVERIFY(model.openRecording());
        QCOMPARE(model.sampleCount(), 2);

        // Header only: nothing to show, from text or from a file.
        QVERIFY(!model.openData(QStringLiteral("empty.csv"), RtLogFormat::header().toUtf8()));
        QCOMPARE(model.error(), QStringLiteral("Could not open empty.csv: it holds no log rows"));
        QTemporaryDir dir;
        const QString empty = writeFile(dir, QStringLiteral("empty.csv"), RtLogFormat::header().toUtf8());
        QVERIFY(!model.openFile(empty));
        // For a file that was read but holds no rows the message gives the bare name, unlike the
        // refusals before reading, which give the full path.
        QCOMPARE(model.error(), QStringLiteral("Could not open empty.csv: it holds no log rows"));
        QVERIFY(model.fields().isEmpty());
    }

    void panelsOfARealtimeLog()
    {
        // Two samples with filled-in values and slightly different latitudes, so the log has a
        // track as well as measurements.
        QList<LOG_DATA> samples(2);
        for (int i = 0; i < 2; ++i) {
            LOG_DATA &d = samples[i];
            d.valTime = 1000 + i * 1000;
            d.posTime = d.valTime;
            d.lat = 57.7 + i * 0.001;
            d.lon = 12.9;
            d.alt = 50;
            d.gVel = d.vVel = d.hAcc = d.vAcc = 1;
            MC_VALUES &v = d.values;
            v.v_in = v.temp_mos = v.temp_mos_1 = v.temp_mos_2 = v.temp_mos_3 = v.temp_motor = 1;
            v.current_motor = v.current_in = v.id = v.iq = v.rpm = v.duty_now = v.position = 1;
            v.amp_hours = v.amp_hours_charged = v.watt_hours = v.watt_hours_charged = v.vd = v.vq = 1;
            v.fault_code = FAULT_CODE_DRV;
            SETUP_VALUES &sv = d.setupValues;
            sv.current_motor = sv.current_in = sv.speed = sv.battery_level = sv.amp_hours = 1;
            sv.amp_hours_charged = sv.watt_hours = sv.watt_hours_charged = sv.tachometer = sv.tachometer_abs = 1;
            sv.num_kelbs = 1;
            IMU_VALUES &imu = d.imuValues;
            imu.roll = imu.pitch = imu.yaw = imu.accX = imu.accY = imu.accZ = imu.gyroX = imu.gyroY = imu.gyroZ = 1;
        }
        LogAnalysisData rt;
        rt.loadRtLogData(samples);
        LogAnalysisModel model;
        // The samples go out as CSV text and come back through openData(), so the panels are built
        // from the parsed columns and depend on the keys surviving that trip.
        QVERIFY(model.openData(QStringLiteral("rt"), rt.toCsv()));
        const QVariantList panels = model.panels();
        // The order counts twice: panels must come in this order, and the keys within a panel too.
        // A new grouped panel needs an entry here, and the number of single panels below may
        // change with it.
        const QList<QPair<QString, QStringList>> expected = {
            {"Speed", {"kmh_kelb", "kmh_gnss"}},
            {"Motor", {"erpm", "duty"}},
            {"Current", {"setup_curr_motor", "setup_curr_battery"}},
            {"Power", {"setup_power"}},
            {"Voltage", {"v_in"}},
            {"Temperature", {"t_mosfet", "t_motor"}},
            {"Battery", {"soc", "cnt_wh", "cnt_ah"}},
            {"Trip", {"trip_kelb", "trip_kelb_abs", "trip_gnss"}},
            {"Elevation", {"gnss_alt"}},
            {"IMU", {"roll", "pitch", "yaw"}},
            {"FOC Currents", {"iq", "id"}},
            {"FOC Voltages", {"vq", "vd"}},
            {"Aux", {"fault"}},
        };
        // The 13 grouped panels come first, followed by 24 more, 37 in all; the entry right after
        // the groups is checked by its title.
        QCOMPARE(panels.size(), expected.size() + 24);
        const auto &fields = model.logData().fields;
        for (int p = 0; p < expected.size(); ++p) {
            const QVariantMap panel = panels.at(p).toMap();
            QCOMPARE(panel.value("title").toString(), expected.at(p).first);
            QStringList keys;
            for (const QVariant &f : panel.value("fields").toList()) {
                // A panel refers to its fields by index into the log's field list, so the indices
                // are turned back into keys before comparing.
                keys << fields.at(f.toInt()).key;
            }
            QCOMPARE(keys, expected.at(p).second);
        }
        const QVariantMap single = panels.at(expected.size()).toMap();
        QCOMPARE(single.value("title").toString(), QStringLiteral("Ah Charged"));
        QVERIFY(model.hasPosition());
    }

    void viewRange()
    {
        LogAnalysisModel model;
        QVERIFY(model.openData(QStringLiteral("log"), oneHertzLog(10)));
        struct Span
        {
            double t0, t1, firstRowTime, lastRowTime;
        };
        // In turn: an end before the start collapses onto the start, row 5; a range before the log
        // gives row 0; one after it gives row 9; one between two rows gives the next row, 4; and a
        // normal range takes rows 2 to 6 with both ends. The normal one must stay last, since the
        // checks after the loop use the view it leaves.
        const Span spans[] = {{5, 3, 5, 5}, {-100, -50, 0, 0}, {1e9, 2e9, 9, 9}, {3.2, 3.8, 4, 4}, {2, 6, 2, 6}};
        for (const Span &s : spans) {
            model.setViewRange(s.t0, s.t1);
            const auto &sel = model.logData().selectedRows;
            // The rows keep the time of day from the file, while the view range counts from the
            // start of the log, hence the 36000 taken off.
            QCOMPARE(sel.first().first() - 36000, s.firstRowTime);
            QCOMPARE(sel.last().first() - 36000, s.lastRowTime);
        }
        QVERIFY(model.zoomed());
        // Times outside the view are pulled to its edges: -1 reads row 2 with 20 km/h and 1e9
        // reads row 6 with 60 km/h. The first statistic is the number of rows in view, 2 to 6,
        // which is 5.
        QCOMPARE(model.valuesAt(-1).value(1).toMap().value("value").toString(), QStringLiteral("20.00 km/h"));
        QCOMPARE(model.valuesAt(1e9).value(1).toMap().value("value").toString(), QStringLiteral("60.00 km/h"));
        QCOMPARE(model.statRows().first().toMap().value("value").toString(), QStringLiteral("5"));
        QVERIFY(!model.hasPosition());
        double xy[2];
        QVERIFY(!model.positionAt(3, xy));
    }

    void listsAndSeries()
    {
        QTemporaryDir dir;
        QSettings().setValue("path_rt_log", dir.path());
        // The upper-case extension must still count as a log, while notes.txt is left out of the
        // list.
        const QString log = writeFile(dir, QStringLiteral("a.CSV"), oneHertzLog(3));
        writeFile(dir, QStringLiteral("notes.txt"), "x");
        QTemporaryDir other;
        const QString outside = writeFile(other, QStringLiteral("b.csv"), oneHertzLog(3));

        LogAnalysisModel model;
        QCOMPARE(model.localLogDir(), dir.path());
        const QVariantList local = model.localLogs();
        QCOMPARE(local.size(), 1);
        QCOMPARE(local.first().toMap().value("name").toString(), QStringLiteral("a.CSV"));
        // Deleting is limited to logs inside the log folder. A real log elsewhere and a file of
        // another kind within the folder are both turned down.
        QVERIFY(!model.deleteLocalLog(outside));
        QCOMPARE(model.error(), QStringLiteral("Not a log in %1").arg(dir.path()));
        QVERIFY(!model.deleteLocalLog(dir.filePath("notes.txt")));
        QVERIFY(QFile::exists(outside));

        // Opening the first log again moves it to the front instead of adding a second entry, so
        // three opens leave two entries.
        QVERIFY(model.openFile(log));
        QVERIFY(model.openFile(outside));
        QVERIFY(model.openFile(log));
        QVariantList recent = model.recentLogs();
        QCOMPARE(recent.size(), 2);
        QCOMPARE(recent.first().toMap().value("path").toString(), log);
        // Deleting the file also takes it off the recent list, which leaves the log outside the
        // folder.
        QVERIFY(model.deleteLocalLog(log));
        QCOMPARE(model.recentLogs().size(), 1);
        model.clearRecentLogs();
        QVERIFY(model.recentLogs().isEmpty());

        QCOMPARE(model.fields().size(), 2);
        QCOMPARE(model.series().size(), 1); // the time column is no series
        QCOMPARE(model.panels().size(), 1);
        QSignalSpy changed(&model, &LogAnalysisModel::seriesChanged);
        // Hiding the one series leaves its panel with nothing, so the panel goes too. The choice
        // is stored under the field's key, and the reset brings the panel back; each of the two
        // calls signals once.
        model.setSeriesShown(QStringLiteral("kmh_kelb"), false);
        QVERIFY(model.panels().isEmpty());
        QCOMPARE(QSettings().value("loganalysis_mobile/series").toMap().value("kmh_kelb"), QVariant(false));
        model.resetSeries();
        QCOMPARE(model.panels().size(), 1);
        QCOMPARE(changed.size(), 2);
    }

    void savingFiles()
    {
        QTemporaryDir dir;
        LogAnalysisModel model;
        QVERIFY(!model.saveCsv(dir.filePath("none")));
        QCOMPARE(model.error(), QStringLiteral("No log to save"));
        QVERIFY(model.openData(QStringLiteral("log"), oneHertzLog(10)));

        // The missing extension is added, giving out.csv, and the saved file goes to the front of
        // the recent list. An extension in capitals, as in SHOWN.CSV below, is recognised and kept
        // as it is.
        QVERIFY(model.saveCsv(dir.filePath("out")));
        const QString out = dir.filePath("out.csv");
        QCOMPARE(QSettings().value("loganalysis_mobile/recent").toStringList().value(0), out);
        QVERIFY(model.saveShownCsv(dir.filePath("SHOWN.CSV")));
        QVERIFY(QFile::exists(dir.filePath("SHOWN.CSV")));
        LogAnalysisModel back;
        QVERIFY(back.openFile(out));
        QCOMPARE(back.logData().rows, model.logData().rows);

        // A write that cannot finish leaves the file there whole.
        QFile keep(out);
        QVERIFY(keep.open(QIODevice::ReadOnly));
        const QByteArray before = keep.readAll();
        keep.close();
        {
            // The braces end the limit's life before the saves that follow, which need more than
            // 16 bytes. The log is larger than that, so this save has to fail partway.
            FileSizeLimit limit(16);
            QVERIFY(!model.saveCsv(out));
        }
        QCOMPARE(model.error(), QStringLiteral("Could not write %1").arg(out));
        // Opened anew by name, so the check sees whatever file stands at that path now, even if
        // the save had put another in its place.
        QVERIFY(keep.open(QIODevice::ReadOnly));
        QCOMPARE(keep.readAll(), before);
        QVERIFY(!model.saveCsv(dir.filePath("missing/folder/x.csv")));
        QVERIFY(!QFile::exists(dir.filePath("missing/folder/x.csv")));

        QImage image(300, 150, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The extension picks the format, again in either case: a PDF here, and a PNG with .png
        // added when the name has no extension.
        QVERIFY(model.saveImage(QVariant::fromValue(image), dir.filePath("x.PDF")));
        QFile pdf(dir.filePath("x.PDF"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray pdfBytes = pdf.readAll();
        QVERIFY(pdfBytes.startsWith("%PDF"));
        // The character after Page is part of the search so that the /Type /Pages entry of the
        // page tree is not counted as a page.
        QCOMPARE(pdfBytes.count("/Type /Page\n") + pdfBytes.count("/Type /Page "), 1);
        // The page is sized to the image at 150 pixels an inch: 300 pixels are 2 inches or 144
        // points, and 150 pixels are 1 inch or 72 points.
        QVERIFY2(pdfBytes.contains("/MediaBox [0 0 144.000000 72.000000]"),
                 pdfBytes.mid(pdfBytes.indexOf("MediaBox"), 40).constData());
        QVERIFY(model.saveImage(QVariant::fromValue(image), dir.filePath("shot")));
        QCOMPARE(QImage(dir.filePath("shot.png")).size(), image.size());
        QVERIFY(!model.saveImage(QVariant(), dir.filePath("none.png")));
        QCOMPARE(model.error(), QStringLiteral("No image to save"));

        QVERIFY(!model.saveDeviceFile(QStringLiteral("/log.csv"), dir.filePath("copy.csv")));
        QCOMPARE(model.error(), QStringLiteral("Not connected"));
        KelbInterface kelb;
        // A session that is set but has no open connection must be refused just like no session at
        // all, without creating the target file.
        model.setKelb(&kelb, hooksOf(&kelb));
        QVERIFY(!model.saveDeviceFile(QStringLiteral("/log.csv"), dir.filePath("copy.csv")));
        QCOMPARE(model.error(), QStringLiteral("Not connected"));
        QVERIFY(!QFile::exists(dir.filePath("copy.csv")));
    }

    // A log on the simulated controller's card comes over byte for byte; a
    // file the card does not have leaves nothing behind.
    void deviceFileFromTheSimulator()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        KelbInterface kelb;
        kelb.setSkipTestNotice(true);
        kelb.connectTcp(QStringLiteral("127.0.0.1"), peer.tcpPort());
        // The connection comes up through the event loop, so the test waits for it, up to 5 s,
        // before sending any file command.
        QTRY_VERIFY_WITH_TIMEOUT(kelb.isPortConnected(), 5000);

        QByteArray bytes;
        // The 3000 lines run through all 256 byte values, among them zero and the line break, so a
        // copy that treated the data as text or stopped at a zero would differ. The digits and the
        // 3 other bytes a line come to 19890 bytes.
        for (int i = 0; i < 3000; ++i) {
            bytes += QByteArray::number(i) + ';' + QByteArray(1, char(i % 256)) + '\n';
        }
        QVERIFY(kelb.commands()->fileBlockMkdir(QStringLiteral("/logs")));
        QVERIFY(kelb.commands()->fileBlockWrite(QStringLiteral("/logs/ride.csv"), bytes));

        QTemporaryDir dir;
        LogAnalysisModel model;
        model.setKelb(&kelb, hooksOf(&kelb));
        QVERIFY2(model.saveDeviceFile(QStringLiteral("/logs/ride.csv"), dir.filePath("copy.csv")),
                 qPrintable(model.error()));
        QFile copy(dir.filePath("copy.csv"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), bytes);

        QVERIFY(!model.saveDeviceFile(QStringLiteral("/logs/none.csv"), dir.filePath("none.csv")));
        QCOMPARE(model.error(), QStringLiteral("Could not read /logs/none.csv"));
        QVERIFY(!QFile::exists(dir.filePath("none.csv")));
    }

    void streamAndBoardSignals()
    {
        KelbInterface kelb;
        LogAnalysisModel model;
        QSignalSpy kelbChanged(&model, &LogAnalysisModel::kelbChanged);
        model.setKelb(&kelb, hooksOf(&kelb));
        // Setting the same session again must not signal, hence one change from two calls.
        model.setKelb(&kelb, hooksOf(&kelb));
        QCOMPARE(kelbChanged.size(), 1);
        // The test emits the board's signals itself on this object, so the model's handling is
        // checked without a connection.
        Commands *c = kelb.commands();

        for (int i = 0; i < 5; ++i) {
            LOG_HEADER h;
            h.key = QStringLiteral("f%1").arg(i);
            emit c->logConfigField(i, h);
        }
        // The fields are described before the start, and their number, 5, matches the first
        // argument. The second is the row rate.
        emit c->logStart(5, 10, true, false, false);
        QVERIFY(model.streaming());
        emit c->logSamples(0, {1, 2, 3, 4, 5});
        // Samples are sent once but two rows are awaited: the rows come from a timer running at
        // the stream's rate, which repeats the latest values.
        QVERIFY(SignalWait::waitFor(&model, &LogAnalysisModel::streamChanged, 5000,
                                    [&] { return model.streamRows() >= 2; }));
        emit c->logStop();
        QVERIFY(!model.streaming());
        QVERIFY(model.openStream());
        QCOMPARE(model.logData().fields.at(0).key, QStringLiteral("t_day"));
        // The first column is the time the model added, so the five streamed values start at index
        // 1.
        QCOMPARE(model.logData().rows.first().mid(1, 5), (QList<double>{1, 2, 3, 4, 5}));

        // A description after the start: rows and fields may not match.
        emit c->logConfigField(0, LOG_HEADER());
        QVERIFY(!model.openStream());
        QCOMPARE(model.error(), QStringLiteral("The device has streamed nothing yet"));

        // Rates that cannot make a sane timer start none.
        for (double rate : {0.0, std::nan(""), std::numeric_limits<double>::infinity(), 0.001}) {
            // As rows a second, 0.001 would mean a row every 1000 s, while 0, NaN and infinity
            // give no usable interval. The stream still counts as running; it just gets no rows.
            emit c->logStart(2, rate, false, false, false);
            QVERIFY(model.streaming());
            // A while for a row that must not come.
            QTest::qWait(20);
            QCOMPARE(model.streamRows(), 0);
            emit c->logStop();
        }

        // 1572864 - 524288 leaves 1048576 bytes; at 1024 bytes a second that takes 1024 s, or 17
        // min 4 s. The percentage is passed on as given. With a speed of 0, as in the next report,
        // the remaining time reads zero instead of coming from a division by zero.
        emit c->fileProgress(524288, 1572864, 33.3, 1024);
        QCOMPARE(model.transferText(), QStringLiteral("1.00 KB/s, 00:17:04"));
        QCOMPARE(model.transferPercent(), 33.3);
        emit c->fileProgress(1, 2, 50, 0);
        QCOMPARE(model.transferText(), QStringLiteral("0.00 KB/s, 00:00:00"));

        // Live fixes: far from the reference the filter drops them; without the
        // filter the first far one moves the reference, and a repeat is ignored.
        GNSS_DATA fix;
        fix.lat = 10;
        fix.lon = 20;
        fix.hdop = 1;
        fix.ms_today = 900;
        emit c->gnssRx(fix, 0xFFFF);
        QCOMPARE(model.livePoints(), 0);
        model.setFilterOutliers(false);
        // The fixes that are meant to count get a new time, 1000 and later 1100; sending one again
        // unchanged adds no point.
        fix.ms_today = 1000;
        emit c->gnssRx(fix, 0xFFFF);
        QCOMPARE(model.livePoints(), 1);
        QCOMPARE(model.liveTrack().first(), QPointF(0, 0));
        emit c->gnssRx(fix, 0xFFFF);
        QCOMPARE(model.livePoints(), 1);
        // Builds a fix 30 m east and 40 m north of the first, which is now the reference, so the
        // new track point must have x = 30 to within a centimetre.
        const double ref[3] = {10, 20, 0};
        const double enu[3] = {30, 40, 0};
        double llh[3];
        Geodetic::enuToLlh(ref, enu, llh);
        fix.lat = llh[0];
        fix.lon = llh[1];
        fix.ms_today = 1100;
        emit c->gnssRx(fix, 0xFFFF);
        QCOMPARE(model.livePoints(), 2);
        QVERIFY(std::abs(model.liveTrack().last().x() - 30) < 0.01);

        // Once the session is taken away its signals must no longer reach the model: the report of
        // 0 percent is ignored and the 50 from the earlier report stays.
        model.setKelb(nullptr);
        emit c->fileProgress(0, 10, 0, 1024);
        QCOMPARE(model.transferPercent(), 50.0);
    }
};

// The test class has Q_OBJECT inside a .cpp file, so its moc output is included here, after the
// class definition it needs.
QTEST_MAIN(TstLogAnalysisModel)
#include "tst_loganalysismodel.moc"
