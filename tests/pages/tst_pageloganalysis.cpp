#include "boardsession.h"
#include "cardname.h"
#include "commands.h"
#include "deferredplot.h"
#include "hostilelogfiles.h"
#include "kbytearray.h"
#include "locpoint.h"
#include "logfilereader.h"
#include "logholdlimit.h"
#include "mapwidget.h"
#include "osmclient.h"
#include "pageloganalysis.h"
#include "pagerig.h"
#include "plotstyle.h"
#include "rtlogformat.h"
#include "scriptedaskuser.h"
#include "settle.h"
#include "superslider.h"
#include "testsession.h"
#include "themecolors.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <limits>
#include <tuple>

#if defined(__SANITIZE_ADDRESS__)
// The address checker's runtime counts what its allocator has handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The bytes the process's allocator has handed out and not had back.
qint64 logPageHeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    // The address checker's allocator stands in for the C library's.
    return qint64(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks) + qint64(m.hblkhd);
#else
    return 0;
#endif
}

// A ride of 20 rows a second apart around Gothenburg, with speed, current,
// attitude and fixes, in the engine's own CSV form.
QByteArray logPageTrip(int rows = 20)
{
    QByteArray text = "t_day:Time:s:2:0:1;speed:Speed:km/h:1;current:Current:A:2;gnss_lat:Lat:deg:7;"
                      "gnss_lon:Lon:deg:7;gnss_h_acc:hAcc:m:1;roll:Roll:rad:3;pitch:Pitch:rad:3;yaw:Yaw:rad:3\n";
    for (int i = 0; i < rows; ++i) {
        text += QByteArray::number(36000 + i) + ';' + QByteArray::number(10 + i) + ';' + QByteArray::number(2.5 * i)
            + ';' + QByteArray::number(57.71495867 + i * 0.0001, 'f', 8) + ';'
            + QByteArray::number(12.89134921 + i * 0.0001, 'f', 8) + ";1.0;0.1;0.2;0.3\n";
    }
    return text;
}

QString logPageWrite(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(content);
    }
    return path;
}

QByteArray logPageListReply(const QList<FILE_LIST_ENTRY> &entries)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_LIST);
    vb.appendUint8(0);
    for (const FILE_LIST_ENTRY &e : entries) {
        vb.appendUint8(e.isDir ? 1 : 0);
        vb.appendInt32(e.size);
        vb.appendString(e.name);
    }
    return vb;
}

QByteArray logPageReadReply(qint32 offset, const QByteArray &content)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_READ);
    vb.appendInt32(offset);
    vb.appendInt32(qint32(content.size()));
    vb.append(content.mid(offset, 300));
    return vb;
}

FILE_LIST_ENTRY logPageEntry(const QString &name, bool dir, int size)
{
    FILE_LIST_ENTRY e;
    e.name = name;
    e.isDir = dir;
    e.size = size;
    return e;
}

QByteArray logPageGnssReply(double lat, double lon, int msToday)
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_GNSS);
    vb.appendUint32(0x3F);
    vb.appendScaled64(lat, 1e16);
    vb.appendScaled64(lon, 1e16);
    vb.appendFloat32(20.0);
    vb.appendFloat32(0.0);
    vb.appendFloat32(0.5);
    vb.appendInt32(msToday);
    return vb;
}

QByteArray logPageField(int index, const QString &key, const QString &name, const QString &unit)
{
    KByteArray vb;
    vb.appendUint8(COMM_LOG_CONFIG_FIELD);
    vb.appendInt16(qint16(index));
    vb.appendString(key);
    vb.appendString(name);
    vb.appendString(unit);
    vb.appendInt8(2);
    vb.appendUint8(0);
    vb.appendUint8(0);
    return vb;
}

QByteArray logPageStart(int fields, double rate, bool time)
{
    KByteArray vb;
    vb.appendUint8(COMM_LOG_START);
    vb.appendInt16(qint16(fields));
    vb.appendFloat32(rate);
    vb.appendUint8(time ? 1 : 0);
    vb.appendUint8(0);
    vb.appendUint8(0);
    return vb;
}

// A realtime log as the tool records it: fixes on most lines, one far off, a
// line without a fix, an odd cell, CR LF ends and no break after the last line.
QByteArray logPageRealtime(int rows)
{
    QByteArray text = RtLogFormat::header().toUtf8();
    for (int i = 0; i < rows; ++i) {
        QList<QByteArray> cells;
        for (int c = 0; c < RtLogFormat::columnCount; ++c) {
            cells << QByteArray::number(i * 0.37 + c - 20, 'f', 4);
        }
        cells[0] = QByteArray::number(8 * 3600000 + i * 100);
        cells[20] = QByteArray::number(i % 5);
        cells[47] = i % 7 == 6 ? "-1" : QByteArray::number(8 * 3600000 + i * 100);
        cells[48] = QByteArray::number(57.7 + i * 2e-5, 'f', 8);
        cells[49] = QByteArray::number(12.9 + (i == 9 ? 3.0 : i * 1e-5), 'f', 8);
        cells[50] = QByteArray::number(40 + i % 9, 'f', 3);
        cells[53] = QByteArray::number(0.4 + (i % 13) * 2.0, 'f', 3);
        if (i == 4) {
            cells[33] = "nan";
        }
        text += cells.join(';') + (i % 4 == 1 ? ";\r\n" : ";\n");
    }
    text.chop(1);
    return text;
}

QPalette logPageDarkPalette()
{
    QPalette p;
    const QColor text = ThemeColors::getAppQColor("lightText");
    p.setColor(QPalette::Window, ThemeColors::getAppQColor("normalBackground"));
    p.setColor(QPalette::Base, ThemeColors::getAppQColor("darkBackground"));
    p.setColor(QPalette::AlternateBase, ThemeColors::getAppQColor("normalBackground"));
    p.setColor(QPalette::Button, ThemeColors::getAppQColor("lightBackground"));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(role, text);
    }
    return p;
}

} // namespace

// The log analysis page offscreen: its form and tile source, the tables and
// graphs of a loaded log, the board's card, a streamed log and live fixes on
// the simulated controller, and the exports; dialogs are answered by script.
class TstPageLogAnalysis : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<QTemporaryDir> mWork;

    template <typename T> static T *child(QWidget &page, const char *name)
    {
        return page.findChild<T *>(QLatin1String(name));
    }
    static QTableWidget *table(QWidget &page, const char *name) { return child<QTableWidget>(page, name); }
    static int fieldRow(QWidget &page, const QString &name)
    {
        QTableWidget *t = table(page, "dataTable");
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->item(r, 0) && t->item(r, 0)->text() == name) {
                return r;
            }
        }
        return -1;
    }
    // The field's plot button as a person reaches it: the field table in
    // front and the row scrolled into view.
    static QToolButton *plotButton(QWidget &page, const QString &name)
    {
        QTableWidget *t = table(page, "dataTable");
        for (QWidget *w = t; w && w != &page; w = w->parentWidget()) {
            if (auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget())) {
                stack->setCurrentWidget(w);
            }
        }
        const int row = fieldRow(page, name);
        if (row >= 0) {
            t->scrollToItem(t->item(row, 0));
        }
        QCoreApplication::processEvents();
        return qobject_cast<QToolButton *>(t->cellWidget(row, 5));
    }
    static void showAt(QWidget &page)
    {
        page.resize(1280, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        mWork = std::make_unique<QTemporaryDir>();
        // Tiles only ever from a closed port on this machine.
        qputenv("KT_TILE_URL", "http://127.0.0.1:9/{z}/{x}/{y}.png");
    }

    // The tile source: OpenStreetMap at first, a custom URL only when it has
    // all three places, each in a cache folder of its own; no tile is asked
    // before the map has something to show.
    void tileSource_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("folder");
        QTest::newRow("no {y}") << "https://t.example/{z}/{x}/y.png" << false << "";
        QTest::newRow("capital Z") << "https://t.example/{Z}/{x}/{y}.png" << false << "";
        QTest::newRow("cancelled") << "" << true << "";
        QTest::newRow("valid") << "  https://tiles.example/{z}/{x}/{y}.png?key=k " << false
                               << "osm_tiles/custom/70220b70be72f155";
    }

    void tileSource()
    {
        QFETCH(QString, entered);
        QFETCH(bool, cancel);
        QFETCH(QString, folder);
        ScriptedAskUser ask;
        ask.text = cancel ? QString() : entered;
        PageLogAnalysis page;
        auto *osm = child<QRadioButton>(page, "tilesOsmButton");
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(osm->isChecked());
        // "OSM" here is the template KT_TILE_URL names: its tiles are kept
        // apart from OpenStreetMap's own.
        const QString fromEnvironment = data + "/osm_tiles/custom/4b480804300ad2a2";
        QCOMPARE(page.map()->osmClient()->cacheDir(), fromEnvironment);
        QVERIFY(!page.map()->tilesEnabled());

        child<QRadioButton>(page, "tilesCustomButton")->click();
        QCOMPARE(ask.asked.first().title, QString("Custom map tiles"));
        if (folder.isEmpty()) {
            QVERIFY(osm->isChecked());
            QCOMPARE(page.map()->osmClient()->cacheDir(), fromEnvironment);
            QCOMPARE(ask.asked.size(), cancel ? 1 : 2);
            if (!cancel) {
                QCOMPARE(ask.asked.last().text, QString("The URL needs {z}, {x} and {y} in it."));
            }
            QVERIFY(!QSettings().contains("pageloganalysis/customTileUrl"));
        } else {
            QCOMPARE(ask.asked.size(), 1);
            QCOMPARE(page.map()->osmClient()->cacheDir(), data + "/" + folder);
            QCOMPARE(page.map()->osmClient()->tileServerUrl(), entered.trimmed());
            QCOMPARE(QSettings().value("pageloganalysis/customTileUrl").toString(), entered.trimmed());
        }
    }

    // A file that holds no log, or a series name that no field has, is an
    // error that says why (the field list with it), not an empty plot.
    void openLogFileRefuses_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("series");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << QStringList() << "Could not open %1: the file is empty";
        QTest::newRow("no rows") << QByteArray("not a log\n") << QStringList()
                                 << "Could not open %1: it holds no log rows";
        QTest::newRow("prefix only") << logPageTrip() << QStringList{"Speed", "Curr"}
                                     << "No field named Curr in log.csv; fields: ";
        QTest::newRow("all named") << logPageTrip() << QStringList{"Speed", "Current"} << QString();
    }

    void openLogFileRefuses()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, series);
        QFETCH(QString, error);
        PageLogAnalysis page;
        const QString path = logPageWrite(*mWork, "log.csv", content);
        QString said;
        QCOMPARE(page.openLogFile(path, series, &said), error.isEmpty());
        if (error.startsWith("No field")) {
            QVERIFY2(said.startsWith(error), qPrintable(said));
            QVERIFY2(said.contains("Speed, Current"), qPrintable(said));
        } else {
            QCOMPARE(said, error.arg(path));
        }
        QVERIFY(!page.openLogFile(mWork->filePath("missing.csv"), {}, &said));
        QVERIFY(said.startsWith("Could not open"));
    }

    // Files far larger than any log, or lines far longer than any row, are
    // refused or passed over while read, never held: sparse files, so the
    // sizes cost no disk.
    void bigFilesRefusedOrStreamed_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("error");
        const qint64 mb = 1024 * 1024;
        // A log of this format costs several times a realtime log's memory
        // per byte of its text, so it has the lower cap.
        const qint64 csvCap = 320 * mb;
        const QByteArray head = logPageTrip(5);
        const QByteArray tail = "\n" + logPageTrip(7).mid(logPageTrip(0).size());
        const qint64 csvGap = csvCap - head.size() - tail.size();
        const QByteArray rtHead = logPageRealtime(5);
        QTest::newRow("20 GB log") << logPageTrip() << 20480 * mb << QByteArray()
                                   << "Could not open %1: it is 20480.00 MiB, larger than the 320.00 MiB a log "
                                      "opened here may be. Split it into shorter logs (for example at its line breaks "
                                      "with split -l) and open them one at a time.";
        QTest::newRow("log at its cap") << head << csvGap << tail << QString();
        QTest::newRow("log just over its cap")
            << head << csvGap + 1 << tail
            << "Could not open %1: it is 335544321 bytes, larger than the "
               "335544320 bytes (320.00 MiB) a log opened here may be. Split it into shorter logs (for example at its "
               "line breaks with split -l) and open them one at a time.";
        QTest::newRow("20 GB realtime log") << rtHead << 20480 * mb << QByteArray()
                                            << "Could not open %1: it is 20480.00 MiB, larger than the 1024.00 MiB a "
                                               "log opened here may be. Split it into shorter logs (for example at its "
                                               "line breaks with split -l) and open them one at a time.";
        QTest::newRow("realtime just over its cap")
            << rtHead << 1024 * mb + 1 - rtHead.size() << QByteArray()
            << "Could not open %1: it is 1073741825 bytes, larger than the 1073741824 bytes (1024.00 MiB) a log "
               "opened here may be. Split it into shorter logs (for example at its line breaks with split -l) and open "
               "them one at a time.";
        // Whether a header that has not ended by then is a realtime one is
        // not known yet: it takes the lower cap.
        QTest::newRow("no line breaks") << QByteArray() << 300 * mb << QByteArray()
                                        << "Could not open %1: it holds no log rows";
        QTest::newRow("no line breaks over the cap")
            << QByteArray() << csvCap + 1 << QByteArray()
            << "Could not open %1: it is 335544321 bytes, larger than the 335544320 bytes (320.00 MiB) a log "
               "opened here may be. Split it into shorter logs (for example at its line breaks with split -l) and open "
               "them one at a time.";
        QTest::newRow("a header without end") << QByteArray("t_day:Time:s;") << 300 * mb << QByteArray("\n1;2\n")
                                              << "Could not open %1: it holds no log rows";
        QTest::newRow("an endless row") << logPageTrip(5) << 300 * mb
                                        << "\n" + logPageTrip(7).mid(logPageTrip(0).size()) << QString();
        QTest::newRow("an endless realtime row")
            << logPageRealtime(5) + "\n"
            << 300 * mb << "\n" + logPageRealtime(7).mid(logPageRealtime(0).size()) << QString();
    }

    void bigFilesRefusedOrStreamed()
    {
        QFETCH(QByteArray, before);
        QFETCH(qint64, gap);
        QFETCH(QByteArray, after);
        QFETCH(QString, error);
        const QString path = mWork->filePath("big.csv");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(before), before.size());
            QVERIFY(f.resize(before.size() + gap));
            QVERIFY(f.seek(before.size() + gap));
            QCOMPARE(f.write(after), after.size());
        }
        PageLogAnalysis page;
        QString said;
        QCOMPARE(page.openLogFile(path, {}, &said), error.isEmpty());
        QCOMPARE(said, error.isEmpty() ? QString() : error.arg(path));
        if (error.isEmpty()) {
            // Every row but the endless one.
            PageLogAnalysis without;
            QVERIFY(without.openLogFile(logPageWrite(*mWork, "without.csv", before + after), {}));
            QVERIFY(page.log().rows.size() > 10);
            QCOMPARE(page.log().rows, without.log().rows);
        }

        // Chosen from a list, the refusal is told to the user.
        if (error.contains("larger")) {
            QSettings().setValue("path_local_log", mWork->path());
            ScriptedAskUser ask;
            child<QPushButton>(page, "logLocalRefreshButton")->click();
            table(page, "logLocalTable")->selectRow(0);
            child<QPushButton>(page, "logLocalOpenButton")->click();
            QCOMPARE(ask.texts(), QStringList{error.arg(path)});
        }
        QFile::remove(path);
    }

    // A ".csv" link to /dev/zero and a FIFO (whose writer would feed it a
    // log) are refused at once, by the command line's open and by the step
    // every list open goes through.
    void refusesWhatIsNoLogFile()
    {
        const QString zero = mWork->filePath("zero.csv");
        QVERIFY(QFile::link("/dev/zero", zero));
        const QString fifoPath = mWork->filePath("fifo.csv");
        hostilelog::FifoFeeder fifo(fifoPath, logPageTrip());
        QVERIFY(fifo.made());
        for (const QString &path : {zero, fifoPath}) {
            PageLogAnalysis page;
            QString said;
            QVERIFY(!page.openLogFile(path, {}, &said));
            QCOMPARE(said, QString("Could not open %1: not a regular file").arg(path));
            ScriptedAskUser ask;
            QSettings().setValue("pageloganalysis/lastdir", mWork->path());
            child<QPushButton>(page, "logListRefreshButton")->click();
            // Listed or not, it opens no log.
            QTableWidget *files = table(page, "logTable");
            for (int r = 0; r < files->rowCount(); ++r) {
                if (files->item(r, 0)->data(Qt::UserRole).toString() == path) {
                    files->selectRow(r);
                    child<QPushButton>(page, "logListOpenButton")->click();
                    QVERIFY2(ask.texts().contains(said), qPrintable(ask.texts().join(" | ")));
                }
            }
            QVERIFY(page.log().rows.isEmpty());
        }
        QVERIFY(!fifo.fed());
        QFile::remove(zero);
    }

    // Under small caps, a log as large as its cap allows opens when its rows
    // cost at most a few times its size and is refused, with why, when they
    // would cost more. A realtime log is read beside the log shown, which
    // stays; one of the engine's format into the page's own rows, so the page
    // then shows no log. From a list the user is told why.
    void shortRowsAtTheCaps_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("opens");
        using hostilelog::Shape;
        const qint64 rt = 192 * 1024;
        const qint64 csv = 96 * 1024;
        QTest::newRow("minimal realtime rows") << int(Shape::MinimalRealtime) << rt << false;
        QTest::newRow("full realtime rows") << int(Shape::FullRealtime) << rt << true;
        QTest::newRow("';' rows") << int(Shape::Semicolons) << csv << false;
        QTest::newRow("a position a row") << int(Shape::Positions) << csv << false;
        QTest::newRow("long cells") << int(Shape::LongCells) << csv << true;
    }

    void shortRowsAtTheCaps()
    {
        QFETCH(int, shape);
        QFETCH(qint64, bytes);
        QFETCH(bool, opens);
        const hostilelog::Limits caps({192 * 1024, 96 * 1024, 2.5, 0});
        const QByteArray text = hostilelog::shortRowLog(hostilelog::Shape(shape), bytes);
        QVERIFY(text.size() > bytes - 600);
        const QString path = logPageWrite(*mWork, "short.csv", text);
        PageLogAnalysis page;
        const QByteArray before = hostilelog::shortRowLog(hostilelog::Shape::LongCells, 4096);
        QVERIFY(page.openLogFile(logPageWrite(*mWork, "before.csv", before), {}));
        QString said;
        QCOMPARE(page.openLogFile(path, {}, &said), opens);
        if (opens) {
            QVERIFY2(page.log().rows.size() > 100, qPrintable(said));
            return;
        }
        QCOMPARE(said, LogFileReader::overLimitText(path, text.size()));
        if (shape == int(hostilelog::Shape::MinimalRealtime)) {
            QCOMPARE(page.log().rows.size(), before.count('\n') - 1);
            QCOMPARE(child<QLabel>(page, "currentLog")->text(), "Local: " + mWork->filePath("before.csv"));
        } else {
            QVERIFY(page.log().rows.isEmpty());
            QCOMPARE(table(page, "dataTable")->rowCount(), 0);
            QCOMPARE(child<QLabel>(page, "currentLog")->text(), QString("No log opened"));
        }

        QSettings().setValue("path_local_log", mWork->path());
        ScriptedAskUser ask;
        child<QPushButton>(page, "logLocalRefreshButton")->click();
        QTableWidget *local = table(page, "logLocalTable");
        for (int r = 0; r < local->rowCount(); ++r) {
            if (local->item(r, 0)->data(Qt::UserRole).toString() == path) {
                local->selectRow(r);
            }
        }
        child<QPushButton>(page, "logLocalOpenButton")->click();
        QCOMPARE(ask.texts(), QStringList{LogFileReader::overLimitText(path, text.size())});
        QFile::remove(path);
    }

    // What the page keeps for each row beside the engine's (its time and the
    // points of the two series a log opens with) counts against the cap: a
    // log whose rows alone would fit but not with that is refused.
    void pageRowCostCounts()
    {
        // A row of five long numbers is 65 bytes and costs 104 in the
        // engine, 144 with the page's 40: the cap of 2.15 a byte lies
        // between.
        const hostilelog::Limits caps({192 * 1024, 96 * 1024, 2.15, 0});
        const QByteArray text = hostilelog::shortRowLog(hostilelog::Shape::LongCells, 96 * 1024);
        const QString path = logPageWrite(*mWork, "rowcost.csv", text);
        PageLogAnalysis page;
        QString said;
        QVERIFY(!page.openLogFile(path, {}, &said));
        QCOMPARE(said, LogFileReader::overLimitText(path, text.size()));
    }

    // Each plotted series holds a point a row: beyond what the cap leaves,
    // fewer series are plotted and the page says so at once, the log shown.
    void seriesWithinTheCap_data()
    {
        QTest::addColumn<QStringList>("series");
        QTest::addColumn<int>("plotted");
        QTest::newRow("two, counted at opening") << QStringList{"A", "B"} << 2;
        QTest::newRow("three fit") << QStringList{"A", "B", "C"} << 3;
        QTest::newRow("five, three fit") << QStringList{"A", "B", "C", "D", "E"} << 3;
    }

    void seriesWithinTheCap()
    {
        QFETCH(QStringList, series);
        QFETCH(int, plotted);
        // 1,512 rows of 144 bytes and 24 kB for each series beyond two,
        // under a cap of 240 kB: room for one more.
        const hostilelog::Limits caps({192 * 1024, 96 * 1024, 2.5, 0});
        const QByteArray text = hostilelog::shortRowLog(hostilelog::Shape::LongCells, 96 * 1024);
        const QString path = logPageWrite(*mWork, "series.csv", text);
        PageLogAnalysis page;
        QString said;
        QVERIFY2(page.openLogFile(path, series, &said), qPrintable(said));
        QCOMPARE(page.plot()->graphCount(), plotted);
        if (plotted == series.size()) {
            QVERIFY2(said.isEmpty(), qPrintable(said));
            return;
        }
        QVERIFY2(said.startsWith(QString("Plotted %1 of the %2 chosen series").arg(plotted).arg(series.size())),
                 qPrintable(said));

        // From the page's own controls, one series at a time: each that
        // cannot be plotted is told through the one seam.
        ScriptedAskUser ask;
        QVERIFY(page.openLogFile(path, {"A"}, &said));
        QTableWidget *fields = table(page, "dataTable");
        for (int r = 0; r < fields->rowCount(); ++r) {
            if (fields->item(r, 0)->text().size() == 1 && fields->item(r, 0)->text() != "A") {
                fields->item(r, 2)->setCheckState(Qt::Checked);
            }
        }
        QCOMPARE(page.plot()->graphCount(), plotted);
        QCOMPARE(ask.texts().size(), 5 - plotted);
        // The fields left out are unticked again: the tables show only what
        // is plotted ("A", named at opening, is plotted as the row chosen).
        const auto ticked = [&]() {
            QStringList names;
            for (int r = 0; r < fields->rowCount(); ++r) {
                if (fields->item(r, 2) && fields->item(r, 2)->checkState() == Qt::Checked) {
                    names << fields->item(r, 0)->text();
                }
            }
            return names;
        };
        QTRY_COMPARE(ticked(), QStringList({"B", "C"}));
        QCOMPARE(table(page, "selectedDataItems")->rowCount(), 2);
        QCOMPARE(page.plot()->graphCount(), plotted);
        QCOMPARE(ask.texts().size(), 5 - plotted);
        QVERIFY2(
            ask.texts().first().startsWith(QString("Plotted %1 of the %2 chosen series").arg(plotted).arg(plotted + 1)),
            qPrintable(ask.texts().join('\n')));
        QVERIFY2(ask.texts().last().startsWith(QString("Plotted %1 of the 5 chosen series").arg(plotted)),
                 qPrintable(ask.texts().join('\n')));
    }

    // With every series named, what the page really holds for a log (its
    // rows, a span's own list of them, each graph's points, the map's points
    // with their labels and the copy of those in view) stays within the
    // figure its sentence names, counted from the containers themselves on a
    // log with a position on every row, whole and cut to a span.
    void heldWithinTheBound_data()
    {
        QTest::addColumn<int>("spanEnd");
        QTest::newRow("the whole log") << 10000;
        QTest::newRow("a span of it") << 9000;
    }

    void heldWithinTheBound()
    {
        QFETCH(int, spanEnd);
        const hostilelog::Limits caps({192 * 1024, 96 * 1024, 2.5, 0});
        QByteArray text = "gnss_lat:Lat;gnss_lon:Lon";
        QStringList series{"Lat", "Lon"};
        constexpr int kValues = 100;
        for (int c = 0; c < kValues; ++c) {
            text += ";v" + QByteArray::number(c) + ":V" + QByteArray::number(c);
            series << "V" + QString::number(c);
        }
        text += "\n";
        for (int r = 0; text.size() < 90 * 1024; ++r) {
            QByteArray line = QByteArray::number(57.7 + r * 1e-3, 'f', 6) + ";"
                + QByteArray::number(12.89 + (r % 7) * 1e-3, 'f', 6);
            for (int c = 0; c < kValues; ++c) {
                line += ";" + QByteArray::number(10000 + (r * 7 + c * 13) % 90000);
            }
            text += line + "\n";
        }
        const QString path = logPageWrite(*mWork, "held.csv", text);
        PageLogAnalysis page;
        showAt(page);
        QString said;
        QVERIFY2(page.openLogFile(path, series, &said), qPrintable(said));
        if (spanEnd < 10000) {
            const int before = page.plot()->graph(0)->data()->size();
            child<SuperSlider>(page, "spanSlider")->setValue(spanEnd);
            QTRY_VERIFY(page.plot()->graphCount() > 0 && page.plot()->graph(0)->data()->size() < before);
        }
        // The map shows the track, with its copy of the points in view.
        page.map()->repaint();
        QCoreApplication::processEvents();
        QVERIFY(page.plot()->graphCount() > 2);
        QVERIFY2(page.plot()->graphCount() < series.size(),
                 qPrintable(QString("all %1 series plotted: the log is too small").arg(series.size())));
        QVERIFY(!page.map()->visibleInfoPoints().isEmpty());

        const LogAnalysisData &log = page.log();
        qint64 held = 0;
        for (const QList<double> &row : log.rows) {
            held += LogHoldLimit::rowBytes(row.size());
        }
        if (!log.selectedRows.isSharedWith(log.rows)) {
            held += qint64(log.selectedRows.size()) * qint64(sizeof(QList<double>));
        }
        for (int g = 0; g < page.plot()->graphCount(); ++g) {
            held += qint64(page.plot()->graph(g)->data()->size()) * qint64(sizeof(QCPGraphData));
        }
        const auto points = [](const QList<LocPoint> &trace) {
            qint64 bytes = qint64(trace.size()) * qint64(sizeof(LocPoint));
            for (const LocPoint &p : trace) {
                // A label's block as the allocator hands it out.
                bytes += p.getInfo().isEmpty()
                    ? 0
                    : (qint64(sizeof(QArrayData)) + (p.getInfo().size() + 1) * 2 + 8 + 15) / 16 * 16;
            }
            return bytes;
        };
        held += points(page.map()->infoTrace(0))
            + qint64(page.map()->visibleInfoPoints().size()) * qint64(sizeof(LocPoint));

        const qint64 bound = LogFileReader::holdLimit(text.size(), {}).maxBytes;
        QVERIFY2(held <= bound,
                 qPrintable(QString("holds %1 bytes, says at most %2 (%3 graphs, %4 map points)")
                                .arg(held)
                                .arg(bound)
                                .arg(page.plot()->graphCount())
                                .arg(page.map()->infoTrace(0).size())));
        QVERIFY2(said.contains(LogFileReader::mib(bound)), qPrintable(said));
    }

    // A realtime log as another logger writes it (reals of six significant
    // digits, positions of eight decimals, a fix on every row of a track
    // that moves), every series named: what the allocator really hands out
    // for each further row stays within what the bound allows for it. Two
    // sizes, so that what the page holds for any log (its tables, its
    // widgets) falls away and only the rows' share is weighed.
    void otherLoggersLogWithinTheBound()
    {
#ifndef __GLIBC__
        QSKIP("the allocator's own count is glibc's");
#endif
        const hostilelog::Limits caps({qint64(1) << 30, qint64(320) << 20, 2.5, 0});
        const auto otherLog = [](int rows) {
            QByteArray text;
            for (int c = 0; c < 61; ++c) {
                text += "c" + QByteArray::number(c) + ";";
            }
            text += "\n";
            double lat = 57.71495867;
            double lon = 12.89134921;
            for (int r = 0; r < rows; ++r) {
                const QByteArray ms = QByteArray::number(28800000 + r * 100);
                lat += 1.1e-5 * std::cos(r * 1e-3);
                lon += 1.7e-5 * std::sin(r * 1e-3);
                QByteArray line = ms + ";";
                for (int c = 1; c < 47; ++c) {
                    line += QByteArray::number(c * 3.71 + std::sin(r * 0.01 + c) * 9.3, 'g', 6) + ";";
                }
                line += ms + ";" + QByteArray::number(lat, 'f', 8) + ";" + QByteArray::number(lon, 'f', 8) + ";";
                for (int c = 50; c < 60; ++c) {
                    line += QByteArray::number(c == 53 ? 1.2 : std::cos(r * 0.02 + c) * 4.0, 'f', 8) + ";";
                }
                text += line + "0;\n";
            }
            return text;
        };
        const QByteArray small = otherLog(3000);
        const QByteArray large = otherLog(9000);
        QStringList series;
        {
            LogAnalysisData names;
            names.loadRtLogText(QByteArray("0" + QByteArray(21, ';') + "\n"));
            for (const LOG_HEADER &f : std::as_const(names.fields)) {
                series << f.name;
            }
        }
        const auto heldFor = [&](const QByteArray &text, const char *name, int *graphs) -> qint64 {
            const QString path = logPageWrite(*mWork, name, text);
            PageLogAnalysis page;
            showAt(page);
            const qint64 before = logPageHeapInUse();
            QString said;
            if (!page.openLogFile(path, series, &said)) {
                qWarning("%s", qPrintable(said));
                return -1;
            }
            page.map()->repaint();
            QCoreApplication::processEvents();
            *graphs = page.plot()->graphCount();
            return logPageHeapInUse() - before;
        };
        int smallGraphs = 0;
        int largeGraphs = 0;
        const qint64 heldSmall = heldFor(small, "other-small.csv", &smallGraphs);
        const qint64 heldLarge = heldFor(large, "other-large.csv", &largeGraphs);
        QVERIFY(heldSmall > 0 && heldLarge > 0);
        // The cap leaves room for some series, not all: the bound is what
        // decides.
        QVERIFY2(largeGraphs > 2 && largeGraphs < series.size(), qPrintable(QString::number(largeGraphs)));
        const qint64 allowed
            = LogFileReader::holdLimit(large.size(), {}).maxBytes - LogFileReader::holdLimit(small.size(), {}).maxBytes;
        QVERIFY2(heldLarge - heldSmall <= allowed,
                 qPrintable(QString("6,000 rows more held %1 bytes more, the bound allows %2 (%3 and %4 graphs)")
                                .arg(heldLarge - heldSmall)
                                .arg(allowed)
                                .arg(smallGraphs)
                                .arg(largeGraphs)));
    }

    // Handles push each other along; the wheel shares a notch between the
    // ends by the mouse's place, and does nothing on a range ending at 0.
    void sliderAndWheel()
    {
        PageLogAnalysis page;
        showAt(page);
        const QString path = logPageWrite(*mWork, "trip.csv", logPageTrip());
        QVERIFY(page.openLogFile(path, {"Speed"}));
        auto *slider = child<SuperSlider>(page, "spanSlider");
        slider->setValue(5000);
        slider->alt_setValue(6000);
        QCOMPARE(slider->value(), 6000);
        QCOMPARE(slider->alt_value(), 6000);
        slider->setValue(2000);
        QCOMPARE(slider->alt_value(), 2000);

        slider->alt_setValue(0);
        slider->setValue(10000);
        DeferredPlot *plot = page.plot();
        plot->replot();
        const auto wheelAt = [plot](double coord) {
            const QPointF pos(plot->xAxis->coordToPixel(coord), plot->height() / 2.0);
            QWheelEvent wheel(pos, plot->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(plot, &wheel);
        };
        wheelAt(-1e-9);
        QCOMPARE(slider->alt_value(), 0);
        QCOMPARE(slider->value(), 9880);

        plot->xAxis->setRange(-5.0, 0.0);
        plot->replot();
        wheelAt(-2.0);
        QCOMPARE(slider->alt_value(), 0);
        QCOMPARE(slider->value(), 9880);
    }

    // A ride log has dozens of fields: a field row gets its scale box and
    // plot button when it comes into view or is first used, and a row plotted
    // before then shows "-" when it does.
    void fieldRowWidgetsWhenInView()
    {
        PageLogAnalysis page;
        showAt(page);
        const QString ride = logPageWrite(*mWork, "ride.csv", logPageRealtime(30));
        QVERIFY(page.openLogFile(ride, {}));
        // A ride log opened from a file is headed by its file, as any log.
        QCOMPARE(child<QLabel>(page, "currentLog")->text(), "Local: " + ride);
        QTableWidget *fields = table(page, "dataTable");
        QVERIFY(fields->rowCount() > 40);
        const int last = fields->rowCount() - 1;
        QVERIFY(plotButton(page, fields->item(1, 0)->text()));
        QVERIFY(fields->rowAt(fields->viewport()->height() - 1) < last);
        QVERIFY(!fields->cellWidget(last, 5));
        QVERIFY(!fields->cellWidget(last, 4));

        fields->item(last, 2)->setCheckState(Qt::Checked);
        fields->scrollToBottom();
        QCoreApplication::processEvents();
        auto *button = qobject_cast<QToolButton *>(fields->cellWidget(last, 5));
        QVERIFY(button);
        QCOMPARE(button->text(), QString("-"));
        QVERIFY(qobject_cast<QDoubleSpinBox *>(fields->cellWidget(last, 4)));
        button->click();
        QCOMPARE(button->text(), QString("+"));
        QCOMPARE(fields->item(last, 2)->checkState(), Qt::Unchecked);

        // A double click plots a row whose widgets are not made yet, and the
        // series table's remove button takes it off again.
        fields->scrollToTop();
        QCoreApplication::processEvents();
        const int hidden = fields->rowAt(fields->viewport()->height() - 1) + 1;
        QVERIFY(!fields->cellWidget(hidden, 5));
        emit fields->cellDoubleClicked(hidden, 0);
        QCOMPARE(fields->item(hidden, 2)->checkState(), Qt::Checked);
        QCOMPARE(qobject_cast<QToolButton *>(fields->cellWidget(hidden, 5))->text(), QString("-"));
        QTableWidget *series = table(page, "selectedDataItems");
        QCOMPARE(series->rowCount(), 1);
        auto *remove = qobject_cast<QToolButton *>(series->cellWidget(0, 5));
        QVERIFY(remove);
        remove->click();
        QCOMPARE(fields->item(hidden, 2)->checkState(), Qt::Unchecked);
        QCOMPARE(series->rowCount(), 0);
    }

    // "+" plots a field on the left axis and "-" takes it off; a pill moves it
    // to the right; a reload keeps the choice by name; a time field is never
    // plotted and colours repeat after six graphs.
    void fieldsSeriesAndGraphs()
    {
        PageLogAnalysis page;
        showAt(page);
        const QString path = logPageWrite(*mWork, "trip.csv", logPageTrip());
        QVERIFY(page.openLogFile(path, {}));
        QCOMPARE(child<QLabel>(page, "currentLog")->text(), "Local: " + path);
        QTableWidget *fields = table(page, "dataTable");
        QTableWidget *series = table(page, "selectedDataItems");
        QVERIFY(!plotButton(page, "Time"));
        QCOMPARE(fields->item(fieldRow(page, "Time"), 4)->text(), QString("N/A"));

        plotButton(page, "Speed")->click();
        QCOMPARE(page.plot()->graphCount(), 1);
        QCOMPARE(series->rowCount(), 1);
        QCOMPARE(plotButton(page, "Speed")->text(), QString("-"));
        QCOMPARE(fields->item(fieldRow(page, "Speed"), 2)->checkState(), Qt::Checked);

        auto *right = series->cellWidget(0, 4)->findChild<QToolButton *>("axisRightButton");
        auto *left = series->cellWidget(0, 4)->findChild<QToolButton *>("axisLeftButton");
        left->click();
        QVERIFY(left->isChecked());
        QCOMPARE(fields->item(fieldRow(page, "Speed"), 2)->checkState(), Qt::Checked);
        right->click();
        QCOMPARE(fields->item(fieldRow(page, "Speed"), 3)->checkState(), Qt::Checked);
        QCOMPARE(fields->item(fieldRow(page, "Speed"), 2)->checkState(), Qt::Unchecked);
        QVERIFY(page.plot()->yAxis2->visible());
        QCOMPARE(page.plot()->graph(0)->valueAxis(), page.plot()->yAxis2);

        QVERIFY(page.openLogFile(path, {}));
        QCOMPARE(page.plot()->graphCount(), 1);
        QCOMPARE(fields->item(fieldRow(page, "Speed"), 3)->checkState(), Qt::Checked);
        QVERIFY(page.plot()->yAxis2->visible());

        qobject_cast<QToolButton *>(series->cellWidget(0, 5))->click();
        QCOMPARE(page.plot()->graphCount(), 0);
        QCOMPARE(plotButton(page, "Speed")->text(), QString("+"));
        QTRY_COMPARE(series->rowCount(), 0);

        QVERIFY(page.openLogFile(path, {"Time", "Speed"}));
        QCOMPARE(page.plot()->graphCount(), 1);
        QCOMPARE(page.plot()->graph(0)->name(), QString("Speed (km/h * 1)"));
        QCOMPARE(page.plot()->graph(0)->dataCount(), 20);
        QCOMPARE(page.plot()->graph(0)->data()->at(3)->value, 13.0);

        QVERIFY(page.openLogFile(path, {"Speed", "Current", "Lat", "Lon", "hAcc", "Roll", "Pitch"}));
        QCOMPARE(page.plot()->graphCount(), 7);
        const QColor first = ThemeColors::getAppQColor("plot_graph1");
        QCOMPARE(page.plot()->graph(0)->pen().color(), first);
        QCOMPARE(page.plot()->graph(6)->pen().color(), first);
        QCOMPARE(page.plot()->graph(1)->pen().color(), QColor(Qt::magenta));
        QCOMPARE(page.plot()->graph(4)->pen().color(), QColor(Qt::cyan));
    }

    // The board's card on the simulated controller, its listing answered by
    // script: what is listed, how sizes read, opening and saving a file, and
    // a dropped link.
    void boardStorage()
    {
        const QByteArray trip = logPageTrip();
        int readsLeft = 1000;
        PageRig rig;
        rig.peer.setRequestHook([&](const QByteArray &payload, QList<QByteArray> &replies) {
            const int id = payload.isEmpty() ? -1 : quint8(payload.at(0));
            if (id == COMM_FILE_LIST) {
                replies << logPageListReply({logPageEntry("logs", true, 12), logPageEntry("TRIP.CSV", false, 3145728),
                                             logPageEntry("notes.txt", false, 10), logPageEntry("..", true, 1),
                                             logPageEntry("../up.csv", false, 5), logPageEntry("", false, 5),
                                             logPageEntry("a\\b.csv", false, 5)});
                return true;
            }
            if (id == COMM_FILE_READ) {
                KByteArray vb(payload.mid(1));
                vb.popFrontString();
                const qint32 offset = vb.popFrontInt32();
                replies << logPageReadReply(offset, readsLeft-- > 0 ? trip : QByteArray());
                return true;
            }
            return false;
        });
        QVERIFY(rig.start());
        ScriptedAskUser ask;
        PageLogAnalysis page;
        page.setKelb(rig.kelb.get());
        showAt(page);
        QTableWidget *card = table(page, "kelbLogTable");
        child<QPushButton>(page, "kelbLogListRefreshButton")->click();
        QCOMPARE(card->rowCount(), 2);
        QCOMPARE(card->item(0, 0)->text(), QString("logs"));
        QCOMPARE(card->item(0, 1)->text(), QString("Dir, 12 files"));
        QCOMPARE(card->item(1, 0)->text(), QString("TRIP.CSV"));
        QCOMPARE(card->item(1, 1)->text(), QString("3.00 MiB"));

        card->selectRow(1);
        child<QPushButton>(page, "kelbLogListOpenButton")->click();
        QCOMPARE(child<QLabel>(page, "currentLog")->text(), QString("Device: TRIP.CSV"));
        QCOMPARE(page.log().rows.size(), 20);

        // A whole read replaces the file; an empty (failed) one leaves the old
        // file as it was and nothing beside it.
        const QString dest = mWork->filePath("saved.csv");
        ask.path = dest;
        child<QPushButton>(page, "kelbSaveAsButton")->click();
        QFile saved(dest);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), trip);
        saved.close();
        readsLeft = 0;
        QVERIFY(saved.open(QIODevice::WriteOnly));
        saved.write("old");
        saved.close();
        child<QPushButton>(page, "kelbSaveAsButton")->click();
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("old"));
        QCOMPARE(QDir(mWork->path()).entryList(QDir::Files), QStringList({"saved.csv"}));

        rig.kelb->disconnectPort();
        QTRY_COMPARE_WITH_TIMEOUT(card->rowCount(), 0, 1000);
        QVERIFY(page.deviceDir().isEmpty());
    }

    // A realtime log shows the same from every source: a local file (read in
    // pieces), the local log list, the board's card and the connection's
    // samples; a log without samples leaves the page as it was.
    void realtimeLogFromEverySource()
    {
        const QByteArray text = logPageRealtime(60);
        const QList<LOG_DATA> samples = RtLogFormat::parse(text);
        QCOMPARE(samples.size(), 60);
        PageRig rig;
        rig.peer.setRequestHook([&](const QByteArray &payload, QList<QByteArray> &replies) {
            const int id = payload.isEmpty() ? -1 : quint8(payload.at(0));
            if (id == COMM_FILE_LIST) {
                replies << logPageListReply({logPageEntry("RIDE.CSV", false, int(text.size()))});
                return true;
            }
            if (id == COMM_FILE_READ) {
                KByteArray vb(payload.mid(1));
                vb.popFrontString();
                replies << logPageReadReply(vb.popFrontInt32(), text);
                return true;
            }
            return false;
        });
        QVERIFY(rig.start());
        QStringList status;
        connect(rig.kelb.get(), &BoardSession::statusMessage, this, [&](const QString &m, bool) { status << m; });
        PageLogAnalysis page;
        page.setKelb(rig.kelb.get());
        page.setRealtimeLog([&samples]() { return samples; });
        showAt(page);

        // The same rows, whatever the source; the heading names the source.
        const auto heading = [&page]() { return child<QLabel>(page, "currentLog")->text(); };
        const auto shown = [&page]() {
            QStringList out;
            for (const char *name : {"dataTable", "statTable"}) {
                QTableWidget *t = table(page, name);
                for (int r = 0; r < t->rowCount(); ++r) {
                    for (int c = 0; c < 2; ++c) {
                        out << (t->item(r, c) ? t->item(r, c)->text() : QString());
                    }
                }
            }
            out << QString::number(page.map()->infoTrace(0).size());
            for (int g = 0; g < page.plot()->graphCount(); ++g) {
                for (auto it = page.plot()->graph(g)->data()->begin(); it != page.plot()->graph(g)->data()->end();
                     ++it) {
                    out << QString::number(it->key, 'g', 17) + ' ' + QString::number(it->value, 'g', 17);
                }
            }
            return out;
        };
        const QStringList series{"Speed KELB", "Input Voltage", "Trip GNSS"};
        const auto plotSeries = [&]() {
            for (const QString &name : series) {
                if (plotButton(page, name)->text() == "+") {
                    plotButton(page, name)->click();
                }
            }
        };

        child<QPushButton>(page, "openCurrentButton")->click();
        plotSeries();
        const QStringList reference = shown();
        const QList<QList<double>> referenceRows = page.log().rows;
        QCOMPARE(referenceRows.size(), 60);
        QCOMPARE(page.plot()->graphCount(), 3);
        QVERIFY(page.map()->infoTrace(0).size() > 10);

        const QString folder = mWork->filePath("local");
        QVERIFY(QDir().mkpath(folder));
        const QString path = logPageWrite(*mWork, "local/ride.csv", text);
        QCOMPARE(heading(), QString("Realtime"));
        QVERIFY(page.openLogFile(path, series));
        QCOMPARE(page.log().rows, referenceRows);
        QCOMPARE(shown(), reference);
        QCOMPARE(heading(), "Local: " + path);
        QCOMPARE(status.last(), QString("Loaded 60 log entries"));
        // Rows without a readable time are counted, not dropped in silence.
        QVERIFY(page.openLogFile(
            logPageWrite(*mWork, "skips.csv",
                         text + (text.endsWith('\n') ? "" : "\n") + (QByteArray(61, ';') + "\n").repeated(2)),
            {}));
        QCOMPARE(status.last(), QString("Loaded 60 log entries, 2 skipped (no readable time)"));
        QCOMPARE(page.log().rows, referenceRows);

        QSettings().setValue("path_local_log", folder);
        child<QPushButton>(page, "logLocalRefreshButton")->click();
        table(page, "logLocalTable")->selectRow(0);
        child<QPushButton>(page, "logLocalOpenButton")->click();
        QCOMPARE(page.log().rows, referenceRows);
        QCOMPARE(shown(), reference);
        QVERIFY2(heading().endsWith("ride.csv"), qPrintable(heading()));

        child<QPushButton>(page, "kelbLogListRefreshButton")->click();
        table(page, "kelbLogTable")->selectRow(0);
        child<QPushButton>(page, "kelbLogListOpenButton")->click();
        QCOMPARE(page.log().rows, referenceRows);
        QCOMPARE(shown(), reference);
        QVERIFY2(heading() != QString("Realtime"), qPrintable(heading()));

        QStringList dialogs;
        connect(rig.kelb.get(), &BoardSession::messageDialog, this,
                [&](const QString &title, const QString &m, bool, bool) { dialogs << title + ": " + m; });
        QString why;
        QVERIFY(!page.openLogFile(logPageWrite(*mWork, "empty.csv", RtLogFormat::header().toUtf8()), {}, &why));
        QVERIFY2(why.endsWith(QLatin1String("it holds no log rows")), qPrintable(why));
        QCOMPARE(dialogs, QStringList({"Load Log: No data"}));
        QCOMPARE(status.last(), QString("Loaded 0 log entries"));
        QCOMPARE(page.log().rows, referenceRows);
        QCOMPARE(table(page, "dataTable")->rowCount(), int(page.log().fields.size()));
        QVERIFY(!page.openLogFile(mWork->filePath("missing.csv"), {}));
    }

    // Names from the card that could leave the chosen folder never name a
    // local file.
    void cardNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("csv") << "TRIP.CSV" << true;
        QTest::newRow("spaces") << "ride 1.csv" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dotdot") << ".." << false;
        QTest::newRow("slash") << "a/b.csv" << false;
        QTest::newRow("up") << "../x.csv" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "..\\x.csv" << false;
        QTest::newRow("nul") << QString::fromUtf8("a\0b.csv", 7) << false;
        QTest::newRow("newline") << "a\nb.csv" << false;
        QTest::newRow("drive") << "C:x.csv" << false;
    }

    void cardNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(CardName::isPlain(name), plain);
        const QString path = CardName::localPath(mWork->path(), name);
        QCOMPARE(path.isEmpty(), !plain);
        if (plain) {
            QCOMPARE(QFileInfo(path).absolutePath(), QDir(mWork->path()).absolutePath());
        }
    }

    void periodsAndTransferTexts()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const QList<QPair<double, int>> periods{{10, 100}, {3, 333}, {5000, 1}, {0.01, 100000}, {0.005, 0},
                                                {0, 0},    {-1, 0},  {nan, 0},  {inf, 0}};
        for (const auto &[rate, period] : periods) {
            QCOMPARE(PageLogAnalysis::streamPeriodMs(rate), period);
        }
        QCOMPARE(PageLogAnalysis::transferText(0, 2048 * 1024, 1024 * 1024), QString("1024.00 KB/s, 00:00:02"));
        QCOMPARE(PageLogAnalysis::transferText(10, 20, 0), QString("0.00 KB/s"));
        QCOMPARE(PageLogAnalysis::transferText(10, 20, nan), QString("0.00 KB/s"));
        QCOMPARE(PageLogAnalysis::transferText(10, 20, -inf), QString("0.00 KB/s"));
    }

    // A streamed log: the fields appear at the first committed row, rows come
    // at the rate while the view follows at most every 100 ms, and at the end
    // a log of 5 rows or more lands in the local log folder.
    void liveStream_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("keySet");
        QTest::newRow("4 rows") << 4 << true;
        QTest::newRow("5 rows") << 5 << true;
        QTest::newRow("5 rows, default folder") << 5 << false;
    }

    void liveStream()
    {
        QFETCH(int, rows);
        QFETCH(bool, keySet);
        PageRig rig;
        rig.peer.setRequestHook([](const QByteArray &payload, QList<QByteArray> &replies) {
            if (payload.size() > 1 && quint8(payload.at(0)) == COMM_SEND_TERMINAL_CMD) {
                if (payload.mid(1).startsWith("start")) {
                    replies << logPageField(0, "v_in", "Voltage", "V") << logPageField(1, "speed", "Speed", "km/h")
                            << logPageField(2, "current", "Current", "A") << logPageStart(3, 10.0, true);
                } else if (payload.mid(1).startsWith("stop")) {
                    replies << QByteArray(1, char(COMM_LOG_STOP));
                }
                return true;
            }
            return false;
        });
        QVERIFY(rig.start());
        const QString folder = keySet ? mWork->filePath("logs") : mWork->filePath("log_local");
        QVERIFY(QDir().mkpath(folder));
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(mWork->path());
        if (keySet) {
            QSettings().setValue("path_local_log", folder);
        }
        PageLogAnalysis page;
        page.setKelb(rig.kelb.get());
        showAt(page);

        rig.kelb->commands()->sendTerminalCmd("start");
        QTRY_VERIFY(page.stream().active);
        QCOMPARE(page.streamTimer()->interval(), 100);
        QTRY_COMPARE(table(page, "dataTable")->rowCount(), 4);
        QCOMPARE(table(page, "dataTable")->item(0, 0)->text(), QString("Time"));
        QVERIFY(!plotButton(page, "Time"));
        page.streamTimer()->stop();
        const int refreshes = page.viewRefreshes();
        while (page.stream().rows.size() < rows) {
            page.streamTick();
        }
        QVERIFY(page.viewRefreshes() - refreshes <= 1);

        rig.kelb->commands()->sendTerminalCmd("stop");
        QTRY_VERIFY(!page.stream().active);
        QCOMPARE(page.log().rows.size(), rows);
        // The table was filled again on every redraw; its rows still get
        // their widgets.
        if (rows > 0) {
            QVERIFY(plotButton(page, "Speed"));
        }
        const QStringList written = QDir(folder).entryList({"log_*.csv"}, QDir::Files);
        QCOMPARE(written.size(), rows >= 5 ? 1 : 0);
        QCOMPARE(table(page, "logLocalTable")->rowCount(), written.size());
        if (!written.isEmpty()) {
            QFile f(QDir(folder).filePath(written.first()));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), page.log().toCsv());
        }
        QDir::setCurrent(oldCwd);
    }

    // Redraws while a stream grows show what a fresh load of the same rows
    // shows: the rows with their derived columns, reference point, track,
    // plotted points and statistics; the rows a redraw took keep their
    // derived columns instead of being rebuilt.
    void streamRedrawsAsFresh_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("keepsRows");
        QTest::newRow("trip worked out") << "plain" << true;
        QTest::newRow("time steps back") << "step back" << true;
        QTest::newRow("trip from the board, all zero") << "board trip" << true;
        QTest::newRow("no time column") << "no time" << true;
        QTest::newRow("a jump the filter drops") << "jump" << true;
        QTest::newRow("a better fix moves the reference") << "better fix" << false;
        QTest::newRow("filter turned off") << "filter off" << false;
        QTest::newRow("fixes repeated") << "repeats" << true;
        QTest::newRow("a far live fix clears the map") << "far live" << true;
    }

    void streamRedrawsAsFresh()
    {
        QFETCH(QString, shape);
        QFETCH(bool, keepsRows);
        auto session = testsession::make();
        Commands *c = session->commands();
        PageLogAnalysis page;
        page.setKelb(session.get());
        showAt(page);
        QList<LOG_HEADER> headers;
        if (shape != "no time") {
            headers << LOG_HEADER("t_day", "Time", "s", 2, false, true, 0.1, 99.99);
        }
        headers << LOG_HEADER("gnss_lat", "Lat", "deg", 7, false, false, 0.1, 99.99)
                << LOG_HEADER("gnss_lon", "Lon", "deg", 7, false, false, 0.1, 99.99)
                << LOG_HEADER("gnss_h_acc", "hAcc", "m", 1, false, false, 0.1, 99.99)
                << LOG_HEADER("speed", "Speed", "km/h", 1, false, false, 0.1, 99.99);
        if (shape == "board trip") {
            headers << LOG_HEADER("trip_gnss", "Trip GNSS", "m", 3, true, false, 0.1, 99.99);
        }
        if (shape == "repeats") {
            headers << LOG_HEADER("t_day_pos", "Time GNSS", "s", 2, false, true, 0.1, 99.99);
        }
        for (int f = 0; f < headers.size(); ++f) {
            emit c->logConfigField(f, headers.at(f));
        }
        emit c->logStart(int(headers.size()), 10.0, false, false, false);
        page.streamTimer()->stop();

        const auto rowAt = [&](int i) {
            QList<double> row;
            if (shape != "no time") {
                row << (shape == "step back" && i == 5 ? 36002.5 : 36000.0 + i);
            }
            const double far = shape == "jump" && i == 6 ? 0.05 : 0.0;
            row << 57.71495867 + i * 1e-4 + far << 12.89134921 + i * 1e-4;
            row << (shape == "better fix" && i >= 7 ? 2.0 - 0.1 * i : 2.0) << 10.0 + i * 0.5;
            if (shape == "board trip") {
                row << 0.0;
            }
            if (shape == "repeats") {
                row << 36000.0 + (i / 2) * 2;
            }
            return row;
        };
        const auto fresh = [&page]() {
            LogAnalysisData log;
            log.fields = page.stream().fields;
            log.rows = page.stream().rows;
            log.indexKnownColumns();
            double llh[3];
            page.map()->getEnuReference(llh);
            log.setReference({llh[0], llh[1], llh[2]});
            log.setFilter(child<QGroupBox>(page, "filterOutlierBox")->isChecked(),
                          child<QDoubleSpinBox>(page, "filterhAccBox")->value(),
                          child<QDoubleSpinBox>(page, "filterdMaxBox")->value());
            log.addDerivedColumns();
            log.updateTrack(0.0, 1.0);
            return log;
        };

        int next = 0;
        for (const int batch : {2, 1, 3, 2, 3, 1}) {
            if (next == 6) {
                // A live fix between two redraws, 12 km off for one shape.
                GNSS_DATA fix;
                fix.lat = 57.71495867 + (shape == "far live" ? 0.11 : 0.0);
                fix.lon = 12.89134921;
                fix.ms_today = next;
                emit c->gnssRx(fix, 0xFFFF);
                QCOMPARE(page.map()->infoTrace(0).isEmpty(), shape == "far live");
                QCOMPARE(page.map()->infoTrace(2).size(), 1);
            }
            const QList<QList<double>> held = page.log().rows;
            const QList<LocPoint> heldTrack = page.map()->infoTrace(0);
            for (int k = 0; k < batch; ++k, ++next) {
                emit c->logSamples(0, rowAt(next));
                page.streamTick();
            }
            QTRY_COMPARE(page.log().rows.size(), page.stream().rows.size());
            if (next == 2) {
                plotButton(page, "Speed")->click();
                QCOMPARE(page.plot()->graphCount(), 1);
            }
            const LogAnalysisData expected = fresh();
            QCOMPARE(page.log().rows, expected.rows);
            QCOMPARE(page.log().fields.size(), expected.fields.size());
            QCOMPARE(page.log().reference(), expected.reference());
            if (keepsRows && !held.isEmpty()) {
                QCOMPARE(page.log().rows.first().constData(), held.first().constData());
            }

            QVERIFY(page.map()->infoTrace(2).isEmpty());
            const QList<LocPoint> track = page.map()->infoTrace(0);
            QCOMPARE(track.size(), expected.track.size());
            if (keepsRows && !heldTrack.isEmpty()) {
                QCOMPARE(track.first().getInfo().constData(), heldTrack.first().getInfo().constData());
            }
            for (qsizetype i = 0; i < track.size(); ++i) {
                QCOMPARE(track.at(i).getX(), expected.track.at(i).x);
                QCOMPARE(track.at(i).getY(), expected.track.at(i).y);
                QCOMPARE(track.at(i).getInfo(), expected.track.at(i).info());
            }

            if (page.plot()->graphCount() == 1) {
                const QList<double> x = expected.elapsedTimes();
                const int speed = fieldRow(page, "Speed");
                // Ordered by time as the plot orders points it is given as they come.
                QList<std::pair<double, double>> points;
                for (qsizetype i = 0; i < x.size(); ++i) {
                    points.append({x.at(i), expected.selectedRows.at(i).at(speed)});
                }
                std::stable_sort(points.begin(), points.end(),
                                 [](const auto &a, const auto &b) { return a.first < b.first; });
                const auto shown = page.plot()->graph(0)->data();
                QCOMPARE(shown->size(), points.size());
                for (int i = 0; i < shown->size(); ++i) {
                    QCOMPARE(shown->at(i)->key, points.at(i).first);
                    QCOMPARE(shown->at(i)->value, points.at(i).second);
                }
            }

            const auto stats = expected.statisticsRows();
            QTableWidget *statTable = table(page, "statTable");
            QCOMPARE(statTable->rowCount(), stats.size());
            for (int r = 0; r < stats.size(); ++r) {
                QCOMPARE(statTable->item(r, 1)->text(), stats.at(r).second);
            }
            if (shape == "filter off" && next == 6) {
                child<QGroupBox>(page, "filterOutlierBox")->setChecked(false);
            }
        }
    }

    // A stream announcing more columns than the engine takes never starts; a
    // rate with no usable period starts no timer.
    void streamLimits()
    {
        auto session = testsession::make();
        PageLogAnalysis page;
        page.setKelb(session.get());
        Commands *c = session->commands();
        emit c->logStart(LogStream::kMaxColumns + 1, 10.0, false, false, false);
        QVERIFY(!page.stream().active);
        QVERIFY(!page.streamTimer()->isActive());
        for (const double rate : {std::numeric_limits<double>::quiet_NaN(), 0.001, -5.0}) {
            emit c->logStart(3, rate, true, false, false);
            QVERIFY(page.stream().active);
            QVERIFY(!page.streamTimer()->isActive());
        }
        emit c->logStart(3, 2000.0, true, false, false);
        QCOMPARE(page.streamTimer()->interval(), 1);
        emit c->logStop();
        QVERIFY(!page.streamTimer()->isActive());
    }

    // Live fixes: one point per fix time, and a fix 12 km away moves the
    // reference onto itself.
    void liveGnss()
    {
        int ms = 1000;
        double lat = 57.71495867;
        PageRig rig;
        rig.peer.setRequestHook([&](const QByteArray &payload, QList<QByteArray> &replies) {
            if (!payload.isEmpty() && quint8(payload.at(0)) == COMM_GET_GNSS) {
                replies << logPageGnssReply(lat, 12.89134921, ms);
                return true;
            }
            return false;
        });
        QVERIFY(rig.start());
        PageLogAnalysis page;
        page.setKelb(rig.kelb.get());
        page.map()->setEnuReference(57.71495867, 12.89134921, 20);
        showAt(page);
        child<QCheckBox>(page, "pollGnssBox")->setChecked(true);
        QTRY_COMPARE_WITH_TIMEOUT(page.map()->infoTrace(2).size(), 1, 20000);
        // Two more fixes of the same time answered and taken in: still one point.
        QSignalSpy fixes(rig.kelb->commands(), &Commands::gnssRx);
        QTRY_VERIFY_WITH_TIMEOUT(fixes.count() >= 2, 20000);
        QCOMPARE(page.map()->infoTrace(2).size(), 1);
        QVERIFY(page.map()->tilesEnabled());

        lat += 12000.0 / 111320.0;
        ms = 2000;
        double llh[3] = {0, 0, 0};
        QTRY_VERIFY((page.map()->getEnuReference(llh), std::abs(llh[0] - lat) < 1e-9));
        QCOMPARE(page.map()->infoTrace(2).size(), 1);
        QVERIFY(std::abs(page.map()->infoTrace(2).first().getX()) < 1e-6);
        QVERIFY(std::abs(page.map()->infoTrace(2).first().getY()) < 1e-6);
    }

    // Exports: the CSV of all rows under the name given with its suffix, the
    // map at the size asked; screenshots in both themes.
    void exportsAndScreenshots()
    {
        ScriptedAskUser ask;
        PageLogAnalysis page;
        child<QRadioButton>(page, "tilesNoneButton")->setChecked(true);
        showAt(page);
        const QString path = logPageWrite(*mWork, "ride.csv", logPageTrip());
        QVERIFY(page.openLogFile(path, {"Speed", "Current"}));
        child<SuperSlider>(page, "spanSlider")->alt_setValue(3000);
        QVERIFY(page.log().selectedRows.size() < 20);

        ask.path = mWork->filePath("trip");
        child<QPushButton>(page, "saveCsvButton")->click();
        QFile csv(mWork->filePath("trip.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll(), page.log().toCsv());
        QCOMPARE(page.log().rows.size(), 20);

        ask.path = mWork->filePath("map");
        child<QPushButton>(page, "saveMapPngButton")->click();
        QCOMPARE(QImage(mWork->filePath("map.png")).size(), QSize(1280, 720));

        // A click on the plot puts the cursor there and shows the values of
        // that moment.
        child<QTabWidget>(page, "tabWidget")->setCurrentIndex(1);
        DeferredPlot *plot = page.plot();
        plot->replot();
        QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier,
                          QPoint(qRound(plot->xAxis->coordToPixel(5.0)), plot->height() / 2));
        QVERIFY(std::abs(page.cursorTime() - 5.0) < 0.2);
        QCOMPARE(table(page, "dataTable")->item(fieldRow(page, "Speed"), 1)->text(), QString("21.0 km/h"));

        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        const QPalette light = QApplication::palette();
        for (const bool dark : {true, false}) {
            // The program's colour table, as the window sets it.
            const QList<std::tuple<const char *, QRgb, QRgb>> colours{
                {"plotBackground", 0x272727, 0xfafafa},  {"normalText", 0xb4b4b4, 0x3c143c},
                {"lightText", 0xd7d7d7, 0x212121},       {"normalBackground", 0x303030, 0xf0f0f0},
                {"lightBackground", 0x484848, 0xe1e1e1}, {"darkBackground", 0x272727, 0xffffff}};
            for (const auto &[name, darkRgb, lightRgb] : colours) {
                ThemeColors::setAppQColor(QLatin1String(name), QColor(dark ? darkRgb : lightRgb));
            }
            ThemeColors::setDarkMode(dark);
            PlotStyle::setPlotColors(plot);
            page.setPalette(dark ? logPageDarkPalette() : light);
            page.plot()->replot();
            // What the palette change queued has run.
            QVERIFY(settle::queuedWorkRan());
            const QImage shot = page.grab().toImage();
            QVERIFY(shot.save(QStringLiteral(FW_ARTIFACT_DIR "/page-loganalysis-%1.png").arg(dark ? "dark" : "light")));
        }
    }
};

QTEST_MAIN(TstPageLogAnalysis)
#include "tst_pageloganalysis.moc"
