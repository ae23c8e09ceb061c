/*
 * Drives UpdateCheck over real HTTP against a small local server and checks what its signals
 * report. init starts a fresh server for a test and points KT_RELEASES_BASE_URL at it; the test
 * then sets routes for the channel files, starts a request and waits for the signal with a five
 * second limit. Request counts on the server show which channels were asked, which the signal
 * alone cannot tell. The later tests call static helpers of UpdateCheck on JSON built in memory
 * and need no request.
 */
#include "httptestserver.h"
#include "signalwait.h"
#include "updatecheck.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QStandardPaths>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

// The release check against a release server on loopback.

namespace {

// The running build's commit in these tests. It has eight digits, so channel files can name it
// with one more digit or in capitals.
const QString kCommit = QStringLiteral("abcdef12");

// Builds the body of a channel file. An empty set leaves the key out altogether, which is how the
// rows without a date are made.
QByteArray channelFile(const QString &release, const QString &tool, const QString &set = QString())
{
    QJsonObject o{{"release", release}, {"commits", QJsonObject{{"tool", tool}}}};
    if (!set.isEmpty()) {
        o.insert(QStringLiteral("set"), set);
    }
    return QJsonDocument(o).toJson();
}

// Builds one release of a change history. With the default argument the app list is present but
// empty, a release without any changes.
QJsonObject release(const QString &text, const QJsonArray &app = QJsonArray())
{
    return QJsonObject{{"release", text}, {"entries", QJsonObject{{"app", app}}}};
}

QJsonObject item(int level, const QString &text)
{
    return QJsonObject{{"level", level}, {"text", text}};
}

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private:
    // Lives for one test function or data row: init creates it and cleanup deletes it, so routes
    // and request counts never carry over.
    HttpTestServer *mServer = nullptr;

    // Runs a check of channel and returns the arguments of finished.
    QList<QVariant> runCheck(const QString &channel)
    {
        UpdateCheck check;
        check.setBuildIdentity(kCommit, QStringLiteral("20260101"));
        // The spy is attached before the check starts, so the emission cannot be missed.
        QSignalSpy spy(&check, &UpdateCheck::finished);
        check.check(channel);
        if (!SignalWait::wait(&check, &UpdateCheck::finished, 5000)) {
            // A timeout gives an empty list. Callers therefore compare the size first or read with
            // value(n), which yields an invalid QVariant where at(n) would assert.
            return {};
        }
        // By position the arguments are success, newer, release, the channel that answered and the
        // error text.
        return spy.value(0);
    }

private slots:
    // Test mode moves the QStandardPaths locations to separate test directories, away from the
    // user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // Qt Test calls init before each data row too, so a row starts with no routes and with
        // counts at zero.
        mServer = new HttpTestServer(this);
        QVERIFY(mServer->listen());
        // No trailing "/": the check adds it.
        qputenv("KT_RELEASES_BASE_URL", mServer->url(QString()).toString().toUtf8());
    }

    void cleanup()
    {
        delete mServer;
        // The address names a server that has just been deleted, so it must not stay in the
        // environment.
        qunsetenv("KT_RELEASES_BASE_URL");
    }

    void newer_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("newer");
        // ABCDEF123 counts as the same commit as abcdef12: case is ignored and the shorter one
        // only has to be a prefix of the longer.
        QTest::newRow("same commit, capitals, one more digit") << channelFile("7.01.x", "ABCDEF123") << false;
        // The file's date may be written with dashes: 2025-12-31 is still found to be older than
        // the build's 20260101, so a differing commit is not enough.
        QTest::newRow("other commit, older date") << channelFile("7.01.x", "1234567", "2025-12-31") << false;
        // Without a date to compare, the differing commit decides alone.
        QTest::newRow("other commit, no date") << channelFile("7.01.x", "1234567") << true;
        QTest::newRow("other commit, later date") << channelFile("7.01.x", "1234567", "20260102") << true;
        // Six digits are too few to identify a commit, while the seven of 1234567 in the other
        // rows are enough.
        QTest::newRow("short tool commit") << channelFile("7.01.x", "123456") << false;
        QTest::newRow("no release") << channelFile("", "1234567") << false;
    }

    void newer()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, newer);
        mServer->setRoute(QStringLiteral("/channels/edge.json"), HttpTestServer::route(200, file));
        const QList<QVariant> args = runCheck(QStringLiteral("edge"));
        // QCOMPARE leaves the function on failure, so the at() calls below run only on a full
        // list.
        QCOMPARE(args.size(), 5);
        // A file that offers nothing usable, such as the short commit, is still a successful
        // check; it just reports nothing newer.
        QCOMPARE(args.at(0).toBool(), true);
        QCOMPARE(args.at(1).toBool(), newer);
        QCOMPARE(args.at(3).toString(), QStringLiteral("edge"));
    }

    void channels()
    {
        // Only "stable" exactly is the stable channel.
        mServer->setRoute(QStringLiteral("/channels/edge.json"),
                          HttpTestServer::route(200, channelFile("7.01.abc", "1234567")));
        // The capital S makes this a name other than stable, so edge is asked directly and the
        // stable file is never requested.
        QList<QVariant> args = runCheck(QStringLiteral("Stable"));
        QCOMPARE(args.value(0).toBool(), true);
        QCOMPARE(mServer->requestCount(QStringLiteral("/channels/stable.json")), 0);

        // A stable channel that is not there falls back to edge.
        args = runCheck(QStringLiteral("stable"));
        // The count covers the whole test, so 1 means that this second run asked for stable once
        // before it fell back.
        QCOMPARE(mServer->requestCount(QStringLiteral("/channels/stable.json")), 1);
        QCOMPARE(args.value(0).toBool(), true);
        QCOMPARE(args.value(2).toString(), QStringLiteral("7.01.abc"));
        // The reported channel is the one that answered, not the one asked for.
        QCOMPARE(args.value(3).toString(), QStringLiteral("edge"));

        // A 2xx status is not enough: 202 has a body but no channel file, and is reported as an
        // error.
        mServer->setRoute(QStringLiteral("/channels/edge.json"), HttpTestServer::route(202, "accepted"));
        args = runCheck(QStringLiteral("edge"));
        QCOMPARE(args.value(0).toBool(), false);
        QCOMPARE(args.value(4).toString(), QStringLiteral("HTTP 202"));

        // The body is valid JSON, but an array where an object is required.
        mServer->setRoute(QStringLiteral("/channels/edge.json"), HttpTestServer::route(200, "[1]"));
        args = runCheck(QStringLiteral("edge"));
        QCOMPARE(args.value(4).toString(), QStringLiteral("not a channel file"));

        // A missing edge channel is an error of its own.
        mServer->setRoute(QStringLiteral("/channels/edge.json"), HttpTestServer::route(404, "no"));
        args = runCheck(QStringLiteral("stable"));
        QCOMPARE(args.value(0).toBool(), false);
        QCOMPARE(args.value(3).toString(), QStringLiteral("edge"));
        QVERIFY(!args.value(4).toString().isEmpty());
    }

    // Unlike check, checkChannelRelease answers for the named channel alone. A missing stable file
    // is a failure even though edge is available.
    void channelReleaseDoesNotFallBack()
    {
        mServer->setRoute(QStringLiteral("/channels/edge.json"),
                          HttpTestServer::route(200, channelFile("7.01.x", "ABCDEF12")));
        UpdateCheck check;
        check.setBuildIdentity(kCommit, QString());
        QSignalSpy spy(&check, &UpdateCheck::channelReleaseChecked);
        check.checkChannelRelease(QStringLiteral("stable"));
        QVERIFY(SignalWait::wait(&check, &UpdateCheck::channelReleaseChecked, 5000));
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QCOMPARE(mServer->requestCount(QStringLiteral("/channels/edge.json")), 0);

        // The same object serves a second request, whose emission the spy stores at index 1.
        check.checkChannelRelease(QStringLiteral("edge"));
        QVERIFY(SignalWait::wait(&check, &UpdateCheck::channelReleaseChecked, 5000));
        QCOMPARE(spy.at(1).at(0).toBool(), true);
        // True for a channel commit that equals kCommit apart from case, the match that makes
        // finished report nothing newer.
        QCOMPARE(spy.at(1).at(1).toBool(), true);
    }

    void changesFallBack()
    {
        const QJsonObject history{{"releases", QJsonArray{release("7.01.abcdef1")}}};
        mServer->setRoute(QStringLiteral("/channels/edge-changes.json"),
                          HttpTestServer::route(200, QJsonDocument(history).toJson()));
        UpdateCheck check;
        QSignalSpy spy(&check, &UpdateCheck::changesFetched);
        // Only the edge history has a route, so an answer here proves the fallback. The file
        // arrives as the whole object, unfiltered.
        check.fetchChanges(QStringLiteral("stable"));
        QVERIFY(SignalWait::wait(&check, &UpdateCheck::changesFetched, 5000));
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(0).at(1).toJsonObject(), history);
    }

    void noServerIsToldAndAsksNothing()
    {
        qputenv("KT_RELEASES_BASE_URL", QByteArray());
        // With the variable empty the built-in address applies. If there is one, the check would
        // go out to that server, so the test is skipped.
        if (!UpdateCheck::defaultReleasesBaseUrl().isEmpty()) {
            QSKIP("this build names a release server");
        }
        const QList<QVariant> args = runCheck(QStringLiteral("edge"));
        QCOMPARE(args.value(0).toBool(), false);
        QCOMPARE(args.value(4).toString(), QStringLiteral("no release server is configured"));
        // The loopback server is still listening and would have counted a request.
        QCOMPARE(mServer->totalRequests(), 0);
    }

    // The result runs from newest to oldest, leaves out from and includes to.
    void releasesBetween_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("releases");
        QTest::newRow("to newest") << "3333333"
                                   << "" << QStringList{"4.0.4444444"};
        // 4444444abc matches the release commit 4444444 because the shorter one is its prefix.
        QTest::newRow("run") << "1111111"
                             << "4444444abc" << QStringList{"4.0.4444444", "3.0.3333333", "2.0.2222222"};
        // An end that is not in the history gives nothing, whereas an unknown start, in the next
        // row, lets the run reach the oldest release.
        QTest::newRow("unknown to") << "1111111"
                                    << "9999999" << QStringList();
        QTest::newRow("unknown from") << "9999999"
                                      << "2222222" << QStringList{"2.0.2222222", "1.0.1111111"};
        QTest::newRow("same") << "3333333"
                              << "3333333" << QStringList();
        // If 33 were accepted as a prefix, the run would stop before 3.0.3333333 and hold just one
        // release. It is treated as unknown instead.
        QTest::newRow("short commits never match")
            << "33"
            << "" << QStringList{"4.0.4444444", "3.0.3333333", "2.0.2222222", "1.0.1111111"};
    }

    void releasesBetween()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, releases);
        QJsonArray all;
        for (int i = 4; i >= 1; --i) {
            // Newest first, as the function expects: i = 4 gives 4.0.4444444 and i = 1 gives
            // 1.0.1111111.
            all.append(release(QStringLiteral("%1.0.%2").arg(i).arg(QString(7, QChar('0' + i)))));
        }
        const QJsonArray got = UpdateCheck::releasesBetween(QJsonObject{{"releases", all}}, from, to);
        QStringList names;
        for (const QJsonValue &v : got) {
            names.append(v.toObject().value(QStringLiteral("release")).toString());
        }
        QCOMPARE(names, releases);
    }

    void changesToHtml()
    {
        // A level is a depth of nested lists: going from 0 to 1 opens one more ul, and the end
        // closes both. Item text is HTML-escaped.
        QCOMPARE(
            UpdateCheck::changesToHtml(QJsonArray{release("7.01.abcdef1", QJsonArray{item(0, "a<b"), item(1, "c")})}),
            QStringLiteral("<h3>7.01.abcdef1</h3><p><b>Fernwick Tool</b></p><ul><li>a&lt;b</li><ul><li>c</li>"
                           "</ul></ul>"));
        // Levels are clamped to 0..3; empty releases add nothing.
        QCOMPARE(UpdateCheck::changesToHtml(
                     QJsonArray{release("x", QJsonArray{item(5, "deep"), item(-2, "top")}), release("empty")}),
                 QStringLiteral("<h3>x</h3><p><b>Fernwick Tool</b></p><ul><ul><ul><ul><li>deep</li></ul></ul></ul>"
                                "<li>top</li></ul>"));
        // Firmware is printed before packages although it is listed second here, and the release
        // name is escaped as well.
        const QJsonObject sections{
            {"release", "r\"1"},
            {"entries", QJsonObject{{"packages", QJsonArray{item(0, "p")}}, {"firmware", QJsonArray{item(0, "f&")}}}}};
        QCOMPARE(UpdateCheck::changesToHtml(QJsonArray{sections}),
                 QStringLiteral("<h3>r&quot;1</h3><p><b>Controller firmware</b></p><ul><li>f&amp;</li></ul>"
                                "<p><b>Packages</b></p><ul><li>p</li></ul>"));
    }

    // The commit is the third field between dots, so a further field such as d is ignored. A third
    // field that is empty or absent gives an empty string.
    void releaseCommit()
    {
        QCOMPARE(UpdateCheck::releaseCommit(QStringLiteral("7.01.abc.d")), QStringLiteral("abc"));
        QCOMPARE(UpdateCheck::releaseCommit(QStringLiteral("7..")), QString());
        QCOMPARE(UpdateCheck::releaseCommit(QStringLiteral("7.01")), QString());
    }
};

// Runs on a QCoreApplication, which is enough for networking and timers without a display.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
