/*
 * Builds the page where QML is edited and run, and sends the main tab's text to either a panel on
 * the page or a separate window. The constructor lays out the widgets, hands the file tabs and
 * lists to ScriptTabSet and then restores the saved state. A run goes through qmlToRun, which puts
 * import lines before the main tab's text; the panel is told through the reloadQml signal, the
 * window through mWindow. Stopping swaps the panel for a fresh one, so mQmlWidget changes during
 * the page's life. Many buttons reach their slots by object name alone.
 */
#include "pagescripting.h"

#include "askuser.h"
#include "atomicfile.h"
#include "boardsession.h"
#include "helpdialog.h"
#include "ktextbrowser.h"
#include "qcodeeditor.h"
#include "scripteditor.h"
#include "scripttabset.h"
#include "storedimage.h"
#include "utility.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickWidgets/QQuickWidget>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

namespace {

const char *const kPageScriptingRecent = "pagescripting/recentfiles";
const char *const kPageScriptingOpen = "pagescripting/recentopenfiles";
const char *const kPageScriptingExamples = "://res/qml/Examples/";
// Loaded as a QUrl, so it needs the qrc scheme; the examples folder above uses the plain ":" form
// that Qt's file classes read.
const char *const kPageScriptingLoader = "qrc:/res/qml/DynamicLoader.qml";

// The name does real work here: connectSlotsByName ties a button named runButton to
// on_runButton_clicked, so renaming one without the other leaves the button without its slot. A
// null icon gives a button with text only. In the text, "&&" shows as one ampersand, since a
// single one would mark a shortcut letter.
QPushButton *pageScriptingButton(QWidget *parent, const char *name, const QString &text, const QString &tip,
                                 const char *icon, bool flat = false)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setFlat(flat);
    if (icon) {
        b->setIcon(QIcon(Utility::getIcon(QString::fromLatin1(icon))));
    }
    return b;
}

// The spacer has no owner until a layout takes it through addItem, so each call must be followed
// by that.
QSpacerItem *pageScriptingVSpacer(int height = 40)
{
    return new QSpacerItem(20, height, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// Appends the row to the end of the column, so a caller that wants the filter above its list must
// call this before adding the list. The clear button is wired here, and the edit is returned
// because ScriptTabSet needs it later. Texts go through PageScripting::tr so that a free function
// still uses the page's translation context.
QLineEdit *pageScriptingFilterRow(QWidget *parent, QVBoxLayout *column, const char *layoutName, const char *labelName,
                                  const char *editName, const char *clearName)
{
    auto *row = new QHBoxLayout();
    row->setObjectName(QString::fromLatin1(layoutName));
    row->setSpacing(2);
    auto *label = new QLabel(PageScripting::tr("Filter"), parent);
    label->setObjectName(QString::fromLatin1(labelName));
    row->addWidget(label);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(editName));
    row->addWidget(edit);
    auto *clear = pageScriptingButton(parent, clearName, QString(), PageScripting::tr("Clear Filter Text"),
                                      "icons/Cancel-96.png");
    row->addWidget(clear);
    column->addLayout(row);
    QObject::connect(clear, &QPushButton::clicked, edit, &QLineEdit::clear);
    return edit;
}

}

// The order matters. buildForm creates the widgets whose pointers ScriptTabSet receives, the
// signal connections follow, and restoreState comes after them so that whatever it opens or
// renames is already listened to. mWindow may be null when no window host exists, so its users
// check it first.
PageScripting::PageScripting(QWidget *parent)
    : QWidget(parent)
    , mUtility(new Utility(this))
    , mWindow(QmlWindowHost::make())
{
    buildForm();

    mMainEdit->setModeQml();
    mTabSet = new ScriptTabSet(this, {mFileTabs, mRecentList, mRecentFilterEdit, mExampleList, mExampleFilterEdit},
                               {QLatin1String(kPageScriptingRecent), QLatin1String(kPageScriptingOpen),
                                QLatin1String(kPageScriptingExamples), QStringLiteral("Open QML File"),
                                [](ScriptEditor *editor) { editor->setModeQml(); }, false});
    mTabSet->setFixedEditor(mMainEdit);
    // The main editor is made by buildForm and not by the tab set, so it is wired by hand; editors
    // the set creates arrive through editorCreated on the next line.
    connectEditorSignals(mMainEdit);
    connect(mTabSet, &ScriptTabSet::editorCreated, this, &PageScripting::connectEditorSignals);
    connect(mTabSet, &ScriptTabSet::fileSaved, this, [this](const QString &name) {
        // mKelb is a QPointer and turns null when the session is destroyed; a save without a
        // session simply shows no status message.
        if (mKelb) {
            mKelb->emitStatusMessage(QStringLiteral("Saved ") + name, true);
        }
    });

    auto *newTab = pageScriptingButton(this, "newTabButton", tr("New Tab"), QString(), "icons/Plus Math-96.png", true);
    mFileTabs->setCornerWidget(newTab, Qt::TopRightCorner);
    connect(newTab, &QPushButton::clicked, this, [this]() { mTabSet->createEditorTab(QString(), QString()); });

    // Keeps the title of tab 0 and mMainFileDir in step with the main file. For an existing file
    // demo.qml the tab reads "demo.qml (main)" and its folder is remembered for the import in
    // qmlToRun. An empty name, or a file that is not there, gives "main" and an empty folder, and
    // then no folder is imported.
    connect(mMainEdit, &ScriptEditor::fileNameChanged, this, [this](const QString &name) {
        // Both branches replace the whole tab title, so the flag is reset along with it.
        mMainEdit->tabMarked = false;
        const QFileInfo info(name);
        if (!name.isEmpty() && info.exists()) {
            mFileTabs->setTabText(0, info.fileName() + QStringLiteral(" (main)"));
            mMainFileDir = info.absolutePath();
        } else {
            mFileTabs->setTabText(0, QStringLiteral("main"));
            mMainFileDir.clear();
        }
    });

    mTabSet->restoreState();

    auto *closeMain = new QPushButton();
    closeMain->setFlat(true);
    closeMain->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/Delete-96.png"))));
    // Index 0 is the main tab, which buildForm adds first. Closing it goes through the tab set
    // like any other editor.
    mFileTabs->tabBar()->setTabButton(0, QTabBar::RightSide, closeMain);
    connect(closeMain, &QPushButton::clicked, this, [this]() { mTabSet->closeEditorTab(mMainEdit); });

    // QSplitter shares out the real height in this proportion, so the editor area gets about five
    // eighths and the lower tabs three eighths.
    mSplitter2->setSizes({1000, 600});
    mStartupClear = new QTimer(this);
    mStartupClear->setObjectName(QStringLiteral("startupClearTimer"));
    mStartupClear->setSingleShot(true);
    connect(mStartupClear, &QTimer::timeout, this, &PageScripting::clearStartupMessages);
    mStartupClear->start(2000);
}

// Runs its body once. A run started 500 ms after the page was built clears the console at once and
// removes the timer, so nothing is wiped at 2000 ms; later runs find a null pointer and leave the
// console alone.
void PageScripting::clearStartupMessages()
{
    if (!mStartupClear) {
        return;
    }
    mStartupClear->stop();
    // This may be running from the timer's own timeout signal, so the timer is deleted later and
    // not on the spot.
    mStartupClear->deleteLater();
    mStartupClear = nullptr;
    mDebugEdit->clear();
}

PageScripting::~PageScripting()
{
    // Saved first, while the tab set and its editors still exist; they are children of the page
    // and go only after this body has ended.
    saveStateToSettings();
    // The running QML binds to the utility object, which as the page's first
    // child would go before the panels (a stopped one may still wait for its
    // deletion).
    qDeleteAll(findChildren<QQuickWidget *>());
    mQmlWidget = nullptr;
}

// Each panel made this way has an engine of its own, so import paths and context properties set on
// an earlier panel do not carry over. The import path is added here; the context properties are
// left to the caller, as is placing the panel in mSplitter.
QQuickWidget *PageScripting::makeQmlPanel()
{
    auto *panel = new QQuickWidget(this);
    panel->setObjectName(QStringLiteral("qmlWidget"));
    panel->setAutoFillBackground(true);
    // The root item follows the size of the panel, so dragging the splitter resizes the running
    // QML.
    panel->setResizeMode(QQuickWidget::SizeRootObjectToView);
    panel->setClearColor(Utility::getAppQColor(QStringLiteral("normalBackground")));
    panel->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    return panel;
}

// Creates the whole widget tree once, before mTabSet exists. Slots that use mTabSet are only
// connected here and run later, on a click. Widgets made without a parent, such as the tab pages
// and the main editor, get their owner when they are added to a tab widget.
void PageScripting::buildForm()
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("PageScripting"));
    }
    resize(1437, 765);
    setWindowTitle(tr("Form"));

    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout_2"));
    mSplitter2 = new QSplitter(Qt::Vertical, this);
    mSplitter2->setObjectName(QStringLiteral("splitter_2"));
    mSplitter2->setHandleWidth(4);
    top->addWidget(mSplitter2);
    // A QSplitter takes a widget created as its child as the next pane, so the order of creation
    // is the order on screen: this one on top, the tab widget made later below it.
    mSplitter = new QSplitter(Qt::Horizontal, mSplitter2);
    mSplitter->setObjectName(QStringLiteral("splitter"));
    mSplitter->setHandleWidth(8);

    auto *left = new QWidget(mSplitter);
    left->setObjectName(QStringLiteral("layoutWidget"));
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setObjectName(QStringLiteral("verticalLayout"));
    leftColumn->setSpacing(2);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(2);
    buttons->addWidget(
        pageScriptingButton(left, "runButton", tr("Run"), tr("Run in panel."), "icons/Circled Play-96.png", true));
    mRunWindowButton = pageScriptingButton(left, "runWindowButton", tr("Window"), tr("Run in Window"),
                                           "icons/Circled Play-96.png", true);
    buttons->addWidget(mRunWindowButton);
    buttons->addWidget(pageScriptingButton(left, "reloadAndRunButton", tr("Reload && Run"),
                                           tr("Reload file from filesystem and run in panel. Warning: This will "
                                              "replace the editor content if it is unsaved."),
                                           "icons/Circled Play-96.png", true));
    buttons->addWidget(pageScriptingButton(left, "fullscreenButton", tr("Fullscreen"),
                                           tr("Toggle fullscreen in running window."), "icons/size_off.png", true));
    buttons->addWidget(pageScriptingButton(left, "stopButton", tr("Stop"), QString(), "icons/Shutdown-96.png", true));
    buttons->addWidget(pageScriptingButton(left, "helpButton", tr("Help"), tr("Show help"), "icons/Help-96.png", true));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    leftColumn->addLayout(buttons);
    mFileTabs = new QTabWidget(left);
    mFileTabs->setObjectName(QStringLiteral("fileTabs"));
    mFileTabs->setTabShape(QTabWidget::Triangular);
    mMainEdit = new ScriptEditor();
    mMainEdit->setObjectName(QStringLiteral("mainEdit"));
    // Must stay the first tab added, since other code addresses the main tab as index 0.
    mFileTabs->addTab(mMainEdit, QStringLiteral("main"));
    leftColumn->addWidget(mFileTabs);

    mQmlWidget = makeQmlPanel();
    // Added after the left column, which puts the panel to its right.
    mSplitter->addWidget(mQmlWidget);

    auto *tabs = new QTabWidget(mSplitter2);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    tabs->setTabPosition(QTabWidget::North);
    tabs->setTabShape(QTabWidget::Triangular);

    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    auto *consoleRow = new QHBoxLayout(tab);
    consoleRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    mDebugEdit = new KTextBrowser(tab);
    mDebugEdit->setObjectName(QStringLiteral("debugEdit"));
    mDebugEdit->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    mDebugEdit->setLineWrapMode(QTextEdit::NoWrap);
    consoleRow->addWidget(mDebugEdit, 1);
    auto *clearColumn = new QVBoxLayout();
    clearColumn->setObjectName(QStringLiteral("verticalLayout_3"));
    auto *clearConsole = pageScriptingButton(tab, "clearConsoleButton", QString(), QString(), "icons/Delete-96.png");
    clearColumn->addWidget(clearConsole);
    clearColumn->addItem(pageScriptingVSpacer());
    // Index 1 is the spacer. Giving it the stretch keeps the button at the top of the column.
    clearColumn->setStretch(1, 1);
    consoleRow->addLayout(clearColumn, 0);
    // Connected by hand because the page has no on_clearConsoleButton_clicked slot to be found by
    // name.
    connect(clearConsole, &QPushButton::clicked, mDebugEdit, &KTextBrowser::clear);
    tabs->addTab(tab, tr("Console"));

    auto *tab2 = new QWidget();
    tab2->setObjectName(QStringLiteral("tab_2"));
    auto *recentRow = new QHBoxLayout(tab2);
    recentRow->setObjectName(QStringLiteral("horizontalLayout_7"));
    auto *recentColumn = new QVBoxLayout();
    recentColumn->setObjectName(QStringLiteral("verticalLayout_10"));
    recentColumn->setSpacing(2);
    mRecentFilterEdit = pageScriptingFilterRow(tab2, recentColumn, "horizontalLayout_4", "label", "recentFilterEdit",
                                               "recentFilterClearButton");
    mRecentList = new QListWidget(tab2);
    mRecentList->setObjectName(QStringLiteral("recentList"));
    recentColumn->addWidget(mRecentList);
    recentRow->addLayout(recentColumn, 1);
    auto *recentButtons = new QVBoxLayout();
    recentButtons->setObjectName(QStringLiteral("verticalLayout_6"));
    recentButtons->setSpacing(3);
    recentButtons->addWidget(pageScriptingButton(tab2, "openRecentButton", tr("Open"), tr("Open selected recent file"),
                                                 "icons/Open Folder-96.png"));
    recentButtons->addWidget(
        pageScriptingButton(tab2, "removeSelectedButton", tr("Remove"),
                            tr("Remove selected recent file from list (file will not be deleted from file system)"),
                            "icons/Delete-96.png"));
    recentButtons->addWidget(pageScriptingButton(
        tab2, "clearRecentButton", tr("Clear"), tr("Clear recent file list (nothing will be deleted from file system)"),
        "icons/Delete-96.png"));
    recentButtons->addItem(pageScriptingVSpacer());
    // The index counts the items before it: Open, Remove and Clear are 0 to 2 and the spacer is 3.
    // A button added above the spacer moves it to 4, and this number has to follow. The other
    // button columns on these tabs depend on their counts in the same way.
    recentButtons->setStretch(3, 1);
    recentRow->addLayout(recentButtons, 0);
    tabs->addTab(tab2, tr("Recent"));

    auto *tab3 = new QWidget();
    tab3->setObjectName(QStringLiteral("tab_3"));
    auto *exampleRow = new QHBoxLayout(tab3);
    exampleRow->setObjectName(QStringLiteral("horizontalLayout_8"));
    auto *exampleColumn = new QVBoxLayout();
    exampleColumn->setObjectName(QStringLiteral("verticalLayout_11"));
    exampleColumn->setSpacing(2);
    mExampleFilterEdit = pageScriptingFilterRow(tab3, exampleColumn, "horizontalLayout_3", "label_2",
                                                "exampleFilterEdit", "exampleFilterClearButton");
    mExampleList = new QListWidget(tab3);
    mExampleList->setObjectName(QStringLiteral("exampleList"));
    exampleColumn->addWidget(mExampleList);
    // Index 0 is the filter row and 1 the list, so the list takes the spare height.
    exampleColumn->setStretch(1, 1);
    exampleRow->addLayout(exampleColumn, 1);
    auto *exampleButtons = new QVBoxLayout();
    exampleButtons->setObjectName(QStringLiteral("verticalLayout_4"));
    exampleButtons->addWidget(
        pageScriptingButton(tab3, "openExampleButton", tr("Open"), QString(), "icons/Open Folder-96.png"));
    exampleButtons->addItem(pageScriptingVSpacer());
    exampleButtons->setStretch(1, 1);
    exampleRow->addLayout(exampleButtons, 0);
    tabs->addTab(tab3, tr("Examples"));

    auto *tab4 = new QWidget();
    tab4->setObjectName(QStringLiteral("tab_4"));
    auto *toolsColumn = new QVBoxLayout(tab4);
    toolsColumn->setObjectName(QStringLiteral("verticalLayout_7"));
    auto *toolsRow = new QHBoxLayout();
    toolsRow->setObjectName(QStringLiteral("horizontalLayout_5"));

    auto *exportBox = new QGroupBox(tr("Export C Array"), tab4);
    exportBox->setObjectName(QStringLiteral("groupBox"));
    auto *exportColumn = new QVBoxLayout(exportBox);
    exportColumn->setObjectName(QStringLiteral("verticalLayout_5"));
    exportColumn->setSpacing(2);
    exportColumn->addWidget(pageScriptingButton(exportBox, "exportCArrayHwButton", tr("Export Array HW"), QString(),
                                                "icons/Save as-96.png"));
    exportColumn->addWidget(pageScriptingButton(exportBox, "exportCArrayAppButton", tr("Export Array App"), QString(),
                                                "icons/Save as-96.png"));
    exportColumn->addWidget(pageScriptingButton(exportBox, "calcSizeButton", tr("Calculate Size"),
                                                tr("Calculate compressed QML size"), "icons/Calculator-96.png"));
    exportColumn->addItem(pageScriptingVSpacer(20));
    exportColumn->setStretch(3, 1);
    toolsRow->addWidget(exportBox, 0);

    auto *boardBox = new QGroupBox(tr("Connected KELB"), tab4);
    boardBox->setObjectName(QStringLiteral("groupBox_2"));
    auto *boardColumn = new QVBoxLayout(boardBox);
    boardColumn->setObjectName(QStringLiteral("verticalLayout_8"));
    boardColumn->setSpacing(2);
    boardColumn->addWidget(
        pageScriptingButton(boardBox, "openQmluiHwButton", tr("Open Qmlui HW"), QString(), "icons/Open Folder-96.png"));
    boardColumn->addWidget(pageScriptingButton(boardBox, "openQmluiAppButton", tr("Open Qmlui App"), QString(),
                                               "icons/Open Folder-96.png"));
    boardColumn->addItem(pageScriptingVSpacer(20));
    boardColumn->setStretch(2, 1);
    toolsRow->addWidget(boardBox, 0);

    auto *uploadBox = new QGroupBox(tr("QML Upload"), tab4);
    uploadBox->setObjectName(QStringLiteral("groupBox_3"));
    // Together with the stretch of 1 in toolsRow, this lets the upload box take the width that the
    // two boxes before it leave over.
    uploadBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    auto *uploadColumn = new QVBoxLayout(uploadBox);
    uploadColumn->setObjectName(QStringLiteral("verticalLayout_9"));
    auto *uploadRow = new QHBoxLayout();
    uploadRow->setObjectName(QStringLiteral("horizontalLayout_6"));
    uploadRow->setSpacing(2);
    mUploadButton
        = pageScriptingButton(uploadBox, "uploadButton", tr("Erase && Upload"), QString(), "icons/Download-96.png");
    mEraseOnlyButton
        = pageScriptingButton(uploadBox, "eraseOnlyButton", tr("Erase Only"), QString(), "icons/Delete-96.png");
    mUploadFullscreenBox = new QCheckBox(tr("Fullscreen"), uploadBox);
    mUploadFullscreenBox->setObjectName(QStringLiteral("uploadFullscreenBox"));
    mUploadFullscreenBox->setToolTip(tr("Run uploaded UI in fullscreen mode."));
    auto *clearUpload = pageScriptingButton(uploadBox, "clearUploadTextButton", QString(), tr("Clear text below"),
                                            "icons/Delete-96.png");
    uploadRow->addWidget(mUploadButton);
    uploadRow->addWidget(mEraseOnlyButton);
    uploadRow->addWidget(mUploadFullscreenBox);
    uploadRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    uploadRow->addWidget(clearUpload);
    uploadColumn->addLayout(uploadRow, 0);
    mUploadTextEdit = new QPlainTextEdit(uploadBox);
    mUploadTextEdit->setObjectName(QStringLiteral("uploadTextEdit"));
    mUploadTextEdit->setReadOnly(true);
    uploadColumn->addWidget(mUploadTextEdit, 1);
    connect(clearUpload, &QPushButton::clicked, mUploadTextEdit, &QPlainTextEdit::clear);
    toolsRow->addWidget(uploadBox, 1);
    toolsColumn->addLayout(toolsRow);
    tabs->addTab(tab4, tr("Tools"));

    mFileTabs->setCurrentIndex(0);
    tabs->setCurrentIndex(0);
    // Has to come last: it searches the children present at this moment and matches their object
    // names to the on_..._clicked slots. A widget added afterwards is not seen, which is why the
    // new tab button in the constructor is connected explicitly.
    QMetaObject::connectSlotsByName(this);
}

// Sets the names under which running QML finds the session, this page and the helper object. They
// belong to the current panel's root context, so on_stopButton_clicked has to set the same three
// again on each new panel; a name added here must be added there too.
void PageScripting::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    mLoader.setKelb(kelb);
    QQmlContext *context = mQmlWidget->rootContext();
    context->setContextProperty(QStringLiteral("KelbIf"), kelb);
    context->setContextProperty(QStringLiteral("QmlUi"), this);
    context->setContextProperty(QStringLiteral("Utility"), mUtility);
}

ScriptEditor *PageScripting::editorAt(int index) const
{
    return mTabSet->editorAt(index);
}

// Gives one editor's shortcuts the same effect as the buttons. Whichever tab a run shortcut is
// pressed in, the run slots take the text of the main tab. Call it once for an editor, because a
// second call would connect everything twice and one key press would start two runs.
void PageScripting::connectEditorSignals(ScriptEditor *editor)
{
    QCodeEditor *code = editor->codeEditor();
    connect(code, &QCodeEditor::runEmbeddedTriggered, this, &PageScripting::on_runButton_clicked);
    connect(code, &QCodeEditor::runWindowTriggered, this, &PageScripting::on_runWindowButton_clicked);
    connect(code, &QCodeEditor::stopTriggered, this, &PageScripting::on_stopButton_clicked);
    connect(code, &QCodeEditor::clearConsoleTriggered, this, [this]() { mDebugEdit->clear(); });
}

void PageScripting::fillMain(const QString &text)
{
    mMainEdit->codeEditor()->setPlainText(text);
}

void PageScripting::on_openRecentButton_clicked()
{
    mTabSet->openSelectedRecent();
}

void PageScripting::on_removeSelectedButton_clicked()
{
    mTabSet->removeSelectedRecent();
}

void PageScripting::on_clearRecentButton_clicked()
{
    mTabSet->clearRecent();
}

void PageScripting::on_openExampleButton_clicked()
{
    mTabSet->openSelectedExample();
}

bool PageScripting::openFileInNewTab(const QString &path)
{
    return mTabSet->openFileInNewTab(path);
}

// The destructor calls this as well, so state is written when the page goes even if nobody asked
// for it earlier.
void PageScripting::saveStateToSettings()
{
    mTabSet->saveState();
}

bool PageScripting::hasUnsavedTabs() const
{
    return mTabSet->hasUnsavedTabs();
}

// Builds one console entry as HTML: a blue time stamp, then the message, in red for warnings,
// critical and fatal messages and in the default colour for the rest. Only the message is escaped,
// since the markup around it is the page's own.
void PageScripting::debugMsgRx(QtMsgType type, const QString &msg)
{
    // Messages quote the user's code and whatever it printed: shown as text.
    const QString text = msg.toHtmlEscaped();
    const QString part = (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        ? QStringLiteral("<font color=\"red\">") + text + QStringLiteral("</font><br>")
        : text + QStringLiteral("<br>");
    mDebugEdit->appendQueued(QStringLiteral("<font color=\"#4d7fc4\">")
                                 + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss: "))
                                 + QStringLiteral("</font>") + part,
                             true);
}

void PageScripting::on_helpButton_clicked()
{
    const QList<QPair<QString, QString>> keys = {
        {QStringLiteral("Ctrl + '+'"), QStringLiteral("Increase font size")},
        {QStringLiteral("Ctrl + '-'"), QStringLiteral("Decrease font size")},
        {QStringLiteral("Ctrl + space"), QStringLiteral("Show auto-complete suggestions")},
        {QStringLiteral("Ctrl + '/'"), QStringLiteral("Toggle auto-comment on line or block")},
        {QStringLiteral("Ctrl + '#'"), QStringLiteral("Toggle auto-comment on line or block")},
        {QStringLiteral("Ctrl + 'i'"), QStringLiteral("Auto-indent selected line or block")},
        {QStringLiteral("Ctrl + 'f'"), QStringLiteral("Open search (and replace) bar")},
        {QStringLiteral("Ctrl + 'e'"), QStringLiteral("Run or restart embedded")},
        {QStringLiteral("Ctrl + 'w'"), QStringLiteral("Run or restart window")},
        {QStringLiteral("Ctrl + 'q'"), QStringLiteral("Stop code")},
        {QStringLiteral("Ctrl + 'd'"), QStringLiteral("Clear console")},
        {QStringLiteral("Ctrl + 's'"), QStringLiteral("Save file")},
        {QStringLiteral("Ctrl + Shift + 'd'"), QStringLiteral("Duplicate current line")},
    };
    QString text = QStringLiteral("<b>Keyboard Commands</b><br>");
    for (const auto &k : keys) {
        // Padding comes before escaping so that the 19 columns count shown characters and not the
        // longer escaped forms. "Ctrl + Shift + 'd'" has 18 characters and gets one space, "Ctrl +
        // '+'" has 10 and gets nine, so the colons line up in a monospace font.
        text += k.first.leftJustified(19, QLatin1Char(' ')).toHtmlEscaped() + QStringLiteral(": ") + k.second
            + QStringLiteral("<br>");
    }
    HelpDialog::showHelpMonospace(this, QStringLiteral("Fernwick Tool Script Editor"), text);
}

// Each prepend goes in front of the one before, so the result reads in reverse of the code: the
// folder import, the interface import, the mobile import, then the main tab's text. No line break
// is added, so line numbers in QML errors still match the editor; only columns on the first line
// are shifted. The text comes from the editor, so unsaved edits are included.
QString PageScripting::qmlToRun(bool importDir, bool importKelb) const
{
    QString text = mMainEdit->contentAsText();
    if (importKelb) {
        text.prepend(QStringLiteral("import \"qrc:/mobile\";"));
        text.prepend(QStringLiteral("import Holmer.kelb.kelbinterface 1.0;"));
    }
    // The folder was recorded when the file name last changed and may have gone since, so it is
    // checked again at each run.
    if (importDir && !mMainFileDir.isEmpty() && QFileInfo(mMainFileDir).isDir()) {
        // A proper file URL: "file:/" glued to an absolute path reads its
        // first folder as a host name.
        text.prepend(QStringLiteral("import \"") + QUrl::fromLocalFile(mMainFileDir).toString()
                     + QStringLiteral("\";"));
    }
    return text;
}

// The loader is set first, because QML that listens for reloadQml exists only once it is loaded.
// Setting the same source again builds its objects anew, so a second run does not continue the
// first.
void PageScripting::on_runButton_clicked()
{
    clearStartupMessages();
    mQmlWidget->setSource(QUrl(QLatin1String(kPageScriptingLoader)));
    // Drops the components the engine has kept, so that files imported from the main file's folder
    // are read again after an edit.
    mQmlWidget->engine()->clearComponentCache();
    emit reloadQml(qmlToRun(true, true));
}

// Reads the main file from disk and replaces the editor's text, unsaved edits included. If reading
// fails, the user is told, the editor keeps its text and nothing is run.
void PageScripting::on_reloadAndRunButton_clicked()
{
    QString text;
    if (!ScriptTabSet::readText(mMainEdit->fileNow(), &text)) {
        AskUser::current()->critical(this, QStringLiteral("Open QML File"),
                                     QStringLiteral("Could not open example for reading"));
        return;
    }
    fillMain(text);
    // Comes after fillMain, because putting text into the editor is itself a change to it.
    mTabSet->markTabSaved(mMainEdit);
    on_runButton_clicked();
}

// Ends a panel run by replacing the whole panel, engine included, while a session is set. The
// window is stopped in either case, if there is a host for it.
void PageScripting::on_stopButton_clicked()
{
    if (mKelb) {
        QQuickWidget *old = mQmlWidget;
        // Deletion waits for the event loop, so for a while both panels exist. Clearing the name
        // leaves "qmlWidget" to the new one, and hiding takes the old one out of view at once.
        old->setObjectName(QString());
        old->hide();
        old->deleteLater();
        mQmlWidget = makeQmlPanel();
        // Appended at the end of the splitter, so the new panel again stands to the right of the
        // editors.
        mSplitter->addWidget(mQmlWidget);
        QQmlContext *context = mQmlWidget->rootContext();
        context->setContextProperty(QStringLiteral("KelbIf"), mKelb.data());
        context->setContextProperty(QStringLiteral("QmlUi"), this);
        context->setContextProperty(QStringLiteral("Utility"), mUtility);
    }
    if (mWindow) {
        mWindow->stop();
    }
}

// The notice is shown through the session, so without one the request ends silently.
void PageScripting::noWindowHost()
{
    if (mKelb) {
        mKelb->emitMessageDialog(QStringLiteral("QML Window"),
                                 QStringLiteral("The QML window host is not part of this build."), false, false);
    }
}

// Works in timed steps counted from the click: the window is started, or its cache cleared if it
// already runs, the loader file follows after 10 ms and the text after 1000 ms. That leaves 990 ms
// for the loader to come up before it is given the text. The button stays disabled until the last
// step.
void PageScripting::on_runWindowButton_clicked()
{
    if (!mWindow) {
        noWindowHost();
        return;
    }
    clearStartupMessages();
    mRunWindowButton->setEnabled(false);
    if (mWindow->isRunning()) {
        mWindow->clearQmlCache();
    } else {
        mWindow->start(mKelb, QStringLiteral("qrc:/res/qml/MainLoader.qml"));
    }
    // Passing this as context cancels the call if the page is destroyed before the delay is over.
    QTimer::singleShot(kWindowFileDelayMs, this,
                       [this]() { mWindow->reloadFile(QLatin1String(kPageScriptingLoader)); });
    QTimer::singleShot(kWindowTextDelayMs, this, [this]() {
        // The text is collected now and not at the click, so edits made during the wait are part
        // of the run.
        mWindow->reloadQml(qmlToRun(true, true));
        mRunWindowButton->setEnabled(true);
    });
}

void PageScripting::on_fullscreenButton_clicked()
{
    // Without a window host the button does nothing, and unlike a run in the window it shows no
    // message.
    if (mWindow) {
        mWindow->toggleFullscreen();
    }
}
