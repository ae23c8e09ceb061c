#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QWidget;
class ScriptEditor;

// The editor tabs, recent files and example list that the LispBM and QML
// scripting pages share: which tab a file opens in, the unsaved mark in the
// tab title, closing a tab, the recent list with its filter and its keeping
// in the settings, and the examples folder.
class ScriptTabSet : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QTabWidget *tabs = nullptr;
        QListWidget *recentList = nullptr;
        QLineEdit *recentFilter = nullptr;
        QListWidget *exampleList = nullptr;
        QLineEdit *exampleFilter = nullptr;
    };

    struct Options
    {
        // Settings arrays of the recent files and of the files open at exit.
        QString recentKey;
        QString openKey;
        QString examplesFolder;
        // Title of the box saying a file cannot be read ("Open LispBM File").
        QString openErrorTitle;
        // Gives a new editor its language.
        std::function<void(ScriptEditor *)> prepareEditor;
        // Opening a file already in a tab brings that tab forward.
        bool bringOpenFileForward = false;
    };

    // page owns this object and parents the questions it asks.
    ScriptTabSet(QWidget *page, const Widgets &widgets, Options options);

    // A first tab that is never removed (closing it empties it); a file or
    // example opened while it is empty goes into it.
    void setFixedEditor(ScriptEditor *editor);

    ScriptEditor *editorAt(int index) const;
    ScriptEditor *currentEditor() const;
    // A new tab with the file's text, or the empty current tab filled when
    // there is no fixed editor and the text is not empty.
    void createEditorTab(const QString &path, const QString &content);
    // Where a file picked from a list goes: the empty fixed editor, else a tab.
    void openText(const QString &path, const QString &content);
    // The unsaved mark and the recent list follow the editor's files.
    void adopt(ScriptEditor *editor);
    void markTabSaved(ScriptEditor *editor);
    void markTabUnsaved(ScriptEditor *editor);
    void closeEditorTab(ScriptEditor *editor);

    void addRecentFile(const QString &path);
    void openSelectedRecent();
    void removeSelectedRecent();
    void clearRecent();
    void openSelectedExample();
    bool openFileInNewTab(const QString &path);

    // Reads the recent list and reopens the files open at the last exit.
    void restoreState();
    void saveState() const;
    bool hasUnsavedTabs() const;

    static bool readText(const QString &path, QString *text);

signals:
    // A new tab's editor, for the page to wire its run and console actions.
    void editorCreated(ScriptEditor *editor);
    void fileSaved(const QString &name);

private:
    void updateRecentList();
    static void filterList(QListWidget *list, const QString &text);

    QWidget *mPage;
    Widgets mW;
    Options mOptions;
    ScriptEditor *mFixed = nullptr;
    QStringList mRecentFiles;
};
