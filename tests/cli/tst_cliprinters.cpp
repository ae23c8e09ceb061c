/*
 * Calls the CliPrinters functions and compares what comes out: log messages caught by a Qt message
 * handler, bytes written to a temporary FILE, or a returned string. The handler puts messages into
 * the file-wide gLogged, which init() empties before each data row. A test installs the handler
 * just before the calls and restores the former one before comparing. Rows come from the _data
 * method that shares the test's name with that suffix.
 */
#include "cliprinters.h"

#include <QtCore/QList>
#include <QtTest/QTest>

#include <cstdio>

namespace {

struct Logged
{
    QtMsgType type;
    QString text;
};

QList<Logged> gLogged;

// Qt takes a plain function pointer here, with no place for user data, so the messages have to go
// to a file-wide list.
void keepMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    gLogged.append({type, text});
}

// Everything written to a real temporary file, read back.
QByteArray written(std::FILE *f)
{
    // Call it after the last write: the size is the current write position, and the read moves
    // that position.
    std::fflush(f);
    const long size = std::ftell(f);
    QByteArray bytes(size, '\0');
    std::rewind(f);
    // The marker matches none of the expected outputs, so a failed read shows up as a failed
    // comparison rather than as an empty file.
    if (size > 0 && std::fread(bytes.data(), 1, size_t(size), f) != size_t(size)) {
        return QByteArray("<read failed>");
    }
    return bytes;
}

}

class TestCliPrinters : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each row as well as before each test without rows, so the counts
    // below start from zero.
    void init() { gLogged.clear(); }

    void status_data()
    {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<bool>("isGood");
        QTest::addColumn<bool>("dropSerialErrors");
        // Kept as an int so that -1, which is no message type, can stand for "nothing may be
        // logged".
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("good") << "Connected" << true << false << int(QtDebugMsg) << "Connected";
        QTest::newRow("bad") << "No answer" << false << false << int(QtWarningMsg) << "No answer";
        QTest::newRow("serial error kept")
            << "Serial port error: gone" << false << false << int(QtWarningMsg) << "Serial port error: gone";
        QTest::newRow("serial error dropped") << "Serial port error: gone" << false << true << -1 << "";
        // The flag silences serial port errors alone: with it set, this failure still arrives as a
        // warning.
        QTest::newRow("other error while dropping") << "No answer" << false << true << int(QtWarningMsg) << "No answer";
        // Texts written for the windows' labels lose their markup.
        QTest::newRow("markup") << "tag <b>MCConfiguration</b> not found" << false << false << int(QtWarningMsg)
                                << "tag MCConfiguration not found";
        // The entities must be decoded once, after the tags are gone: &lt;b&gt; becomes a literal
        // <b> here, and a second stripping would lose it.
        QTest::newRow("entities in markup")
            << "<i>a &lt;b&gt; &amp; c</i>" << true << false << int(QtDebugMsg) << "a <b> & c";
        // A lone < or & does not make a text markup, so this one passes unchanged.
        QTest::newRow("a text's own signs") << "a < b & c > d" << true << false << int(QtDebugMsg) << "a < b & c > d";
    }

    void status()
    {
        QFETCH(QString, msg);
        QFETCH(bool, isGood);
        QFETCH(bool, dropSerialErrors);
        QFETCH(int, type);
        QFETCH(QString, text);
        // The handler is process-wide. A failed QCOMPARE returns from the method at once, so the
        // former handler has to be back before the first check, or later messages would still end
        // up in gLogged.
        const QtMessageHandler old = qInstallMessageHandler(keepMessage);
        CliPrinters::status(msg, isGood, dropSerialErrors);
        qInstallMessageHandler(old);
        if (type < 0) {
            QVERIFY(gLogged.isEmpty());
            return;
        }
        // Checked before first() is used, which needs a list that is not empty.
        QCOMPARE(gLogged.size(), 1);
        QCOMPARE(int(gLogged.first().type), type);
        QCOMPARE(gLogged.first().text, text);
    }

    void dialog_data()
    {
        QTest::addColumn<bool>("isGood");
        QTest::addColumn<int>("type");
        QTest::newRow("good") << true << int(QtDebugMsg);
        QTest::newRow("bad") << false << int(QtWarningMsg);
    }

    void dialog()
    {
        QFETCH(bool, isGood);
        QFETCH(int, type);
        const QtMessageHandler old = qInstallMessageHandler(keepMessage);
        CliPrinters::dialog(QStringLiteral("Firmware Upload"), QStringLiteral("finished"), isGood);
        qInstallMessageHandler(old);
        QCOMPARE(gLogged.size(), 1);
        QCOMPARE(int(gLogged.first().type), type);
        QCOMPARE(gLogged.first().text, QStringLiteral("Firmware Upload: finished"));
    }

    // A configuration written twice is acknowledged twice, and a read and a
    // loaded file both say it was updated: the job's output says each once.
    // A failure that comes back later is news again.
    void eachFactOnce()
    {
        const QtMessageHandler old = qInstallMessageHandler(keepMessage);
        // status() has to remember texts between calls for this to work, so a good text already
        // reported by another test in this process could be swallowed here. Use texts of their own
        // in new rows.
        for (const auto &[msg, good] :
             {std::pair{"Motor config updated", true}, std::pair{"Motor config updated", true},
              std::pair{"Motor config write OK", true}, std::pair{"Motor config write OK", true},
              std::pair{"Lost it", false}, std::pair{"Lost it", false}, std::pair{"Motor config updated", true},
              std::pair{"Lost it", false}}) {
            CliPrinters::status(QString::fromLatin1(msg), good, false);
        }
        qInstallMessageHandler(old);
        QStringList texts;
        for (const auto &entry : std::as_const(gLogged)) {
            texts << entry.text;
        }
        // Four of the eight calls get through. The third "Motor config updated" stays silent
        // although other messages came between, while "Lost it" is dropped right after itself but
        // logged again once a good message has followed it.
        QCOMPARE(texts, QStringList({"Motor config updated", "Motor config write OK", "Lost it", "Lost it"}));
    }

    // One run of status reports through one printer, and what it wrote.
    void uploadStatus_data()
    {
        QTest::addColumn<QList<double>>("progress");
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<QByteArray>("out");
        // The fractions are cut to whole percents: 0.004 gives 0, the starting value, and prints
        // nothing; 0.10 prints 10; 0.105 is 10 again and stays silent; 0.125 prints 12.
        QTest::newRow("whole percents only")
            << QList<double>{0.004, 0.10, 0.105, 0.125} << QStringList{"a", "a", "a", "a"}
            << QByteArray("\rUpload progress: 10%\rUpload progress: 12%");
        // A fall from 50 to 20 is printed too, so the test for a new value must be "different",
        // not "larger".
        QTest::newRow("a new upload starts again from 0") << QList<double>{0.5, 0.2} << QStringList{"a", "a"}
                                                          << QByteArray("\rUpload progress: 50%\rUpload progress: 20%");
        // A negative progress makes uploadStatus() below pass false as the last argument. The
        // leading newline leaves the line that the carriage returns kept rewriting.
        QTest::newRow("ended with a status")
            << QList<double>{-1.0} << QStringList{"Upload failed"} << QByteArray("\nUpload failed\n");
        QTest::newRow("ended with no status") << QList<double>{-1.0} << QStringList{""} << QByteArray();
    }

    void uploadStatus()
    {
        QFETCH(QList<double>, progress);
        QFETCH(QStringList, status);
        QFETCH(QByteArray, out);
        std::FILE *f = std::tmpfile();
        QVERIFY(f);
        // Carries the last printed percentage from one call to the next, so it must outlive the
        // loop; a fresh 0.0 each time would print 10% twice in the first row.
        double lastPercent = 0.0;
        for (int i = 0; i < progress.size(); i++) {
            // Both lists are read with the same index, so a row needs at least as many statuses as
            // progress values.
            CliPrinters::uploadStatus(f, lastPercent, status.at(i), progress.at(i), progress.at(i) >= 0.0);
        }
        const QByteArray got = written(f);
        std::fclose(f);
        QCOMPARE(got, out);
    }

    void transferProgress()
    {
        std::FILE *f = std::tmpfile();
        QVERIFY(f);
        // No progress line is open yet, so this must write nothing: the expected bytes start with
        // a carriage return.
        CliPrinters::endProgressLine(f);
        CliPrinters::transferProgress(f, 42.9, 2048.0);
        CliPrinters::transferProgress(f, 99.0, 2048.0);
        CliPrinters::endProgressLine(f);
        // The line was closed by the call before, so this second one adds no newline. Whether a
        // line is open is remembered between calls, not passed in.
        CliPrinters::endProgressLine(f);
        const QByteArray got = written(f);
        std::fclose(f);
        // The percentage is cut, not rounded: 42.9 prints as 42%.
        QCOMPARE(got, QByteArray("\rTransfer progress: 42% (2 kbps)\rTransfer progress: 99% (2 kbps)\n"));
    }

    // Secret-looking names are masked whatever their case; a row without a
    // value prints an empty one.
    void migrationRow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "l_current_max" << QVariant("60.00 A")
                               << "  Motor l_current_max: 60.00 A -> 40 (changed)";
        QTest::newRow("pass") << "wifi_pass" << QVariant("hunter2") << "  Motor wifi_pass: *** -> *** (changed)";
        QTest::newRow("key inside a word") << "apikeys" << QVariant("k") << "  Motor apikeys: *** -> *** (changed)";
        // The match is on any part of the name, so "spinup_time" is masked for the "pin" in it.
        // Both the old and the new value are hidden.
        QTest::newRow("pin inside a word")
            << "spinup_time" << QVariant("3") << "  Motor spinup_time: *** -> *** (changed)";
        QTest::newRow("capitals") << "BLE_PIN" << QVariant("1234") << "  Motor BLE_PIN: *** -> *** (changed)";
        QTest::newRow("mixed case") << "PassCode" << QVariant("1") << "  Motor PassCode: *** -> *** (changed)";
        QTest::newRow("no before value") << "foc_f_zv" << QVariant() << "  Motor foc_f_zv:  -> 40 (changed)";
    }

    void migrationRow()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, before);
        QFETCH(QString, line);
        // longName is filled in but must not appear in these lines, which are named by config and
        // name instead.
        QVariantMap row{{"config", "Motor"}, {"name", name}, {"now", "40"}, {"kind", "changed"}, {"longName", "x"}};
        // Without a value the key is left out of the map altogether, and the line then has two
        // spaces before the arrow.
        if (before.isValid()) {
            row.insert("before", before);
        }
        QCOMPARE(CliPrinters::migrationRow(row), line);
    }

    // The saved script's row reads as what it is, named once.
    void savedScriptRow_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("longName");
        QTest::addColumn<QString>("line");
        QTest::newRow("script") << "Script"
                                << "Script and its saved settings"
                                << "  Script and its saved settings: 812 bytes, 3 settings -> put back if the "
                                   "update erased them (changed)";
        QTest::newRow("packages") << "Packages"
                                  << "RtData, Gauges and their saved settings"
                                  << "  RtData, Gauges and their saved settings: 812 bytes, 3 settings -> put back "
                                     "if the update erased them (changed)";
    }
    void savedScriptRow()
    {
        QFETCH(QString, config);
        QFETCH(QString, longName);
        QFETCH(QString, line);
        // Both rows carry the name "script", yet the printed line does not use the usual config
        // and name pair: longName alone stands before the colon.
        const QVariantMap row{{"config", config},
                              {"name", "script"},
                              {"longName", longName},
                              {"before", "812 bytes, 3 settings"},
                              {"now", "put back if the update erased them"},
                              {"kind", "changed"}};
        QCOMPARE(CliPrinters::migrationRow(row), line);
    }
};

// Starts a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCliPrinters)
#include "tst_cliprinters.moc"
