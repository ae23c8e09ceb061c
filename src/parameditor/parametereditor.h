#pragma once

#include "configparams.h"

#include <QtCore/QModelIndex>
#include <QtWidgets/QMainWindow>

class QLabel;
class QListWidget;
class QTimer;
struct ParameterEditorForm;

// A window of its own that edits a private copy of one configuration's
// parameter definitions: each parameter's form, the parameter and
// serialisation orders, the grouping, the definition XML and the C code a
// firmware build takes from them. Nothing done here reaches the set it was
// given; results leave only as files.
class ParameterEditor : public QMainWindow
{
    Q_OBJECT

public:
    explicit ParameterEditor(QWidget *parent = nullptr);
    ~ParameterEditor() override;

    void setParams(ConfigParams *params);

    ParameterEditorForm *form() const { return ui; }
    ConfigParams *params() { return &mParams; }
    QLabel *statusLabel() const { return mStatusLabel; }
    QString lastXmlPath() const { return mLastXmlPath; }

    void showStatusInfo(const QString &info, bool isGood);
    void updateUi();
    void setEditorValues(const QString &name, ConfigParam p);
    QString getParamFromUi(ConfigParam *p);
    void addEnumItem(const QString &text);
    void updateGroupList();
    void updateSubgroupList();
    void updateGroupParamList();

    // The transmit scale as the form shows it: a base with two decimals and a
    // decimal exponent, and back. A scale that has no decimal exponent (0,
    // negative, not finite) shows as 0 x 10^0.
    static void splitTxScale(double scale, double &base, int &exponent);
    static double joinTxScale(double base, int exponent);
    // Whether a configuration name can stand in C as the type and function
    // names the generators make of it.
    static bool isCIdentifier(const QString &name);

public slots:
    void timerSlot();

private slots:
    // Parameter list and form
    void on_paramRemoveButton_clicked();
    void on_paramDownButton_clicked();
    void on_paramUpButton_clicked();
    void on_paramOpenButton_clicked();
    void on_paramSaveButton_clicked();
    void on_paramResetButton_clicked();
    void on_paramList_doubleClicked(const QModelIndex &index);
    void on_doubleTxTypeBox_currentIndexChanged(int index);

    // Serialisation order and enum names
    void on_serAddButton_clicked();
    void on_serRemoveButton_clicked();
    void on_serUpButton_clicked();
    void on_serDownButton_clicked();
    void on_enumAddButton_clicked();
    void on_enumRemoveButton_clicked();
    void on_enumMoveUpButton_clicked();
    void on_enumMoveDownButton_clicked();

    // Grouping
    void on_groupAddButton_clicked();
    void on_groupRemoveButton_clicked();
    void on_groupUpButton_clicked();
    void on_groupDownButton_clicked();
    void on_groupEditButton_clicked();
    void on_subgroupAddButton_clicked();
    void on_subgroupRemoveButton_clicked();
    void on_subgroupUpButton_clicked();
    void on_subgroupDownButton_clicked();
    void on_subgroupEditButton_clicked();
    void on_groupParamAddButton_clicked();
    void on_groupParamRemoveButton_clicked();
    void on_groupParamUpButton_clicked();
    void on_groupParamDownButton_clicked();
    void on_groupParamEditButton_clicked();

    // Definition files
    void on_actionLoad_XML_triggered();
    void on_actionSave_XML_as_triggered();
    void on_actionDeleteAll_triggered();

    // Code exports and sizes
    void on_actionSave_Configuration_C_Header_as_triggered();
    void on_actionSave_Configuration_C_Header_ifdef_wrapped_as_triggered();
    void on_actionExportConfigurationParser_triggered();
    void on_actionExportCompressedCArray_triggered();
    void on_actionSave_XML_and_export_config_parser_and_compressed_C_array_triggered();
    void on_actionCalculatePacketSize_triggered();
    void on_actionCalculateCompressedCArraySize_triggered();

private:
    void rebuildPreview(const QString &name, int type);
    void moveSerialEntry(int from, int to);
    // The current item's text of a list, empty when it has none.
    static QString currentText(const QListWidget *list);
    // A line of text asked through the seam; false on Cancel.
    bool askText(const QString &title, const QString &label, const QString &prefill, QString &text);
    void saveCHeader(bool wrapIfdef);
    QString configName();
    // The optional file-name prefix of the combined export; never holds a
    // path separator or "..".
    QString exportPrefix();
    void warnNotWritten(const QString &title, const QString &path);

    ParameterEditorForm *ui;
    ConfigParams mParams;
    QTimer *mTimer;
    QLabel *mStatusLabel;
    int mStatusInfoTime = 0;
    QString mLastXmlPath;
};
