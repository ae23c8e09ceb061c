#pragma once

#include <QtCore/QFileSystemWatcher>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QCheckBox;
class QCodeEditor;
class QLabel;
class QLineEdit;
class QPushButton;

// One script file in an editor: the code editor with a row that names the
// file and opens, saves and reloads it, a search and replace bar, and a red
// bar when the file changes on disk while the editor holds other text. The
// scripting pages make one per tab, in LispBM or QML mode.
class ScriptEditor : public QWidget
{
    Q_OBJECT

public:
    explicit ScriptEditor(QWidget *parent = nullptr);
    ~ScriptEditor() override;

    // Free for the page that shows the panel in a tab: whether the tab's
    // title carries the unsaved mark "*". The panel never reads it.
    bool tabMarked = false;

    QCodeEditor *codeEditor() const { return mCodeEdit; }
    QString fileNow() const;
    void setFileNow(const QString &fileName);
    // One of the two, once, before the panel is shown.
    void setModeLisp();
    void setModeQml();
    bool isLispMode() const { return mLispMode; }
    // The text to upload, stream or run.
    QString contentAsText() const;
    bool hasUnsavedContent() const;

signals:
    void fileOpened(const QString &fileName);
    void fileSaved(const QString &fileName);
    void fileNameChanged(const QString &newName);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_openFileButton_clicked();
    void on_saveButton_clicked();
    void on_saveAsButton_clicked();
    void on_searchEdit_textChanged(const QString &text);
    void on_searchPrevButton_clicked();
    void on_searchNextButton_clicked();
    void on_replaceThisButton_clicked();
    void on_replaceAllButton_clicked();
    void on_searchHideButton_clicked();
    void on_searchCaseSensitiveBox_toggled(bool checked);
    void on_refreshButton_clicked();
    void on_searchEdit_returnPressed();
    void on_fileChangeIgnoreButton_clicked();
    void on_fileChangedReloadButton_clicked();

private:
    void buildForm();
    QString typeName() const;
    QString fileFilter() const;
    // Writes the editor's text to path; false after telling the user why.
    bool writeFile(const QString &path);
    void showSearch();
    void hideSearch();
    void fileChangedOnDisk(const QString &path);
    void unwatchAll();

    bool mLispMode = false;
    QFileSystemWatcher mFileWatcher;

    QWidget *mFileChangedWidget = nullptr;
    QLabel *mFileChangedLabel = nullptr;
    QCodeEditor *mCodeEdit = nullptr;
    QWidget *mSearchWidget = nullptr;
    QLineEdit *mSearchEdit = nullptr;
    QCheckBox *mSearchCaseSensitiveBox = nullptr;
    QLineEdit *mReplaceEdit = nullptr;
    QLabel *mFileNowLabel = nullptr;
};
