#include "configparams.h"

#include "atomicfile.h"
#include "regularfile.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>

#include <algorithm>
#include <cmath>

ConfigParams::ConfigParams(QObject *parent)
    : QObject(parent)
    , xmlStatus(tr("OK"))
{
}

ConfigParams &ConfigParams::operator=(const ConfigParams &other)
{
    // The grouping, the loaded version and the update count belong to the
    // target: a copy of values and definitions must not make it look updated.
    params = other.params;
    paramOrder = other.paramOrder;
    updateOnlyName = other.updateOnlyName;
    updatesEnabled = other.updatesEnabled;
    serializeOrder = other.serializeOrder;
    xmlStatus = other.xmlStatus;
    return *this;
}

void ConfigParams::addParam(const QString &name, const ConfigParam &param)
{
    if (params.contains(name)) {
        qWarning() << name << "already present.";
        return;
    }
    params.insert(name, param);
    paramOrder.append(name);
}

void ConfigParams::deleteParam(const QString &name)
{
    params.remove(name);
    paramOrder.removeOne(name);
}

void ConfigParams::clearParams()
{
    params.clear();
    paramOrder.clear();
}

void ConfigParams::clearAll()
{
    clearParams();
    serializeOrder.clear();
}

bool ConfigParams::hasParam(const QString &name) const
{
    return params.contains(name);
}

ConfigParam *ConfigParams::getParam(const QString &name)
{
    auto it = params.find(name);
    if (it == params.end()) {
        qWarning() << name << "not found";
        return nullptr;
    }
    return &it.value();
}

ConfigParam ConfigParams::getParamCopy(const QString &name) const
{
    const ConfigParam *p = findParam(name);
    return p ? *p : ConfigParam();
}

QStringList ConfigParams::getParamOrder() const
{
    return paramOrder;
}

void ConfigParams::setParamOrder(const QStringList &order)
{
    paramOrder = order;
}

QStringList ConfigParams::getSerializeOrder() const
{
    return serializeOrder;
}

void ConfigParams::setSerializeOrder(const QStringList &order)
{
    serializeOrder = order;
}

const ConfigParam *ConfigParams::findParam(const QString &name) const
{
    auto it = params.constFind(name);
    if (it == params.constEnd()) {
        qWarning() << name << "not found";
        return nullptr;
    }
    return &it.value();
}

const ConfigParam *ConfigParams::findTyped(const QString &name, std::initializer_list<int> types) const
{
    const ConfigParam *p = findParam(name);
    if (!p) {
        return nullptr;
    }
    for (int t : types) {
        if (p->type == t) {
            return p;
        }
    }
    qWarning() << name << "wrong type";
    return nullptr;
}

bool ConfigParams::isParamDouble(const QString &name) const
{
    return params.value(name).type == ConfigParam::TypeDouble;
}

bool ConfigParams::isParamInt(const QString &name) const
{
    return params.value(name).type == ConfigParam::TypeInt;
}

bool ConfigParams::isParamQString(const QString &name) const
{
    return params.value(name).type == ConfigParam::TypeString;
}

bool ConfigParams::isParamEnum(const QString &name) const
{
    return params.value(name).type == ConfigParam::TypeEnum;
}

bool ConfigParams::isParamBool(const QString &name) const
{
    return params.value(name).type == ConfigParam::TypeBool;
}

bool ConfigParams::isParamBitfield(const QString &name) const
{
    return params.value(name).type == ConfigParam::TypeBitfield;
}

double ConfigParams::getParamDouble(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeDouble, ConfigParam::TypeInt});
    if (!p) {
        return 0.0;
    }
    return p->type == ConfigParam::TypeDouble ? p->valDouble : double(p->valInt);
}

int ConfigParams::getParamInt(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeInt, ConfigParam::TypeBitfield, ConfigParam::TypeDouble});
    if (!p) {
        return 0;
    }
    return p->type == ConfigParam::TypeDouble ? truncToInt(p->valDouble) : p->valInt;
}

int ConfigParams::getParamEnum(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeEnum});
    return p ? p->valInt : 0;
}

QString ConfigParams::getParamQString(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeString});
    return p ? p->valString : QString();
}

bool ConfigParams::getParamBool(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeBool});
    return p ? p->valInt != 0 : false;
}

QString ConfigParams::getLongName(const QString &name) const
{
    const ConfigParam *p = findParam(name);
    return p ? p->longName : QString();
}

QString ConfigParams::getDescription(const QString &name) const
{
    const ConfigParam *p = findParam(name);
    return p ? p->description : QString();
}

double ConfigParams::getParamMaxDouble(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeDouble});
    return p ? p->maxDouble : 0.0;
}

double ConfigParams::getParamMinDouble(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeDouble});
    return p ? p->minDouble : 0.0;
}

double ConfigParams::getParamStepDouble(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeDouble});
    return p ? p->stepDouble : 0.0;
}

int ConfigParams::getParamDecimalsDouble(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeDouble});
    return p ? p->editorDecimalsDouble : 0;
}

int ConfigParams::getParamMaxInt(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeInt});
    return p ? p->maxInt : 0;
}

int ConfigParams::getParamMinInt(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeInt});
    return p ? p->minInt : 0;
}

int ConfigParams::getParamStepInt(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeInt});
    return p ? p->stepInt : 0;
}

int ConfigParams::getParamMaxLen(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeString});
    return p ? p->maxLen : 0;
}

QStringList ConfigParams::getParamEnumNames(const QString &name) const
{
    const ConfigParam *p = findTyped(name, {ConfigParam::TypeEnum, ConfigParam::TypeBitfield});
    return p ? p->enumNames : QStringList();
}

double ConfigParams::getParamEditorScale(const QString &name) const
{
    const ConfigParam *p = findParam(name);
    return p ? p->shownScale() : 0.0;
}

QString ConfigParams::getParamSuffix(const QString &name) const
{
    const ConfigParam *p = findParam(name);
    return p ? p->suffix : QString();
}

bool ConfigParams::getParamEditAsPercentage(const QString &name) const
{
    const ConfigParam *p = findParam(name);
    return p ? p->editAsPercentage : false;
}

bool ConfigParams::getParamShowDisplay(const QString &name) const
{
    const ConfigParam *p = findParam(name);
    return p ? p->showDisplay : false;
}

bool ConfigParams::getParamTransmittable(const QString &name) const
{
    const ConfigParam *p = findParam(name);
    return p ? p->transmittable : false;
}

bool ConfigParams::isParamReadOnly(const QString &name) const
{
    auto it = params.constFind(name);
    return it != params.constEnd() && it->readOnly;
}

void ConfigParams::setLongName(const QString &name, const QString &longName)
{
    auto it = params.find(name);
    if (it != params.end()) {
        it->longName = longName;
    }
}

void ConfigParams::setDescription(const QString &name, const QString &description)
{
    auto it = params.find(name);
    if (it != params.end()) {
        it->description = description;
    }
}

void ConfigParams::setParamReadOnly(const QString &name, bool readOnly)
{
    auto it = params.find(name);
    if (it != params.end()) {
        it->readOnly = readOnly;
    }
}

void ConfigParams::setUpdatesEnabled(bool updatesEnabled)
{
    this->updatesEnabled = updatesEnabled;
}

bool ConfigParams::getUpdatesEnabled() const
{
    return updatesEnabled;
}

void ConfigParams::setUpdateOnly(const QString &name)
{
    updateOnlyName = name;
}

QString ConfigParams::getUpdateOnly() const
{
    return updateOnlyName;
}

int ConfigParams::getUpdateCount() const
{
    return updateCount;
}

int ConfigParams::getConfigVersion() const
{
    return configVersion;
}

bool ConfigParams::gateOpen(const QString &name) const
{
    if (!updatesEnabled) {
        return false;
    }
    return updateOnlyName.isEmpty() || updateOnlyName == name;
}

void ConfigParams::storeValue(const QString &name, ConfigParam &p, const SerialField &value, QObject *src)
{
    switch (p.type) {
    case ConfigParam::TypeDouble:
        // Exact on purpose: a NaN never equals itself, so it always counts as a change.
        if (p.valDouble == value.valDouble) {
            return;
        }
        p.valDouble = value.valDouble;
        emit paramChangedDouble(src, name, p.valDouble);
        break;

    case ConfigParam::TypeString:
        if (p.valString == value.valString) {
            return;
        }
        p.valString = value.valString;
        emit paramChangedQString(src, name, p.valString);
        break;

    case ConfigParam::TypeInt:
    case ConfigParam::TypeEnum:
    case ConfigParam::TypeBool:
    case ConfigParam::TypeBitfield:
        if (p.valInt == value.valInt) {
            return;
        }
        p.valInt = value.valInt;
        if (p.type == ConfigParam::TypeEnum) {
            emit paramChangedEnum(src, name, p.valInt);
        } else if (p.type == ConfigParam::TypeBool) {
            emit paramChangedBool(src, name, p.valInt != 0);
        } else {
            emit paramChangedInt(src, name, p.valInt);
        }
        break;

    default:
        break;
    }
}

void ConfigParams::updateParamDouble(const QString &name, double param, QObject *src)
{
    if (!gateOpen(name) || !findTyped(name, {ConfigParam::TypeDouble})) {
        return;
    }
    SerialField v;
    v.valDouble = param;
    storeValue(name, params[name], v, src);
}

void ConfigParams::updateParamInt(const QString &name, int param, QObject *src)
{
    if (!gateOpen(name) || !findTyped(name, {ConfigParam::TypeInt, ConfigParam::TypeBitfield})) {
        return;
    }
    SerialField v;
    v.valInt = param;
    storeValue(name, params[name], v, src);
}

void ConfigParams::updateParamEnum(const QString &name, int param, QObject *src)
{
    if (!gateOpen(name) || !findTyped(name, {ConfigParam::TypeEnum})) {
        return;
    }
    SerialField v;
    v.valInt = param;
    storeValue(name, params[name], v, src);
}

void ConfigParams::updateParamString(const QString &name, QString param, QObject *src)
{
    if (!gateOpen(name) || !findTyped(name, {ConfigParam::TypeString})) {
        return;
    }
    ConfigParam &p = params[name];
    if (p.maxLen > 0 && param.size() > p.maxLen) {
        param.truncate(p.maxLen);
    }
    SerialField v;
    v.valString = param;
    storeValue(name, p, v, src);
}

void ConfigParams::updateParamBool(const QString &name, bool param, QObject *src)
{
    if (!gateOpen(name) || !findTyped(name, {ConfigParam::TypeBool})) {
        return;
    }
    SerialField v;
    v.valInt = param ? 1 : 0;
    storeValue(name, params[name], v, src);
}

void ConfigParams::updateParamFromOther(const QString &name, const ConfigParam &other, QObject *src)
{
    switch (other.type) {
    case ConfigParam::TypeDouble:
        updateParamDouble(name, other.valDouble, src);
        break;
    case ConfigParam::TypeInt:
    case ConfigParam::TypeBitfield:
        updateParamInt(name, other.valInt, src);
        break;
    case ConfigParam::TypeString:
        updateParamString(name, other.valString, src);
        break;
    case ConfigParam::TypeEnum:
        updateParamEnum(name, other.valInt, src);
        break;
    case ConfigParam::TypeBool:
        updateParamBool(name, other.valInt != 0, src);
        break;
    default:
        break;
    }
}

void ConfigParams::requestUpdate()
{
    emit updateRequested();
}

void ConfigParams::requestUpdateDefault()
{
    emit updateRequestDefault();
}

void ConfigParams::updateDone()
{
    updateOnlyName.clear();
    updateCount++;
    emit updated();
}

QStringList ConfigParams::differingParams(const ConfigParams &other) const
{
    QStringList result;
    for (const QString &name : paramOrder) {
        const ConfigParam *a = findParam(name);
        const ConfigParam *b = other.findParam(name);
        if (!a || !b || a->type != b->type) {
            continue;
        }

        switch (a->type) {
        case ConfigParam::TypeDouble: {
            // Single precision on purpose: the board keeps its doubles as floats,
            // so a read-back never matches a double exactly.
            const float va = float(a->valDouble);
            const float vb = float(b->valDouble);
            const float m = std::max(std::max(std::fabs(va), std::fabs(vb)), 1.0f);
            const float tolerance = m * (a->vTx == TX_SCALED16 ? 0.01f : 0.0001f);
            const float diff = std::fabs(va - vb);
            if (std::isnan(diff) || diff > tolerance) {
                result.append(name);
            }
            break;
        }
        case ConfigParam::TypeString:
            if (a->valString != b->valString) {
                result.append(name);
            }
            break;
        case ConfigParam::TypeInt:
        case ConfigParam::TypeEnum:
        case ConfigParam::TypeBool:
        case ConfigParam::TypeBitfield:
            if (a->valInt != b->valInt) {
                result.append(name);
            }
            break;
        default:
            break;
        }
    }
    return result;
}

void ConfigParams::setStatusWarn(const QString &status)
{
    xmlStatus = status;
    // The status is made for a rich-text label; the log is read as text.
    static const QRegularExpression markup(QStringLiteral("</?[a-zA-Z][^<>]*>"));
    qWarning().noquote() << QString(status).remove(markup);
}

bool ConfigParams::openForWriting(AtomicFile &file)
{
    if (!file.open()) {
        setStatusWarn(withReason(tr("Could not open %1 for writing").arg(file.path()), file.reason()));
        return false;
    }
    return true;
}

bool ConfigParams::commitFile(AtomicFile &file, bool writeOk)
{
    if (!writeOk) {
        file.cancel();
    }
    if (!writeOk || !file.commit()) {
        setStatusWarn(withReason(tr("Could not write %1").arg(file.path()), file.reason()));
        return false;
    }
    return true;
}

QString ConfigParams::withReason(const QString &text, const QString &reason)
{
    return reason.isEmpty() ? text : tr("%1: %2").arg(text, reason);
}

bool ConfigParams::readForParsing(const QString &fileName, QByteArray *bytes)
{
    if (!RegularFile::read(fileName, kMaxXmlFile, bytes, nullptr)) {
        setStatusWarn(tr("Could not open %1 for reading").arg(fileName));
        return false;
    }
    return true;
}

bool ConfigParams::parseDocument(const QByteArray &document, const std::function<bool(QXmlStreamReader &)> &parse)
{
    QBuffer device;
    device.setData(document);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader stream(&device);
    return parse(stream);
}

QString ConfigParams::doubleText(double value)
{
    return QString::number(value, 'g', 6);
}

int ConfigParams::truncToInt(double value)
{
    const double t = std::trunc(value);
    if (std::isnan(t)) {
        return 0;
    }
    if (t >= 2147483647.0) {
        return 2147483647;
    }
    if (t <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return int(t);
}
