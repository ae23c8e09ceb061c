/*
 * Checks the static functions of VehicleProfile against small JSON literals. A profile's text is
 * parsed, its parts are filled in from packages, one controller's view is taken, and settings are
 * derived from it and written to a ConfigParams. Functions that can refuse return an empty result
 * or false and explain themselves through the error string, so the tests compare both. Parsing and
 * settings run from data tables, one call per row; the other tests build their profiles inline.
 */
#include "configparam.h"
#include "configparams.h"
#include "vehicleprofile.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>

namespace {

// Text that does not parse gives an empty object, so a typo in a literal shows up as a failed
// comparison further on, not as a parse error.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Fills both pairs of limits, so one helper serves both types. The integer pair is cut towards
// zero: a hi of 1.5 gives maxInt 1.
ConfigParam param(int type, double lo, double hi)
{
    ConfigParam p;
    p.type = type;
    p.minDouble = lo;
    p.maxDouble = hi;
    p.minInt = int(lo);
    p.maxInt = int(hi);
    return p;
}

} // namespace

// Profiles read, resolved against parts packages, viewed per controller and
// turned into settings that go into a configuration whole or not at all.
class TestVehicleProfile : public QObject
{
    Q_OBJECT

private slots:
    void parseRefuses_data()
    {
        // The error column holds the beginning of the message; for text that is no object, more
        // follows the colon.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("array") << "[1]"
                               << "The profile is not a JSON object: ";
        QTest::newRow("broken") << "{\"profile\":"
                                << "The profile is not a JSON object: ";
        // The version has to be a JSON number: the text "1" is refused where the number 1 is
        // accepted.
        QTest::newRow("text version") << "{\"profile\":\"1\"}"
                                      << "The profile's format is not one this version knows";
        QTest::newRow("version 2") << "{\"profile\":2}"
                                   << "The profile's format is not one this version knows";
        // Cut to an integer, 1.5 would pass for version 1.
        QTest::newRow("version 1.5") << "{\"profile\":1.5}"
                                     << "The profile's format is not one this version knows";
        QTest::newRow("missing") << "{}"
                                 << "The profile's format is not one this version knows";
    }
    void parseRefuses()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString err;
        QVERIFY(VehicleProfile::parse(text, &err).isEmpty());
        QVERIFY2(err.startsWith(error), qPrintable(err));
        // A string of its own, so that its emptiness shows that a successful read() reports
        // nothing.
        QString ok;
        QVERIFY(!VehicleProfile::read(QStringLiteral("{\"profile\":1}"), &ok).isEmpty());
        QVERIFY(ok.isEmpty());
    }

    void resolveParts()
    {
        const QJsonObject lib = obj(R"({"profile":1,"kind":"parts","parts":[
            {"kind":"motor","id":"m7","motor":{"polePairs":7,"gearRatio":4}},
            {"kind":"wheel","id":"w","wheel":{"diameterM":0.5}}]})");
        QString err;
        // The profile's own values win over the part's, key by key.
        QJsonObject p = obj(R"({"profile":1,"parts":{"motor":"m7"},"motor":{"polePairs":10}})");
        // The part m7 brings polePairs 7 and gearRatio 4. The profile sets polePairs 10 itself, so
        // the merged motor has 10 and 4.
        QJsonObject r = VehicleProfile::resolveParts(p, {lib}, &err);
        QCOMPARE(r.value("motor").toObject().value("polePairs").toInt(), 10);
        QCOMPARE(r.value("motor").toObject().value("gearRatio").toInt(), 4);

        // A profile that names no parts comes back unchanged, even with no packages to look in.
        QJsonObject plain = obj(R"({"profile":1,"motor":{"polePairs":3}})");
        QCOMPARE(VehicleProfile::resolveParts(plain, {}, &err), plain);

        // The motor is found and the wheel is not. One part that can't be found empties the whole
        // result, and the error gives its kind and id.
        QJsonObject missing = obj(R"({"profile":1,"parts":{"motor":"m7","wheel":"nope"}})");
        QVERIFY(VehicleProfile::resolveParts(missing, {lib}, &err).isEmpty());
        QCOMPARE(err, QStringLiteral("The profile's wheel \"nope\" is in none of the parts packages"));

        err.clear();
        // Parts named inside a controller's entry are looked up too, and a missing one fails the
        // whole profile in the same words.
        QJsonObject badEntry = obj(R"({"profile":1,"controllers":[{"parts":{"motor":"m8"}}]})");
        QVERIFY(VehicleProfile::resolveParts(badEntry, {lib}, &err).isEmpty());
        QCOMPARE(err, QStringLiteral("The profile's motor \"m8\" is in none of the parts packages"));
    }

    void perControllerAndAlike()
    {
        const QJsonObject lib = obj(R"({"profile":1,"parts":[
            {"kind":"motor","id":"m7","motor":{"polePairs":7,"gearRatio":4}}]})");
        QString err;
        const QJsonObject same = VehicleProfile::resolveParts(
            obj(R"({"profile":1,"controllers":[{"parts":{"motor":"m7"}},{"parts":{"motor":"m7"}}]})"), {lib}, &err);
        // Both entries resolve to the same motor, 7 and 4.
        QVERIFY(VehicleProfile::controllersAlike(same));
        const QJsonObject differ
            = VehicleProfile::resolveParts(obj(R"({"profile":1,"controllers":[{"parts":{"motor":"m7"}},
                   {"parts":{"motor":"m7"},"motor":{"gearRatio":5}}]})"),
                                           {lib}, &err);
        // The second entry puts its own gearRatio 5 over the part's 4, which is enough to make the
        // two differ.
        QVERIFY(!VehicleProfile::controllersAlike(differ));
        // Entries are counted from 0, so 1 is the second.
        QCOMPARE(VehicleProfile::forController(differ, 1).value("motor").toObject().value("gearRatio").toInt(), 5);

        // An entry's own wheel over the profile's keeps the keys it does not set.
        const QJsonObject p = obj(R"({"profile":1,"wheel":{"diameterM":0.5,"diameterMSource":"tyre"},
                                      "controllers":[{"wheel":{"diameterM":0.6}}]})");
        const QJsonObject w = VehicleProfile::controllerView(p, 0).value("wheel").toObject();
        QCOMPARE(w.value("diameterM").toDouble(), 0.6);
        QCOMPARE(w.value("diameterMSource").toString(), QStringLiteral("tyre"));
        // An index of -1 stands for no single controller and gives back the profile itself.
        QCOMPARE(VehicleProfile::forController(p, -1), p);
    }

    void settingsFor_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("pack");
        QTest::addColumn<int>("controllers");
        // names and values run in parallel and in the order settingsFor() returns them. An empty
        // lastWhy leaves the reason unchecked.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("lastWhy");
        QTest::addColumn<QString>("error");
        const QString full = R"({"battery":{"cells":13,"cellsSource":"label","packs":[{"name":"Big","ah":20}],
            "packsSource":"shop","cutStartV":42,"cutEndV":39,"cutSource":"bms","packCurrentA":60,
            "packCurrentASource":"bms sheet"},"motor":{"polePairs":7,"gearRatio":1},"wheel":{"diameterM":0.5}})";
        // The pack's 60 A over 2 controllers gives 30 A for each, and 7 pole pairs become 14
        // poles.
        QTest::newRow("all, pack shared by 2")
            << full << 0 << 2
            << QStringList{"si_battery_cells", "si_battery_ah",  "l_battery_cut_start", "l_battery_cut_end",
                           "l_in_current_max", "si_motor_poles", "si_gear_ratio",       "si_wheel_diameter"}
            << QList<double>{13, 20, 42, 39, 30, 14, 1, 0.5} << ""
            << "";
        // A count of 0 is taken as one controller: 60 / 1 = 60. The pack is an empty object, so
        // index 0 exists but yields no capacity.
        QTest::newRow("pack current, one controller")
            << R"({"battery":{"packs":[{}],"packCurrentA":60,"packCurrentASource":"s"}})" << 0 << 0
            << QStringList{"l_in_current_max"} << QList<double>{60} << "the pack's 60 A shared by 1 controller: s"
            << "";
        QTest::newRow("pack current, two controllers")
            << R"({"battery":{"packs":[{}],"packCurrentA":60,"packCurrentASource":"s"}})" << 0 << 2
            << QStringList{"l_in_current_max"} << QList<double>{30} << "the pack's 60 A shared by 2 controllers: s"
            << "";
        // A current given per controller is not divided: it stays 25 with 2 controllers, and the
        // pack's 60 is ignored.
        QTest::newRow("per controller wins")
            << R"({"battery":{"packs":[{}],"packCurrentA":60,"currentPerControllerA":25,"currentSource":"c"}})" << 0
            << 2 << QStringList{"l_in_current_max"} << QList<double>{25} << "c"
            << "";
        // A cut start without its end sets neither limit, so the capacity is the one setting left.
        QTest::newRow("cut start alone")
            << R"({"battery":{"packs":[{"name":"A","ah":10}],"cutStartV":40,"packsSource":"p"}})" << 0 << 1
            << QStringList{"si_battery_ah"} << QList<double>{10} << "A pack: p"
            << "";
        // The motor alone would give a setting, but a pack index that matches nothing refuses the
        // whole call.
        QTest::newRow("no packs") << R"({"motor":{"polePairs":7}})" << 0 << 1 << QStringList{} << QList<double>{} << ""
                                  << "No such pack in the profile";
        QTest::newRow("pack -1") << full << -1 << 1 << QStringList{} << QList<double>{} << ""
                                 << "No such pack in the profile";
        QTest::newRow("pack past end") << full << 1 << 1 << QStringList{} << QList<double>{} << ""
                                       << "No such pack in the profile";
        // The pack has no capacity and polePairs is text, not a number, so nothing remains to set.
        QTest::newRow("nothing known") << R"({"battery":{"packs":[{"name":"x"}]},"motor":{"polePairs":"7"}})" << 0 << 1
                                       << QStringList{} << QList<double>{} << ""
                                       << "The profile sets nothing this version knows";
    }
    void settingsFor()
    {
        QFETCH(QString, json);
        QFETCH(int, pack);
        QFETCH(int, controllers);
        QFETCH(QStringList, names);
        QFETCH(QList<double>, values);
        QFETCH(QString, lastWhy);
        QFETCH(QString, error);
        QString err;
        const auto s = VehicleProfile::settingsFor(obj(json.toUtf8().constData()), pack, controllers, &err);
        QCOMPARE(err, error);
        // Compared before the loop, which would otherwise run past the end of the shorter list.
        QCOMPARE(s.size(), names.size());
        for (int i = 0; i < s.size(); i++) {
            QCOMPARE(s.at(i).name, names.at(i));
            QCOMPARE(s.at(i).value, values.at(i));
        }
        if (!lastWhy.isEmpty()) {
            QCOMPARE(s.last().why, lastWhy);
        }
    }

    void applyRoundsAndIsAllOrNothing()
    {
        ConfigParams c;
        c.addParam(QStringLiteral("i"), param(ConfigParam::TypeInt, -10, 20));
        c.addParam(QStringLiteral("d"), param(ConfigParam::TypeDouble, 0, 1.5));
        QString err;
        // Limits are inclusive: 1.5 is the top of d's range. For an integer parameter 13.5 is
        // rounded to 14.
        QVERIFY(VehicleProfile::applySettings(&c, {{"i", 13.5, ""}, {"d", 1.5, ""}}, &err));
        QCOMPARE(c.getParamInt(QStringLiteral("i")), 14);
        QCOMPARE(c.getParamDouble(QStringLiteral("d")), 1.5);
        // Halves round away from zero, so -2.5 becomes -3.
        QVERIFY(VehicleProfile::applySettings(&c, {{"i", -2.5, ""}}, &err));
        QCOMPARE(c.getParamInt(QStringLiteral("i")), -3);

        // The third setting is out of range: none of the three is written.
        QVERIFY(!VehicleProfile::applySettings(&c, {{"i", 5, ""}, {"d", 0.5, ""}, {"i", 20.5, ""}}, &err));
        QCOMPARE(err, QStringLiteral("i = 20.5 is outside what the controller takes (-10 to 20)"));
        // Still the values of the two earlier calls, not 5 and 0.5.
        QCOMPARE(c.getParamInt(QStringLiteral("i")), -3);
        QCOMPARE(c.getParamDouble(QStringLiteral("d")), 1.5);

        QVERIFY(!VehicleProfile::validate(&c, {{"nope", 1, ""}}, &err));
        QCOMPARE(err, QStringLiteral("nope is not in this controller's configuration"));
        // NaN compares false with both limits, so a plain check for below or above would let it
        // through.
        QVERIFY(!VehicleProfile::checkSettings(&c, {{"d", qQNaN(), ""}}, &err));
        QVERIFY(VehicleProfile::checkSettings(&c, {}, &err));
    }

    void ratings()
    {
        const QJsonObject single = obj(R"({"motor":{"powerW":500,"continuousA":20},"battery":{"continuousA":40}})");
        // A profile without a controllers list multiplies the motor's figures by the count: 500 *
        // 3 and 20 * 3. The battery is shared, so its 40 stays.
        VehicleProfile::Ratings r = VehicleProfile::ratings(single, 3);
        QCOMPARE(r.powerW, 1500.0);
        QCOMPARE(r.motorA, 60.0);
        QCOMPARE(r.batteryA, 40.0);
        const QJsonObject two = obj(R"({"motor":{"powerW":500},"controllers":[{},{"motor":{"powerW":250}}]})");
        // With a controllers list the entries are added up and the count of 7 is not used: the
        // first inherits 500, the second has 250, together 750. A rating nobody gives is 0.
        r = VehicleProfile::ratings(two, 7);
        QCOMPARE(r.powerW, 750.0);
        QCOMPARE(r.batteryA, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestVehicleProfile)
#include "tst_vehicleprofile.moc"
