#include "configparams.h"

#include "atomicfile.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <lzo/lzo1x.h>

#include <cmath>
#include <vector>

// Values of a configuration without their definitions: value files, the cached
// copies per board and the compressed text kept in backups.

namespace {

// The largest document a compressed text may unpack to.
constexpr lzo_uint kMaxCompressedDocument = 0x200000;

bool lzoReady()
{
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

QString localPath(const QString &fileName)
{
    if (fileName.startsWith(QLatin1String("file:/"))) {
        return QUrl(fileName).toLocalFile();
    }
    return fileName;
}

}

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

    stream.writeEndDocument();
}

bool ConfigParams::setXML(QXmlStreamReader &stream, const QString &configName)
{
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

    configVersion = -1;

    while (stream.readNextStartElement()) {
        const QString name = stream.name().toString();

        if (name == QLatin1String("ConfigVersion")) {
            configVersion = stream.readElementText().toInt();
        } else if (params.contains(name)) {
            const QString text = stream.readElementText();
            ConfigParam &p = params[name];
            SerialField value;
            switch (p.type) {
            case ConfigParam::TypeDouble: {
                bool ok = false;
                value.valDouble = text.toDouble(&ok);
                if (!ok) {
                    value.valDouble = 0.0;
                }
                break;
            }
            case ConfigParam::TypeString:
                value.valString = text;
                break;
            case ConfigParam::TypeInt:
            case ConfigParam::TypeEnum:
            case ConfigParam::TypeBool:
            case ConfigParam::TypeBitfield:
                value.valInt = text.toInt();
                break;
            default:
                qWarning().nospace() << name << ": type not supported.";
                break;
            }
            if (p.type >= ConfigParam::TypeDouble && p.type <= ConfigParam::TypeBitfield && !stream.hasError()) {
                // A file is the user's own choice: neither the gate nor the limits apply.
                storeValue(name, p, value, nullptr);
            }
        } else {
            bool ok = false;
            const double value = stream.readElementText().toDouble(&ok);
            if (!ok || stream.hasError() || !updateRenamedParam(name, value)) {
                qWarning().nospace() << "Parameter not found: " << name;
            }
        }

        if (stream.hasError()) {
            break;
        }
    }

    if (stream.hasError()) {
        // A damaged or cut-off file is not a successful load, even though the
        // values before the damage have been taken.
        qWarning() << "XML ERROR :" << stream.errorString();
        qWarning() << stream.lineNumber() << stream.columnNumber();
        xmlStatus = tr("Error");
        return false;
    }

    xmlStatus = tr("OK");
    emit updated();
    return true;
}

bool ConfigParams::saveXml(const QString &fileName, const QString &configName)
{
    const QString path = localPath(fileName);
    AtomicFile file(path);
    if (!openForWriting(file)) {
        return false;
    }

    emit savingXml();

    QXmlStreamWriter stream(file.device());
    stream.setAutoFormatting(true);
    getXML(stream, configName);

    if (!commitFile(file, !stream.hasError())) {
        return false;
    }
    xmlStatus = tr("OK");
    return true;
}

bool ConfigParams::loadXml(const QString &fileName, const QString &configName)
{
    QFile file;
    if (!openForReading(file, localPath(fileName))) {
        return false;
    }
    QXmlStreamReader stream(&file);
    return setXML(stream, configName);
}

bool ConfigParams::testXml(const QString &fileName, const QString &configName)
{
    QString path = fileName;
    if (path.startsWith(QLatin1String("file:/"))) {
        path.remove(0, 6);
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }

    QXmlStreamReader stream(&file);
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
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter stream(&buffer);
        stream.setAutoFormatting(true);
        getXML(stream, configName);
    }

    const lzo_uint inLen = lzo_uint(document.size());
    QByteArray out(qsizetype(inLen + inLen / 16 + 67), Qt::Uninitialized);
    lzo_uint outLen = lzo_uint(out.size());
    std::vector<lzo_align_t> work((LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t));

    if (!lzoReady()
        || lzo1x_1_compress(reinterpret_cast<const unsigned char *>(document.constData()), inLen,
                            reinterpret_cast<unsigned char *>(out.data()), &outLen, work.data())
            != LZO_E_OK) {
        qWarning() << "Could not compress data.";
        return QString();
    }

    out.truncate(qsizetype(outLen));
    return QString::fromLatin1(out.toBase64());
}

bool ConfigParams::loadCompressed(const QString &data, const QString &configName)
{
    const QByteArray in = QByteArray::fromBase64(data.toUtf8());
    if (in.size() <= 2 || !lzoReady()) {
        return false;
    }

    QByteArray out(qsizetype(kMaxCompressedDocument), Qt::Uninitialized);
    lzo_uint outLen = kMaxCompressedDocument;
    const int r = lzo1x_decompress_safe(reinterpret_cast<const unsigned char *>(in.constData()), lzo_uint(in.size()),
                                        reinterpret_cast<unsigned char *>(out.data()), &outLen, nullptr);
    if (r != LZO_E_OK) {
        return false;
    }
    out.truncate(qsizetype(outLen));

    QXmlStreamReader stream(out);
    return setXML(stream, configName);
}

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
            newValue = double((1 << int(value)) - 1);
        } else {
            newValue = value;
        }
        newName = currentName;
        return true;
    }
    return false;
}

bool ConfigParams::updateRenamedParam(const QString &name, double value)
{
    QString newName;
    double newValue = 0.0;
    if (!getRenamedParam(name, value, newName, newValue)) {
        return false;
    }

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
