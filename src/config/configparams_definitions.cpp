#include "configparams.h"

#include "atomicfile.h"
#include "boundedinflate.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

// Parameter definitions: every parameter's kind, editor hints, transmit type
// and value, the serialisation order and the grouping.

namespace {

QString flagText(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

void warnXmlError(const QXmlStreamReader &stream)
{
    qWarning() << "XML ERROR :" << stream.errorString();
    qWarning() << stream.lineNumber() << stream.columnNumber();
}

void warnUnknown(QXmlStreamReader &stream)
{
    qWarning().nospace() << "Parameter not found: " << stream.name().toString();
    stream.skipCurrentElement();
}

// Reads the fields of one parameter element; false when an element was not
// recognised or the reader failed.
bool readParamFields(QXmlStreamReader &stream, ConfigParam &p)
{
    bool ok = true;
    while (stream.readNextStartElement()) {
        const QStringView name = stream.name();
        if (name == QLatin1String("longName")) {
            p.longName = stream.readElementText();
        } else if (name == QLatin1String("description")) {
            p.description = stream.readElementText();
        } else if (name == QLatin1String("cDefine")) {
            p.cDefine = stream.readElementText();
        } else if (name == QLatin1String("valString")) {
            p.valString = stream.readElementText();
        } else if (name == QLatin1String("suffix")) {
            p.suffix = stream.readElementText();
        } else if (name == QLatin1String("enumNames")) {
            p.enumNames.append(stream.readElementText());
        } else if (name == QLatin1String("type")) {
            p.type = stream.readElementText().toInt();
        } else if (name == QLatin1String("editorDecimalsDouble")) {
            p.editorDecimalsDouble = stream.readElementText().toInt();
        } else if (name == QLatin1String("maxInt")) {
            p.maxInt = stream.readElementText().toInt();
        } else if (name == QLatin1String("minInt")) {
            p.minInt = stream.readElementText().toInt();
        } else if (name == QLatin1String("stepInt")) {
            p.stepInt = stream.readElementText().toInt();
        } else if (name == QLatin1String("maxLen")) {
            p.maxLen = stream.readElementText().toInt();
        } else if (name == QLatin1String("valInt")) {
            p.valInt = stream.readElementText().toInt();
        } else if (name == QLatin1String("vTx")) {
            p.vTx = stream.readElementText().toInt();
        } else if (name == QLatin1String("transmittable")) {
            p.transmittable = stream.readElementText().toInt() != 0;
        } else if (name == QLatin1String("editAsPercentage")) {
            p.editAsPercentage = stream.readElementText().toInt() != 0;
        } else if (name == QLatin1String("showDisplay")) {
            p.showDisplay = stream.readElementText().toInt() != 0;
        } else if (name == QLatin1String("maxDouble")) {
            p.maxDouble = stream.readElementText().toDouble();
        } else if (name == QLatin1String("minDouble")) {
            p.minDouble = stream.readElementText().toDouble();
        } else if (name == QLatin1String("stepDouble")) {
            p.stepDouble = stream.readElementText().toDouble();
        } else if (name == QLatin1String("valDouble")) {
            p.valDouble = stream.readElementText().toDouble();
        } else if (name == QLatin1String("vTxDoubleScale")) {
            p.vTxDoubleScale = stream.readElementText().toDouble();
        } else if (name == QLatin1String("editorScale")) {
            p.editorScale = stream.readElementText().toDouble();
        } else {
            warnUnknown(stream);
            ok = false;
        }

        if (stream.hasError()) {
            return false;
        }
    }
    return ok;
}

}

void ConfigParams::getParamsXML(QXmlStreamWriter &stream)
{
    stream.writeStartDocument();
    stream.writeStartElement(QStringLiteral("ConfigParams"));
    stream.writeStartElement(QStringLiteral("Params"));

    for (const QString &name : std::as_const(paramOrder)) {
        auto it = params.constFind(name);
        if (it == params.constEnd()) {
            continue;
        }
        const ConfigParam &p = it.value();

        stream.writeStartElement(name);
        stream.writeTextElement(QStringLiteral("longName"), p.longName);
        stream.writeTextElement(QStringLiteral("type"), QString::number(p.type));
        stream.writeTextElement(QStringLiteral("transmittable"), flagText(p.transmittable));
        stream.writeTextElement(QStringLiteral("description"), p.description);
        stream.writeTextElement(QStringLiteral("cDefine"), p.cDefine);

        switch (p.type) {
        case ConfigParam::TypeDouble:
            stream.writeTextElement(QStringLiteral("editorDecimalsDouble"), QString::number(p.editorDecimalsDouble));
            stream.writeTextElement(QStringLiteral("editorScale"), doubleText(p.editorScale));
            stream.writeTextElement(QStringLiteral("editAsPercentage"), flagText(p.editAsPercentage));
            stream.writeTextElement(QStringLiteral("maxDouble"), doubleText(p.maxDouble));
            stream.writeTextElement(QStringLiteral("minDouble"), doubleText(p.minDouble));
            stream.writeTextElement(QStringLiteral("showDisplay"), flagText(p.showDisplay));
            stream.writeTextElement(QStringLiteral("stepDouble"), doubleText(p.stepDouble));
            stream.writeTextElement(QStringLiteral("valDouble"), doubleText(p.valDouble));
            stream.writeTextElement(QStringLiteral("vTxDoubleScale"), doubleText(p.vTxDoubleScale));
            stream.writeTextElement(QStringLiteral("suffix"), p.suffix);
            stream.writeTextElement(QStringLiteral("vTx"), QString::number(p.vTx));
            break;

        case ConfigParam::TypeInt:
            stream.writeTextElement(QStringLiteral("editorScale"), doubleText(p.editorScale));
            stream.writeTextElement(QStringLiteral("editAsPercentage"), flagText(p.editAsPercentage));
            stream.writeTextElement(QStringLiteral("maxInt"), QString::number(p.maxInt));
            stream.writeTextElement(QStringLiteral("minInt"), QString::number(p.minInt));
            stream.writeTextElement(QStringLiteral("showDisplay"), flagText(p.showDisplay));
            stream.writeTextElement(QStringLiteral("stepInt"), QString::number(p.stepInt));
            stream.writeTextElement(QStringLiteral("valInt"), QString::number(p.valInt));
            stream.writeTextElement(QStringLiteral("suffix"), p.suffix);
            stream.writeTextElement(QStringLiteral("vTx"), QString::number(p.vTx));
            break;

        case ConfigParam::TypeString:
            stream.writeTextElement(QStringLiteral("valString"), p.valString);
            stream.writeTextElement(QStringLiteral("maxLen"), QString::number(p.maxLen));
            break;

        case ConfigParam::TypeBool:
            stream.writeTextElement(QStringLiteral("valInt"), QString::number(p.valInt));
            break;

        case ConfigParam::TypeEnum:
        case ConfigParam::TypeBitfield:
            stream.writeTextElement(QStringLiteral("valInt"), QString::number(p.valInt));
            for (const QString &enumName : p.enumNames) {
                stream.writeTextElement(QStringLiteral("enumNames"), enumName);
            }
            break;

        default:
            break;
        }

        stream.writeEndElement();
    }
    stream.writeEndElement();

    stream.writeStartElement(QStringLiteral("SerOrder"));
    for (const QString &name : std::as_const(serializeOrder)) {
        stream.writeTextElement(QStringLiteral("ser"), name);
    }
    stream.writeEndElement();

    stream.writeStartElement(QStringLiteral("Grouping"));
    for (const ParamGroup &group : std::as_const(grouping)) {
        stream.writeStartElement(QStringLiteral("group"));
        stream.writeTextElement(QStringLiteral("groupName"), group.first);
        for (const ParamSubgroup &subgroup : group.second) {
            stream.writeStartElement(QStringLiteral("subgroup"));
            stream.writeTextElement(QStringLiteral("subgroupName"), subgroup.first);
            stream.writeStartElement(QStringLiteral("subgroupParams"));
            for (const QString &param : subgroup.second) {
                stream.writeTextElement(QStringLiteral("param"), param);
            }
            stream.writeEndElement();
            stream.writeEndElement();
        }
        stream.writeEndElement();
    }
    stream.writeEndElement();

    stream.writeEndDocument();
}

bool ConfigParams::setParamsXML(QXmlStreamReader &stream)
{
    bool found = false;
    while (stream.readNextStartElement()) {
        if (stream.name() == QLatin1String("ConfigParams")) {
            found = true;
            break;
        }
    }
    if (!found) {
        setStatusWarn(tr("tag <b>%1</b> not found").arg(QStringLiteral("ConfigParams")));
        return false;
    }

    bool ok = true;
    while (stream.readNextStartElement()) {
        const QStringView section = stream.name();

        if (section == QLatin1String("Params")) {
            clearParams();
            while (stream.readNextStartElement()) {
                const QString name = stream.name().toString();
                ConfigParam p;
                if (!readParamFields(stream, p)) {
                    ok = false;
                }
                // A parameter cut off by broken XML is not added half read.
                if (stream.hasError()) {
                    break;
                }
                addParam(name, p);
            }
        } else if (section == QLatin1String("SerOrder")) {
            serializeOrder.clear();
            while (stream.readNextStartElement()) {
                if (stream.name() == QLatin1String("ser")) {
                    serializeOrder.append(stream.readElementText());
                } else {
                    warnUnknown(stream);
                    ok = false;
                }
            }
        } else if (section == QLatin1String("Grouping")) {
            grouping.clear();
            while (stream.readNextStartElement()) {
                if (stream.name() != QLatin1String("group")) {
                    warnUnknown(stream);
                    ok = false;
                    continue;
                }
                QString groupName = QStringLiteral("unknownGroup");
                while (stream.readNextStartElement()) {
                    if (stream.name() == QLatin1String("groupName")) {
                        groupName = stream.readElementText();
                        addGroup(groupName);
                    } else if (stream.name() == QLatin1String("subgroup")) {
                        QString subgroupName = QStringLiteral("unknownSubgroup");
                        while (stream.readNextStartElement()) {
                            if (stream.name() == QLatin1String("subgroupName")) {
                                subgroupName = stream.readElementText();
                                addSubgroup(groupName, subgroupName);
                            } else if (stream.name() == QLatin1String("subgroupParams")) {
                                while (stream.readNextStartElement()) {
                                    if (stream.name() == QLatin1String("param")) {
                                        addSubgroupParam(groupName, subgroupName, stream.readElementText());
                                    } else {
                                        warnUnknown(stream);
                                        ok = false;
                                    }
                                }
                            } else {
                                warnUnknown(stream);
                                ok = false;
                            }
                        }
                    } else {
                        warnUnknown(stream);
                        ok = false;
                    }
                }
            }
        } else {
            warnUnknown(stream);
            ok = false;
        }
    }

    if (stream.hasError()) {
        warnXmlError(stream);
        // Where the file breaks off and why, so that it can be mended.
        xmlStatus = tr("Line %1, column %2: %3")
                        .arg(stream.lineNumber())
                        .arg(stream.columnNumber())
                        .arg(stream.errorString());
        return false;
    }

    xmlStatus = ok ? tr("OK") : tr("Error");
    return ok;
}

bool ConfigParams::saveParamsXml(const QString &fileName)
{
    AtomicFile file(fileName);
    if (!openForWriting(file)) {
        return false;
    }

    QXmlStreamWriter stream(file.device());
    stream.setAutoFormatting(true);
    getParamsXML(stream);

    if (!commitFile(file, !stream.hasError())) {
        return false;
    }
    xmlStatus = tr("OK");
    return true;
}

bool ConfigParams::loadParamsXml(const QString &fileName)
{
    QByteArray bytes;
    if (!readForParsing(fileName, &bytes)) {
        return false;
    }
    return parseDocument(bytes, [this](QXmlStreamReader &stream) { return setParamsXML(stream); });
}

QByteArray ConfigParams::getParamsXmlCompressed()
{
    QByteArray document;
    {
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter stream(&buffer);
        stream.setAutoFormatting(true);
        getParamsXML(stream);
    }
    return qCompress(document, 9);
}

bool ConfigParams::loadParamsXmlCompressed(const QByteArray &data)
{
    // Boards send these, so neither the announced length nor the stream may
    // decide how much memory is taken.
    BoundedInflate inflater;
    if (inflater.uncompressQt(data) == BoundedInflate::Result::TooLarge) {
        setStatusWarn(inflater.errorString());
        return false;
    }
    // Anything else that fails unpacks to nothing, which has no definitions.
    return parseDocument(inflater.output(), [this](QXmlStreamReader &stream) { return setParamsXML(stream); });
}
