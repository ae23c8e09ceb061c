/*
 * Turns a binary crash record into readable lines. A Reader walks the bytes once from the front,
 * so the order of the reads is the record's layout. The fixed fields are required, while the build
 * id and the register words are printed only if enough bytes remain. isCrashRecord() is a separate
 * test that crashRecordLines() does not make itself.
 */
#include "crashrecord.h"

namespace {

// Seven 32-bit fields and the type byte take 29 bytes, and an empty halt text still needs its
// terminator.
constexpr int kMinDecoded = 30;
constexpr int kWords = 14;

// Reads big-endian fields from the front, giving 0 once the bytes run out.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes)
        : mBytes(bytes)
    {
    }

    int left() const { return int(mBytes.size()) - mAt; }

    quint32 u32()
    {
        quint32 v = 0;
        for (int i = 0; i < 4; i++) {
            // Once the bytes run out the low part fills with zeros: 12 34 and then the end reads
            // as 0x12340000.
            v = (v << 8) | u8();
        }
        return v;
    }

    quint8 u8() { return mAt < mBytes.size() ? quint8(mBytes.at(mAt++)) : 0; }

    QByteArray take(int n)
    {
        // Near the end this may return fewer than n bytes, and the position advances only by what
        // was returned.
        const QByteArray out = mBytes.mid(mAt, n);
        mAt += int(out.size());
        return out;
    }

    // A zero-terminated text; without a terminator, the rest.
    QString text()
    {
        const int end = int(mBytes.indexOf('\0', mAt));
        const int stop = end < 0 ? int(mBytes.size()) : end;
        const QString out = QString::fromUtf8(mBytes.mid(mAt, stop - mAt));
        // Steps over the terminator, so that the next read starts at the following field.
        mAt = end < 0 ? stop : end + 1;
        return out;
    }

private:
    // A reference, so the byte array must outlive the reader.
    const QByteArray &mBytes;
    int mAt = 0;
};

QString hex8(quint32 v)
{
    // Pads to eight digits, so 42 gives 0000002a.
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0'));
}

}

bool isCrashRecord(const QByteArray &bytes)
{
    // Compares only the first two bytes, though all four of the magic must be present.
    return bytes.size() >= 4 && quint8(bytes.at(0)) == 0xB0 && quint8(bytes.at(1)) == 0x07;
}

QStringList crashRecordLines(const QByteArray &record, const std::function<QString(const QString &)> &findElf)
{
    QStringList lines;
    if (record.size() < kMinDecoded) {
        return lines;
    }
    Reader r(record);
    const quint32 magic = r.u32();
    const quint32 boots = r.u32();
    const quint32 flags = r.u32();
    const quint32 streak = r.u32();
    const quint8 type = r.u8();
    const quint32 crashBoot = r.u32();
    const quint32 dips = r.u32();
    const quint32 lastDip = r.u32();
    const QString halt = r.text();

    lines << QStringLiteral("magic 0x%1, boots %2, flags 0x%3, streak %4")
                 .arg(hex8(magic))
                 .arg(boots)
                 .arg(hex8(flags))
                 .arg(streak);
    lines << QStringLiteral("crashed on boot %1, type %2, dips %3 (last at %4 s)")
                 .arg(crashBoot)
                 .arg(type)
                 .arg(dips)
                 .arg(lastDip);
    if (!halt.isEmpty()) {
        lines << QStringLiteral("halt reason: %1").arg(halt);
    }

    if (r.left() > 0) {
        // One length byte precedes the id, so it has at most 255 bytes; 0 means no id line.
        const int m = r.u8();
        const QByteArray id = r.take(m);
        if (!id.isEmpty()) {
            const QString idHex = QString::fromLatin1(id.toHex());
            lines << QStringLiteral("build id: %1").arg(idHex);
            // The lookup is optional: an empty function or an empty result just leaves out the
            // symbols line.
            const QString elf = findElf ? findElf(idHex) : QString();
            if (!elf.isEmpty()) {
                lines << QStringLiteral("symbols: %1").arg(elf);
            }
        }
    }

    // All 14 words, 56 bytes, or none: a partial set would print zeros as if they were register
    // values.
    if (r.left() >= kWords * 4) {
        quint32 w[kWords];
        for (quint32 &word : w) {
            word = r.u32();
        }
        // Words 5, 6 and 7 follow the order in which a Cortex-M core stacks lr, pc and psr on an
        // exception. Words 0 to 4, 10, 12 and 13 are read but not printed.
        lines << QStringLiteral("pc 0x%1  lr 0x%2  psr 0x%3").arg(hex8(w[6]), hex8(w[5]), hex8(w[7]));
        lines << QStringLiteral("cfsr 0x%1 hfsr 0x%2 bfar 0x%3").arg(hex8(w[8]), hex8(w[9]), hex8(w[11]));
    }
    return lines;
}
