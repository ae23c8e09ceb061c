/*
 * Keeps copies of configurations under a name, so that their settings can be compared with a later
 * configuration and put back into it. Taking a snapshot fills the cache first and then, if a root
 * folder is set, a folder of files. Later questions go through one lookup that tries the cache,
 * falls back to the folder and discards what is too old. Comparing and applying share one
 * translation step for renamed parameters, so both treat a rename the same way. Snapshots hold
 * either a motor and app pair or one custom configuration, and methods for one kind find nothing
 * in the other.
 */
#include "configmigration.h"

#include "eepromtext.h"
#include "fileutil.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// 30 days of 86400 seconds.
const qint64 kExpirySeconds = 2592000;
// The Z is a quoted literal and converts nothing, so a time must already be in UTC when it is
// formatted with this.
const char kTakenFormat[] = "yyyy-MM-ddTHH:mm:ss'Z'";

// Files of the other snapshot kind: a folder that changes kind must not keep
// them, or the next load would read it as the old kind.
const char *const kMcAppFiles[] = {"/mcconf.xml", "/appconf.xml", "/mcconf.bin", "/appconf.bin"};
const char *const kCustomFiles[] = {"/custom.xml", "/custom.bin", "/label"};

// Empty when the file is missing or cannot be read.
QByteArray readWhole(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

// True when the file is gone afterwards.
bool removeIfPresent(const QString &fileName)
{
    const QFileInfo info(fileName);
    // exists() follows links and says no for one whose target is gone, so the link itself is asked
    // for as well; otherwise it would be left in place and counted as removed.
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    return QFile::remove(fileName);
}

// Drops the fraction and clamps to the range of int, because converting a double beyond that range
// is undefined in C++. So 2.9 gives 2, -2.9 gives -2, 3e9 gives 2147483647, and NaN gives 0.
int truncToInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    const double t = std::trunc(value);
    if (t >= double(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (t <= double(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return int(t);
}

void warnUnsafeName(const QString &name)
{
    qWarning() << "ConfigMigration: the name" << name
               << "is not a safe folder name -- its snapshot is offered only while the Tool keeps running";
}

}

ConfigMigration::ConfigMigration()
{
    // Installs the system clock, so the clock can be called without a check from the start.
    setClock(nullptr);
}

// The cache is left as it is, so snapshots already in memory stay on offer after a change of
// folder. An empty path keeps new snapshots in memory alone.
void ConfigMigration::setRootDir(const QString &dir)
{
    rootDir = dir;
}

// An empty function brings the system's UTC time back rather than leaving nothing to call.
void ConfigMigration::setClock(std::function<QDateTime()> clock)
{
    if (clock) {
        this->clock = std::move(clock);
    } else {
        this->clock = [] { return QDateTime::currentDateTimeUtc(); };
    }
}

// Copies the configurations, so later edits to the caller's objects do not reach the snapshot; a
// null one leaves that half default-constructed. An earlier snapshot of the name is replaced
// together with its script. False means it is not on disk, but it is still held in memory.
bool ConfigMigration::snapshotConfigs(const QString &name, ConfigParams *mcConf, ConfigParams *appConf,
                                      bool fromRunning)
{
    auto s = std::make_shared<Snapshot>();
    s->fromRunning = fromRunning;
    if (mcConf) {
        s->mcConf = *mcConf;
    }
    if (appConf) {
        s->appConf = *appConf;
    }
    s->taken = clock().toUTC();
    // Cached before saving, so a failed write does not cost the running program its snapshot.
    cache.insert(name, s);
    return save(name, *s);
}

bool ConfigMigration::snapshotCustom(const QString &name, ConfigParams *customConf, const QString &label,
                                     bool fromRunning)
{
    auto s = std::make_shared<Snapshot>();
    // This flag picks the set of files that save writes, and decides which of the diff and apply
    // methods accept the snapshot.
    s->isCustom = true;
    s->fromRunning = fromRunning;
    if (customConf) {
        s->customConf = *customConf;
    }
    s->label = label;
    s->taken = clock().toUTC();
    cache.insert(name, s);
    return save(name, *s);
}

// Adds a script to a snapshot that already exists, so it has to follow the call that takes the
// snapshot: taking one starts without a script and removes the script files. False can also mean
// that the script is held in memory but not on disk.
bool ConfigMigration::snapshotScript(const QString &name, const QByteArray &script, const QMap<int, qint32> *eeprom)
{
    std::shared_ptr<Snapshot> s = snapshot(name);
    if (!s) {
        return false;
    }
    s->script = script;
    // A null map means the settings are unknown, an empty one that there are none; the flag keeps
    // the two apart.
    s->hasEeprom = eeprom != nullptr;
    s->eeprom = eeprom ? *eeprom : QMap<int, qint32>();

    if (rootDir.isEmpty()) {
        return false;
    }
    const QString dir = snapshotDir(name);
    if (dir.isEmpty()) {
        warnUnsafeName(name);
        return false;
    }

    const bool scriptOk = FileUtil::writeFileAtomic(dir + QStringLiteral("/script.bin"), script);
    bool eepromOk = true;
    // After a failed script write the settings file is left untouched.
    if (scriptOk) {
        const QString eepromFile = dir + QStringLiteral("/eeprom.txt");
        if (eeprom) {
            eepromOk = FileUtil::writeFileAtomic(eepromFile, eepromToText(*eeprom).toUtf8());
        } else {
            // Settings left over from an earlier call would come back after a
            // restart although this snapshot holds none.
            eepromOk = removeIfPresent(eepromFile);
        }
    }
    if (!scriptOk || !eepromOk) {
        qWarning() << "ConfigMigration: could not save the script to" << dir;
        return false;
    }
    return true;
}

void ConfigMigration::dropScript(const QString &name)
{
    std::shared_ptr<Snapshot> s = snapshot(name);
    if (!s) {
        return;
    }
    // The object is shared with the cache, so clearing it here is enough for later calls in this
    // run; the files are removed so that a restart does not bring the script back.
    s->script.clear();
    s->eeprom.clear();
    s->hasEeprom = false;

    const QString dir = snapshotDir(name);
    if (dir.isEmpty()) {
        return;
    }
    const bool scriptGone = removeIfPresent(dir + QStringLiteral("/script.bin"));
    const bool eepromGone = removeIfPresent(dir + QStringLiteral("/eeprom.txt"));
    if (!scriptGone || !eepromGone) {
        qWarning() << "ConfigMigration: could not remove the script from" << dir;
    }
}

// The lookup that the other methods go through. It may read the disk, and it may delete an expired
// snapshot, so even a plain question about a name can change what is stored. A miss is not
// remembered, and the next call tries the folder again.
std::shared_ptr<ConfigMigration::Snapshot> ConfigMigration::snapshot(const QString &name)
{
    std::shared_ptr<Snapshot> s = cache.value(name);
    if (!s) {
        s = load(name);
        if (!s) {
            return nullptr;
        }
        cache.insert(name, s);
    }

    const QDateTime now = clock();
    // If either time is invalid the age counts as 0, and a clock set back gives a negative age; in
    // both cases the snapshot is kept.
    const qint64 age = (s->taken.isValid() && now.isValid()) ? s->taken.secsTo(now) : 0;
    // An age of exactly 2592000 seconds still passes; one second more removes the snapshot from
    // memory and disk.
    if (age > kExpirySeconds) {
        discard(name);
        return nullptr;
    }
    return s;
}

bool ConfigMigration::storedScript(const QString &name, QByteArray &script, QMap<int, qint32> &eeprom, bool &hasEeprom)
{
    std::shared_ptr<Snapshot> s = snapshot(name);
    // An empty script counts as none. On false the output arguments keep what the caller had in
    // them.
    if (!s || s->script.isEmpty()) {
        return false;
    }
    script = s->script;
    eeprom = s->eeprom;
    hasEeprom = s->hasEeprom;
    return true;
}

// False stands both for a motor and app snapshot and for no snapshot, so ask hasSnapshot when the
// difference matters.
bool ConfigMigration::isCustomSnapshot(const QString &name)
{
    std::shared_ptr<Snapshot> s = snapshot(name);
    return s && s->isCustom;
}

bool ConfigMigration::fromRunning(const QString &name)
{
    std::shared_ptr<Snapshot> s = snapshot(name);
    return s && s->fromRunning;
}

bool ConfigMigration::hasSnapshot(const QString &name)
{
    if (name.isEmpty()) {
        return false;
    }
    return snapshot(name) != nullptr;
}

QDateTime ConfigMigration::takenAt(const QString &name)
{
    std::shared_ptr<Snapshot> s = snapshot(name);
    return s ? s->taken : QDateTime();
}

void ConfigMigration::discard(const QString &name)
{
    // Memory is cleared before the folder is looked at, so the snapshot is forgotten even when
    // there is no folder or it cannot be removed.
    cache.remove(name);
    if (rootDir.isEmpty() || name.isEmpty()) {
        return;
    }
    const QString dir = snapshotDir(name);
    // QDir takes an empty path as the current directory, so the recursive removal below must not
    // be reached with one.
    if (dir.isEmpty()) {
        return;
    }
    // A link in place of the folder is removed itself; what it points to is
    // not ours to delete.
    if (QFileInfo(dir).isSymLink()) {
        QFile::remove(dir);
        return;
    }
    QDir(dir).removeRecursively();
}

bool ConfigMigration::save(const QString &name, Snapshot &snapshot)
{
    // Working without a folder is a normal mode, so it returns false with no warning, unlike an
    // unsafe name.
    if (rootDir.isEmpty()) {
        return false;
    }
    const QString dir = snapshotDir(name);
    if (dir.isEmpty()) {
        warnUnsafeName(name);
        return false;
    }

    bool ok = QDir().mkpath(dir);

    // "/taken" goes first and comes back last: a save cut short leaves a
    // folder that load ignores. A file that cannot be removed would mix into
    // the new snapshot, so that fails the save too.
    for (const char *file : {"/taken", "/script.bin", "/eeprom.txt", "/running"}) {
        // The chain stops at the first failure: if "/taken" cannot be removed, the files after it
        // are left alone and the old snapshot stays whole.
        ok = ok && removeIfPresent(dir + QLatin1String(file));
    }
    if (snapshot.isCustom) {
        for (const char *file : kMcAppFiles) {
            ok = ok && removeIfPresent(dir + QLatin1String(file));
        }
    } else {
        for (const char *file : kCustomFiles) {
            ok = ok && removeIfPresent(dir + QLatin1String(file));
        }
    }

    // A marker file: load asks whether it exists and does not read its content.
    if (ok && snapshot.fromRunning) {
        ok = FileUtil::writeFileAtomic(dir + QStringLiteral("/running"), QByteArrayLiteral("1"));
    }

    if (snapshot.isCustom) {
        KByteArray custom;
        snapshot.customConf.serialize(custom);
        // Both forms are needed, since load reads the XML first and then the serialised bytes, and
        // refuses the snapshot if either step fails.
        ok = ok && snapshot.customConf.saveParamsXml(dir + QStringLiteral("/custom.xml"));
        ok = ok && FileUtil::writeFileAtomic(dir + QStringLiteral("/custom.bin"), custom);
        ok = ok && FileUtil::writeFileAtomic(dir + QStringLiteral("/label"), snapshot.label.toUtf8());
    } else {
        KByteArray mc;
        KByteArray app;
        snapshot.mcConf.serialize(mc);
        snapshot.appConf.serialize(app);
        ok = ok && snapshot.mcConf.saveParamsXml(dir + QStringLiteral("/mcconf.xml"));
        ok = ok && snapshot.appConf.saveParamsXml(dir + QStringLiteral("/appconf.xml"));
        ok = ok && FileUtil::writeFileAtomic(dir + QStringLiteral("/mcconf.bin"), mc);
        ok = ok && FileUtil::writeFileAtomic(dir + QStringLiteral("/appconf.bin"), app);
    }

    const QByteArray taken = snapshot.taken.toUTC().toString(QLatin1String(kTakenFormat)).toUtf8();
    // Reached with ok still true only when the files before it were written, which makes this file
    // the sign of a complete snapshot.
    ok = ok && FileUtil::writeFileAtomic(dir + QStringLiteral("/taken"), taken);

    if (!ok) {
        qWarning() << "ConfigMigration: could not save the snapshot to" << dir
                   << "-- it is offered only while the Tool keeps running";
    }
    return ok;
}

std::shared_ptr<ConfigMigration::Snapshot> ConfigMigration::load(const QString &name)
{
    if (rootDir.isEmpty() || name.isEmpty()) {
        return nullptr;
    }
    const QString dir = snapshotDir(name);
    if (dir.isEmpty()) {
        return nullptr;
    }
    QFile takenFile(dir + QStringLiteral("/taken"));
    // No "/taken" means no snapshot or a save that was cut short. Neither is worth a warning, and
    // the folder stays where it is for the next save to fill.
    if (!takenFile.open(QIODevice::ReadOnly)) {
        return nullptr;
    }

    auto s = std::make_shared<Snapshot>();
    s->taken = QDateTime::fromString(QString::fromUtf8(takenFile.readAll()).trimmed(), Qt::ISODate);
    takenFile.close();
    if (s->taken.isValid()) {
        s->taken = s->taken.toUTC();
    }
    s->fromRunning = QFileInfo::exists(dir + QStringLiteral("/running"));

    bool readable = false;
    // The presence of this file alone decides the kind, which is why save removes the files of the
    // other kind.
    if (QFileInfo::exists(dir + QStringLiteral("/custom.xml"))) {
        s->isCustom = true;
        s->label = QString::fromUtf8(readWhole(dir + QStringLiteral("/label")));
        KByteArray custom(readWhole(dir + QStringLiteral("/custom.bin")));
        // The order matters: the definitions are loaded before the bytes are read into them. An
        // invalid time fails the snapshot as well, since its age could not be judged.
        readable = s->taken.isValid() && s->customConf.loadParamsXml(dir + QStringLiteral("/custom.xml"))
            && s->customConf.deSerialize(custom);
    } else {
        KByteArray mc(readWhole(dir + QStringLiteral("/mcconf.bin")));
        KByteArray app(readWhole(dir + QStringLiteral("/appconf.bin")));
        readable = s->taken.isValid() && s->mcConf.loadParamsXml(dir + QStringLiteral("/mcconf.xml"))
            && s->appConf.loadParamsXml(dir + QStringLiteral("/appconf.xml")) && s->mcConf.deSerialize(mc)
            && s->appConf.deSerialize(app);
        if (readable) {
            // A missing script file reads as empty, which storedScript treats as no script, so it
            // does not make the snapshot unreadable.
            s->script = readWhole(dir + QStringLiteral("/script.bin"));
            const QString eepromFile = dir + QStringLiteral("/eeprom.txt");
            // Existence decides, not content: an empty file means that settings were stored and
            // there were none.
            if (QFileInfo::exists(eepromFile)) {
                s->hasEeprom = true;
                parseEeprom(readWhole(eepromFile), s->eeprom);
            }
        }
    }

    if (!readable) {
        qWarning() << "ConfigMigration: ignoring an unreadable snapshot in" << dir;
        // Moving the folder away keeps its files for inspection, frees the name for a new snapshot
        // and stops the same warning from coming back at the next lookup.
        setAside(dir);
        return nullptr;
    }
    return s;
}

// Folder paths are built here and nowhere else, so the name check cannot be passed by. An empty
// result means there is no folder to touch, and callers must test for it before adding a file
// name.
QString ConfigMigration::snapshotDir(const QString &name) const
{
    if (rootDir.isEmpty() || !isSafeName(name)) {
        return QString();
    }
    return rootDir + QLatin1Char('/') + name;
}

bool ConfigMigration::isSafeName(const QString &name)
{
    // Owners pass hexadecimal UUID text. Letters, digits, '_' and '-' cannot
    // climb out of the root folder or form an absolute path, and leaving out
    // '.' keeps the names of set-aside folders apart from every snapshot name.
    if (name.isEmpty() || name.size() > 128) {
        return false;
    }
    // The ranges are spelled out because QChar's own letter test would also admit letters outside
    // ASCII.
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('-');
    });
}

void ConfigMigration::setAside(const QString &dir)
{
    // Tries "<dir>.unreadable", then "<dir>.unreadable-2" and so on up to -100, so folders set
    // aside earlier are not overwritten.
    for (int i = 1; i <= 100; i++) {
        const QString target = dir + QStringLiteral(".unreadable") + (i > 1 ? QStringLiteral("-%1").arg(i) : QString());
        const QFileInfo info(target);
        if (info.exists() || info.isSymLink()) {
            continue;
        }
        if (QDir().rename(dir, target)) {
            qWarning() << "ConfigMigration: the unreadable snapshot was moved to" << target;
            return;
        }
        // A free name that cannot be used points to a trouble other numbers would share, so the
        // search ends with the warning below.
        break;
    }
    qWarning() << "ConfigMigration: could not move the unreadable snapshot in" << dir << "aside";
}

void ConfigMigration::parseEeprom(const QByteArray &text, QMap<int, qint32> &eeprom)
{
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        // A line must split at single spaces into exactly two parts: "7 12" stores 12 in slot 7,
        // while the empty piece after a final line break is passed over. A slot named twice keeps
        // its last value.
        if (parts.size() != 2) {
            continue;
        }
        bool ok = false;
        int slot = parts.at(0).toInt(&ok, 10);
        if (!ok) {
            slot = 0;
        }
        qint32 value = parts.at(1).toInt(&ok, 10);
        if (!ok) {
            value = 0;
        }
        eeprom.insert(slot, value);
    }
}

QList<ConfigMigration::DiffRow> ConfigMigration::diffConfigs(const QString &name, ConfigParams *mcConf,
                                                             ConfigParams *appConf)
{
    std::shared_ptr<Snapshot> s = snapshot(name);
    // A snapshot of the other kind gives the same empty list as one without differences, so the
    // list alone does not prove that the settings match.
    if (!s || s->isCustom) {
        return {};
    }
    QList<DiffRow> rows = diffParams(tr("Motor"), &s->mcConf, mcConf);
    rows += diffParams(tr("App"), &s->appConf, appConf);
    return rows;
}

QList<ConfigMigration::DiffRow> ConfigMigration::diffCustom(const QString &name, ConfigParams *customConf)
{
    std::shared_ptr<Snapshot> s = snapshot(name);
    if (!s || !s->isCustom) {
        return {};
    }
    return diffParams(s->label.isEmpty() ? tr("Board") : s->label, &s->customConf, customConf);
}

// Changes the given objects and returns how many of their parameters took a saved value; 0 also
// covers a missing snapshot or one of the other kind.
int ConfigMigration::applyConfigs(const QString &name, ConfigParams *mcConf, ConfigParams *appConf)
{
    std::shared_ptr<Snapshot> s = snapshot(name);
    if (!s || s->isCustom) {
        return 0;
    }
    return applyParams(&s->mcConf, mcConf) + applyParams(&s->appConf, appConf);
}

int ConfigMigration::applyCustom(const QString &name, ConfigParams *customConf)
{
    std::shared_ptr<Snapshot> s = snapshot(name);
    if (!s || !s->isCustom) {
        return 0;
    }
    return applyParams(&s->customConf, customConf);
}

// Carries values of parameters that the current configuration no longer serialises over to their
// new names. The result is keyed by new name, oldNames receives the names that were matched, and
// neither configuration is changed.
QMap<QString, ConfigParam> ConfigMigration::translatedParams(ConfigParams *snapshotConf, ConfigParams *currentConf,
                                                             QStringList *oldNames)
{
    QMap<QString, ConfigParam> translated;
    if (!snapshotConf || !currentConf) {
        return translated;
    }
    const QStringList snapshotOrder = snapshotConf->getSerializeOrder();
    const QSet<QString> inSnapshot(snapshotOrder.cbegin(), snapshotOrder.cend());
    const QStringList currentOrder = currentConf->getSerializeOrder();
    const QSet<QString> inCurrent(currentOrder.cbegin(), currentOrder.cend());

    for (const QString &name : snapshotOrder) {
        if (!snapshotConf->hasParam(name) || inCurrent.contains(name)) {
            continue;
        }
        const ConfigParam old = snapshotConf->getParamCopy(name);
        double value = 0.0;
        // The renaming works on a double, so only types with a number behind them can take part. A
        // string parameter under an old name is left to show up as dropped.
        switch (old.type) {
        case ConfigParam::TypeDouble:
            value = old.valDouble;
            break;
        case ConfigParam::TypeInt:
        case ConfigParam::TypeEnum:
        case ConfigParam::TypeBool:
        case ConfigParam::TypeBitfield:
            value = old.valInt;
            break;
        default:
            continue;
        }

        QString newName;
        double newValue = 0.0;
        // If the snapshot holds the new name itself, that saved value wins over a translated one.
        // The new name must also be serialised and defined in the current configuration, or there
        // would be nothing to write to.
        if (!currentConf->getRenamedParam(name, value, newName, newValue) || inSnapshot.contains(newName)
            || !inCurrent.contains(newName) || !currentConf->hasParam(newName)) {
            continue;
        }

        // Starts from the current definition, so type, unit and names are today's and just the
        // value comes from the snapshot.
        ConfigParam p = currentConf->getParamCopy(newName);
        if (p.type == ConfigParam::TypeDouble) {
            p.valDouble = newValue;
        } else {
            p.valInt = truncToInt(newValue);
        }
        // If two old names lead to the same new one, the later in the snapshot's order wins.
        translated.insert(newName, p);
        if (oldNames) {
            oldNames->append(name);
        }
    }
    return translated;
}

// Works in two passes. The snapshot's order yields changed, retyped and dropped rows; the current
// order then yields added rows and the renamed parameters whose value differs. A null
// configuration on either side gives no rows.
QList<ConfigMigration::DiffRow> ConfigMigration::diffParams(const QString &config, ConfigParams *snapshotConf,
                                                            ConfigParams *currentConf)
{
    QList<DiffRow> rows;
    if (!snapshotConf || !currentConf) {
        return rows;
    }

    QStringList oldNames;
    const QMap<QString, ConfigParam> translated = translatedParams(snapshotConf, currentConf, &oldNames);
    const QSet<QString> renamed(oldNames.cbegin(), oldNames.cend());
    const QStringList snapshotOrder = snapshotConf->getSerializeOrder();
    const QSet<QString> inSnapshot(snapshotOrder.cbegin(), snapshotOrder.cend());
    const QStringList currentOrder = currentConf->getSerializeOrder();
    const QSet<QString> inCurrent(currentOrder.cbegin(), currentOrder.cend());

    for (const QString &name : snapshotOrder) {
        // Renamed parameters are left to the second pass, which knows them by their new name; here
        // they would be listed as dropped.
        if (!snapshotConf->hasParam(name) || renamed.contains(name)) {
            continue;
        }
        const ConfigParam before = snapshotConf->getParamCopy(name);
        if (inCurrent.contains(name) && currentConf->hasParam(name)) {
            const ConfigParam now = currentConf->getParamCopy(name);
            // Values are comparable only within one type, so a change of type is reported even
            // where both texts read the same.
            if (before.type == now.type && before.sameValue(now)) {
                continue;
            }
            rows.append({config, name, now.longName, paramValueText(before), paramValueText(now),
                         before.type == now.type ? Changed : Retyped});
        } else {
            rows.append({config, name, before.longName, paramValueText(before), QString(), Dropped});
        }
    }

    for (const QString &name : currentOrder) {
        if (inSnapshot.contains(name) || !currentConf->hasParam(name)) {
            continue;
        }
        const ConfigParam now = currentConf->getParamCopy(name);
        auto it = translated.constFind(name);
        if (it != translated.constEnd()) {
            // A rename that kept its value is no difference for the user and gets no row.
            if (!it->sameValue(now)) {
                rows.append({config, name, now.longName, paramValueText(*it), paramValueText(now), Changed});
            }
        } else {
            rows.append({config, name, now.longName, QString(), paramValueText(now), Added});
        }
    }
    return rows;
}

int ConfigMigration::applyParams(ConfigParams *snapshotConf, ConfigParams *currentConf)
{
    if (!snapshotConf || !currentConf) {
        return 0;
    }
    int count = 0;
    const QStringList currentOrder = currentConf->getSerializeOrder();
    const QSet<QString> inCurrent(currentOrder.cbegin(), currentOrder.cend());

    for (const QString &name : snapshotConf->getSerializeOrder()) {
        if (!inCurrent.contains(name) || !snapshotConf->hasParam(name) || !currentConf->hasParam(name)) {
            continue;
        }
        const ConfigParam saved = snapshotConf->getParamCopy(name);
        const ConfigParam now = currentConf->getParamCopy(name);
        // A parameter whose type changed is left alone, because its saved value may mean something
        // else now; diffParams lists it as retyped.
        if (saved.type == now.type && !saved.sameValue(now)) {
            currentConf->updateParamFromOther(name, saved, nullptr);
            count++;
        }
    }

    // Translated names are by construction absent from the snapshot's order, so this pass does not
    // touch what the loop above has set, and no parameter is counted for both.
    const QMap<QString, ConfigParam> translated = translatedParams(snapshotConf, currentConf, nullptr);
    for (auto it = translated.constBegin(); it != translated.constEnd(); ++it) {
        if (currentConf->hasParam(it.key()) && !it->sameValue(currentConf->getParamCopy(it.key()))) {
            currentConf->updateParamFromOther(it.key(), it.value(), nullptr);
            count++;
        }
    }
    return count;
}

QVariantMap ConfigMigration::rowToVariantMap(const DiffRow &row)
{
    QString kind;
    // Without a default branch a compiler can warn when a kind is added and not handled here; its
    // text would stay empty.
    switch (row.kind) {
    case Changed:
        kind = QStringLiteral("changed");
        break;
    case Added:
        kind = QStringLiteral("added");
        break;
    case Dropped:
        kind = QStringLiteral("dropped");
        break;
    case Retyped:
        kind = QStringLiteral("retyped");
        break;
    }
    return {
        {QStringLiteral("config"), row.config},     {QStringLiteral("name"), row.name},
        {QStringLiteral("longName"), row.longName}, {QStringLiteral("before"), row.before},
        {QStringLiteral("now"), row.now},           {QStringLiteral("kind"), kind},
    };
}

QString ConfigMigration::paramValueText(const ConfigParam &param)
{
    switch (param.type) {
    case ConfigParam::TypeDouble: {
        double v = param.toShown(param.valDouble);
        QString unit = param.suffix;
        // The percentage is applied after the conversion to the shown unit: with toShown leaving
        // 0.25 as it is, no suffix and one decimal, the text is "25.0 %".
        if (param.editAsPercentage) {
            v *= 100.0;
            unit += QStringLiteral(" %");
        }
        return QString::number(v, 'f', std::max(param.editorDecimalsDouble, 0)) + unit;
    }
    case ConfigParam::TypeString:
        return param.valString;
    case ConfigParam::TypeEnum:
        // An index beyond the names is shown as its number, so a value unknown to this definition
        // stays visible: with three names, 3 reads "3".
        if (param.valInt >= 0 && param.valInt < param.enumNames.size()) {
            return param.enumNames.at(param.valInt);
        }
        return QString::number(param.valInt);
    case ConfigParam::TypeBool:
        return param.valInt != 0 ? tr("on") : tr("off");
    case ConfigParam::TypeBitfield:
        // The cast shows the bits rather than a signed number: -1 reads 0xffffffff.
        return QStringLiteral("0x") + QString::number(quint32(param.valInt), 16);
    default:
        return QString::number(param.valInt) + param.suffix;
    }
}

QStringList ConfigMigration::changedParams(const QStringList &names, ConfigParams *before, ConfigParams *after)
{
    QStringList changed;
    for (const QString &name : names) {
        // The offset calibration is measured anew at every start; it is not a
        // setting that changed.
        if (name.startsWith(QLatin1String("foc_offsets_current"))
            || name.startsWith(QLatin1String("foc_offsets_voltage"))) {
            continue;
        }
        // A name counts as unchanged only when both sides can be compared. If a configuration is
        // null or lacks the parameter, the name is reported as changed.
        if (before && after && before->hasParam(name) && after->hasParam(name)) {
            const ConfigParam b = before->getParamCopy(name);
            const ConfigParam a = after->getParamCopy(name);
            if (b.type == a.type && b.sameValue(a)) {
                continue;
            }
        }
        changed.append(name);
    }
    return changed;
}
