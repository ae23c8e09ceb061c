/*
 * Tests a configuration file in steps, from its kind and read permission through its size to its
 * XML. The first test that fails ends the check with a message that says nothing was sent and why,
 * and an empty string means that all tests passed.
 */
#include "cliconffile.h"

#include "regularfile.h"
#include "terminaltext.h"

#include <QtCore/QFileInfo>
#include <QtCore/QXmlStreamReader>

namespace {

// As large as the configuration model itself accepts.
constexpr qint64 kMaxConfFile = 64 * 1024 * 1024;

// Turns the writing option into its reading twin: "--setMcConf" becomes "--getMcConf".
QString saveHint(const QString &option)
{
    QString get = option;
    get.replace(QLatin1String("--set"), QLatin1String("--get"));
    return QStringLiteral("Name a file written by %1 or saved from the configuration page.").arg(get);
}

} // namespace

QString CliConfFile::xmlErrorText(const QString &error, qint64 line, qint64 column)
{
    QString reason = error.trimmed();
    while (reason.endsWith(QLatin1Char('.'))) {
        reason.chop(1);
    }
    return QStringLiteral("%1 at line %2, column %3").arg(reason).arg(line).arg(column);
}

QString CliConfFile::problem(const QString &path, const QString &option)
{
    const QString head
        = QStringLiteral("Nothing was sent to the board: %1 cannot be read by %2, because ").arg(path, option);
    // The refusal's own text is not shown; it only tells that the path is unfit, and the file info
    // then picks the wording. A link whose target is gone counts as a missing file.
    if (const QString refusal = RegularFile::refusal(path); !refusal.isEmpty()) {
        const QFileInfo info(path);
        const QString why = !info.exists() ? QStringLiteral("there is no such file")
            : info.isDir()                 ? QStringLiteral("it is a folder")
                                           : QStringLiteral("it is no regular file");
        return head + why + QStringLiteral(". ") + saveHint(option);
    }
    if (!QFileInfo(path).isReadable()) {
        return head + QStringLiteral("this user may not read it (permission denied). Check the file's rights.");
    }
    QByteArray bytes;
    QString error;
    bool tooBig = false;
    if (!RegularFile::read(path, kMaxConfFile, &bytes, &error, &tooBig)) {
        if (tooBig) {
            // The shift turns bytes into MiB: 67108864 >> 20 is 64.
            return head
                + QStringLiteral("it is larger than the %1 MiB a configuration may be. ").arg(kMaxConfFile >> 20)
                + saveHint(option);
        }
        return head + QStringLiteral("reading it failed (%1).").arg(error);
    }
    // Only the form is checked, so well-formed XML with foreign elements passes. An error also
    // makes atEnd() true, which ends the loop on broken input.
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
    }
    if (xml.hasError()) {
        const bool cut = xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
        return head
            + QStringLiteral("it is not well-formed XML: %1.")
                  .arg(xmlErrorText(TerminalText::namingStop(xml.errorString(), bytes, xml.characterOffset()),
                                    xml.lineNumber(), xml.columnNumber()))
            + (cut ? QStringLiteral(" The file looks cut off. ") : QStringLiteral(" ")) + saveHint(option);
    }
    return QString();
}
