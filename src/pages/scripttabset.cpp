/*
 * Manages script editors in a tab widget, together with the lists of recent files and examples
 * that open into them. Text enters through openText or createEditorTab, which fill an empty editor
 * where they may and add a tab otherwise. Each editor is wired once by adopt, after which its
 * signals keep the recent list and the unsaved star in the tab title up to date. The star is
 * tracked by the editor's tabMarked flag, so loading code has to call markTabSaved after setting
 * text. restoreState and saveState carry file paths, not texts, between runs through QSettings.
 */
#include "scripttabset.h"

#include "askuser.h"
#include "qcodeeditor.h"
#include "scripteditor.h"
#include "utility.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

// Wires the lists and fills the examples; no tab is made until restoreState or an open call. The
// example list shows bare file names and keeps the absolute path in UserRole for
// openSelectedExample.
ScriptTabSet::ScriptTabSet(QWidget *page, const Widgets &widgets, Options options)
    : QObject(page)
    , mPage(page)
    , mW(widgets)
    , mOptions(std::move(options))
{
    connect(mW.recentFilter, &QLineEdit::textChanged, this,
            [this](const QString &text) { filterList(mW.recentList, text); });
    connect(mW.exampleFilter, &QLineEdit::textChanged, this,
            [this](const QString &text) { filterList(mW.exampleList, text); });
    connect(mW.recentList, &QListWidget::doubleClicked, this, &ScriptTabSet::openSelectedRecent);
    connect(mW.exampleList, &QListWidget::doubleClicked, this, &ScriptTabSet::openSelectedExample);

    const QFileInfoList examples = QDir(mOptions.examplesFolder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &info : examples) {
        auto *item = new QListWidgetItem(info.fileName());
        item->setData(Qt::UserRole, info.absoluteFilePath());
        mW.exampleList->addItem(item);
    }
}

// The editor must not be null. Once set, it is the one openText fills while empty, and closing it
// empties it rather than removing it.
void ScriptTabSet::setFixedEditor(ScriptEditor *editor)
{
    mFixed = editor;
    adopt(editor);
}

// Decodes the whole file as UTF-8; if it cannot be opened, text is left unchanged.
bool ScriptTabSet::readText(const QString &path, QString *text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    *text = QString::fromUtf8(file.readAll());
    return true;
}

// Null for an index out of range or a page that is no ScriptEditor, so callers check the result.
ScriptEditor *ScriptTabSet::editorAt(int index) const
{
    return qobject_cast<ScriptEditor *>(mW.tabs->widget(index));
}

ScriptEditor *ScriptTabSet::currentEditor() const
{
    return qobject_cast<ScriptEditor *>(mW.tabs->currentWidget());
}

void ScriptTabSet::createEditorTab(const QString &path, const QString &content)
{
    // Without a fixed editor, an empty current tab is reused so that opening a file leaves no
    // blank tab behind. Empty content skips this and always adds a tab.
    if (!mFixed && mW.tabs->count() > 0 && !content.isEmpty()) {
        ScriptEditor *current = currentEditor();
        if (current && current->codeEditor()->toPlainText().isEmpty()) {
            current->codeEditor()->setPlainText(content);
            current->setFileNow(path);
            markTabSaved(current);
            return;
        }
    }

    auto *editor = new ScriptEditor(mW.tabs);
    if (mOptions.prepareEditor) {
        mOptions.prepareEditor(editor);
    }
    const int index = mW.tabs->addTab(editor, QString());
    mW.tabs->setCurrentIndex(index);
    // Listeners of editorCreated get the editor already wired and in its tab, but before its path
    // and content are set.
    adopt(editor);
    emit editorCreated(editor);
    // Looks the tab up again at each change, since closing other tabs shifts the indexes.
    connect(editor, &ScriptEditor::fileNameChanged, this, [this, editor](const QString &name) {
        const int at = mW.tabs->indexOf(editor);
        if (at < 0) {
            return;
        }
        QString title = QStringLiteral("Unnamed");
        if (!name.isEmpty() && QFileInfo::exists(name)) {
            title = QFileInfo(name).fileName();
        } else if (!name.isEmpty()) {
            title = name;
        }
        // The title is replaced whole: the unsaved mark goes with it.
        editor->tabMarked = false;
        mW.tabs->setTabText(at, title);
    });

    // Comes after the connection above, so that a name change reported from here reaches the
    // title, which was added empty.
    editor->setFileNow(path);
    editor->codeEditor()->setPlainText(content);

    auto *close = new QPushButton();
    close->setFlat(true);
    close->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/Cancel-96.png"))));
    mW.tabs->tabBar()->setTabButton(index, QTabBar::RightSide, close);
    connect(close, &QPushButton::clicked, this, [this, editor]() { closeEditorTab(editor); });

    // Has to come last: setPlainText raises textChanged, which adopt has tied to markTabUnsaved,
    // and freshly loaded text must not carry a star.
    markTabSaved(editor);
}

// Prefers the fixed editor while it is empty; once that holds text, each call adds a tab, as
// createEditorTab reuses none when a fixed editor exists.
void ScriptTabSet::openText(const QString &path, const QString &content)
{
    if (mFixed && mFixed->codeEditor()->toPlainText().isEmpty()) {
        mFixed->codeEditor()->setPlainText(content);
        mFixed->setFileNow(path);
        markTabSaved(mFixed);
    } else {
        createEditorTab(path, content);
    }
}

// Call once per editor: a second call would double the connections, and fileSaved would be emitted
// twice for one save.
void ScriptTabSet::adopt(ScriptEditor *editor)
{
    connect(editor->codeEditor(), &QTextEdit::textChanged, this, [this, editor]() { markTabUnsaved(editor); });
    connect(editor, &ScriptEditor::fileOpened, this, [this, editor](const QString &name) {
        addRecentFile(name);
        markTabSaved(editor);
    });
    connect(editor, &ScriptEditor::fileSaved, this, [this, editor](const QString &name) {
        emit fileSaved(name);
        addRecentFile(name);
        markTabSaved(editor);
    });
}

// Runs at every text change; the flag makes sure that only the first adds a star, as in "a.qml" to
// "a.qml*". An editor outside the tabs stays unmarked.
void ScriptTabSet::markTabUnsaved(ScriptEditor *editor)
{
    if (editor->tabMarked) {
        return;
    }
    const int at = mW.tabs->indexOf(editor);
    if (at < 0) {
        return;
    }
    editor->tabMarked = true;
    mW.tabs->setTabText(at, mW.tabs->tabText(at) + QStringLiteral("*"));
}

// The flag decides, not the title, so an unmarked file whose own name ends in a star keeps it.
void ScriptTabSet::markTabSaved(ScriptEditor *editor)
{
    if (!editor->tabMarked) {
        return;
    }
    editor->tabMarked = false;
    const int at = mW.tabs->indexOf(editor);
    if (at >= 0 && mW.tabs->tabText(at).endsWith(QLatin1Char('*'))) {
        mW.tabs->setTabText(at, mW.tabs->tabText(at).chopped(1));
    }
}

// Asks only when there is unsaved content; any answer but Yes leaves the tab as it is.
void ScriptTabSet::closeEditorTab(ScriptEditor *editor)
{
    if (editor->hasUnsavedContent()
        && AskUser::current()->question(mPage, AskUser::Icon::Question, tr("Delete the tab"),
                                        tr("Do you want to delete the tab contents?"), AskUser::Yes | AskUser::No)
            != AskUser::Yes) {
        return;
    }
    // The fixed tab, or the last one when there is none, is emptied instead.
    if (editor == mFixed || (!mFixed && mW.tabs->count() == 1)) {
        // Clearing counts as a text change and can set the star, so the mark is removed after it.
        editor->codeEditor()->clear();
        editor->setFileNow(QString());
        markTabSaved(editor);
        return;
    }
    const int at = mW.tabs->indexOf(editor);
    if (at >= 0) {
        // removeTab only takes the page out of the widget; the editor itself still has to be
        // deleted.
        mW.tabs->removeTab(at);
        editor->deleteLater();
    }
}

// Keeps paths unique with the newest first: adding c to a, b, c gives c, a, b.
void ScriptTabSet::addRecentFile(const QString &path)
{
    mRecentFiles.removeAll(path);
    mRecentFiles.prepend(path);
    updateRecentList();
}

// Rebuilding drops the selection and makes all rows visible, so the filter is applied again here
// and callers that want a selection set it afterwards.
void ScriptTabSet::updateRecentList()
{
    mW.recentList->clear();
    mW.recentList->addItems(mRecentFiles);
    filterList(mW.recentList, mW.recentFilter->text());
}

// Rows are hidden, not removed, so clearing the filter text brings them all back.
void ScriptTabSet::filterList(QListWidget *list, const QString &text)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
    }
}

void ScriptTabSet::openSelectedRecent()
{
    QListWidgetItem *item = mW.recentList->currentItem();
    if (!item) {
        AskUser::current()->critical(mPage, tr("Open Recent"), tr("Please select a file."));
        return;
    }
    // Copied out because addRecentFile below rebuilds the list and deletes the item.
    const QString path = item->text();
    QString text;
    if (!readText(path, &text)) {
        AskUser::current()->critical(mPage, mOptions.openErrorTitle,
                                     QStringLiteral("Could not open\n ") + path + QStringLiteral(" for reading"));
        return;
    }
    int found = -1;
    // Runs only with bringOpenFileForward set. A tab found this way keeps its own text, edits
    // included, and the text just read is dropped.
    for (int i = 0; mOptions.bringOpenFileForward && i < mW.tabs->count(); ++i) {
        ScriptEditor *editor = editorAt(i);
        if (editor && editor->fileNow() == path) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        mW.tabs->setCurrentIndex(found);
    } else {
        openText(path, text);
    }
    // Moves the path to the top, which is why row 0 is the one to select.
    addRecentFile(path);
    mW.recentList->setCurrentRow(0);
}

void ScriptTabSet::removeSelectedRecent()
{
    if (QListWidgetItem *item = mW.recentList->currentItem()) {
        mRecentFiles.removeOne(item->text());
        updateRecentList();
    }
}

void ScriptTabSet::clearRecent()
{
    if (AskUser::current()->question(mPage, AskUser::Icon::Question, tr("Clear Recent Files"),
                                     tr("This will clear the list with recent files. Are you sure?"),
                                     AskUser::Yes | AskUser::No)
        == AskUser::Yes) {
        mRecentFiles.clear();
        updateRecentList();
    }
}

void ScriptTabSet::openSelectedExample()
{
    QListWidgetItem *item = mW.exampleList->currentItem();
    if (!item) {
        AskUser::current()->critical(mPage, tr("Open Example"), tr("Please select one example."));
        return;
    }
    QString text;
    if (!readText(item->data(Qt::UserRole).toString(), &text)) {
        AskUser::current()->critical(mPage, mOptions.openErrorTitle, tr("Could not open example for reading"));
        return;
    }
    // The empty path leaves the tab without a file, so it is not tied to the example, and the
    // recent list stays as it was.
    openText(QString(), text);
}

// Goes past the fixed editor even when that is empty. Failure is reported only by the return
// value, with no message to the user.
bool ScriptTabSet::openFileInNewTab(const QString &path)
{
    QString text;
    if (!QFileInfo::exists(path) || !readText(path, &text)) {
        return false;
    }
    createEditorTab(path, text);
    addRecentFile(path);
    mW.recentList->setCurrentRow(0);
    return true;
}

void ScriptTabSet::restoreState()
{
    QSettings set;
    const int recent = set.beginReadArray(mOptions.recentKey);
    for (int i = 0; i < recent; ++i) {
        set.setArrayIndex(i);
        const QString path = set.value(QStringLiteral("path")).toString();
        // Files that have gone since the last run are dropped; appending keeps the stored order,
        // newest first.
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            mRecentFiles.append(path);
        }
    }
    set.endArray();
    QStringList reopen;
    const int open = set.beginReadArray(mOptions.openKey);
    for (int i = 0; i < open; ++i) {
        set.setArrayIndex(i);
        reopen.append(set.value(QStringLiteral("path")).toString());
    }
    set.endArray();
    for (const QString &path : reopen) {
        QString text;
        // saveState stores an empty path for a tab without a file, so such tabs are skipped and
        // their text does not come back.
        if (!path.isEmpty() && QFileInfo::exists(path) && readText(path, &text)) {
            openText(path, text);
        }
    }
    // Leaves at least one tab, a blank one if nothing could be reopened.
    if (mW.tabs->count() == 0) {
        createEditorTab(QString(), QString());
    }
    mW.tabs->setCurrentIndex(0);
    updateRecentList();
}

void ScriptTabSet::saveState() const
{
    QSettings set;
    // Removing the old array first keeps entries beyond a now shorter list from staying in the
    // settings.
    set.remove(mOptions.recentKey);
    set.beginWriteArray(mOptions.recentKey);
    for (int i = 0; i < mRecentFiles.size(); ++i) {
        set.setArrayIndex(i);
        set.setValue(QStringLiteral("path"), mRecentFiles.at(i));
    }
    set.endArray();
    set.remove(mOptions.openKey);
    set.beginWriteArray(mOptions.openKey);
    for (int i = 0; i < mW.tabs->count(); ++i) {
        set.setArrayIndex(i);
        ScriptEditor *editor = editorAt(i);
        set.setValue(QStringLiteral("path"), editor ? editor->fileNow() : QString());
    }
    set.endArray();
}

bool ScriptTabSet::hasUnsavedTabs() const
{
    // Only a tab edited since it was opened, read from the board or saved:
    // a script read from the board and left as it is loses nothing.
    for (int i = 0; i < mW.tabs->count(); ++i) {
        if (ScriptEditor *editor = editorAt(i); editor && editor->tabMarked && editor->hasUnsavedContent()) {
            return true;
        }
    }
    return false;
}
