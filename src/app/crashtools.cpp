/*
 * Implements the command-line crash tools, each a function that does its work, reports through
 * Qt's message functions and returns an exit code. Opening a sealed report is the longest path:
 * the file is read under a size limit, turned from hex to bytes if needed, unsealed, saved on
 * request and then printed as text if it is a crash record. The two self-tests are meant to end
 * the process instead of returning.
 */
#include "crashtools.h"

#include "crashelfindex.h"
#include "crashrecord.h"
#include "messagehandler.h"
#include "regularfile.h"
#include "sealedreport.h"
#include "terminaltext.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>

namespace {

// 67108864 bytes as the file stands on disk; a hex file of that size holds at most half as many
// sealed bytes.
constexpr qint64 kMaxSealedReportFile = 64 * 1024 * 1024;

// True for empty text as well, so the caller tests for that separately.
bool isHexText(const QByteArray &text)
{
    for (const char c : text) {
        // The cast is needed because isxdigit is undefined for negative values, which a plain char
        // above 0x7f can give.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

QByteArray withoutWhiteSpace(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') {
            out.append(c);
        }
    }
    return out;
}

}

// Makes sure that a key exists before reading its public half.
int runCrashOwnerKeyTool()
{
    QString error;
    if (!ensureCrashOwnerKey(&error)) {
        qCritical().noquote() << error;
        // Negative codes reach a POSIX shell as their low eight bits: -58 is seen as 198.
        return kExitOwnerKey;
    }
    const QString publicKey = crashOwnerPublicKey(&error);
    const QString keyId = crashOwnerRecipientId();
    if (publicKey.isEmpty()) {
        qCritical().noquote() << error;
        return kExitOwnerKey;
    }
    qDebug().noquote() << QStringLiteral("Owner key kept in %1").arg(crashOwnerKeyLocation());
    qDebug().noquote() << QStringLiteral("Key id: %1").arg(keyId);
    qDebug().noquote() << "Give the device this, with: crash_owner add <key>";
    // The key goes to stdout by itself, apart from the log messages around it.
    std::fputs(qPrintable(publicKey + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
    return 0;
}

// Hex input may be wrapped or spaced: "0a 1F" and a newline become "0a1F", then two bytes. Empty
// text, an odd digit count or any other character leaves the raw bytes as they were read, white
// space included.
int runUnsealCrashReportTool(const QString &path, const QString &outPath)
{
    // A sealed report is a few kilobytes to a few megabytes, hex or raw; a
    // device or FIFO named here is refused before it is read.
    QByteArray raw;
    QString why;
    if (!RegularFile::read(path, kMaxSealedReportFile, &raw, &why)) {
        qCritical().noquote() << TerminalText::printable(why);
        return kExitUnseal;
    }
    const QByteArray compact = withoutWhiteSpace(raw);
    const QByteArray sealed
        = (!compact.isEmpty() && compact.size() % 2 == 0 && isHexText(compact)) ? QByteArray::fromHex(compact) : raw;

    QString error;
    const QByteArray opened = unsealCrashReport(sealed, &error);
    // An empty result is the sign of failure; the reason is in error.
    if (opened.isEmpty()) {
        qCritical().noquote() << error;
        return kExitUnseal;
    }
    qDebug().noquote()
        << QStringLiteral("Opened %1 bytes from a %2-byte sealed report").arg(opened.size()).arg(sealed.size());

    // Saved before the content is looked at, so that a core dump, which cannot be shown here,
    // still reaches the file. QSaveFile replaces an existing file only at commit, so a failed
    // write leaves the old one in place.
    if (!outPath.isEmpty()) {
        QSaveFile out(outPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(opened) != opened.size() || !out.commit()) {
            qCritical().noquote() << QStringLiteral("Could not write %1").arg(outPath);
            return kExitUnseal;
        }
        qDebug().noquote() << QStringLiteral("Wrote the opened bytes to %1").arg(outPath);
    }

    if (!isCrashRecord(opened)) {
        qDebug().noquote() << QStringLiteral("Not one of the controller's crash reports -- an ESP core dump, most "
                                             "likely. Decode it with: esp-coredump info_corefile --core-format raw "
                                             "--core <the file from --unsealTo> <kelb_vorarir.elf>");
        // The report was opened, so this counts as success.
        return 0;
    }
    const QStringList lines = crashRecordLines(opened, [](const QString &id) { return CrashElfIndex::find(id); });
    // The opened record is the board's: its build id may hold anything.
    for (const QString &line : lines) {
        qDebug().noquote() << TerminalText::printable(line);
    }
    return 0;
}

int runListOwnCrashesTool()
{
    const QString folder = crashDirectory();
    const QStringList names = QDir(folder).entryList({QStringLiteral("crash_*.txt")}, QDir::Files, QDir::Name);
    qDebug().noquote() << QStringLiteral("Reports are kept in %1").arg(folder);
    qDebug().noquote() << "Minidumps: disabled in this build; only fatal errors are recorded";
    if (names.isEmpty()) {
        qDebug().noquote() << "No fatal errors have been recorded.";
        return 0;
    }
    // Walks the name-sorted list backwards, so the report with the highest name comes first. One
    // that cannot be opened shows only its heading.
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        qDebug().noquote() << QStringLiteral("--- %1").arg(*it);
        QFile file(QDir(folder).filePath(*it));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray content = file.readAll();
            // Written by length, so a zero byte in a report does not cut it short.
            std::fwrite(content.constData(), 1, size_t(content.size()), stdout);
            std::fflush(stdout);
        }
    }
    return 0;
}

int runCrashSelfTestSegvTool()
{
    // No handler is installed for this signal: the default action ends the
    // process with SIGSEGV, as a real memory-access fault would.
    std::signal(SIGSEGV, SIG_DFL);
    // Read through a volatile so that the compiler cannot see the address
    // and turn the write into something other than a real access.
    volatile std::uintptr_t address = 0;
    *reinterpret_cast<volatile int *>(address) = 1;
    qDebug().noquote() << "crashSelfTestSegv: the write did not fault";
    // Reached only when the write did not fault, so this code means that the test failed.
    return kExitSegvSurvived;
}

int runCrashSelfTestTool()
{
    // qFatal does not return, which is why no exit code follows.
    qFatal("crashSelfTest: a deliberate fatal error");
}

int runIndexCrashElfTool(const QString &path)
{
    const QString id = CrashElfIndex::add(path);
    // An empty id means that the file was not indexed. On success only the first 16 characters of
    // the id are shown.
    if (id.isEmpty()) {
        qCritical().noquote() << "Could not read" << path;
        return kExitIndexElf;
    }
    qDebug().noquote() << "Indexed" << path << "as" << id.left(16);
    qDebug().noquote() << "Index:" << CrashElfIndex::indexPath();
    return 0;
}
