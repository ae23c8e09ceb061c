/*
 * Turns the requests and answers of the check process into single lines of JSON and back, and
 * decides which QML imports a description may make. Each encoder and its decoder must use the same
 * keys; FW_RX_PARAMS travels inside a request as a nested object. Decoding gives nothing for a
 * line that is not a JSON object or lacks its one required field, while an absent optional field
 * falls back to a default. The import check works on the QML text alone and compares what it finds
 * with one static module list.
 */
#include "compatcheckworker.h"

#include "qmltrust.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace {

// The uuid goes as hex text because JSON strings cannot carry raw bytes: 0x01 0xAB becomes "01ab".
// hwConfCrc goes as a double, which holds every 32-bit unsigned value exactly. A field added here
// must be added to rxpFromJson under the same key.
QJsonObject rxpToJson(const FW_RX_PARAMS &p)
{
    return QJsonObject{{"major", p.major},
                       {"minor", p.minor},
                       {"fwName", p.fwName},
                       {"hw", p.hw},
                       {"uuid", QString::fromLatin1(p.uuid.toHex())},
                       {"isPaired", p.isPaired},
                       {"isTestFw", p.isTestFw},
                       {"hwType", int(p.hwType)},
                       {"customConfigNum", p.customConfigNum},
                       {"hasPhaseFilters", p.hasPhaseFilters},
                       {"hasQmlHw", p.hasQmlHw},
                       {"qmlHwFullscreen", p.qmlHwFullscreen},
                       {"hasQmlApp", p.hasQmlApp},
                       {"qmlAppFullscreen", p.qmlAppFullscreen},
                       {"nrfNameSupported", p.nrfNameSupported},
                       {"nrfPinSupported", p.nrfPinSupported},
                       {"hwConfCrc", double(p.hwConfCrc)}};
}

// An absent version part reads as -1, so it stays distinct from a real version 0. An absent hwType
// reads as HW_TYPE_KELB, and the other fields as empty, false or zero.
FW_RX_PARAMS rxpFromJson(const QJsonObject &o)
{
    FW_RX_PARAMS p;
    p.major = o.value("major").toInt(-1);
    p.minor = o.value("minor").toInt(-1);
    p.fwName = o.value("fwName").toString();
    p.hw = o.value("hw").toString();
    p.uuid = QByteArray::fromHex(o.value("uuid").toString().toLatin1());
    p.isPaired = o.value("isPaired").toBool();
    p.isTestFw = o.value("isTestFw").toInt();
    p.hwType = HW_TYPE(o.value("hwType").toInt(int(HW_TYPE_KELB)));
    p.customConfigNum = o.value("customConfigNum").toInt();
    p.hasPhaseFilters = o.value("hasPhaseFilters").toBool();
    p.hasQmlHw = o.value("hasQmlHw").toBool();
    p.qmlHwFullscreen = o.value("qmlHwFullscreen").toBool();
    p.hasQmlApp = o.value("hasQmlApp").toBool();
    p.qmlAppFullscreen = o.value("qmlAppFullscreen").toBool();
    p.nrfNameSupported = o.value("nrfNameSupported").toBool();
    p.nrfPinSupported = o.value("nrfPinSupported").toBool();
    // toInt would give its default for a value above 2147483647, so the number is read as a double
    // and then narrowed.
    p.hwConfCrc = uint(o.value("hwConfCrc").toDouble());
    return p;
}

// Refuses both broken JSON and valid JSON of another shape, such as "[1]", so callers need only
// one test.
std::optional<QJsonObject> objectOf(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

} // namespace

const QStringList &CompatCheckWorker::allowedModules()
{
    // QtQml.WorkerScript comes in with QtQuick; the scripts it would load
    // are refused by path. The Controls styles import their own parts.
    static const QStringList modules{
        QStringLiteral("QtQml"),
        QStringLiteral("QtQml.Models"),
        QStringLiteral("QtQml.WorkerScript"),
        QStringLiteral("QtQuick"),
        QStringLiteral("QtQuick.Window"),
        QStringLiteral("QtQuick.Layouts"),
        QStringLiteral("QtQuick.Shapes"),
        QStringLiteral("QtQuick.Templates"),
        QStringLiteral("QtQuick.Controls"),
        QStringLiteral("QtQuick.Controls.impl"),
        QStringLiteral("QtQuick.Controls.Basic"),
        QStringLiteral("QtQuick.Controls.Basic.impl"),
        QStringLiteral("QtQuick.Controls.Fusion"),
        QStringLiteral("QtQuick.Controls.Fusion.impl"),
        QStringLiteral("QtQuick.Controls.Material"),
        QStringLiteral("QtQuick.Controls.Material.impl"),
        QStringLiteral("QtQuick.Controls.Universal"),
        QStringLiteral("QtQuick.Controls.Universal.impl"),
        QStringLiteral("QtQuick.Controls.Imagine"),
        QStringLiteral("QtQuick.Controls.Imagine.impl"),
        QStringLiteral("Qt5Compat.GraphicalEffects"),
        QStringLiteral("Qt5Compat.GraphicalEffects.private"),
        // The older names that descriptions still import: the effects'
        // forwarding module, the file dialog under its older interface, and
        // settings that the check keeps in memory.
        QStringLiteral("QtGraphicalEffects"),
        QStringLiteral("QtQuick.Dialogs"),
        QStringLiteral("QtQuick.Dialogs.quickimpl"),
        QStringLiteral("Qt.labs.settings"),
    };
    return modules;
}

bool CompatCheckWorker::moduleAllowed(const QString &uri)
{
    return QmlTrust::moduleListed(allowedModules(), uri);
}

QString CompatCheckWorker::refusedImport(const QString &qml)
{
    // An import counts at the start of the text or after a newline or semicolon. The captured URI
    // stops before a semicolon, which leaves it to open the next match: "import A;import B" gives
    // A, then B. A folder import is captured with its quotes, so it is looked up in that form.
    static const QRegularExpression importLine(QStringLiteral("(?:^|[;\\n])\\s*import\\s+([^\\s;]+)"));
    auto it = importLine.globalMatch(qml);
    while (it.hasNext()) {
        const QString uri = it.next().captured(1);
        if (!moduleAllowed(uri)) {
            return uri;
        }
    }
    return QString();
}

// JSON escapes the newlines inside the QML text and the compact form adds none, so a request stays
// on one line. The process reads its input line by line and depends on that.
QByteArray CompatCheckWorker::encodeRequest(const Request &request)
{
    return QJsonDocument(QJsonObject{{"qml", request.qml},
                                     {"name", request.pkgName},
                                     {"rxp", rxpToJson(request.rxp)},
                                     {"limitMs", request.limitMs}})
        .toJson(QJsonDocument::Compact);
}

std::optional<CompatCheckWorker::Request> CompatCheckWorker::decodeRequest(const QByteArray &line)
{
    const std::optional<QJsonObject> o = objectOf(line);
    // Only qml is required. An empty string passes, but a missing or non-string value voids the
    // request.
    if (!o || !o->value("qml").isString()) {
        return std::nullopt;
    }
    Request r;
    r.qml = o->value("qml").toString();
    r.pkgName = o->value("name").toString();
    r.rxp = rxpFromJson(o->value("rxp").toObject());
    // A missing limit takes the struct's 2000 ms. The clamp keeps the rest usable: 0 becomes 1,
    // and 90000 becomes 60000.
    r.limitMs = std::clamp(o->value("limitMs").toInt(r.limitMs), 1, 60000);
    return r;
}

QByteArray CompatCheckWorker::encodeAnswer(const Answer &answer)
{
    QJsonObject o{{"compatible", answer.compatible}};
    // runOk has three states, and leaving the key out is how "unset" travels. Writing false
    // instead would tell the asking side that the run failed.
    if (answer.runOk) {
        o.insert("runOk", *answer.runOk);
    }
    if (!answer.reason.isEmpty()) {
        o.insert("reason", answer.reason);
    }
    if (answer.cut) {
        o.insert("cut", true);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<CompatCheckWorker::Answer> CompatCheckWorker::decodeAnswer(const QByteArray &line)
{
    const std::optional<QJsonObject> o = objectOf(line.trimmed());
    // A missing "compatible", or one given as 1 or "true", voids the whole answer. Reading it with
    // a default would turn a garbled line into a verdict.
    if (!o || !o->value("compatible").isBool()) {
        return std::nullopt;
    }
    Answer a;
    a.compatible = o->value("compatible").toBool();
    if (o->contains("runOk")) {
        // An absent runOk stays unset, but one of the wrong type voids the answer.
        if (!o->value("runOk").isBool()) {
            return std::nullopt;
        }
        a.runOk = o->value("runOk").toBool();
    }
    a.reason = o->value("reason").toString();
    a.cut = o->value("cut").toBool();
    // A check that says why it refused cannot also offer the package.
    if (!a.reason.isEmpty()) {
        a.compatible = false;
    }
    return a;
}
