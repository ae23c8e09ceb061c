/*
 * Declares a plain struct that gives a page direct access to its widgets through public pointers.
 * setupUi must run first, since it fills the pointers and calls retranslateUi itself; later calls
 * to retranslateUi only renew the texts. The struct owns nothing: the widgets belong to the page
 * passed in, so the pointers may be used only while that page lives.
 */
#pragma once

// Pointers need no complete types, so the Qt headers stay out of here. Code that calls a widget's
// methods, or passes it on as a QWidget, has to include that widget's own header.
class DeferredPlot;
class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QQuickWidget;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The motor comparison page's widgets under their object names: test modes
// and values, the custom-test tab, the plot with its export and zoom
// controls, and each motor's settings, configuration source and results.
struct PageMotorComparisonForm
{
    // Builds the tree on the page, sets the texts and connects the page's
    // on_<name>_<signal> slots by name.
    void setupUi(QWidget *page);
    // Dereferences the members without null checks, so it is valid only after setupUi. It also
    // resets the title and the two motor names to their default texts.
    void retranslateUi(QWidget *page);

    // Null until setupUi assigns them. They are not cleared when the page is destroyed.
    QVBoxLayout *verticalLayout_6 = nullptr;
    QSplitter *splitter_2 = nullptr;
    QSplitter *splitter = nullptr;
    QTabWidget *tabWidget = nullptr;
    QWidget *tab = nullptr;
    QVBoxLayout *verticalLayout_5 = nullptr;
    QGridLayout *gridLayout_4 = nullptr;
    // One exclusive group, with the torque mode checked at the start.
    QRadioButton *testModeTorqueButton = nullptr;
    QRadioButton *testModeRpmButton = nullptr;
    QRadioButton *testModeVbusButton = nullptr;
    QRadioButton *testModeRpmPowerButton = nullptr;
    QRadioButton *testModeExpButton = nullptr;
    QRadioButton *testModeVBFWButton = nullptr;
    QRadioButton *testModeVBRPMButton = nullptr;
    QGridLayout *gridLayout_3 = nullptr;
    QDoubleSpinBox *testPowerBox = nullptr;
    QDoubleSpinBox *testTorqueBox = nullptr;
    QDoubleSpinBox *testRpmStartBox = nullptr;
    QDoubleSpinBox *testRpmBox = nullptr;
    QDoubleSpinBox *testExpBaseTorqueBox = nullptr;
    QDoubleSpinBox *testExpBox = nullptr;
    QCheckBox *testNegativeBox = nullptr;
    QDoubleSpinBox *testVbusBox = nullptr;
    QHBoxLayout *horizontalLayout_5 = nullptr;
    QPushButton *testRunButton = nullptr;
    QCheckBox *testLiveUpdateBox = nullptr;
    QWidget *tab_2 = nullptr;
    QVBoxLayout *verticalLayout_7 = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QLineEdit *qmlFileEdit = nullptr;
    QPushButton *qmlChooseButton = nullptr;
    QPushButton *qmlRunButton = nullptr;
    QPushButton *qmlStopButton = nullptr;
    QQuickWidget *qmlWidget = nullptr;

    QWidget *layoutWidget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QLineEdit *titleEdit = nullptr;
    QLineEdit *compAEdit = nullptr;
    QLineEdit *compBEdit = nullptr;
    // A double box used for a whole number, so its value has to be converted to an integer for
    // counting.
    QDoubleSpinBox *pointsBox = nullptr;
    QCheckBox *scatterPlotBox = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *label = nullptr;
    QSpinBox *saveWidthBox = nullptr;
    QSpinBox *saveHeightBox = nullptr;
    QPushButton *savePlotPdfButton = nullptr;
    QPushButton *savePlotPngButton = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    DeferredPlot *plot = nullptr;
    QFrame *buttonFrame = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;
    QToolButton *autoscaleButton = nullptr;
    QToolButton *zoomHButton = nullptr;
    QToolButton *zoomVButton = nullptr;
    QToolButton *rescaleButton = nullptr;

    QSplitter *splitter_3 = nullptr;
    QGroupBox *groupBox = nullptr;
    QHBoxLayout *horizontalLayout_7 = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QGridLayout *gridLayout_5 = nullptr;
    // The m1 members mirror the m2 members below. A setting added to both motors also needs a
    // field in MotorCompColumn, an entry in each name array, a place in all four braced lists, and
    // its creation and text in the shared helpers.
    QDoubleSpinBox *m1GearingBox = nullptr;
    QCheckBox *m1MtpaBox = nullptr;
    QPushButton *m1SetupGearingButton = nullptr;
    QDoubleSpinBox *m1GearEfficiencyBox = nullptr;
    QDoubleSpinBox *m1MaxRpmBox = nullptr;
    QDoubleSpinBox *m1MotorNumBox = nullptr;
    QDoubleSpinBox *m1FwBox = nullptr;
    QDoubleSpinBox *m1TempIncBox = nullptr;
    // The numbers in the generic names do not follow the motors: groupBox_2 and gridLayout hold
    // motor A's configuration source, groupBox_4 and gridLayout_2 motor B's.
    QGroupBox *groupBox_2 = nullptr;
    QGridLayout *gridLayout = nullptr;
    QRadioButton *m1ConfLocalButton = nullptr;
    QRadioButton *m1ConfFileButton = nullptr;
    QLineEdit *m1ConfFileEdit = nullptr;
    QPushButton *m1ConfChooseButton = nullptr;
    QPushButton *m1LoadConfButton = nullptr;
    QTableWidget *m1PlotTable = nullptr;

    // The counterpart of groupBox: the frame around everything for motor B.
    QGroupBox *m2Box = nullptr;
    QHBoxLayout *horizontalLayout_6 = nullptr;
    QVBoxLayout *verticalLayout_4 = nullptr;
    QGridLayout *gridLayout_6 = nullptr;
    QDoubleSpinBox *m2GearingBox = nullptr;
    QCheckBox *m2MtpaBox = nullptr;
    QPushButton *m2SetupGearingButton = nullptr;
    QDoubleSpinBox *m2GearEfficiencyBox = nullptr;
    QDoubleSpinBox *m2MaxRpmBox = nullptr;
    QDoubleSpinBox *m2MotorNumBox = nullptr;
    QDoubleSpinBox *m2FwBox = nullptr;
    QDoubleSpinBox *m2TempIncBox = nullptr;
    QGroupBox *groupBox_4 = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QRadioButton *m2ConfLocalButton = nullptr;
    QRadioButton *m2ConfFileButton = nullptr;
    QLineEdit *m2ConfFileEdit = nullptr;
    QPushButton *m2ConfChooseButton = nullptr;
    QPushButton *m2LoadConfButton = nullptr;
    QTableWidget *m2PlotTable = nullptr;
};
