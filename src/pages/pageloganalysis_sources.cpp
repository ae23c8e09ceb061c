/*
 * Brings logs into the page from local folders and from the board's card, and manages the files
 * there. The file tables keep the path or card entry in the name cell, and the open, save and
 * delete slots work from that. Local files go through loadLogFile and card files through
 * loadLogData; both try the engine's format first, unless the reader already knows better, and
 * then the realtime one. The size of what was read is kept in mLogBytes, from which seriesThatFit
 * works out how many series the plot may hold. Card work needs a connected board, and its buttons
 * or tab are disabled while it runs.
 */
#include "askuser.h"
#include "atomicfile.h"
#include "boardsession.h"
#include "cardname.h"
#include "commands.h"
#include "deferredplot.h"
#include "displaypercentage.h"
#include "locpoint.h"
#include "logfilereader.h"
#include "mapwidget.h"
#include "pageloganalysis.h"
#include "sizetext.h"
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
#include <utility>

namespace {

const char *const kLogSourcesLastDir = "pageloganalysis/lastdir";
const char *const kLogSourcesLocalKey = "path_local_log";
// A map point's time label ("36000.5"), its text as the allocator holds it.
constexpr qint64 kLogSourcesLabelBytes = 64;
// Series whose points a log is opened with room for; each further series is
// counted as it is plotted (seriesThatFit).
constexpr qint64 kLogSourcesSeriesCounted = 2;
// What the page keeps for a log beside its rows: the plot's time of each row
// and the points of the series counted at opening, and for each track point
// the map's point with its time label, the copy of it the map keeps while it
// is in view, and the track point it is made from while the map takes the
// track over.
constexpr qint64 kLogSourcesShownPoint = 2 * qint64(sizeof(LocPoint)) + kLogSourcesLabelBytes;
// The first figure is the cost of a row, the second that of a track point. With 8-byte times and
// 16-byte graph points a row costs 8 + 2 * 16 = 40 bytes.
constexpr LogFileReader::ViewCost kLogSourcesViewCost
    = {qint64(sizeof(double)) + kLogSourcesSeriesCounted * qint64(sizeof(QCPGraphData)),
       qint64(sizeof(TrackPoint)) + kLogSourcesShownPoint};

QString logSourcesMb(qint64 bytes)
{
    return SizeText::mib(bytes);
}

// Takes leading "/.." steps off a path, which lead nowhere above the root: "/../../logs" becomes
// "/../logs" and then "/logs". A bare "/.." ends up empty.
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

// Gives a default entry for a missing item or one that holds no card entry; logSourcesHasEntry
// tells the two cases apart.
FILE_LIST_ENTRY logSourcesEntry(const QTableWidgetItem *item)
{
    if (!item) {
        return {};
    }
    return item->data(Qt::UserRole).value<FILE_LIST_ENTRY>();
}

// A selected row yields its name cell and its size cell, and only the name cell holds an entry.
// Loops over the selection use this to handle each file once.
bool logSourcesHasEntry(const QTableWidgetItem *item)
{
    return item && item->data(Qt::UserRole).canConvert<FILE_LIST_ENTRY>()
        && item->data(Qt::UserRole).metaType() == QMetaType::fromType<FILE_LIST_ENTRY>();
}

} // namespace

// With a board session the message goes out through it; without one the page asks for a dialog of
// its own.
void PageLogAnalysis::showMessage(const QString &title, const QString &text)
{
    if (mKelb) {
        mKelb->emitMessageDialog(title, text, false, false);
    } else {
        AskUser::current()->warning(this, title, text);
    }
}

// Takes what the log and its map points already hold from the limit for a file of this size, and
// divides the rest by the cost of a series. With a million points a series takes 16 MB, so 100 MB
// to spare gives room for 6.
qsizetype PageLogAnalysis::seriesThatFit(qsizetype points) const
{
    if (mLogBytes < 0 || points <= 0) {
        return -1;
    }
    // Everything but the series, so that what the series are given is what
    // is left under the figure the page names; those counted at opening
    // have their room.
    const LogHoldLimit limit = LogFileReader::holdLimit(mLogBytes, kLogSourcesViewCost);
    // The first row's width stands for all rows.
    const qsizetype width = mLog.rows.isEmpty() ? 0 : mLog.rows.first().size();
    // A span of the log is a list of its own, of the span's rows.
    const qint64 selection = mLog.selectedRows.isSharedWith(mLog.rows)
        ? 0
        : qint64(mLog.selectedRows.size()) * qint64(sizeof(QList<double>));
    const qint64 held = qint64(mLog.rows.size()) * (LogHoldLimit::rowBytes(width) + qint64(sizeof(double))) + selection
        + qint64(mMap->infoTrace(0).size()) * kLogSourcesShownPoint;
    // A log already over the limit has nothing to spare, not a negative amount.
    const qint64 spare = std::max<qint64>(0, limit.maxBytes - held);
    // Never less than the series counted at opening, whose room is part of the limit already.
    return std::max(qsizetype(kLogSourcesSeriesCounted),
                    qsizetype(spare / (qint64(points) * qint64(sizeof(QCPGraphData)))));
}

// Told only when the number left out grows: going from 0 to 2 gives a message, staying at 2 or
// falling to 1 gives none, and going from 1 back to 2 gives one again.
void PageLogAnalysis::noteSeriesLeftOut(qsizetype plotted, qsizetype chosen, qsizetype points)
{
    const qsizetype leftOut = chosen - plotted;
    const bool more = leftOut > mSeriesLeftOut;
    mSeriesLeftOut = leftOut;
    if (!more) {
        return;
    }
    const QString text
        = tr("Plotted %1 of the %2 chosen series: each takes %3 of memory for this log, and more would take more "
             "than %4, the most a log of %5 may take here. Remove a series to plot another.")
              .arg(plotted)
              .arg(chosen)
              .arg(LogFileReader::mib(qint64(points) * qint64(sizeof(QCPGraphData))),
                   LogFileReader::mib(LogFileReader::holdLimit(mLogBytes, kLogSourcesViewCost).maxBytes),
                   LogFileReader::mib(mLogBytes));
    // While openLogFile shows a log with named series, the text is kept for it to hand on, and no
    // dialog opens.
    if (mSeriesToShow) {
        mSeriesNote = text;
    } else {
        showMessage(tr("Plot"), text);
    }
}

QString PageLogAnalysis::localLogFolder() const
{
    // The preferences show this folder while the key is missing; saving and
    // listing use the same one.
    return QSettings().value(QLatin1String(kLogSourcesLocalKey), QStringLiteral("./log_local")).toString();
}

// Loads a log held in memory, such as a file read from the card. The text is first read as a log
// of the engine's format, and if it is not one, as a realtime log. What happens when it is too
// large depends on which of the two reads finds out.
void PageLogAnalysis::loadLogData(const QString &title, const QByteArray &data)
{
    // The choice of series has to be saved while the tables still show the earlier log.
    storeSelection();
    const QString shown = currentLog->text();
    currentLog->setText(title);
    applyReferenceAndFilter();
    // The new size must be in place before the log is shown, because seriesThatFit reads it while
    // the series are plotted. The old one is kept in case the earlier log stays.
    const qint64 shownBytes = std::exchange(mLogBytes, data.size());
    const LogHoldLimit limit = LogFileReader::holdLimit(data.size(), kLogSourcesViewCost);
    const int res = mLog.loadCsv(data, limit);
    if (res == LogAnalysisData::kOverLimit) {
        // This read went into the page's own log, so there is no earlier log to go back to and the
        // page is emptied.
        showNoLog();
        showMessage(tr("Open Log"), LogFileReader::overLimitText(title, data.size()));
        return;
    }
    if (!showCsvResult(res)) {
        // Read straight into the page's rows; the connection's own realtime
        // log stays as it is.
        bool over = false;
        showRealtimeLog(
            [&data, &limit, &over](LogAnalysisData &log) {
                log.loadRtLogText(data, limit);
                // Set by the read and looked at through the pointer passed below, so that a
                // refused log is not shown.
                over = log.overLimit;
            },
            true, &over, title);
        if (over) {
            // A refused realtime log leaves the earlier one on the page, so its title and size are
            // put back.
            currentLog->setText(shown);
            mLogBytes = shownBytes;
            showMessage(tr("Open Log"), LogFileReader::overLimitText(title, data.size()));
        }
    }
}

bool PageLogAnalysis::showCsvResult(int res)
{
    // The log no longer holds the live stream's rows.
    mStreamRowsInLog = -1;
    const auto ref = mLog.reference();
    // Reading may have given the log another reference; the map has to take it over before the
    // track is drawn.
    mMap->setEnuReference(ref[0], ref[1], ref[2]);
    // Result 1 means that the text is a realtime log, which the caller reads in its own way.
    if (res == 1) {
        return false;
    }
    if (res == 2) {
        if (mKelb) {
            mKelb->emitStatusMessage(tr("Invalid log file"), false);
        }
        // True although nothing is shown: the text has been dealt with, and the caller must not
        // try it as a realtime log too.
        return true;
    }
    fillTables(true);
    return true;
}

bool PageLogAnalysis::loadLogFile(const QString &title, const QString &path, QString *error)
{
    // Puts the reason where the caller wants it and returns false, so that each failure below can
    // end with one return.
    auto fail = [this, error](const QString &text) {
        if (error) {
            *error = text;
        } else {
            showMessage(tr("Open Log"), text);
        }
        return false;
    };
    // The touch screen's checks and reader: regular files only, within the
    // cap of their kind, read in pieces into rows of bounded cost.
    LogFileReader reader(path);
    if (!reader.open()) {
        return fail(reader.error());
    }
    storeSelection();
    const QString shown = currentLog->text();
    currentLog->setText(title);
    applyReferenceAndFilter();
    const qint64 shownBytes = std::exchange(mLogBytes, reader.size());
    // A file that the reader knows as a realtime log skips this read. One that turns out to be
    // realtime only here, with result 1, goes on to the read below.
    if (!reader.isRealtime()) {
        const int res = reader.readCsv(mLog, kLogSourcesViewCost);
        if (res < 0) {
            // The rows went into the page's own log, so the earlier one is gone and the page is
            // emptied.
            showNoLog();
            return fail(reader.error());
        }
        if (showCsvResult(res)) {
            return true;
        }
    }
    bool over = false;
    showRealtimeLog(
        [&reader, &over](LogAnalysisData &log) {
            // Rows read before a read error are shown, as far as they go.
            if (reader.readRealtime(log, kLogSourcesViewCost) < 0) {
                // Only a log over the limit is refused; after other read errors the reason is
                // logged and the rows read so far are kept.
                over = reader.failure() == LogFileReader::Failure::OverLimit;
                if (!over) {
                    qWarning().noquote() << reader.error();
                }
            }
        },
        true, &over, title);
    if (over) {
        // The log shown stays, and with it its title.
        currentLog->setText(shown);
        mLogBytes = shownBytes;
        return fail(reader.error());
    }
    // Also true when the file held no rows; openLogFile checks for that itself.
    return true;
}

// Checks the path, loads the file with the named series in place of the stored choice, and then
// checks that something was shown and that each name is a field. A false result after loading does
// not undo it: with an unknown series name the new log stays on the page.
bool PageLogAnalysis::openLogFile(const QString &path, const QStringList &series, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    const QFileInfo info(path);
    // These checks come first so that each of the cases gets its own reason.
    if (!info.exists()) {
        return fail(tr("Could not open %1: no such file").arg(path));
    }
    if (!info.isFile()) {
        return fail(tr("Could not open %1: not a regular file").arg(path));
    }
    // Not opened to be looked at: the name may be a FIFO by then, which only
    // the reader opens without waiting.
    if (info.size() == 0) {
        return fail(tr("Could not open %1: the file is empty").arg(path));
    }
    // The series are chosen as the log is shown: showing it with the earlier
    // choice first would build its track, map and plots twice.
    if (!series.isEmpty()) {
        // Set only when series are named, so that an empty list leaves the stored choice in force.
        mSeriesToShow = series;
    }
    // Compared after the load: an unchanged count means that the tables were not filled, so no new
    // log was shown.
    const int fills = mTableFills;
    QString why;
    mSeriesNote.clear();
    const bool opened = loadLogFile(tr("Local: ") + path, path, &why);
    // Cleared before any return below, or the next log opened by hand would get these series too.
    mSeriesToShow.reset();
    if (!opened) {
        return fail(why);
    }
    // Opened, with fewer series than named: said, and the log stays shown.
    if (!mSeriesNote.isEmpty()) {
        qWarning().noquote() << mSeriesNote;
        if (error) {
            *error = std::exchange(mSeriesNote, QString());
        }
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
    // The remembered folder is gone, so the dialog starts without one, and the folder list is read
    // again once a new folder is stored.
    if (!folder.isEmpty() && !QFileInfo::exists(folder)) {
        folder.clear();
        refresh = true;
    }
    const QString path = AskUser::current()->openFile(this, tr("Load CSV File"), folder, tr("CSV files (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    // Stored before the refresh, which reads the folder from this setting.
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

// Lists the remembered folder: subfolders first, then its CSV files. The table is emptied at the
// start, so every early return leaves an empty list and not that of another folder.
void PageLogAnalysis::refreshFolderList()
{
    logTable->setRowCount(0);
    QSettings set;
    if (!set.contains(QLatin1String(kLogSourcesLastDir))) {
        return;
    }
    const QString folder = logSourcesStripUp(set.value(QLatin1String(kLogSourcesLastDir)).toString());
    // The shortened path is written back, so that the other slots start from the same folder.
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
        // The full path is kept in the name cell for the open slot; the size cell holds none.
        item->setData(Qt::UserRole, path);
        logTable->setItem(row, 0, item);
        logTable->setItem(row, 1, new QTableWidgetItem(size));
    };
    // Leaving out just "." keeps "..", which gives the list a row that leads up. In the root that
    // row is skipped.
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
    // When there is no folder above, the directory stays as it is and the same folder is listed
    // again.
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
    // One button serves both kinds of row: a folder becomes the remembered one and is listed,
    // anything else is opened as a log.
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

// Unlike the folder list this one shows no subfolders, and its folder comes from the preferences,
// so there is no moving around in it.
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
    // Cancel is the default answer, so a stray Enter deletes nothing.
    const auto answer
        = AskUser::current()->question(this, AskUser::Icon::Warning, tr("Delete File(s)"),
                                       tr("This is going to delete the selected file(s) permanently. Are you sure?"),
                                       AskUser::Yes | AskUser::Cancel, AskUser::Cancel);
    if (answer != AskUser::Yes) {
        return;
    }
    for (const QTableWidgetItem *item : items) {
        const QString path = item->data(Qt::UserRole).toString();
        // The selection includes size cells, whose path is empty; they are skipped, and so is
        // anything that is no longer a file.
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            QFile::remove(path);
        }
    }
    // Read from the disk again, so a file that could not be removed shows up once more.
    refreshLocalList();
}

bool PageLogAnalysis::boardReady(const QString &action)
{
    if (mKelb && mKelb->isPortConnected()) {
        return true;
    }
    showMessage(action, tr("Not connected"));
    // Without a connection the card folder is forgotten, so the next listing starts from the top
    // of the card.
    mDeviceDir.clear();
    return false;
}

// The cancel button is not among these, since it has to work during a transfer.
void PageLogAnalysis::setTransferButtonsEnabled(bool enabled)
{
    for (QPushButton *b :
         {kelbLogListOpenButton, kelbSaveAsButton, kelbLogListRefreshButton, kelbLogDeleteButton, kelbUpButton}) {
        b->setEnabled(enabled);
    }
}

// Lists the card folder in mDeviceDir, keeping folders and CSV files. The slots that change
// mDeviceDir call this to show the new folder.
void PageLogAnalysis::on_kelbLogListRefreshButton_clicked()
{
    if (!boardReady(tr("Refresh"))) {
        return;
    }
    kelbLogTable->setRowCount(0);
    // Disabled while the board answers, so that the user cannot start a second request from this
    // tab.
    kelbLogTab->setEnabled(false);
    const QVariantList list = mKelb->commands()->fileBlockList(mDeviceDir);
    kelbLogTab->setEnabled(true);
    for (const QVariant &v : list) {
        // Values of another type in the reply are passed over.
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
        // The whole entry goes with the name cell, so that the slots know its kind and name
        // without reading the shown text.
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
    // A double click on the table gets here even while the button is disabled, and must not start
    // a second transfer.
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
        // Joining may double the slash: from "/" the folder "logs" gives "//logs", which becomes
        // "/logs".
        mDeviceDir = dir.replace(QLatin1String("//"), QLatin1String("/"));
        on_kelbLogListRefreshButton_clicked();
        return;
    }
    setTransferButtonsEnabled(false);
    const QByteArray data = mKelb->commands()->fileBlockRead(mDeviceDir + QLatin1Char('/') + e.name);
    setTransferButtonsEnabled(true);
    // An empty result means that there is nothing to show, so the present log stays.
    if (!data.isEmpty()) {
        loadLogData(tr("Device: ") + e.name, data);
    }
}

void PageLogAnalysis::on_kelbUpButton_clicked()
{
    if (!boardReady(tr("Up"))) {
        return;
    }
    // Cuts the last part of the path: "/a/b" becomes "/a" and then an empty path. An empty path
    // has no slash, and nothing happens.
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

// With 1 MiB of 3 MiB done at 524288 bytes per second, the remaining 2097152 bytes take 4 seconds
// and the text is "512.00 KB/s, 00:00:04".
QString PageLogAnalysis::transferText(qint64 progress, qint64 total, double bytesPerSec)
{
    // A negative, infinite or undefined rate counts as 0.
    const double rate = std::isfinite(bytesPerSec) ? std::max(bytesPerSec, 0.0) : 0.0;
    QString text = QStringLiteral("%1 KB/s").arg(rate / 1024.0, 0, 'f', 2);
    // A stalled or cancelled transfer has no rate to divide by; it shows no
    // remaining time rather than a made-up one.
    if (rate > 0.0 && total >= progress) {
        const double seconds = std::floor(double(total - progress) / rate);
        // QTime wraps at midnight, so a day or more would show a wrong time; it is left out. The
        // bound also keeps the seconds within an int.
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
    // Opened before the transfer, so that a destination that cannot be written is known without
    // waiting for the whole file.
    AtomicFile out(localPath);
    if (!out.open()) {
        return false;
    }
    const QByteArray data = mKelb->commands()->fileBlockRead(boardPath);
    if (data.isEmpty() || mKelb->commands()->fileBlockDidCancel()) {
        out.cancel();
        // False is kept for a destination that cannot be opened. Callers find out about a
        // cancelled transfer from fileBlockDidCancel.
        return true;
    }
    if (!out.write(data) || !out.commit()) {
        // A failed write is told in the status line and still returns true, so the callers do not
        // report it a second time.
        mKelb->emitStatusMessage(out.errorString(), false);
    }
    return true;
}

// One selected file is saved under a name the user picks, several go into a chosen folder under
// their own names.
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
    // Two cells, name and size, make one selected row.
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
        // Skips the size cells, so each file is fetched once.
        if (!logSourcesHasEntry(item)) {
            continue;
        }
        const FILE_LIST_ENTRY e = logSourcesEntry(item);
        const QString local = CardName::localPath(folder, e.name);
        // Folders are not fetched, nor are names for which there is no local path.
        if (e.isDir || local.isEmpty()) {
            continue;
        }
        // A file whose destination cannot be opened is skipped, and the others still get their
        // turn.
        if (!readCardFileTo(mDeviceDir + QLatin1Char('/') + e.name, local)) {
            continue;
        }
        // Cancelling ends the whole batch, not just the file being read.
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
    // One selected row is two cells; then the question can name the file or folder, and warn that
    // a folder goes with its content.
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
    // Checked after the question, since the session may have gone away while the dialog was open.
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
        // The name becomes part of the path to delete, so an unusable one is passed over here too.
        if (!CardName::isPlain(e.name)) {
            continue;
        }
        if (mKelb->commands()->fileBlockRemove(mDeviceDir + QLatin1Char('/') + e.name)) {
            mKelb->emitStatusMessage(tr("File deleted"), true);
            ++removed;
        }
    }
    kelbLogTab->setEnabled(true);
    // The refresh empties the table and with it the items in the selection, so it must wait until
    // the loop is done. When nothing was removed, the list is still right.
    if (removed > 0) {
        on_kelbLogListRefreshButton_clicked();
    }
}
