#include "commands.h"

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <algorithm>
#include <limits>

namespace {

constexpr int kFileWaitMs = 1500;
constexpr int kFileResends = 3;
constexpr int kFileWriteChunk = 384;

}

void Commands::fileList(QString path, QString from)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_LIST);
    vb.appendString(path);
    vb.appendString(from);
    emitData(vb, canTarget());
}

void Commands::fileRead(QString path, int offset)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_READ);
    vb.appendString(path);
    vb.appendInt32(offset);
    emitData(vb, canTarget());
}

void Commands::fileWrite(QString path, int offset, int size, QByteArray data)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_WRITE);
    vb.appendString(path);
    vb.appendInt32(offset);
    vb.appendInt32(size);
    vb.append(data);
    emitData(vb, canTarget());
}

void Commands::fileMkdir(QString path)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_MKDIR);
    vb.appendString(path);
    emitData(vb, canTarget());
}

void Commands::fileRemove(QString path)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_REMOVE);
    vb.appendString(path);
    emitData(vb, canTarget());
}

void Commands::ReplyWait::finish()
{
    done = true;
    loop->quit();
}

void Commands::waitForReply(int timeoutMs, const std::function<void(ReplyWait &wait)> &connectHandler,
                            const std::function<void()> &sendRequest)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);

    ReplyWait wait;
    wait.loop = &loop;
    connectHandler(wait);
    if (sendRequest) {
        sendRequest();
    }

    if (!wait.done) {
        timer.start(timeoutMs);
        loop.exec();
    }
    mLastWaitTimedOut = !wait.done;
}

void Commands::fileStep(const std::function<void()> &sendRequest,
                        const std::function<void(ReplyWait &wait)> &connectHandler)
{
    // A reply, whatever it says, is never answered by a re-send.
    for (int attempt = 0; attempt <= kFileResends; attempt++) {
        sendRequest();
        waitForReply(kFileWaitMs, connectHandler);
        if (!mLastWaitTimedOut) {
            return;
        }
    }
}

void Commands::reportFileProgress(qint64 done, qint64 total, qint64 elapsedMs)
{
    mFilePercentage = total > 0 ? double(done) / double(total) * 100.0 : 0.0;
    // Within the first millisecond there is no meaningful rate yet.
    mFileSpeed = elapsedMs > 0 ? double(done) / double(elapsedMs) * 1000.0 : 0.0;
    emit fileProgress(int32_t(done), int32_t(total), mFilePercentage, mFileSpeed);
}

QVariantList Commands::fileBlockList(QString path)
{
    mFileShouldCancel = false;
    QList<FILE_LIST_ENTRY> entries;
    bool ok = false;
    bool hasMore = false;
    QString lastFrom;

    auto fetchPage = [&](const QString &from) {
        ok = false;
        hasMore = false;
        lastFrom = from;
        fileStep([&]() { fileList(path, from); }, [&](ReplyWait &wait) {
            connect(this, &Commands::fileListRx, wait.loop,
                    [&](bool more, QList<FILE_LIST_ENTRY> files) {
                        if (wait.done) {
                            return;
                        }
                        entries.append(files);
                        ok = true;
                        hasMore = more;
                        wait.finish();
                    });
        });
    };

    fetchPage(QString());
    if (hasMore) {
        for (;;) {
            const QString from = entries.isEmpty() ? QString() : entries.last().name;
            if (from == lastFrom) {
                // A page that moved the listing on by nothing would be asked
                // for again and again.
                ok = false;
                break;
            }
            fetchPage(from);
            if (mFileShouldCancel || !hasMore) {
                break;
            }
        }
    }

    if (!ok) {
        qWarning() << "Could not list files";
    }

    std::sort(entries.begin(), entries.end(), [](const FILE_LIST_ENTRY &a, const FILE_LIST_ENTRY &b) {
        return a.name.toLower() < b.name.toLower();
    });

    QVariantList result;
    result.reserve(entries.size());
    for (const FILE_LIST_ENTRY &e : std::as_const(entries)) {
        result.append(QVariant::fromValue(e));
    }
    return result;
}

QByteArray Commands::fileBlockRead(QString path)
{
    mFileShouldCancel = false;
    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray buffer;

    // The size the board reports for the file, or -1 when the step failed.
    auto readStep = [&](qint32 offset) {
        qint32 result = -1;
        fileStep([&]() { fileRead(path, offset); }, [&](ReplyWait &wait) {
            connect(this, &Commands::fileReadRx, wait.loop,
                    [&, offset](int rxOffset, int size, QByteArray data) {
                        if (wait.done) {
                            return;
                        }
                        if (rxOffset == offset) {
                            result = size;
                            buffer.append(data);
                        } else {
                            qWarning() << "Wrong offset";
                        }
                        wait.finish();
                    });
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

        reportFileProgress(buffer.size(), result, elapsed.elapsed());

        const qsizetype before = buffer.size();
        result = readStep(qint32(buffer.size()));

        if (mFileShouldCancel) {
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

bool Commands::fileBlockWrite(QString path, QByteArray data)
{
    mFileShouldCancel = false;
    if (data.size() > std::numeric_limits<qint32>::max()) {
        // The size field of the request cannot carry it.
        return false;
    }

    QElapsedTimer elapsed;
    elapsed.start();
    const qint32 total = qint32(data.size());
    QByteArray remaining = data;
    qint32 nextOffset = 0;

    auto writeStep = [&](qint32 offset, const QByteArray &chunk) {
        bool ok = false;
        fileStep([&]() { fileWrite(path, offset, total, chunk); }, [&](ReplyWait &wait) {
            connect(this, &Commands::fileWriteRx, wait.loop, [&](int, bool rxOk) {
                if (wait.done) {
                    return;
                }
                ok = rxOk;
                wait.finish();
            });
        });
        return ok;
    };

    auto sendNextChunk = [&]() {
        const QByteArray chunk = remaining.left(kFileWriteChunk);
        const bool ok = writeStep(nextOffset, chunk);
        remaining.remove(0, chunk.size());
        nextOffset += qint32(chunk.size());
        return ok;
    };

    bool ok = sendNextChunk();
    for (;;) {
        if (!ok) {
            return false;
        }
        if (remaining.isEmpty()) {
            return true;
        }

        reportFileProgress(total - remaining.size(), total, elapsed.elapsed());
        ok = sendNextChunk();

        if (mFileShouldCancel) {
            return false;
        }
    }
}

bool Commands::fileBlockMkdir(QString path)
{
    mFileShouldCancel = false;
    bool ok = false;
    fileStep([&]() { fileMkdir(path); }, [&](ReplyWait &wait) {
        connect(this, &Commands::fileMkdirRx, wait.loop, [&](bool rxOk) {
            if (wait.done) {
                return;
            }
            ok = rxOk;
            wait.finish();
        });
    });
    return ok;
}

bool Commands::fileBlockRemove(QString path)
{
    mFileShouldCancel = false;
    bool ok = false;
    fileStep([&]() { fileRemove(path); }, [&](ReplyWait &wait) {
        connect(this, &Commands::fileRemoveRx, wait.loop, [&](bool rxOk) {
            if (wait.done) {
                return;
            }
            ok = rxOk;
            wait.finish();
        });
    });
    return ok;
}

void Commands::fileBlockCancel()
{
    mFileShouldCancel = true;
    mFilePercentage = 0.0;
    mFileSpeed = 0.0;
    emit fileProgress(0, 0, 0.0, 0.0);
}

bool Commands::fileBlockDidCancel()
{
    return mFileShouldCancel;
}

bool Commands::lastWaitTimedOut() const
{
    return mLastWaitTimedOut;
}

double Commands::getFilePercentage() const
{
    return mFilePercentage;
}

double Commands::getFileSpeed() const
{
    return mFileSpeed;
}

bool Commands::rxFiles(int id, KByteArray &vb)
{
    switch (id) {
    case COMM_FILE_LIST: {
        const bool hasMore = vb.popFrontUint8() != 0;
        QList<FILE_LIST_ENTRY> files;
        // Every entry takes at least one byte, so this ends with the payload.
        while (!vb.isEmpty()) {
            FILE_LIST_ENTRY e;
            e.isDir = vb.popFrontUint8() != 0;
            e.size = vb.popFrontInt32();
            e.name = vb.popFrontString();
            files.append(e);
        }
        emit fileListRx(hasMore, files);
        return true;
    }
    case COMM_FILE_READ: {
        const qint32 offset = vb.popFrontInt32();
        const qint32 size = vb.popFrontInt32();
        emit fileReadRx(offset, size, vb);
        return true;
    }
    case COMM_FILE_WRITE: {
        const qint32 offset = vb.popFrontInt32();
        const bool ok = vb.popFrontUint8() != 0;
        emit fileWriteRx(offset, ok);
        return true;
    }
    case COMM_FILE_MKDIR:
        emit fileMkdirRx(vb.popFrontUint8() != 0);
        return true;
    case COMM_FILE_REMOVE:
        emit fileRemoveRx(vb.popFrontUint8() != 0);
        return true;
    default:
        return false;
    }
}
