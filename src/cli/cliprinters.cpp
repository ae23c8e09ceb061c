#include "cliprinters.h"

#include "terminaltext.h"

#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

namespace {

// The connection manager tells some facts twice in a row (a configuration
// written twice is acknowledged twice, a read and a loaded file both say the
// configuration was updated); a job's output says each once.
QString gLastStatus;
QSet<QString> gToldFacts;
bool gHoldFailures = false;
QString gHeldFailure;
// An upload that fails tells why in a dialog and again as its last status:
// the reason is said once.
QString gLastDialogMsg;

}

void CliPrinters::holdFailures(bool hold)
{
    gHoldFailures = hold;
    gHeldFailure.clear();
}

QString CliPrinters::heldFailure()
{
    return gHeldFailure;
}

void CliPrinters::status(const QString &msg, bool isGood, bool dropSerialErrors)
{
    if (!isGood && dropSerialErrors && msg.startsWith(QStringLiteral("Serial port error"))) {
        return;
    }
    if (!isGood && gHoldFailures) {
        gHeldFailure = msg;
        return;
    }
    // A good report is a fact: once per run. A failure repeated later is
    // news again, only the same one twice in a row is not.
    if (msg == gLastStatus) {
        return;
    }
    gLastStatus = msg;
    if (isGood && gToldFacts.contains(msg)) {
        return;
    }
    if (isGood) {
        gToldFacts.insert(msg);
    }
    // Status texts carry what the board reports (its names, its version).
    const QString shown = TerminalText::printable(plainText(msg));
    if (isGood) {
        qDebug().noquote() << shown;
    } else {
        qWarning().noquote() << shown;
    }
}

void CliPrinters::dialog(const QString &title, const QString &msg, bool isGood)
{
    gLastStatus.clear();
    gLastDialogMsg = msg;
    const QString shown = TerminalText::printable(plainText(title)) + QStringLiteral(": ")
        + TerminalText::printableLines(plainText(msg));
    if (isGood) {
        qDebug().noquote() << shown;
    } else {
        qWarning().noquote() << shown;
    }
}

void CliPrinters::uploadStatus(std::FILE *out, double &lastPercent, const QString &status, double progress,
                               bool isOngoing)
{
    const double percent = progress * 100.0;
    if (percent < lastPercent) {
        lastPercent = 0.0;
    }
    if (percent > 0.5 && percent - lastPercent >= 1.0) {
        std::fprintf(out, "\rUpload progress: %d%%", int(percent));
        std::fflush(out);
        lastPercent = percent;
    }
    if (progress < 0.0 && !isOngoing && !status.isEmpty()) {
        if (status == gLastDialogMsg) {
            // Said just now; only the progress line is ended.
            if (lastPercent > 0.0) {
                std::fputc('\n', out);
                std::fflush(out);
            }
            return;
        }
        std::fprintf(out, "\n%s\n", qPrintable(status));
        std::fflush(out);
    }
}

namespace {

// The stream whose last write was a progress line without its line feed.
std::FILE *gOpenProgressLine = nullptr;

}

void CliPrinters::transferProgress(std::FILE *out, double percentage, double bytesPerSec)
{
    std::fprintf(out, "\rTransfer progress: %s%% (%s kbps)", qPrintable(QString::number(int(percentage))),
                 qPrintable(QString::number(bytesPerSec / 1024.0)));
    std::fflush(out);
    gOpenProgressLine = out;
}

void CliPrinters::endProgressLine(std::FILE *out)
{
    if (gOpenProgressLine != out) {
        return;
    }
    gOpenProgressLine = nullptr;
    std::fputc('\n', out);
    std::fflush(out);
}

bool CliPrinters::isSecretName(const QString &name)
{
    for (const char *part : {"pass", "key", "pin"}) {
        if (name.contains(QLatin1String(part), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

QString CliPrinters::migrationRow(const QVariantMap &row)
{
    const QString name = row.value(QStringLiteral("name")).toString();
    const bool secret = isSecretName(name);
    const QString masked = QStringLiteral("***");
    // The saved script's row has no parameter name to tell: its long name
    // ("Script and its saved settings") says what it is, once.
    if (name == QLatin1String("script")) {
        return QStringLiteral("  %1: %2 -> %3 (%4)")
            .arg(row.value(QStringLiteral("longName")).toString(), row.value(QStringLiteral("before")).toString(),
                 row.value(QStringLiteral("now")).toString(), row.value(QStringLiteral("kind")).toString());
    }
    return QStringLiteral("  %1 %2: %3 -> %4 (%5)")
        .arg(row.value(QStringLiteral("config")).toString(), name,
             secret ? masked : row.value(QStringLiteral("before")).toString(),
             secret ? masked : row.value(QStringLiteral("now")).toString(),
             row.value(QStringLiteral("kind")).toString());
}

bool CliPrinters::justSaid(const QString &text)
{
    return !text.isEmpty() && text == gLastStatus;
}

QString CliPrinters::plainText(const QString &text)
{
    // Texts written for the windows' rich-text labels: a terminal shows the
    // tags as they are.
    static const QRegularExpression tag(
        QStringLiteral("<(/?)(b|i|u|p|br|tt|code|em|strong|font|span|div|a|ul|ol|li|h[1-6]|center|html|body|qt)"
                       "(\\s[^<>]*)?/?>"),
        QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('&'))) {
        return text;
    }
    QString plain;
    qsizetype from = 0;
    bool marked = false;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        plain += text.mid(from, m.capturedStart() - from);
        const QString name = m.captured(2).toLower();
        if (name == QLatin1String("br") || (name == QLatin1String("p") && !m.captured(1).isEmpty())
            || (name == QLatin1String("li") && m.captured(1).isEmpty())) {
            plain += QLatin1Char('\n');
        }
        from = m.capturedEnd();
        marked = true;
    }
    plain += text.mid(from);
    if (!marked) {
        // Without markup an ampersand is the text's own.
        return text;
    }
    plain.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return plain.trimmed();
}

QString CliPrinters::printable(const QString &text)
{
    return TerminalText::printable(text);
}

void CliPrinters::appData(std::FILE *out, const QByteArray &data)
{
    const qsizetype zero = data.indexOf('\0');
    const qsizetype len = zero < 0 ? data.size() : zero;
    std::fwrite(data.constData(), 1, size_t(len), out);
    std::fflush(out);
}
