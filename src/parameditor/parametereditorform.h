/*
 * Collects raw pointers to the widgets, menus and actions of one window, so that the window's code
 * can reach them after setupUi has run. Each pointer starts out null, and the struct has no
 * destructor, so it deletes nothing it points to. The window code combines the two methods:
 * setupUi comes first, and icons then pairs objects with picture paths. The Qt classes are only
 * declared here, so a source file that calls into a widget must include that widget's own header.
 */
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

class MRichTextEdit;
class ParamTable;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QMenu;
class QObject;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QWidget;

// The parameter definition editor's widgets, actions and menus, created on
// the window under their object names so that its slots connect by name.
struct ParameterEditorForm
{
    // Qt's connection by name looks for slots called on_<object name>_<signal>. Renaming an object
    // without renaming its slot therefore still compiles, and the connection is lost only at run
    // time.
    void setupUi(QMainWindow *window);

    // Every button and action with the picture the window gives it.
    struct IconEntry
    {
        // QObject is the closest base that QPushButton and QAction share. It has no setIcon, so
        // whoever applies the list must cast each target to its real class first.
        QObject *target;
        QString path;
    };
    QList<IconEntry> icons() const;

    // Parameter column
    QListWidget *paramList = nullptr;
    // QListWidget gives currentRow() as -1 when no row is current, so code that removes or moves a
    // row has to rule that out before doing arithmetic on it.
    QPushButton *paramRemoveButton = nullptr;
    QPushButton *paramDownButton = nullptr;
    QPushButton *paramUpButton = nullptr;
    QPushButton *paramOpenButton = nullptr;

    // The order of tabs on screen follows the order in which pages are added to the QTabWidget,
    // not the digits in these names or the order of declaration.
    QTabWidget *tabWidget_2 = nullptr;
    QWidget *tab_5 = nullptr;
    QWidget *tab_6 = nullptr;

    // Editor column
    QTabWidget *tabWidget = nullptr;
    QWidget *tab = nullptr;
    QWidget *tab_2 = nullptr;
    QWidget *tab_3 = nullptr;
    QWidget *tab_4 = nullptr;
    QPushButton *paramResetButton = nullptr;
    QPushButton *paramSaveButton = nullptr;

    QLineEdit *nameEdit = nullptr;
    QLineEdit *longNameEdit = nullptr;
    // A QComboBox with nothing selected reports index -1, which must not be used as a type or a
    // list position.
    QComboBox *typeBox = nullptr;
    QComboBox *transmittableBox = nullptr;
    // Only one page of a QStackedWidget is visible at a time, but the widgets on hidden pages keep
    // existing and keep their values.
    QStackedWidget *stackedWidget = nullptr;
    MRichTextEdit *descriptionEdit = nullptr;
    QLineEdit *cDefineEdit = nullptr;
    QLabel *previewLabel = nullptr;
    ParamTable *previewTable = nullptr;

    // Page "Double"
    QDoubleSpinBox *doubleValBox = nullptr;
    QDoubleSpinBox *doubleMaxBox = nullptr;
    QDoubleSpinBox *doubleMinBox = nullptr;
    QDoubleSpinBox *doubleStep = nullptr;
    QCheckBox *doubleShowDisplayBox = nullptr;
    QDoubleSpinBox *doubleEditorScaleBox = nullptr;
    QCheckBox *doubleEditPercentageBox = nullptr;
    QSpinBox *doubleDecimalsBox = nullptr;
    QLineEdit *doubleSuffixEdit = nullptr;
    QComboBox *doubleTxTypeBox = nullptr;
    QLabel *doubleTxScaleLabel = nullptr;
    QDoubleSpinBox *doubleTxScaleBaseBox = nullptr;
    QLabel *doubleTxScaleTimesLabel = nullptr;
    QSpinBox *doubleTxScaleExpBox = nullptr;

    // Page "Int"
    QSpinBox *intValBox = nullptr;
    QSpinBox *intMaxBox = nullptr;
    QSpinBox *intMinBox = nullptr;
    QSpinBox *intStepBox = nullptr;
    QCheckBox *intShowDisplayBox = nullptr;
    QDoubleSpinBox *intEditorScaleBox = nullptr;
    QCheckBox *intEditPercentageBox = nullptr;
    QLineEdit *intSuffixEdit = nullptr;
    QComboBox *intTxTypeBox = nullptr;

    // Page "String"
    QLineEdit *stringValEdit = nullptr;
    QSpinBox *stringMaxLenBox = nullptr;

    // Page "Enum"
    QListWidget *enumList = nullptr;
    QPushButton *enumRemoveButton = nullptr;
    QPushButton *enumMoveDownButton = nullptr;
    QPushButton *enumMoveUpButton = nullptr;
    QPushButton *enumAddButton = nullptr;

    // Page "Bool"
    QComboBox *boolBox = nullptr;

    // Page "Bitfield"
    QSpinBox *bitfieldValBox = nullptr;
    QListWidget *bitfieldWidget = nullptr;

    // Serialisation column
    QListWidget *paramSerialOrderList = nullptr;
    QPushButton *serRemoveButton = nullptr;
    QPushButton *serDownButton = nullptr;
    QPushButton *serUpButton = nullptr;
    QPushButton *serAddButton = nullptr;

    // Grouping tab
    QListWidget *groupList = nullptr;
    QPushButton *groupRemoveButton = nullptr;
    QPushButton *groupDownButton = nullptr;
    QPushButton *groupUpButton = nullptr;
    QPushButton *groupAddButton = nullptr;
    QPushButton *groupEditButton = nullptr;
    QListWidget *subgroupList = nullptr;
    QPushButton *subgroupRemoveButton = nullptr;
    QPushButton *subgroupDownButton = nullptr;
    QPushButton *subgroupUpButton = nullptr;
    QPushButton *subgroupAddButton = nullptr;
    QPushButton *subgroupEditButton = nullptr;
    QListWidget *groupParamList = nullptr;
    QPushButton *groupParamRemoveButton = nullptr;
    QPushButton *groupParamDownButton = nullptr;
    QPushButton *groupParamUpButton = nullptr;
    QPushButton *groupParamAddButton = nullptr;
    QPushButton *groupParamEditButton = nullptr;

    // Menus
    QMenu *menuFile = nullptr;
    QMenu *menuEdit = nullptr;
    QMenu *menuTools = nullptr;
    // Underscores inside an action's name do not disturb connection by name, since Qt compares the
    // whole object name and then the signal after it.
    QAction *actionLoad_XML = nullptr;
    QAction *actionSave_XML_as = nullptr;
    QAction *actionSave_Configuration_C_Header_as = nullptr;
    QAction *actionSave_Configuration_C_Header_ifdef_wrapped_as = nullptr;
    QAction *actionDeleteAll = nullptr;
    QAction *actionCalculatePacketSize = nullptr;
    QAction *actionCalculateCompressedCArraySize = nullptr;
    QAction *actionExportConfigurationParser = nullptr;
    QAction *actionExportCompressedCArray = nullptr;
    QAction *actionSave_XML_and_export_config_parser_and_compressed_C_array = nullptr;

    QStatusBar *statusBar = nullptr;
};
