#include "configparams.h"

#include "crc32c.h"

#include <QtCore/QDebug>

// The controller's binary configuration: a signature, then one big-endian field
// per name of the serialisation order. Both ends derive the layout from the same
// definitions, so the signature text below is a contract with firmware.

quint32 ConfigParams::getSignature()
{
    QString text;
    for (const QString &name : std::as_const(serializeOrder)) {
        text.append(name);
        const ConfigParam *p = findParam(name);
        if (!p) {
            continue;
        }
        text.append(QString::number(p->type));
        text.append(QString::number(p->vTx));
        for (const QString &enumName : p->enumNames) {
            text.append(enumName);
        }
    }

    const QByteArray bytes = text.toUtf8();
    return Crc32c::compute(bytes.constData(), uint32_t(bytes.size()));
}

void ConfigParams::serialize(KByteArray &vb)
{
    vb.appendUint32(getSignature());
    for (const QString &name : std::as_const(serializeOrder)) {
        getParamSerial(vb, name);
    }
}

bool ConfigParams::deSerialize(KByteArray &vb)
{
    // Fewer than four bytes carry no signature at all, even where the
    // signature of an empty order happens to be 0.
    if (vb.size() < 4 || vb.popFrontUint32() != getSignature()) {
        qWarning() << "Invalid signature";
        return false;
    }

    // Every field is read before any is stored, so a payload that ends early
    // leaves the whole configuration as it was instead of half updated.
    KByteArray rest = vb;
    QList<SerialField> fields;
    fields.reserve(serializeOrder.size());
    for (const QString &name : std::as_const(serializeOrder)) {
        SerialField field;
        if (!readSerialField(rest, name, field)) {
            qWarning() << "Configuration ends before" << name;
            return false;
        }
        fields.append(field);
    }
    vb = rest;

    for (int i = 0; i < serializeOrder.size(); i++) {
        const QString &name = serializeOrder.at(i);
        if (fields.at(i).present && gateOpen(name)) {
            storeValue(name, params[name], fields.at(i), nullptr);
        }
    }

    configVersion = 4;
    return true;
}

void ConfigParams::getParamSerial(KByteArray &vb, const QString &name)
{
    const ConfigParam *p = findParam(name);
    if (!p) {
        return;
    }

    switch (p->type) {
    case ConfigParam::TypeDouble:
        switch (p->vTx) {
        case TX_SCALED16:
            vb.appendScaled16(p->valDouble, p->vTxDoubleScale);
            break;
        case TX_SCALED32:
            vb.appendScaled32(p->valDouble, p->vTxDoubleScale);
            break;
        case TX_FLOAT32_AUTO:
            vb.appendFloat32(p->valDouble);
            break;
        default:
            qWarning().nospace() << name << ": wrong tx type set.";
            break;
        }
        break;

    case ConfigParam::TypeInt:
        switch (p->vTx) {
        case TX_UINT8:
        case TX_INT8:
            vb.appendInt8(qint8(p->valInt));
            break;
        case TX_UINT16:
        case TX_INT16:
            vb.appendInt16(qint16(p->valInt));
            break;
        case TX_UINT32:
        case TX_INT32:
            vb.appendInt32(p->valInt);
            break;
        default:
            qWarning().nospace() << name << ": wrong tx type set.";
            break;
        }
        break;

    case ConfigParam::TypeString:
        vb.appendString(p->valString);
        break;

    case ConfigParam::TypeEnum:
    case ConfigParam::TypeBool:
    case ConfigParam::TypeBitfield:
        vb.appendInt8(qint8(p->valInt));
        break;

    default:
        qWarning().nospace() << name << ": type not defined.";
        break;
    }
}

void ConfigParams::setParamSerial(KByteArray &vb, const QString &name, QObject *src)
{
    SerialField field;
    if (!readSerialField(vb, name, field)) {
        qWarning() << "Configuration ends before" << name;
        return;
    }
    if (field.present && gateOpen(name)) {
        storeValue(name, params[name], field, src);
    }
}

// Consumes the field of one parameter. False only when the bytes end before the
// field does (nothing is consumed then); a missing parameter, type 0 or a
// transmit type the type cannot use has no field and gives true with
// out.present false, so writer and reader stay aligned.
bool ConfigParams::readSerialField(KByteArray &vb, const QString &name, SerialField &out) const
{
    out = SerialField();
    const ConfigParam *p = findParam(name);
    if (!p) {
        return true;
    }

    auto need = [&vb](qsizetype bytes) { return vb.size() >= bytes; };

    switch (p->type) {
    case ConfigParam::TypeDouble:
        switch (p->vTx) {
        case TX_SCALED16:
            if (!need(2)) {
                return false;
            }
            out.valDouble = vb.popFrontScaled16(p->vTxDoubleScale);
            break;
        case TX_SCALED32:
            if (!need(4)) {
                return false;
            }
            out.valDouble = vb.popFrontScaled32(p->vTxDoubleScale);
            break;
        case TX_FLOAT32_AUTO:
            if (!need(4)) {
                return false;
            }
            out.valDouble = vb.popFrontFloat32();
            break;
        default:
            qWarning().nospace() << name << ": wrong tx type set.";
            return true;
        }
        break;

    case ConfigParam::TypeInt:
        switch (p->vTx) {
        case TX_UINT8:
        case TX_INT8:
            if (!need(1)) {
                return false;
            }
            out.valInt = p->vTx == TX_UINT8 ? int(vb.popFrontUint8()) : int(vb.popFrontInt8());
            break;
        case TX_UINT16:
        case TX_INT16:
            if (!need(2)) {
                return false;
            }
            out.valInt = p->vTx == TX_UINT16 ? int(vb.popFrontUint16()) : int(vb.popFrontInt16());
            break;
        case TX_UINT32:
        case TX_INT32:
            if (!need(4)) {
                return false;
            }
            out.valInt = vb.popFrontInt32();
            break;
        default:
            qWarning().nospace() << name << ": wrong tx type set.";
            return true;
        }
        break;

    case ConfigParam::TypeString:
        // Without its terminating zero the string runs past the payload.
        if (!vb.contains(char(0))) {
            return false;
        }
        out.valString = vb.popFrontString();
        break;

    case ConfigParam::TypeEnum:
    case ConfigParam::TypeBool:
        if (!need(1)) {
            return false;
        }
        out.valInt = vb.popFrontInt8();
        break;

    case ConfigParam::TypeBitfield:
        if (!need(1)) {
            return false;
        }
        out.valInt = vb.popFrontUint8();
        break;

    default:
        qWarning().nospace() << name << ": type not defined.";
        return true;
    }

    out.present = true;
    return true;
}
