/*
 * Puts the maker's meaning of configuration fields in place of the built-in one by changing long
 * names, descriptions and read-only flags in the parameter sets handed in. The hardware name and
 * firmware version decide whether anything happens at all; the build lookup then chooses between
 * labels from a JSON resource and plain locking. Labels have to go on before the leftover fields
 * are locked, because locking passes over fields that are read only by then. What was done is
 * carried in a CycLabelResult, from which the summary text is made.
 */
#include "cyclabels.h"

#include "configparams.h"
#include "cycsupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QSet>

namespace {

// The description is HTML, so markup characters in a label or an old name would otherwise be taken
// as tags or entities. Going through the input once, character by character, keeps the ampersands
// it inserts from being escaped again.
QString escapeHtml(const QString &text)
{
    QString res;
    res.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<':
            res += QStringLiteral("&lt;");
            break;
        case '>':
            res += QStringLiteral("&gt;");
            break;
        case '&':
            res += QStringLiteral("&amp;");
            break;
        case '"':
            res += QStringLiteral("&quot;");
            break;
        default:
            res += c;
        }
    }
    return res;
}

} // namespace

// True means the label was put on, so the caller's count leaves out null sets and names this
// configuration does not have.
bool applyCycLabel(ConfigParams *params, const QString &name, const QString &label, const QString &source)
{
    if (!params || !params->hasParam(name)) {
        return false;
    }
    // Has to be read before the next step overwrites it, since the description quotes the old
    // name.
    const QString old = params->getLongName(name);
    params->setLongName(name, label);
    params->setDescription(name,
                           QStringLiteral("<p><b>CYC:</b> on this build this field holds \"%1\" (from %2). Its KELB "
                                          "meaning, \"%3\", does not apply.</p>")
                               .arg(escapeHtml(label), source, escapeHtml(old)));
    // The label text itself can lock the field. Without that mark the flag stays as it was;
    // nothing is unlocked here.
    if (label.contains(QLatin1String("(Read Only)"))) {
        params->setParamReadOnly(name, true);
    }
    return true;
}

// A field that is already read only is left alone. That keeps the text of a field its label
// locked, stops a second call from appending the reason twice, and makes madeReadOnly count just
// the fields locked here.
void markCycReadOnly(CycLabelResult &result, ConfigParams *params, const QString &name, const QString &reason)
{
    if (!params || !params->hasParam(name) || params->isParamReadOnly(name)) {
        return;
    }
    params->setParamReadOnly(name, true);
    params->setLongName(name, params->getLongName(name) + QStringLiteral(" (") + reason + QLatin1Char(')'));
    params->setDescription(name,
                           QStringLiteral("<p><b>CYC:</b> CYC builds keep their own settings in this field, "
                                          "and which one is not known for this build, so it is read only "
                                          "here.</p>"));
    result.madeReadOnly++;
}

// Builds the union over the label files of the table's rows and the ride control file, with each
// name once, in the order first met.
QStringList cycUsedFields(const QString &section)
{
    QStringList files;
    for (const CycBuildRow &row : cycBuildTable()) {
        files.append(QStringLiteral("labels_") + row.build + QStringLiteral(".json"));
    }
    files.append(QStringLiteral("ridecontrol_fields.json"));

    QStringList res;
    QSet<QString> seen;
    auto add = [&](const QString &name) {
        if (!seen.contains(name)) {
            seen.insert(name);
            res.append(name);
        }
    };
    for (const QString &file : files) {
        // A section may be an object, whose keys are the field names, or an array of names. A
        // missing file or section is neither and adds nothing.
        const QJsonValue v = cycResourceJson(file).value(section);
        if (v.isObject()) {
            const QStringList keys = v.toObject().keys();
            for (const QString &k : keys) {
                add(k);
            }
        } else if (v.isArray()) {
            const QJsonArray arr = v.toArray();
            for (const QJsonValue &e : arr) {
                add(e.toString());
            }
        }
    }
    return res;
}

CycLabelResult applyCycLabels(ConfigParams *appConfig, ConfigParams *mcConfig, const QString &hw, int fwMajor,
                              int fwMinor)
{
    CycLabelResult result;
    // Firmware 5.2, for example, returns here with state 0 and both parameter sets unchanged.
    if (fwMajor != 5 || fwMinor != 3 || !isCycHardware(hw)) {
        return result;
    }
    result.hw = hw.trimmed();
    result.build = cycBuildFor(result.hw, &result.branches);

    if (!result.build.isEmpty()) {
        const QString source = cycBuildDescription(result.build);
        const QJsonObject labels = cycResourceJson(QStringLiteral("labels_") + result.build + QStringLiteral(".json"));
        const QJsonObject app = labels.value(QStringLiteral("appconf")).toObject();
        const QJsonObject mc = labels.value(QStringLiteral("mcconf")).toObject();
        for (auto it = app.begin(); it != app.end(); ++it) {
            if (applyCycLabel(appConfig, it.key(), it.value().toString(), source)) {
                result.labelled++;
            }
        }
        for (auto it = mc.begin(); it != mc.end(); ++it) {
            if (applyCycLabel(mcConfig, it.key(), it.value().toString(), source)) {
                result.labelled++;
            }
        }
        // Locks what some build uses but this build's labels do not mention: with a, b and c in
        // use and labels for a and b, c is locked.
        const QStringList used = cycUsedFields(QStringLiteral("appconf"));
        for (const QString &name : used) {
            if (!app.contains(name)) {
                markCycReadOnly(result, appConfig, name, QStringLiteral("CYC: not labelled for this build"));
            }
        }
        result.state = 1;
    } else {
        // Without a build nothing tells which field holds what, so the used fields of both
        // sections are locked.
        const QString reason = QStringLiteral("CYC: unknown use");
        for (const QString &name : cycUsedFields(QStringLiteral("appconf"))) {
            markCycReadOnly(result, appConfig, name, reason);
        }
        for (const QString &name : cycUsedFields(QStringLiteral("mcconf"))) {
            markCycReadOnly(result, mcConfig, name, reason);
        }
        result.state = 2;
    }
    return result;
}

// State 0 gives an empty string, as there is nothing to report.
QString cycLabelSummary(const CycLabelResult &result)
{
    if (result.state == 1) {
        return QStringLiteral("CYC build \"%1\": %2 settings shown under CYC's names, from %3; %4 more that CYC uses "
                              "are read only.")
            .arg(result.hw)
            .arg(result.labelled)
            .arg(cycBuildDescription(result.build))
            .arg(result.madeReadOnly);
    }
    if (result.state == 2) {
        return QStringLiteral("CYC build \"%1\": what CYC keeps in %2 of its settings is not known for this build, "
                              "so they are shown read only.")
            .arg(result.hw)
            .arg(result.madeReadOnly);
    }
    return QString();
}
