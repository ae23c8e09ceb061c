/*
 * Lists parameters as rows, with the long name in column 0 and an editor from ParamEditorFactory
 * in column 1. The append helpers only add rows, and the public adding methods refit the sizes
 * afterwards. Headings are labels that span both columns.
 */
#include "paramtable.h"

#include "configparams.h"
#include "parameditorfactory.h"
#include "themecolors.h"

#include <QtCore/QTimer>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>

namespace {

// Marks a name in a subgroup list as a heading, whose text follows directly: "::sep::Limits" gives
// "Limits".
const QString kSeparatorMark = QStringLiteral("::sep::");

}

ParamTable::ParamTable(QWidget *parent)
    : QTableWidget(parent)
{
    setColumnCount(2);
    setHorizontalHeaderLabels({tr("Name"), tr("Edit")});
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::NoSelection);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setVisible(false);
    verticalHeader()->setVisible(false);
}

bool ParamTable::addParamRow(ConfigParams *params, const QString &paramName)
{
    if (!appendParamRow(params, paramName)) {
        return false;
    }
    refit();
    return true;
}

void ParamTable::addRowSeparator(const QString &text)
{
    appendSeparator(text);
    refit();
}

void ParamTable::addParamSubgroup(ConfigParams *params, const QString &groupName, const QString &subgroupName)
{
    setUpdatesEnabled(false);
    const QStringList names = params ? params->getParamsFromSubgroup(groupName, subgroupName) : QStringList();
    for (const QString &name : names) {
        if (name.startsWith(kSeparatorMark)) {
            appendSeparator(name.mid(kSeparatorMark.size()));
        } else {
            appendParamRow(params, name);
        }
    }
    // Fitting every row to its contents walks all rows, so a batch refits once
    // at its end instead of after each row.
    if (!names.isEmpty()) {
        refit();
    }
    // Painting resumes only once control is back in the event loop, so the rows do not appear one
    // by one. With this as context, the call is dropped if the table is destroyed first.
    QTimer::singleShot(0, this, [this]() { setUpdatesEnabled(true); });
}

void ParamTable::clearParams()
{
    // The table owns its items and cell widgets, so pointers to its editors must not be kept
    // across this call.
    setRowCount(0);
}

bool ParamTable::appendParamRow(ConfigParams *params, const QString &paramName)
{
    // Made before the row, so a failure leaves no empty row behind. It has no parent until
    // setCellWidget hands it to the table.
    QWidget *editor = ParamEditorFactory::getEditor(params, paramName);
    const QString longName = params ? params->getLongName(paramName) : QString();
    if (!editor) {
        return false;
    }
    const int r = rowCount();
    setRowCount(r + 1);
    auto *item = new QTableWidgetItem(longName);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    setItem(r, 0, item);
    setCellWidget(r, 1, editor);
    return true;
}

void ParamTable::appendSeparator(const QString &text)
{
    const int r = rowCount();
    setRowCount(r + 1);
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    const QString light = ThemeColors::getAppHexColor(QStringLiteral("lightAccent"));
    const QString dark = ThemeColors::getAppHexColor(QStringLiteral("darkAccent"));
    label->setStyleSheet(QStringLiteral("QLabel { background: qlineargradient(x1: 0, y1: 0, x2: 1.0, y2: 0, stop: 0.0")
                         + light + QStringLiteral(", stop: 0.2 ") + dark + QStringLiteral(", stop: 0.8 ") + dark
                         + QStringLiteral(", stop: 1.0 ") + light + QStringLiteral(");")
                         + QStringLiteral(" color : white; border: none;}"));
    label->setMargin(3);
    setCellWidget(r, 0, label);
    setSpan(r, 0, 1, 2);
}

void ParamTable::refit()
{
    // The column comes first because the height of wrapped text depends on its width. The last
    // column stretches and needs no fitting.
    resizeColumnToContents(0);
    resizeRowsToContents();
}
