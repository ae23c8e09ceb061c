/*
 * Puts saved packages back on a board after an update, but only into an area that holds nothing.
 * Code and QML are handled one after the other: what the board holds is compared with the saved
 * CRCs, and the area is then left as survived, refused because it holds something else, or laid
 * out as one image, erased and written. A board without package lists holds a single script, which
 * is written without a header. After a write the script is started and the board read back. Each
 * failure adds a phrase for the user, and a failure in one area does not by itself stop the other.
 */
#include "packagerestore.h"

#include "boardbackup.h"
#include "boardsession.h"
#include "commands.h"
#include "conversions.h"
#include "eventwaits.h"
#include "kbytearray.h"
#include "packet.h"
#include "replywait.h"
#include "signalwait.h"
#include "updatebackup.h"
#include "waitscale.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QtEndian>

namespace {

constexpr int kHeaderSize = 64;
constexpr int kAlign = 16;
constexpr int kDefaultAreaSize = 131072;
constexpr int kReportTries = 3;
constexpr int kPkgEraseMargin = 100;
constexpr int kWritePart = 384;
constexpr int kWriteWaitMs = 1500;
constexpr int kWriteSends = 5;
constexpr int kPkgStartPauseMs = 1500;

const QByteArray &blobOf(const SavedPackage &package, PackageArea area)
{
    return area == PackageArea::Code ? package.code : package.qml;
}

// Takes the CRC stored in the blob, big-endian in bytes 4 and 5, and does not calculate one. A
// blob under 8 bytes gives 0.
quint16 blobCrc(const QByteArray &blob)
{
    return blob.size() >= 8 ? qFromBigEndian<quint16>(blob.constData() + 4) : 0;
}

// The outer remainder turns a fill of 16 into 0: 100 bytes get 12 more and become 112, while 112
// stay as they are. The fill is 0xFF, the value of erased memory, so it leaves those bytes
// unchanged.
void padTo16(QByteArray &image)
{
    const qsizetype fill = (kAlign - image.size() % kAlign) % kAlign;
    image.append(QByteArray(fill, char(0xFF)));
}

// Both callers pass a limit one below the field, 27 of 28 and 11 of 12, so even a text cut at the
// limit is followed by a zero byte.
QByteArray fixedText(const QString &text, int limit, int field)
{
    const QByteArray bytes = Conversions::utf8Cut(text, limit);
    return bytes + QByteArray(field - bytes.size(), 0);
}

// Keeps the saved order. An empty blob means the package has nothing in this area, so it takes no
// part in the comparison with the board.
QList<SavedPackage> selectionFor(const QList<SavedPackage> &packages, PackageArea area)
{
    QList<SavedPackage> selection;
    for (const SavedPackage &p : packages) {
        if (!blobOf(p, area).isEmpty()) {
            selection.append(p);
        }
    }
    return selection;
}

// Writes image into the freshly erased area part by part; parts that are
// all 0xFF are already there.
bool writeArea(BoardSession *session, PackageArea area, const QByteArray &image)
{
    Commands *cmds = session->commands();
    for (qsizetype at = 0; at < image.size(); at += kWritePart) {
        const QByteArray part = image.mid(at, kWritePart);
        if (part.count(char(0xFF)) == part.size()) {
            continue;
        }
        const uint offset = uint(at);
        int result = 0;
        // A reply counts only when it carries this part's offset, so a late answer to an earlier
        // part is not taken for this one.
        auto accept = [&result, offset](bool ok, uint replyOffset) {
            if (replyOffset != offset) {
                return false;
            }
            result = ok ? 1 : -1;
            return true;
        };
        // On a slow link the part itself takes a while to go out; asked
        // again meanwhile, every copy would queue up behind it.
        const int waitMs = WaitScale::ms(kWriteWaitMs) + ReplyWait::sendingMs(part.size());
        // A part still on its way back is waited for, and a closed link ends
        // the writing at once.
        ReplyWait::Result got = ReplyWait::Result::NoReply;
        // Only silence leads to another send, at most five in all. A refusal sets result to -1 and
        // ends the loop at once.
        for (int send = 0; send < kWriteSends && result == 0 && got != ReplyWait::Result::LinkClosed; send++) {
            got = area == PackageArea::Code
                ? ReplyWait::waitFor(session, &Commands::lispWriteCodeRx, waitMs, accept,
                                     [cmds, part, offset]() { cmds->lispWriteCode(part, offset); })
                : ReplyWait::waitFor(session, &Commands::writeQmluiResReceived, waitMs, accept,
                                     [cmds, part, offset]() { cmds->qmlUiWrite(part, offset); });
        }
        // Gives up at the first part that fails; the parts before it stay written.
        if (result != 1) {
            return false;
        }
    }
    return true;
}

// An unnamed script is matched by its code and QML alone, because it is written without the header
// that would carry its settings range.
bool readsBackAsSaved(const SavedPackage &saved, const QList<SavedPackage> &readBack)
{
    for (const SavedPackage &p : readBack) {
        if (p.name != saved.name || p.code != saved.code || p.qml != saved.qml) {
            continue;
        }
        if (saved.name.isEmpty() || (p.settingsBase == saved.settingsBase && p.settingsCount == saved.settingsCount)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Gives 64 bytes: the numbers fill bytes 0 to 19, the name 20 to 47, the version 48 to 59, two
// zero bytes follow, and the CRC takes 62 and 63. The CRC covers 58 bytes, 0 to 3 and 8 to 61, so
// a change to any field's width also has to change the slice taken for it.
QByteArray packageAreaHeader(const SavedPackage &package, PackageArea area, int blobLength)
{
    const bool code = area == PackageArea::Code;
    KByteArray header;
    header.appendUint32(0x504B4731);
    header.appendUint32(0xFFFFFFFF);
    header.appendUint32(quint32(blobLength));
    // The settings range is written to the code header only; the QML header has zeros in its
    // place.
    header.appendUint16(quint16(code ? package.settingsBase : 0));
    header.appendUint16(quint16(code ? package.settingsCount : 0));
    header.appendUint16(0);
    header.appendUint16(0);
    header.append(fixedText(package.name, 27, 28));
    header.append(fixedText(package.version, 11, 12));
    header.appendUint16(0);
    // Bytes 4 to 7 stay out of the CRC: the board may clear them later.
    const QByteArray covered = header.left(4) + header.mid(8, 54);
    header.appendUint16(
        Packet::crc16(reinterpret_cast<const unsigned char *>(covered.constData()), uint(covered.size())));
    return header;
}

// An empty result means either that no package has anything for this area or that the layout
// failed, and error is set only in the second case.
QByteArray layOutPackageArea(const QList<SavedPackage> &packages, PackageArea area, int areaSize, bool rawFirst,
                             QString *error)
{
    // The unnamed script goes in front, where a board without package
    // lists looks for it; a second one lands in front of it and is refused.
    QList<SavedPackage> selection;
    for (const SavedPackage &p : packages) {
        if (blobOf(p, area).isEmpty()) {
            continue;
        }
        if (p.name.isEmpty()) {
            selection.prepend(p);
        } else {
            selection.append(p);
        }
    }

    QByteArray image;
    for (qsizetype i = 0; i < selection.size(); i++) {
        const SavedPackage &p = selection.at(i);
        const QByteArray &blob = blobOf(p, area);
        // Only the first blob can go without a header, either because it is unnamed or because
        // rawFirst asks for it on a board that holds one script.
        if (i == 0 && (rawFirst || p.name.isEmpty())) {
            image.append(blob);
        } else if (p.name.isEmpty()) {
            if (error) {
                *error = QObject::tr("two unnamed scripts");
            }
            return QByteArray();
        } else {
            image.append(packageAreaHeader(p, area, int(blob.size())));
            image.append(blob);
        }
        // Padding after every package makes the next one start on a multiple of 16: a 64-byte
        // header and a 100-byte blob take 164 bytes and are filled up to 176.
        padTo16(image);
    }

    // Checked after the loop so that headers and padding count towards the size.
    if (image.size() > areaSize) {
        if (error) {
            *error = QObject::tr("%1 bytes, and the area holds %2").arg(image.size()).arg(areaSize);
        }
        return QByteArray();
    }
    return image;
}

bool restorePackages(BoardSession *session, BoardCodeStore *store, const QList<SavedPackage> &packages,
                     QStringList &phrases)
{
    if (!session || !session->commands() || !store) {
        phrases.append(QObject::tr("could not read the board's script"));
        return false;
    }
    Commands *cmds = session->commands();

    const QVariantMap report = queryPackageReport(store, kReportTries);
    // A report without this key reads as false, so the board is then treated as one that holds a
    // single script.
    const bool supported = report.value(QStringLiteral("supported")).toBool();
    // From here on an unsupported board has at most one package to restore, which is why
    // selection.first() stands for the whole selection further down.
    if (!supported && packages.size() >= 2) {
        phrases.append(QObject::tr("the board's firmware holds one script, and %1 packages were saved (%2), so none "
                                   "were put back")
                           .arg(packages.size())
                           .arg(savedPackageNames(packages)));
        return false;
    }

    bool allGood = true;
    bool written = false;
    bool scriptPresent = false;
    bool otherScript = false;
    // Code has to come first: on a board without package lists the QML pass relies on
    // scriptPresent and otherScript, which the code pass sets.
    for (const PackageArea area : {PackageArea::Code, PackageArea::Qml}) {
        const bool isCode = area == PackageArea::Code;
        const QString label = isCode ? QObject::tr("code") : QObject::tr("QML");
        const QList<SavedPackage> selection = selectionFor(packages, area);
        if (selection.isEmpty()) {
            continue;
        }

        // Maps the name of each package the board holds in this area to its CRC. If it stays
        // empty, the area is free to be written.
        QHash<QString, quint16> content;
        if (supported) {
            const QVariantList list = report.value(QStringLiteral("packages")).toList();
            for (const QVariant &item : list) {
                const QVariantMap entry = item.toMap();
                const QString name = entry.value(QStringLiteral("name")).toString();
                if (isCode && entry.value(QStringLiteral("codeLen")).toUInt() != 0) {
                    content.insert(name, quint16(entry.value(QStringLiteral("codeCrc")).toUInt()));
                } else if (!isCode && entry.value(QStringLiteral("hasQml")).toBool()) {
                    content.insert(name, quint16(entry.value(QStringLiteral("qmlCrc")).toUInt()));
                }
            }
        } else if (isCode) {
            bool read = false;
            const QByteArray script = readBoardScript(session, &read);
            if (!read) {
                phrases.append(QObject::tr("could not read the board's script"));
                allGood = false;
                continue;
            }
            // An empty script leaves content empty, which leads on to writing the saved one.
            if (!script.isEmpty()) {
                // The one script the board holds counts as the saved package
                // only when it is that package's code.
                if (scriptBody(script) != scriptBody(selection.first().code)) {
                    phrases.append(QObject::tr("the board holds another script now, so it was not overwritten"));
                    allGood = false;
                    otherScript = true;
                    continue;
                }
                content.insert(selection.first().name, blobCrc(selection.first().code));
                scriptPresent = true;
            }
        } else if (otherScript) {
            // The saved interface belongs with the saved script, not with
            // the one the board holds now.
            continue;
        } else if (scriptPresent) {
            // Without a package list there is no QML CRC to compare, so a matching script is taken
            // as proof that its QML is there too. The saved CRC is entered to make the check below
            // pass.
            content.insert(selection.first().name, blobCrc(selection.first().qml));
        }

        // The count catches packages the board has beyond the saved ones, the loop those that are
        // missing or changed.
        bool survived = content.size() == selection.size();
        for (const SavedPackage &p : selection) {
            const auto found = content.constFind(p.name);
            survived = survived && found != content.constEnd() && found.value() == blobCrc(blobOf(p, area));
        }
        if (survived) {
            continue;
        }
        // Erasing would take everything in the area, so one package found there is enough to
        // refuse. With A and B saved and only A on the board, the area is neither survived nor
        // empty, and B is not written.
        if (!content.isEmpty()) {
            phrases.append(QObject::tr("the board holds other packages' %1 now, so it was not overwritten").arg(label));
            allGood = false;
            continue;
        }

        int areaSize = report.value(isCode ? QStringLiteral("codeSize") : QStringLiteral("qmlSize")).toInt();
        // A missing size reads as 0 and is replaced by the default.
        if (areaSize < 1) {
            areaSize = kDefaultAreaSize;
        }
        QString error;
        const QByteArray image = layOutPackageArea(packages, area, areaSize, !supported, &error);
        // The selection was not empty, so an empty image means that the layout failed.
        if (image.isEmpty()) {
            phrases.append(QObject::tr("could not lay out the packages' %1: %2").arg(label, error));
            allGood = false;
            continue;
        }

        const int eraseSize = int(image.size()) + kPkgEraseMargin;
        const bool erased = store->eraseArea(area, eraseSize);
        // Writing depends on the erase: writeArea skips parts that are all 0xFF, which is right
        // only where the area already reads so.
        if (!erased || !writeArea(session, area, image)) {
            phrases.append(QObject::tr("could not write the packages' %1 back").arg(label));
            allGood = false;
            continue;
        }
        written = true;
    }

    // Nothing was written, so there is no script to start and nothing to read back. Without a
    // failure, every area with saved content was found intact.
    if (!written) {
        if (!allGood) {
            return false;
        }
        phrases.append(QObject::tr("the packages survived the update (%1)").arg(savedPackageNames(packages)));
        return true;
    }

    // Also reached when one area was written and the other failed. The event loop keeps running
    // during the pause, so incoming data is still handled.
    cmds->lispSetRunning(true);
    EventWaits::sleepWithEventLoop(WaitScale::ms(kPkgStartPauseMs));

    if (supported) {
        QList<SavedPackage> readBack;
        bool stillSupported = false;
        if (!readInstalledPackages(store, readBack, stillSupported, kReportTries)) {
            phrases.append(QObject::tr("could not read the packages back after writing them"));
            return false;
        }
        // Compares all saved packages, including those in an area that survived and was not
        // written.
        for (const SavedPackage &saved : packages) {
            if (!readsBackAsSaved(saved, readBack)) {
                const QString name = saved.name.isEmpty() ? QObject::tr("the script") : saved.name;
                phrases.append(QObject::tr("%1 did not read back as it was saved").arg(name));
                allGood = false;
            }
        }
    } else {
        bool read = false;
        if (readBoardScript(session, &read).isEmpty()) {
            phrases.append(QObject::tr("the script did not read back after writing it"));
            allGood = false;
        }
    }

    // Failures from before the write count here too: code put back but QML refused still returns
    // false, with the reason already in phrases.
    if (!allGood) {
        return false;
    }
    const QString count
        = packages.size() == 1 ? QObject::tr("1 package") : QObject::tr("%1 packages").arg(packages.size());
    phrases.append(QObject::tr("put back %1 and read them back as saved (%2)").arg(count, savedPackageNames(packages)));
    return true;
}
