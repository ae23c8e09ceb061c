/*
 * Exercises the ConfigParams container: typed access, ordered storage, change signals, the update
 * gate, assignment, the tree of groups and subgroups, and the comparison of two sets. fill() gives
 * several tests the same eight parameters, and expected values such as 2.9, 7, 5 and "abc" come
 * from there, so editing it affects all of those tests. Signals are counted with QSignalSpy. An
 * expected warning is announced with QTest::ignoreMessage just before the call that emits it, and
 * the test fails if that exact text never arrives.
 */
#include "configparams.h"

#include <QtTest/QtTest>

#include <cmath>

namespace {

// Bool, enum and bitfield values go into valInt as well, so callers pass 0.0 for valDouble to
// reach the third argument.
ConfigParam make(int type, double valDouble = 0.0, int valInt = 0)
{
    ConfigParam p;
    p.type = type;
    p.valDouble = valDouble;
    p.valInt = valInt;
    return p;
}

// A small set with one parameter of every kind.
void fill(ConfigParams &c)
{
    // 2.9 and its negative twin below tell truncation apart from rounding and from flooring when
    // they are read as int.
    ConfigParam d = make(ConfigParam::TypeDouble, 2.9);
    d.vTx = TX_FLOAT32_AUTO;
    c.addParam(QStringLiteral("d"), d);
    ConfigParam dn = make(ConfigParam::TypeDouble, -2.9);
    c.addParam(QStringLiteral("dn"), dn);
    c.addParam(QStringLiteral("i"), make(ConfigParam::TypeInt, 0.0, 7));
    ConfigParam s = make(ConfigParam::TypeString);
    s.valString = QStringLiteral("abc");
    // Shorter than the eight-character string that updatesSignalOnlyChanges() writes, so that the
    // cut to maxLen shows.
    s.maxLen = 5;
    c.addParam(QStringLiteral("s"), s);
    ConfigParam e = make(ConfigParam::TypeEnum, 0.0, 1);
    e.enumNames = QStringList{QStringLiteral("A"), QStringLiteral("B")};
    c.addParam(QStringLiteral("e"), e);
    c.addParam(QStringLiteral("b"), make(ConfigParam::TypeBool, 0.0, 0));
    ConfigParam bf = make(ConfigParam::TypeBitfield, 0.0, 5);
    bf.enumNames = QStringList{QStringLiteral("bit0"), QStringLiteral("bit1")};
    c.addParam(QStringLiteral("bf"), bf);
    c.addParam(QStringLiteral("none"), make(ConfigParam::TypeNone));
    // The serialize order is a list of its own and has to be set explicitly. It is taken last so
    // that it covers all the names added above.
    c.setSerializeOrder(c.getParamOrder());
}

}

class TestConfigParams : public QObject
{
    Q_OBJECT

private slots:
    // Numeric getters convert between related kinds, while the isParam checks match the exact
    // type. A wrong type or a missing name yields a warning and a neutral value instead of a
    // failure.
    void typedGettersConvertAndCheck()
    {
        ConfigParams c;
        fill(c);

        QCOMPARE(c.getParamDouble(QStringLiteral("i")), 7.0);
        QCOMPARE(c.getParamInt(QStringLiteral("d")), 2);
        // Conversion to int cuts toward zero: -2.9 becomes -2, where flooring or rounding would
        // give -3.
        QCOMPARE(c.getParamInt(QStringLiteral("dn")), -2);
        QCOMPARE(c.getParamInt(QStringLiteral("bf")), 5);
        QCOMPARE(c.getParamEnumNames(QStringLiteral("bf")),
                 (QStringList{QStringLiteral("bit0"), QStringLiteral("bit1")}));
        QCOMPARE(c.getParamEnum(QStringLiteral("e")), 1);
        QCOMPARE(c.getParamQString(QStringLiteral("s")), QStringLiteral("abc"));
        QVERIFY(c.isParamInt(QStringLiteral("i")));
        // A bitfield can be read through getParamInt() but does not count as an int. That is also
        // why getParamMaxInt() refuses it below and returns 0.
        QVERIFY(!c.isParamInt(QStringLiteral("bf")));
        QVERIFY(c.isParamBitfield(QStringLiteral("bf")));
        QVERIFY(!c.isParamDouble(QStringLiteral("missing")));

        QTest::ignoreMessage(QtWarningMsg, "\"bf\" wrong type");
        QCOMPARE(c.getParamMaxInt(QStringLiteral("bf")), 0);
        QTest::ignoreMessage(QtWarningMsg, "\"s\" wrong type");
        QCOMPARE(c.getParamDouble(QStringLiteral("s")), 0.0);
        QTest::ignoreMessage(QtWarningMsg, "\"i\" wrong type");
        QCOMPARE(c.getParamBool(QStringLiteral("i")), false);
        QTest::ignoreMessage(QtWarningMsg, "\"missing\" not found");
        QCOMPARE(c.getParamEditorScale(QStringLiteral("missing")), 0.0);
        QTest::ignoreMessage(QtWarningMsg, "\"missing\" not found");
        // The fallback is a default-constructed ConfigParam, recognisable by its longName "none".
        QCOMPARE(c.getParamCopy(QStringLiteral("missing")).longName, QStringLiteral("none"));
        QTest::ignoreMessage(QtWarningMsg, "\"missing\" not found");
        // Here the result for a missing name is a null pointer, so callers must test it before
        // use.
        QVERIFY(!c.getParam(QStringLiteral("missing")));
        QTest::ignoreMessage(QtWarningMsg, "\"missing\" not found");
        // False, although a default-constructed ConfigParam has transmittable set to true: the
        // getter does not fall back to the field default.
        QVERIFY(!c.getParamTransmittable(QStringLiteral("missing")));

        // Silent for a missing name.
        QVERIFY(!c.isParamReadOnly(QStringLiteral("missing")));
        c.setParamReadOnly(QStringLiteral("missing"), true);
        c.setParamReadOnly(QStringLiteral("d"), true);
        QVERIFY(c.isParamReadOnly(QStringLiteral("d")));
        QVERIFY(c.getParamCopy(QStringLiteral("d")).readOnly);
    }

    // Names live in two lists, the parameter order and the serialize order, and the store
    // operations treat them differently.
    void storeKeepsOrders()
    {
        ConfigParams c;
        fill(c);
        ConfigParam other = make(ConfigParam::TypeInt, 0.0, 99);
        QTest::ignoreMessage(QtWarningMsg, "\"i\" already present.");
        // Adding a name that is already present is refused with a warning. The first parameter
        // keeps its value 7 and the name is not listed twice.
        c.addParam(QStringLiteral("i"), other);
        QCOMPARE(c.getParamInt(QStringLiteral("i")), 7);
        QCOMPARE(c.getParamOrder().count(QStringLiteral("i")), 1);

        c.deleteParam(QStringLiteral("i"));
        QVERIFY(!c.hasParam(QStringLiteral("i")));
        QVERIFY(!c.getParamOrder().contains(QStringLiteral("i")));
        // deleteParam() takes the name out of the parameter order only, so code that walks the
        // serialize order can meet names that no longer have a parameter.
        QVERIFY(c.getSerializeOrder().contains(QStringLiteral("i")));

        c.addGroup(QStringLiteral("G"));
        // Clears the parameters and both orders but leaves the grouping alone.
        c.clearAll();
        QVERIFY(c.getParamOrder().isEmpty() && c.getSerializeOrder().isEmpty());
        QCOMPARE(c.getParamGroups(), QStringList{QStringLiteral("G")});
    }

    // An update emits its signal only if the stored value really changes. The signal arguments are
    // the origin object, the name and the new value, in that order.
    void updatesSignalOnlyChanges()
    {
        ConfigParams c;
        fill(c);
        QSignalSpy dSpy(&c, &ConfigParams::paramChangedDouble);
        QSignalSpy sSpy(&c, &ConfigParams::paramChangedQString);
        QSignalSpy bSpy(&c, &ConfigParams::paramChangedBool);
        QSignalSpy iSpy(&c, &ConfigParams::paramChangedInt);
        QObject origin;

        // Equal to the 2.9 set by fill(), so nothing is emitted.
        c.updateParamDouble(QStringLiteral("d"), 2.9, &origin);
        QCOMPARE(dSpy.count(), 0);
        c.updateParamDouble(QStringLiteral("d"), 3.5, &origin);
        QCOMPARE(dSpy.count(), 1);
        QCOMPARE(dSpy.at(0).at(0).value<QObject *>(), &origin);
        QCOMPARE(dSpy.at(0).at(1).toString(), QStringLiteral("d"));
        QCOMPARE(dSpy.at(0).at(2).toDouble(), 3.5);

        // A NaN never equals the stored NaN: every call is a change.
        c.updateParamDouble(QStringLiteral("d"), std::nan(""));
        c.updateParamDouble(QStringLiteral("d"), std::nan(""));
        // One signal from the change to 3.5 plus one for each NaN update.
        QCOMPARE(dSpy.count(), 3);

        // The text is cut to maxLen before it is stored and emitted: "abcdefgh" becomes "abcde"
        // with a limit of 5.
        c.updateParamString(QStringLiteral("s"), QStringLiteral("abcdefgh"));
        QCOMPARE(sSpy.count(), 1);
        QCOMPARE(sSpy.at(0).at(2).toString(), QStringLiteral("abcde"));
        QCOMPARE(c.getParamQString(QStringLiteral("s")), QStringLiteral("abcde"));
        // The cut text equals what is stored, so there is no second signal. Comparing before
        // cutting would report a change on every call.
        c.updateParamString(QStringLiteral("s"), QStringLiteral("abcdefgh"));
        QCOMPARE(sSpy.count(), 1);

        c.updateParamBool(QStringLiteral("b"), true);
        QCOMPARE(bSpy.count(), 1);
        QCOMPARE(c.getParamBool(QStringLiteral("b")), true);

        // Bitfields share the int update and its signal; the value goes from 5 to 6.
        c.updateParamInt(QStringLiteral("bf"), 6);
        QCOMPARE(iSpy.count(), 1);

        ConfigParam fromOther = make(ConfigParam::TypeDouble, 1.0);
        QTest::ignoreMessage(QtWarningMsg, "\"i\" wrong type");
        // The types must agree: a double offered to an int parameter is refused with a warning,
        // and the 7 stays.
        c.updateParamFromOther(QStringLiteral("i"), fromOther, nullptr);
        QCOMPARE(c.getParamInt(QStringLiteral("i")), 7);
        ConfigParam fromEnum = make(ConfigParam::TypeEnum, 0.0, 0);
        c.updateParamFromOther(QStringLiteral("e"), fromEnum, nullptr);
        QCOMPARE(c.getParamEnum(QStringLiteral("e")), 0);

        QTest::ignoreMessage(QtWarningMsg, "\"missing\" not found");
        c.updateParamInt(QStringLiteral("missing"), 1);
    }

    // Updates pass two filters, the enabled flag and the update-only name. What they hold back is
    // dropped, not queued.
    void updateGate()
    {
        ConfigParams c;
        fill(c);
        QSignalSpy spy(&c, &ConfigParams::paramChangedInt);
        QSignalSpy updated(&c, &ConfigParams::updated);

        c.setUpdatesEnabled(false);
        c.updateParamInt(QStringLiteral("missing"), 1); // no warning while closed
        c.updateParamInt(QStringLiteral("i"), 1);
        QCOMPARE(c.getParamInt(QStringLiteral("i")), 7);
        c.setUpdatesEnabled(true);

        // From here on only "bf" accepts updates, until updateDone() lifts the restriction.
        c.setUpdateOnly(QStringLiteral("bf"));
        c.updateParamInt(QStringLiteral("i"), 1);
        QCOMPARE(c.getParamInt(QStringLiteral("i")), 7);
        c.updateParamInt(QStringLiteral("bf"), 1);
        // The single signal belongs to "bf" going from 5 to 1; the blocked updates of "i" emitted
        // nothing.
        QCOMPARE(spy.count(), 1);

        // Ends an update round: it clears the update-only name, raises the counter by one and
        // emits updated().
        c.updateDone();
        QVERIFY(c.getUpdateOnly().isEmpty());
        QCOMPARE(c.getUpdateCount(), 1);
        QCOMPARE(updated.count(), 1);
        c.updateParamInt(QStringLiteral("i"), 1);
        QCOMPARE(c.getParamInt(QStringLiteral("i")), 1);
    }

    // Assignment copies the parameters with their read-only flags and both orders. The target
    // keeps its own groups and update count.
    void assignmentKeepsTargetState()
    {
        ConfigParams src;
        fill(src);
        src.setParamReadOnly(QStringLiteral("d"), true);
        src.addGroup(QStringLiteral("SourceGroup"));

        ConfigParams dst;
        dst.addGroup(QStringLiteral("TargetGroup"));
        // Raises the target's count to 1 while the source stays at 0, so the check below can tell
        // which of the two survived.
        dst.updateDone();
        dst = src;

        QCOMPARE(dst.getParamOrder(), src.getParamOrder());
        QCOMPARE(dst.getSerializeOrder(), src.getSerializeOrder());
        QCOMPARE(dst.getParamDouble(QStringLiteral("d")), 2.9);
        QVERIFY(dst.isParamReadOnly(QStringLiteral("d")));
        QCOMPARE(dst.getParamGroups(), QStringList{QStringLiteral("TargetGroup")});
        QCOMPARE(dst.getUpdateCount(), 1);
        QCOMPARE(dst.getConfigVersion(), 4);
    }

    // Names are matched without regard to case, yet groups differing only in case may coexist.
    // Some operations stop at the first match, others look through every matching group.
    void groupingMatchesCaseInsensitively()
    {
        ConfigParams c;
        c.addGroup(QStringLiteral("General"));
        c.addGroup(QStringLiteral("general"));
        // Goes into "General", the first match, even though a group spelled exactly "general"
        // exists.
        QVERIFY(c.addSubgroup(QStringLiteral("general"), QStringLiteral("A")));
        QVERIFY(!c.addSubgroup(QStringLiteral("Missing"), QStringLiteral("A")));
        // The second group only gets a subgroup through the grouping setter.
        QList<ParamGroup> g = c.getGrouping();
        g[1].second.append(ParamSubgroup(QStringLiteral("X"), QStringList{QStringLiteral("x1")}));
        c.setGrouping(g);

        QCOMPARE(c.getParamSubgroups(QStringLiteral("GENERAL")), QStringList{QStringLiteral("A")});
        // The first matching group has no "X", so the search has to go on to the second one to
        // find x1.
        QCOMPARE(c.getParamsFromSubgroup(QStringLiteral("general"), QStringLiteral("X")),
                 QStringList{QStringLiteral("x1")});
        QVERIFY(c.addSubgroupParam(QStringLiteral("GENERAL"), QStringLiteral("x"), QStringLiteral("x2")));

        QTest::ignoreMessage(QtWarningMsg, "Param group \"nope\" not found.");
        QVERIFY(c.getParamsFromSubgroup(QStringLiteral("nope"), QStringLiteral("X")).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "Param subgroup \"nope\" not found.");
        QVERIFY(c.getParamsFromSubgroup(QStringLiteral("general"), QStringLiteral("nope")).isEmpty());

        // Renames only the first match, "General"; the exact spelling of the second group does not
        // give it priority.
        QVERIFY(c.renameGroup(QStringLiteral("general"), QStringLiteral("Motor")));
        QCOMPARE(c.getParamGroups(), (QStringList{QStringLiteral("Motor"), QStringLiteral("general")}));
    }

    // Follows one small tree through moves, renames and removals. Each step relies on the order
    // left by the previous one, so steps cannot be swapped without updating the expected lists.
    void groupingEdits()
    {
        ConfigParams c;
        c.addGroup(QStringLiteral("G1"));
        c.addGroup(QStringLiteral("G2"));
        c.addSubgroup(QStringLiteral("G1"), QStringLiteral("S1"));
        c.addSubgroup(QStringLiteral("G1"), QStringLiteral("S2"));
        // The repeated "a" is kept, because a subgroup may list a parameter twice.
        for (const char *p : {"a", "b", "a", "c"}) {
            c.addSubgroupParam(QStringLiteral("G1"), QStringLiteral("S1"), QLatin1String(p));
        }

        // Moving the first entry up or the last one down returns false. The same holds for
        // subgroups and parameters below.
        QVERIFY(!c.moveGroupUp(QStringLiteral("G1")));
        QVERIFY(!c.moveGroupDown(QStringLiteral("G2")));
        QVERIFY(c.moveGroupDown(QStringLiteral("G1")));
        QCOMPARE(c.getParamGroups(), (QStringList{QStringLiteral("G2"), QStringLiteral("G1")}));
        QVERIFY(c.moveGroupUp(QStringLiteral("g1")));

        QVERIFY(!c.moveSubgroupUp(QStringLiteral("G1"), QStringLiteral("S1")));
        QVERIFY(c.moveSubgroupUp(QStringLiteral("G1"), QStringLiteral("S2")));
        QCOMPARE(c.getParamSubgroups(QStringLiteral("G1")), (QStringList{QStringLiteral("S2"), QStringLiteral("S1")}));
        QVERIFY(!c.moveSubgroupDown(QStringLiteral("G1"), QStringLiteral("S1")));

        // Only the first "a" goes: a, b, a, c becomes b, a, c.
        QVERIFY(c.removeSubgroupParam(QStringLiteral("G1"), QStringLiteral("S1"), QStringLiteral("a")));
        QCOMPARE(c.getParamsFromSubgroup(QStringLiteral("G1"), QStringLiteral("S1")),
                 (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
        QVERIFY(!c.moveSubgroupParamDown(QStringLiteral("G1"), QStringLiteral("S1"), QStringLiteral("c")));
        QVERIFY(!c.moveSubgroupParamUp(QStringLiteral("G1"), QStringLiteral("S1"), QStringLiteral("b")));
        QVERIFY(c.moveSubgroupParamUp(QStringLiteral("G1"), QStringLiteral("S1"), QStringLiteral("c")));
        // "C" matches "c" regardless of case. After the move up the list is b, c, a, and the new
        // name takes over the middle place.
        QVERIFY(c.renameSubgroupParam(QStringLiteral("G1"), QStringLiteral("S1"), QStringLiteral("C"),
                                      QStringLiteral("::sep::Title")));
        QCOMPARE(c.getParamsFromSubgroup(QStringLiteral("G1"), QStringLiteral("S1")),
                 (QStringList{QStringLiteral("b"), QStringLiteral("::sep::Title"), QStringLiteral("a")}));
        QVERIFY(c.renameSubgroup(QStringLiteral("G1"), QStringLiteral("S2"), QStringLiteral("Renamed")));
        QVERIFY(c.removeSubgroup(QStringLiteral("G1"), QStringLiteral("renamed")));
        QVERIFY(!c.removeSubgroup(QStringLiteral("G1"), QStringLiteral("renamed")));
        QVERIFY(c.removeGroup(QStringLiteral("G2")));
        QVERIFY(!c.removeGroup(QStringLiteral("G2")));
        QCOMPARE(c.getParamGroups(), QStringList{QStringLiteral("G1")});
    }

    // The tolerance depends on vTx and grows with the value: 0.09 at 1000 is ignored, while 0.0002
    // at 0.5 is listed. It is far wider than the 1e-6 of ConfigParam::sameValue().
    void differingParams_data()
    {
        QTest::addColumn<int>("vTx");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("listed");
        // The cast makes the enumerator match the int column, as the stream operator checks the
        // type against the column.
        QTest::newRow("scaled32 1000 vs 1000.09") << int(TX_SCALED32) << 1000.0 << 1000.09 << false;
        QTest::newRow("0.5 vs 0.5002") << int(TX_FLOAT32_AUTO) << 0.5 << 0.5002 << true;
        QTest::newRow("0.5 vs 0.50005") << int(TX_FLOAT32_AUTO) << 0.5 << 0.50005 << false;
        QTest::newRow("scaled16 1 percent") << int(TX_SCALED16) << 100.0 << 100.9 << false;
        // TX_SCALED16 has the coarser allowance: at 100 a difference of 0.9 passes and 2.5 does
        // not.
        QTest::newRow("scaled16 beyond") << int(TX_SCALED16) << 100.0 << 102.5 << true;
        QTest::newRow("nan") << int(TX_FLOAT32_AUTO) << std::nan("") << 1.0 << true;
    }

    void differingParams()
    {
        QFETCH(int, vTx);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, listed);

        ConfigParams ca;
        ConfigParams cb;
        ConfigParam p = make(ConfigParam::TypeDouble, a);
        p.vTx = vTx;
        ca.addParam(QStringLiteral("x"), p);
        // The first set holds its own copy by now, so reusing p gives two parameters that differ
        // in nothing but the value.
        p.valDouble = b;
        cb.addParam(QStringLiteral("x"), p);
        QCOMPARE(ca.differingParams(cb).contains(QStringLiteral("x")), listed);
    }

    // Only a parameter that exists in both sets with the same type can be listed.
    void differingParamsOtherKinds()
    {
        ConfigParams a;
        ConfigParams b;
        fill(a);
        fill(b);
        b.updateParamString(QStringLiteral("s"), QStringLiteral("xyz"));
        b.updateParamInt(QStringLiteral("bf"), 1);
        b.deleteParam(QStringLiteral("e"));
        // The old "i" must go first, since addParam() refuses a name that is already present.
        b.deleteParam(QStringLiteral("i"));
        b.addParam(QStringLiteral("i"), make(ConfigParam::TypeBitfield, 0.0, 1));

        QTest::ignoreMessage(QtWarningMsg, "\"e\" not found");
        // "e" is missing from b and "i" has another type there, so neither is listed. The result
        // follows the order of a: "s", then "bf" with 5 against 1.
        QCOMPARE(a.differingParams(b), (QStringList{QStringLiteral("s"), QStringLiteral("bf")}));
    }
};

QTEST_GUILESS_MAIN(TestConfigParams)
#include "tst_configparams.moc"
