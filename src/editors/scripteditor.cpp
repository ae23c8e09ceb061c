/*
 * Ties a code editor to one file on disk. The text of the file label is the only record of the
 * current path, and setFileNow() changes it together with the file watch. Unsaved content is not
 * tracked by a flag but found by comparing the file with the editor. Opening, saving and
 * refreshing start from button slots that are connected by object name, so the names given in
 * buildForm() are part of the wiring. A change on disk locks the editor until the user chooses to
 * reload or ignore it.
 */
#include "scripteditor.h"

#include "askuser.h"
#include "atomicfile.h"
#include "lisphighlighter.h"
#include "qcodeeditor.h"
#include "qkelbcompleter.h"
#include "qlispcompleter.h"
#include "qmlhighlighter.h"
#include "themecolors.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>

namespace {

// Keys in the user's stored settings: under another name, values saved earlier would no longer be
// found. The first holds a directory, the second the choice that contentAsText() reads.
const char *const kScriptEditorLastPath = "scripting/lastPath";
const char *const kScriptEditorUploadContentEditor = "scripting/uploadContentEditor";

// The name is more than a label: "saveButton" is what leads a click to on_saveButton_clicked().
QPushButton *scriptEditorButton(QWidget *parent, const char *name, const QString &text, const QString &tip, bool flat)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setFlat(flat);
    return b;
}

void scriptEditorIcon(QPushButton *button, const char *path)
{
    button->setIcon(QIcon(ThemeColors::getIcon(QString::fromLatin1(path))));
}

// The file's bytes as text; a null text when it cannot be read.
QString scriptEditorReadFile(const QString &path, bool *ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    *ok = true;
    return QString::fromUtf8(file.readAll());
}

}

ScriptEditor::ScriptEditor(QWidget *parent)
    : QWidget(parent)
{
    buildForm();
    // Matches slots named on_<object name>_<signal> with the children, so it must run after
    // buildForm() has made and named them. A renamed child loses its slot without a compile error.
    QMetaObject::connectSlotsByName(this);

    mSearchWidget->hide();
    mFileChangedWidget->hide();
    mCodeEdit->setTabReplaceSize(4);

    // Saving from inside the editor runs the button's slot, so both ways share the same checks and
    // messages.
    connect(mCodeEdit, &QCodeEditor::saveTriggered, this, &ScriptEditor::on_saveButton_clicked);
    connect(mCodeEdit, &QCodeEditor::searchTriggered, this, &ScriptEditor::showSearch);
    connect(&mFileWatcher, &QFileSystemWatcher::fileChanged, this, &ScriptEditor::fileChangedOnDisk);
}

ScriptEditor::~ScriptEditor() = default;

void ScriptEditor::buildForm()
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("ScriptEditor"));
    }
    resize(1148, 512);
    setWindowTitle(tr("Form"));

    auto *vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(4);
    vertical->setContentsMargins(6, 6, 6, 6);

    // The rows are added from top to bottom: change bar, editor, search bar, file row. The two
    // bars are hidden by the constructor once the form is built.
    mFileChangedWidget = new QWidget(this);
    mFileChangedWidget->setObjectName(QStringLiteral("fileChangedWidget"));
    mFileChangedWidget->setStyleSheet(QStringLiteral("background-color:rgba(200, 52, 52, 100);"));
    auto *changedRow = new QHBoxLayout(mFileChangedWidget);
    changedRow->setObjectName(QStringLiteral("horizontalLayout"));
    changedRow->setSpacing(4);
    changedRow->setContentsMargins(0, 10, 0, 10);
    mFileChangedLabel = new QLabel(tr("This file has been changed on the filesystem."), mFileChangedWidget);
    mFileChangedLabel->setObjectName(QStringLiteral("fileChangedLabel"));
    changedRow->addWidget(mFileChangedLabel);
    changedRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *reload = scriptEditorButton(mFileChangedWidget, "fileChangedReloadButton", tr("Reload"), {}, true);
    // This name begins with "fileChange" and the one above with "fileChanged"; each matches its
    // slot exactly as spelled there.
    auto *ignore = scriptEditorButton(mFileChangedWidget, "fileChangeIgnoreButton", tr("Ignore"), {}, true);
    changedRow->addWidget(reload);
    changedRow->addWidget(ignore);
    vertical->addWidget(mFileChangedWidget);

    mCodeEdit = new QCodeEditor(this);
    mCodeEdit->setObjectName(QStringLiteral("codeEdit"));
    mCodeEdit->setAutoFillBackground(false);
    mCodeEdit->setLineWrapMode(QTextEdit::NoWrap);
    vertical->addWidget(mCodeEdit);

    mSearchWidget = new QWidget(this);
    mSearchWidget->setObjectName(QStringLiteral("searchWidget"));
    auto *searchRow = new QHBoxLayout(mSearchWidget);
    searchRow->setObjectName(QStringLiteral("horizontalLayout_6"));
    searchRow->setSpacing(4);
    searchRow->setContentsMargins(0, 2, 0, 2);
    mSearchEdit = new QLineEdit(mSearchWidget);
    mSearchEdit->setObjectName(QStringLiteral("searchEdit"));
    searchRow->addWidget(mSearchEdit);
    searchRow->addWidget(scriptEditorButton(mSearchWidget, "searchPrevButton", tr("Previous"), {}, false));
    searchRow->addWidget(scriptEditorButton(mSearchWidget, "searchNextButton", tr("&Next"), {}, false));
    mSearchCaseSensitiveBox = new QCheckBox(tr("Case Sensitive"), mSearchWidget);
    mSearchCaseSensitiveBox->setObjectName(QStringLiteral("searchCaseSensitiveBox"));
    searchRow->addWidget(mSearchCaseSensitiveBox);
    mReplaceEdit = new QLineEdit(mSearchWidget);
    mReplaceEdit->setObjectName(QStringLiteral("replaceEdit"));
    searchRow->addWidget(mReplaceEdit);
    searchRow->addWidget(scriptEditorButton(mSearchWidget, "replaceThisButton", tr("Replace"), {}, false));
    searchRow->addWidget(scriptEditorButton(mSearchWidget, "replaceAllButton", tr("Replace All"), {}, false));
    auto *hide = scriptEditorButton(mSearchWidget, "searchHideButton", {}, tr("Cancel Search"), true);
    searchRow->addWidget(hide);
    vertical->addWidget(mSearchWidget);

    auto *fileRow = new QHBoxLayout();
    fileRow->setObjectName(QStringLiteral("horizontalLayout_5"));
    mFileNowLabel = new QLabel(this);
    mFileNowLabel->setObjectName(QStringLiteral("fileNowLabel"));
    mFileNowLabel->setWordWrap(true);
    // Lets the path take the spare width of the row, so the buttons stay together at its end.
    mFileNowLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    // The label holds a path, never markup.
    mFileNowLabel->setTextFormat(Qt::PlainText);
    fileRow->addWidget(mFileNowLabel);
    auto *open = scriptEditorButton(this, "openFileButton", {}, tr("Open file..."), false);
    auto *save = scriptEditorButton(this, "saveButton", {}, tr("Save file"), false);
    auto *saveAs = scriptEditorButton(this, "saveAsButton", {}, tr("Save file as..."), false);
    auto *refresh = scriptEditorButton(
        this, "refreshButton", {},
        tr("Refresh editor with file content. Warning: This will replace unsaved changes in the editor."), false);
    for (QPushButton *b : {open, save, saveAs, refresh}) {
        fileRow->addWidget(b);
    }
    vertical->addLayout(fileRow);

    scriptEditorIcon(reload, "icons/Refresh-96.png");
    scriptEditorIcon(ignore, "icons/Cancel-96.png");
    scriptEditorIcon(hide, "icons/Cancel-96.png");
    scriptEditorIcon(open, "icons/Open Folder-96.png");
    scriptEditorIcon(save, "icons/Save-96.png");
    scriptEditorIcon(saveAs, "icons/Save as-96.png");
    scriptEditorIcon(refresh, "icons/Refresh-96.png");
}

QString ScriptEditor::fileNow() const
{
    // An empty text means that the panel has no file yet.
    return mFileNowLabel->text();
}

void ScriptEditor::unwatchAll()
{
    const QStringList files = mFileWatcher.files();
    // Qt prints a warning when removePaths() is given an empty list.
    if (!files.isEmpty()) {
        mFileWatcher.removePaths(files);
    }
}

void ScriptEditor::setFileNow(const QString &fileName)
{
    mFileNowLabel->setText(fileName);
    unwatchAll();
    // A path can be named before its file exists; it is then shown but not watched, since the
    // watcher can only take an existing file.
    if (!fileName.isEmpty() && QFileInfo::exists(fileName)) {
        mFileWatcher.addPath(fileName);
    }
    // Sent even when the name is the same as before.
    emit fileNameChanged(fileName);
}

void ScriptEditor::setModeLisp()
{
    // Parented to the panel after the form, so they outlive the code editor.
    auto *highlighter = new LispHighlighter();
    highlighter->setParent(this);
    mCodeEdit->setHighlighter(highlighter);
    auto *completer = new QLispCompleter();
    completer->setParent(this);
    mCodeEdit->setCompleter(completer);
    mCodeEdit->setCommentPrefix(QStringLiteral(";"));
    mCodeEdit->setIndentBrackets(QStringLiteral("{("), QStringLiteral("})"));
    mCodeEdit->setAutoParentheses(true);
    mCodeEdit->setDashSeparatesWords(false);
    mCodeEdit->setBlockHighlighting(true);
    // Also decides the words in the dialog titles, the file filter and the extension that saving
    // under a new name adds.
    mLispMode = true;
}

void ScriptEditor::setModeQml()
{
    auto *highlighter = new QmlHighlighter();
    highlighter->setParent(this);
    mCodeEdit->setHighlighter(highlighter);
    auto *completer = new QKelbCompleter();
    completer->setParent(this);
    mCodeEdit->setCompleter(completer);
    // Comment prefix, brackets, automatic parentheses and dash handling are not set here, so in
    // QML mode they stay as the code editor has them.
    mCodeEdit->setBlockHighlighting(false);
    mLispMode = false;
}

QString ScriptEditor::typeName() const
{
    return mLispMode ? QStringLiteral("LispBM") : QStringLiteral("Qml");
}

QString ScriptEditor::fileFilter() const
{
    return mLispMode ? tr("LispBM files (*.lbm *.lisp)") : tr("QML files (*.qml)");
}

QString ScriptEditor::contentAsText() const
{
    const QString path = fileNow();
    // The setting counts as true when it was never stored, which picks the editor's text. When it
    // is false the file on disk is used, and the editor's text serves only if there is no path,
    // the file is gone or it cannot be read.
    const bool fromEditor = QSettings().value(QLatin1String(kScriptEditorUploadContentEditor), true).toBool();
    if (!fromEditor && !path.isEmpty() && QFileInfo::exists(path)) {
        bool ok = false;
        const QString text = scriptEditorReadFile(path, &ok);
        if (ok) {
            return text;
        }
    }
    return mCodeEdit->toPlainText();
}

bool ScriptEditor::hasUnsavedContent() const
{
    const QString path = fileNow();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        bool ok = false;
        const QString text = scriptEditorReadFile(path, &ok);
        // A file that cannot be read back cannot hold what the editor shows:
        // closing the tab would lose it.
        return !ok || text != mCodeEdit->toPlainText();
    }
    // With no file on disk to compare with, including one deleted since it was opened, up to five
    // characters count as nothing worth saving: "abcde" gives false, "abcdef" gives true.
    return mCodeEdit->toPlainText().size() > 5;
}

void ScriptEditor::on_openFileButton_clicked()
{
    const QString now = fileNow();
    // The dialog starts at the current file, or without one in the directory of the last file
    // opened.
    const QString start = now.isEmpty() ? QSettings().value(QLatin1String(kScriptEditorLastPath)).toString() : now;
    const QString name = AskUser::current()->openFile(this, tr("Open %1 File").arg(typeName()), start, fileFilter());
    if (name.isEmpty()) {
        return;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        AskUser::current()->critical(this, tr("Open %1 File").arg(typeName()),
                                     QStringLiteral("Could not open\n") + name + QStringLiteral("\nfor reading"));
        return;
    }
    // canonicalPath() is the directory of the file with symbolic links resolved, not the file
    // itself. It is stored only after the file could be opened.
    QSettings().setValue(QLatin1String(kScriptEditorLastPath), QFileInfo(name).canonicalPath());
    // The text goes in before the name, so a slot on fileNameChanged or fileOpened that asks
    // hasUnsavedContent() compares the new file with its own text and not with the previous one.
    mCodeEdit->setPlainText(QString::fromUtf8(file.readAll()));
    setFileNow(name);
    emit fileOpened(name);
}

// On success no file is being watched any more, and the caller has to set the watch again: a plain
// save adds the path back, saving under a new name does it through setFileNow(). When opening
// fails the watch has not been touched.
bool ScriptEditor::writeFile(const QString &path)
{
    AtomicFile file(path);
    if (!file.open()) {
        AskUser::current()->critical(this, tr("Save %1 File").arg(typeName()),
                                     QStringLiteral("Could not open\n") + path + QStringLiteral("\nfor writing"));
        return false;
    }
    // Stop watching before the commit, so that the panel's own write is not taken for a change
    // made by another program.
    unwatchAll();
    file.write(mCodeEdit->toPlainText().toUtf8());
    if (!file.commit()) {
        // The old file is whole; the watch goes back on it.
        if (QFileInfo::exists(fileNow())) {
            // Uses fileNow() rather than path: when saving under a new name fails, the panel still
            // belongs to its former file.
            mFileWatcher.addPath(fileNow());
        }
        AskUser::current()->critical(this, tr("Save %1 File").arg(typeName()),
                                     QStringLiteral("Could not write\n") + path + QStringLiteral("\n") + file.reason());
        return false;
    }
    return true;
}

void ScriptEditor::on_saveButton_clicked()
{
    const QString path = fileNow();
    // A file deleted since it was opened is treated like a new one, and the user picks a place for
    // it.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        on_saveAsButton_clicked();
        return;
    }
    if (!writeFile(path)) {
        return;
    }
    mFileWatcher.addPath(path);
    emit fileSaved(path);
}

void ScriptEditor::on_saveAsButton_clicked()
{
    QString name = AskUser::current()->saveFile(this, tr("Save %1").arg(typeName()), fileNow(), fileFilter());
    if (name.isEmpty()) {
        return;
    }
    // The extension is compared without regard to case, but the name keeps its spelling: in LispBM
    // mode "Main.LISP" stays, "main" becomes "main.lbm" and "main.txt" becomes "main.txt.lbm".
    const QString lower = name.toLower();
    if (mLispMode) {
        if (!lower.endsWith(QLatin1String(".lbm")) && !lower.endsWith(QLatin1String(".lisp"))) {
            name += QStringLiteral(".lbm");
        }
    } else if (!lower.endsWith(QLatin1String(".qml"))) {
        name += QStringLiteral(".qml");
    }
    if (!writeFile(name)) {
        return;
    }
    // Must follow the write, because a new file can be watched only once it exists.
    setFileNow(name);
    emit fileSaved(name);
}

void ScriptEditor::on_refreshButton_clicked()
{
    const QString path = fileNow();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        AskUser::current()->warning(this, tr("Refresh File"), tr("No file is open."));
        return;
    }
    bool ok = false;
    // Read fully before the editor is touched, so a failed read leaves the text in place.
    const QString text = scriptEditorReadFile(path, &ok);
    if (!ok) {
        AskUser::current()->critical(this, tr("Refresh File"),
                                     QStringLiteral("Could not open\n") + path + QStringLiteral("\nfor reading."));
        return;
    }
    mCodeEdit->setPlainText(text);
    // The path is unchanged, so fileNameChanged is not sent; fileOpened tells listeners that the
    // text was loaded anew.
    emit fileOpened(path);
}

void ScriptEditor::fileChangedOnDisk(const QString &path)
{
    // A change that leaves the file equal to the editor's text passes silently. If the file is
    // gone, hasUnsavedContent() falls back to its length rule, so the bar appears for a text of
    // more than five characters.
    if (hasUnsavedContent()) {
        mFileChangedWidget->show();
        // Locked until Reload or Ignore is chosen, so no typing is added while that choice is
        // open.
        mCodeEdit->setEnabled(false);
    }
    // A file replaced by delete and rename drops out of the watch.
    if (!mFileWatcher.files().contains(path) && QFileInfo::exists(path)) {
        mFileWatcher.addPath(path);
    }
}

void ScriptEditor::on_fileChangedReloadButton_clicked()
{
    on_refreshButton_clicked();
    // Ignore does the clean-up that both buttons need: it hides the bar and unlocks the editor.
    on_fileChangeIgnoreButton_clicked();
}

void ScriptEditor::on_fileChangeIgnoreButton_clicked()
{
    mFileChangedWidget->hide();
    // Enable before giving focus, since a disabled widget does not accept it.
    mCodeEdit->setEnabled(true);
    mCodeEdit->setFocus();
}

void ScriptEditor::showSearch()
{
    mSearchWidget->show();
    const QString selected = mCodeEdit->textCursor().selectedText();
    if (!selected.isEmpty()) {
        mSearchEdit->setText(selected);
    }
    // Needed although on_searchEdit_textChanged() does the same: the field sends no signal when
    // its text stays the same, and hideSearch() has emptied the editor's search text. Reopening
    // the bar with an old search would otherwise find nothing.
    mCodeEdit->setSearchText(mSearchEdit->text());
    mSearchEdit->setFocus();
    mSearchEdit->selectAll();
}

void ScriptEditor::hideSearch()
{
    mSearchWidget->hide();
    // Only the editor's search text is cleared; the field keeps its own for the next showSearch().
    mCodeEdit->setSearchText(QString());
    mCodeEdit->setFocus();
}

void ScriptEditor::on_searchEdit_textChanged(const QString &text)
{
    mCodeEdit->setSearchText(text);
}

void ScriptEditor::on_searchPrevButton_clicked()
{
    mCodeEdit->searchPrevious();
    mCodeEdit->setFocus();
}

void ScriptEditor::on_searchNextButton_clicked()
{
    mCodeEdit->searchNext();
    mCodeEdit->setFocus();
}

void ScriptEditor::on_searchEdit_returnPressed()
{
    // Enter searches forward and Ctrl+Enter backward. Unlike the two buttons, this leaves the
    // focus in the field, so the key can be pressed again for the next match.
    if (QApplication::keyboardModifiers() == Qt::ControlModifier) {
        mCodeEdit->searchPrevious();
    } else {
        mCodeEdit->searchNext();
    }
}

void ScriptEditor::on_searchCaseSensitiveBox_toggled(bool checked)
{
    mCodeEdit->setSearchCaseSensitive(checked);
}

void ScriptEditor::on_replaceThisButton_clicked()
{
    QTextCursor cursor = mCodeEdit->textCursor();
    // Acts only on a selection equal to the search text, so that other text the user has selected
    // is not overwritten.
    if (cursor.selectedText() != mSearchEdit->text()) {
        return;
    }
    cursor.insertText(mReplaceEdit->text());
    // textCursor() gave a copy, so it has to be set back; the editor's cursor then stands behind
    // the new text before the search goes on.
    mCodeEdit->setTextCursor(cursor);
    mCodeEdit->searchNext();
}

void ScriptEditor::on_replaceAllButton_clicked()
{
    if (mSearchEdit->text().isEmpty()) {
        return;
    }
    // Read once: a replacement holding the search text must not add passes.
    const int passes = mCodeEdit->searchMatchCount();
    // Each pass lets searchNext() move the selection and then types over it. With "a" replaced by
    // "aa" in "a b a", the count taken beforehand is 2 and stays 2, though the text gains more
    // matches on the way.
    for (int i = 0; i < passes; ++i) {
        mCodeEdit->searchNext();
        QTextCursor cursor = mCodeEdit->textCursor();
        cursor.insertText(mReplaceEdit->text());
        mCodeEdit->setTextCursor(cursor);
    }
}

void ScriptEditor::on_searchHideButton_clicked()
{
    hideSearch();
}

void ScriptEditor::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the search only from its two text fields.
    QWidget *focus = focusWidget();
    if (event->key() == Qt::Key_Escape && (focus == mSearchEdit || focus == mReplaceEdit)) {
        hideSearch();
    }
    // Accepts whatever key arrives, so keys that the children pass up stop here and do not reach
    // the widgets around the panel.
    event->accept();
}
