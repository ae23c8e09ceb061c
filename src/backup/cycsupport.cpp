/*
 * Turns the hardware name a controller reports into answers: whether it is the outside maker's,
 * which firmware build fits it, and which label build describes its settings. Recognition and the
 * label build use a name table read from a JSON resource, while the firmware build comes from
 * patterns that split the name into model and stamp. Names are trimmed for the table and the
 * patterns, as the table's keys are. Where a name fits more than one firmware build, these are
 * kept as candidates apart from the builds, so folder matching does not pick one of them.
 */
#include "cycsupport.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>
#include <QtCore/QRegularExpression>

namespace {

// Loaded at the first call and kept for the life of the program, so a resource that gave no
// entries then is not read again.
const QHash<QString, QStringList> &hwNameTable()
{
    static const QHash<QString, QStringList> table = []() {
        QHash<QString, QStringList> res;
        const QJsonObject obj = cycResourceJson(QStringLiteral("hw_names.json"));
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            QStringList lines;
            const QJsonArray arr = it.value().toArray();
            for (const QJsonValue &v : arr) {
                lines.append(v.toString());
            }
            res.insert(it.key().trimmed(), lines);
        }
        return res;
    }();
    return table;
}

// Asks for at least two whitespace characters before six to eight digits and leaves the end open:
// "X30", two spaces and "20240101" match, but with one space they do not.
const QRegularExpression &cycNameExpr()
{
    static const QRegularExpression re(
        QStringLiteral("^(X6|X12|X30|X42|X-9000|X9K\\S*|Photon( 2)?|Proton|AC1\\S+)\\s{2,}\\d{6,8}"));
    return re;
}

// Here the stamp follows the model without a gap, so "X6-EXOQUAD20240101" gives "20240101".
const QRegularExpression &exoquadExpr()
{
    static const QRegularExpression re(QStringLiteral("^X6-EXOQUAD(\\d{8}\\S*)$"));
    return re;
}

// "Photon 2" has to stand before "Photon": for a bare "Photon 2" the shorter name would match
// first and take the 2 as the stamp. The stamp is optional and one space before it is enough.
const QRegularExpression &modelExpr()
{
    static const QRegularExpression re(QStringLiteral("^(X6-EXOQUAD|X6|X12|Photon 2|Photon|Proton)(?:\\s+(\\S+))?$"));
    return re;
}

const QRegularExpression &datedExpr()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{8})\\S*$"));
    return re;
}

// The notes start in lower case because they are also placed after "because"; this is for the
// place where one begins a sentence.
QString upperFirst(QString text)
{
    if (!text.isEmpty()) {
        text[0] = text.at(0).toUpper();
    }
    return text;
}

} // namespace

// Row order counts: cycBuildFor returns the first row that covers a controller's lines. Each build
// name is also part of the name of its label file.
const QList<CycBuildRow> &cycBuildTable()
{
    static const QList<CycBuildRow> table = {
        {QStringLiteral("training"),
         {QStringLiteral("training-mode")},
         QStringLiteral("a CYC Tool build for their training-mode firmware")},
        {QStringLiteral("tool2023"), {QStringLiteral("main")}, QStringLiteral("CYC's own Tool, 2023")},
    };
    return table;
}

QString cycBuildDescription(const QString &build)
{
    for (const CycBuildRow &row : cycBuildTable()) {
        if (row.build == build) {
            return row.description;
        }
    }
    return QString();
}

QJsonObject cycResourceJson(const QString &fileName)
{
    QFile file(QStringLiteral(":/res/cyc/") + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return QJsonObject();
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// An exact name from the table is enough; the pattern catches names with stamps the table does not
// list.
bool isCycHardware(const QString &hw)
{
    const QString t = hw.trimmed();
    if (hwNameTable().contains(t)) {
        return true;
    }
    return cycNameExpr().match(t).hasMatch();
}

// When isCyc is set, the result has a build, or candidates with a note, or a note alone, and
// cycModelNote relies on that. When it is not set, the other fields stay empty.
CycModel cycModelFor(const QString &hw)
{
    CycModel res;
    const QString name = hw.trimmed();
    QString model;
    QString stamp;
    // Tried first because the general model pattern wants whitespace before a stamp and would not
    // match this form.
    const QRegularExpressionMatch exo = exoquadExpr().match(name);
    if (exo.hasMatch()) {
        model = QStringLiteral("X6-EXOQUAD");
        stamp = exo.captured(1);
    } else {
        const QRegularExpressionMatch m = modelExpr().match(name);
        if (m.hasMatch()) {
            model = m.captured(1);
            stamp = m.captured(2);
        }
    }

    // The maker's name, but none of the models handled below. The part before the first wide gap
    // serves as the model, so "X30", two spaces and "20240101" give "X30"; without such a gap it
    // is the whole name.
    if (model.isEmpty()) {
        if (isCycHardware(name)) {
            res.isCyc = true;
            res.hw = name;
            static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
            res.model = name.split(gap).value(0);
            res.note = QStringLiteral("Fernwick has no build for this CYC model");
        }
        return res;
    }

    const bool dated = datedExpr().match(stamp).hasMatch();
    const bool otherBoard = (model == QLatin1String("X6") && stamp.startsWith(QLatin1String("240")))
        || (model == QLatin1String("Photon") && stamp.startsWith(QLatin1String("OQC")));
    // A model name alone proves nothing except for the X12, which may come without a stamp. "X6"
    // on its own ends here with isCyc false.
    if (!dated && !otherBoard && !(model == QLatin1String("X12") && stamp.isEmpty())) {
        return res;
    }

    res.isCyc = true;
    res.hw = name;
    res.model = model;
    if (model == QLatin1String("X12")) {
        res.builds = {QStringLiteral("CYC_X12")};
    } else if (model == QLatin1String("X6") || model == QLatin1String("X6-EXOQUAD")) {
        // Eight leading digits win over the board prefix: a stamp such as "24010112" starts with
        // 240 but counts as dated.
        if (dated) {
            res.candidates = {QStringLiteral("CYC_X6_PRO"), QStringLiteral("CYC_X6_STEALTH")};
            res.note = QStringLiteral("CYC build the X6 for the X1 Pro and the X1 Stealth motor, whose thermistors "
                                      "differ (2307 and 272 ohm), and give both builds this name");
        } else {
            res.note = QStringLiteral("this is the X6 on CYC's 240 board, which Fernwick does not build");
        }
    } else if (model == QLatin1String("Photon")) {
        if (dated) {
            res.builds = {QStringLiteral("CYC_PHOTON")};
        } else {
            res.note = QStringLiteral("this is the Photon on CYC's 240 board, which Fernwick does not build");
        }
    } else if (model == QLatin1String("Photon 2")) {
        // Only a dated stamp reaches here for this model.
        res.builds = {QStringLiteral("CYC_PHOTON2")};
    } else if (model == QLatin1String("Proton")) {
        // Only dated stamps get this far, so the first eight characters are digits and compare as
        // a date: 20251209 leaves two candidates, 20251210 gives one build. A suffix after the
        // date is cut off before the conversion.
        if (stamp.left(8).toInt() >= 20251210) {
            res.builds = {QStringLiteral("CYC_PHOTON2")};
        } else {
            res.candidates = {QStringLiteral("CYC_PHOTON"), QStringLiteral("CYC_PHOTON2")};
            res.note = QStringLiteral("CYC built Protons stamped before December 2025 with the Photon's current "
                                      "scaling as well as with the Photon 2's");
        }
    }
    return res;
}

QString cycModelNote(const CycModel &model)
{
    if (!model.isCyc) {
        return QString();
    }
    const QString head = QStringLiteral("This controller reports \"%1\", the name CYC's own firmware gives a %2.")
                             .arg(model.hw, model.model);
    if (!model.builds.isEmpty()) {
        return head
            + QStringLiteral(" Fernwick's build for it is %1, built from CYC's published source and not tested on a "
                             "unit. The included firmware is uploaded with the bootloader first: CYC's own is older "
                             "than compressed firmware images and would keep the old firmware.")
                  .arg(model.builds.join(QStringLiteral(", ")));
    }
    if (!model.candidates.isEmpty()) {
        // Joins all but the last with commas: two candidates read "A or B", three would read "A, B
        // or C".
        QString choices = model.candidates.mid(0, model.candidates.size() - 1).join(QStringLiteral(", "));
        choices += QStringLiteral(" or ") + model.candidates.last();
        return head
            + QStringLiteral(" Which Fernwick build fits it cannot be told from that: %1, because %2. Nothing is "
                             "listed so that the wrong one is not picked by default. Once you know which you have, "
                             "choose it with \"Show All Hardwares\" on the desktop Firmware page, which writes the "
                             "bootloader first; a custom file does not, so upload the bootloader from the Bootloader "
                             "tab before one.")
                  .arg(choices, model.note);
    }
    return head + QLatin1Char(' ') + upperFirst(model.note) + QLatin1Char('.');
}

// The reported name is compared first, then the builds derived from it, both without regard to
// case, though the separator must be in lower case. Candidates are not consulted, so a dated X6
// matches a folder only by its own reported name.
bool hwListMatches(const QString &list, const QString &hw)
{
    const QStringList names = list.split(QStringLiteral("_o_"), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString &n : names) {
        if (n.compare(hw, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    const CycModel model = cycModelFor(hw);
    for (const QString &b : model.builds) {
        for (const QString &n : names) {
            if (n.compare(b, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }
    return false;
}

QString cycBuildFor(const QString &hw, QStringList *branches)
{
    // An unlisted name gives an empty list, which also replaces whatever branches held before.
    const QStringList lines = hwNameTable().value(hw.trimmed());
    if (branches) {
        *branches = lines;
    }
    // Needed before the loop: with no lines to check, all would stay true and the first row would
    // be returned.
    if (lines.isEmpty()) {
        return QString();
    }
    // One row has to cover every line. A name listed with "main" alone gives tool2023; one listed
    // with both "main" and "training-mode" fits neither row and gives an empty string.
    for (const CycBuildRow &row : cycBuildTable()) {
        bool all = true;
        for (const QString &l : lines) {
            if (!row.lines.contains(l)) {
                all = false;
                break;
            }
        }
        if (all) {
            return row.build;
        }
    }
    return QString();
}
