// The structure of the edited set: serialisation order, enum names, groups
// and the definition XML files.

#include "askuser.h"
#include "parametereditor.h"
#include "parametereditorform.h"

#include <QtWidgets/QListWidget>

bool ParameterEditor::askText(const QString &title, const QString &label, const QString &prefill, QString &text)
{
    bool ok = false;
    text = AskUser::current()->editText(this, title, label, prefill, &ok);
    return ok;
}

void ParameterEditor::on_serAddButton_clicked()
{
    QString name;
    if (!askText(tr("Add to Serialization Order"), tr("Parameter Name"), currentText(ui->paramList), name)) {
        return;
    }
    if (name.contains(QLatin1Char(' '))) {
        AskUser::current()->warning(this, tr("Add"), tr("Spaces are not allowed in the name."));
        return;
    }
    if (name.isEmpty()) {
        AskUser::current()->warning(this, tr("Add"), tr("Name is empty."));
        return;
    }
    QStringList order = mParams.getSerializeOrder();
    const int row = ui->paramSerialOrderList->currentRow();
    if (row >= 0 && row < order.size()) {
        order.insert(row + 1, name);
    } else {
        order.append(name);
    }
    mParams.setSerializeOrder(order);
    updateUi();
}

void ParameterEditor::on_serRemoveButton_clicked()
{
    const int row = ui->paramSerialOrderList->currentRow();
    QStringList order = mParams.getSerializeOrder();
    if (row < 0 || row >= order.size()) {
        return;
    }
    order.removeAt(row);
    mParams.setSerializeOrder(order);
    delete ui->paramSerialOrderList->takeItem(row);
}

void ParameterEditor::moveSerialEntry(int from, int to)
{
    QStringList order = mParams.getSerializeOrder();
    if (from < 0 || to < 0 || from >= order.size() || to >= order.size()) {
        return;
    }
    order.move(from, to);
    mParams.setSerializeOrder(order);
    updateUi();
    ui->paramSerialOrderList->setCurrentRow(to);
}

void ParameterEditor::on_serUpButton_clicked()
{
    const int row = ui->paramSerialOrderList->currentRow();
    if (row > 0) {
        moveSerialEntry(row, row - 1);
    }
}

void ParameterEditor::on_serDownButton_clicked()
{
    const int row = ui->paramSerialOrderList->currentRow();
    if (row >= 0) {
        moveSerialEntry(row, row + 1);
    }
}

void ParameterEditor::addEnumItem(const QString &text)
{
    auto *item = new QListWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    ui->enumList->addItem(item);
}

void ParameterEditor::on_enumAddButton_clicked()
{
    addEnumItem(tr("<double-click to edit>"));
}

void ParameterEditor::on_enumRemoveButton_clicked()
{
    const int row = ui->enumList->currentRow();
    if (row >= 0) {
        delete ui->enumList->takeItem(row);
    }
}

void ParameterEditor::on_enumMoveUpButton_clicked()
{
    const int row = ui->enumList->currentRow();
    if (row > 0) {
        QListWidgetItem *item = ui->enumList->takeItem(row);
        ui->enumList->insertItem(row - 1, item);
        ui->enumList->setCurrentRow(row - 1);
    }
}

void ParameterEditor::on_enumMoveDownButton_clicked()
{
    const int row = ui->enumList->currentRow();
    if (row >= 0 && row < ui->enumList->count() - 1) {
        QListWidgetItem *item = ui->enumList->takeItem(row);
        ui->enumList->insertItem(row + 1, item);
        ui->enumList->setCurrentRow(row + 1);
    }
}

// The three grouping lists refresh alike: keep the current row when something
// is selected, refill, and put the row back when it still exists.
namespace {

void peRefillList(QListWidget *list, const QStringList &items, bool fill)
{
    const int keep = list->selectedItems().isEmpty() ? -1 : list->currentRow();
    list->clearSelection();
    list->clear();
    if (fill) {
        list->addItems(items);
    }
    if (keep >= 0 && keep < list->count()) {
        list->setCurrentRow(keep);
    }
}

}

void ParameterEditor::updateGroupList()
{
    peRefillList(ui->groupList, mParams.getParamGroups(), true);
}

void ParameterEditor::updateSubgroupList()
{
    const QListWidgetItem *group = ui->groupList->currentItem();
    peRefillList(ui->subgroupList, group ? mParams.getParamSubgroups(group->text()) : QStringList(), group != nullptr);
}

void ParameterEditor::updateGroupParamList()
{
    const QListWidgetItem *group = ui->groupList->currentItem();
    const QListWidgetItem *subgroup = ui->subgroupList->currentItem();
    const bool both = group && subgroup;
    peRefillList(ui->groupParamList,
                 both ? mParams.getParamsFromSubgroup(group->text(), subgroup->text()) : QStringList(), both);
}

void ParameterEditor::on_groupAddButton_clicked()
{
    QString name;
    if (!askText(QStringLiteral("Add Group"), QStringLiteral("Name:"), QString(), name) || name.isEmpty()) {
        return;
    }
    mParams.addGroup(name);
    updateGroupList();
    ui->groupList->setCurrentRow(ui->groupList->count() - 1);
}

void ParameterEditor::on_groupRemoveButton_clicked()
{
    const QString group = currentText(ui->groupList);
    if (!ui->groupList->currentItem()) {
        return;
    }
    mParams.removeGroup(group);
    ui->groupList->clearSelection();
    ui->groupList->setCurrentIndex(QModelIndex());
    updateGroupList();
}

void ParameterEditor::on_groupUpButton_clicked()
{
    const int row = ui->groupList->currentRow();
    if (!ui->groupList->currentItem() || row <= 0) {
        return;
    }
    mParams.moveGroupUp(currentText(ui->groupList));
    ui->groupList->setCurrentRow(row - 1);
    updateGroupList();
}

void ParameterEditor::on_groupDownButton_clicked()
{
    const int row = ui->groupList->currentRow();
    if (!ui->groupList->currentItem() || row >= ui->groupList->count() - 1) {
        return;
    }
    mParams.moveGroupDown(currentText(ui->groupList));
    ui->groupList->setCurrentRow(row + 1);
    updateGroupList();
}

void ParameterEditor::on_groupEditButton_clicked()
{
    if (!ui->groupList->currentItem()) {
        return;
    }
    const QString group = currentText(ui->groupList);
    QString name;
    if (!askText(QStringLiteral("Rename Group"), QStringLiteral("New name:"), group, name) || name.isEmpty()) {
        return;
    }
    mParams.renameGroup(group, name);
    updateGroupList();
}

void ParameterEditor::on_subgroupAddButton_clicked()
{
    if (!ui->groupList->currentItem()) {
        return;
    }
    QString name;
    if (!askText(QStringLiteral("Add Subgroup"), QStringLiteral("Name:"), QString(), name) || name.isEmpty()) {
        return;
    }
    mParams.addSubgroup(currentText(ui->groupList), name);
    updateSubgroupList();
    ui->subgroupList->setCurrentRow(ui->subgroupList->count() - 1);
}

void ParameterEditor::on_subgroupRemoveButton_clicked()
{
    if (!ui->groupList->currentItem() || !ui->subgroupList->currentItem()) {
        return;
    }
    mParams.removeSubgroup(currentText(ui->groupList), currentText(ui->subgroupList));
    ui->subgroupList->clearSelection();
    ui->subgroupList->setCurrentIndex(QModelIndex());
    updateSubgroupList();
}

void ParameterEditor::on_subgroupUpButton_clicked()
{
    const int row = ui->subgroupList->currentRow();
    if (!ui->groupList->currentItem() || !ui->subgroupList->currentItem() || row <= 0) {
        return;
    }
    mParams.moveSubgroupUp(currentText(ui->groupList), currentText(ui->subgroupList));
    ui->subgroupList->setCurrentRow(row - 1);
    updateSubgroupList();
}

void ParameterEditor::on_subgroupDownButton_clicked()
{
    const int row = ui->subgroupList->currentRow();
    if (!ui->groupList->currentItem() || !ui->subgroupList->currentItem() || row >= ui->subgroupList->count() - 1) {
        return;
    }
    mParams.moveSubgroupDown(currentText(ui->groupList), currentText(ui->subgroupList));
    ui->subgroupList->setCurrentRow(row + 1);
    updateSubgroupList();
}

void ParameterEditor::on_subgroupEditButton_clicked()
{
    if (!ui->groupList->currentItem() || !ui->subgroupList->currentItem()) {
        return;
    }
    const QString subgroup = currentText(ui->subgroupList);
    QString name;
    if (!askText(QStringLiteral("Rename Subgroup"), QStringLiteral("Name:"), subgroup, name) || name.isEmpty()) {
        return;
    }
    mParams.renameSubgroup(currentText(ui->groupList), subgroup, name);
    updateSubgroupList();
}

void ParameterEditor::on_groupParamAddButton_clicked()
{
    if (!ui->groupList->currentItem() || !ui->subgroupList->currentItem()) {
        return;
    }
    QString name;
    if (!askText(QStringLiteral("Add Parameter"), QStringLiteral("Name:"), currentText(ui->paramList), name)
        || name.isEmpty()) {
        return;
    }
    mParams.addSubgroupParam(currentText(ui->groupList), currentText(ui->subgroupList), name);
    updateGroupParamList();
    ui->groupParamList->setCurrentRow(ui->groupParamList->count() - 1);
}

void ParameterEditor::on_groupParamRemoveButton_clicked()
{
    if (!ui->groupList->currentItem() || !ui->subgroupList->currentItem() || !ui->groupParamList->currentItem()) {
        return;
    }
    mParams.removeSubgroupParam(currentText(ui->groupList), currentText(ui->subgroupList),
                                currentText(ui->groupParamList));
    ui->groupParamList->clearSelection();
    ui->groupParamList->setCurrentIndex(QModelIndex());
    updateGroupParamList();
}

void ParameterEditor::on_groupParamUpButton_clicked()
{
    const int row = ui->groupParamList->currentRow();
    if (!ui->groupList->currentItem() || !ui->subgroupList->currentItem() || !ui->groupParamList->currentItem()
        || row <= 0) {
        return;
    }
    mParams.moveSubgroupParamUp(currentText(ui->groupList), currentText(ui->subgroupList),
                                currentText(ui->groupParamList));
    ui->groupParamList->setCurrentRow(row - 1);
    updateGroupParamList();
}

void ParameterEditor::on_groupParamDownButton_clicked()
{
    const int row = ui->groupParamList->currentRow();
    if (!ui->groupList->currentItem() || !ui->subgroupList->currentItem() || !ui->groupParamList->currentItem()
        || row >= ui->groupParamList->count() - 1) {
        return;
    }
    mParams.moveSubgroupParamDown(currentText(ui->groupList), currentText(ui->subgroupList),
                                  currentText(ui->groupParamList));
    ui->groupParamList->setCurrentRow(row + 1);
    updateGroupParamList();
}

void ParameterEditor::on_groupParamEditButton_clicked()
{
    if (!ui->groupList->currentItem() || !ui->subgroupList->currentItem() || !ui->groupParamList->currentItem()) {
        return;
    }
    const QString param = currentText(ui->groupParamList);
    QString name;
    if (!askText(QStringLiteral("Change Parameter"), QStringLiteral("Name:"), param, name) || name.isEmpty()) {
        return;
    }
    mParams.renameSubgroupParam(currentText(ui->groupList), currentText(ui->subgroupList), param, name);
    updateGroupParamList();
}

void ParameterEditor::on_actionLoad_XML_triggered()
{
    const QString path = AskUser::current()->openFile(this, tr("Choose parameter file to load"), mLastXmlPath,
                                                      tr("Xml files (*.xml)"));
    if (path.isEmpty()) {
        return;
    }
    // Read aside first: a file that breaks off part-way must not leave the
    // set being edited half replaced.
    ConfigParams loaded;
    if (loaded.loadParamsXml(path)) {
        setParams(&loaded);
        showStatusInfo(tr("Configuration Loaded"), true);
        mLastXmlPath = path;
    } else {
        AskUser::current()->information(
            this, tr("Load Parameters"),
            tr("Could not load parameters:<BR>%1").arg(loaded.getXmlStatus().toHtmlEscaped()));
    }
    updateUi();
}

void ParameterEditor::on_actionSave_XML_as_triggered()
{
    QString path = AskUser::current()->saveFile(this, tr("Choose where to save the parameter XML file"), mLastXmlPath,
                                                tr("Xml files (*.xml)"));
    if (path.isEmpty()) {
        return;
    }
    if (!path.toLower().endsWith(QStringLiteral(".xml"))) {
        path.append(QStringLiteral(".xml"));
    }
    if (mParams.saveParamsXml(path)) {
        showStatusInfo(tr("Configuration Saved"), true);
        mLastXmlPath = path;
    } else {
        AskUser::current()->information(this, tr("Save Parameters"),
                                        tr("Could not save parameters:<BR>%1").arg(mParams.getXmlStatus()));
    }
}

void ParameterEditor::on_actionDeleteAll_triggered()
{
    if (AskUser::current()->question(this, AskUser::Icon::Question, tr("Delete All"),
                                     tr("Are you sure that you want to delete all data?"), AskUser::Yes | AskUser::No)
        != AskUser::Yes) {
        return;
    }
    mParams.clearAll();
    updateUi();
    showStatusInfo(tr("Configuration Deleted"), true);
}
