/*
 * Writes parameter values as XML and takes them back, with getXML and setXML as the shared pair
 * behind both the files and the compressed text. saveXml and loadXml wrap that pair in file
 * access, saveCompressed and loadCompressed in LZO and Base64. setXML works in two passes: it
 * gathers and checks the values in a list, turning old names into current ones, and stores them
 * only when none is refused. The checking functions return an empty string for an acceptable value
 * and the message to show otherwise. Definitions have to be in params first, because an element's
 * name is looked up there to learn how to read it.
 */
#include "configparams.h"

#include "atomicfile.h"
#include "kbytearray.h"
#include "lzolibrary.h"
#include "qmltrust.h"
#include "regularfile.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <lzo/lzo1x.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Values of a configuration without their definitions: value files, the cached
// copies per board and the compressed text kept in backups.

namespace {

// The largest document a compressed text may unpack to.
constexpr lzo_uint kMaxCompressedDocument = 0x200000;

QString localPath(const QString &fileName)
{
    if (fileName.startsWith(QLatin1String("file:/"))) {
        return QUrl(fileName).toLocalFile();
    }
    return fileName;
}

// Longest stretch of a refused value text that a message repeats.
constexpr int kShownValueLen = 40;

// Both ends are included. The fields are 64 bits wide because one range has to hold INT32_MIN and
// UINT32_MAX together.
struct IntRange
{
    qint64 min;
    qint64 max;
};

// What the field of an integer-valued parameter carries on the wire, such
// that the value read back is the value written.
IntRange wireRange(const ConfigParam &p)
{
    // The type decides before vTx is looked at, since these three types take one byte whatever vTx
    // says. An enum value of 200 is refused for this reason: as a signed byte it would come back
    // as -56.
    switch (p.type) {
    case ConfigParam::TypeEnum:
    case ConfigParam::TypeBool:
        // One byte, sign-extended when read back.
        return {INT8_MIN, INT8_MAX};
    case ConfigParam::TypeBitfield:
        return {0, UINT8_MAX};
    default:
        break;
    }
    switch (p.vTx) {
    case TX_UINT8:
        return {0, UINT8_MAX};
    case TX_INT8:
        return {INT8_MIN, INT8_MAX};
    case TX_UINT16:
        return {0, UINT16_MAX};
    case TX_INT16:
        return {INT16_MIN, INT16_MAX};
    case TX_UINT32:
        // Held in a 32-bit int, so the program itself writes values of 2^31
        // and more as negatives; both spellings name the same 32 bits.
        return {INT32_MIN, UINT32_MAX};
    default:
        return {INT32_MIN, INT32_MAX};
    }
}

// Whether a double parameter's field holds value: a scaled field its
// rounded integer, a float field its magnitude.
bool doubleFits(const ConfigParam &p, double value)
{
    // Callers test for finite values first, as the default branch would let NaN through. Rounding
    // comes before the comparison because the rounded integer is what has to fit: with a scale of
    // 10, 3276.74 gives 32767 and fits, while 3276.75 gives 32768 and does not.
    switch (p.vTx) {
    case TX_SCALED16: {
        const double scaled = KByteArray::roundHalfAway(value * p.vTxDoubleScale);
        return scaled >= INT16_MIN && scaled <= INT16_MAX;
    }
    case TX_SCALED32: {
        const double scaled = KByteArray::roundHalfAway(value * p.vTxDoubleScale);
        return scaled >= double(INT32_MIN) && scaled <= double(INT32_MAX);
    }
    case TX_FLOAT32_AUTO:
        return std::fabs(value) <= double(std::numeric_limits<float>::max());
    default:
        return true;
    }
}

}

QString ConfigParams::valueRefusal(const QString &name, const QString &text, const char *reason) const
{
    // The text is cut before it is escaped, so the cut cannot fall inside an escaped character.
    // One arg call fills all three places at once, so a %2 in the file's text stays text. Callers
    // mark reason with QT_TR_NOOP and it is translated here.
    QString shown = text.trimmed();
    if (shown.size() > kShownValueLen) {
        shown = shown.left(kShownValueLen) + QStringLiteral("...");
    }
    // The status may end up in a rich-text box; the text is the file's.
    return tr("Value \"%1\" of %2 refused: %3").arg(shown.toHtmlEscaped(), name, tr(reason));
}

// Reads text by the parameter's type into one field of out: valString, valDouble or valInt. On
// refusal out is left as it was. Strings are taken untrimmed, since spaces may belong to the
// value.
QString ConfigParams::valueFromXml(const QString &name, const ConfigParam &p, const QString &text,
                                   SerialField &out) const
{
    if (p.type == ConfigParam::TypeString) {
        out.valString = text;
        return QString();
    }

    const QString trimmed = text.trimmed();
    bool ok = false;
    if (p.type == ConfigParam::TypeDouble) {
        const double value = trimmed.toDouble(&ok);
        if (!ok) {
            return valueRefusal(name, text, QT_TR_NOOP("not a number"));
        }
        if (!std::isfinite(value)) {
            return valueRefusal(name, text, QT_TR_NOOP("not finite"));
        }
        if (!doubleFits(p, value)) {
            return valueRefusal(name, text, QT_TR_NOOP("outside what the parameter's field holds"));
        }
        out.valDouble = value;
        return QString();
    }

    const qint64 value = trimmed.toLongLong(&ok, 10);
    // Parsing again as a double only chooses the message: abc is not a number, inf is not finite
    // and 3.5 is not a whole number. A fraction is refused here, not rounded.
    if (!ok) {
        bool isNumber = false;
        const double asDouble = trimmed.toDouble(&isNumber);
        if (!isNumber) {
            return valueRefusal(name, text, QT_TR_NOOP("not a number"));
        }
        if (!std::isfinite(asDouble)) {
            return valueRefusal(name, text, QT_TR_NOOP("not finite"));
        }
        return valueRefusal(name, text, QT_TR_NOOP("not a whole number"));
    }
    const IntRange range = wireRange(p);
    if (value < range.min || value > range.max) {
        return valueRefusal(name, text, QT_TR_NOOP("outside what the parameter's field holds"));
    }
    // Going through quint32 folds both spellings of an unsigned 32-bit value into the same int:
    // 4294967295 and -1 both store -1. Values of the narrower ranges come out unchanged.
    out.valInt = int(quint32(value));
    return QString();
}

// Counterpart of valueFromXml for a value that getRenamedParam has already converted. text is the
// file's own wording and serves only the message. A name that is not in params is not refused
// here.
QString ConfigParams::renamedValueRefusal(const QString &name, const QString &text, double value) const
{
    const auto it = params.constFind(name);
    if (it == params.constEnd()) {
        return QString();
    }
    if (!std::isfinite(value)) {
        return valueRefusal(name, text, QT_TR_NOOP("not finite"));
    }
    if (it->type == ConfigParam::TypeDouble) {
        return doubleFits(*it, value)
            ? QString()
            : valueRefusal(name, text, QT_TR_NOOP("outside what the parameter's field holds"));
    }
    // Old names reach integer parameters truncated, as they always have.
    const double whole = std::trunc(value);
    const IntRange range = wireRange(*it);
    // Doubles hold these 32-bit limits exactly, so the comparison loses nothing. With truncation
    // done first, 255.9 counts as 255 and passes for an unsigned byte, while 256 is refused.
    if (whole < double(range.min) || whole > double(range.max)) {
        return valueRefusal(name, text, QT_TR_NOOP("outside what the parameter's field holds"));
    }
    return QString();
}

// Each value becomes one element directly under configName, named after its parameter, which is
// the name setXML looks up. Enums and bools go out as numbers because setXML reads them back with
// toLongLong.
void ConfigParams::getXML(QXmlStreamWriter &stream, const QString &configName)
{
    stream.writeStartDocument();
    stream.writeStartElement(configName);
    stream.writeTextElement(QStringLiteral("ConfigVersion"), QStringLiteral("4"));

    for (const QString &name : std::as_const(paramOrder)) {
        // A name without a parameter (possible after setParamOrder) has no value to write.
        auto it = params.constFind(name);
        if (it == params.constEnd()) {
            continue;
        }
        const ConfigParam &p = it.value();
        switch (p.type) {
        case ConfigParam::TypeDouble:
            stream.writeTextElement(name, doubleText(p.valDouble));
            break;
        case ConfigParam::TypeString:
            stream.writeTextElement(name, p.valString);
            break;
        case ConfigParam::TypeInt:
        case ConfigParam::TypeEnum:
        case ConfigParam::TypeBool:
        case ConfigParam::TypeBitfield:
            stream.writeTextElement(name, QString::number(p.valInt));
            break;
        default:
            break;
        }
    }

    // Also closes the configName element, which is still open at this point.
    stream.writeEndDocument();
}

bool ConfigParams::setXML(QXmlStreamReader &stream, const QString &configName)
{
    // A start tag that does not match is entered, not skipped. configName is therefore found as
    // the root or further down the chain of first child elements, but not as a later sibling.
    bool found = false;
    while (stream.readNextStartElement()) {
        if (stream.name() == configName) {
            found = true;
            break;
        }
    }
    if (!found) {
        setStatusWarn(tr("tag <b>%1</b> not found").arg(configName));
        return false;
    }

    // Nothing is stored until every value has been read and found fit, so a
    // file with one value that cannot be written as given changes nothing.
    struct Pending
    {
        QString name;
        SerialField value;
        // Tells which value counts: renamedValue when true, value otherwise. A renamed value stays
        // a double until storeRenamedValue converts it to the type of its parameter.
        bool renamed = false;
        double renamedValue = 0.0;
    };
    QList<Pending> pending;
    // Stays -1 when the document has no ConfigVersion element. Text that is not a number gives 0,
    // which is what toInt returns on failure.
    int version = -1;
    QString refusal;

    while (refusal.isEmpty() && stream.readNextStartElement()) {
        const QString name = stream.name().toString();

        if (name == QLatin1String("ConfigVersion")) {
            version = stream.readElementText().toInt();
        } else if (const auto it = params.constFind(name); it != params.constEnd()) {
            // Reading the text also moves the stream to the closing tag. This has to happen for
            // unsupported types too, or the next readNextStartElement would meet that tag and end
            // the loop early.
            const QString text = stream.readElementText();
            // Relies on the supported types lying between TypeDouble and TypeBitfield in the enum.
            if (it->type < ConfigParam::TypeDouble || it->type > ConfigParam::TypeBitfield) {
                qWarning().nospace() << name << ": type not supported.";
            } else if (!stream.hasError()) {
                Pending entry;
                entry.name = name;
                refusal = valueFromXml(name, *it, text, entry.value);
                pending.append(entry);
            }
        } else {
            bool ok = false;
            const QString text = stream.readElementText();
            const double value = text.toDouble(&ok);
            QString newName;
            double newValue = 0.0;
            // getRenamedParam runs only for text that parsed as a number, and it fills newName
            // before the type is looked up with it. A string parameter is turned away because the
            // value travels as a double and storeRenamedValue has no case for strings.
            const int newType = ok && !stream.hasError() && getRenamedParam(name, value, newName, newValue)
                ? params.value(newName).type
                : int(ConfigParam::TypeNone);
            if (newType == ConfigParam::TypeNone || newType == ConfigParam::TypeString) {
                qWarning().nospace() << "Parameter not found: " << name;
            } else {
                Pending entry;
                entry.name = newName;
                entry.renamed = true;
                entry.renamedValue = newValue;
                refusal = renamedValueRefusal(newName, text, newValue);
                pending.append(entry);
            }
        }

        if (stream.hasError()) {
            break;
        }
    }

    if (!refusal.isEmpty()) {
        setStatusWarn(refusal);
        return false;
    }

    // The object's values change from here on. Entries are stored in file order, and configVersion
    // is replaced even if the XML turned out to be damaged further down.
    configVersion = version;
    for (const Pending &entry : std::as_const(pending)) {
        if (entry.renamed) {
            storeRenamedValue(entry.name, entry.renamedValue);
        } else {
            // A file is the user's own choice: neither the gate nor the limits apply.
            storeValue(entry.name, params[entry.name], entry.value, nullptr);
        }
    }

    if (stream.hasError()) {
        // A damaged or cut-off file is not a successful load, even though the
        // values before the damage have been taken.
        qWarning().noquote() << QStringLiteral(
                                    "The configuration file is not well-formed XML: %1 at line %2, column %3.")
                                    .arg(stream.errorString().chopped(stream.errorString().endsWith(u'.') ? 1 : 0))
                                    .arg(stream.lineNumber())
                                    .arg(stream.columnNumber());
        xmlStatus = tr("Error");
        return false;
    }

    // Reached only when no value was refused and the XML was sound up to the closing tag, so this
    // updated() follows the last stored value.
    xmlStatus = tr("OK");
    emit updated();
    return true;
}

bool ConfigParams::saveXml(const QString &fileName, const QString &configName)
{
    if (!QmlTrust::allowed("ConfigParams.saveXml")) {
        return false;
    }
    const QString path = localPath(fileName);
    AtomicFile file(path);
    if (!openForWriting(file)) {
        return false;
    }

    // Emitted before getXML runs, so a directly connected slot can still change the values that
    // are about to be written.
    emit savingXml();

    QXmlStreamWriter stream(file.device());
    stream.setAutoFormatting(true);
    getXML(stream, configName);

    // commitFile learns whether the writer met an error, and xmlStatus turns to OK only after the
    // commit has succeeded.
    if (!commitFile(file, !stream.hasError())) {
        return false;
    }
    xmlStatus = tr("OK");
    return true;
}

bool ConfigParams::loadXml(const QString &fileName, const QString &configName)
{
    if (!QmlTrust::allowed("ConfigParams.loadXml")) {
        return false;
    }
    QByteArray bytes;
    if (!readForParsing(localPath(fileName), &bytes)) {
        return false;
    }
    // The lambda holds configName by reference, so it has to run before loadXml returns.
    return parseDocument(bytes, [this, &configName](QXmlStreamReader &stream) { return setXML(stream, configName); });
}

// Looks for the tag without touching the parameters or xmlStatus. The search follows the same path
// as in setXML and stops at the first match, so what comes after the tag is not parsed.
bool ConfigParams::testXml(const QString &fileName, const QString &configName)
{
    if (!QmlTrust::allowed("ConfigParams.testXml")) {
        return false;
    }
    QString path = fileName;
    if (path.startsWith(QLatin1String("file:/"))) {
        path.remove(0, 6);
    }

    QByteArray bytes;
    if (!RegularFile::read(path, kMaxXmlFile, &bytes, nullptr)) {
        return false;
    }

    QXmlStreamReader stream(bytes);
    while (stream.readNextStartElement()) {
        if (stream.name() == configName) {
            return true;
        }
    }
    return false;
}

QString ConfigParams::getXmlStatus() const
{
    return xmlStatus;
}

QString ConfigParams::saveCompressed(const QString &configName)
{
    QByteArray document;
    {
        // The inner block ends the writer and the buffer before document is read below.
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter stream(&buffer);
        stream.setAutoFormatting(true);
        getXML(stream, configName);
    }

    const lzo_uint inLen = lzo_uint(document.size());
    // LZO can make data that does not compress slightly larger, and this is its worst case: 16000
    // bytes of input get 16000 + 1000 + 67 = 17067 bytes of room.
    QByteArray out(qsizetype(inLen + inLen / 16 + 67), Qt::Uninitialized);
    lzo_uint outLen = lzo_uint(out.size());
    // Work memory counted in lzo_align_t units, rounded up, so that it is both aligned and large
    // enough for the compressor.
    std::vector<lzo_align_t> work((LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t));

    if (LzoLibrary::compress1(reinterpret_cast<const unsigned char *>(document.constData()), inLen,
                              reinterpret_cast<unsigned char *>(out.data()), &outLen, work.data())
        != LZO_E_OK) {
        qWarning() << "Could not compress data.";
        return QString();
    }

    // The result carries no unpacked length, which is why loadCompressed has to provide room for
    // the largest document.
    out.truncate(qsizetype(outLen));
    return QString::fromLatin1(out.toBase64());
}

bool ConfigParams::loadCompressed(const QString &data, const QString &configName)
{
    // fromBase64 skips characters that are not Base64 instead of failing, so damaged text shows up
    // only as too little data or as a decompression error.
    const QByteArray in = QByteArray::fromBase64(data.toUtf8());
    if (in.size() <= 2 || !LzoLibrary::ready()) {
        return false;
    }

    QByteArray out(qsizetype(kMaxCompressedDocument), Qt::Uninitialized);
    // Goes in as the room available and comes back as the unpacked length. A document over the
    // limit makes the decompression fail instead of running past the buffer.
    lzo_uint outLen = kMaxCompressedDocument;
    const int r
        = LzoLibrary::decompressSafe(reinterpret_cast<const unsigned char *>(in.constData()), lzo_uint(in.size()),
                                     reinterpret_cast<unsigned char *>(out.data()), &outLen);
    if (r != LZO_E_OK) {
        return false;
    }
    out.truncate(qsizetype(outLen));

    QXmlStreamReader stream(out);
    return setXML(stream, configName);
}

// Maps an old name to its current one and converts the value to match. A rename applies only when
// the definitions lack the old name and have the new one. On false, newName and newValue are left
// as they were.
bool ConfigParams::getRenamedParam(const QString &name, double value, QString &newName, double &newValue) const
{
    struct Rename
    {
        const char *oldName;
        const char *newName;
        bool bitCount;
    };
    static const Rename renames[] = {
        {"send_can_status", "can_status_msgs_r1", true},
        {"send_can_status_rate_hz", "can_status_rate_1", false},
        {"foc_f_sw", "foc_f_zv", false},
    };

    for (const Rename &r : renames) {
        const QString oldName = QLatin1String(r.oldName);
        const QString currentName = QLatin1String(r.newName);
        if (name != oldName || params.contains(oldName) || !params.contains(currentName)) {
            continue;
        }
        if (r.bitCount) {
            // The old setting chose how many status messages go out; the new
            // one chooses them by bit, the lowest n for the old count n.
            if (value != std::floor(value) || value < 0.0 || value > 5.0) {
                return false;
            }
            // A count of 3 gives (1 << 3) - 1 = 7, the lowest three bits; 0 gives 0 and 5 gives
            // 31.
            newValue = double((1 << int(value)) - 1);
        } else {
            newValue = value;
        }
        newName = currentName;
        return true;
    }
    return false;
}

// Converts and stores a single value at once, with the same two steps that setXML keeps apart so
// it can check everything in between.
bool ConfigParams::updateRenamedParam(const QString &name, double value)
{
    QString newName;
    double newValue = 0.0;
    return getRenamedParam(name, value, newName, newValue) && storeRenamedValue(newName, newValue);
}

// Picks the update call by the parameter's type. Integer types drop the fraction, whereas a bool
// is true for anything but zero. False means that the type has no case here and nothing was
// stored.
bool ConfigParams::storeRenamedValue(const QString &newName, double newValue)
{
    switch (params.value(newName).type) {
    case ConfigParam::TypeDouble:
        updateParamDouble(newName, newValue, nullptr);
        return true;
    case ConfigParam::TypeInt:
    case ConfigParam::TypeBitfield:
        updateParamInt(newName, truncToInt(newValue), nullptr);
        return true;
    case ConfigParam::TypeEnum:
        updateParamEnum(newName, truncToInt(newValue), nullptr);
        return true;
    case ConfigParam::TypeBool:
        updateParamBool(newName, newValue != 0.0, nullptr);
        return true;
    default:
        return false;
    }
}
