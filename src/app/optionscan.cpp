/*
 * Turns the command line into CliOptions through a table that maps each option's exact spelling to
 * a handler. scanArguments walks the arguments, gives a handler a Scan that can take the following
 * argument as a value, and acts on the Step that comes back. The first error ends the walk, and
 * options handled before it stay stored. decodeArguments makes the argument list from the raw
 * bytes, and scanOptions wraps the walk so that a debug log opened by --debugOutFile is settled
 * once the outcome is known.
 */
#include "optionscan.h"

#include "apptexts.h"
#include "helptext.h"
#include "messagehandler.h"
#include "providerchoice.h"
#include "regularfile.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <climits>
#include <functional>

namespace {

// What the scan does after one option has been handled.
enum class Step {
    Next,      // go on with the next argument
    Unmatched, // report the argument as invalid, show the help, exit 1
    // A handler prints its message before it returns Help or Fail: scanArguments adds nothing to
    // either and returns 1. Only Unmatched leaves the wording to scanArguments.
    Help,      // show the help, exit 1
    Fail,      // the message is out, exit 1
};

// How an option reacts to its value missing at the end of the arguments.
struct Missing
{
    enum Kind {
        Help,         // the help, nothing else
        Unmatched,    // as if no option had matched the argument
        Message,      // the text alone
        AfterOption,  // the option, then the text
        BeforeOption, // the text, then the option
    };
    Kind kind;
    // Stays null for Help and Unmatched, where report() does not read it. The table keeps copies
    // of Missing for the whole run, so the text has to be a string literal or live as long.
    const char *text = nullptr;
};

constexpr Missing kHelp{Missing::Help};
constexpr Missing kUnmatched{Missing::Unmatched};
constexpr Missing kNoPath{Missing::Message, "No path specified"};
constexpr Missing kNoPathGiven{Missing::Message, "No path given"};
constexpr Missing kNoPaths{Missing::Message, "No paths specified"};
constexpr Missing kNoDirectory{Missing::Message, "No directory specified"};
constexpr Missing kNeedsValue{Missing::AfterOption, "needs a value"};
constexpr Missing kNoValueFor{Missing::BeforeOption, "No value specified for"};

// A prompt read from a file is instructions for a chat model; anything far
// beyond this is a wrong file (or a device that never ends), not a prompt.
constexpr qint64 kMaxPromptFileBytes = 1024 * 1024;

// What an option's value is, as its help line names it ("[host:port]" gives
// "host:port"); "a value" for an option whose line names none.
QString wantedValue(const QString &option)
{
    // The " [" after the name keeps a longer option from matching: "--insightsLog [" does not fit
    // a line that starts with "--insightsLogFromSd".
    const QString head = option + QStringLiteral(" [");
    for (const QString &line : helpLines()) {
        if (line.startsWith(head)) {
            const qsizetype end = line.indexOf(QLatin1Char(']'), head.size());
            // A line without a closing bracket gives -1 and one with empty brackets gives
            // head.size(); both are passed over and the search goes on.
            if (end > head.size()) {
                return line.mid(head.size(), end - head.size());
            }
        }
    }
    return QStringLiteral("a value");
}

// Where a usage error sends the reader.
constexpr const char *kHelpPointer = "Run with --help to see every option.";

// Counts the fewest single-character insertions, deletions and replacements that turn a into b,
// keeping only two rows of the usual table. "rebot" to "reboot" is 1. The comparison is
// case-sensitive, so closestOption lowers both texts first.
int editDistance(const QString &a, const QString &b)
{
    QList<int> previous(b.size() + 1);
    QList<int> current(b.size() + 1);
    // Row 0: reaching the first j characters of b from an empty text takes j insertions.
    for (int j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (int i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            // The three candidates are a deletion from a, an insertion into a, and a replacement
            // that costs nothing when the characters are equal.
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
        }
        // After the swap, previous holds the finished row, which is why the result is read from
        // previous. With an empty a the loop never runs and row 0 gives b's length.
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// Finds the option to suggest for a mistyped one, or returns an empty string when none is near
// enough. It needs nothing from the table but keys(), and as a template it can stand before
// Handler is declared.
template <typename Table> QString closestOption(const Table &table, const QString &arg)
{
    // Compared without case and with the dashes a user may have got wrong.
    auto plain = [](QString text) {
        while (text.startsWith(QLatin1Char('-'))) {
            text.remove(0, 1);
        }
        return text.toLower();
    };
    const QString asked = plain(arg);
    // An argument made only of dashes leaves nothing to compare, so it gets no suggestion.
    if (asked.isEmpty()) {
        return QString();
    }
    QStringList options = table.keys();
    // scanArguments handles these three itself, so they are not in the table and have to be added
    // to be suggested.
    options << QStringLiteral("--help") << QStringLiteral("--about") << QStringLiteral("--version");
    // A QHash has no fixed key order. Sorting makes the choice between equally close options the
    // same in every run: the first in sorted order wins, because a later one must be strictly
    // closer.
    std::sort(options.begin(), options.end());
    QString best;
    // The limit grows with the length of the text, and the + 1 pairs with the strict comparison
    // below. Up to 11 characters allow 2 edits; 12 characters give 12 / 4 = 3, so 3 edits still
    // count.
    int bestDistance = std::max(2, int(asked.size()) / 4) + 1;
    for (const QString &option : std::as_const(options)) {
        const int distance = editDistance(asked, plain(option));
        if (distance < bestDistance) {
            best = option;
            bestDistance = distance;
        }
    }
    return best;
}

// What a handler gets to work with: the whole argument list, the position of its option and the
// options to fill. args and o refer to the caller's objects, while i is a copy that scanArguments
// has to take back after the handler returns.
struct Scan
{
    const QStringList &args;
    int i;
    CliOptions &o;
    const QString arg;
    // Set by value() when it returns false, and meaningful only then; handlers pass it on as their
    // own result.
    Step missingStep = Step::Next;

    // Takes the next argument whatever it looks like, or reports it missing.
    bool value(QString &out, const Missing &missing)
    {
        // Missing means that the list has ended. An empty argument counts as a value, and so does
        // one that begins with dashes, which is how negative numbers get through.
        if (i + 1 < args.size()) {
            out = args.at(++i);
            return true;
        }
        missingStep = report(missing);
        return false;
    }

    // An optional value is only taken when it is not the next option.
    bool optionalValue(QString &out)
    {
        // Only a double dash marks the next option. In "--canScan -5" the -5 is therefore taken as
        // the value, and the handler then refuses it. When nothing is taken, no message is printed
        // and out keeps its content.
        if (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--"))) {
            out = args.at(++i);
            return true;
        }
        return false;
    }

    // Prints the message for a missing value and gives the step that ends the scan. With
    // AfterOption the line reads "--mqttHost needs a value.", with BeforeOption "No value
    // specified for --insightsModel.", each followed by the pointer to --help.
    Step report(const Missing &missing) const
    {
        switch (missing.kind) {
        case Missing::Help:
            qCritical().noquote()
                << QStringLiteral("%1 needs a value: %2. %3").arg(arg, wantedValue(arg), QLatin1String(kHelpPointer));
            return Step::Help;
        case Missing::Unmatched:
            // Silent here: scanArguments finds the option in the table and prints the message that
            // it needs a value.
            return Step::Unmatched;
        case Missing::Message:
            qCritical().noquote() << QStringLiteral("%1: %2. %3").arg(arg, missing.text, QLatin1String(kHelpPointer));
            return Step::Fail;
        case Missing::AfterOption:
            qCritical().noquote() << QStringLiteral("%1 %2. %3").arg(arg, missing.text, QLatin1String(kHelpPointer));
            return Step::Fail;
        case Missing::BeforeOption:
            qCritical().noquote() << QStringLiteral("%1 %2. %3").arg(missing.text, arg, QLatin1String(kHelpPointer));
            return Step::Fail;
        }
        // Every kind in the enum returns inside the switch; this covers a value outside it.
        return Step::Fail;
    }

    // Prints the message as it stands, without adding the option, so the text has to name the
    // option itself where the reader needs it.
    Step fail(const char *message) const
    {
        qCritical().noquote() << message;
        return Step::Fail;
    }
};

using Handler = std::function<Step(Scan &)>;

// Text that is not a number (or not a finite one) reads as 0.
double readReal(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // The text "inf" converts successfully, so the finite check is needed beside ok; without it an
    // infinite value would be stored in the options.
    return (ok && qIsFinite(v)) ? v : 0.0;
}

// Unlike readReal, this reports bad input instead of turning it into 0. "0", "-1", "inf" and "abc"
// all return false, and out is written only on success.
bool readPositiveReal(const QString &text, double &out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !qIsFinite(v) || v <= 0.0) {
        return false;
    }
    out = v;
    return true;
}

// Both bounds are included, and out keeps its value on failure. Base 10 is fixed, so "010" is 10
// and "0x10" is refused.
bool readIntInRange(const QString &text, int min, int max, int &out)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < min || v > max) {
        return false;
    }
    out = v;
    return true;
}

// The 64-bit read lets a value just beyond the 32-bit range be refused as out
// of range rather than as not a number.
bool readPositiveInt32(const QString &text, int &out)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok || v < 1 || v > 2147483647LL) {
        return false;
    }
    // The range check above makes this cast lossless: the largest value let through is the largest
    // a 32-bit int can hold.
    out = int(v);
    return true;
}

// Makes the handler for an option without a value. It captures a pointer to the member rather than
// an address in some CliOptions, so the one table serves whichever options object the Scan refers
// to.
Handler flag(bool CliOptions::*member)
{
    return [member](Scan &s) {
        s.o.*member = true;
        return Step::Next;
    };
}

// Makes the handler for an option whose value is stored as typed. Given twice, the later value
// replaces the earlier one. The captures are copies, because the handler lives on in the table
// after this function has returned.
Handler text(QString CliOptions::*member, Missing missing)
{
    return [member, missing](Scan &s) {
        QString v;
        if (!s.value(v, missing)) {
            return s.missingStep;
        }
        s.o.*member = v;
        return Step::Next;
    };
}

// Stores any whole number an int can hold, negative ones included, and checks no range. Options
// that need limits use readIntInRange in a handler of their own.
Handler wholeNumber(int CliOptions::*member, Missing missing)
{
    return [member, missing](Scan &s) {
        QString v;
        if (!s.value(v, missing)) {
            return s.missingStep;
        }
        // A word here would otherwise read as 0, a real CAN id or rate.
        bool ok = false;
        const int n = v.toInt(&ok, 10);
        if (!ok) {
            qCritical().noquote() << s.arg << "needs a whole number, not" << v;
            return Step::Fail;
        }
        s.o.*member = n;
        return Step::Next;
    };
}

// Fails only when the value is missing. Text that is not a number is stored as 0, as readReal
// gives it.
Handler realNumber(double CliOptions::*member, Missing missing)
{
    return [member, missing](Scan &s) {
        QString v;
        if (!s.value(v, missing)) {
            return s.missingStep;
        }
        s.o.*member = readReal(v);
        return Step::Next;
    };
}

Handler list(QStringList CliOptions::*member, Missing missing)
{
    return [member, missing](Scan &s) {
        QString v;
        if (!s.value(v, missing)) {
            return s.missingStep;
        }
        // Empty items are dropped, so "a,,b" gives two entries and "," gives none; spaces around
        // an item stay. A second occurrence replaces the list instead of adding to it.
        s.o.*member = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
        return Step::Next;
    };
}

// "in:out" with exactly two parts, either of which may be empty.
Handler pathPair(QString CliOptions::*first, QString CliOptions::*second, bool CliOptions::*asked)
{
    return [first, second, asked](Scan &s) {
        QString v;
        if (!s.value(v, kNoPaths)) {
            return s.missingStep;
        }
        const QStringList parts = v.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        // A colon inside a path counts as a separator too, so "a:b:c" has three parts and is
        // refused. ":" alone passes with two empty parts, which are left to the code that uses
        // them.
        if (parts.size() != 2) {
            return s.fail("Invalid paths specified");
        }
        s.o.*first = parts.at(0);
        s.o.*second = parts.at(1);
        // A null asked means that the option has no request flag, as with --writeFileToSdCard.
        if (asked) {
            s.o.*asked = true;
        }
        return Step::Next;
    };
}

// Makes the handler for a tone setting that must be above 0. The optional given flag records that
// the user set the value, which the number alone cannot tell from a default; --toneSeconds has no
// such flag and passes null.
Handler toneNumber(double CliOptions::*member, bool CliOptions::*given)
{
    return [member, given](Scan &s) {
        QString v;
        if (!s.value(v, kNeedsValue)) {
            return s.missingStep;
        }
        double x = 0.0;
        if (!readPositiveReal(v, x)) {
            qCritical().noquote() << s.arg << "takes a positive number";
            return Step::Fail;
        }
        s.o.*member = x;
        if (given) {
            s.o.*given = true;
        }
        return Step::Next;
    };
}

// Accepts 1 to 2147483647. Zero and negative numbers are refused rather than read as "no limit".
Handler insightsLimit(int CliOptions::*member)
{
    return [member](Scan &s) {
        QString v;
        if (!s.value(v, kHelp)) {
            return s.missingStep;
        }
        int n = 0;
        if (!readPositiveInt32(v, n)) {
            qCritical().noquote() << s.arg << "wants a positive number";
            return Step::Fail;
        }
        s.o.*member = n;
        return Step::Next;
    };
}

// Quotes the value as typed, not a normalised form, so the user recognises it. It returns Fail so
// that handlers can end with it directly.
Step badHaValue(const Scan &s, const QString &v)
{
    qCritical().noquote() << QStringLiteral("Bad value for %1: %2").arg(s.arg, v);
    return Step::Fail;
}

// Makes the handler for a whole number within inclusive bounds. With --haInterval's 10 and 3600,
// "10" and "3600" are stored while "9", "3601" and "ten" are refused.
Handler haRange(int CliOptions::*member, int min, int max)
{
    return [member, min, max](Scan &s) {
        QString v;
        if (!s.value(v, kNeedsValue)) {
            return s.missingStep;
        }
        int n = 0;
        if (!readIntInRange(v, min, max, n)) {
            return badHaValue(s, v);
        }
        s.o.*member = n;
        return Step::Next;
    };
}

// The common end of --insightsPrompt and --insightsPromptFile, so both refuse blank text in the
// same way. Trimming serves the check only: the prompt is stored with its spaces and line breaks.
// When both options are given, the later one wins.
Step acceptPrompt(Scan &s, const QString &prompt)
{
    if (prompt.trimmed().isEmpty()) {
        qCritical().noquote() << s.arg << "was empty; leave it out to use the built-in instructions";
        return Step::Fail;
    }
    s.o.insightsPrompt = prompt;
    return Step::Next;
}

// The broker password is refused before the next argument is looked at, so
// a password typed after the option is neither stored nor echoed. The
// "--mqttPassword=secret" spelling is no option either, but reporting it as
// an invalid option would print the secret, so it gets the same refusal.
bool isPasswordArgument(const QString &arg)
{
    // The names are compared whole or up to the "=", never as a bare prefix; a plain
    // startsWith("--mqttPassword") would refuse --mqttPasswordFile as well.
    return arg == QLatin1String("--mqttPassword") || arg == QLatin1String("--mqttPass")
        || arg.startsWith(QLatin1String("--mqttPassword=")) || arg.startsWith(QLatin1String("--mqttPass="));
}

// Takes no parameter, so the argument's text cannot slip into the message.
Step refusePasswordArgument()
{
    qCritical().noquote() << "The broker password is not taken as an argument: put it in a file"
                          << "(--mqttPasswordFile) or in FERNWICK_MQTT_PASSWORD";
    return Step::Fail;
}

// Each add function fills one group of the shared table. QHash::insert replaces an entry with the
// same key, so an option registered in two groups would silently keep only the handler added last.
void addInformationAndInterfaces(QHash<QString, Handler> &t)
{
    t.insert(QStringLiteral("--debugOutFile"), [](Scan &s) {
        QString v;
        if (!s.value(v, kNoPath)) {
            return s.missingStep;
        }
        // The file is opened while the scan is still running, so messages from later arguments
        // already wait for it. holdDebugLogFile prints its own reason on failure, and scanOptions
        // ends the wait.
        return holdDebugLogFile(v) ? Step::Next : Step::Fail;
    });
    t.insert(QStringLiteral("--offscreen"), flag(&CliOptions::offscreen));

    t.insert(QStringLiteral("--loadQml"), text(&CliOptions::loadQml, {Missing::Message, "No path to qml UI file"}));
    t.insert(QStringLiteral("--loadQmlKelb"), flag(&CliOptions::loadQmlKelb));
    t.insert(QStringLiteral("--qmlAutoConn"), flag(&CliOptions::qmlAutoConn));
    t.insert(QStringLiteral("--qmlFullscreen"), flag(&CliOptions::qmlFullscreen));
    t.insert(QStringLiteral("--qmlOtherScreen"), flag(&CliOptions::qmlOtherScreen));
    t.insert(QStringLiteral("--qmlRotation"),
             realNumber(&CliOptions::qmlRotation, {Missing::Message, "No rotation specified"}));
    t.insert(QStringLiteral("--qmlWindowSize"), [](Scan &s) {
        QString v;
        if (!s.value(v, {Missing::Message, "No size specified"})) {
            return s.missingStep;
        }
        // "800:480" gives a width of 800 and a height of 480. Only the number of parts is checked
        // here: a part that is empty or not a number is stored as 0.
        const QStringList parts = v.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (parts.size() != 2) {
            return s.fail("Invalid size specified");
        }
        s.o.qmlWindowWidth = parts.at(0).toInt(nullptr, 10);
        s.o.qmlWindowHeight = parts.at(1).toInt(nullptr, 10);
        return Step::Next;
    });
    t.insert(QStringLiteral("--retryConn"), flag(&CliOptions::retryConn));
    t.insert(QStringLiteral("--useMobileUi"), flag(&CliOptions::useMobileUi));
    // The simple interface implies the mobile one, so both flags are set and --useMobileUi need
    // not be given as well.
    t.insert(QStringLiteral("--simpleUi"), [](Scan &s) {
        s.o.simpleUi = true;
        s.o.useMobileUi = true;
        return Step::Next;
    });
    t.insert(QStringLiteral("--useBoardSetupWindow"), flag(&CliOptions::useBoardSetupWindow));

    t.insert(QStringLiteral("--showPage"), text(&CliOptions::showPage, kHelp));
    t.insert(QStringLiteral("--openLog"), text(&CliOptions::openLog, kHelp));
    t.insert(QStringLiteral("--logSeries"), list(&CliOptions::logSeries, kHelp));
    t.insert(QStringLiteral("--screenshot"), text(&CliOptions::screenshot, kHelp));
    t.insert(QStringLiteral("--screenshotSize"), [](Scan &s) {
        QString v;
        if (!s.value(v, kHelp)) {
            return s.missingStep;
        }
        // The separator is a lower-case x: "1280X800" stays in one piece and is refused, as is
        // "1280x", whose empty part is skipped.
        const QStringList parts = v.split(QLatin1Char('x'), Qt::SkipEmptyParts);
        if (parts.size() != 2) {
            return s.fail("--screenshotSize wants WxH, e.g. 1280x800");
        }
        const int w = parts.at(0).toInt(nullptr, 10);
        const int h = parts.at(1).toInt(nullptr, 10);
        if (w <= 0 || h <= 0) {
            return s.fail("--screenshotSize wants positive numbers");
        }
        // Stored only after both numbers have passed, so a refused size never leaves a new width
        // beside an old height.
        s.o.screenshotWidth = w;
        s.o.screenshotHeight = h;
        return Step::Next;
    });
    t.insert(QStringLiteral("--screenshotClick"), text(&CliOptions::screenshotClick, kHelp));

    // --tcpServer and --tcpHub share one port: the later of the two sets both.
    // A port that is no number would read as 0, and the server would listen
    // on a port the system picks and nobody is told.
    t.insert(QStringLiteral("--tcpServer"), [](Scan &s) {
        QString v;
        if (!s.value(v, kUnmatched)) {
            return s.missingStep;
        }
        int port = 0;
        // Zero is outside the range as well, so a port the system would choose cannot be asked for
        // here.
        if (!readIntInRange(v, 1, 65535, port)) {
            qCritical().noquote() << "Invalid port:" << v;
            return Step::Fail;
        }
        s.o.tcpPort = port;
        s.o.tcpServer = true;
        return Step::Next;
    });
    t.insert(QStringLiteral("--tcpHub"), [](Scan &s) {
        QString v;
        if (!s.value(v, kUnmatched)) {
            return s.missingStep;
        }
        // Text that is not a number becomes 0 here. runHubServerProcess starts the hub only on a
        // port above 0 and otherwise reports the failure and returns kExitServerNotListening;
        // --tcpHubRelay below follows the same path.
        s.o.tcpPort = v.toInt(nullptr, 10);
        s.o.tcpHub = true;
        return Step::Next;
    });
    t.insert(QStringLiteral("--tcpHubRelay"), [](Scan &s) {
        QString v;
        if (!s.value(v, kUnmatched)) {
            return s.missingStep;
        }
        s.o.tcpHubRelayPort = v.toInt(nullptr, 10);
        s.o.tcpHubRelay = true;
        return Step::Next;
    });
}

void addConnectionAndConfigurations(QHash<QString, Handler> &t)
{
    t.insert(QStringLiteral("--kelbPort"), text(&CliOptions::kelbPort, {Missing::Message, "No port specified"}));
    t.insert(QStringLiteral("--kelbBaud"), [](Scan &s) {
        QString v;
        if (!s.value(v, {Missing::Message, "No baud rate specified"})) {
            return s.missingStep;
        }
        int rate = 0;
        // A rate has to be at least 1; zero, negative numbers and words are refused with the value
        // quoted.
        if (!readIntInRange(v, 1, INT_MAX, rate)) {
            qCritical().noquote() << "Invalid baud rate:" << v;
            return Step::Fail;
        }
        s.o.kelbBaud = rate;
        return Step::Next;
    });
    t.insert(QStringLiteral("--kelbTcp"),
             [](Scan &s) {
                 QString v;
                 if (!s.value(v, kHelp)) {
                     return s.missingStep;
                 }
                 // The last ":" splits, so an address with several keeps all but the
                 // port; a leading ":" is part of the host.
                 QString host = v;
                 // The port used when the value names none. "board" keeps 65102 and "board:7000"
                 // replaces it, while "board:" is refused because the text after the colon is
                 // empty.
                 int port = 65102;
                 const qsizetype colon = v.lastIndexOf(QLatin1Char(':'));
                 if (colon > 0) {
                     host = v.left(colon);
                     // A port beyond 16 bits would wrap round to another one (65608
                     // is 72).
                     if (!readIntInRange(v.mid(colon + 1), 1, 65535, port)) {
                         qCritical().noquote()
                             << QStringLiteral("Invalid port in %1. %2").arg(v, QLatin1String(kHelpPointer));
                         return Step::Help;
                     }
                 }
                 if (host.isEmpty()) {
                     qCritical().noquote()
                         << QStringLiteral("--kelbTcp needs a host: host:port. %1").arg(QLatin1String(kHelpPointer));
                     return Step::Help;
                 }
                 // Host and port are stored together once both have passed, so a refused value
                 // changes neither.
                 s.o.kelbTcpHost = host;
                 s.o.kelbTcpPort = port;
                 return Step::Next;
             });
    t.insert(QStringLiteral("--kelbHub"), [](Scan &s) {
        QString v;
        if (!s.value(v, kUnmatched)) {
            return s.missingStep;
        }
        // An empty value would look like an option that was never given: prepareHaBridge, for one,
        // tests kelbHub with isEmpty().
        if (v.isEmpty()) {
            return s.fail("--kelbHub needs a device name or fingerprint");
        }
        s.o.kelbHub = v;
        return Step::Next;
    });
    t.insert(QStringLiteral("--canFwd"), wholeNumber(&CliOptions::canFwd, {Missing::Message, "No can id specified"}));
    t.insert(QStringLiteral("--bridgeAppData"), flag(&CliOptions::bridgeAppData));

    t.insert(QStringLiteral("--getMcConf"), text(&CliOptions::getMcConf, kNoPath));
    t.insert(QStringLiteral("--setMcConf"), text(&CliOptions::setMcConf, kNoPath));
    t.insert(QStringLiteral("--getAppConf"), text(&CliOptions::getAppConf, kNoPath));
    t.insert(QStringLiteral("--setAppConf"), text(&CliOptions::setAppConf, kNoPath));
    t.insert(QStringLiteral("--getCustomConf"), text(&CliOptions::getCustomConf, kNoPath));
    t.insert(QStringLiteral("--setCustomConf"), text(&CliOptions::setCustomConf, kNoPath));
}

void addScriptsFirmwareAndBoard(QHash<QString, Handler> &t)
{
    t.insert(QStringLiteral("--uploadLisp"), text(&CliOptions::uploadLisp, kNoPath));
    t.insert(QStringLiteral("--reduceLisp"), flag(&CliOptions::reduceLisp));
    t.insert(QStringLiteral("--eraseLisp"), flag(&CliOptions::eraseLisp));
    t.insert(QStringLiteral("--downloadLisp"), text(&CliOptions::downloadLisp, kNoPathGiven));
    t.insert(QStringLiteral("--installPkg"), text(&CliOptions::installPkg, kNoPath));
    t.insert(QStringLiteral("--replacePkgs"), flag(&CliOptions::replacePkgs));
    t.insert(QStringLiteral("--takeLegacyScript"), flag(&CliOptions::takeLegacyScript));
    // An empty name is a request too: it stands for the unnamed older script.
    t.insert(QStringLiteral("--removePkg"), [](Scan &s) {
        QString v;
        if (!s.value(v, {Missing::Message, "No package name specified"})) {
            return s.missingStep;
        }
        s.o.removePkg = v;
        // This flag carries the request, because an empty removePkg alone looks the same as no
        // option at all.
        s.o.removePkgAsked = true;
        return Step::Next;
    });
    t.insert(QStringLiteral("--listPkgs"), flag(&CliOptions::listPkgs));
    t.insert(QStringLiteral("--backupPkgs"), text(&CliOptions::backupPkgs, kNoPathGiven));
    t.insert(QStringLiteral("--restorePkgs"), text(&CliOptions::restorePkgs, kNoPathGiven));
    t.insert(QStringLiteral("--restoreScript"), [](Scan &s) {
        // Set before the optional value is looked at, since the option is a complete request
        // without one.
        s.o.restoreScript = true;
        QString v;
        if (s.optionalValue(v)) {
            // Brings the identifier to one spelling, upper case without spaces: "ab cd" becomes
            // "ABCD". Its length and characters are not checked here.
            s.o.restoreScriptUuid = v.toUpper().remove(QLatin1Char(' '));
        }
        return Step::Next;
    });
    t.insert(QStringLiteral("--replCmd"), text(&CliOptions::replCmd, {Missing::Message, "No line given"}));

    t.insert(QStringLiteral("--uploadFirmware"), text(&CliOptions::uploadFirmware, kNoPath));
    t.insert(QStringLiteral("--uploadBootloaderBuiltin"), flag(&CliOptions::uploadBootloaderBuiltin));
    t.insert(QStringLiteral("--restoreAfterUpdate"), flag(&CliOptions::restoreAfterUpdate));
    t.insert(QStringLiteral("--noRebootBeforeUpdate"), flag(&CliOptions::noRebootBeforeUpdate));
    t.insert(QStringLiteral("--queryDeviceFwParams"), flag(&CliOptions::queryDeviceFwParams));
    t.insert(QStringLiteral("--reboot"), flag(&CliOptions::reboot));

    t.insert(QStringLiteral("--terminalCmd"),
             text(&CliOptions::terminalCmd, {Missing::Message, "No command specified"}));
    t.insert(QStringLiteral("--canScan"), [](Scan &s) {
        QString v;
        // Without a count the scan is asked for once. A following word that does not start with
        // "--" is always taken as the count, so "--canScan abc" fails instead of leaving abc for
        // the next step.
        if (!s.optionalValue(v)) {
            s.o.canScan = 1;
            return Step::Next;
        }
        int n = 0;
        if (!readIntInRange(v, 1, INT_MAX, n)) {
            return s.fail("--canScan takes a positive count");
        }
        s.o.canScan = n;
        return Step::Next;
    });
    t.insert(QStringLiteral("--netStatus"), flag(&CliOptions::netStatus));
    t.insert(QStringLiteral("--cameraBench"), list(&CliOptions::cameraBench, {Missing::Message, "No sizes specified"}));
    t.insert(QStringLiteral("--cameraSeconds"), [](Scan &s) {
        QString v;
        if (!s.value(v, {Missing::Message, "No time specified"})) {
            return s.missingStep;
        }
        // Never below 1: "0", "-5" and a word, which reads as 0, all give one second instead of an
        // error.
        s.o.cameraSeconds = qMax(1, v.toInt(nullptr, 10));
        return Step::Next;
    });
    t.insert(QStringLiteral("--listSdCard"), text(&CliOptions::listSdCard, kHelp));
    // Cut at the first ":", so the local file may be a path with a drive letter.
    t.insert(QStringLiteral("--readFileFromSdCard"), [](Scan &s) {
        QString v;
        if (!s.value(v, kHelp)) {
            return s.missingStep;
        }
        const qsizetype colon = v.indexOf(QLatin1Char(':'));
        // Both sides must hold something: ":a" has its colon at 0 and "a:" has it at the end. In
        // "log.csv:C:/log.csv" the first colon is at 7, which gives the card path log.csv and the
        // local path C:/log.csv.
        if (colon <= 0 || colon == v.size() - 1) {
            return s.fail("Invalid paths specified");
        }
        s.o.readSdCardPath = v.left(colon);
        s.o.readSdCardLocal = v.mid(colon + 1);
        return Step::Next;
    });
    t.insert(QStringLiteral("--writeFileToSdCard"),
             pathPair(&CliOptions::writeSdCardLocal, &CliOptions::writeSdCardDir, nullptr));
}

void addTonesAndAudio(QHash<QString, Handler> &t)
{
    t.insert(QStringLiteral("--playRtttl"), text(&CliOptions::playRtttl, kNeedsValue));
    t.insert(QStringLiteral("--playMidi"), text(&CliOptions::playMidi, kNeedsValue));
    // Parts are numbered from 1 on the command line and from 0 inside; each
    // occurrence adds to the parts already given.
    t.insert(QStringLiteral("--midiParts"), [](Scan &s) {
        QString v;
        if (!s.value(v, kNeedsValue)) {
            return s.missingStep;
        }
        // Collected apart from the options, so one bad number refuses the whole value and none of
        // its parts is added.
        QList<int> parts;
        for (const QString &item : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            int n = 0;
            if (!readIntInRange(item.trimmed(), 1, INT_MAX, n)) {
                qCritical().noquote() << s.arg << "takes part numbers from 1, comma separated";
                return Step::Fail;
            }
            // The lower bound of 1 keeps this from going below 0: "1,3" is stored as 0 and 2.
            parts.append(n - 1);
        }
        s.o.midiParts.append(parts);
        return Step::Next;
    });
    t.insert(QStringLiteral("--toneCurrent"), toneNumber(&CliOptions::toneCurrent, &CliOptions::toneCurrentGiven));
    t.insert(QStringLiteral("--toneMaxVolts"), toneNumber(&CliOptions::toneMaxVolts, &CliOptions::toneMaxVoltsGiven));
    t.insert(QStringLiteral("--toneSeconds"), toneNumber(&CliOptions::toneSeconds, nullptr));
    t.insert(QStringLiteral("--exportTune"), text(&CliOptions::exportTune, kNeedsValue));
    t.insert(QStringLiteral("--toneStop"), flag(&CliOptions::toneStop));
    t.insert(QStringLiteral("--playAudio"), text(&CliOptions::playAudio, kNeedsValue));
    t.insert(QStringLiteral("--audioRate"), wholeNumber(&CliOptions::audioRate, kNeedsValue));
    t.insert(QStringLiteral("--audioHighpass"), realNumber(&CliOptions::audioHighpass, kNeedsValue));
    t.insert(QStringLiteral("--audioCompress"), realNumber(&CliOptions::audioCompress, kNeedsValue));
    t.insert(QStringLiteral("--audioSmooth"), flag(&CliOptions::audioInterpolate));
    // The counterpart of --audioSmooth. Both write the same member, so the later one on the
    // command line decides.
    t.insert(QStringLiteral("--audioPlain"), [](Scan &s) {
        s.o.audioInterpolate = false;
        return Step::Next;
    });
    t.insert(QStringLiteral("--audioStatus"), flag(&CliOptions::audioStatus));
    t.insert(QStringLiteral("--exportAudio"), text(&CliOptions::exportAudio, {Missing::AfterOption, "needs a path"}));
}

void addCrashHubAndInsights(QHash<QString, Handler> &t)
{
    t.insert(QStringLiteral("--saveCrashDump"), text(&CliOptions::saveCrashDump, kNoPath));
    t.insert(QStringLiteral("--eraseCrashDump"), flag(&CliOptions::eraseCrashDump));
    t.insert(QStringLiteral("--crashReport"), flag(&CliOptions::crashReport));
    t.insert(QStringLiteral("--listCrashDumps"), flag(&CliOptions::listCrashDumps));
    t.insert(QStringLiteral("--saveCrashDumpAll"), text(&CliOptions::saveCrashDumpAll, kNoDirectory));
    t.insert(QStringLiteral("--saveSealedReports"), text(&CliOptions::saveSealedReports, kNoDirectory));

    t.insert(QStringLiteral("--hubPair"), text(&CliOptions::hubPair, {Missing::Message, "No name specified"}));
    t.insert(QStringLiteral("--hubRelay"), [](Scan &s) {
        QString v;
        if (!s.value(v, {Missing::Message, "No host specified"})) {
            return s.missingStep;
        }
        const qsizetype colon = v.lastIndexOf(QLatin1Char(':'));
        // Splits by the same rule as --kelbTcp: the last colon counts and a leading one belongs to
        // the host. Without a port only the host is written, and hubRelayPort keeps the value it
        // had.
        if (colon > 0) {
            int port = 0;
            if (!readIntInRange(v.mid(colon + 1), 1, 65535, port)) {
                qCritical().noquote() << "Invalid port in" << v;
                return Step::Fail;
            }
            s.o.hubRelayHost = v.left(colon);
            s.o.hubRelayPort = port;
        } else {
            s.o.hubRelayHost = v;
        }
        return Step::Next;
    });
    t.insert(QStringLiteral("--hubRegenerate"), flag(&CliOptions::hubRegenerate));
    t.insert(QStringLiteral("--hubInvite"), text(&CliOptions::hubInvite, {Missing::Message, "No friend ID given"}));

    t.insert(QStringLiteral("--tuningInsights"), flag(&CliOptions::tuningInsights));
    t.insert(QStringLiteral("--dryRun"), flag(&CliOptions::dryRun));
    t.insert(QStringLiteral("--insightsProvider"), [](Scan &s) {
        QString v;
        if (!s.value(v, kNoValueFor)) {
            return s.missingStep;
        }
        QString reason;
        // Called only for its reason, with the parsed result dropped: a bad spec is then refused
        // during the scan rather than later in the run. What gets stored is the text as typed.
        parseProviderSpec(v, &reason);
        if (!reason.isEmpty()) {
            qCritical().noquote() << reason;
            return Step::Fail;
        }
        s.o.insightsProvider = v;
        return Step::Next;
    });
    t.insert(QStringLiteral("--insightsModel"), text(&CliOptions::insightsModel, kNoValueFor));
    t.insert(QStringLiteral("--insightsKeyEnv"), text(&CliOptions::insightsKeyEnv, kHelp));
    t.insert(QStringLiteral("--insightsLog"), text(&CliOptions::insightsLog, kNoValueFor));
    t.insert(QStringLiteral("--insightsLogFromSd"), text(&CliOptions::insightsLogFromSd, kHelp));
    t.insert(QStringLiteral("--insightsMaxRows"), [](Scan &s) {
        QString v;
        if (!s.value(v, kNoValueFor)) {
            return s.missingStep;
        }
        int n = 0;
        // Zero is refused here, because runOfflineInsightsTool takes a limit of 0 or less to mean
        // that none was set and uses 200 rows.
        if (!readIntInRange(v, 1, INT_MAX, n)) {
            return s.fail("--insightsMaxRows needs a positive number");
        }
        s.o.insightsMaxRows = n;
        return Step::Next;
    });
    t.insert(QStringLiteral("--insightsReasoning"), text(&CliOptions::insightsReasoning, kHelp));
    t.insert(QStringLiteral("--insightsPrompt"), [](Scan &s) {
        QString v;
        if (!s.value(v, kHelp)) {
            return s.missingStep;
        }
        return acceptPrompt(s, v);
    });
    t.insert(QStringLiteral("--insightsPromptFile"), [](Scan &s) {
        QString path;
        if (!s.value(path, kHelp)) {
            return s.missingStep;
        }
        QByteArray bytes;
        bool tooBig = false;
        // Reads at most 1 MiB (1048576 bytes). The null argument leaves out the detailed reason;
        // tooBig alone chooses between the two messages below.
        if (!RegularFile::read(path, kMaxPromptFileBytes, &bytes, nullptr, &tooBig)) {
            if (tooBig) {
                qCritical().noquote() << "Could not read" << path << "(larger than" << kMaxPromptFileBytes << "bytes)";
            } else {
                qCritical().noquote() << "Could not read" << path;
            }
            return Step::Fail;
        }
        // The file's text goes through the same blank check as a typed prompt, so an empty file is
        // refused too.
        return acceptPrompt(s, QString::fromUtf8(bytes));
    });
    t.insert(QStringLiteral("--insightsMaxTokens"), insightsLimit(&CliOptions::insightsMaxTokens));
    t.insert(QStringLiteral("--insightsTimeout"), insightsLimit(&CliOptions::insightsTimeout));
    t.insert(QStringLiteral("--insightsOffline"), flag(&CliOptions::insightsOffline));
    t.insert(QStringLiteral("--insightsPrintPrompt"), flag(&CliOptions::insightsPrintPrompt));
}

void addToolsAndServices(QHash<QString, Handler> &t)
{
    t.insert(QStringLiteral("--xmlConfToCode"),
             text(&CliOptions::xmlConfToCode, {Missing::Message, "No path to xml file"}));
    t.insert(QStringLiteral("--genFwConf"),
             text(&CliOptions::genFwConf, {Missing::Message, "No output directory for --genFwConf"}));
    t.insert(QStringLiteral("--packFirmware"),
             pathPair(&CliOptions::packFirmwareIn, &CliOptions::packFirmwareOut, &CliOptions::packFirmware));
    t.insert(QStringLiteral("--packLisp"),
             pathPair(&CliOptions::packLispIn, &CliOptions::packLispOut, &CliOptions::packLisp));

    // The package tool counts the parts itself.
    t.insert(QStringLiteral("--buildPkg"), [](Scan &s) {
        QString v;
        if (!s.value(v, kUnmatched)) {
            return s.missingStep;
        }
        // Empty parts are kept so that positions hold: "a::b" gives "a", "" and "b". The separate
        // flag marks the request whatever the parts look like.
        s.o.buildPkg = v.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        s.o.buildPkgAsked = true;
        return Step::Next;
    });
    t.insert(QStringLiteral("--buildPkgFromDesc"),
             text(&CliOptions::buildPkgFromDesc, {Missing::Message, "No path to qml file"}));
    t.insert(QStringLiteral("--testPkgDesc"), [](Scan &s) {
        QString v;
        if (!s.value(v, kUnmatched)) {
            return s.missingStep;
        }
        // Each occurrence adds one path, so the option can be repeated; text() would keep only the
        // last.
        s.o.testPkgDesc.append(v);
        return Step::Next;
    });
    t.insert(QStringLiteral("--downloadPackageArchive"), flag(&CliOptions::downloadPackageArchive));

    t.insert(QStringLiteral("--selfUpdate"), [](Scan &s) {
        s.o.selfUpdate = true;
        QString v;
        if (s.optionalValue(v)) {
            // A following word is taken as the channel unless it starts with "--", so a misspelt
            // channel ends the run instead of updating from another one. Without a word,
            // selfUpdateChannel keeps the value it had.
            if (v != QLatin1String("edge") && v != QLatin1String("stable")) {
                return s.fail("--selfUpdate takes edge or stable");
            }
            s.o.selfUpdateChannel = v;
        }
        return Step::Next;
    });

    t.insert(QStringLiteral("--crashOwnerKey"), flag(&CliOptions::crashOwnerKey));
    t.insert(QStringLiteral("--unsealCrashReport"), text(&CliOptions::unsealCrashReport, kNoPath));
    t.insert(QStringLiteral("--unsealTo"), text(&CliOptions::unsealTo, kNoPath));
    t.insert(QStringLiteral("--listOwnCrashes"), flag(&CliOptions::listOwnCrashes));
    t.insert(QStringLiteral("--crashSelfTest"), flag(&CliOptions::crashSelfTest));
    t.insert(QStringLiteral("--crashSelfTestSegv"), flag(&CliOptions::crashSelfTestSegv));
    t.insert(QStringLiteral("--indexCrashElf"), text(&CliOptions::indexCrashElf, kNoPath));

    t.insert(QStringLiteral("--hubFriendId"), flag(&CliOptions::hubFriendId));
    t.insert(QStringLiteral("--hubAcceptInvite"),
             text(&CliOptions::hubAcceptInvite, {Missing::Message, "No invite given"}));

    t.insert(QStringLiteral("--haBridge"), flag(&CliOptions::haBridge));
    t.insert(QStringLiteral("--mqttHost"), text(&CliOptions::mqttHost, kNeedsValue));
    t.insert(QStringLiteral("--mqttPort"), haRange(&CliOptions::mqttPort, 1, 65535));
    t.insert(QStringLiteral("--mqttUser"), text(&CliOptions::mqttUser, kNeedsValue));
    t.insert(QStringLiteral("--mqttPasswordFile"), text(&CliOptions::mqttPasswordFile, kNeedsValue));
    t.insert(QStringLiteral("--mqttTls"), flag(&CliOptions::mqttTls));
    t.insert(QStringLiteral("--mqttCa"), text(&CliOptions::mqttCa, kNeedsValue));
    t.insert(QStringLiteral("--haInterval"), haRange(&CliOptions::haInterval, 10, 3600));
    t.insert(QStringLiteral("--haId"), [](Scan &s) {
        QString v;
        if (!s.value(v, kNeedsValue)) {
            return s.missingStep;
        }
        // Lower case and the removal of separators come before the prefix and pattern checks, so
        // different spellings end up the same: "A0:B1:C2:D3:E4:F5" and "fernwick_a0b1c2d3e4f5"
        // both become "a0b1c2d3e4f5".
        QString id = v.toLower().remove(QLatin1Char(':')).remove(QLatin1Char('-'));
        if (id.startsWith(QLatin1String("fernwick_"))) {
            // 9 is the length of "fernwick_"; the two have to change together.
            id.remove(0, 9);
        }
        static const QRegularExpression twelveHex(QStringLiteral("^[0-9a-f]{12}$"));
        // Exactly twelve hexadecimal digits have to remain. The message shows v, the text as
        // typed, rather than the shortened id.
        if (!twelveHex.match(id).hasMatch()) {
            return badHaValue(s, v);
        }
        s.o.haId = id;
        return Step::Next;
    });
    t.insert(QStringLiteral("--haName"), text(&CliOptions::haName, kNeedsValue));
}

// Builds the table on the first call and returns the same one afterwards. Keys are matched
// exactly, case and dashes included; near misses only lead to a suggestion from closestOption.
const QHash<QString, Handler> &optionTable()
{
    static const QHash<QString, Handler> table = [] {
        QHash<QString, Handler> t;
        addInformationAndInterfaces(t);
        addConnectionAndConfigurations(t);
        addScriptsFirmwareAndBoard(t);
        addTonesAndAudio(t);
        addCrashHubAndInsights(t);
        addToolsAndServices(t);
        return t;
    }();
    return table;
}

// Returns nothing when the run should go on, 0 after --help, --about or --version, and 1 after an
// error. Arguments are handled strictly from left to right, so an error before --version wins, and
// one after it is never seen.
std::optional<int> scanArguments(const QStringList &args, CliOptions &opts)
{
    const QHash<QString, Handler> &table = optionTable();

    // Starts at 1 because the first entry is the program's own name.
    for (int i = 1; i < args.size(); i++) {
        const QString arg = args.at(i);
        const bool singleDash = arg.startsWith(QLatin1Char('-')) && !arg.startsWith(QLatin1String("--"));

        // An h anywhere in a single-dash argument asks for help, so "-h" and "-xh" both do. A
        // "--help" that follows an option with a required value never gets here: "--terminalCmd
        // --help" takes it as the command.
        if ((singleDash && arg.contains(QLatin1Char('h'))) || arg == QLatin1String("--help")) {
            showHelp();
            return 0;
        }
        if (arg == QLatin1String("--about")) {
            qDebug().noquote() << AppTexts::aboutText();
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            qDebug().noquote() << AppTexts::versionText();
            return 0;
        }

        // Unmatched is the starting point, so an argument that none of the branches below
        // recognises is reported as invalid.
        Step step = Step::Unmatched;
        // Has to come before the table lookup and the invalid-option message, because that message
        // prints the argument.
        if (isPasswordArgument(arg)) {
            step = refusePasswordArgument();
        } else if (arg.startsWith(QLatin1String("-qmljsdebugger"))) {
            // Qt's QML debugging service reads it; nothing to store.
            step = Step::Next;
        } else if (const auto it = table.constFind(arg); it != table.constEnd()) {
            Scan scan{args, i, opts, arg};
            step = it.value()(scan);
            // Takes over the values the handler consumed. Without this the next round would read
            // an option's value as an option of its own.
            i = scan.i;
        }

        switch (step) {
        case Step::Next:
            break;
        case Step::Unmatched:
            // The usage error and where to look, not the whole help: the
            // sentence would scroll away above 210 lines.
            if (table.contains(arg)) {
                // An option whose value is missing or not a whole number.
                qCritical().noquote() << QStringLiteral("%1 needs a value: %2. %3")
                                             .arg(arg, wantedValue(arg), QLatin1String(kHelpPointer));
            } else {
                // For "--rebot" the whole line reads "Invalid option: --rebot. Did you mean
                // --reboot? Run with --help to see every option." The hint brings its own leading
                // space, so the line also reads right without one.
                const QString closest = closestOption(table, arg);
                const QString hint = closest.isEmpty() ? QString() : QStringLiteral(" Did you mean %1?").arg(closest);
                // One arg() call with all the texts replaces the markers in a single pass, so a
                // "%3" inside the user's argument stays as typed.
                qCritical().noquote() << QStringLiteral("%1 %2.%3 %4")
                                             .arg(singleDash ? QStringLiteral("At least one of the flags is invalid:")
                                                             : QStringLiteral("Invalid option:"),
                                                  arg, hint, QLatin1String(kHelpPointer));
            }
            return 1;
        case Step::Help:
            return 1;
        case Step::Fail:
            return 1;
        }
    }
    return std::nullopt;
}

}

// The entry point for a decoded argument list; the result has the same meaning as that of
// scanArguments. Settling has to follow the scan on every outcome, or the waiting messages would
// stay out of the log. It does nothing when no log is held.
std::optional<int> scanOptions(const QStringList &args, CliOptions &opts)
{
    const std::optional<int> result = scanArguments(args, opts);
    // The debug log is only replaced for a command line that holds up; the
    // messages of one that does not are added to the old log instead.
    settleDebugLogFile(!result || *result == 0);
    return result;
}

// Converts the raw arguments to text, or prints the offending one and returns nothing. On success
// the list has argc entries, so positions match argv; a null entry becomes an empty string.
std::optional<QStringList> decodeArguments(int argc, const char *const *argv)
{
    QStringList args;
    for (int i = 0; i < argc; i++) {
        const QByteArray raw = argv[i] ? QByteArray(argv[i]) : QByteArray();
        const QString arg = QFile::decodeName(raw);
        // Encoding the text again must give the same bytes. On a UTF-8 system a stray FF byte
        // decodes to the replacement character, which encodes to three other bytes, and a path
        // changed like that would name a different file. The program name at index 0 is exempt.
        if (i > 0 && QFile::encodeName(arg) != raw) {
            qCritical().noquote() << "This argument is not valid text in the system's encoding:" << arg;
            return std::nullopt;
        }
        args.append(arg);
    }
    return args;
}
