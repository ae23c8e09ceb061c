/*
 * Drives the speed overlay through its setters, through setup values emitted on a connection
 * object, from QML and against a simulated controller, and checks the texts, colours, bar fills
 * and signals that result. Values reach the overlay from the session given to setKelb(), while
 * units and the dash speed come through separate hooks. Saved ratings are read from QSettings, so
 * each test starts with fresh settings.
 */
#include "speedooverlay.h"

#include "commands.h"
#include "configparams.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "simpeer.h"

#include <QtCore/QSettings>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

namespace {

// Colours compare by their 8-bit channels.
QString rgbOf(const QColor &c)
{
    return c.name();
}

QString rgbOf(double r, double g, double b)
{
    // Goes through QColor as well, so that both sides of a comparison lose the same precision.
    return QColor::fromRgbF(float(r), float(g), float(b)).name();
}

// What the connection object hands the overlay beyond the board session.
SpeedoOverlay::Hooks hooksOf(KelbInterface *kelb)
{
    // The lambdas hold a bare pointer: the connection object must be alive whenever the overlay
    // calls a hook.
    SpeedoOverlay::Hooks hooks;
    hooks.useImperialUnits = [kelb] { return kelb->useImperialUnits(); };
    hooks.dashSpeed = [kelb](double speed, double current) { return kelb->dashSpeed(speed, current); };
    return hooks;
}

void addDouble(ConfigParams *mc, const QString &name, double value)
{
    // The range is set wide enough for the limits used here, and the parameter has to be added
    // before its value can be set by name.
    ConfigParam p;
    p.type = ConfigParam::TypeDouble;
    p.maxDouble = 1e9;
    p.minDouble = -1e9;
    mc->addParam(name, p);
    mc->updateParamDouble(name, value);
}

} // namespace

class TstSpeedoOverlay : public QObject
{
    Q_OBJECT

private:
    // Held as a member because QTemporaryDir deletes its directory when destroyed; it has to last
    // through the whole test.
    std::unique_ptr<QTemporaryDir> mSettings;

private slots:
    // Qt Test calls this before each test function and each of its data rows, so ratings saved by
    // one case do not reach the next.
    void init() { mSettings = kelbtest::freshSettings(); }

    // A session set from QML finds its hooks through what the host registered.
    void createdFromQml()
    {
        // QML can pass a session but no C++ hooks, so setKelb(board) gets them from this function.
        // A session that is not a KelbInterface yields empty hooks.
        SpeedoOverlay::registerQmlType([](BoardSession *session) {
            auto *kelb = qobject_cast<KelbInterface *>(session);
            return kelb ? hooksOf(kelb) : SpeedoOverlay::Hooks();
        });
        KelbInterface kelb;
        kelb.setSkipTestNotice(true);
        kelb.setUseImperialUnits(true);
        QQmlEngine engine;
        // The name must exist before create(), because Component.onCompleted already uses it.
        engine.rootContext()->setContextProperty(QStringLiteral("board"), &kelb);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Holmer.kelb.speedooverlay 1.0\n"
                          "SpeedoOverlay { style: \"corners\"; Component.onCompleted: setKelb(board) }\n",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        // Withdraws the function before the first check, since a failing check returns from the
        // test at once and would leave it registered for the tests that follow.
        SpeedoOverlay::registerQmlType();
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("style").toString(), QStringLiteral("corners"));
        QCOMPARE(object->property("cornerBR").toString(), QStringLiteral("temp"));
        // Miles prove that the registered hooks were used: the imperial setting lives in the
        // connection object.
        QCOMPARE(object->property("unit").toString(), QStringLiteral("mph"));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0 W") << "power" << 0.0 << "0 W";
        QTest::newRow("9999.4") << "power" << 9999.4 << "9999 W";
        // The unit is chosen after rounding: 9999.5 becomes 10000 and so moves to kW, instead of
        // showing as "10000 W". The compact form does the same at 1000.
        QTest::newRow("9999.5") << "power" << 9999.5 << "10.0 kW";
        // The switch to kW goes by magnitude, so regenerated power changes unit as well.
        QTest::newRow("-12 kW") << "power" << -12000.0 << "-12.0 kW";
        QTest::newRow("nan W") << "power" << qQNaN() << "0 W";
        QTest::newRow("999.4 compact") << "compact" << 999.4 << "999W";
        QTest::newRow("999.5 compact") << "compact" << 999.5 << "1.0kW";
        // Shares are rounded to whole percent and held between 0 and 100.
        QTest::newRow("0.996") << "battery" << 0.996 << "100%";
        QTest::newRow("0.5") << "battery" << 0.5 << "50%";
        QTest::newRow("-0.1") << "battery" << -0.1 << "0%";
        QTest::newRow("1.5") << "battery" << 1.5 << "100%";
        QTest::newRow("temp") << "temp" << 41.5 << QStringLiteral("42\u00b0");
    }

    void texts()
    {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QString got;
        if (kind == "power") {
            got = SpeedoOverlay::powerText(value);
        } else if (kind == "compact") {
            got = SpeedoOverlay::compactPowerText(value);
        } else if (kind == "battery") {
            got = SpeedoOverlay::batteryText(value);
        } else {
            got = SpeedoOverlay::temperatureText(value);
        }
        QCOMPARE(got, expected);
    }

    void figuresAndUnits()
    {
        SpeedoOverlay o;
        QSignalSpy figures(&o, &SpeedoOverlay::figuresChanged);
        o.setFigures(12.49, 0, 0);
        QCOMPARE(o.speed(), QStringLiteral("12"));
        o.setFigures(12.5, 512.4, 0.5);
        QCOMPARE(o.speed(), QStringLiteral("13"));
        QCOMPARE(o.power(), QStringLiteral("512 W"));
        QCOMPARE(o.battery(), QStringLiteral("50%"));
        // One signal for each setFigures() call so far.
        QCOMPARE(figures.size(), 2);

        KelbInterface kelb;
        kelb.setSkipTestNotice(true);
        kelb.setUseImperialUnits(true);
        // Without the connection's hooks the overlay keeps to km/h.
        o.setKelb(&kelb);
        QCOMPARE(o.unit(), QStringLiteral("km/h"));
        // Detaches the session first, so that the second call attaches it anew, this time with
        // hooks.
        o.setKelb(nullptr);
        o.setKelb(&kelb, hooksOf(&kelb));
        QCOMPARE(o.unit(), QStringLiteral("mph"));
        o.setFigures(100, 0, 0);
        // 100 km/h is 62.1 mph; setFigures() takes km/h whatever unit is shown.
        QCOMPARE(o.speed(), QStringLiteral("62"));
    }

    void settersFallBack()
    {
        SpeedoOverlay o;
        QSignalSpy style(&o, &SpeedoOverlay::styleChanged);
        QSignalSpy edge(&o, &SpeedoOverlay::edgeChanged);
        o.setEdgeWidth(1);
        // The width is held between 2 and 24, and a value out of range is moved to the nearer end
        // rather than refused.
        QCOMPARE(o.edgeWidth(), 2);
        o.setEdgeWidth(30);
        QCOMPARE(o.edgeWidth(), 24);
        o.setStyle(QStringLiteral("edge"));
        // Names are matched exactly: a capital letter or a trailing space makes them unknown, and
        // the setter falls back to its default instead of keeping the previous value.
        o.setStyle(QStringLiteral("Edge"));
        QCOMPARE(o.style(), QStringLiteral("pill"));
        o.setCornerTL(QStringLiteral("speed "));
        QCOMPARE(o.cornerTL(), QStringLiteral("none"));
        o.setTempSource(QStringLiteral("nonsense"));
        QCOMPARE(o.tempSource(), QStringLiteral("combined"));
        QCOMPARE(style.size(), 5); // two widths, two styles, one corner; the source did not change
        QCOMPARE(edge.size(), 0);
        o.setFillBy(QStringLiteral("speed"));
        // What the edge is filled by has its own signal; the style changes above must not have
        // raised it.
        QCOMPARE(edge.size(), 1);

        // An unknown metric still returns a map, with a fill of -1, no text and an invalid colour,
        // so a caller can tell it from a real fill of 0.
        const QVariantMap none = o.metric(QStringLiteral("rpm"));
        QCOMPARE(none.value("fill").toDouble(), -1.0);
        QVERIFY(none.value("text").toString().isEmpty());
        QVERIFY(!none.value("color").value<QColor>().isValid());
        // The keys come out sorted because QVariantMap orders them.
        QCOMPARE(o.metrics().keys(), QStringList({"battery", "power", "speed", "temp"}));
    }

    void colours()
    {
        SpeedoOverlay o;
        QCOMPARE(rgbOf(o.batteryColor(0.19, false)), rgbOf(1.00, 0.07, 0.04));
        QCOMPARE(rgbOf(o.batteryColor(0.19, true)), QStringLiteral("#ff2a1a"));
        // A battery level that is not a number gets the colour of a nearly empty one, not that of
        // a full one.
        QCOMPARE(rgbOf(o.batteryColor(qQNaN(), false)), rgbOf(1.00, 0.07, 0.04));
        QCOMPARE(rgbOf(o.batteryColor(1.0, false)), rgbOf(0.30, 0.86, 0.32));
        // The second argument is the nominal point on the bar: the colour runs from near white at
        // 0 to red at 0.75 and on to violet at 1.0. The last argument selects another palette.
        QCOMPARE(rgbOf(o.loadColor(0, 0.75, false)), rgbOf(1.00, 0.95, 0.88));
        QCOMPARE(rgbOf(o.loadColor(0.75, 0.75, false)), rgbOf(1.00, 0.07, 0.04));
        QCOMPARE(rgbOf(o.loadColor(1.0, 0.75, false)), rgbOf(0.58, 0.08, 1.00));
        QCOMPARE(rgbOf(o.tempColor(0, false)), rgbOf(0.30, 0.86, 0.32));
        QCOMPARE(rgbOf(o.tempColor(1, false)), rgbOf(1.00, 0.07, 0.04));
        QCOMPARE(rgbOf(o.loadColor(0, 0.75, true)), rgbOf(0.20, 0.00, 0.00));
    }

    void ratings_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("watts");
        // Just a positive JSON number in an object counts. A number written as text, a negative
        // one, an array or broken JSON all give 0, which means no rating.
        QTest::newRow("int") << R"({"powerW":750,"motorA":40})" << 750.0;
        QTest::newRow("double") << R"({"powerW":512.5})" << 512.5;
        QTest::newRow("text") << R"({"powerW":"750"})" << 0.0;
        QTest::newRow("negative") << R"({"powerW":-5})" << 0.0;
        QTest::newRow("array") << R"([750])" << 0.0;
        QTest::newRow("garbage") << "{" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }

    void ratings()
    {
        QFETCH(QString, json);
        QFETCH(double, watts);
        QCOMPARE(SpeedoOverlay::ratedPowerFrom(json), watts);
        // Saved before the overlay exists and is shown, so the same text is tried both directly
        // and by way of the settings.
        QSettings().setValue("simpleDash/ratings", json);
        SpeedoOverlay o;
        o.show();
        QCOMPARE(o.ratedPower(), watts);
    }

    // The bars from setup values, with and without the configured limits.
    void barsFromSetupValues()
    {
        KelbInterface kelb;
        kelb.setSkipTestNotice(true);
        SpeedoOverlay o;
        o.setKelb(&kelb, hooksOf(&kelb));

        // No field weakening, no duty limit, ERPM too low to estimate.
        SETUP_VALUES v;
        v.duty_now = 0.5;
        v.rpm = 400;
        v.v_in = 48;
        v.current_in = 10;
        v.battery_level = 0.8;
        v.temp_mos = 50;
        v.temp_motor = 60;
        // Emitting the signal stands in for a reply from the board. The checks follow without an
        // event loop in between, so the overlay has to update within the emit.
        emit kelb.commands()->valuesSetupReceived(v, 0xffffffff);
        // Without a configured duty limit the bar is full at a duty of 0.95.
        QCOMPARE(o.speedFill(), 0.5 / 0.95);
        QCOMPARE(o.speedNominal(), 1.0);
        // 400 / 0.5 would give 800, but at so low an ERPM no estimate is made, and -1 says so.
        QCOMPARE(o.erpmPerDuty(), -1.0);
        QCOMPARE(o.powerFill(), 0.0); // no limit and no rating: no scale
        QCOMPARE(o.powerNominal(), 0.75);
        QCOMPARE(o.watts(), 480.0);
        QCOMPARE(o.edgeBattery(), 0.8);
        // Combined: motor 60/120 and controller 50/100 are the same share, so the controller's shows.
        QCOMPARE(o.tempPart(), QStringLiteral("C"));

        // The full-duty estimate: 2000, then a step of 5 % towards 3000.
        v.rpm = 1000;
        emit kelb.commands()->valuesSetupReceived(v, 0);
        // The first usable pair is taken whole: 1000 / 0.5 = 2000. The next one, 1500 / 0.5 =
        // 3000, moves it by 0.05 * 1000 to 2050.
        QCOMPARE(o.erpmPerDuty(), 2000.0);
        v.rpm = 1500;
        emit kelb.commands()->valuesSetupReceived(v, 0);
        QCOMPARE(o.erpmPerDuty(), 2050.0);

        // Power limits: 1.5 kW, 30 A at 48 V → 1.44 kW per controller.
        ConfigParams *mc = kelb.mcConfig();
        // Added this late because the checks above need a board without limits. The smaller limit
        // wins: 30 * 48 = 1440 W against 1500 W.
        addDouble(mc, QStringLiteral("l_watt_max"), 1500);
        addDouble(mc, QStringLiteral("l_in_current_max"), 30);
        v.current_in = 14.4; // 691.2 W
        emit kelb.commands()->valuesSetupReceived(v, 0);
        QCOMPARE(o.powerFill(), 691.2 / 1440.0);
        // The limits count per controller, so two of them double the full scale to 2880 W and
        // halve the fill to 0.24.
        v.num_kelbs = 2;
        emit kelb.commands()->valuesSetupReceived(v, 0);
        QCOMPARE(o.powerFill(), 691.2 / 2880.0);

        // A rating without limits: full scale 750 / 0.75.
        KelbInterface bare;
        bare.setSkipTestNotice(true);
        QSettings().setValue("simpleDash/ratings", R"({"powerW":750})");
        SpeedoOverlay rated;
        rated.setKelb(&bare, hooksOf(&bare));
        rated.show();
        // The same v is used again and still holds two controllers and 14.4 A, so both are set
        // back: 48 * 10 = 480 W of 1000 W.
        v.num_kelbs = 1;
        v.current_in = 10;
        emit bare.commands()->valuesSetupReceived(v, 0);
        QCOMPARE(rated.powerFill(), 480.0 / 1000.0);
        QCOMPARE(rated.powerNominal(), 0.75);
    }

    void temperatureSource_data()
    {
        QTest::addColumn<double>("motor");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("disabledSensor");
        QTest::addColumn<QString>("part");
        // The combined source shows whichever part is nearer its own limit: 110 / 120 = 0.92 beats
        // the controller's 50 / 100 = 0.5, while 30 / 120 = 0.25 does not.
        QTest::newRow("hot motor, combined") << 110.0 << "combined" << false << "M";
        QTest::newRow("cool motor, combined") << 30.0 << "combined" << false << "C";
        QTest::newRow("cool motor, motor") << 30.0 << "motor" << false << "M";
        QTest::newRow("hot motor, controller") << 110.0 << "controller" << false << "C";
        // Asking for the motor does not help when its reading is implausible or its sensor
        // disabled; the controller is shown instead.
        QTest::newRow("no sensor reading") << -60.0 << "motor" << false << "C";
        QTest::newRow("sensor disabled") << 110.0 << "motor" << true << "C";
    }

    void temperatureSource()
    {
        QFETCH(double, motor);
        QFETCH(QString, source);
        QFETCH(bool, disabledSensor);
        QFETCH(QString, part);
        KelbInterface kelb;
        kelb.setSkipTestNotice(true);
        if (disabledSensor) {
            ConfigParam p;
            p.type = ConfigParam::TypeEnum;
            p.enumNames = QStringList({"NTC 10k", "Disabled", "PTC"});
            p.maxInt = 2;
            kelb.mcConfig()->addParam(QStringLiteral("m_motor_temp_sens_type"), p);
            // Index 1 selects "Disabled" from the names above.
            kelb.mcConfig()->updateParamEnum(QStringLiteral("m_motor_temp_sens_type"), 1);
        }
        SpeedoOverlay o;
        o.setKelb(&kelb, hooksOf(&kelb));
        o.setTempSource(source);
        SETUP_VALUES v;
        v.temp_mos = 50;
        v.temp_motor = motor;
        emit kelb.commands()->valuesSetupReceived(v, 0);
        QCOMPARE(o.tempPart(), part);
        // The temperature has to belong to the part named: the motor's for M, otherwise the
        // controller's 50.
        QCOMPARE(o.tempC(), part == "M" ? motor : 50.0);
        QCOMPARE(o.metric("temp").value("part").toString(), part);
    }

    // Polling runs exactly while showing, connected and not polled by the page;
    // the simulated controller's setup replies then move the figures.
    void pollsTheBoardWhileShowing()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        KelbInterface kelb;
        kelb.setSkipTestNotice(true);
        SpeedoOverlay o;
        QSignalSpy showing(&o, &SpeedoOverlay::showingChanged);
        o.setKelb(&kelb, hooksOf(&kelb));
        QVERIFY(o.show());
        QVERIFY(o.show());
        // The second show() changes nothing and must not signal again.
        QCOMPARE(showing.size(), 1);
        QVERIFY(!o.polling()); // not connected

        // The peer is already listening and supplies its own port number. Connecting takes turns
        // of the event loop, which the QTRY macros run while they wait.
        kelb.connectTcp(QStringLiteral("127.0.0.1"), peer.tcpPort());
        QTRY_VERIFY_WITH_TIMEOUT(kelb.isPortConnected(), 5000);
        QTRY_VERIFY(o.polling());
        QSignalSpy figures(&o, &SpeedoOverlay::figuresChanged);
        // Two changes are awaited, so that a single reply is not enough and polling has to repeat.
        QTRY_VERIFY_WITH_TIMEOUT(figures.size() >= 2, 5000);

        // The page polls by itself now, so the overlay stops at once and resumes as soon as the
        // page gives up.
        o.setHostPolling(true);
        QVERIFY(!o.polling());
        o.setHostPolling(false);
        QVERIFY(o.polling());
        o.hide();
        QVERIFY(!o.polling());
        QCOMPARE(showing.size(), 2);
        // Shown again, so that the lost connection alone has to end the polling.
        o.show();
        kelb.disconnectPort();
        QTRY_VERIFY(!o.polling());
    }
};

// The overlay, its colours and the QML engine run under the application object created here, so
// this is not the guiless variant.
QTEST_MAIN(TstSpeedoOverlay)
#include "tst_speedooverlay.moc"
