#include "commands.h"
#include "deferredplot.h"
#include "definitionsets.h"
#include "experimentsweep.h"
#include "fakeboard.h"
#include "filesizelimit.h"
#include "kbytearray.h"
#include "kelbtestenv.h"
#include "pageexperiments.h"
#include "powermeterlink.h"
#include "scriptedaskuser.h"
#include "testsession.h"
#include "themecolors.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QPixmapCache>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

namespace {

// Realtime values as a board sends them: input current 12.5 A at 48 V, so
// 600 W; temperatures and voltage in tenths, currents in hundredths.
QByteArray pageExpValuesReply()
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_VALUES);
    vb.appendInt16(412);    // temp_mos
    vb.appendInt16(559);    // temp_motor
    vb.appendInt32(2345);   // current_motor
    vb.appendInt32(1250);   // current_in
    vb.appendInt32(0);      // id
    vb.appendInt32(0);      // iq
    vb.appendInt16(456);    // duty 0.456
    vb.appendInt32(-12000); // rpm
    vb.appendInt16(480);    // v_in
    vb.append(QByteArray(6 * 4 + 1, '\0'));
    vb.appendInt32(0);
    vb.appendUint8(0);
    vb.appendInt16(401);
    vb.appendInt16(402);
    vb.appendInt16(403);
    return vb;
}

// The motor commands a board received, as "id:value" (duty x 100000,
// current in mA, ERPM).
QStringList pageExpMotorCommands(const FakeBoard &board)
{
    QStringList out;
    for (const QByteArray &r : board.received()) {
        const int id = quint8(r.at(0));
        if (id == COMM_SET_DUTY_CYCLE || id == COMM_SET_CURRENT || id == COMM_SET_RPM) {
            out.append(QStringLiteral("%1:%2").arg(id).arg(qFromBigEndian<qint32>(r.constData() + 1)));
        }
    }
    return out;
}

bool pageExpWait(const std::function<bool()> &done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    return done();
}

// A pseudo-terminal whose master end plays the meter.
struct PageExpPty
{
    int master = -1;
    int slave = -1;
    QString slaveName;

    bool open()
    {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            return false;
        }
        char name[256] = {};
        termios tio{};
        if (::ttyname_r(slave, name, sizeof(name)) != 0 || ::tcgetattr(slave, &tio) != 0) {
            return false;
        }
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        slaveName = QString::fromLocal8Bit(name);
        return true;
    }
    ~PageExpPty()
    {
        for (int fd : {master, slave}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    bool send(const QByteArray &bytes) const
    {
        return ::write(master, bytes.constData(), bytes.size()) == bytes.size();
    }
};

// The program's theme colours that the page and its plot read, as the
// application sets them at start.
void pageExpThemeColors(bool dark)
{
    ThemeColors::setDarkMode(dark);
    // Icons are cached by their path alone, which both themes share.
    QPixmapCache::clear();
    ThemeColors::setAppQColor("plotBackground", QColor(dark ? 0x272727 : 0xfafafa));
    ThemeColors::setAppQColor("lightText", QColor(dark ? 0xd7d7d7 : 0x212121));
    ThemeColors::setAppQColor("normalText", QColor(dark ? 0xb4b4b4 : 0x3c143c));
    ThemeColors::setAppQColor("normalBackground", QColor(dark ? 0x303030 : 0xf0f0f0));
    ThemeColors::setAppQColor("darkBackground", QColor(dark ? 0x272727 : 0xffffff));
    ThemeColors::setAppQColor("lightBackground", QColor(dark ? 0x484848 : 0xe1e1e1));
}

QPalette pageExpDarkPalette()
{
    QPalette p;
    const QColor text = ThemeColors::getAppQColor("lightText");
    p.setColor(QPalette::Window, ThemeColors::getAppQColor("normalBackground"));
    p.setColor(QPalette::Base, ThemeColors::getAppQColor("darkBackground"));
    p.setColor(QPalette::Button, ThemeColors::getAppQColor("lightBackground"));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(role, text);
    }
    return p;
}

} // namespace

// The experiments page offscreen: its form, the mapping of the form onto the
// sweep against a scripted board on loopback, the meter on a pseudo-terminal,
// and the plot and its files in a temporary folder.
class TstPageExperiments : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mSettings;
    QTemporaryDir mDir;

    template <typename T> static T *child(QWidget &page, const char *name)
    {
        T *w = page.findChild<T *>(QLatin1String(name));
        if (!w) {
            qFatal("no %s", name);
        }
        return w;
    }

    // The names of the graphs drawn, in order.
    static QStringList graphNames(PageExperiments &page)
    {
        QStringList out;
        for (int i = 0; i < page.plot()->graphCount(); ++i) {
            out << page.plot()->graph(i)->name();
        }
        return out;
    }

    static QCPGraph *graphNamed(PageExperiments &page, const QString &name)
    {
        for (int i = 0; i < page.plot()->graphCount(); ++i) {
            if (page.plot()->graph(i)->name() == name) {
                return page.plot()->graph(i);
            }
        }
        return nullptr;
    }

    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = mDir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            return {};
        }
        f.write(content);
        return path;
    }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    bool connectBoard(FakeBoard &board, BoardSession *k)
    {
        const auto fw = DefinitionSets::toolFwVersion();
        board.setReply(COMM_GET_FW_VERSION, kelbtest::fwReply(fw.first, fw.second));
        board.setReply(COMM_GET_VALUES, pageExpValuesReply());
        // Answers settle()'s reading.
        KByteArray ppm;
        ppm.appendUint8(COMM_GET_DECODED_PPM);
        ppm.appendScaled32(0.0, 1000000.0);
        ppm.appendScaled32(1.5, 1000000.0);
        board.setReply(COMM_GET_DECODED_PPM, ppm);
        if (!board.listen()) {
            return false;
        }
        testsession::connectTcp(k, board.port());
        return pageExpWait([&] { return k->fwRx(); });
    }

    // What the page queued went out, reached the board, and the board's
    // answers to it were taken in: a reading that changes nothing here,
    // asked now, is answered after them.
    static bool settle(BoardSession *k)
    {
        QObject context;
        bool turned = false;
        QTimer::singleShot(0, &context, [&turned] { turned = true; });
        if (!pageExpWait([&] { return turned; })) {
            return false;
        }
        QSignalSpy answered(k->commands(), &Commands::decodedPpmReceived);
        k->commands()->getDecodedPpm();
        return answered.wait(20000) || !answered.isEmpty();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        mSettings = kelbtest::freshSettings();
        QVERIFY(mDir.isValid());
        pageExpThemeColors(true);
    }

    void newPage()
    {
        PageExperiments page;
        QCOMPARE(child<QTabWidget>(page, "tabWidget")->currentWidget()->objectName(), QString("tab"));
        QCOMPARE(child<QTabWidget>(page, "tabWidget")->tabText(0), QString("Setup"));
        const QList<std::pair<const char *, double>> defaults{
            {"dutyFromBox", 0},    {"dutyToBox", 0.5},   {"dutyStepBox", 0.02}, {"dutyStepTimeBox", 2},
            {"currentFromBox", 0}, {"currentToBox", 20}, {"currentStepBox", 2}, {"currentStepTimeBox", 2},
            {"rpmFromBox", 0},     {"rpmToBox", 10000},  {"rpmEndBox", 10000},  {"rpmStepBox", 500},
            {"rpmStepTimeBox", 2},
        };
        for (const auto &[name, value] : defaults) {
            QVERIFY2(qFuzzyCompare(child<QDoubleSpinBox>(page, name)->value(), value), name);
        }
        QCOMPARE(child<QDoubleSpinBox>(page, "rpmToBox")->decimals(), 0);
        QCOMPARE(child<QDoubleSpinBox>(page, "rpmToBox")->singleStep(), 100.0);
        QCOMPARE(child<QDoubleSpinBox>(page, "rpmStepBox")->singleStep(), 10.0);
        QCOMPARE(child<QSpinBox>(page, "sampleIntervalBox")->value(), 40);
        QCOMPARE(child<QSpinBox>(page, "sampleIntervalBox")->minimum(), 5);
        QCOMPARE(child<QSpinBox>(page, "sampleIntervalBox")->maximum(), 50000);
        QCOMPARE(page.sweep()->sampleTimer()->interval(), 40);
        QVERIFY(page.sweep()->sampleTimer()->isActive());
        QCOMPARE(child<QSpinBox>(page, "saveWidthBox")->value(), 1280);
        QCOMPARE(child<QSpinBox>(page, "saveHeightBox")->value(), 720);
        QVERIFY(!child<QCheckBox>(page, "keepRPMcheckBox")->isChecked());
        QCOMPARE(child<QProgressBar>(page, "progressBar")->value(), 24);
        QVERIFY(!child<QFrame>(page, "compareButtons")->isEnabled());
        for (QToolButton *b : page.findChildren<QToolButton *>()) {
            if (!b->isCheckable()) {
                continue;
            }
            const bool ind = b->objectName().contains(QLatin1String("TempFetInd"));
            QVERIFY2(b->isChecked() != ind, qPrintable(b->objectName()));
        }
        QCOMPARE(child<QLineEdit>(page, "titleEdit")->text(), QString("Graph Title"));
        QCOMPARE(child<QLabel>(page, "extVoltageLabel")->text(), QString("Voltage:"));
        // The graphs of an empty recording, the individual MOSFETs left out.
        QCOMPARE(graphNames(page),
                 (QStringList{"A Power (W)", "A Current motor (A)", "A Current in (A)", "A Voltage in (V)",
                              "A Temp MOSFET (°C)", "A Temp Motor (°C)", "A Duty cycle (%)", "A ERPM"}));
        QCOMPARE(page.plot()->graph(7)->valueAxis(), page.plot()->yAxis2);
        QCOMPARE(page.plot()->graph(0)->valueAxis(), page.plot()->yAxis);
        QCOMPARE(page.plot()->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignLeft | Qt::AlignTop);
        QVERIFY(page.plot()->legend->visible());
        QCOMPARE(page.plot()->xAxis->label(), QString("Seconds (s)"));
        QVERIFY(page.plot()->yAxis2->visible());
        QCOMPARE(page.plot()->yAxis2->label(), QString("ERPM"));

        // Interval changes reach the timer; zoom follows the two buttons.
        child<QSpinBox>(page, "sampleIntervalBox")->setValue(25);
        QCOMPARE(page.sweep()->sampleTimer()->interval(), 25);
        child<QToolButton>(page, "zoomVButton")->click();
        QCOMPARE(page.plot()->axisRect()->rangeZoom(), Qt::Horizontal);
    }

    void currentSweepOnTheBoard()
    {
        FakeBoard board;
        std::unique_ptr<BoardSession> k = testsession::make();
        QVERIFY(connectBoard(board, k.get()));
        PageExperiments page;
        page.setKelb(k.get());
        page.sweep()->sampleTimer()->stop();
        qint64 now = 1000;
        page.sweep()->setClock([&now] { return now; });

        child<QDoubleSpinBox>(page, "currentFromBox")->setValue(0);
        child<QDoubleSpinBox>(page, "currentToBox")->setValue(5);
        child<QDoubleSpinBox>(page, "currentStepBox")->setValue(2);
        child<QDoubleSpinBox>(page, "currentStepTimeBox")->setValue(1);
        child<QPushButton>(page, "currentRunButton")->click();
        QVERIFY(settle(k.get()));
        QVERIFY(pageExpMotorCommands(board).isEmpty());
        board.clearReceived();

        auto *bar = child<QProgressBar>(page, "progressBar");
        QList<int> bars;
        for (int t : {0, 999, 1000, 2000, 2499, 2500, 2600}) {
            now = 1000 + t;
            page.sweep()->tick();
            bars << bar->value();
            QVERIFY(settle(k.get()));
        }
        QCOMPARE(pageExpMotorCommands(board), (QStringList{"6:0", "6:0", "6:2000", "6:4000", "6:4000", "6:0"}));
        // The bar follows and keeps its last value at the natural end.
        QCOMPARE(bars, (QList<int>{0, 39, 40, 80, 99, 99, 99}));
        QCOMPARE(int(page.sweep()->mode()), 0);

        // Each answered values request made a row, drawn as it came.
        const ExperimentSamples &s = page.samples();
        // The request of the closing tick is answered once the sweep is over.
        QCOMPARE(s.size(), qsizetype(board.receivedCount(COMM_GET_VALUES) - 1));
        QVERIFY(s.size() >= 4);
        QCOMPARE(s.power.first(), 12.5 * 48.0);
        QCOMPARE(s.duty.first(), 45.6);
        QCPGraph *power = graphNamed(page, "A Power (W) x10");
        QVERIFY(power);
        QCOMPARE(power->data()->size(), int(s.size()));
        QCOMPARE(power->data()->at(0)->value, 60.0);
        QCOMPARE(graphNamed(page, "A ERPM")->data()->at(int(s.size()) - 1)->value, -12000.0);
        // What arrived point by point is what a whole rebuild draws.
        QList<double> incremental;
        for (int i = 0; i < page.plot()->graphCount(); ++i) {
            for (auto it = page.plot()->graph(i)->data()->constBegin(); it != page.plot()->graph(i)->data()->constEnd();
                 ++it) {
                incremental << it->key << it->value;
            }
        }
        page.updatePlot(false);
        QList<double> rebuilt;
        for (int i = 0; i < page.plot()->graphCount(); ++i) {
            for (auto it = page.plot()->graph(i)->data()->constBegin(); it != page.plot()->graph(i)->data()->constEnd();
                 ++it) {
                rebuilt << it->key << it->value;
            }
        }
        QCOMPARE(incremental, rebuilt);

        // A box changed mid-sweep applies at the next tick.
        board.clearReceived();
        now = 10000;
        child<QPushButton>(page, "currentRunButton")->click();
        QCOMPARE(page.samples().size(), 0);
        page.sweep()->tick();
        child<QDoubleSpinBox>(page, "currentFromBox")->setValue(1);
        now = 10100;
        page.sweep()->tick();
        QVERIFY(settle(k.get()));
        QCOMPARE(pageExpMotorCommands(board), (QStringList{"6:0", "6:1000"}));

        // Stop sends zero and fills the bar, running or idle, and so does the
        // main window's call by name.
        board.clearReceived();
        child<QPushButton>(page, "stopButton")->click();
        QCOMPARE(bar->value(), 100);
        QCOMPARE(int(page.sweep()->mode()), 0);
        const qsizetype rows = page.samples().size();
        bar->setValue(50);
        QVERIFY(page.metaObject()->indexOfMethod("on_stopButton_clicked()") >= 0);
        QVERIFY(QMetaObject::invokeMethod(&page, "on_stopButton_clicked"));
        QCOMPARE(bar->value(), 100);
        QVERIFY(settle(k.get()));
        QCOMPARE(pageExpMotorCommands(board), (QStringList{"6:0", "6:0"}));
        // Replies while idle add nothing.
        k->commands()->getValues();
        QVERIFY(settle(k.get()));
        QCOMPARE(page.samples().size(), rows);
    }

    void meterOnAPty()
    {
        PageExpPty pty;
        QVERIFY(pty.open());
        FakeBoard board;
        std::unique_ptr<BoardSession> k = testsession::make();
        QVERIFY(connectBoard(board, k.get()));
        PageExperiments page;
        page.setKelb(k.get());
        page.sweep()->sampleTimer()->stop();
        const QString location = pty.slaveName;
        page.setSerialPortLister([location] {
            SerialPortLister::Port p;
            p.portName = QStringLiteral("meter");
            p.systemLocation = location;
            return QList<SerialPortLister::Port>{p};
        });
        auto *ports = child<QComboBox>(page, "victronPortBox");
        QCOMPARE(ports->count(), 1);
        QCOMPARE(ports->currentText(), QString("meter"));
        child<QPushButton>(page, "victronConnectButton")->click();
        QVERIFY(page.meter()->isOpen());

        // Until the meter answers, its zeros stand in for the controller's.
        child<QPushButton>(page, "currentRunButton")->click();
        page.sweep()->tick();
        QTRY_COMPARE(page.samples().size(), 1);
        QCOMPARE(page.samples().voltageIn.first(), 0.0);
        QCOMPARE(page.samples().power.first(), 0.0);

        QVERIFY(pty.send(":78DED00E404EC\n:78FED00"));
        QTRY_COMPARE(child<QLabel>(page, "extVoltageLabel")->text(), QString("Voltage: 12.52 V"));
        QVERIFY(pty.send("CEFF05\n"));
        QTRY_COMPARE(child<QLabel>(page, "extCurrentLabel")->text(), QString("Current: 5 A"));
        page.sweep()->tick();
        QTRY_COMPARE(page.samples().size(), 2);
        QCOMPARE(page.samples().voltageIn.last(), 12.52);
        QCOMPARE(page.samples().currentIn.last(), 5.0);
        QCOMPARE(page.samples().power.last(), 12.52 * 5.0);

        // Disconnected, the controller's own readings come back.
        child<QPushButton>(page, "victronDisconnectButton")->click();
        page.sweep()->tick();
        QTRY_COMPARE(page.samples().size(), 3);
        QCOMPARE(page.samples().voltageIn.last(), 48.0);
        child<QPushButton>(page, "stopButton")->click();
    }

    void csvFiles()
    {
        ScriptedAskUser ask;
        PageExperiments page;
        // Twelve fields, the older nine, ten (skipped), words, and values
        // that are not finite numbers.
        const QString in = write("in.csv",
                                 "0.04;150;1;2;3;4;5;6;7;8;9;10\n"
                                 "1;2;3;4;5;6;7;8;9\n"
                                 "1;2;3;4;5;6;7;8;9;10\n"
                                 "a;b;c;d;e;f;g;h;i;j;k;l\n"
                                 "2;nan;inf;1e400;-inf;5;6;7;8;9;10;11\r\n");
        ask.path = in;
        child<QPushButton>(page, "openButton")->click();
        const ExperimentSamples &s = page.samples();
        QCOMPARE(s.size(), 4);
        QCOMPARE(s.time, (QList<double>{0.04, 1, 0, 2}));
        QCOMPARE(s.power, (QList<double>{150, 2, 0, 0}));
        QCOMPARE(s.tempFet1, (QList<double>{8, -1, 0, 9}));
        QCOMPARE(s.tempFet3, (QList<double>{10, -1, 0, 11}));
        QCOMPARE(s.currentIn.at(3), 0.0);
        QCOMPARE(s.voltageIn.at(3), 0.0);
        for (int i = 0; i < page.plot()->graphCount(); ++i) {
            bool found = false;
            const QCPRange r = page.plot()->graph(i)->getValueRange(found);
            QVERIFY(std::isfinite(r.lower) && std::isfinite(r.upper));
        }

        // Saved back with twelve fields; the name keeps its ending in any case.
        ask.path = mDir.filePath("out.CSV");
        child<QPushButton>(page, "saveCsvButton")->click();
        QCOMPARE(read(ask.path),
                 QByteArray("0.04;150;1;2;3;4;5;6;7;8;9;10\n"
                            "1;2;3;4;5;6;7;8;9;-1;-1;-1\n"
                            "0;0;0;0;0;0;0;0;0;0;0;0\n"
                            "2;0;0;0;0;5;6;7;8;9;10;11"));
        ask.path = mDir.filePath("plain");
        child<QPushButton>(page, "saveCsvButton")->click();
        QVERIFY(QFile::exists(mDir.filePath("plain.csv")));
        QCOMPARE(ask.titles().last(), QString("Save CSV"));

        // Time keeps its milliseconds late in a long run; either form loads.
        const QString late = write("late.csv",
                                   "10000;1;1;1;1;1;1;1;1;1;1;1\n10000.04;1;1;1;1;1;1;1;1;1;1;1\n"
                                   "1.00001e+06;1;1;1;1;1;1;1;1;1;1;1");
        ask.path = late;
        child<QPushButton>(page, "openButton")->click();
        ask.path = mDir.filePath("late-out.csv");
        child<QPushButton>(page, "saveCsvButton")->click();
        const QList<QByteArray> lines = read(ask.path).split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).split(';').first(), QByteArray("10000"));
        QCOMPARE(lines.at(1).split(';').first(), QByteArray("10000.04"));
        QCOMPARE(lines.at(2).split(';').first(), QByteArray("1000010"));

        // A failed write is reported and leaves the old file whole.
        const QString keep = write("keep.csv", "old");
        ask.clear();
        ask.path = keep;
        {
            const FileSizeLimit full(10);
            child<QPushButton>(page, "saveCsvButton")->click();
        }
        QCOMPARE(ask.titles().last(), QString("Save CSV File"));
        QVERIFY(ask.texts().last().startsWith(QLatin1String("Could not ")));
        QCOMPARE(read(keep), QByteArray("old"));

        // An unreadable file changes nothing.
        ask.clear();
        ask.path = mDir.filePath("none.csv");
        child<QPushButton>(page, "openButton")->click();
        QCOMPARE(ask.texts().last(), "Could not open\n" + ask.path + "\nfor reading");
        QCOMPARE(page.samples().size(), 3);
        // So does a file with no row this reads.
        ask.path = write("other.csv", "time;value\n1;2\n\n");
        child<QPushButton>(page, "openButton")->click();
        QCOMPARE(ask.titles().last(), QString("Load CSV File"));
        QCOMPARE(ask.texts().last(), "No readable rows in\n" + ask.path);
        QCOMPARE(page.samples().size(), 3);

        // An empty recording writes an empty file.
        PageExperiments empty;
        ask.path = mDir.filePath("empty.csv");
        write("empty.csv", "something");
        child<QPushButton>(empty, "saveCsvButton")->click();
        QCOMPARE(read(ask.path), QByteArray());
    }

    void powerScale_data()
    {
        QTest::addColumn<double>("peak");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("drawn");
        QTest::newRow("150") << 150.0 << "A Power (W)" << 150.0;
        QTest::newRow("151") << 151.0 << "A Power (W) x10" << 15.1;
        QTest::newRow("-2000") << -2000.0 << "A Power (W) x100" << -20.0;
    }

    void powerScale()
    {
        QFETCH(double, peak);
        QFETCH(QString, name);
        QFETCH(double, drawn);
        ScriptedAskUser ask;
        PageExperiments page;
        ask.path = write("peak.csv",
                         QByteArray("0;1;0;0;0;0;0;0;0;0;0;0\n1;") + QByteArray::number(peak) + ";0;0;0;0;0;0;0;0;0;0");
        child<QPushButton>(page, "openButton")->click();
        QCPGraph *g = graphNamed(page, name);
        QVERIFY2(g, qPrintable(graphNames(page).join(',')));
        QCOMPARE(g->data()->at(1)->value, drawn);
    }

    void comparisonAndShowButtons()
    {
        ScriptedAskUser ask;
        PageExperiments page;
        ask.path = write("a.csv", "0;1;1;1;1;100;1;1;1;1;1;1\n1;1;1;1;1;200;1;1;1;1;1;1");
        child<QPushButton>(page, "openButton")->click();
        QCOMPARE(page.plot()->graphCount(), 8);
        child<QToolButton>(page, "showTempFetIndButton")->click();
        QCOMPARE(page.plot()->graphCount(), 11);

        // A comparison without one usable line still opens its column and
        // draws its ERPM graph.
        ask.path = write("b.csv", "x;y\n");
        child<QPushButton>(page, "openCompButton")->click();
        QVERIFY(child<QFrame>(page, "compareButtons")->isEnabled());
        QCOMPARE(page.plot()->graphCount(), 11 + 8);
        QCOMPARE(graphNamed(page, "B ERPM")->data()->size(), 0);
        QCOMPARE(graphNamed(page, "B Power (W)")->pen().style(), Qt::DashDotLine);
        QCOMPARE(graphNamed(page, "A Power (W)")->pen().style(), Qt::SolidLine);
        QCOMPARE(graphNamed(page, "A Power (W)")->pen().color(), ThemeColors::getAppQColor("plot_graph1"));
        child<QLineEdit>(page, "compBEdit")->setText("Old");
        QVERIFY(graphNamed(page, "Old ERPM"));

        // Every show button off leaves the two ERPM graphs.
        for (QToolButton *b : page.findChildren<QToolButton *>()) {
            if (b->isCheckable() && b->objectName().startsWith(QLatin1String("show"))) {
                b->setChecked(false);
            }
        }
        QCOMPARE(graphNames(page), (QStringList{"A ERPM", "Old ERPM"}));

        child<QToolButton>(page, "compCloseButton")->click();
        QVERIFY(!child<QFrame>(page, "compareButtons")->isEnabled());
        QCOMPARE(page.comparison().size(), 0);
        QCOMPARE(graphNames(page), QStringList{"A ERPM"});
        QCOMPARE(graphNamed(page, "A ERPM")->data()->size(), 2);
    }

    void exportsAndScreenshots()
    {
        ScriptedAskUser ask;
        PageExperiments page;
        page.resize(900, 600);
        page.show();
        child<QTabWidget>(page, "tabWidget")->setCurrentIndex(1);
        ask.path = write("shape.csv",
                         "0;100;2;20;48;1000;30;40;10;31;32;33\n1;200;4;40;47;5000;35;45;50;36;37;38\n"
                         "2;150;3;30;47.5;3000;40;50;30;41;42;43");
        child<QPushButton>(page, "openButton")->click();

        const QString png = mDir.filePath("plot");
        ask.path = png;
        child<QPushButton>(page, "savePngButton")->click();
        QImage titled(png + ".png");
        QCOMPARE(titled.size(), QSize(1280, 720));
        QCOMPARE(page.plot()->plotLayout()->elementCount(), 1);
        child<QLineEdit>(page, "titleEdit")->clear();
        ask.path = mDir.filePath("untitled.png");
        child<QPushButton>(page, "savePngButton")->click();
        const QImage untitled(ask.path);
        QCOMPARE(untitled.size(), QSize(1280, 720));
        QVERIFY(titled.copy(0, 0, 1280, 30) != untitled.copy(0, 0, 1280, 30));

        ask.path = mDir.filePath("plot.PDF");
        child<QPushButton>(page, "savePdfButton")->click();
        QVERIFY(read(ask.path).startsWith("%PDF"));
        // Screen pens again after the export.
        QCOMPARE(page.plot()->graph(0)->pen().widthF(), 0.0);

        // A failed export is reported.
        ask.clear();
        ask.path = mDir.filePath("no/such/folder/p.png");
        child<QPushButton>(page, "savePngButton")->click();
        QCOMPARE(ask.titles().last(), QString("Save Image"));
        QVERIFY(!QFile::exists(ask.path));

        // Both themes, for the eye.
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        const QPalette light = QApplication::palette();
        for (const bool dark : {true, false}) {
            pageExpThemeColors(dark);
            PageExperiments themed;
            themed.setPalette(dark ? pageExpDarkPalette() : light);
            themed.resize(1000, 640);
            themed.show();
            ask.path = mDir.filePath("shape.csv");
            child<QPushButton>(themed, "openButton")->click();
            ask.path = write("cmp.csv", "0;80;1;15;48;800;28;38;8;29;30;31\n2;120;2;25;47;3500;33;43;25;34;35;36");
            child<QPushButton>(themed, "openCompButton")->click();
            for (int tab : {0, 1}) {
                child<QTabWidget>(themed, "tabWidget")->setCurrentIndex(tab);
                // What the tab change queued has run.
                QObject context;
                bool turned = false;
                QTimer::singleShot(0, &context, [&turned] { turned = true; });
                QVERIFY(pageExpWait([&] { return turned; }));
                const QImage shot = themed.grab().toImage();
                QVERIFY(shot.save(QStringLiteral(FW_ARTIFACT_DIR "/page-experiments-%1-%2.png")
                                      .arg(tab == 0 ? "setup" : "plot", dark ? "dark" : "light")));
            }
        }
        pageExpThemeColors(true);
    }
};

QTEST_MAIN(TstPageExperiments)
#include "tst_pageexperiments.moc"
