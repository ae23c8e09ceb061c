/*
 * Carries out file operations on the board as a chain of blocking steps, each sending one request
 * and waiting for its reply signal. A step returns nothing: a lambda copies the reply into local
 * variables of the calling method, which hold the failure value until then. Listings advance by
 * the last name received, reads and writes by byte offset. The cancel flag is cleared when an
 * operation starts and is looked at between steps, so a step already waiting is not cut short by
 * it.
 */
#include "boardfiletransfer.h"

#include "commands.h"
#include "commandwaits.h"

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <limits>

namespace {

constexpr int kFileWaitMs = 1500;
// Re-sends come on top of the first attempt, so a step without any reply makes 4 attempts of 1500
// ms and gives up after about 6 seconds.
constexpr int kFileResends = 3;
// The largest piece of a file in one write request: 1000 bytes go out as 384, 384 and 232.
constexpr int kFileWriteChunk = 384;

}

// Being a child of the Commands object, this one is deleted with it. The waits object is only
// borrowed and must stay alive as long as steps can run.
BoardFileTransfer::BoardFileTransfer(Commands *commands, CommandWaits *waits)
    : QObject(commands)
    , mCommands(commands)
    , mWaits(waits)
{
}

// The template is defined in this source file, so it can be used only here. Running out of
// attempts is not reported, which is why callers set their failure value before calling.
template <typename Signal, typename Accept>
void BoardFileTransfer::step(const std::function<void()> &send, Signal signal, Accept accept)
{
    for (int attempt = 0; attempt <= kFileResends; attempt++) {
        if (mWaits->waitFor(signal, kFileWaitMs, accept, send)) {
            return;
        }
    }
}

void BoardFileTransfer::reportProgress(qint64 done, qint64 total, qint64 elapsedMs)
{
    // Converting before the division keeps the fraction: 384 of 1000 gives 38.4. A total of zero
    // gives 0 instead of dividing by it.
    mPercentage = total > 0 ? double(done) / double(total) * 100.0 : 0.0;
    // Within the first millisecond there is no meaningful rate yet.
    mSpeed = elapsedMs > 0 ? double(done) / double(elapsedMs) * 1000.0 : 0.0;
    emit mCommands->fileProgress(int32_t(done), int32_t(total), mPercentage, mSpeed);
}

QVariantList BoardFileTransfer::list(const QString &path)
{
    mShouldCancel = false;
    QList<FILE_LIST_ENTRY> entries;
    bool ok = false;
    bool hasMore = false;
    QString lastFrom;

    auto fetchPage = [&](const QString &from) {
        // Both flags are reset before each request, so a page that gets no reply counts as a
        // failure and also ends the paging loop.
        ok = false;
        hasMore = false;
        lastFrom = from;
        step([&]() { mCommands->fileList(path, from); }, &Commands::fileListRx,
             [&](bool more, const QList<FILE_LIST_ENTRY> &files) {
                 entries.append(files);
                 ok = true;
                 hasMore = more;
                 return true;
             });
    };

    fetchPage(QString());
    if (hasMore) {
        for (;;) {
            // The next page is asked for by the last name received. If the first page was empty
            // but promised more, the name is empty again, equals lastFrom and stops the loop.
            const QString from = entries.isEmpty() ? QString() : entries.last().name;
            if (from == lastFrom) {
                // A page that moved the listing on by nothing would be asked
                // for again and again.
                ok = false;
                break;
            }
            fetchPage(from);
            if (mShouldCancel || !hasMore) {
                break;
            }
        }
    }

    mListFailed = !ok;
    if (!ok) {
        qWarning() << "Could not list files";
    }

    // Sorting has to wait until paging is over, because paging relies on the last entry in the
    // order the board sent. Entries received before a failed page are still returned.
    std::sort(entries.begin(), entries.end(),
              [](const FILE_LIST_ENTRY &a, const FILE_LIST_ENTRY &b) { return a.name.toLower() < b.name.toLower(); });

    QVariantList result;
    result.reserve(entries.size());
    for (const FILE_LIST_ENTRY &e : std::as_const(entries)) {
        result.append(QVariant::fromValue(e));
    }
    return result;
}

// An empty result stands for a failure, a cancel or a file of size zero. The cancel flag tells a
// cancel apart.
QByteArray BoardFileTransfer::read(const QString &path)
{
    mShouldCancel = false;
    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray buffer;

    // The size the board reports for the file, or -1 when the step failed.
    auto readStep = [&](qint32 offset) {
        qint32 result = -1;
        step([&]() { mCommands->fileRead(path, offset); }, &Commands::fileReadRx,
             [&](int rxOffset, int size, const QByteArray &data) {
                 // Data for another offset is not appended, yet it ends the step with -1, and the
                 // whole read then fails.
                 if (rxOffset == offset) {
                     result = size;
                     buffer.append(data);
                 } else {
                     qWarning() << "Wrong offset";
                 }
                 return true;
             });
        return result;
    };

    qint32 result = readStep(0);
    for (;;) {
        if (result < 0) {
            qWarning() << "Could not read file";
            return {};
        }
        if (buffer.size() >= result) {
            return buffer;
        }

        // Reached only while bytes are missing, so the last progress raised stays below 100
        // percent; completion is known from the return.
        reportProgress(buffer.size(), result, elapsed.elapsed());

        const qsizetype before = buffer.size();
        result = readStep(qint32(buffer.size()));

        // Tested before the size is compared again, so a cancel during the final chunk discards
        // the data too.
        if (mShouldCancel) {
            return {};
        }
        if (result >= 0 && buffer.size() == before && buffer.size() < result) {
            // A chunk without data would have the same offset asked for
            // forever.
            qWarning() << "Could not read file";
            return {};
        }
    }
}

bool BoardFileTransfer::write(const QString &path, const QByteArray &data)
{
    mShouldCancel = false;
    if (data.size() > std::numeric_limits<qint32>::max()) {
        // The size field of the request cannot carry it.
        return false;
    }

    QElapsedTimer elapsed;
    elapsed.start();
    const qint32 total = qint32(data.size());
    // The copy shares its bytes with the caller's array until the first remove, which leaves the
    // caller's data untouched.
    QByteArray remaining = data;
    qint32 nextOffset = 0;

    auto writeStep = [&](qint32 offset, const QByteArray &chunk) {
        bool ok = false;
        step([&]() { mCommands->fileWrite(path, offset, total, chunk); }, &Commands::fileWriteRx,
             [&](int, bool rxOk) {
                 ok = rxOk;
                 return true;
             });
        return ok;
    };

    auto sendNextChunk = [&]() {
        // left() returns whatever remains when that is shorter than a chunk. For 1000 bytes the
        // offsets sent are 0, 384 and 768.
        const QByteArray chunk = remaining.left(kFileWriteChunk);
        const bool ok = writeStep(nextOffset, chunk);
        remaining.remove(0, chunk.size());
        nextOffset += qint32(chunk.size());
        return ok;
    };

    // Sending before testing for the end means empty data still produces one request, with offset
    // 0, total 0 and no bytes.
    bool ok = sendNextChunk();
    for (;;) {
        if (!ok) {
            return false;
        }
        if (remaining.isEmpty()) {
            return true;
        }

        reportProgress(total - remaining.size(), total, elapsed.elapsed());
        ok = sendNextChunk();

        if (mShouldCancel) {
            return false;
        }
    }
}

// A refusal and a missing reply both come back as false.
bool BoardFileTransfer::mkdir(const QString &path)
{
    mShouldCancel = false;
    bool ok = false;
    step([&]() { mCommands->fileMkdir(path); }, &Commands::fileMkdirRx,
         [&](bool rxOk) {
             ok = rxOk;
             return true;
         });
    return ok;
}

bool BoardFileTransfer::remove(const QString &path)
{
    mShouldCancel = false;
    bool ok = false;
    step([&]() { mCommands->fileRemove(path); }, &Commands::fileRemoveRx,
         [&](bool rxOk) {
             ok = rxOk;
             return true;
         });
    return ok;
}

void BoardFileTransfer::cancel()
{
    // The flag stays set until the next operation or begin() clears it, so didCancel() can still
    // be asked after the cancelled call has returned.
    mShouldCancel = true;
    mPercentage = 0.0;
    mSpeed = 0.0;
    emit mCommands->fileProgress(0, 0, 0.0, 0.0);
}
