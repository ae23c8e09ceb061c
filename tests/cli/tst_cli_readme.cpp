#include "testports.h"
#include "toolrun.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

// The README followed word for word, as a newcomer would: its commands run
// against the simulated controller, each on a fresh settings folder that
// holds only what the README says to put there, and what they print is read
// as a person reads it. Usage errors and files that cannot be used are told
// in one sentence that says what to do.
class TestCliReadme : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    toolrun::SimBoard mBoard;
    QString mReadme;

    // The settings the README gives for scripted runs, as key and value.
    QList<QPair<QString, QString>> readmeSettings() const
    {
        QList<QPair<QString, QString>> keys;
        const qsizetype start = mReadme.indexOf(QLatin1String("[General]"));
        if (start < 0) {
            return keys;
        }
        const QStringList lines = mReadme.mid(start).split(QLatin1Char('\n'));
        for (int i = 1; i < lines.size(); ++i) {
            const QString line = lines[i].trimmed();
            if (line.isEmpty() && !keys.isEmpty()) {
                break;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0) {
                keys.append({line.left(eq), line.mid(eq + 1)});
            }
        }
        return keys;
    }

    // A settings folder of its own, with only the README's keys in it.
    QProcessEnvironment freshEnvironment(const QString &name)
    {
        const QString home = mDir.filePath(name);
        QDir(home).removeRecursively();
        QDir().mkpath(home + QStringLiteral("/home"));
        QTemporaryDir dummy;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("HOME"), home + QStringLiteral("/home"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KT_SCREENSHOT_WAIT_MS"), QStringLiteral("200"));
        // No release server: the windows' own fetches fail as offline.
        env.insert(QStringLiteral("KT_RELEASES_BASE_URL"), QStringLiteral("http://127.0.0.1:9/"));
        QSettings seed(home + QStringLiteral("/config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
        for (const auto &[key, value] : readmeSettings()) {
            seed.setValue(key, value);
        }
        seed.sync();
        return env;
    }

    // The README's command lines for the program, with the simulator's port
    // in place of <n>.
    QList<QStringList> readmeCommands() const
    {
        QList<QStringList> commands;
        static const QRegularExpression command(QStringLiteral("build/src/app/fernwick-tool ([^`#\\n]*)"));
        for (auto it = command.globalMatch(mReadme); it.hasNext();) {
            QString line = it.next().captured(1).trimmed();
            if (!line.contains(QLatin1String("--"))) {
                continue;
            }
            line.replace(QLatin1String("<n>"), QString::number(mBoard.tcp().section(QLatin1Char(':'), 1).toInt()));
            line.remove(QLatin1Char('"'));
            commands.append(line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        }
        return commands;
    }

    // A window start without a capture runs until it is closed: it is read
    // for a while and then ended.
    static toolrun::Result runFor(const QProcessEnvironment &env, const QStringList &args, int ms,
                                  const QString &folder, bool stayOpen = false)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral(FW_TOOL_PATH), args);
        toolrun::Result r;
        if (!p.waitForStarted(10000)) {
            return r;
        }
        // A window that stays open is read until it said it connected, and
        // a little longer for what a start prints after that.
        QElapsedTimer clock;
        clock.start();
        qint64 connectedAt = -1;
        while (p.state() != QProcess::NotRunning && clock.elapsed() < ms) {
            p.waitForFinished(200);
            r.out += QString::fromUtf8(p.readAllStandardOutput());
            r.err += QString::fromUtf8(p.readAllStandardError());
            if (stayOpen && connectedAt < 0 && (r.out + r.err).contains(QLatin1String("Connected"))) {
                connectedAt = clock.elapsed();
            }
            if (stayOpen && connectedAt >= 0 && clock.elapsed() - connectedAt > 3000) {
                break;
            }
        }
        if (p.state() == QProcess::NotRunning) {
            r.code = qint8(quint8(p.exitCode()));
        } else {
            toolrun::stop(p);
            r.code = 1000;
        }
        r.out += QString::fromUtf8(p.readAllStandardOutput());
        r.err += QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // What a newcomer should not meet: Qt's quoting of a value, a function
    // name in front of a sentence, the same line twice.
    static QString unplainLine(const QString &output)
    {
        static const QRegularExpression quotedValue(QStringLiteral("(^|\\s)\"[^\"]*\"(\\s|$)"));
        static const QRegularExpression functionPrefix(QStringLiteral("^[a-z]+[A-Z][A-Za-z]*: "));
        QSet<QString> seen;
        for (const QString &raw : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1String("--showPage:"))) {
                continue;
            }
            if (quotedValue.match(line).hasMatch() || functionPrefix.match(line).hasMatch() || seen.contains(line)) {
                return line;
            }
            seen.insert(line);
        }
        return QString();
    }

    // The round things drawn whole in a picture: each ring of pixels set off
    // from the page's own colour whose box is square and touches no edge. A
    // round cut by the picture's edge or hidden behind a bar joins that
    // edge or bar and is no longer square. Rings inside a ring (a face
    // inside its rim) count once.
    static QList<QRect> wholeRounds(const QImage &picture)
    {
        const QImage img = picture.convertToFormat(QImage::Format_RGB32);
        const int w = img.width();
        const int h = img.height();
        QHash<QRgb, int> count;
        for (int y = 0; y < h; y += 3) {
            for (int x = 0; x < w; x += 3) {
                ++count[img.pixel(x, y)];
            }
        }
        QRgb page = 0;
        int most = 0;
        for (auto it = count.cbegin(); it != count.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                page = it.key();
            }
        }
        const auto drawn = [&](int x, int y) {
            const QRgb c = img.pixel(x, y);
            return qMax(qMax(qAbs(qRed(c) - qRed(page)), qAbs(qGreen(c) - qGreen(page))), qAbs(qBlue(c) - qBlue(page)))
                > 24;
        };
        std::vector<char> seen(size_t(w) * size_t(h), 0);
        QList<QRect> rounds;
        std::vector<QPoint> todo;
        for (int y0 = 0; y0 < h; ++y0) {
            for (int x0 = 0; x0 < w; ++x0) {
                if (seen[size_t(y0) * w + x0] || !drawn(x0, y0)) {
                    continue;
                }
                QRect box(x0, y0, 1, 1);
                seen[size_t(y0) * w + x0] = 1;
                todo.assign(1, QPoint(x0, y0));
                while (!todo.empty()) {
                    const QPoint p = todo.back();
                    todo.pop_back();
                    box |= QRect(p, QSize(1, 1));
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int x = p.x() + dx;
                            const int y = p.y() + dy;
                            if (x >= 0 && y >= 0 && x < w && y < h && !seen[size_t(y) * w + x] && drawn(x, y)) {
                                seen[size_t(y) * w + x] = 1;
                                todo.push_back(QPoint(x, y));
                            }
                        }
                    }
                }
                const bool inside = box.left() > 0 && box.top() > 0 && box.right() < w - 1 && box.bottom() < h - 1;
                if (inside && box.width() >= 80 && qAbs(box.width() - box.height()) <= qMax(4, box.width() / 10)) {
                    rounds << box;
                }
            }
        }
        QList<QRect> outer;
        for (const QRect &r : rounds) {
            if (std::none_of(rounds.cbegin(), rounds.cend(), [&](const QRect &o) { return o != r && o.contains(r); })) {
                outer << r;
            }
        }
        return outer;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        QFile readme(QStringLiteral(FW_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        mReadme = QString::fromUtf8(readme.readAll());
        QVERIFY(!readmeSettings().isEmpty());
        QVERIFY(mBoard.start(toolrun::environment(mDir), mDir.filePath(QStringLiteral("sim"))));
    }

    // Every command line of the README, on fresh settings: it ends as it
    // should (a capture with its picture, a job with 0, a window stays), and
    // what it printed reads as sentences.
    void readmeCommandsSpeakPlainly()
    {
        const QList<QStringList> commands = readmeCommands();
        QVERIFY2(commands.size() >= 8, qPrintable(QString::number(commands.size())));
        // The package lines share one folder, as they share one terminal in
        // the README: the description first, then the package built from it.
        const QString packages = mDir.filePath(QStringLiteral("readme-packages"));
        QVERIFY(QDir().mkpath(packages));
        static const QRegularExpression printfLine(QStringLiteral("\n    (printf [^\n]*)"));
        for (auto it = printfLine.globalMatch(mReadme); it.hasNext();) {
            QProcess sh;
            sh.setWorkingDirectory(packages);
            sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), it.next().captured(1)});
            QVERIFY(sh.waitForFinished(10000) && sh.exitCode() == 0);
        }
        int n = 0;
        for (QStringList args : commands) {
            const QString name = QStringLiteral("readme-%1").arg(n++);
            QProcessEnvironment env = freshEnvironment(name);
            const bool package
                = args.contains(QStringLiteral("--buildPkg")) || args.contains(QStringLiteral("--installPkg"));
            const QString folder = package ? packages : mDir.filePath(name);
            // Paths into the checkout, as the README's lines run from it.
            for (QString &arg : args) {
                arg.replace(QLatin1String("res/qml/"), QStringLiteral(FW_SOURCE_DIR "/res/qml/"));
            }
            const int shot = args.indexOf(QStringLiteral("--screenshot"));
            const bool job = package || args.contains(QStringLiteral("--getMcConf"));
            // A capture of the board's tab, with the README's key for it.
            if (args.contains(QStringLiteral("AppUi")) && shot >= 0) {
                QSettings seed(mDir.filePath(name) + QStringLiteral("/config/Fernwick/Fernwick Tool.conf"),
                               QSettings::IniFormat);
                QVERIFY(mReadme.contains(QLatin1String("`askQmlLoad=false` under `[General]`")));
                seed.setValue(QStringLiteral("askQmlLoad"), false);
            }
            const toolrun::Result r = runFor(env, args, 60000, folder, shot < 0 && !job);
            const QString all = r.out + r.err;
            const QString context = args.join(QLatin1Char(' ')) + QStringLiteral("\n") + all;
            if (shot >= 0 || job) {
                QVERIFY2(r.code == 0, qPrintable(context));
            } else {
                QVERIFY2(r.code == 1000, qPrintable(context));
            }
            if (shot >= 0) {
                QVERIFY2(QFile::exists(QDir(folder).filePath(args.value(shot + 1))), qPrintable(context));
            }
            if (args.contains(QStringLiteral("--kelbTcp"))) {
                QVERIFY2(all.contains(QLatin1String("Connect")), qPrintable(context));
            }
            if (args.contains(QStringLiteral("AppUi"))) {
                QVERIFY2(!all.contains(QLatin1String("no page named")), qPrintable(context));
            }
            // The board's own interface, the README's RtData, with its four
            // gauges drawn whole inside the page.
            if (args.contains(QStringLiteral("AppUi")) && shot >= 0) {
                const QString picture = QDir(folder).filePath(args.value(shot + 1));
                const QList<QRect> gauges = wholeRounds(QImage(picture));
                if (gauges.size() != 4) {
                    // Kept for whoever reads the failure: the folder goes.
                    QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
                    QFile::copy(picture, QStringLiteral(FW_ARTIFACT_DIR "/readme-board-failed.png"));
                }
                QVERIFY2(gauges.size() == 4,
                         qPrintable(context + QStringLiteral("\nwhole gauges: %1").arg(gauges.size())));
            }
            const QString bad = unplainLine(all);
            QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("%1\nnot plain: %2").arg(context, bad)));
        }
    }

    // The README's settings take every scripted run past the first start's
    // boxes: a page that is not there ends the run with its code, whichever
    // interface, with or without a capture.
    void readmeSettingsPassTheFirstStart_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("desktop") << QStringList{};
        QTest::newRow("desktop capture") << QStringList{QStringLiteral("--screenshot"), QStringLiteral("x.png")};
        QTest::newRow("mobile") << QStringList{QStringLiteral("--useMobileUi")};
        QTest::newRow("simple") << QStringList{QStringLiteral("--simpleUi")};
    }

    void readmeSettingsPassTheFirstStart()
    {
        QFETCH(QStringList, args);
        const QString name = QStringLiteral("first-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), '-');
        args << QStringLiteral("--kelbTcp") << mBoard.tcp() << QStringLiteral("--showPage") << QStringLiteral("nosuch");
        const toolrun::Result r = runFor(freshEnvironment(name), args, 60000, mDir.filePath(name));
        QVERIFY2(r.code == -61, qPrintable(QString::number(r.code) + r.err + r.out));
        QVERIFY2((r.out + r.err).contains(QLatin1String("no page named \"nosuch\"")), qPrintable(r.err + r.out));
    }

    // A run the command line steers shows no test-version notice in any
    // interface: past the moment the notice is decided (a second after the
    // start) nothing marked it seen.
    void steeredRunsShowNoTestNotice_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("desktop") << QStringList{QStringLiteral("--showPage"), QStringLiteral("Terminal")};
        QTest::newRow("mobile") << QStringList{QStringLiteral("--useMobileUi"), QStringLiteral("--showPage"),
                                               QStringLiteral("Start")};
        QTest::newRow("simple") << QStringList{QStringLiteral("--simpleUi"), QStringLiteral("--showPage"),
                                               QStringLiteral("dash")};
    }

    void steeredRunsShowNoTestNotice()
    {
        QFETCH(QStringList, args);
        const QString name = QStringLiteral("notice-%1").arg(QTest::currentDataTag());
        QProcessEnvironment env = freshEnvironment(name);
        env.insert(QStringLiteral("KT_SCREENSHOT_WAIT_MS"), QStringLiteral("1500"));
        args << QStringLiteral("--kelbTcp") << mBoard.tcp() << QStringLiteral("--screenshot")
             << QStringLiteral("shot.png");
        const toolrun::Result r = runFor(env, args, 60000, mDir.filePath(name));
        QVERIFY2(r.code == 0, qPrintable(QString::number(r.code) + r.err + r.out));
        QSettings after(mDir.filePath(name) + QStringLiteral("/config/Fernwick/Fernwick Tool.conf"),
                        QSettings::IniFormat);
        QVERIFY2(!after.contains(QStringLiteral("test_notice_seen")), qPrintable(r.err + r.out));
    }

    // --showPage takes the names the tabs and the list show, in any case; a
    // name two pages share is given with its group, and alone it opens the
    // first and says how to name the other.
    void showPageTakesShownNames_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("desktop, other case")
            << QStringList{QStringLiteral("--showPage"), QStringLiteral("terminal")} << 0 << QString();
        QTest::newRow("desktop, group") << QStringList{QStringLiteral("--showPage"),
                                                       QStringLiteral("APP SETTINGS/general")}
                                        << 0 << QString();
        QTest::newRow("desktop, shared name")
            << QStringList{QStringLiteral("--showPage"), QStringLiteral("General")} << 0
            << QStringLiteral("--showPage: \"General\" names 2 pages; opened the first, \"Motor Settings/General\"; "
                              "name the other as \"App Settings/General\"");
        QTest::newRow("mobile, tab label")
            << QStringList{QStringLiteral("--useMobileUi"), QStringLiteral("--showPage"), QStringLiteral("TERMINAL")}
            << 0 << QString();
        QTest::newRow("simple, sidebar title")
            << QStringList{QStringLiteral("--simpleUi"), QStringLiteral("--showPage"), QStringLiteral("Health")} << 0
            << QString();
    }

    void showPageTakesShownNames()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        const QString name = QStringLiteral("page-%1").arg(QString::number(qHash(QTest::currentDataTag())));
        args << QStringLiteral("--kelbTcp") << mBoard.tcp() << QStringLiteral("--screenshot")
             << QStringLiteral("p.png");
        const toolrun::Result r = runFor(freshEnvironment(name), args, 60000, mDir.filePath(name));
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + r.err + r.out));
        if (!says.isEmpty()) {
            QVERIFY2((r.out + r.err).contains(says), qPrintable(r.out + r.err));
        }
    }

    // A link that gives up says why on the terminal at once, in every
    // interface, with a picture or a window left open: nothing waits out the
    // connection deadline (8 s on the desktop, 10 s in the touch windows)
    // first, and a capture is still written after the line.
    void failedConnectionSaysWhyAtOnce_data()
    {
        QTest::addColumn<QStringList>("ui");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("capture");
        const QList<QPair<QString, QStringList>> uis = {{QStringLiteral("desktop"), {}},
                                                        {QStringLiteral("mobile"), {QStringLiteral("--useMobileUi")}},
                                                        {QStringLiteral("simple"), {QStringLiteral("--simpleUi")}}};
        for (const auto &[name, args] : uis) {
            QTest::addRow("%s, refused, capture", qPrintable(name)) << args << true << true;
            QTest::addRow("%s, unknown host, capture", qPrintable(name)) << args << false << true;
            QTest::addRow("%s, refused, window", qPrintable(name)) << args << true << false;
        }
    }

    void failedConnectionSaysWhyAtOnce()
    {
        QFETCH(QStringList, ui);
        QFETCH(bool, refused);
        QFETCH(bool, capture);
        // Bound, never listening: a connection to it is refused.
        const testports::ClosedTcpPort closed;
        QVERIFY(closed.port() > 0);
        const int closedPort = closed.port();
        const QString target
            = refused ? QStringLiteral("127.0.0.1:%1").arg(closedPort) : QStringLiteral("nosuch.invalid:65102");
        const QString line
            = QStringLiteral("Could not connect to %1: %2.")
                  .arg(target, refused ? QStringLiteral("Connection refused") : QStringLiteral("Host not found"));
        const QString name = QStringLiteral("fail-%1").arg(QString::number(qHash(QTest::currentDataTag())));
        QStringList args = ui;
        args << QStringLiteral("--kelbTcp") << target;
        if (capture) {
            args << QStringLiteral("--screenshot") << QStringLiteral("shot.png");
        }
        QProcess p;
        p.setProcessEnvironment(freshEnvironment(name));
        p.setWorkingDirectory(mDir.filePath(name));
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral(FW_TOOL_PATH), args);
        QVERIFY(p.waitForStarted(10000));
        QString all;
        qint64 saidAt = -1;
        while (p.state() != QProcess::NotRunning && clock.elapsed() < 30000 && (capture || saidAt < 0)) {
            p.waitForReadyRead(50);
            all += QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            if (saidAt < 0 && all.contains(line)) {
                saidAt = clock.elapsed();
            }
        }
        const bool ended = p.state() == QProcess::NotRunning;
        toolrun::stop(p);
        all += QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(saidAt >= 0, qPrintable(all));
        QVERIFY2(saidAt < 8000, qPrintable(QStringLiteral("after %1 ms\n%2").arg(saidAt).arg(all)));
        QCOMPARE(all.count(QLatin1String("Could not connect")), 1);
        if (capture) {
            QVERIFY2(ended && p.exitCode() == 0, qPrintable(all));
            QVERIFY2(all.indexOf(line) < all.indexOf(QLatin1String("wrote ")), qPrintable(all));
            QVERIFY(QFile::exists(mDir.filePath(name) + QStringLiteral("/shot.png")));
        } else {
            QVERIFY2(!ended, qPrintable(all));
        }
    }

    // A usage error is its sentence and where the help is, not the help.
    void usageErrorsPointToTheHelp_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("case typo") << QStringList{QStringLiteral("--getMcconf"), QStringLiteral("x.xml")}
                                   << QStringLiteral("Invalid option: --getMcconf. Did you mean --getMcConf?");
        QTest::newRow("letter typo") << QStringList{QStringLiteral("--kelbTpc"), QStringLiteral("x")}
                                     << QStringLiteral("Did you mean --kelbTcp?");
        QTest::newRow("one dash") << QStringList{QStringLiteral("-listPkgs")}
                                  << QStringLiteral("Did you mean --listPkgs?");
        QTest::newRow("no value, help row")
            << QStringList{QStringLiteral("--showPage")} << QStringLiteral("--showPage needs a value: name.");
        QTest::newRow("no value, message row")
            << QStringList{QStringLiteral("--getMcConf")} << QStringLiteral("--getMcConf: No path specified.");
        QTest::newRow("no port") << QStringList{QStringLiteral("--tcpServer")}
                                 << QStringLiteral("--tcpServer needs a value: port.");
    }

    void usageErrorsPointToTheHelp()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const toolrun::Result r = toolrun::run(toolrun::environment(mDir), args, 30000);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY2(r.err.contains(QLatin1String("Run with --help to see every option.")), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QLatin1String("Arguments")), qPrintable(r.err));
        QCOMPARE(r.err.trimmed().count(QLatin1Char('\n')), 0);
    }

    // A job given no way to connect says which options connect.
    void noConnectionOptionNamesThem()
    {
        const toolrun::Result r = toolrun::run(toolrun::environment(mDir), {QStringLiteral("--listPkgs")}, 60000);
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QLatin1String(
                     "Connect with --kelbTcp host:port, --kelbPort <serial port> or --kelbHub <device>.")),
                 qPrintable(r.err));
        QVERIFY2(unplainLine(r.err).isEmpty(), qPrintable(r.err));
    }

    // A package or firmware that cannot be used is told once, with its reason,
    // before any board is dialled: the listener here would see the call.
    void filesAreCheckedFirst_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << QStringLiteral("--installPkg") << QStringLiteral("none.kelbpkg") << qint64(-1)
                                 << QStringLiteral("none.kelbpkg does not exist.");
        QTest::newRow("not a package") << QStringLiteral("--installPkg") << QStringLiteral("bad.kelbpkg") << qint64(100)
                                       << QStringLiteral("bad.kelbpkg: it is not a KELB package");
        QTest::newRow("2 GiB") << QStringLiteral("--installPkg") << QStringLiteral("big.kelbpkg")
                               << qint64(2) * 1024 * 1024 * 1024
                               << QStringLiteral("big.kelbpkg: it is 2048.0 MiB, larger than the 64 MiB a package may "
                                                 "hold");
        // The cap itself is a size a package may have: that file goes on to
        // be read, and only a byte more is refused for its size.
        QTest::newRow("exactly the cap") << QStringLiteral("--installPkg") << QStringLiteral("cap.kelbpkg")
                                         << qint64(64) * 1024 * 1024
                                         << QStringLiteral("cap.kelbpkg: it is not a KELB package");
        QTest::newRow("a byte over the cap")
            << QStringLiteral("--installPkg") << QStringLiteral("over.kelbpkg") << qint64(64) * 1024 * 1024 + 1
            << QStringLiteral("over.kelbpkg: it is 67108865 bytes, larger than the 64 MiB a package may hold");
        QTest::newRow("firmware over the cap")
            << QStringLiteral("--uploadFirmware") << QStringLiteral("big.bin") << qint64(9000000)
            << QStringLiteral("it is 9000000 bytes, more than the 8000006 bytes a firmware file may hold");
    }

    void filesAreCheckedFirst()
    {
        QFETCH(QString, option);
        QFETCH(QString, file);
        QFETCH(qint64, size);
        QFETCH(QString, says);
        const QString path = mDir.filePath(file);
        if (size >= 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(size));
        }
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        const toolrun::Result r = toolrun::run(
            toolrun::environment(mDir),
            {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(listener.serverPort()), option, path},
            30000);
        QFile::remove(path);
        QCOMPARE(r.code, -21);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QCOMPARE(r.err.trimmed().count(QLatin1Char('\n')), 0);
        QVERIFY(!listener.hasPendingConnections());
    }

    // The README's first command installs what is missing; another install
    // holding the package manager's lock makes it wait, not fail. The
    // stand-in apt-get fails as the real one does without a lock wait.
    void installWaitsForAHeldLock()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString calls = bin.filePath(QStringLiteral("calls"));
        const QList<QPair<QString, QByteArray>> tools = {
            {QStringLiteral("dpkg-query"), "#!/bin/sh\nexit 1\n"},
            {QStringLiteral("sudo"), "#!/bin/sh\nexec \"$@\"\n"},
            {QStringLiteral("apt-get"),
             "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(calls)
                 + "'\ncase \"$*\" in *DPkg::Lock::Timeout=*) exit 0;; esac\n"
                   "echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)' "
                   ">&2\nexit 100\n"},
        };
        for (const auto &[name, script] : tools) {
            QVERIFY(toolrun::writeFile(bin.filePath(name), script));
            QFile::setPermissions(bin.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("bash"), {QStringLiteral(FW_SOURCE_DIR "/scripts/install-deps.sh")});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QStringList lines
            = QString::fromUtf8(toolrun::readFile(calls)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).endsWith(QLatin1String(" update")), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains(QLatin1String(" install -y")), qPrintable(lines.at(1)));
    }
};

QTEST_GUILESS_MAIN(TestCliReadme)
#include "tst_cli_readme.moc"
