/*
 * Builds the tree of a page that compares two motors, fills in its texts and wires its signals by
 * object name. setupUi puts the test tabs and the plot above the two motor columns. Both columns
 * go through one builder, which gets the form's pointer members by reference and stores the new
 * widgets in them. Texts are set in retranslateUi, which dereferences those pointers and so must
 * run after the tree is built. Signals are connected last, so initial values and texts reach no
 * slot connected by name. Ownership follows Qt's parent chain up to the page.
 */
#include "pagemotorcomparisonform.h"

#include "deferredplot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtQuickWidgets/QQuickWidget>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

namespace {

// The context string is half of the lookup key in the translation files, so renaming it loses the
// translations of the whole form. Without a match, translate returns the source text, decoded as
// UTF-8.
QString motorCompTr(const char *text)
{
    return QCoreApplication::translate("PageMotorComparison", text);
}

// W needs a constructor that takes a parent widget. A non-null parent owns the result. When the
// parent is a QSplitter, creating the child also inserts it as the next pane, which is why the
// splitters here need no addWidget call and why creation order sets pane order.
template <typename W> W *motorCompMake(QWidget *parent, const char *name)
{
    auto *w = new W(parent);
    // The name is what connectSlotsByName later searches for, so it has to equal the part between
    // "on_" and the signal in the page's slot names.
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QDoubleSpinBox *motorCompBox(QWidget *parent, const char *name, double min, double max, double step, int decimals,
                             double value)
{
    // The order of the setters matters. A new box has two decimals and a range of 0 to 99.99, and
    // it rounds limits and value to the current decimals and clamps the value to the current
    // range. With setValue first, a maximum speed of 50000 would be cut to 99.99; with setRange
    // before setDecimals, a limit with three decimals would be rounded to two.
    auto *box = motorCompMake<QDoubleSpinBox>(parent, name);
    box->setDecimals(decimals);
    box->setRange(min, max);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

QIcon motorCompFormIcon(const char *path)
{
    return QIcon(QString::fromLatin1(path));
}

// Holds both pictures in one icon, and a checkable button then picks the Off or On file from its
// checked state, so no code has to swap icons on a toggle.
QIcon motorCompSwitchIcon(const char *off, const char *on)
{
    QIcon icon;
    icon.addFile(QString::fromLatin1(off), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QString::fromLatin1(on), QSize(), QIcon::Normal, QIcon::On);
    return icon;
}

// Toggles start checked and get a fixed size. With checkable false the button is a plain push
// action that keeps its default font and size policy.
QToolButton *motorCompToolButton(QWidget *parent, const char *name, QIcon icon, bool checkable)
{
    auto *button = motorCompMake<QToolButton>(parent, name);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    if (checkable) {
        button->setCheckable(true);
        button->setChecked(true);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QFont font = button->font();
        font.setPointSize(3);
        button->setFont(font);
    }
    return button;
}

// One motor's column: settings grid, configuration source and results table.
struct MotorCompColumn
{
    // The members are references to pointers, so assigning through them sets the form's own
    // fields, even through a const MotorCompColumn. The struct is filled by position, and several
    // neighbours share a type: swapping gearEfficiency and maxRpm in an initialiser would compile
    // and put the widgets in the wrong fields. Keep this order and the lists in setupUi and
    // retranslateUi in step.
    QDoubleSpinBox *&gearing;
    QCheckBox *&mtpa;
    QPushButton *&setupGearing;
    QDoubleSpinBox *&gearEfficiency;
    QDoubleSpinBox *&maxRpm;
    QDoubleSpinBox *&motorNum;
    QDoubleSpinBox *&fw;
    QDoubleSpinBox *&tempInc;
    QRadioButton *&confLocal;
    QRadioButton *&confFile;
    QLineEdit *&confFileEdit;
    QPushButton *&confChoose;
    QPushButton *&loadConf;
    QTableWidget *&table;
};

// Creates one motor's widgets inside group and stores each pointer through c or the reference
// parameters. names must hold 19 entries in the order of the indices used below: 0 to 2 for the
// outer layouts, 3 to 10 for the settings, 11 to 17 for the configuration source and 18 for the
// table. It arrives as a bare pointer, so its length is not checked.
void motorCompBuildColumn(QGroupBox *group, QHBoxLayout *&row, QVBoxLayout *&column, QGridLayout *&settings,
                          QGroupBox *&confGroup, QGridLayout *&confGrid, const char *const names[],
                          const MotorCompColumn &c, int tempDecimals)
{
    group->setAlignment(Qt::AlignHCenter);
    // Passing group installs this layout on it. The column and settings layouts start without a
    // parent and are adopted by the addLayout calls further down.
    row = new QHBoxLayout(group);
    row->setObjectName(QString::fromLatin1(names[0]));
    column = new QVBoxLayout();
    column->setObjectName(QString::fromLatin1(names[1]));
    settings = new QGridLayout();
    settings->setObjectName(QString::fromLatin1(names[2]));
    settings->setSpacing(2);

    // The lower limits of gearing (0.01), efficiency (0.1) and motor count (1) keep all three
    // above zero, whatever is typed.
    c.gearing = motorCompBox(group, names[3], 0.01, 999, 0.05, 3, 1);
    QSizePolicy grow(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    c.gearing->setSizePolicy(grow);
    // The grid has four columns. Gearing spans 0 and 1, leaving 2 for the check box and 3 for the
    // button; the rows below use a span of 3 after column 0, and the last row spans all 4. A wider
    // first row needs those spans changed too.
    settings->addWidget(c.gearing, 0, 0, 1, 2);
    c.mtpa = motorCompMake<QCheckBox>(group, names[4]);
    settings->addWidget(c.mtpa, 0, 2, 1, 1);
    c.setupGearing = motorCompMake<QPushButton>(group, names[5]);
    c.setupGearing->setIcon(motorCompFormIcon(":/res/icons/motor_up.png"));
    c.setupGearing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    settings->addWidget(c.setupGearing, 0, 3, 1, 1);
    c.gearEfficiency = motorCompBox(group, names[6], 0.1, 100, 0.2, 1, 100);
    settings->addWidget(c.gearEfficiency, 1, 0, 1, 1);
    c.maxRpm = motorCompBox(group, names[7], 0, 500000, 1, 0, 50000);
    settings->addWidget(c.maxRpm, 1, 1, 1, 3);
    // A count held in a QDoubleSpinBox: zero decimals keep it whole, but value() still returns a
    // double.
    c.motorNum = motorCompBox(group, names[8], 1, 100, 1, 0, 1);
    settings->addWidget(c.motorNum, 2, 0, 1, 1);
    c.fw = motorCompBox(group, names[9], 0, 999, 1, 2, 0);
    settings->addWidget(c.fw, 2, 1, 1, 3);
    // tempDecimals changes only the precision, since the arrows step by 1 in either column. With 1
    // decimal an entry of 12.34 cannot be kept, with 2 it can.
    c.tempInc = motorCompBox(group, names[10], -200, 200, 1, tempDecimals, 0);
    settings->addWidget(c.tempInc, 3, 0, 1, 4);
    column->addLayout(settings);

    confGroup = motorCompMake<QGroupBox>(group, names[11]);
    confGrid = new QGridLayout(confGroup);
    confGrid->setObjectName(QString::fromLatin1(names[12]));
    confGrid->setSpacing(2);
    // Radio buttons exclude each other among siblings with the same parent. Having confGroup as
    // parent makes Local and File one pair, independent of the other motor's pair and of the test
    // modes.
    c.confLocal = motorCompMake<QRadioButton>(confGroup, names[13]);
    c.confLocal->setChecked(true);
    confGrid->addWidget(c.confLocal, 0, 0);
    c.confFile = motorCompMake<QRadioButton>(confGroup, names[14]);
    confGrid->addWidget(c.confFile, 1, 0);
    c.confFileEdit = motorCompMake<QLineEdit>(confGroup, names[15]);
    confGrid->addWidget(c.confFileEdit, 1, 1);
    c.confChoose = motorCompMake<QPushButton>(confGroup, names[16]);
    c.confChoose->setIcon(motorCompFormIcon(":/res/icons/Open Folder-96.png"));
    confGrid->addWidget(c.confChoose, 1, 2);
    c.loadConf = motorCompMake<QPushButton>(confGroup, names[17]);
    c.loadConf->setIcon(motorCompFormIcon(":/res/icons/motor_up.png"));
    c.loadConf->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    confGrid->addWidget(c.loadConf, 1, 3);
    column->addWidget(confGroup);
    // The expanding spacer takes the spare height, so the settings stay at the top while the table
    // beside them grows.
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    row->addLayout(column);

    c.table = motorCompMake<QTableWidget>(group, names[18]);
    c.table->setColumnCount(3);
    for (int i = 0; i < 3; ++i) {
        // The header items have to exist before motorCompColumnTexts runs, because
        // horizontalHeaderItem returns null for a column that was never given one. The table takes
        // ownership of them.
        c.table->setHorizontalHeaderItem(i, new QTableWidgetItem());
    }
    // Cell text cannot be edited by the user, and a click selects the whole row; Ctrl and Shift
    // extend the selection to several rows.
    c.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.table->setAlternatingRowColors(true);
    c.table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    c.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.table->horizontalHeader()->setStretchLastSection(true);
    row->addWidget(c.table);
}

// Needs a column that motorCompBuildColumn has already filled, as it dereferences the pointers
// without a check. It changes no numeric value, so it can run again after a language change.
void motorCompColumnTexts(const MotorCompColumn &c)
{
    c.gearing->setPrefix(motorCompTr("Gearing: "));
    c.gearing->setSuffix(QString());
    c.gearing->setToolTip(motorCompTr("Gear Ratio"));
    c.mtpa->setText(motorCompTr("MTPA"));
    c.setupGearing->setText(QString());
    c.setupGearing->setToolTip(motorCompTr("Get gearing from config"));
    c.gearEfficiency->setPrefix(motorCompTr("Gear Eff: "));
    c.gearEfficiency->setSuffix(motorCompTr(" %"));
    c.maxRpm->setPrefix(motorCompTr("Max RPM: "));
    c.maxRpm->setToolTip(motorCompTr("Maximum motor shaft RPM"));
    c.motorNum->setPrefix(motorCompTr("Motors: "));
    c.motorNum->setToolTip(motorCompTr("Number of motors in parallel"));
    c.fw->setPrefix(motorCompTr("FW: "));
    c.fw->setSuffix(motorCompTr(" A"));
    c.fw->setToolTip(motorCompTr("Field Weakening Current"));
    c.tempInc->setPrefix(motorCompTr("Temp Increase: "));
    // Prefixes and suffixes are only shown around the number; value() returns it without them. The
    // degree sign is not ASCII, so this file must stay encoded as UTF-8.
    c.tempInc->setSuffix(motorCompTr(" °C"));
    c.confLocal->setText(motorCompTr("Local"));
    c.confLocal->setToolTip(motorCompTr("Use mcconf from connected KELB"));
    c.confFile->setText(motorCompTr("File"));
    c.confChoose->setText(QString());
    c.loadConf->setText(QString());
    c.loadConf->setToolTip(motorCompTr("Load selected motor configuration in Fernwick Tool"));
    c.table->horizontalHeaderItem(0)->setText(motorCompTr("Name"));
    c.table->horizontalHeaderItem(1)->setText(motorCompTr("Value"));
    c.table->horizontalHeaderItem(2)->setText(motorCompTr("Plot Scale"));
}

} // namespace

// Call it once for a page that has no layout yet. It overwrites the pointers in the form and hands
// the widgets to the page, which deletes them with itself.
void PageMotorComparisonForm::setupUi(QWidget *page)
{
    // A name that the caller has already given to the page is kept.
    if (page->objectName().isEmpty()) {
        page->setObjectName(QStringLiteral("PageMotorComparison"));
    }
    page->resize(1450, 945);

    verticalLayout_6 = new QVBoxLayout(page);
    verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
    // The outer splitter stacks two panes: the inner splitter made next, with tabs and plot side
    // by side, and later splitter_3 with the motors.
    splitter_2 = motorCompMake<QSplitter>(page, "splitter_2");
    splitter_2->setOrientation(Qt::Vertical);
    splitter = motorCompMake<QSplitter>(splitter_2, "splitter");
    splitter->setOrientation(Qt::Horizontal);
    // Applies to this splitter alone: neither the tabs nor the plot can be dragged down to
    // nothing.
    splitter->setChildrenCollapsible(false);

    // Test modes and values, and the custom test.
    tabWidget = motorCompMake<QTabWidget>(splitter, "tabWidget");
    tabWidget->setTabShape(QTabWidget::Triangular);
    tabWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    // The tab page starts without a parent and belongs to tabWidget only once addTab is called
    // below. The same goes for tab_2.
    tab = motorCompMake<QWidget>(nullptr, "tab");
    verticalLayout_5 = new QVBoxLayout(tab);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setSpacing(4);
    verticalLayout_5->setContentsMargins(8, 8, 8, 8);

    gridLayout_4 = new QGridLayout();
    gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
    // The seven mode buttons share tab as their parent, which makes them mutually exclusive; their
    // place in the grid has no influence on that. A mode button created under another parent would
    // fall out of the group.
    testModeTorqueButton = motorCompMake<QRadioButton>(tab, "testModeTorqueButton");
    testModeTorqueButton->setChecked(true);
    gridLayout_4->addWidget(testModeTorqueButton, 0, 0);
    testModeRpmButton = motorCompMake<QRadioButton>(tab, "testModeRpmButton");
    gridLayout_4->addWidget(testModeRpmButton, 0, 1);
    testModeVbusButton = motorCompMake<QRadioButton>(tab, "testModeVbusButton");
    gridLayout_4->addWidget(testModeVbusButton, 0, 2);
    testModeRpmPowerButton = motorCompMake<QRadioButton>(tab, "testModeRpmPowerButton");
    gridLayout_4->addWidget(testModeRpmPowerButton, 1, 0);
    testModeExpButton = motorCompMake<QRadioButton>(tab, "testModeExpButton");
    gridLayout_4->addWidget(testModeExpButton, 1, 1);
    testModeVBFWButton = motorCompMake<QRadioButton>(tab, "testModeVBFWButton");
    gridLayout_4->addWidget(testModeVBFWButton, 1, 2);
    testModeVBRPMButton = motorCompMake<QRadioButton>(tab, "testModeVBRPMButton");
    gridLayout_4->addWidget(testModeVBRPMButton, 2, 0);
    verticalLayout_5->addLayout(gridLayout_4);

    gridLayout_3 = new QGridLayout();
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setSpacing(2);
    testPowerBox = motorCompBox(tab, "testPowerBox", 0.1, 999999, 100, 1, 2000);
    // The enabled flags in this grid match the Torque mode checked above, which works with the set
    // torque and the set RPM. Power, start RPM, base torque, exponent and bus voltage therefore
    // start disabled. The flags are set by hand, not derived from the buttons, so a different
    // default mode needs different flags here.
    testPowerBox->setEnabled(false);
    gridLayout_3->addWidget(testPowerBox, 0, 0);
    // Torque can be entered with either sign, while the RPM boxes start at 0.
    testTorqueBox = motorCompBox(tab, "testTorqueBox", -9999, 9999, 0.5, 3, 3);
    gridLayout_3->addWidget(testTorqueBox, 0, 1);
    testRpmStartBox = motorCompBox(tab, "testRpmStartBox", 0, 999999, 100, 0, 500);
    testRpmStartBox->setEnabled(false);
    gridLayout_3->addWidget(testRpmStartBox, 1, 0);
    testRpmBox = motorCompBox(tab, "testRpmBox", 0, 999999, 100, 0, 8000);
    gridLayout_3->addWidget(testRpmBox, 1, 1);
    testExpBaseTorqueBox = motorCompBox(tab, "testExpBaseTorqueBox", 0, 999, 0.2, 3, 0);
    testExpBaseTorqueBox->setEnabled(false);
    gridLayout_3->addWidget(testExpBaseTorqueBox, 2, 0);
    // One arrow click moves the exponent by 0.1, from 2.7 to 2.8, while typing allows hundredths;
    // anything above 4 is refused.
    testExpBox = motorCompBox(tab, "testExpBox", 0, 4, 0.1, 2, 2.7);
    testExpBox->setEnabled(false);
    gridLayout_3->addWidget(testExpBox, 2, 1);
    testNegativeBox = motorCompMake<QCheckBox>(tab, "testNegativeBox");
    gridLayout_3->addWidget(testNegativeBox, 3, 0);
    testVbusBox = motorCompBox(tab, "testVbusBox", 0, 9999, 1, 1, 48);
    testVbusBox->setEnabled(false);
    gridLayout_3->addWidget(testVbusBox, 3, 1);
    verticalLayout_5->addLayout(gridLayout_3);

    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    testRunButton = motorCompMake<QPushButton>(tab, "testRunButton");
    testRunButton->setIcon(motorCompFormIcon(":/res/icons/Process-96.png"));
    horizontalLayout_5->addWidget(testRunButton);
    testLiveUpdateBox = motorCompMake<QCheckBox>(tab, "testLiveUpdateBox");
    testLiveUpdateBox->setChecked(true);
    horizontalLayout_5->addWidget(testLiveUpdateBox);
    verticalLayout_5->addLayout(horizontalLayout_5);
    verticalLayout_5->addItem(new QSpacerItem(17, 193, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The title is empty for now. retranslateUi finds the tab again with indexOf, so it does not
    // depend on the tab's position.
    tabWidget->addTab(tab, QString());

    tab_2 = motorCompMake<QWidget>(nullptr, "tab_2");
    verticalLayout_7 = new QVBoxLayout(tab_2);
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    verticalLayout_7->setSpacing(4);
    verticalLayout_7->setContentsMargins(4, 4, 4, 4);
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(2);
    qmlFileEdit = motorCompMake<QLineEdit>(tab_2, "qmlFileEdit");
    horizontalLayout_3->addWidget(qmlFileEdit);
    qmlChooseButton = motorCompMake<QPushButton>(tab_2, "qmlChooseButton");
    qmlChooseButton->setIcon(motorCompFormIcon(":/res/icons/Open Folder-96.png"));
    horizontalLayout_3->addWidget(qmlChooseButton);
    qmlRunButton = motorCompMake<QPushButton>(tab_2, "qmlRunButton");
    qmlRunButton->setIcon(motorCompFormIcon(":/res/icons/Circled Play-96.png"));
    horizontalLayout_3->addWidget(qmlRunButton);
    qmlStopButton = motorCompMake<QPushButton>(tab_2, "qmlStopButton");
    qmlStopButton->setIcon(motorCompFormIcon(":/res/icons/Stop Sign-96.png"));
    horizontalLayout_3->addWidget(qmlStopButton);
    verticalLayout_7->addLayout(horizontalLayout_3);
    qmlWidget = motorCompMake<QQuickWidget>(tab_2, "qmlWidget");
    // The root item of a loaded QML file follows the size of this widget instead of dictating it.
    // No source is set here, so the view starts empty.
    qmlWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    verticalLayout_7->addWidget(qmlWidget);
    tabWidget->addTab(tab_2, QString());

    // The plot with its title, names, points and export row.
    layoutWidget = motorCompMake<QWidget>(splitter, "layoutWidget");
    // A splitter holds widgets, not layouts, so layoutWidget serves as the carrier that turns the
    // plot area into the second pane.
    verticalLayout = new QVBoxLayout(layoutWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(2);
    titleEdit = motorCompMake<QLineEdit>(layoutWidget, "titleEdit");
    horizontalLayout_4->addWidget(titleEdit);
    compAEdit = motorCompMake<QLineEdit>(layoutWidget, "compAEdit");
    horizontalLayout_4->addWidget(compAEdit);
    compBEdit = motorCompMake<QLineEdit>(layoutWidget, "compBEdit");
    horizontalLayout_4->addWidget(compBEdit);
    // Zero decimals give whole point counts from 5 to 9999, though value() returns a double that
    // has to be converted before it is used as a count.
    pointsBox = motorCompBox(layoutWidget, "pointsBox", 5, 9999, 1, 0, 1000);
    horizontalLayout_4->addWidget(pointsBox);
    scatterPlotBox = motorCompMake<QCheckBox>(layoutWidget, "scatterPlotBox");
    horizontalLayout_4->addWidget(scatterPlotBox);
    verticalLayout->addLayout(horizontalLayout_4);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(2);
    // The spacer comes first in the row and takes the free width, which pushes the export controls
    // to the right edge.
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    label = motorCompMake<QLabel>(layoutWidget, "label");
    horizontalLayout_2->addWidget(label);
    saveWidthBox = motorCompMake<QSpinBox>(layoutWidget, "saveWidthBox");
    saveWidthBox->setRange(0, 9999);
    saveWidthBox->setValue(1280);
    saveWidthBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    horizontalLayout_2->addWidget(saveWidthBox);
    saveHeightBox = motorCompMake<QSpinBox>(layoutWidget, "saveHeightBox");
    saveHeightBox->setRange(0, 9999);
    saveHeightBox->setValue(720);
    saveHeightBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    horizontalLayout_2->addWidget(saveHeightBox);
    savePlotPdfButton = motorCompMake<QPushButton>(layoutWidget, "savePlotPdfButton");
    savePlotPdfButton->setIcon(motorCompFormIcon(":/res/icons/Line Chart-96.png"));
    horizontalLayout_2->addWidget(savePlotPdfButton);
    savePlotPngButton = motorCompMake<QPushButton>(layoutWidget, "savePlotPngButton");
    savePlotPngButton->setIcon(motorCompFormIcon(":/res/icons/Line Chart-96.png"));
    horizontalLayout_2->addWidget(savePlotPngButton);
    verticalLayout->addLayout(horizontalLayout_2);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // This creation needs the full DeferredPlot type from deferredplot.h; the form's header only
    // declares the name. The type must derive from QWidget and accept a parent widget.
    plot = motorCompMake<DeferredPlot>(layoutWidget, "plot");
    // The plot takes the extra width, since the button frame next to it has a fixed one.
    plot->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    horizontalLayout->addWidget(plot);
    buttonFrame = motorCompMake<QFrame>(layoutWidget, "buttonFrame");
    buttonFrame->setFrameShape(QFrame::StyledPanel);
    buttonFrame->setFrameShadow(QFrame::Plain);
    buttonFrame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    verticalLayout_3 = new QVBoxLayout(buttonFrame);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(3);
    verticalLayout_3->setContentsMargins(2, 2, 2, 2);
    // Autoscale and both zoom directions are toggles that start switched on; rescale below is not
    // checkable and only reports clicks.
    autoscaleButton
        = motorCompToolButton(buttonFrame, "autoscaleButton",
                              motorCompSwitchIcon(":/res/icons/size_off.png", ":/res/icons/size_on.png"), true);
    verticalLayout_3->addWidget(autoscaleButton);
    zoomHButton
        = motorCompToolButton(buttonFrame, "zoomHButton",
                              motorCompSwitchIcon(":/res/icons/expand_off.png", ":/res/icons/expand_on.png"), true);
    verticalLayout_3->addWidget(zoomHButton);
    zoomVButton
        = motorCompToolButton(buttonFrame, "zoomVButton",
                              motorCompSwitchIcon(":/res/icons/expand_v_off.png", ":/res/icons/expand_v_on.png"), true);
    verticalLayout_3->addWidget(zoomVButton);
    rescaleButton
        = motorCompToolButton(buttonFrame, "rescaleButton", motorCompFormIcon(":/res/icons/size_off.png"), false);
    verticalLayout_3->addWidget(rescaleButton);
    verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Must come after the buttons are in the layout, because the size hint is computed from them:
    // the widest button plus the 2 pixel margins on each side and the frame. Taken earlier, it
    // would fix the width of an empty frame.
    buttonFrame->setFixedWidth(buttonFrame->sizeHint().width());
    horizontalLayout->addWidget(buttonFrame);
    verticalLayout->addLayout(horizontalLayout);

    // The two motors.
    splitter_3 = motorCompMake<QSplitter>(splitter_2, "splitter_3");
    // This is the lower pane of splitter_2, as it was created after the upper one. Its two group
    // boxes become the left and right panes in the order they are made.
    splitter_3->setOrientation(Qt::Horizontal);
    groupBox = motorCompMake<QGroupBox>(splitter_3, "groupBox");
    // Entries are read by index in motorCompBuildColumn, and each string equals the name of the
    // member that receives the widget. A new entry in the middle shifts all later ones, so the
    // builder's indices and both arrays have to change together.
    static const char *const m1Names[]
        = {"horizontalLayout_7",   "verticalLayout_2",    "gridLayout_5",     "m1GearingBox",      "m1MtpaBox",
           "m1SetupGearingButton", "m1GearEfficiencyBox", "m1MaxRpmBox",      "m1MotorNumBox",     "m1FwBox",
           "m1TempIncBox",         "groupBox_2",          "gridLayout",       "m1ConfLocalButton", "m1ConfFileButton",
           "m1ConfFileEdit",       "m1ConfChooseButton",  "m1LoadConfButton", "m1PlotTable"};
    // The braced list makes a temporary MotorCompColumn whose references are bound to this form's
    // members. It lives until the call ends, so the builder must not keep it.
    motorCompBuildColumn(groupBox, horizontalLayout_7, verticalLayout_2, gridLayout_5, groupBox_2, gridLayout, m1Names,
                         {m1GearingBox, m1MtpaBox, m1SetupGearingButton, m1GearEfficiencyBox, m1MaxRpmBox,
                          m1MotorNumBox, m1FwBox, m1TempIncBox, m1ConfLocalButton, m1ConfFileButton, m1ConfFileEdit,
                          m1ConfChooseButton, m1LoadConfButton, m1PlotTable},
                         1);
    m2Box = motorCompMake<QGroupBox>(splitter_3, "m2Box");
    static const char *const m2Names[]
        = {"horizontalLayout_6",   "verticalLayout_4",    "gridLayout_6",     "m2GearingBox",      "m2MtpaBox",
           "m2SetupGearingButton", "m2GearEfficiencyBox", "m2MaxRpmBox",      "m2MotorNumBox",     "m2FwBox",
           "m2TempIncBox",         "groupBox_4",          "gridLayout_2",     "m2ConfLocalButton", "m2ConfFileButton",
           "m2ConfFileEdit",       "m2ConfChooseButton",  "m2LoadConfButton", "m2PlotTable"};
    // The same builder with the second motor's members; apart from names and targets, only the
    // last argument differs, giving two temperature decimals instead of one.
    motorCompBuildColumn(m2Box, horizontalLayout_6, verticalLayout_4, gridLayout_6, groupBox_4, gridLayout_2, m2Names,
                         {m2GearingBox, m2MtpaBox, m2SetupGearingButton, m2GearEfficiencyBox, m2MaxRpmBox,
                          m2MotorNumBox, m2FwBox, m2TempIncBox, m2ConfLocalButton, m2ConfFileButton, m2ConfFileEdit,
                          m2ConfChooseButton, m2LoadConfButton, m2PlotTable},
                         2);

    verticalLayout_6->addWidget(splitter_2);

    // Everything retranslateUi touches exists by now. Running it before the connection below also
    // means that filling the line edits, which emits textChanged, calls no slot connected by name.
    retranslateUi(page);
    tabWidget->setCurrentIndex(0);
    // Searches the page's descendants by object name, so it has to follow addTab and the last
    // creation. For example, a page slot on_testRunButton_clicked gets the clicked signal of
    // testRunButton. A misspelt name still compiles; the slot is just never connected.
    QMetaObject::connectSlotsByName(page);
}

// Can be called again after a language change, but not before setupUi. A repeated call reaches
// connected slots, because changed line edit texts emit textChanged.
void PageMotorComparisonForm::retranslateUi(QWidget *page)
{
    page->setWindowTitle(motorCompTr("Form"));

    testModeTorqueButton->setText(motorCompTr("Torque"));
    testModeTorqueButton->setToolTip(motorCompTr("Sweep from 0 to the set torque at the set RPM."));
    testModeRpmButton->setText(motorCompTr("RPM"));
    testModeRpmButton->setToolTip(motorCompTr("Sweep from 0 to the end RPM at the set torque."));
    testModeVbusButton->setText(motorCompTr("VBus"));
    testModeVbusButton->setToolTip(motorCompTr("Torque sweep while keeping the bus voltage constant."));
    testModeRpmPowerButton->setText(motorCompTr("RPM/Power"));
    testModeRpmPowerButton->setToolTip(motorCompTr("Sweep from the start RPM to the end RPM at the set Power."));
    testModeExpButton->setText(motorCompTr("Exp"));
    // The markup stays outside the translated strings, and being rich text makes Qt wrap these
    // long tips. The two-argument arg call fills both places in one pass, so a percent sign
    // followed by a digit in the first text is not taken for a place marker.
    testModeExpButton->setToolTip(
        QStringLiteral("<html><head/><body><p>%1</p><p>%2</p></body></html>")
            .arg(motorCompTr("Torque + RPM Exponential mode. Sweep from 0 to end RPM and use the base torque + "
                             "exponent on the RPM to derive the power requirement. The test will be scaled such that "
                             "the specified power is at the full RPM. The power for the base torque will be required "
                             "in addition to that."),
                 motorCompTr("Propellers and impellers in air and water usually just have the exponent while "
                             "traction vehicles have a base torque from the rolling resistance + an exponent from "
                             "wind resistance.")));
    testModeVBFWButton->setText(motorCompTr("VB+FW"));
    testModeVBFWButton->setToolTip(
        QStringLiteral("<html><head/><body><p>%1</p></body></html>")
            .arg(motorCompTr("Torque-sweep at fixed RPM and limited bus voltage. Uses field weakening according to "
                             "the current in the FW-box.")));
    testModeVBRPMButton->setText(motorCompTr("VB+RPM"));
    testModeVBRPMButton->setToolTip(QStringLiteral("<html><head/><body><p>%1</p></body></html>")
                                        .arg(motorCompTr("RPM sweep while limiting the torque by the bus voltage.")));

    testPowerBox->setPrefix(motorCompTr("Pwr: "));
    testPowerBox->setSuffix(motorCompTr(" W"));
    testTorqueBox->setPrefix(QString());
    testTorqueBox->setSuffix(motorCompTr(" Nm"));
    testRpmStartBox->setPrefix(QString());
    testRpmStartBox->setSuffix(motorCompTr(" RPM"));
    testRpmStartBox->setToolTip(motorCompTr("Start RPM"));
    testRpmBox->setPrefix(QString());
    testRpmBox->setSuffix(motorCompTr(" RPM"));
    testRpmBox->setToolTip(motorCompTr("End RPM"));
    testExpBaseTorqueBox->setPrefix(motorCompTr("B: "));
    testExpBaseTorqueBox->setSuffix(motorCompTr(" Nm"));
    testExpBaseTorqueBox->setToolTip(motorCompTr("Base Torque"));
    testExpBox->setPrefix(motorCompTr("Exp: "));
    testExpBox->setToolTip(motorCompTr("RPM exponent"));
    testNegativeBox->setText(motorCompTr("Negative"));
    testNegativeBox->setToolTip(motorCompTr("Include negative RPM and Torque in tests."));
    testVbusBox->setPrefix(QString());
    testVbusBox->setSuffix(motorCompTr(" V"));
    testRunButton->setText(motorCompTr("Run"));
    testLiveUpdateBox->setText(motorCompTr("Live Update"));
    testLiveUpdateBox->setToolTip(motorCompTr("Re-run tests any time settings are changed."));
    tabWidget->setTabText(tabWidget->indexOf(tab), motorCompTr("Custom"));
    qmlChooseButton->setText(QString());
    qmlRunButton->setText(QString());
    qmlStopButton->setText(QString());
    tabWidget->setTabText(tabWidget->indexOf(tab_2), motorCompTr("Custom"));

    // These three texts are contents, not labels: a later call puts the defaults back over
    // whatever the user has typed.
    titleEdit->setText(motorCompTr("Graph Title"));
    compAEdit->setText(motorCompTr("Motor A"));
    compBEdit->setText(motorCompTr("Motor B"));
    pointsBox->setPrefix(motorCompTr("Plot Points: "));
    scatterPlotBox->setText(motorCompTr("ScatterPlot"));
    label->setText(motorCompTr("Export"));
    saveWidthBox->setPrefix(motorCompTr("W: "));
    saveHeightBox->setPrefix(motorCompTr("H: "));
    savePlotPdfButton->setText(motorCompTr("PDF"));
    savePlotPdfButton->setToolTip(motorCompTr("Save plot as PDF image"));
    savePlotPngButton->setText(motorCompTr("PNG"));
    savePlotPngButton->setToolTip(motorCompTr("Save plot as PNG image"));
    autoscaleButton->setToolTip(motorCompTr("Autoscale plots after updates."));
    zoomHButton->setToolTip(motorCompTr("Enable horizontal zoom"));
    zoomVButton->setToolTip(motorCompTr("Enable vertical zoom"));
    rescaleButton->setToolTip(motorCompTr("Rescale plots to fit"));

    // The group titles are fixed texts and do not follow the names entered in compAEdit and
    // compBEdit.
    groupBox->setTitle(motorCompTr("Motor A"));
    m2Box->setTitle(motorCompTr("Motor B"));
    groupBox_2->setTitle(motorCompTr("Motor Configuration"));
    groupBox_4->setTitle(motorCompTr("Motor Configuration"));
    // Uses the same member order as the build call in setupUi. Here the pointers are only read, so
    // a swapped pair would put a label on the wrong box.
    motorCompColumnTexts({m1GearingBox, m1MtpaBox, m1SetupGearingButton, m1GearEfficiencyBox, m1MaxRpmBox,
                          m1MotorNumBox, m1FwBox, m1TempIncBox, m1ConfLocalButton, m1ConfFileButton, m1ConfFileEdit,
                          m1ConfChooseButton, m1LoadConfButton, m1PlotTable});
    motorCompColumnTexts({m2GearingBox, m2MtpaBox, m2SetupGearingButton, m2GearEfficiencyBox, m2MaxRpmBox,
                          m2MotorNumBox, m2FwBox, m2TempIncBox, m2ConfLocalButton, m2ConfFileButton, m2ConfFileEdit,
                          m2ConfChooseButton, m2LoadConfButton, m2PlotTable});
}
