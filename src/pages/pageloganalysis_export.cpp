/*
 * Writes out what the page shows: the loaded log as a CSV file, and the map and the plot as PDF or
 * PNG. For the CSV and the map a slot asks for a path, an empty answer ends it, and a missing
 * suffix is added. The plot's slots pass an empty path on to PlotStyle. The pictures take their
 * size from the same two boxes.
 */
#include "askuser.h"
#include "atomicfile.h"
#include "boardsession.h"
#include "deferredplot.h"
#include "mapwidget.h"
#include "pageloganalysis.h"
#include "plotstyle.h"

#include <QtWidgets/QSpinBox>

namespace {

QString logExportWithSuffix(QString path, const QString &suffix)
{
    // Only the comparison ignores case: "ride.CSV" stays as it is, "ride" becomes "ride.csv".
    if (!path.toLower().endsWith(suffix)) {
        path.append(suffix);
    }
    return path;
}

} // namespace

bool PageLogAnalysis::saveCsvTo(QString path)
{
    path = logExportWithSuffix(path, QStringLiteral(".csv"));
    AtomicFile file(path);
    if (!file.open()) {
        showMessage(tr("Save File"), tr("Cannot open destination"));
        return false;
    }
    // Remembered once the destination opens, so the next save dialog starts there even if the
    // write below fails.
    mLastCsvPath = path;
    if (!file.write(mLog.toCsv()) || !file.commit()) {
        showMessage(tr("Save File"), file.errorString());
        return false;
    }
    return true;
}

void PageLogAnalysis::on_saveCsvButton_clicked()
{
    const QString path = AskUser::current()->saveFile(this, tr("Save Log File"), mLastCsvPath, tr("CSV files (*.csv)"));
    if (!path.isEmpty()) {
        saveCsvTo(path);
    }
}

void PageLogAnalysis::on_saveMapPdfButton_clicked()
{
    const QString path = AskUser::current()->saveFile(this, tr("Save PDF"), QString(), tr("PDF Files (*.pdf)"));
    if (!path.isEmpty()) {
        mMap->exportPdf(logExportWithSuffix(path, QStringLiteral(".pdf")), saveWidthBox->value(),
                        saveHeightBox->value());
    }
}

void PageLogAnalysis::on_saveMapPngButton_clicked()
{
    const QString path = AskUser::current()->saveFile(this, tr("Save Image"), QString(), tr("PNG Files (*.png)"));
    if (!path.isEmpty()) {
        mMap->exportPng(logExportWithSuffix(path, QStringLiteral(".png")), saveWidthBox->value(),
                        saveHeightBox->value());
    }
}

void PageLogAnalysis::on_savePlotPdfButton_clicked()
{
    PlotStyle::savePdf(mPlot, saveWidthBox->value(), saveHeightBox->value(), QString());
}

void PageLogAnalysis::on_savePlotPngButton_clicked()
{
    PlotStyle::savePng(mPlot, saveWidthBox->value(), saveHeightBox->value(), QString());
}
