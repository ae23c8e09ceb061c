#include "parametereditor.h"

#include "askuser.h"
#include "mrichtextedit.h"
#include "parametereditorform.h"
#include "paramtable.h"
#include "themecolors.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStatusBar>

#include <cmath>

namespace {

const char *const kPeLastXmlPathKey = "parametereditor/lastxmlpath";
// 20 ms ticks of the coloured status: 1.6 s.
const int kPeStatusTicks = 80;

// 10 to a whole power, divided rather than multiplied for negative powers so
// that 0.001 comes out as the nearest double to it.
double peScaleBy(double value, int exponent)
{
    return exponent >= 0 ? value * std::pow(10.0, exponent) : value / std::pow(10.0, -exponent);
}

}

ParameterEditor::ParameterEditor(QWidget *parent)
    : QMainWindow(parent)
    , ui(new ParameterEditorForm)
{
    ui->setupUi(this);
    connect(ui->typeBox, &QComboBox::currentIndexChanged, ui->stackedWidget, &QStackedWidget::setCurrentIndex);
    QMetaObject::connectSlotsByName(this);

    setEditorValues(QStringLiteral("new_parameter"), ConfigParam());

    for (const ParameterEditorForm::IconEntry &entry : ui->icons()) {
        const QIcon icon(ThemeColors::getIcon(entry.path));
        if (auto *button = qobject_cast<QAbstractButton *>(entry.target)) {
            button->setIcon(icon);
        } else if (auto *action = qobject_cast<QAction *>(entry.target)) {
            action->setIcon(icon);
        }
    }
    QIcon windowIcon = this->windowIcon();
    windowIcon.addPixmap(ThemeColors::getIcon(QStringLiteral("icons/Horizontal Settings Mixer-96.png")));
    setWindowIcon(windowIcon);

    mStatusLabel = new QLabel(this);
    ui->statusBar->addPermanentWidget(mStatusLabel);
    mTimer = new QTimer(this);
    mTimer->start(20);
    connect(mTimer, &QTimer::timeout, this, &ParameterEditor::timerSlot);
    connect(ui->groupList, &QListWidget::currentRowChanged, this, &ParameterEditor::updateSubgroupList);
    connect(ui->subgroupList, &QListWidget::currentRowChanged, this, &ParameterEditor::updateGroupParamList);

    mLastXmlPath = QSettings().value(QLatin1String(kPeLastXmlPathKey), QStringLiteral(".")).toString();
}

ParameterEditor::~ParameterEditor()
{
    QSettings().setValue(QLatin1String(kPeLastXmlPathKey), mLastXmlPath);
    // The preview's editor is wired to mParams, which goes before the
    // window's children do.
    delete ui->previewTable;
    delete ui;
}

void ParameterEditor::setParams(ConfigParams *params)
{
    if (!params) {
        return;
    }
    const QStringList names = params->getParamOrder();
    mParams.clearParams();
    mParams.setSerializeOrder(params->getSerializeOrder());
    mParams.setGrouping(params->getGrouping());
    for (const QString &name : names) {
        mParams.addParam(name, params->getParamCopy(name));
    }
    // Values changed in the preview's editor must not reach the definitions.
    mParams.setUpdatesEnabled(false);
    showStatusInfo(tr("Parameters Loaded"), true);
    updateUi();
}

void ParameterEditor::showStatusInfo(const QString &info, bool isGood)
{
    mStatusLabel->setStyleSheet(isGood ? QStringLiteral("QLabel { background-color : lightgreen; color : black; }")
                                       : QStringLiteral("QLabel { background-color : red; color : black; }"));
    mStatusInfoTime = kPeStatusTicks;
    mStatusLabel->setText(info);
}

void ParameterEditor::timerSlot()
{
    if (mStatusInfoTime > 0) {
        --mStatusInfoTime;
        if (mStatusInfoTime == 0) {
            mStatusLabel->setStyleSheet(qApp->styleSheet());
        }
    } else if (!mStatusLabel->text().isEmpty()) {
        mStatusLabel->clear();
    }
}

void ParameterEditor::updateUi()
{
    ui->paramList->clear();
    ui->paramList->addItems(mParams.getParamOrder());
    ui->paramSerialOrderList->clear();
    ui->paramSerialOrderList->addItems(mParams.getSerializeOrder());
    updateGroupList();
}

void ParameterEditor::splitTxScale(double scale, double &base, int &exponent)
{
    if (!std::isfinite(scale) || scale <= 0.0) {
        base = 0.0;
        exponent = 0;
        return;
    }
    exponent = int(std::floor(std::log10(scale)));
    base = peScaleBy(scale, -exponent);
    // log10 of an exact power of ten may land a hair off the whole number.
    if (base >= 10.0) {
        ++exponent;
        base = peScaleBy(scale, -exponent);
    } else if (base < 1.0) {
        --exponent;
        base = peScaleBy(scale, -exponent);
    }
}

double ParameterEditor::joinTxScale(double base, int exponent)
{
    // The base box holds hundredths: joining those as a whole number keeps
    // 1.23 x 10^3 at exactly 1230 instead of a product one bit off.
    return peScaleBy(double(std::llround(base * 100.0)), exponent - 2);
}

void ParameterEditor::setEditorValues(const QString &name, ConfigParam p)
{
    ui->nameEdit->setText(name);
    ui->longNameEdit->setText(p.longName);
    ui->typeBox->setCurrentIndex(p.type >= 0 && p.type < ui->typeBox->count() ? p.type : 0);
    ui->transmittableBox->setCurrentIndex(p.transmittable ? 0 : 1);
    ui->descriptionEdit->document()->setHtml(p.description);
    ui->cDefineEdit->setText(p.cDefine);

    ui->doubleEditorScaleBox->setValue(p.editorScale);
    ui->doubleEditPercentageBox->setChecked(p.editAsPercentage);
    ui->doubleDecimalsBox->setValue(p.editorDecimalsDouble);
    ui->doubleMaxBox->setValue(p.maxDouble);
    ui->doubleMinBox->setValue(p.minDouble);
    ui->doubleShowDisplayBox->setChecked(p.showDisplay);
    ui->doubleStep->setValue(p.stepDouble);
    ui->doubleSuffixEdit->setText(p.suffix);
    ui->doubleValBox->setValue(p.valDouble);
    double base = 0.0;
    int exponent = 0;
    splitTxScale(p.vTxDoubleScale, base, exponent);
    ui->doubleTxScaleBaseBox->setValue(base);
    ui->doubleTxScaleExpBox->setValue(exponent);
    ui->doubleTxTypeBox->setCurrentIndex(p.vTx == TX_SCALED16 ? 0 : p.vTx == TX_SCALED32 ? 1 : 2);

    ui->intEditorScaleBox->setValue(p.editorScale);
    ui->intEditPercentageBox->setChecked(p.editAsPercentage);
    ui->intMaxBox->setValue(p.maxInt);
    ui->intMinBox->setValue(p.minInt);
    ui->intShowDisplayBox->setChecked(p.showDisplay);
    ui->intStepBox->setValue(p.stepInt);
    ui->intSuffixEdit->setText(p.suffix);
    if (p.vTx >= TX_UINT8 && p.vTx <= TX_INT32) {
        ui->intTxTypeBox->setCurrentIndex(p.vTx - 1);
    }
    ui->intValBox->setValue(p.valInt);

    ui->stringValEdit->setText(p.valString);
    ui->stringMaxLenBox->setValue(p.maxLen);

    ui->enumList->clear();
    for (const QString &enumName : std::as_const(p.enumNames)) {
        addEnumItem(enumName);
    }
    if (p.valInt >= 0 && p.valInt < ui->enumList->count()) {
        ui->enumList->setCurrentRow(p.valInt);
    } else {
        ui->enumList->setCurrentIndex(QModelIndex());
    }

    ui->boolBox->setCurrentIndex(p.valInt > 0 ? 1 : 0);

    ui->bitfieldValBox->setValue(p.valInt);
    for (int i = 0; i < p.enumNames.size() && i < ui->bitfieldWidget->count(); ++i) {
        ui->bitfieldWidget->item(i)->setText(p.enumNames.at(i));
    }
}

QString ParameterEditor::getParamFromUi(ConfigParam *p)
{
    if (p) {
        *p = ConfigParam();
        p->longName = ui->longNameEdit->text();
        p->type = ui->typeBox->currentIndex();
        p->transmittable = ui->transmittableBox->currentIndex() == 0;
        p->description = ui->descriptionEdit->toHtml();
        p->cDefine = ui->cDefineEdit->text();

        switch (p->type) {
        case ConfigParam::TypeDouble:
            p->editorScale = ui->doubleEditorScaleBox->value();
            p->editAsPercentage = ui->doubleEditPercentageBox->isChecked();
            p->editorDecimalsDouble = ui->doubleDecimalsBox->value();
            p->maxDouble = ui->doubleMaxBox->value();
            p->minDouble = ui->doubleMinBox->value();
            p->showDisplay = ui->doubleShowDisplayBox->isChecked();
            p->stepDouble = ui->doubleStep->value();
            p->suffix = ui->doubleSuffixEdit->text();
            p->vTxDoubleScale = joinTxScale(ui->doubleTxScaleBaseBox->value(), ui->doubleTxScaleExpBox->value());
            p->vTx = ui->doubleTxTypeBox->currentIndex() + TX_SCALED16;
            p->valDouble = ui->doubleValBox->value();
            break;
        case ConfigParam::TypeInt:
            p->editorScale = ui->intEditorScaleBox->value();
            p->editAsPercentage = ui->intEditPercentageBox->isChecked();
            p->maxInt = ui->intMaxBox->value();
            p->minInt = ui->intMinBox->value();
            p->showDisplay = ui->intShowDisplayBox->isChecked();
            p->stepInt = ui->intStepBox->value();
            p->suffix = ui->intSuffixEdit->text();
            p->vTx = ui->intTxTypeBox->currentIndex() + TX_UINT8;
            p->valInt = ui->intValBox->value();
            break;
        case ConfigParam::TypeString:
            p->valString = ui->stringValEdit->text();
            p->maxLen = ui->stringMaxLenBox->value();
            break;
        case ConfigParam::TypeEnum:
            for (int i = 0; i < ui->enumList->count(); ++i) {
                p->enumNames.append(ui->enumList->item(i)->text());
            }
            p->valInt = ui->enumList->currentRow();
            break;
        case ConfigParam::TypeBool:
            p->valInt = ui->boolBox->currentIndex();
            break;
        case ConfigParam::TypeBitfield:
            for (int i = 0; i < ui->bitfieldWidget->count(); ++i) {
                p->enumNames.append(ui->bitfieldWidget->item(i)->text());
            }
            p->valInt = ui->bitfieldValBox->value();
            break;
        default:
            break;
        }
    }
    return ui->nameEdit->text();
}

void ParameterEditor::rebuildPreview(const QString &name, int type)
{
    if (ui->previewTable->rowCount() > 0) {
        ui->previewTable->removeRow(0);
    }
    if (type != ConfigParam::TypeNone) {
        ui->previewTable->addParamRow(&mParams, name);
    }
}

QString ParameterEditor::currentText(const QListWidget *list)
{
    const QListWidgetItem *item = list->currentItem();
    return item ? item->text() : QString();
}

void ParameterEditor::on_paramSaveButton_clicked()
{
    const QString name = ui->nameEdit->text();
    if (name.contains(QLatin1Char(' '))) {
        AskUser::current()->warning(this, tr("Save Parameter"), tr("Spaces are not allowed in the name."));
        return;
    }
    if (name.isEmpty()) {
        AskUser::current()->warning(this, tr("Save Parameter"), tr("Name is empty."));
        return;
    }

    ConfigParam p;
    getParamFromUi(&p);
    if (mParams.hasParam(name)) {
        *mParams.getParam(name) = p;
        showStatusInfo(tr("Parameter updated: %1").arg(name), true);
    } else {
        mParams.addParam(name, p);
        QStringList order = mParams.getParamOrder();
        order.removeLast();
        const int row = ui->paramList->currentRow();
        const int at = row >= 0 && row < order.size() ? row + 1 : int(order.size());
        order.insert(at, name);
        mParams.setParamOrder(order);
        updateUi();
        ui->paramList->setCurrentRow(at);
        showStatusInfo(tr("New parameter added: %1").arg(name), true);
    }
    rebuildPreview(name, p.type);
}

void ParameterEditor::on_paramOpenButton_clicked()
{
    const QString name = currentText(ui->paramList);
    const ConfigParam *p = mParams.getParam(name);
    if (!p) {
        return;
    }
    const ConfigParam copy = *p;
    setEditorValues(name, copy);
    rebuildPreview(name, copy.type);
}

void ParameterEditor::on_paramList_doubleClicked(const QModelIndex &index)
{
    Q_UNUSED(index)
    on_paramOpenButton_clicked();
}

void ParameterEditor::on_paramResetButton_clicked()
{
    setEditorValues(QStringLiteral("new_parameter"), ConfigParam());
}

void ParameterEditor::on_paramRemoveButton_clicked()
{
    const int row = ui->paramList->currentRow();
    if (row < 0) {
        return;
    }
    mParams.deleteParam(ui->paramList->item(row)->text());
    delete ui->paramList->takeItem(row);
}

void ParameterEditor::on_paramDownButton_clicked()
{
    const int row = ui->paramList->currentRow();
    QStringList order = mParams.getParamOrder();
    if (row < 0 || row >= order.size() - 1) {
        return;
    }
    order.move(row, row + 1);
    mParams.setParamOrder(order);
    updateUi();
    ui->paramList->setCurrentRow(row + 1);
}

void ParameterEditor::on_paramUpButton_clicked()
{
    const int row = ui->paramList->currentRow();
    QStringList order = mParams.getParamOrder();
    if (row <= 0 || row >= order.size()) {
        return;
    }
    order.move(row, row - 1);
    mParams.setParamOrder(order);
    updateUi();
    ui->paramList->setCurrentRow(row - 1);
}

void ParameterEditor::on_doubleTxTypeBox_currentIndexChanged(int index)
{
    const bool scaled = index != 2;
    ui->doubleTxScaleLabel->setEnabled(scaled);
    ui->doubleTxScaleBaseBox->setEnabled(scaled);
    ui->doubleTxScaleTimesLabel->setEnabled(scaled);
    ui->doubleTxScaleExpBox->setEnabled(scaled);
}
