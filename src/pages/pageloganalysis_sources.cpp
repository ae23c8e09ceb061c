#include "askuser.h"
#include "atomicfile.h"
#include "boardsession.h"
#include "cardname.h"
#include "commands.h"
#include "displaypercentage.h"
#include "mapwidget.h"
#include "pageloganalysis.h"
#include "themecolors.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTime>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

const char *const kLogSourcesLastDir = "pageloganalysis/lastdir";
const char *const kLogSourcesLocalKey = "path_local_log";
// Enough of a file's start to tell a realtime log by its first header field.
constexpr qint64 kLogSourcesHeaderPeek = 4096;
// What a log costs in memory for each byte of its text sets its cap: a
// realtime log's rows take about one and a half times its size, a log of the
// engine's format (a list per row, the derived columns, the selection) about
// eight times, so neither needs much more than 2.5 GB.
constexpr qint64 kLogMaxBytes = qint64(1) << 30;
constexpr qint64 kLogCsvMaxBytes = qint64(320) << 20;

QString logSourcesMb(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / 1024.0 / 1024.0, 0, 'f', 2);
}

QString logSourcesStripUp(QString folder)
{
    while (folder.startsWith(QLatin1String("/.."))) {
        folder.remove(0, 3);
    }
    return folder;
}

QStringList logSourcesCsvFiles(const QDir &dir)
{
    return dir.entryList({QStringLiteral("*.csv"), QStringLiteral("*.Csv"), QStringLiteral("*.CSV")}, QDir::Files,
                         QDir::Name);
}

FILE_LIST_ENTRY logSourcesEntry(const QTableWidgetItem *item)
{
    if (!item) {
        return {};
    }
    return item->data(Qt::UserRole).value<FILE_LIST_ENTRY>();
}

bool logSourcesHasEntry(const QTableWidgetItem *item)
{
    return item && item->data(Qt::UserRole).canConvert<FILE_LIST_ENTRY>()
        && item->data(Qt::UserRole).metaType() == QMetaType::fromType<FILE_LIST_ENTRY>();
}

} // namespace

void PageLogAnalysis::showMessage(const QString &title, const QString &text)
{
    if (mKelb) {
        mKelb->emitMessageDialog(title, text, false, false);
    } else {
        AskUser::current()->warning(this, title, text);
    }
}

QString PageLogAnalysis::localLogFolder() const
{
    // The preferences show this folder while the key is missing; saving and
    // listing use the same one.
    return QSettings().value(QLatin1String(kLogSourcesLocalKey), QStringLiteral("./log_local")).toString();
}

void PageLogAnalysis::loadLogData(const QString &title, const QByteArray &data)
{
    storeSelection();
    currentLog->setText(title);
    applyReferenceAndFilter();
    if (!showCsvResult(mLog.loadCsv(data))) {
        // Read straight into the page's rows; the connection's own realtime
        // log stays as it is.
        showRealtimeLog([&data](LogAnalysisData &log) { log.loadRtLogText(data); }, true);
    }
}

bool PageLogAnalysis::showCsvResult(int res)
{
    mStreamRowsInLog = -1;
    const auto ref = mLog.reference();
    mMap->setEnuReference(ref[0], ref[1], ref[2]);
    if (res == 1) {
        return false;
    }
    if (res == 2) {
        if (mKelb) {
            mKelb->emitStatusMessage(tr("Invalid log file"), false);
        }
        return true;
    }
    fillTables(true);
    return true;
}

bool PageLogAnalysis::loadLogFile(const QString &title, const QString &path, QString *error)
{
    auto fail = [this, error](const QString &text) {
        if (error) {
            *error = text;
        } else {
            showMessage(tr("Open Log"), text);
        }
        return false;
    };
    if (!QFileInfo(path).isFile()) {
        return fail(tr("Could not open %1: not a regular file").arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return fail(tr("Could not open %1: %2").arg(path, file.errorString()));
    }
    // Every row is held in memory, at several times the size of its text: a
    // larger file would take the window, and what is unsaved in it, down.
    // A header that has not told its kind by the longest line a log may have
    // is no realtime one.
    int kind = LogAnalysisData::isRealtimeLogStart(file.peek(kLogSourcesHeaderPeek));
    if (kind < 0) {
        kind = LogAnalysisData::isRealtimeLogStart(file.peek(LogAnalysisData::kMaxLineBytes));
    }
    const qint64 cap = kind == 1 ? kLogMaxBytes : kLogCsvMaxBytes;
    if (file.size() > cap) {
        return fail(tr("Could not open %1: it is %2, larger than the %3 a log opened here may be")
                        .arg(path, logSourcesMb(file.size()), logSourcesMb(cap)));
    }
    storeSelection();
    currentLog->setText(title);
    applyReferenceAndFilter();
    // Both kinds go in pieces straight into rows: the text and the rows are
    // never all held at once.
    if (kind != 1) {
        if (showCsvResult(mLog.loadCsv(&file))) {
            return true;
        }
        // A realtime log after all, told by a header longer than the peek.
        if (!file.seek(0)) {
            return fail(tr("Could not open %1: %2").arg(path, file.errorString()));
        }
    }
    showRealtimeLog(
        [&file, &path](LogAnalysisData &log) {
            if (!log.loadRtLog(&file)) {
                qWarning() << "Reading stopped early:" << path << file.errorString();
            }
        },
        true);
    return true;
}

bool PageLogAnalysis::openLogFile(const QString &path, const QStringList &series, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists()) {
        return fail(tr("Could not open %1: no such file").arg(path));
    }
    if (!info.isFile()) {
        return fail(tr("Could not open %1: not a regular file").arg(path));
    }
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            return fail(tr("Could not open %1: %2").arg(path, probe.errorString()));
        }
        if (probe.size() == 0) {
            return fail(tr("Could not open %1: the file is empty").arg(path));
        }
    }
    // The series are chosen as the log is shown: showing it with the earlier
    // choice first would build its track, map and plots twice.
    if (!series.isEmpty()) {
        mSeriesToShow = series;
    }
    const int fills = mTableFills;
    QString why;
    const bool opened = loadLogFile(tr("Local: ") + path, path, &why);
    mSeriesToShow.reset();
    if (!opened) {
        return fail(why);
    }
    // A log without rows leaves the page's log as it was.
    if (mTableFills == fills || mLog.rows.isEmpty()) {
        return fail(tr("Could not open %1: it holds no log rows").arg(path));
    }
    // Names are taken as they stand: a near miss plotting nothing, or the
    // wrong one of two similar fields, would look like a successful run.
    QStringList fieldNames;
    for (int r = 0; r < dataTable->rowCount(); ++r) {
        if (const QTableWidgetItem *item = dataTable->item(r, 0)) {
            fieldNames.append(item->text());
        }
    }
    for (const QString &name : series) {
        if (!fieldNames.contains(name)) {
            return fail(tr("No field named %1 in %2; fields: %3")
                            .arg(name, info.fileName(), fieldNames.join(QStringLiteral(", "))));
        }
    }
    return true;
}

void PageLogAnalysis::on_openCsvButton_clicked()
{
    if (!mKelb) {
        return;
    }
    QSettings set;
    QString folder = set.value(QLatin1String(kLogSourcesLastDir)).toString();
    bool refresh = false;
    if (!folder.isEmpty() && !QFileInfo::exists(folder)) {
        folder.clear();
        refresh = true;
    }
    const QString path = AskUser::current()->openFile(this, tr("Load CSV File"), folder, tr("CSV files (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    set.setValue(QLatin1String(kLogSourcesLastDir), QFileInfo(path).absolutePath());
    if (refresh) {
        refreshFolderList();
    }
    loadLogFile(tr("Local: ") + path, path);
}

void PageLogAnalysis::on_openCurrentButton_clicked()
{
    if (mKelb && mRtSamples) {
        openRealtimeLog(mRtSamples());
    }
}

void PageLogAnalysis::refreshFolderList()
{
    logTable->setRowCount(0);
    QSettings set;
    if (!set.contains(QLatin1String(kLogSourcesLastDir))) {
        return;
    }
    const QString folder = logSourcesStripUp(set.value(QLatin1String(kLogSourcesLastDir)).toString());
    set.setValue(QLatin1String(kLogSourcesLastDir), folder);
    pathLabel->setText(folder);
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        return;
    }
    const auto addRow = [this](const QString &name, const QString &path, const QString &size) {
        const int row = logTable->rowCount();
        logTable->insertRow(row);
        auto *item = new QTableWidgetItem(name);
        item->setData(Qt::UserRole, path);
        logTable->setItem(row, 0, item);
        logTable->setItem(row, 1, new QTableWidgetItem(size));
    };
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDot, QDir::Name)) {
        if (name == QLatin1String("..") && folder == QLatin1String("/")) {
            continue;
        }
        addRow(name, QFileInfo(dir.filePath(name)).absoluteFilePath(), tr("Folder"));
    }
    for (const QString &name : logSourcesCsvFiles(dir)) {
        const QFileInfo info(dir.filePath(name));
        addRow(name, info.absoluteFilePath(), logSourcesMb(info.size()));
    }
}

void PageLogAnalysis::on_logListUpButton_clicked()
{
    QSettings set;
    if (!set.contains(QLatin1String(kLogSourcesLastDir))) {
        return;
    }
    QDir dir(set.value(QLatin1String(kLogSourcesLastDir)).toString());
    dir.cdUp();
    set.setValue(QLatin1String(kLogSourcesLastDir), dir.absolutePath());
    refreshFolderList();
}

void PageLogAnalysis::on_logListOpenButton_clicked()
{
    const QList<QTableWidgetItem *> items = logTable->selectedItems();
    if (items.isEmpty()) {
        showMessage(tr("Open Log"), tr("No Log Selected"));
        return;
    }
    const QString path = items.first()->data(Qt::UserRole).toString();
    if (QFileInfo(path).isDir()) {
        QSettings().setValue(QLatin1String(kLogSourcesLastDir), path);
        refreshFolderList();
        return;
    }
    loadLogFile(tr("Local: ") + path, path);
}

void PageLogAnalysis::on_logListRefreshButton_clicked()
{
    refreshFolderList();
}

void PageLogAnalysis::on_logTable_cellDoubleClicked(int, int)
{
    on_logListOpenButton_clicked();
}

void PageLogAnalysis::refreshLocalList()
{
    logLocalTable->setRowCount(0);
    const QDir dir(logSourcesStripUp(localLogFolder()));
    if (!dir.exists()) {
        return;
    }
    for (const QString &name : logSourcesCsvFiles(dir)) {
        const QFileInfo info(dir.filePath(name));
        const int row = logLocalTable->rowCount();
        logLocalTable->insertRow(row);
        auto *item = new QTableWidgetItem(name);
        item->setData(Qt::UserRole, info.absoluteFilePath());
        logLocalTable->setItem(row, 0, item);
        logLocalTable->setItem(row, 1, new QTableWidgetItem(logSourcesMb(info.size())));
    }
}

void PageLogAnalysis::on_logLocalRefreshButton_clicked()
{
    refreshLocalList();
}

void PageLogAnalysis::on_logLocalOpenButton_clicked()
{
    const QList<QTableWidgetItem *> items = logLocalTable->selectedItems();
    if (items.isEmpty()) {
        showMessage(tr("Open Log"), tr("No Log Selected"));
        return;
    }
    const QString path = items.first()->data(Qt::UserRole).toString();
    loadLogFile(tr("Local: ") + path, path);
}

void PageLogAnalysis::on_logLocalTable_cellDoubleClicked(int, int)
{
    on_logLocalOpenButton_clicked();
}

void PageLogAnalysis::on_logLocalDeleteButton_clicked()
{
    const QList<QTableWidgetItem *> items = logLocalTable->selectedItems();
    if (items.isEmpty()) {
        showMessage(tr("Delete File(s)"), tr("No file(s) selected"));
        return;
    }
    const auto answer
        = AskUser::current()->question(this, AskUser::Icon::Warning, tr("Delete File(s)"),
                                       tr("This is going to delete the selected file(s) permanently. Are you sure?"),
                                       AskUser::Yes | AskUser::Cancel, AskUser::Cancel);
    if (answer != AskUser::Yes) {
        return;
    }
    for (const QTableWidgetItem *item : items) {
        const QString path = item->data(Qt::UserRole).toString();
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            QFile::remove(path);
        }
    }
    refreshLocalList();
}

bool PageLogAnalysis::boardReady(const QString &action)
{
    if (mKelb && mKelb->isPortConnected()) {
        return true;
    }
    showMessage(action, tr("Not connected"));
    mDeviceDir.clear();
    return false;
}

void PageLogAnalysis::setTransferButtonsEnabled(bool enabled)
{
    for (QPushButton *b :
         {kelbLogListOpenButton, kelbSaveAsButton, kelbLogListRefreshButton, kelbLogDeleteButton, kelbUpButton}) {
        b->setEnabled(enabled);
    }
}

void PageLogAnalysis::on_kelbLogListRefreshButton_clicked()
{
    if (!boardReady(tr("Refresh"))) {
        return;
    }
    kelbLogTable->setRowCount(0);
    kelbLogTab->setEnabled(false);
    const QVariantList list = mKelb->commands()->fileBlockList(mDeviceDir);
    kelbLogTab->setEnabled(true);
    for (const QVariant &v : list) {
        if (v.metaType() != QMetaType::fromType<FILE_LIST_ENTRY>()) {
            continue;
        }
        const FILE_LIST_ENTRY e = v.value<FILE_LIST_ENTRY>();
        if (!e.isDir && !e.name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
            continue;
        }
        // A name that is not plain could walk out of the card folder or the
        // folder chosen for a download; the card is not trusted with that.
        if (!CardName::isPlain(e.name)) {
            qWarning() << "Card entry with an unusable name left out:" << e.name.toUtf8().toPercentEncoding();
            continue;
        }
        const int row = kelbLogTable->rowCount();
        kelbLogTable->insertRow(row);
        auto *item = new QTableWidgetItem(e.name);
        item->setData(Qt::UserRole, QVariant::fromValue(e));
        item->setIcon(QIcon(ThemeColors::getIcon(e.isDir ? QStringLiteral("icons/Open Folder-96.png")
                                                         : QStringLiteral("icons/Line Chart-96.png"))));
        kelbLogTable->setItem(row, 0, item);
        kelbLogTable->setItem(row, 1,
                              new QTableWidgetItem(e.isDir ? tr("Dir, %1 files").arg(e.size) : logSourcesMb(e.size)));
    }
}

void PageLogAnalysis::on_kelbLogListOpenButton_clicked()
{
    if (!kelbLogListOpenButton->isEnabled()) {
        return;
    }
    if (!boardReady(tr("Open"))) {
        return;
    }
    const QList<QTableWidgetItem *> items = kelbLogTable->selectedItems();
    if (items.isEmpty()) {
        return;
    }
    const FILE_LIST_ENTRY e = logSourcesEntry(items.first());
    if (!CardName::isPlain(e.name)) {
        return;
    }
    if (e.isDir) {
        QString dir = mDeviceDir + QLatin1Char('/') + e.name;
        mDeviceDir = dir.replace(QLatin1String("//"), QLatin1String("/"));
        on_kelbLogListRefreshButton_clicked();
        return;
    }
    setTransferButtonsEnabled(false);
    const QByteArray data = mKelb->commands()->fileBlockRead(mDeviceDir + QLatin1Char('/') + e.name);
    setTransferButtonsEnabled(true);
    if (!data.isEmpty()) {
        loadLogData(tr("Device: ") + e.name, data);
    }
}

void PageLogAnalysis::on_kelbUpButton_clicked()
{
    if (!boardReady(tr("Up"))) {
        return;
    }
    const qsizetype slash = mDeviceDir.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return;
    }
    mDeviceDir = mDeviceDir.left(slash);
    on_kelbLogListRefreshButton_clicked();
}

void PageLogAnalysis::on_kelbLogCancelButton_clicked()
{
    if (mKelb) {
        mKelb->commands()->fileBlockCancel();
    }
}

void PageLogAnalysis::on_kelbLogTable_cellDoubleClicked(int, int)
{
    on_kelbLogListOpenButton_clicked();
}

QString PageLogAnalysis::transferText(qint64 progress, qint64 total, double bytesPerSec)
{
    const double rate = std::isfinite(bytesPerSec) ? std::max(bytesPerSec, 0.0) : 0.0;
    QString text = QStringLiteral("%1 KB/s").arg(rate / 1024.0, 0, 'f', 2);
    // A stalled or cancelled transfer has no rate to divide by; it shows no
    // remaining time rather than a made-up one.
    if (rate > 0.0 && total >= progress) {
        const double seconds = std::floor(double(total - progress) / rate);
        if (seconds < 86400.0) {
            text += QStringLiteral(", ") + QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("hh:mm:ss"));
        }
    }
    return text;
}

void PageLogAnalysis::transferProgress(qint64 prog, qint64 tot, double percentage, double bytesPerSec)
{
    kelbDisplay->setValue(percentage);
    kelbDisplay->setText(transferText(prog, tot, bytesPerSec));
}

// The local file is replaced only by a whole read: a cancelled or failed
// transfer leaves no new file, and an old one as it was.
bool PageLogAnalysis::readCardFileTo(const QString &boardPath, const QString &localPath)
{
    AtomicFile out(localPath);
    if (!out.open()) {
        return false;
    }
    const QByteArray data = mKelb->commands()->fileBlockRead(boardPath);
    if (data.isEmpty() || mKelb->commands()->fileBlockDidCancel()) {
        out.cancel();
        return true;
    }
    if (!out.write(data) || !out.commit()) {
        mKelb->emitStatusMessage(out.errorString(), false);
    }
    return true;
}

void PageLogAnalysis::on_kelbSaveAsButton_clicked()
{
    const QList<QTableWidgetItem *> items = kelbLogTable->selectedItems();
    if (items.isEmpty()) {
        showMessage(tr("Save File"), tr("No file selected"));
        return;
    }
    if (logSourcesEntry(items.first()).isDir) {
        showMessage(tr("Save File"), tr("Cannot save directory, only files. Multiple files can be selected too."));
        return;
    }
    if (!mKelb) {
        return;
    }
    if (items.size() == 2) {
        const FILE_LIST_ENTRY e = logSourcesEntry(items.first());
        const QString start = mLastSaveAsPath.isEmpty() ? QString() : CardName::localPath(mLastSaveAsPath, e.name);
        QString path = AskUser::current()->saveFile(this, tr("Save Log File"), start, tr("CSV files (*.csv)"));
        if (path.isEmpty()) {
            return;
        }
        if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
            path.append(QStringLiteral(".csv"));
        }
        const QFileInfo chosen(path);
        mLastSaveAsPath = chosen.exists() ? QFileInfo(chosen.canonicalFilePath()).absolutePath() : QString();
        if (!CardName::isPlain(e.name)) {
            return;
        }
        setTransferButtonsEnabled(false);
        const bool opened = readCardFileTo(mDeviceDir + QLatin1Char('/') + e.name, path);
        setTransferButtonsEnabled(true);
        if (!opened) {
            showMessage(tr("Save File"), tr("Cannot open destination"));
        }
        return;
    }

    const QString folder = AskUser::current()->folder(this, tr("Choose Destination"));
    if (folder.isEmpty()) {
        return;
    }
    mLastSaveAsPath = folder;
    setTransferButtonsEnabled(false);
    for (const QTableWidgetItem *item : items) {
        if (!logSourcesHasEntry(item)) {
            continue;
        }
        const FILE_LIST_ENTRY e = logSourcesEntry(item);
        const QString local = CardName::localPath(folder, e.name);
        if (e.isDir || local.isEmpty()) {
            continue;
        }
        if (!readCardFileTo(mDeviceDir + QLatin1Char('/') + e.name, local)) {
            continue;
        }
        if (mKelb->commands()->fileBlockDidCancel()) {
            break;
        }
    }
    setTransferButtonsEnabled(true);
}

void PageLogAnalysis::on_kelbLogDeleteButton_clicked()
{
    const QList<QTableWidgetItem *> items = kelbLogTable->selectedItems();
    if (items.isEmpty()) {
        showMessage(tr("Delete File"), tr("No file selected"));
        return;
    }
    QString title;
    QString text;
    if (items.size() == 2) {
        const FILE_LIST_ENTRY e = logSourcesEntry(items.first());
        if (e.isDir) {
            title = tr("Delete Directory");
            text = tr("This is going to delete %1 and its content permanently. Are you sure?").arg(e.name);
        } else {
            title = tr("Delete File");
            text = tr("This is going to delete %1 permanently. Are you sure?").arg(e.name);
        }
    } else {
        title = tr("Delete");
        text = tr("This is going to delete the selected files and directories. Are you sure?");
    }
    if (AskUser::current()->question(this, AskUser::Icon::Warning, title, text, AskUser::Yes | AskUser::Cancel,
                                     AskUser::Cancel)
        != AskUser::Yes) {
        return;
    }
    if (!mKelb) {
        return;
    }
    kelbLogTab->setEnabled(false);
    int removed = 0;
    for (const QTableWidgetItem *item : items) {
        if (!logSourcesHasEntry(item)) {
            continue;
        }
        const FILE_LIST_ENTRY e = logSourcesEntry(item);
        if (!CardName::isPlain(e.name)) {
            continue;
        }
        if (mKelb->commands()->fileBlockRemove(mDeviceDir + QLatin1Char('/') + e.name)) {
            mKelb->emitStatusMessage(tr("File deleted"), true);
            ++removed;
        }
    }
    kelbLogTab->setEnabled(true);
    if (removed > 0) {
        on_kelbLogListRefreshButton_clicked();
    }
}
