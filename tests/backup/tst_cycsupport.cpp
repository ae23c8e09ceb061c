/*
 * Checks what is derived from the hardware name a controller reports: its model and the firmware
 * builds that fit, the note shown to the user, whether a firmware's hardware list covers it, and
 * which label build belongs to it. A full name has 20 characters, ten for the model padded with
 * blanks and ten for a stamp, and many cases turn on how that stamp begins. Most tests are tables
 * of such names with the expected answer, so a new controller is usually covered by adding a row.
 */
#include "cycsupport.h"

#include <QtTest/QtTest>

// Recognition and build choice for an outside maker's controllers, from the
// hardware names their firmware reports, against the built-in tables.

class TestCycSupport : public QObject
{
    Q_OBJECT

private slots:
    void tablesAreComplete()
    {
        // The counts pin the built-in table: 55 names, of which 9 lead to a label build. A
        // resource that does not exist gives an empty object.
        const QJsonObject names = cycResourceJson(QStringLiteral("hw_names.json"));
        QCOMPARE(names.size(), 55);
        int withBuild = 0;
        for (auto it = names.begin(); it != names.end(); ++it) {
            // Names are looked up whole, trailing blanks included, so a key of another length
            // could not match a full name.
            QCOMPARE(it.key().size(), 20);
            if (!cycBuildFor(it.key()).isEmpty()) {
                withBuild++;
            }
        }
        QCOMPARE(withBuild, 9);
        QVERIFY(cycResourceJson(QStringLiteral("missing.json")).isEmpty());
    }

    // Builds are those certain to fit, while candidates are those between which the name cannot
    // decide. No row fills both, and a recognised model with neither is one without a build.
    void modelFor_data()
    {
        QTest::addColumn<QString>("hw");
        QTest::addColumn<bool>("isCyc");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("builds");
        QTest::addColumn<QStringList>("candidates");

        const QStringList none;
        const QStringList x6 = {QStringLiteral("CYC_X6_PRO"), QStringLiteral("CYC_X6_STEALTH")};
        const QStringList photons = {QStringLiteral("CYC_PHOTON"), QStringLiteral("CYC_PHOTON2")};
        const QStringList x12 = {QStringLiteral("CYC_X12")};
        const QStringList p2 = {QStringLiteral("CYC_PHOTON2")};
        QTest::newRow("x12 listed") << "X12       20240511RS" << true << "X12" << x12 << none;
        QTest::newRow("x12 bare") << "X12" << true << "X12" << x12 << none;
        // The model must stand alone or be padded to ten characters before the stamp. This is
        // neither, so it is not recognised at all.
        QTest::newRow("x12 short stamp") << "X12 2024" << false << "" << none << none;
        QTest::newRow("x6 dated") << "X6        20231115" << true << "X6" << none << x6;
        QTest::newRow("exoquad") << "X6-EXOQUAD20240101AB" << true << "X6-EXOQUAD" << none << x6;
        // The stamp begins with 240 and not with a date, which marks a different board: the model
        // is still recognised, but the two X6 candidates must not be offered.
        QTest::newRow("x6 240 board") << "X6        240ABC" << true << "X6" << none << none;
        QTest::newRow("photon oqc") << "Photon    OQC123" << true << "Photon" << none << none;
        QTest::newRow("photon") << "Photon    20231201  " << true << "Photon" << QStringList{"CYC_PHOTON"} << none;
        QTest::newRow("photon 2") << "Photon 2  20250808  " << true << "Photon 2" << p2 << none;
        QTest::newRow("proton late") << "Proton    20260610" << true << "Proton" << p2 << none;
        // The limit itself already counts as late: 20251210 gives the one certain build, and a day
        // earlier both remain candidates.
        QTest::newRow("proton threshold") << "Proton    20251210" << true << "Proton" << p2 << none;
        QTest::newRow("proton day before") << "Proton    20251209" << true << "Proton" << none << photons;
        QTest::newRow("proton early") << "Proton    20250218T" << true << "Proton" << none << photons;
        QTest::newRow("ac1") << "AC1OR4KW  20260327" << true << "AC1OR4KW" << none << none;
        QTest::newRow("x30") << "X30       20250101" << true << "X30" << none << none;
        QTest::newRow("kelb") << "60_MK6" << false << "" << none << none;
    }

    void modelFor()
    {
        QFETCH(QString, hw);
        QFETCH(bool, isCyc);
        QFETCH(QString, model);
        QFETCH(QStringList, builds);
        QFETCH(QStringList, candidates);
        const CycModel m = cycModelFor(hw);
        QCOMPARE(m.isCyc, isCyc);
        QCOMPARE(m.model, model);
        QCOMPARE(m.builds, builds);
        QCOMPARE(m.candidates, candidates);
        // There is a note for each recognised controller, even one without a build, and none for
        // other hardware.
        QCOMPARE(cycModelNote(m).isEmpty(), !isCyc);
    }

    // Goes through the kinds of note in turn: one certain build, two candidates, a board that is
    // not built for, and a model without any build.
    void notes()
    {
        QCOMPARE(cycModelNote(cycModelFor(QStringLiteral("X12       20240511RS"))),
                 QStringLiteral("This controller reports \"X12       20240511RS\", the name CYC's own firmware gives "
                                "a X12. Fernwick's build for it is CYC_X12, built from CYC's published source and "
                                "not tested on a unit. The included firmware is uploaded with the bootloader first: "
                                "CYC's own is older than compressed firmware images and would keep the old "
                                "firmware."));
        const QString x6 = cycModelNote(cycModelFor(QStringLiteral("X6        20231115")));
        QVERIFY(x6.contains(QStringLiteral("cannot be told from that: CYC_X6_PRO or CYC_X6_STEALTH, because CYC "
                                           "build the X6")));
        QVERIFY(cycModelNote(cycModelFor(QStringLiteral("X6        240ABC")))
                    .endsWith(QStringLiteral(" This is the X6 on CYC's 240 board, which Fernwick does not build.")));
        QVERIFY(cycModelNote(cycModelFor(QStringLiteral("AC1OR4KW  20260327")))
                    .endsWith(QStringLiteral(" Fernwick has no build for this CYC model.")));
    }

    void listMatches_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("hw");
        QTest::addColumn<bool>("matches");
        // The list is split at _o_ into 60_MK6 and cyc_x12. The second matches because the
        // reported name leads to the build CYC_X12 and case is ignored.
        QTest::newRow("build lower case") << "60_MK6_o_cyc_x12"
                                          << "X12       20240511RS" << true;
        // The name fits this build and CYC_X6_STEALTH equally well, so the list is refused rather
        // than accepted on a guess.
        QTest::newRow("candidate never") << "CYC_X6_PRO"
                                         << "X6        20231115" << false;
        QTest::newRow("name ignoring case") << "60_mk6_o_75_300"
                                            << "60_MK6" << true;
        // The reported name is compared as it is: the leading blank makes it a different one.
        QTest::newRow("untrimmed name") << "60_MK6"
                                        << " 60_MK6" << false;
        // An empty list matches an empty name, since the two texts are equal.
        QTest::newRow("both empty") << ""
                                    << "" << true;
        QTest::newRow("other") << "CYC_PHOTON"
                               << "X12       20240511RS" << false;
    }

    void listMatches()
    {
        QFETCH(QString, list);
        QFETCH(QString, hw);
        QFETCH(bool, matches);
        QCOMPARE(hwListMatches(list, hw), matches);
    }

    void buildFor_data()
    {
        QTest::addColumn<QString>("hw");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QStringList>("branches");
        QTest::newRow("main") << "Photon    20231201  "
                              << "tool2023" << QStringList{"main"};
        QTest::newRow("training") << "Photon    20260612AM"
                                  << "training" << QStringList{"training-mode"};
        // The stamp is known from several branches at once, so no single label build can be named,
        // yet the branches are still handed back.
        QTest::newRow("mixed lines") << "X12       20240627RS"
                                     << "" << QStringList{"backup/ios-before-reset-34f3896", "ios", "main"};
        QTest::newRow("unlisted") << "X12"
                                  << "" << QStringList();
    }

    void buildFor()
    {
        QFETCH(QString, hw);
        QFETCH(QString, build);
        QFETCH(QStringList, branches);
        // Filled beforehand to show that the call replaces the list. For the unlisted name it has
        // to come back empty.
        QStringList got{QStringLiteral("stale")};
        QCOMPARE(cycBuildFor(hw, &got), build);
        QCOMPARE(got, branches);
    }
};

QTEST_GUILESS_MAIN(TestCycSupport)
#include "tst_cycsupport.moc"
