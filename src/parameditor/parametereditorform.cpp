#include "parametereditorform.h"

#include "mrichtextedit.h"
#include "paramtable.h"

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString kPeIconDelete = QStringLiteral("icons/Delete-96.png");
const QString kPeIconDown = QStringLiteral("icons/Down-96.png");
const QString kPeIconUp = QStringLiteral("icons/Up-96.png");
const QString kPeIconAdd = QStringLiteral("icons/Plus Math-96.png");
const QString kPeIconEdit = QStringLiteral("icons/Edit-96.png");
const QString kPeIconOpen = QStringLiteral("icons/Open Folder-96.png");
const QString kPeIconReset = QStringLiteral("icons/Refresh-96.png");
const QString kPeIconSave = QStringLiteral("icons/Save-96.png");
const QString kPeIconCalc = QStringLiteral("icons/Calculator-96.png");
const QString kPeIconSaveAs = QStringLiteral("icons/Save as-96.png");

// A centred heading in 14-point type of weight 600.
QLabel *peHeading(const QString &text)
{
    auto *label = new QLabel(QStringLiteral("<html><head/><body><p><span style=\" font-size:14pt; "
                                            "font-weight:600;\">%1</span></p></body></html>")
                                 .arg(text));
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPushButton *peButton(const char *name, const QString &toolTip)
{
    auto *b = new QPushButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(toolTip);
    return b;
}

// A centred row of the icon buttons under a list.
QHBoxLayout *peButtonRow(const QList<QPushButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *b : buttons) {
        row->addWidget(b);
    }
    row->addStretch();
    return row;
}

QListWidget *peList(const char *name, bool fixedWidth)
{
    auto *list = new QListWidget;
    list->setObjectName(QString::fromLatin1(name));
    if (fixedWidth) {
        list->setFixedWidth(280);
    }
    return list;
}

QDoubleSpinBox *peDouble(const char *name, double range, int decimals = 8, double min = 0.0, bool symmetric = true)
{
    auto *box = new QDoubleSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(decimals);
    box->setRange(symmetric ? -range : min, range);
    return box;
}

QSpinBox *peInt(const char *name, int min, int max)
{
    auto *box = new QSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(min, max);
    return box;
}

QLineEdit *peLine(const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QCheckBox *peCheck(const char *name, const QString &text)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QComboBox *peCombo(const char *name, const QStringList &items)
{
    auto *box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    return box;
}

QWidget *pePair(QWidget *first, QWidget *second)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(first, 1);
    l->addWidget(second);
    return w;
}

// A heading, a list and its buttons, stacked.
QVBoxLayout *peListColumn(const QString &heading, QListWidget *list, const QList<QPushButton *> &buttons)
{
    auto *col = new QVBoxLayout;
    col->addWidget(peHeading(heading));
    col->addWidget(list);
    col->addLayout(peButtonRow(buttons));
    return col;
}

}

void ParameterEditorForm::setupUi(QMainWindow *window)
{
    window->setWindowTitle(QObject::tr("Kelb Parameter Editor"));
    window->resize(1269, 773);
    QFont font = window->font();
    font.setFamily(QStringLiteral("Roboto"));
    window->setFont(font);

    auto *central = new QWidget(window);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto *centralLayout = new QHBoxLayout(central);

    // Parameter column
    paramList = peList("paramList", true);
    paramRemoveButton = peButton("paramRemoveButton", QObject::tr("Delete"));
    paramDownButton = peButton("paramDownButton", QObject::tr("Move down"));
    paramUpButton = peButton("paramUpButton", QObject::tr("Move up"));
    paramOpenButton = peButton("paramOpenButton", QObject::tr("Open in editor"));
    centralLayout->addLayout(peListColumn(QObject::tr("Parameter"), paramList,
                                          {paramRemoveButton, paramDownButton, paramUpButton, paramOpenButton}));

    tabWidget_2 = new QTabWidget;
    tabWidget_2->setObjectName(QStringLiteral("tabWidget_2"));
    tabWidget_2->setTabPosition(QTabWidget::North);
    tabWidget_2->setTabShape(QTabWidget::Triangular);
    tab_5 = new QWidget;
    tab_5->setObjectName(QStringLiteral("tab_5"));
    tab_6 = new QWidget;
    tab_6->setObjectName(QStringLiteral("tab_6"));
    tabWidget_2->addTab(tab_5, QObject::tr("Properties"));
    tabWidget_2->addTab(tab_6, QObject::tr("Grouping"));
    centralLayout->addWidget(tabWidget_2, 1);

    // Editor column
    auto *propertiesLayout = new QHBoxLayout(tab_5);
    auto *editorColumn = new QVBoxLayout;
    editorColumn->addWidget(peHeading(QObject::tr("Editor")));
    tabWidget = new QTabWidget;
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tab = new QWidget;
    tab->setObjectName(QStringLiteral("tab"));
    tab_2 = new QWidget;
    tab_2->setObjectName(QStringLiteral("tab_2"));
    tab_3 = new QWidget;
    tab_3->setObjectName(QStringLiteral("tab_3"));
    tab_4 = new QWidget;
    tab_4->setObjectName(QStringLiteral("tab_4"));
    tabWidget->addTab(tab, QObject::tr("Parameter"));
    tabWidget->addTab(tab_2, QObject::tr("Description"));
    tabWidget->addTab(tab_3, QObject::tr("Misc"));
    tabWidget->addTab(tab_4, QObject::tr("Preview"));
    editorColumn->addWidget(tabWidget, 1);
    paramResetButton = peButton("paramResetButton", QObject::tr("Reset editor"));
    paramSaveButton
        = peButton("paramSaveButton", QObject::tr("Save changes (or make new parameter if this name does not exist)"));
    paramSaveButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    editorColumn->addLayout(peButtonRow({paramResetButton, paramSaveButton}));
    propertiesLayout->addLayout(editorColumn, 1);

    // The "Parameter" tab: the fields every type has, then a page per type.
    auto *paramTabLayout = new QVBoxLayout(tab);
    auto *common = new QGridLayout;
    nameEdit = peLine("nameEdit");
    longNameEdit = peLine("longNameEdit");
    typeBox = peCombo("typeBox",
                      {QObject::tr("Undefined"), QObject::tr("Double"), QObject::tr("Int"), QObject::tr("String"),
                       QObject::tr("Enum"), QObject::tr("Bool"), QObject::tr("Bitfield")});
    transmittableBox = peCombo("transmittableBox", {QObject::tr("True"), QObject::tr("False")});
    const QList<QPair<QString, QWidget *>> commonRows{{QObject::tr("Name"), nameEdit},
                                                      {QObject::tr("Long Name"), longNameEdit},
                                                      {QObject::tr("Type"), typeBox},
                                                      {QObject::tr("Transmittable"), transmittableBox}};
    for (int i = 0; i < commonRows.size(); ++i) {
        common->addWidget(new QLabel(commonRows[i].first), i, 0);
        common->addWidget(commonRows[i].second, i, 1);
    }
    paramTabLayout->addLayout(common);
    stackedWidget = new QStackedWidget;
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->setFrameShape(QFrame::Box);
    paramTabLayout->addWidget(stackedWidget, 1);

    auto addPage = [this](const QList<QPair<QString, QWidget *>> &rows) {
        auto *page = new QWidget;
        auto *grid = new QGridLayout(page);
        for (int i = 0; i < rows.size(); ++i) {
            auto *label = new QLabel(rows[i].first);
            grid->addWidget(label, i, 0);
            grid->addWidget(rows[i].second, i, 1);
        }
        grid->setRowStretch(int(rows.size()), 1);
        stackedWidget->addWidget(page);
        return grid;
    };

    // Undefined
    addPage({});

    // Double
    doubleValBox = peDouble("doubleValBox", 1e10);
    doubleMaxBox = peDouble("doubleMaxBox", 1e11);
    doubleMinBox = peDouble("doubleMinBox", 1e11);
    doubleStep = peDouble("doubleStep", 1e8, 8, 0.0, false);
    doubleShowDisplayBox = peCheck("doubleShowDisplayBox", QObject::tr("Show Display"));
    doubleEditorScaleBox = peDouble("doubleEditorScaleBox", 1e8, 8, 0.0, false);
    doubleEditPercentageBox = peCheck("doubleEditPercentageBox", QObject::tr("Edit as Percentage"));
    doubleDecimalsBox = peInt("doubleDecimalsBox", 0, 10);
    doubleSuffixEdit = peLine("doubleSuffixEdit");
    doubleTxTypeBox = peCombo("doubleTxTypeBox", {"DOUBLE_16", "DOUBLE_32", "DOUBLE_32_AUTO"});
    doubleTxScaleBaseBox = peDouble("doubleTxScaleBaseBox", 99.99, 2, 0.0, false);
    doubleTxScaleTimesLabel = new QLabel(QStringLiteral("x 10^"));
    doubleTxScaleExpBox = peInt("doubleTxScaleExpBox", -99, 99);
    auto *scaleRow = new QWidget;
    auto *scaleLayout = new QHBoxLayout(scaleRow);
    scaleLayout->setContentsMargins(0, 0, 0, 0);
    scaleLayout->addWidget(doubleTxScaleBaseBox, 1);
    scaleLayout->addWidget(doubleTxScaleTimesLabel);
    scaleLayout->addWidget(doubleTxScaleExpBox, 1);
    QGridLayout *doubleGrid
        = addPage({{QObject::tr("Default Value"), doubleValBox},
                   {QObject::tr("Maximum Value"), doubleMaxBox},
                   {QObject::tr("Minimum Value"), doubleMinBox},
                   {QObject::tr("Editor Step"), pePair(doubleStep, doubleShowDisplayBox)},
                   {QObject::tr("Editor Scale"), pePair(doubleEditorScaleBox, doubleEditPercentageBox)},
                   {QObject::tr("Editor Decimals"), doubleDecimalsBox},
                   {QObject::tr("Suffix"), doubleSuffixEdit},
                   {QObject::tr("TX Type"), doubleTxTypeBox},
                   {QObject::tr("TX  Scale"), scaleRow}});
    doubleTxScaleLabel = qobject_cast<QLabel *>(doubleGrid->itemAtPosition(8, 0)->widget());
    doubleTxScaleLabel->setObjectName(QStringLiteral("doubleTxScaleLabel"));

    // Int
    intValBox = peInt("intValBox", -100000000, 100000000);
    intMaxBox = peInt("intMaxBox", -100000000, 100000000);
    intMinBox = peInt("intMinBox", -100000000, 100000000);
    intStepBox = peInt("intStepBox", -100000000, 100000000);
    intShowDisplayBox = peCheck("intShowDisplayBox", QObject::tr("Show Display"));
    intEditorScaleBox = peDouble("intEditorScaleBox", 1e8, 8, 0.0, false);
    intEditPercentageBox = peCheck("intEditPercentageBox", QObject::tr("Edit as Percentage"));
    intSuffixEdit = peLine("intSuffixEdit");
    intTxTypeBox = peCombo("intTxTypeBox", {"UINT_8", "INT_8", "UINT_16", "INT_16", "UINT_32", "INT_32"});
    addPage({{QObject::tr("Default Value"), intValBox},
             {QObject::tr("Max"), intMaxBox},
             {QObject::tr("Min"), intMinBox},
             {QObject::tr("Editor Step"), pePair(intStepBox, intShowDisplayBox)},
             {QObject::tr("Editor Scale"), pePair(intEditorScaleBox, intEditPercentageBox)},
             {QObject::tr("Suffix"), intSuffixEdit},
             {QObject::tr("TX Type"), intTxTypeBox}});

    // String
    stringValEdit = peLine("stringValEdit");
    stringMaxLenBox = peInt("stringMaxLenBox", 0, 999);
    addPage({{QObject::tr("Default Value"), stringValEdit}, {QObject::tr("Max Length"), stringMaxLenBox}});

    // Enum
    {
        auto *page = new QWidget;
        auto *l = new QVBoxLayout(page);
        enumList = peList("enumList", false);
        enumRemoveButton = peButton("enumRemoveButton", QObject::tr("Delete"));
        enumMoveDownButton = peButton("enumMoveDownButton", QObject::tr("Move down"));
        enumMoveUpButton = peButton("enumMoveUpButton", QObject::tr("Move up"));
        enumAddButton = peButton("enumAddButton", QObject::tr("Add new"));
        l->addWidget(enumList);
        l->addLayout(peButtonRow({enumRemoveButton, enumMoveDownButton, enumMoveUpButton, enumAddButton}));
        stackedWidget->addWidget(page);
    }

    // Bool
    boolBox = peCombo("boolBox", {QObject::tr("False"), QObject::tr("True")});
    addPage({{QObject::tr("Default Value"), boolBox}});

    // Bitfield
    {
        auto *page = new QWidget;
        auto *l = new QVBoxLayout(page);
        bitfieldValBox = peInt("bitfieldValBox", 0, 255);
        bitfieldValBox->setPrefix(QObject::tr("Value: "));
        bitfieldWidget = peList("bitfieldWidget", false);
        for (int i = 0; i < 8; ++i) {
            auto *item = new QListWidgetItem(QStringLiteral("Bit %1").arg(i));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            bitfieldWidget->addItem(item);
        }
        l->addWidget(bitfieldValBox);
        l->addWidget(bitfieldWidget);
        stackedWidget->addWidget(page);
    }

    // Description, Misc and Preview
    auto *descriptionLayout = new QVBoxLayout(tab_2);
    descriptionEdit = new MRichTextEdit;
    descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    descriptionLayout->addWidget(descriptionEdit);
    auto *miscLayout = new QGridLayout(tab_3);
    cDefineEdit = peLine("cDefineEdit");
    miscLayout->addWidget(new QLabel(QObject::tr("C Define")), 0, 0);
    miscLayout->addWidget(cDefineEdit, 0, 1);
    miscLayout->setRowStretch(1, 1);
    auto *previewLayout = new QVBoxLayout(tab_4);
    previewLabel = new QLabel(QObject::tr("This is what the editor of this parameter is going to look like. This "
                                          "preview is updated when a parameter is opened for editing, and when "
                                          "changes are saved."));
    previewLabel->setAlignment(Qt::AlignCenter);
    previewLabel->setWordWrap(true);
    previewLayout->addWidget(previewLabel);
    previewTable = new ParamTable;
    previewTable->setObjectName(QStringLiteral("previewTable"));
    previewLayout->addWidget(previewTable, 1);

    // Serialisation column
    paramSerialOrderList = peList("paramSerialOrderList", true);
    serRemoveButton = peButton("serRemoveButton", QObject::tr("Delete"));
    serDownButton = peButton("serDownButton", QObject::tr("Move down"));
    serUpButton = peButton("serUpButton", QObject::tr("Move up"));
    serAddButton = peButton("serAddButton", QObject::tr("Add new"));
    propertiesLayout->addLayout(peListColumn(QObject::tr("Serialization Order"), paramSerialOrderList,
                                             {serRemoveButton, serDownButton, serUpButton, serAddButton}));

    // Grouping tab
    auto *groupingLayout = new QHBoxLayout(tab_6);
    groupList = peList("groupList", false);
    groupRemoveButton = peButton("groupRemoveButton", QObject::tr("Delete"));
    groupDownButton = peButton("groupDownButton", QObject::tr("Move down"));
    groupUpButton = peButton("groupUpButton", QObject::tr("Move up"));
    groupAddButton = peButton("groupAddButton", QObject::tr("Add group"));
    groupEditButton = peButton("groupEditButton", QString());
    groupingLayout->addLayout(
        peListColumn(QObject::tr("Groups"), groupList,
                     {groupRemoveButton, groupDownButton, groupUpButton, groupAddButton, groupEditButton}));
    subgroupList = peList("subgroupList", false);
    subgroupRemoveButton = peButton("subgroupRemoveButton", QObject::tr("Delete"));
    subgroupDownButton = peButton("subgroupDownButton", QObject::tr("Move down"));
    subgroupUpButton = peButton("subgroupUpButton", QObject::tr("Move up"));
    subgroupAddButton = peButton("subgroupAddButton", QObject::tr("Add group"));
    subgroupEditButton = peButton("subgroupEditButton", QString());
    groupingLayout->addLayout(peListColumn(
        QObject::tr("Subgroups"), subgroupList,
        {subgroupRemoveButton, subgroupDownButton, subgroupUpButton, subgroupAddButton, subgroupEditButton}));
    groupParamList = peList("groupParamList", false);
    groupParamList->setAcceptDrops(true);
    groupParamList->setDragDropMode(QAbstractItemView::DropOnly);
    groupParamRemoveButton = peButton("groupParamRemoveButton", QObject::tr("Delete"));
    groupParamDownButton = peButton("groupParamDownButton", QObject::tr("Move down"));
    groupParamUpButton = peButton("groupParamUpButton", QObject::tr("Move up"));
    groupParamAddButton = peButton("groupParamAddButton", QObject::tr("Add new"));
    groupParamEditButton = peButton("groupParamEditButton", QString());
    groupingLayout->addLayout(peListColumn(
        QObject::tr("Parameters"), groupParamList,
        {groupParamRemoveButton, groupParamDownButton, groupParamUpButton, groupParamAddButton, groupParamEditButton}));

    window->setCentralWidget(central);

    // Menus
    auto action = [window](const char *name, const QString &text) {
        auto *a = new QAction(text, window);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    actionLoad_XML = action("actionLoad_XML", QObject::tr("Load XML"));
    actionSave_XML_as = action("actionSave_XML_as", QObject::tr("Save XML as..."));
    actionSave_Configuration_C_Header_as
        = action("actionSave_Configuration_C_Header_as", QObject::tr("Save Configuration C Header as..."));
    actionSave_Configuration_C_Header_ifdef_wrapped_as
        = action("actionSave_Configuration_C_Header_ifdef_wrapped_as",
                 QObject::tr("Save Configuration C Header (ifdef wrapped) as..."));
    actionSave_Configuration_C_Header_ifdef_wrapped_as->setToolTip(
        QObject::tr("Save Configuration C Header (ifdef wrapped) as"));
    actionDeleteAll = action("actionDeleteAll", QObject::tr("Delete All Data"));
    actionCalculatePacketSize = action("actionCalculatePacketSize", QObject::tr("Calculate Packet Size"));
    actionCalculateCompressedCArraySize
        = action("actionCalculateCompressedCArraySize", QObject::tr("Calculate Compressed C Array Size"));
    actionExportConfigurationParser
        = action("actionExportConfigurationParser", QObject::tr("Export Configuration Parser"));
    actionExportCompressedCArray = action("actionExportCompressedCArray", QObject::tr("Export Compressed C Array"));
    actionSave_XML_and_export_config_parser_and_compressed_C_array
        = action("actionSave_XML_and_export_config_parser_and_compressed_C_array",
                 QObject::tr("Save XML and export config, parser and compressed C array"));

    QMenuBar *bar = window->menuBar();
    menuFile = bar->addMenu(QObject::tr("File"));
    menuFile->setObjectName(QStringLiteral("menuFile"));
    menuFile->addActions({actionLoad_XML, actionSave_XML_as, actionSave_Configuration_C_Header_as,
                          actionSave_Configuration_C_Header_ifdef_wrapped_as});
    menuEdit = bar->addMenu(QObject::tr("Edit"));
    menuEdit->setObjectName(QStringLiteral("menuEdit"));
    menuEdit->addAction(actionDeleteAll);
    menuTools = bar->addMenu(QObject::tr("Tools"));
    menuTools->setObjectName(QStringLiteral("menuTools"));
    menuTools->addActions({actionCalculatePacketSize, actionCalculateCompressedCArraySize,
                           actionExportConfigurationParser, actionExportCompressedCArray,
                           actionSave_XML_and_export_config_parser_and_compressed_C_array});

    statusBar = window->statusBar();
    statusBar->setObjectName(QStringLiteral("statusBar"));

    tabWidget_2->setCurrentIndex(0);
    tabWidget->setCurrentIndex(0);
    stackedWidget->setCurrentIndex(0);
    intTxTypeBox->setCurrentIndex(0);
}

QList<ParameterEditorForm::IconEntry> ParameterEditorForm::icons() const
{
    QList<IconEntry> list;
    auto add = [&list](const QString &path, const QList<QObject *> &targets) {
        for (QObject *t : targets) {
            list.append({t, path});
        }
    };
    add(kPeIconDelete,
        {paramRemoveButton, enumRemoveButton, serRemoveButton, groupRemoveButton, subgroupRemoveButton,
         groupParamRemoveButton, actionDeleteAll});
    add(kPeIconDown,
        {paramDownButton, enumMoveDownButton, serDownButton, groupDownButton, subgroupDownButton,
         groupParamDownButton});
    add(kPeIconUp, {paramUpButton, enumMoveUpButton, serUpButton, groupUpButton, subgroupUpButton, groupParamUpButton});
    add(kPeIconAdd, {enumAddButton, serAddButton, groupAddButton, subgroupAddButton, groupParamAddButton});
    add(kPeIconEdit, {groupEditButton, subgroupEditButton, groupParamEditButton});
    add(kPeIconOpen, {paramOpenButton, actionLoad_XML});
    add(kPeIconReset, {paramResetButton});
    add(kPeIconSave, {paramSaveButton});
    add(kPeIconCalc, {actionCalculatePacketSize, actionCalculateCompressedCArraySize});
    add(kPeIconSaveAs,
        {actionSave_XML_as, actionSave_Configuration_C_Header_as, actionSave_Configuration_C_Header_ifdef_wrapped_as,
         actionExportConfigurationParser, actionExportCompressedCArray,
         actionSave_XML_and_export_config_parser_and_compressed_C_array});
    return list;
}
