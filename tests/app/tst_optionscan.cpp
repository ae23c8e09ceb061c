/*
 * Feeds argument lists to scanOptions and checks how the scan ends, which messages it emits and
 * what it stores in CliOptions. A message handler installed before each test collects the texts in
 * one shared list, which the tests compare as a whole. Cases judged by result and messages alone
 * sit in a data table, while stored values are checked in code, often with one CliOptions carried
 * through several scans. Other tests hold the help text against the options the scan accepts. The
 * debug log tests swap in messageHandler, write to temporary directories and close the log before
 * reading it back.
 */
#include "apptexts.h"
#include "clioptions.h"
#include "helptext.h"
#include "messagehandler.h"
#include "optionscan.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// Lives at namespace level because a Qt message handler is a plain function and cannot carry
// state. init() empties it before each test function and each data row, but not between two scans
// inside one test, so tests that compare the list after a later scan clear it themselves.
QStringList gMessages;

// Keeps the bare text and drops type and context, so the tests cannot tell a warning from a debug
// message. Nothing is passed on to the previous handler.
void captureHandler(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    gMessages.append(msg);
}

// -1 stands for "the scan is over, main goes on".
int scan(const QStringList &args, CliOptions &opts)
{
    // The program name is put in front because the list is shaped like argv, where the first entry
    // is not an option. An empty optional becomes -1; a set one is the exit code, in these tests 0
    // for a finished request such as help and 1 for a refusal.
    const auto result = scanOptions(QStringList{QStringLiteral("fernwick-tool")} + args, opts);
    return result ? *result : -1;
}

// For tests that look only at the result and the messages; the filled options are thrown away.
int scan(const QStringList &args)
{
    CliOptions opts;
    return scan(args, opts);
}

// The newline that ends the last line leaves an empty piece after the split: "a\nb\n" gives "a",
// "b" and "", and the last is dropped. Only one piece goes, so an extra blank line at the end of a
// log still shows. A file that cannot be opened and an empty file both give an empty list.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

}

class TestOptionScan : public QObject
{
    Q_OBJECT

private:
    // The handler that was active before the test. Tests that install messageHandler midway ignore
    // the returned pointer, so this one still holds the handler cleanup() has to put back.
    QtMessageHandler mPrevious = nullptr;

private slots:
    void init()
    {
        gMessages.clear();
        mPrevious = qInstallMessageHandler(captureHandler);
    }

    // Qt Test also calls this after a failed check has left the test function early, so a log that
    // the test did not get to close is not carried into the next one. It runs after tests that
    // opened no log too, so closeDebugLogFile() has to cope with that.
    void cleanup()
    {
        qInstallMessageHandler(mPrevious);
        closeDebugLogFile();
    }

    // What each argument list prints and how the scan ends. The messages are
    // those before the help; with help the help lines follow them.
    void outcomes_data()
    {
        // The order of the columns must match the order in which the row helper streams its
        // values, and each type must match what outcomes() fetches, since Qt Test checks this only
        // at run time.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("help");

        const QStringList none;
        // The typed parameters turn brace lists of literals into QStringList before they are
        // streamed; streamed directly, they would not have the type of the column.
        auto row = [](const char *name, const QStringList &args, int result, const QStringList &messages, bool help) {
            QTest::newRow(name) << args << result << messages << help;
        };

        row("no arguments", {}, -1, none, false);
        row("-h", {"-h"}, 0, none, true);
        row("--help", {"--help"}, 0, none, true);
        // Neither -help nor -vh is spelled like a listed option, yet both count as help. -H and -x
        // below are refused, so the case of the letter matters.
        row("-help", {"-help"}, 0, none, true);
        row("-vh", {"-vh"}, 0, none, true);
        // The unknown option after --help is not reported, while in "invalid before help" the same
        // two in reverse order give an error and no help. The first argument that ends the scan
        // decides.
        row("help ends the scan", {"--help", "--bogus"}, 0, none, true);
        row("-H", {"-H"}, 1, {"At least one of the flags is invalid: -H. Run with --help to see every option."}, false);
        row("-x", {"-x"}, 1, {"At least one of the flags is invalid: -x. Run with --help to see every option."}, false);
        // One leading dash leads to the message about flags, even with nothing after it. Two
        // dashes, or none, lead to the "Invalid option" message.
        row("lone dash", {"-"}, 1, {"At least one of the flags is invalid: -. Run with --help to see every option."},
            false);
        row("lone double dash", {"--"}, 1, {"Invalid option: --. Run with --help to see every option."}, false);
        row("positional word", {"foo"}, 1, {"Invalid option: foo. Run with --help to see every option."}, false);
        // The suggestion appears for a name that differs from a real one only in case; --bogus
        // gets the same message without it.
        row("other case", {"--Help"}, 1,
            {"Invalid option: --Help. Did you mean --help? Run with --help to see every option."}, false);
        row("invalid before help", {"--bogus", "--help"}, 1,
            {"Invalid option: --bogus. Run with --help to see every option."}, false);
        // Qt's own argument for QML debugging. It must pass without a message, and
        // helpHasItsFixedShape() checks that the help does not mention it.
        row("qml debugger", {"-qmljsdebugger=port:3768"}, -1, none, false);

        // From here to insightsModel, each option stands last and so lacks its value. The wording
        // differs from option to option, with or without a placeholder such as "port", so each
        // text is spelled out in full.
        row("tcpServer last", {"--tcpServer"}, 1,
            {"--tcpServer needs a value: port. Run with --help to see every option."}, false);
        row("tcpHubRelay last", {"--tcpHubRelay"}, 1,
            {"--tcpHubRelay needs a value: port. Run with --help to see every option."}, false);
        row("kelbHub last", {"--kelbHub"}, 1, {"--kelbHub needs a value: device. Run with --help to see every option."},
            false);
        row("buildPkg last", {"--buildPkg"}, 1,
            {"--buildPkg needs a value: pkgPath:lispPath:qmlPath:isFullscreen:optMd:optName. Run with --help to see "
             "every option."},
            false);
        row("testPkgDesc last", {"--testPkgDesc"}, 1,
            {"--testPkgDesc needs a value: hwtype:hwname:optfwname. Run with --help to see every option."}, false);
        row("showPage last", {"--showPage"}, 1,
            {"--showPage needs a value: name. Run with --help to see every option."}, false);
        row("kelbTcp last", {"--kelbTcp"}, 1,
            {"--kelbTcp needs a value: host:port. Run with --help to see every option."}, false);
        row("insightsPrompt last", {"--insightsPrompt"}, 1,
            {"--insightsPrompt needs a value: text. Run with --help to see every option."}, false);
        row("loadQml last", {"--loadQml"}, 1,
            {"--loadQml: No path to qml UI file. Run with --help to see every option."}, false);
        row("debugOutFile last", {"--debugOutFile"}, 1,
            {"--debugOutFile: No path specified. Run with --help to see every option."}, false);
        row("getMcConf last", {"--getMcConf"}, 1,
            {"--getMcConf: No path specified. Run with --help to see every option."}, false);
        row("downloadLisp last", {"--downloadLisp"}, 1,
            {"--downloadLisp: No path given. Run with --help to see every option."}, false);
        row("writeFileToSdCard last", {"--writeFileToSdCard"}, 1,
            {"--writeFileToSdCard: No paths specified. Run with --help to see every option."}, false);
        row("saveCrashDumpAll last", {"--saveCrashDumpAll"}, 1,
            {"--saveCrashDumpAll: No directory specified. Run with --help to see every option."}, false);
        row("removePkg last", {"--removePkg"}, 1,
            {"--removePkg: No package name specified. Run with --help to see every option."}, false);
        row("genFwConf last", {"--genFwConf"}, 1,
            {"--genFwConf: No output directory for --genFwConf. Run with --help to see every option."}, false);
        row("kelbBaud last", {"--kelbBaud"}, 1,
            {"--kelbBaud: No baud rate specified. Run with --help to see every option."}, false);
        row("cameraSeconds last", {"--cameraSeconds"}, 1,
            {"--cameraSeconds: No time specified. Run with --help to see every option."}, false);
        row("playRtttl last", {"--playRtttl"}, 1, {"--playRtttl needs a value. Run with --help to see every option."},
            false);
        row("mqttHost last", {"--mqttHost"}, 1, {"--mqttHost needs a value. Run with --help to see every option."},
            false);
        row("exportAudio last", {"--exportAudio"}, 1,
            {"--exportAudio needs a path. Run with --help to see every option."}, false);
        row("insightsModel last", {"--insightsModel"}, 1,
            {"No value specified for --insightsModel. Run with --help to see every option."}, false);

        // From here on a value is present but refused. The window size is split at ":", so "800"
        // and "800x600" both count as one part. windowAndAutomationValues() shows that "800:" is
        // enough to be accepted.
        row("qmlWindowSize one part", {"--qmlWindowSize", "800"}, 1, {"Invalid size specified"}, false);
        row("qmlWindowSize with x", {"--qmlWindowSize", "800x600"}, 1, {"Invalid size specified"}, false);
        // Only a small x separates the two numbers, so this value fails on its form. "0x800" in
        // the next row has the right form and fails on the zero, which has a message of its own.
        row("screenshotSize capital X", {"--screenshotSize", "1280X800"}, 1,
            {"--screenshotSize wants WxH, e.g. 1280x800"}, false);
        row("screenshotSize zero", {"--screenshotSize", "0x800"}, 1, {"--screenshotSize wants positive numbers"},
            false);
        row("kelbBaud word", {"--kelbBaud", "fast"}, 1, {"Invalid baud rate: fast"}, false);
        row("kelbBaud zero", {"--kelbBaud", "0"}, 1, {"Invalid baud rate: 0"}, false);
        row("kelbTcp port 0", {"--kelbTcp", "boardhost:0"}, 1,
            {"Invalid port in boardhost:0. Run with --help to see every option."}, false);
        row("kelbTcp port word", {"--kelbTcp", "boardhost:x"}, 1,
            {"Invalid port in boardhost:x. Run with --help to see every option."}, false);
        // A colon with nothing after it counts as a bad port, not as a missing one. The default
        // port applies only when the value has no colon, as connectionValues() shows with
        // "boardhost".
        row("kelbTcp empty port", {"--kelbTcp", "boardhost:"}, 1,
            {"Invalid port in boardhost:. Run with --help to see every option."}, false);
        // 65608 would reach port 72 once cut to 16 bits.
        row("kelbTcp port beyond 16 bits", {"--kelbTcp", "boardhost:65608"}, 1,
            {"Invalid port in boardhost:65608. Run with --help to see every option."}, false);
        // 4294967368 is 2^32 + 72, so cutting it to 32 bits would also give port 72. The range has
        // to be checked on the full number.
        row("kelbTcp port beyond int", {"--kelbTcp", "h:4294967368"}, 1,
            {"Invalid port in h:4294967368. Run with --help to see every option."}, false);
        // A port that reads as 0 would listen where nobody is told.
        row("tcpServer word", {"--tcpServer", "abc"}, 1, {"Invalid port: abc"}, false);
        row("tcpServer 0", {"--tcpServer", "0"}, 1, {"Invalid port: 0"}, false);
        // One past the largest port; cut to 16 bits it would become 0. The ends of the accepted
        // range, 1 and 65535, are checked in connectionValues().
        row("tcpServer 65536", {"--tcpServer", "65536"}, 1, {"Invalid port: 65536"}, false);
        row("kelbTcp empty", {"--kelbTcp", ""}, 1,
            {"--kelbTcp needs a host: host:port. Run with --help to see every option."}, false);
        row("kelbHub empty", {"--kelbHub", ""}, 1, {"--kelbHub needs a device name or fingerprint"}, false);
        row("canScan 0", {"--canScan", "0"}, 1, {"--canScan takes a positive count"}, false);
        // The count is optional, yet "-2" is taken as a count and refused instead of being read as
        // a flag. In jobValues() "--netStatus" in the same place is left alone as the next option.
        row("canScan -2", {"--canScan", "-2"}, 1, {"--canScan takes a positive count"}, false);
        row("midiParts 0", {"--midiParts", "0"}, 1, {"--midiParts takes part numbers from 1, comma separated"}, false);
        // One bad piece refuses the whole list, although the 1 before it is valid.
        row("midiParts word", {"--midiParts", "1,two"}, 1, {"--midiParts takes part numbers from 1, comma separated"},
            false);
        row("toneCurrent negative", {"--toneCurrent", "-1"}, 1, {"--toneCurrent takes a positive number"}, false);
        row("toneMaxVolts word", {"--toneMaxVolts", "loud"}, 1, {"--toneMaxVolts takes a positive number"}, false);
        row("toneSeconds infinite", {"--toneSeconds", "inf"}, 1, {"--toneSeconds takes a positive number"}, false);
        // Above 2147483647, the largest 32-bit signed value, which jobValues() shows to be
        // accepted.
        row("insightsMaxTokens beyond 32 bits", {"--insightsMaxTokens", "3000000000"}, 1,
            {"--insightsMaxTokens wants a positive number"}, false);
        row("insightsTimeout zero", {"--insightsTimeout", "0"}, 1, {"--insightsTimeout wants a positive number"},
            false);
        row("insightsMaxRows zero", {"--insightsMaxRows", "0"}, 1, {"--insightsMaxRows needs a positive number"},
            false);
        // Blanks and tabs alone count as empty, so the message is the one about an empty prompt.
        row("insightsPrompt blank", {"--insightsPrompt", "  \t "}, 1,
            {"--insightsPrompt was empty; leave it out to use the built-in instructions"}, false);
        row("provider in capitals", {"--insightsProvider", "Ollama"}, 1,
            {"Unknown provider \"Ollama\". Use one of: ollama, local, anthropic, openai, openrouter, "
             "or \"kind:baseUrl:model\" where kind is anthropic or openai."},
            false);
        // The custom form needs two colons. With one, the value is treated as an unknown name and
        // gets the same message as a misspelled one.
        row("provider with one colon", {"--insightsProvider", "openai:gpt"}, 1,
            {"Unknown provider \"openai:gpt\". Use one of: ollama, local, anthropic, openai, openrouter, "
             "or \"kind:baseUrl:model\" where kind is anthropic or openai."},
            false);
        row("provider kind in capitals", {"--insightsProvider", "OpenAI:http://h:1/v1:m"}, 1,
            {"Unknown provider kind \"OpenAI\". Use anthropic or openai."}, false);
        row("provider url as kind", {"--insightsProvider", "http://h:11434:m"}, 1,
            {"Unknown provider kind \"http\". Use anthropic or openai."}, false);
        // The kind is valid here, so the check goes on to the base URL, which is empty between the
        // two colons.
        row("provider empty base url", {"--insightsProvider", "openai::model"}, 1,
            {"A custom provider needs \"kind:baseUrl:model\"."}, false);
        row("hubRelay port 0", {"--hubRelay", "myrelay:0"}, 1, {"Invalid port in myrelay:0"}, false);
        row("hubRelay last", {"--hubRelay"}, 1, {"--hubRelay: No host specified. Run with --help to see every option."},
            false);
        // The colon of the drive letter counts when writing: the value falls into "C",
        // "\tmp\a.fwktune" and "tunes", three parts where two are wanted. Reading splits
        // differently, see jobValues().
        row("writeFileToSdCard three parts", {"--writeFileToSdCard", "C:\\tmp\\a.fwktune:tunes"}, 1,
            {"Invalid paths specified"}, false);
        // Reading needs text on both sides of the colon. Writing accepts an empty right side and
        // --packFirmware an empty left one, as jobValues() and toolValues() show.
        row("readFileFromSdCard leading colon", {"--readFileFromSdCard", ":a.csv"}, 1, {"Invalid paths specified"},
            false);
        row("readFileFromSdCard trailing colon", {"--readFileFromSdCard", "a.csv:"}, 1, {"Invalid paths specified"},
            false);
        row("packFirmware one part", {"--packFirmware", "in.bin"}, 1, {"Invalid paths specified"}, false);
        row("packLisp three parts", {"--packLisp", "a:b:c"}, 1, {"Invalid paths specified"}, false);
        row("selfUpdate Edge", {"--selfUpdate", "Edge"}, 1, {"--selfUpdate takes edge or stable"}, false);
        // Just below the smallest interval that toolValues() shows to be accepted, 10. The next
        // row lies beyond the upper end.
        row("haInterval 9", {"--haInterval", "9"}, 1, {"Bad value for --haInterval: 9"}, false);
        row("haInterval 3601", {"--haInterval", "3601"}, 1, {"Bad value for --haInterval: 3601"}, false);
        row("mqttPort 0", {"--mqttPort", "0"}, 1, {"Bad value for --mqttPort: 0"}, false);
        row("mqttPort 65536", {"--mqttPort", "65536"}, 1, {"Bad value for --mqttPort: 65536"}, false);
        // Eleven hex digits fail on the length. The value in the next row has twelve characters
        // but ends in "g", so the length and the digits both have to be checked.
        row("haId eleven digits", {"--haId", "aabbccddeef"}, 1, {"Bad value for --haId: aabbccddeef"}, false);
        row("haId not hex", {"--haId", "aabbccddeefg"}, 1, {"Bad value for --haId: aabbccddeefg"}, false);

        // The same text is expected with no value, with a separate value and with one joined by
        // "=". Since whole lists are compared, a message that repeated the given password would
        // fail these rows.
        const QString passwordRefusal
            = QStringLiteral("The broker password is not taken as an argument: put it in a file "
                             "(--mqttPasswordFile) or in FERNWICK_MQTT_PASSWORD");
        row("mqttPassword last", {"--mqttPassword"}, 1, {passwordRefusal}, false);
        row("mqttPass with a secret", {"--mqttPass", "hunter2"}, 1, {passwordRefusal}, false);
        row("mqttPassword joined to its value", {"--mqttPassword=hunter2"}, 1, {passwordRefusal}, false);
        row("mqttPass joined to its value", {"--mqttPass=hunter2"}, 1, {passwordRefusal}, false);
        // The valid option before it and the --help after it change nothing: the scan stops at the
        // password and prints no help.
        row("mqttPassword after valid options", {"--haBridge", "--mqttPassword", "hunter2", "--help"}, 1,
            {passwordRefusal}, false);
    }

    void outcomes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, result);
        QFETCH(QStringList, messages);
        QFETCH(bool, help);

        QCOMPARE(scan(args), result);
        // The help part comes from helpLines() itself, so these rows check that the help is
        // printed completely, in order and after the messages, but not its wording. The help tests
        // further down cover that.
        QStringList expected = messages;
        if (help) {
            expected += helpLines();
        }
        QCOMPARE(gMessages, expected);
    }

    void connectionValues()
    {
        // The scans write into the same object, so values stay from one scan to the next until it
        // is replaced by a fresh CliOptions. Some checks below depend on that.
        CliOptions o;
        QCOMPARE(scan({"--kelbTcp", "boardhost"}, o), -1);
        QCOMPARE(o.kelbTcpHost, QStringLiteral("boardhost"));
        QCOMPARE(o.kelbTcpPort, 65102);
        QVERIFY(!o.autoconnect());

        o = CliOptions();
        // A colon in first place does not split: there is no host before it, so the whole text
        // becomes the host and the port keeps its default. The port check cannot tell this apart,
        // as both numbers are 65102; the host check does.
        QCOMPARE(scan({"--kelbTcp", ":65102"}, o), -1);
        QCOMPARE(o.kelbTcpHost, QStringLiteral(":65102"));
        QCOMPARE(o.kelbTcpPort, 65102);

        // Only the last ":" splits.
        o = CliOptions();
        QCOMPARE(scan({"--kelbTcp", "fe80::1:7000"}, o), -1);
        QCOMPARE(o.kelbTcpHost, QStringLiteral("fe80::1"));
        QCOMPARE(o.kelbTcpPort, 7000);

        // A required value is taken even when it looks like an option.
        o = CliOptions();
        QCOMPARE(scan({"--kelbPort", "--help"}, o), -1);
        QCOMPARE(o.kelbPort, QStringLiteral("--help"));
        // init() ran once before this function, so this covers all the scans above: none of them
        // may have printed anything.
        QVERIFY(gMessages.isEmpty());

        o = CliOptions();
        QVERIFY(o.autoconnect());
        QCOMPARE(scan({"--kelbBaud", "115200", "--canFwd", "5", "--kelbHub", "Board A"}, o), -1);
        QCOMPARE(o.kelbBaud, 115200);
        QCOMPARE(o.canFwd, 5);
        QCOMPARE(o.kelbHub, QStringLiteral("Board A"));
        QVERIFY(!o.autoconnect());

        // A whole-number option given a word is refused, not read as 0.
        for (const char *option : {"--canFwd", "--audioRate"}) {
            // Both passes of the loop share one message list, and the size check below expects
            // exactly one message per option.
            gMessages.clear();
            o = CliOptions();
            QCOMPARE(scan({option, "word"}, o), 1);
            QCOMPARE(gMessages.size(), 1);
            QCOMPARE(gMessages.first(), QStringLiteral("%1 needs a whole number, not word").arg(option));
        }

        o = CliOptions();
        QCOMPARE(scan({"--kelbTcp", "boardhost:65535"}, o), -1);
        QCOMPARE(o.kelbTcpPort, 65535);
        QCOMPARE(scan({"--tcpServer", "1"}, o), -1);
        QCOMPARE(o.tcpPort, 1);
        QCOMPARE(scan({"--tcpServer", "65535"}, o), -1);
        QCOMPARE(o.tcpPort, 65535);

        o = CliOptions();
        QCOMPARE(scan({"--tcpServer", "7000", "--tcpHub", "7001", "--tcpHubRelay", "7002"}, o), -1);
        // --tcpServer and --tcpHub write the same port field, so the later 7001 replaces 7000
        // while both flags stay set. The relay keeps a port of its own.
        QCOMPARE(o.tcpPort, 7001);
        QVERIFY(o.tcpServer && o.tcpHub && o.tcpHubRelay);
        QCOMPARE(o.tcpHubRelayPort, 7002);

        o = CliOptions();
        QCOMPARE(scan({"--hubRelay", "myrelay"}, o), -1);
        QCOMPARE(o.hubRelayHost, QStringLiteral("myrelay"));
        QCOMPARE(o.hubRelayPort, 4001);
        QCOMPARE(scan({"--hubRelay", "other:5000", "--hubRelay", "third"}, o), -1);
        QCOMPARE(o.hubRelayHost, QStringLiteral("third"));
        // A relay given without a port leaves the port as it was: "other:5000" sets 5000 and
        // "third" changes only the host. The default 4001 is seen only while no port has been
        // given.
        QCOMPARE(o.hubRelayPort, 5000);
    }

    void windowAndAutomationValues()
    {
        CliOptions o;
        // "800:" gives a width of 800 and reads the empty height as 0. Empty pieces around the x
        // signs are skipped, so "x1280x800x" still holds two numbers. The second --logSeries
        // replaces the list of the first instead of adding to it.
        QCOMPARE(scan({"--qmlWindowSize", "800:", "--screenshotSize", "x1280x800x", "--qmlRotation", "90.5",
                       "--logSeries", "a,,b", "--logSeries", "c", "--simpleUi"},
                      o),
                 -1);
        QCOMPARE(o.qmlWindowWidth, 800);
        QCOMPARE(o.qmlWindowHeight, 0);
        QCOMPARE(o.screenshotWidth, 1280);
        QCOMPARE(o.screenshotHeight, 800);
        QCOMPARE(o.qmlRotation, 90.5);
        QCOMPARE(o.logSeries, QStringList{"c"});
        // --simpleUi switches on the mobile UI as well, without a second option.
        QVERIFY(o.simpleUi && o.useMobileUi);

        o = CliOptions();
        // Unlike --canFwd, which refuses a word, the rotation falls back to 0 and the scan goes
        // on.
        QCOMPARE(scan({"--qmlRotation", "sideways"}, o), -1);
        QCOMPARE(o.qmlRotation, 0.0);
    }

    void jobValues()
    {
        CliOptions o;
        QVERIFY(!o.startsCliJob());
        // With an optional value, the next argument is left alone when it is an option: --canScan
        // takes its default of 1 and --netStatus is still scanned.
        QCOMPARE(scan({"--canScan", "--netStatus"}, o), -1);
        QCOMPARE(o.canScan, 1);
        QVERIFY(o.netStatus);
        QCOMPARE(scan({"--canScan", "3"}, o), -1);
        QCOMPARE(o.canScan, 3);
        // The object still holds 3 from the scan before, so this shows that a bare --canScan sets
        // the count back to 1 instead of keeping the old one.
        QCOMPARE(scan({"--canScan"}, o), -1);
        QCOMPARE(o.canScan, 1);

        o = CliOptions();
        QCOMPARE(scan({"--midiParts", "2,,5", "--midiParts", " 3 "}, o), -1);
        // Parts are counted from 1 on the command line and stored from 0: 2, 5 and 3 become 1, 4
        // and 2. Empty pieces are skipped, blanks around a number are ignored, and a repeated
        // option adds to the list, unlike --logSeries.
        QCOMPARE(o.midiParts, (QList<int>{1, 4, 2}));

        o = CliOptions();
        QCOMPARE(scan({"--cameraSeconds", "0", "--cameraBench", "320x240,,640x480"}, o), -1);
        // 0 is raised to 1 instead of being refused, and the word "soon" below ends at 1 too.
        QCOMPARE(o.cameraSeconds, 1);
        QCOMPARE(o.cameraBench, (QStringList{"320x240", "640x480"}));
        QCOMPARE(scan({"--cameraSeconds", "soon"}, o), -1);
        QCOMPARE(o.cameraSeconds, 1);

        o = CliOptions();
        // Reading splits at the first colon only, so the drive letter stays in the local path. For
        // writing, nothing after the colon is accepted and gives an empty directory.
        QCOMPARE(scan({"--readFileFromSdCard", "/logs/a.csv:C:\\tmp\\a.csv", "--writeFileToSdCard", "local.bin:"}, o),
                 -1);
        QCOMPARE(o.readSdCardPath, QStringLiteral("/logs/a.csv"));
        QCOMPARE(o.readSdCardLocal, QStringLiteral("C:\\tmp\\a.csv"));
        QCOMPARE(o.writeSdCardLocal, QStringLiteral("local.bin"));
        QCOMPARE(o.writeSdCardDir, QString());

        o = CliOptions();
        QCOMPARE(scan({"--restoreScript", "ab cd"}, o), -1);
        QVERIFY(o.restoreScript);
        // Blanks are removed and letters turned to capitals, so "ab cd" is stored as "ABCD".
        QCOMPARE(o.restoreScriptUuid, QStringLiteral("ABCD"));
        o = CliOptions();
        QCOMPARE(scan({"--restoreScript", "--uploadFirmware", "fw.bin"}, o), -1);
        // The flag is needed beside the UUID: without a value the UUID stays empty, but the
        // restore is still asked for.
        QVERIFY(o.restoreScript);
        QVERIFY(o.restoreScriptUuid.isEmpty());
        QCOMPARE(o.uploadFirmware, QStringLiteral("fw.bin"));

        // An empty name asks for the removal of the unnamed older script.
        o = CliOptions();
        QCOMPARE(scan({"--removePkg", ""}, o), -1);
        // The name alone cannot show that the option was given, because an empty name is a valid
        // request; this flag does.
        QVERIFY(o.removePkgAsked);
        QVERIFY(o.startsCliJob());

        o = CliOptions();
        QCOMPARE(scan({"--toneCurrent", "3", "--toneSeconds", "1.5"}, o), -1);
        QCOMPARE(o.toneCurrent, 3.0);
        // The Given flags tell a typed value from a default. The voltage below holds its default
        // of 5.0 with its flag unset.
        QVERIFY(o.toneCurrentGiven);
        QCOMPARE(o.toneMaxVolts, 5.0);
        QVERIFY(!o.toneMaxVoltsGiven);
        QCOMPARE(o.toneSeconds, 1.5);

        o = CliOptions();
        QVERIFY(o.audioInterpolate);
        QCOMPARE(scan({"--audioPlain"}, o), -1);
        QVERIFY(!o.audioInterpolate);
        // --audioSmooth undoes the --audioPlain of the scan before. "nan" is not refused here but
        // ends as 0, whereas --toneSeconds refuses "inf".
        QCOMPARE(scan({"--audioSmooth", "--audioHighpass", "nan", "--audioRate", "8000"}, o), -1);
        QVERIFY(o.audioInterpolate);
        QCOMPARE(o.audioHighpass, 0.0);
        QCOMPARE(o.audioRate, 8000);

        o = CliOptions();
        // The base URL has colons of its own, in the scheme and before the port. They must not
        // break the custom form, and the value is stored unchanged.
        QCOMPARE(scan({"--insightsMaxTokens", "2147483647", "--insightsTimeout", "1", "--insightsProvider",
                       "openai:http://127.0.0.1:8080/v1:m"},
                      o),
                 -1);
        QCOMPARE(o.insightsMaxTokens, 2147483647);
        QCOMPARE(o.insightsTimeout, 1);
        QCOMPARE(o.insightsProvider, QStringLiteral("openai:http://127.0.0.1:8080/v1:m"));

        o = CliOptions();
        QCOMPARE(scan({"--getMcConf", "mc.xml"}, o), -1);
        QVERIFY(o.mcConf() && !o.appConf() && !o.customConf());
        QVERIFY(o.startsCliJob());
    }

    void promptFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString good = dir.filePath("prompt.txt");
        const QString blank = dir.filePath("blank.txt");
        {
            // The inner block closes both files before the scan reads them; until then, written
            // text could still be in a buffer.
            QFile f(good);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Look at the currents.\nBe brief: ü\n");
            QFile b(blank);
            QVERIFY(b.open(QIODevice::WriteOnly));
            b.write("\n   \n\t\n");
        }

        // The later of --insightsPrompt and --insightsPromptFile wins.
        CliOptions o;
        QCOMPARE(scan({"--insightsPrompt", "first", "--insightsPromptFile", good}, o), -1);
        // The file text is taken as it is, with its inner and final line breaks, and the umlaut
        // comes through only if the bytes are read as UTF-8.
        QCOMPARE(o.insightsPrompt, QStringLiteral("Look at the currents.\nBe brief: ü\n"));
        QCOMPARE(scan({"--insightsPrompt", "second"}, o), -1);
        QCOMPARE(o.insightsPrompt, QStringLiteral("second"));

        // A file with nothing but blanks, tabs and line breaks is refused like a blank
        // --insightsPrompt, with the name of the file option in the message.
        QCOMPARE(scan({"--insightsPromptFile", blank}), 1);
        QCOMPARE(gMessages,
                 QStringList{"--insightsPromptFile was empty; leave it out to use the built-in instructions"});

        gMessages.clear();
        const QString missing = dir.filePath("missing.txt");
        QCOMPARE(scan({"--insightsPromptFile", missing}), 1);
        QCOMPARE(gMessages, QStringList{QStringLiteral("Could not read %1").arg(missing)});
    }

    void toolValues()
    {
        CliOptions o;
        QCOMPARE(scan({"--haId", "AA:BB:CC:DD:EE:FF"}, o), -1);
        QCOMPARE(o.haId, QStringLiteral("aabbccddeeff"));
        // Separators and the name prefix are removed and twelve small hex digits remain. The
        // prefix has to go as a whole: its letters f, e and c are hex digits too, so merely
        // picking out hex digits would give fifteen.
        QCOMPARE(scan({"--haId", "fernwick_aa-bb-cc-dd-ee-01"}, o), -1);
        QCOMPARE(o.haId, QStringLiteral("aabbccddee01"));

        o = CliOptions();
        // The channel is optional and --offscreen is not taken for it. An empty channel means that
        // none was named, while a wrong one such as "Edge" is refused.
        QCOMPARE(scan({"--selfUpdate", "--offscreen"}, o), -1);
        QVERIFY(o.selfUpdate && o.offscreen);
        QVERIFY(o.selfUpdateChannel.isEmpty());
        QCOMPARE(scan({"--selfUpdate", "stable"}, o), -1);
        QCOMPARE(o.selfUpdateChannel, QStringLiteral("stable"));

        o = CliOptions();
        // A repeated --testPkgDesc adds to the list. For --packFirmware the colon is what counts:
        // ":out.bin" passes with an empty input, while "in.bin" without a colon is refused in
        // outcomes_data().
        QCOMPARE(scan({"--testPkgDesc", "a:b", "--testPkgDesc", "c:d", "--buildPkg", "a.kelbpkg", "--packFirmware",
                       ":out.bin"},
                      o),
                 -1);
        QCOMPARE(o.testPkgDesc, (QStringList{"a:b", "c:d"}));
        QCOMPARE(o.buildPkg, QStringList{"a.kelbpkg"});
        QVERIFY(o.packFirmware);
        QCOMPARE(o.packFirmwareIn, QString());
        QCOMPARE(o.packFirmwareOut, QStringLiteral("out.bin"));

        o = CliOptions();
        QCOMPARE(scan({"--mqttPort", "8883", "--haInterval", "10", "--mqttPasswordFile", "pw.txt"}, o), -1);
        QCOMPARE(o.mqttPort, 8883);
        QCOMPARE(o.haInterval, 10);
        QCOMPARE(o.mqttPasswordFile, QStringLiteral("pw.txt"));
    }

    void helpHasItsFixedShape()
    {
        const QStringList lines = helpLines();
        // One heading, 126 entries and 88 continuation lines make 215. A change that adds or
        // removes a help line has to adjust this number, and for an entry also the count below.
        QCOMPARE(lines.size(), 215);
        QCOMPARE(lines.first(), QStringLiteral("Arguments"));
        QCOMPARE(lines.at(lines.size() - 6),
                 QStringLiteral("--downloadPackageArchive : Download package archive to application data directory."));
        QCOMPARE(lines.last(),
                 QStringLiteral("                   through a connected board. Alone it opens no window."));

        int entries = 0;
        for (int i = 1; i < lines.size(); i++) {
            const QString &line = lines.at(i);
            if (!line.startsWith(QLatin1Char(' '))) {
                // An entry starts in the first column and needs this separator; lineOf below and
                // everyHelpEntryIsAccepted() rely on it to find the head of an entry.
                QVERIFY2(line.contains(QLatin1String(" : ")), qPrintable(line));
                entries++;
                continue;
            }
            // Continuations: 19 blanks, except under --reboot and --terminalCmd.
            int back = i;
            while (lines.at(back).startsWith(QLatin1Char(' '))) {
                back--;
            }
            const QString &head = lines.at(back);
            const int indent = head.startsWith(QLatin1String("--reboot ")) ? 11
                : head.startsWith(QLatin1String("--terminalCmd "))         ? 22
                                                                           : 19;
            // The second condition makes the width exact: a line with 20 blanks also starts with
            // 19.
            QVERIFY2(line.startsWith(QString(indent, QLatin1Char(' '))) && line.at(indent) != QLatin1Char(' '),
                     qPrintable(line));
        }
        QCOMPARE(entries, 126);

        // The head must be given in full, with its placeholder. If no entry matches, the result is
        // an empty string, whose size then fails the comparison.
        auto lineOf = [&lines](const QString &head) {
            for (const QString &line : lines) {
                if (line.startsWith(head + QStringLiteral(" : "))) {
                    return line;
                }
            }
            return QString();
        };
        // The lengths guard two very long lines without repeating them: a lost or doubled word
        // shows up, a change that keeps the length does not.
        QCOMPARE(lineOf("--genFwConf [config-dir]").size(), 349);
        QCOMPARE(lineOf("--tcpHubRelay [port]").size(), 343);

        // Options the scan knows but the help leaves out. The blank after the two password names
        // keeps a mention of --mqttPasswordFile from counting as a hit.
        for (const char *hidden : {"--audioSmooth", "--mqttPassword ", "--mqttPass ", "qmljsdebugger"}) {
            for (const QString &line : lines) {
                QVERIFY2(!line.contains(QLatin1String(hidden)), qPrintable(line));
            }
        }
    }

    void helpTellingLines()
    {
        const QStringList lines = helpLines();
        const QString b19(19, QLatin1Char(' '));
        const QString b22(22, QLatin1Char(' '));
        // Each run is an entry line followed by its next lines, in order. Some stop before the
        // entry ends, as with --installPkg, so only the lines given here are compared.
        const QList<QStringList> runs = {
            {"-h, --help : Show help text"},
            {"--about : Show about text"},
            {"--version : Show Fernwick Tool version information on one line"},
            {"--tcpServer [port] : Connect to KELB and start TCP server on [port]"},
            {"--kelbPort [port] : KELB Port for commands that connect, e.g. /dev/ttyACM0. If this command is left out "
             "autoconnect will be used."},
            {"--canFwd [canId] : Can ID for CAN forwarding"},
            {"--offscreen : Use offscreen QPA so that X is not required for the CLI-mode."},
            {"--downloadPackageArchive : Download package archive to application data directory."},
            {"--reboot : Restart the device. Settings that are only read at boot, such as whether",
             QString(11, QLatin1Char(' ')) + "Bluetooth comes up at all, need this before they take effect."},
            {"--installPkg [path] : Connect and install a KELB Package (.kelbpkg). On a board that holds",
             b19 + "several, it is added beside what is there (a package of the same name"},
            {"--terminalCmd [cmd] : Run a command on the device terminal and print what it prints.",
             b22 + "Set KT_TERMINAL_QUIET_MS for a command that falls silent while",
             b22 + "it works, such as foc_detect_apply_all."},
            {"--canScan [times] : Ask the device which CAN ids answer a ping, as the Scan button",
             b19 + "does, and print one line of ids per scan. Default once."},
        };
        for (const QStringList &run : runs) {
            const int at = lines.indexOf(run.first());
            // Position 0 is the heading and -1 means not found, so a valid entry lies above 0.
            QVERIFY2(at > 0, qPrintable(run.first()));
            QCOMPARE(lines.mid(at, run.size()), run);
        }
        // The --terminalCmd entry is exactly those three lines.
        const int terminal = lines.indexOf(runs.at(10).first());
        QVERIFY(!lines.at(terminal + 3).startsWith(QLatin1Char(' ')));
    }

    // Every option the help names is one the scan accepts: a help entry
    // without a scan row (or the reverse spelling) shows up here.
    void everyHelpEntryIsAccepted()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString promptPath = dir.filePath("p.txt");
        {
            QFile f(promptPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("prompt");
        }
        const QHash<QString, QString> values = {
            {"--kelbTcp", "host:1"},
            {"--qmlWindowSize", "1:1"},
            {"--screenshotSize", "1x1"},
            {"--readFileFromSdCard", "a:b"},
            {"--writeFileToSdCard", "a:b"},
            {"--packFirmware", "a:b"},
            {"--packLisp", "a:b"},
            {"--haId", "aabbccddeeff"},
            {"--haInterval", "60"},
            {"--insightsProvider", "ollama"},
            {"--selfUpdate", "edge"},
            {"--insightsPromptFile", promptPath},
            {"--debugOutFile", dir.filePath("debug.log")},
        };

        for (const QString &line : helpLines().mid(1)) {
            if (line.startsWith(QLatin1Char(' '))) {
                continue;
            }
            const QString head = line.left(line.indexOf(QStringLiteral(" : ")));
            // From "-h, --help" this takes the first word and drops its comma, so the entry is
            // tried as -h.
            const QString name = head.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(','));
            QStringList args{name};
            // A bracket in the head marks a value: "--tcpHubRelay [port]" is scanned as
            // --tcpHubRelay with "1", while "--reboot" is scanned alone.
            if (head.contains(QLatin1Char('['))) {
                args.append(values.value(name, QStringLiteral("1")));
            }
            gMessages.clear();
            const int result = scan(args);
            // Only help, about and version may end the scan with 0; the other entries must let the
            // program go on. The captured messages are shown on failure and name the reason.
            QVERIFY2(result == -1 || (result == 0 && (name == "-h" || name == "--about" || name == "--version")),
                     qPrintable(head + ": " + gMessages.join('\n')));
            // The --debugOutFile entry opens a log in this loop. It is closed before the next scan
            // and before the temporary directory is removed.
            closeDebugLogFile();
        }
    }

    void versionAndAboutGoThroughTheHandler()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Replaces the capturing handler, so the output reaches the log file and gMessages stays
        // empty. cleanup() still restores the handler saved by init().
        qInstallMessageHandler(messageHandler);

        const QString versionLog = dir.filePath("version.log");
        // The log option comes first so that the file is already asked for when --version ends the
        // scan.
        QCOMPARE(scan({"--debugOutFile", versionLog, "--version"}), 0);
        closeDebugLogFile();
        QCOMPARE(readLines(versionLog), QStringList{AppTexts::versionText()});

        const QString aboutLog = dir.filePath("about.log");
        QCOMPARE(scan({"--debugOutFile", aboutLog, "--about"}), 0);
        closeDebugLogFile();
        const QStringList about = readLines(aboutLog);
        QCOMPARE(about.size(), 1);
        // qDebug() puts quotes around a streamed QString unless told not to, so a leading quote
        // would mean that the text was printed that way.
        QVERIFY(!about.first().startsWith(QLatin1Char('"')));
        QVERIFY(about.first().contains(QLatin1String("<b>Fernwick Tool</b>")));
    }

    // The first --debugOutFile wins and also receives what the scan prints
    // after it; the second is never created.
    void debugFileGetsHelpAndErrors()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        qInstallMessageHandler(messageHandler);

        const QString a = dir.filePath("a.log");
        const QString b = dir.filePath("b.log");
        QCOMPARE(scan({"--debugOutFile", a, "--debugOutFile", b, "--help"}), 0);
        closeDebugLogFile();
        // The log must hold the bare lines: a time stamp or type in front of them would break this
        // comparison.
        QCOMPARE(readLines(a), helpLines());
        QVERIFY(!QFile::exists(b));

        const QString c = dir.filePath("c.log");
        QCOMPARE(scan({"--debugOutFile", c, "--bogus"}), 1);
        closeDebugLogFile();
        const QStringList lines = readLines(c);
        QCOMPARE(lines, QStringList{QStringLiteral("Invalid option: --bogus. Run with --help to see every option.")});
    }

    // The old log is only replaced once the command line is known to be
    // valid; a mistyped one adds its messages after the old log instead.
    void debugFileReplacedOnlyForAValidCommandLine_data()
    {
        // "oldKept" tells whether the earlier content survives, and "first" is the first line
        // written by this run. Qt Test stores a plain literal streamed into a row as a QString,
        // which fits the last column.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("oldKept");
        QTest::addColumn<QString>("first");

        QTest::newRow("invalid option") << QStringList{"--bogus"} << 1 << true
                                        << "Invalid option: --bogus. Run with --help to see every option.";
        QTest::newRow("bad port") << QStringList{"--kelbTcp", "h:65608"} << 1 << true
                                  << "Invalid port in h:65608. Run with --help to see every option.";
        // A scan that goes on prints nothing itself, so the first new line is the message the test
        // logs afterwards.
        QTest::newRow("valid") << QStringList{"--offscreen"} << -1 << false << "after the scan";
        QTest::newRow("version") << QStringList{"--version"} << 0 << false << AppTexts::versionText();
    }

    void debugFileReplacedOnlyForAValidCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, result);
        QFETCH(bool, oldKept);
        QFETCH(QString, first);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString log = dir.filePath("debug.log");
        {
            // Leaves a log from an earlier run in place; the block closes it before the scan opens
            // the same path.
            QFile old(log);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old run\n");
        }
        qInstallMessageHandler(messageHandler);
        QCOMPARE(scan(QStringList{"--debugOutFile", log} + args), result);
        // Logged after accepted and refused command lines alike, to show that the log is still
        // open and written to when the scan has returned.
        qDebug("after the scan");
        closeDebugLogFile();

        QStringList lines = readLines(log);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first() == QStringLiteral("old run"), oldKept);
        if (oldKept) {
            lines.removeFirst();
        }
        // value(0) gives an empty string if nothing is left after the old line was removed, so the
        // comparison fails properly instead of reading past the end.
        QCOMPARE(lines.value(0), first);
        QCOMPARE(lines.last(), QStringLiteral("after the scan"));
        QCOMPARE(lines.count(QStringLiteral("old run")), 0);
        // The log must be the only file left, so a temporary or backup file beside it would fail
        // here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"debug.log"});
    }

    // Arguments keep their bytes: one that the system's decoding cannot give
    // back would name another file, so it is refused.
    void argumentsKeepTheirBytes()
    {
        // The name is split into two literals because a hex escape takes in every hex digit that
        // follows: "\x9fe" would be read as one number. The bytes are UTF-8, so the expected text
        // assumes a system encoding of UTF-8.
        const char *good[] = {"fernwick-tool", "--getMcConf",
                              "gr\xc3\xbc\xc3\x9f"
                              "e.xml"};
        const std::optional<QStringList> args = decodeArguments(3, good);
        QVERIFY(args);
        QCOMPARE(*args, QStringList({"fernwick-tool", "--getMcConf", QStringLiteral("gr\u00fc\u00dfe.xml")}));
        // Turning the decoded name back must give the very bytes that came in, otherwise a
        // different file would be opened.
        QCOMPARE(QFile::encodeName(args->at(2)), QByteArray(good[2]));
        QVERIFY(gMessages.isEmpty());

        // The program path is never examined.
        const char *oddProgram[] = {"fernwick\xff", "--offscreen"};
        QVERIFY(decodeArguments(2, oddProgram));

        const char *bad[] = {"fernwick-tool", "--getMcConf", "conf\xff.xml", "--offscreen"};
        QVERIFY(!decodeArguments(4, bad));
        // The message shows the argument with the replacement character U+FFFD where the bad byte
        // was, and it is the only message.
        QCOMPARE(gMessages,
                 QStringList{QStringLiteral("This argument is not valid text in the system's encoding: "
                                            "conf\ufffd.xml")});
    }

    void debugFileThatCannotBeOpened()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folders above the file do not exist, so it cannot be created.
        const QString path = dir.filePath("no/such/folder/x.log");
        QCOMPARE(scan({"--debugOutFile", path, "--help"}), 1);
        // A single message shows that the scan stopped there and that the help asked for
        // afterwards was not printed. Only the start of the text is compared, up to the point
        // where the reason follows.
        QCOMPARE(gMessages.size(), 1);
        QVERIFY2(gMessages.first().startsWith(QStringLiteral("Cannot write the debug log to %1: ").arg(path)),
                 qPrintable(gMessages.first()));
        QVERIFY(!isDebugLogFileOpen());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestOptionScan)
#include "tst_optionscan.moc"
