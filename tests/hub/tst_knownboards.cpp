#include "knownboards.h"

#include <QtTest/QtTest>

// The hub's list of boards that proved themselves: which entry gives way
// when a bound is reached.
class TestKnownBoards : public QObject
{
    Q_OBJECT

private:
    static QString name(const char *tag, int i) { return QStringLiteral("%1%2").arg(QLatin1String(tag)).arg(i); }

private slots:
    // Past a bound the entry seen longest ago within that bound gives way,
    // and only that one; an entry seen again is the last to go.
    void boundsGiveWayByAge_data()
    {
        QTest::addColumn<int>("perAddress");
        QTest::addColumn<int>("addressesPerPrefix");
        QTest::addColumn<int>("prefixes");
        QTest::addColumn<int>("limit");
        QTest::newRow("one address") << KnownBoards::kMaxPerAddress + 5 << 1 << 1 << KnownBoards::kMaxPerAddress;
        QTest::newRow("one network") << 4 << KnownBoards::kMaxPerPrefix / 4 + 3 << 1 << KnownBoards::kMaxPerPrefix;
        QTest::newRow("everywhere") << 1 << 1 << KnownBoards::kMaxBoards + 7 << KnownBoards::kMaxBoards;
    }

    void boundsGiveWayByAge()
    {
        QFETCH(int, perAddress);
        QFETCH(int, addressesPerPrefix);
        QFETCH(int, prefixes);
        QFETCH(int, limit);
        KnownBoards known;
        // An old board on another network, seen again later.
        known.remember(QStringLiteral("elsewhere"), "pw", QStringLiteral("10.9.9.9"), QStringLiteral("10.9.9.0/24"));
        QStringList order;
        for (int p = 0; p < prefixes; p++) {
            for (int a = 0; a < addressesPerPrefix; a++) {
                for (int i = 0; i < perAddress; i++) {
                    const QString uuid = name("b", int(order.size()));
                    known.remember(uuid, "pw", QStringLiteral("10.%1.%2.%3").arg(p / 256).arg(p % 256).arg(a),
                                   QStringLiteral("10.%1.%2.0/24").arg(p / 256).arg(p % 256));
                    order.append(uuid);
                    if (order.size() == 2) {
                        known.remember(QStringLiteral("elsewhere"), "pw", QStringLiteral("10.9.9.9"),
                                       QStringLiteral("10.9.9.0/24"));
                    }
                }
            }
        }
        const int gone = int(order.size()) - limit;
        QVERIFY(gone > 0);
        for (int i = 0; i < order.size(); i++) {
            QVERIFY2(known.isKnown(order.at(i), "pw") == (i >= gone), qPrintable(order.at(i)));
        }
        // Only the bound reached took anything away.
        QCOMPARE(known.isKnown(QStringLiteral("elsewhere"), "pw"), prefixes == 1);
        QVERIFY(known.size() <= KnownBoards::kMaxBoards);
    }

    // Known means known with that password; a proof under another one does
    // not replace it, one under the same one renews it.
    void passwordMatters()
    {
        KnownBoards known;
        QVERIFY(known.remember(QStringLiteral("b"), "one", QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.0/24")));
        QVERIFY(known.isKnown(QStringLiteral("b"), "one"));
        QVERIFY(!known.isKnown(QStringLiteral("b"), "two"));
        QVERIFY(!known.isKnown(QStringLiteral("c"), "one"));
        QVERIFY(!known.remember(QStringLiteral("b"), "two", QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.0/24")));
        QVERIFY(known.isKnown(QStringLiteral("b"), "one"));
        QVERIFY(!known.isKnown(QStringLiteral("b"), "two"));
        QVERIFY(known.isKnownOtherwise(QStringLiteral("b"), "two"));
        QVERIFY(known.remember(QStringLiteral("b"), "one", QStringLiteral("10.1.0.1"), QStringLiteral("10.1.0.0/24")));
        QCOMPARE(known.size(), 1);
    }

    // Another password takes a known board's entry only once the board has
    // been away for the age limit, or from the tool that proved the board
    // under its own password a moment before: its owner, who gave it a new
    // one.
    void newPasswordTakesOver_data()
    {
        QTest::addColumn<qint64>("awayMs");
        QTest::addColumn<QString>("oldProofTool");
        QTest::addColumn<QString>("newProofTool");
        QTest::addColumn<QString>("boardAt");
        QTest::addColumn<bool>("takes");
        // From the tool's proof to the board's last visit.
        QTest::addColumn<qint64>("visitAfterMs");
        const QString there = QStringLiteral("10.0.0.1");
        const qint64 day = 24 * 3600 * 1000;
        const QString owner = QStringLiteral("192.0.2.7");
        const QString other = QStringLiteral("198.51.100.9");
        QTest::newRow("away a day, no tool") << day << QString() << QString() << there << false << qint64(1000);
        QTest::newRow("away a day, another tool") << day << owner << other << there << false << qint64(1000);
        QTest::newRow("away 30 days less a minute")
            << 30 * day - 60000 << QString() << other << there << false << qint64(1000);
        QTest::newRow("away 30 days") << 30 * day << QString() << other << there << true << qint64(1000);
        QTest::newRow("away 30 days, no tool") << 30 * day << QString() << QString() << there << true << qint64(1000);
        // The tool's proof came a second before the board was last seen.
        QTest::newRow("owner's tool within the window")
            << KnownBoards::kRepairWindowMs - 1000 << owner << owner << there << true << qint64(1000);
        QTest::newRow("owner's tool after the window")
            << KnownBoards::kRepairWindowMs - 999 << owner << owner << there << false << qint64(1000);
        QTest::newRow("owner's tool, the board elsewhere") << KnownBoards::kRepairWindowMs - 1000 << owner << owner
                                                           << QStringLiteral("10.0.0.2") << false << qint64(1000);
        // The age counts from the last visit, not from the proof before it.
        QTest::newRow("proved 40 days ago, away 29") << 29 * day << owner << other << there << false << 11 * day;
        QTest::newRow("proved 40 days ago, away 30") << 30 * day << owner << other << there << true << 10 * day;
        QTest::newRow("the stay proved it, no tool did")
            << qint64(1000) << QString() << owner << there << false << qint64(1000);
    }

    void newPasswordTakesOver()
    {
        QFETCH(qint64, awayMs);
        QFETCH(QString, oldProofTool);
        QFETCH(QString, newProofTool);
        QFETCH(QString, boardAt);
        QFETCH(bool, takes);
        QFETCH(qint64, visitAfterMs);
        qint64 now = 5000;
        KnownBoards known;
        known.setClock([&now]() { return now; });
        const QString prefix = QStringLiteral("10.0.0.0/24");
        QVERIFY(known.remember(QStringLiteral("b"), "one", QStringLiteral("10.0.0.1"), prefix, oldProofTool));
        // Logged in again under its password, then gone: the last time it
        // was seen, and the tool's proof still counts.
        now += visitAfterMs;
        QVERIFY(known.remember(QStringLiteral("b"), "one", QStringLiteral("10.0.0.1"), prefix));
        known.seen(QStringLiteral("b"), "one");
        now += awayMs;
        QCOMPARE(known.remember(QStringLiteral("b"), "two", boardAt, prefix, newProofTool), takes);
        QCOMPARE(known.isKnown(QStringLiteral("b"), "two"), takes);
        QCOMPARE(known.isKnown(QStringLiteral("b"), "one"), !takes);
        QCOMPARE(known.size(), 1);
    }

    // With the whole list full, a flood from a few networks gives way among
    // its own entries: a board remembered first from a network of its own
    // stays, however many the flood remembers after it.
    void fullListGivesWayInLargestPrefix_data()
    {
        QTest::addColumn<int>("prefixes");
        QTest::newRow("33 networks") << 33;
        QTest::newRow("40 networks") << 40;
        QTest::newRow("64 networks") << 64;
    }

    void fullListGivesWayInLargestPrefix()
    {
        QFETCH(int, prefixes);
        KnownBoards known;
        known.remember(QStringLiteral("real"), "pw", QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.0/24"));
        for (int round = 0; round < 2; round++) {
            for (int p = 0; p < prefixes; p++) {
                for (int i = 0; i < KnownBoards::kMaxPerPrefix; i++) {
                    known.remember(QStringLiteral("f%1-%2-%3").arg(round).arg(p).arg(i), "pw",
                                   QStringLiteral("10.0.%1.%2").arg(p).arg(i / KnownBoards::kMaxPerAddress),
                                   QStringLiteral("10.0.%1.0/24").arg(p));
                }
            }
        }
        QVERIFY(known.isKnown(QStringLiteral("real"), "pw"));
        QCOMPARE(known.size(), KnownBoards::kMaxBoards);
    }
};

QTEST_GUILESS_MAIN(TestKnownBoards)
#include "tst_knownboards.moc"
