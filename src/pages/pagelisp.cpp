/*
 * Builds the LispBM page in code and connects it to the board session. The constructor makes the
 * widgets first, then their icons, then the tab set that manages the editors, and restores the
 * saved tabs last, once new editors can be wired. Buttons find their slots through their object
 * names, so those names are part of the logic. setKelb later attaches a session, after which
 * printed text, start and stop replies and statistics arrive as signals. File and tab work is
 * handed on to the tab set, and its state is saved when the page is destroyed.
 */
#include "pagelisp.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "deferredplot.h"
#include "experimentplot.h"
#include "helpdialog.h"
#include "historylineedit.h"
#include "ktextbrowser.h"
#include "qcodeeditor.h"
#include "scripteditor.h"
#include "scripttabset.h"
#include "utility.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

namespace {

// These are the settings keys and the example folder handed to the tab set. Changing a key would
// leave the lists that users have already stored unread. The leading colon of the folder marks a
// Qt resource path, not a place on disk.
const char *const kPageLispRecent = "pagelisp/recentfiles";
const char *const kPageLispOpen = "pagelisp/recentopenfiles";
const char *const kPageLispExamples = "://res/LispBM/Examples/";

QIcon pageLispIcon(const char *path)
{
    return QIcon(Utility::getIcon(QString::fromLatin1(path)));
}

// Stores one pixmap for the unchecked and one for the checked state. Qt picks between them when it
// paints a checkable button, so no handler has to swap icons on a toggle.
QIcon pageLispTwoStateIcon(const char *off, const char *on)
{
    QIcon icon;
    icon.addPixmap(Utility::getIcon(QString::fromLatin1(off)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Utility::getIcon(QString::fromLatin1(on)), QIcon::Normal, QIcon::On);
    return icon;
}

// The name does more than label the widget: findChild uses it to set the icon, and
// connectSlotsByName joins a button called uploadButton to on_uploadButton_clicked. Renaming it in
// one place alone breaks that link.
QPushButton *pageLispButton(QWidget *parent, const char *name, const QString &text, const QString &tip,
                            bool flat = false)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setFlat(flat);
    return b;
}

QPushButton *pageLispIconButton(QWidget *parent, const char *name, const QString &tip)
{
    auto *b = pageLispButton(parent, name, QString(), tip);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// Checkable buttons start checked, so autoscale and both zoom directions are on at first. They are
// checked here, before any slot is connected, so this sets the initial state without running a
// handler.
QToolButton *pageLispPlotButton(QWidget *parent, const char *name, const QString &tip, bool checkable)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setIconSize(QSize(20, 20));
    if (checkable) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QFont f = b->font();
        f.setPointSize(3);
        b->setFont(f);
        b->setCheckable(true);
        b->setChecked(true);
    }
    return b;
}

// The spacer has no parent; the layout that receives it through addItem takes ownership. It widens
// with the row and so pushes its neighbours apart.
QSpacerItem *pageLispHSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem *pageLispVSpacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// Adds a label, an edit and a clear button as one row of column. The edit is returned and the
// button comes back through clear, which is written without a test and so must not be null.
QLineEdit *pageLispFilterRow(QWidget *parent, QVBoxLayout *column, const char *layoutName, const char *labelName,
                             const char *editName, const char *clearName, QPushButton **clear)
{
    auto *row = new QHBoxLayout();
    row->setObjectName(QString::fromLatin1(layoutName));
    row->setSpacing(2);
    auto *label = new QLabel(PageLisp::tr("Filter"), parent);
    label->setObjectName(QString::fromLatin1(labelName));
    row->addWidget(label);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(editName));
    row->addWidget(edit);
    *clear = pageLispButton(parent, clearName, QString(), PageLisp::tr("Clear Filter Text"));
    row->addWidget(*clear);
    column->addLayout(row);
    // Clearing through the edit's own slot emits its textChanged signal, so whatever follows the
    // filter text sees the empty text as if the user had deleted it.
    QObject::connect(*clear, &QPushButton::clicked, edit, &QLineEdit::clear);
    return edit;
}

}

PageLisp::PageLisp(QWidget *parent)
    : QWidget(parent)
    , mClock([]() { return QDateTime::currentMSecsSinceEpoch(); })
{
    // Has to come first: the lines below use the widget members and the findChild results without
    // a null test, so a button that is not made yet, or has another name, would crash the page
    // here.
    buildForm();

    Utility::setPlotColors(mBindingPlot);

    findChild<QPushButton *>(QStringLiteral("runButton"))->setIcon(pageLispIcon("icons/Circled Play-96.png"));
    findChild<QPushButton *>(QStringLiteral("stopButton"))->setIcon(pageLispIcon("icons/Shutdown-96.png"));
    // Buttons that share an icon are listed by object name. Each name must match one given in
    // buildForm exactly, as a misspelt one is noticed only when the page is made.
    for (const char *name : {"infoButton", "helpButton", "replHelpButton"}) {
        findChild<QPushButton *>(QString::fromLatin1(name))->setIcon(pageLispIcon("icons/Help-96.png"));
    }
    for (const char *name : {"clearConsoleButton", "removeSelectedButton", "clearRecentButton", "eraseButton"}) {
        findChild<QPushButton *>(QString::fromLatin1(name))->setIcon(pageLispIcon("icons/Delete-96.png"));
    }
    for (const char *name : {"openRecentButton", "openExampleButton"}) {
        findChild<QPushButton *>(QString::fromLatin1(name))->setIcon(pageLispIcon("icons/Open Folder-96.png"));
    }
    for (const char *name : {"uploadButton", "streamButton"}) {
        findChild<QPushButton *>(QString::fromLatin1(name))->setIcon(pageLispIcon("icons/Download-96.png"));
    }
    findChild<QPushButton *>(QStringLiteral("readExistingButton"))->setIcon(pageLispIcon("icons/Upload-96.png"));
    for (const char *name : {"recentFilterClearButton", "exampleFilterClearButton"}) {
        findChild<QPushButton *>(QString::fromLatin1(name))->setIcon(pageLispIcon("icons/Cancel-96.png"));
    }
    mZoomHButton->setIcon(pageLispTwoStateIcon("icons/expand_off.png", "icons/expand_on.png"));
    mZoomVButton->setIcon(pageLispTwoStateIcon("icons/expand_v_off.png", "icons/expand_v_on.png"));
    mAutoscaleButton->setIcon(pageLispTwoStateIcon("icons/size_off.png", "icons/size_on.png"));
    findChild<QToolButton *>(QStringLiteral("rescaleButton"))->setIcon(pageLispIcon("icons/size_off.png"));

    // This button is made after buildForm has connected slots by name, so it needs its own
    // connect. The handler reads mTabSet at the time of the click, which is why it can be written
    // before the tab set is created.
    auto *newTab = new QPushButton(tr("New Tab"), this);
    newTab->setObjectName(QStringLiteral("newTabButton"));
    newTab->setFlat(true);
    newTab->setIcon(pageLispIcon("icons/Plus Math-96.png"));
    mFileTabs->setCornerWidget(newTab, Qt::TopRightCorner);
    connect(newTab, &QPushButton::clicked, this, [this]() { mTabSet->createEditorTab(QString(), QString()); });

    // The tab set works directly on the page's tab widget, lists and filter edits, so these must
    // exist by now. The function passed in switches an editor to Lisp mode, which keeps the
    // language out of the tab set's own code.
    mTabSet = new ScriptTabSet(this, {mFileTabs, mRecentList, mRecentFilterEdit, mExampleList, mExampleFilterEdit},
                               {QLatin1String(kPageLispRecent), QLatin1String(kPageLispOpen),
                                QLatin1String(kPageLispExamples), tr("Open LispBM File"),
                                [](ScriptEditor *editor) { editor->setModeLisp(); }, true});
    // Connected before restoreState, because restoring can create editors. An editor made before
    // this line would miss its console, upload, stream and stop signals.
    connect(mTabSet, &ScriptTabSet::editorCreated, this, &PageLisp::connectEditorSignals);
    connect(mTabSet, &ScriptTabSet::fileSaved, this, [this](const QString &name) {
        // The session is looked up when a file is saved, so a page without a board still saves and
        // merely leaves out the status message.
        if (mKelb) {
            mKelb->emitStatusMessage(tr("Saved ") + name, true);
        }
    });
    mTabSet->restoreState();

    // The numbers are weights, not pixels, since a splitter shares out the space it has. For 1600
    // pixels of height the second line gives 1000 to the editor area and 600 to the tabs below, as
    // far as minimum sizes allow.
    mSplitter->setSizes({1000, 100});
    mSplitter2->setSizes({1000, 600});

    setUpPlot();
}

// The tabs can still be read here, since child widgets are deleted later, by the base class
// destructor. Saving any later would find them gone.
PageLisp::~PageLisp()
{
    saveStateToSettings();
}

// The page is a vertical splitter with a horizontal splitter on top, editors to the left and
// statistics to the right, and a tab widget below. The explicit object names serve the lookups by
// name, so a widget added here needs a name of its own.
void PageLisp::buildForm()
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("PageLisp"));
    }
    resize(1255, 733);
    setWindowTitle(tr("Form"));

    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout_5"));
    mSplitter2 = new QSplitter(Qt::Vertical, this);
    mSplitter2->setObjectName(QStringLiteral("splitter_2"));
    top->addWidget(mSplitter2);
    // A splitter takes in widgets created with it as parent, in order of creation. Making this one
    // before mTabWidget is what puts it on top, and left before right in the same way sets the
    // sides.
    mSplitter = new QSplitter(Qt::Horizontal, mSplitter2);
    mSplitter->setObjectName(QStringLiteral("splitter"));

    // Upper left: the transfer buttons over the editor tabs.
    auto *left = new QWidget(mSplitter);
    left->setObjectName(QStringLiteral("layoutWidget"));
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setObjectName(QStringLiteral("verticalLayout"));
    leftColumn->setSpacing(2);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    // These buttons get no connect of their own: the call at the end of this method joins each to
    // the slot that carries its name.
    buttons->addWidget(pageLispButton(
        left, "eraseButton", tr("Erase"),
        tr("Erase LispBM application from KELB. This will also prevent it from starting on next boot (as expected)."),
        true));
    buttons->addWidget(pageLispButton(left, "uploadButton", tr("Upload"),
                                      tr("Upload code to flash. This is persistent and starts the code on every boot."),
                                      true));
    buttons->addWidget(
        pageLispButton(left, "streamButton", tr("Stream"),
                       tr("Stream code. This is faster and not persistent, but does not work with imports."), true));
    buttons->addWidget(
        pageLispButton(left, "readExistingButton", tr("Read"), tr("Read LispBM code from connected KELB"), true));
    buttons->addWidget(pageLispButton(left, "infoButton", tr("Info"), QString(), true));
    buttons->addWidget(pageLispButton(left, "helpButton", tr("Help"), tr("Show help"), true));
    buttons->addItem(pageLispHSpacer());
    leftColumn->addLayout(buttons);
    mFileTabs = new QTabWidget(left);
    mFileTabs->setObjectName(QStringLiteral("fileTabs"));
    mFileTabs->setTabShape(QTabWidget::Triangular);
    // Tabs can be dragged, so an index stands for the same editor only until the next move; look
    // it up again instead of keeping it.
    mFileTabs->setMovable(true);
    leftColumn->addWidget(mFileTabs);

    // Upper right: the statistics column.
    auto *right = new QWidget(mSplitter);
    right->setObjectName(QStringLiteral("layoutWidget2"));
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    rightColumn->setSpacing(3);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    auto *pollRow = new QHBoxLayout();
    pollRow->setObjectName(QStringLiteral("horizontalLayout_8"));
    // Radio buttons with the same parent exclude each other. All three are children of right, so
    // checking one unchecks the others without a button group, and stopStatsPolling relies on
    // that.
    auto radio = [right](const char *name, const QString &text, const QString &tip) {
        auto *b = new QRadioButton(text, right);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        return b;
    };
    mPollOffButton = radio("pollOffButton", tr("Poll Off"), tr("Data polling disabled"));
    mPollOffButton->setChecked(true);
    mPollKtButton = radio("pollKtButton", tr("Poll KT"), tr("Poll variables starting with kt only"));
    mPollAllButton = radio("pollAllButton", tr("Poll All"), tr("Poll all variables"));
    pollRow->addWidget(mPollOffButton);
    pollRow->addWidget(mPollKtButton);
    pollRow->addWidget(mPollAllButton);
    pollRow->addItem(pageLispHSpacer());
    mPollRateBox = new QSpinBox(right);
    mPollRateBox->setObjectName(QStringLiteral("pollRateBox"));
    mPollRateBox->setRange(1, 99);
    mPollRateBox->setValue(10);
    mPollRateBox->setSuffix(tr(" Hz"));
    mPollRateBox->setToolTip(tr("Poll Rate"));
    pollRow->addWidget(mPollRateBox);
    rightColumn->addLayout(pollRow);

    auto *grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    // Puts a label and a bar side by side in one grid row, starting at 0. The maximum sets the
    // resolution: on the CPU bar, which runs to 1000, a value of 425 fills 42.5 percent, while the
    // other two move in whole percent.
    auto bar = [right, grid](int row, const char *labelName, const QString &text, const char *name, int max) {
        auto *label = new QLabel(text, right);
        label->setObjectName(QString::fromLatin1(labelName));
        grid->addWidget(label, row, 0);
        auto *b = new QProgressBar(right);
        b->setObjectName(QString::fromLatin1(name));
        b->setRange(0, max);
        b->setValue(0);
        grid->addWidget(b, row, 1);
        return b;
    };
    mCpuBar = bar(0, "label", tr("CPU"), "cpuBar", 1000);
    // An empty format shows no text on the bar, so the CPU bar starts without the percentage that
    // the other two show.
    mCpuBar->setFormat(QString());
    mHeapBar = bar(1, "label_3", tr("Heap"), "heapBar", 100);
    mMemBar = bar(2, "label_4", tr("Mem"), "memBar", 100);
    rightColumn->addLayout(grid);

    // Starts with no rows and two columns. Editing is off because the values are there to be read,
    // and a click selects the whole row, so the binding and its value stay together.
    mBindingTable = new QTableWidget(0, 2, right);
    mBindingTable->setObjectName(QStringLiteral("bindingTable"));
    mBindingTable->setHorizontalHeaderLabels({tr("Binding"), tr("Value")});
    mBindingTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mBindingTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mBindingTable->horizontalHeader()->setStretchLastSection(true);
    rightColumn->addWidget(mBindingTable);

    auto *runRow = new QHBoxLayout();
    runRow->setObjectName(QStringLiteral("horizontalLayout_11"));
    runRow->addWidget(pageLispButton(right, "runButton", tr("Run"), tr("Run or re-run evaluator"), true));
    runRow->addWidget(pageLispButton(right, "stopButton", tr("Stop"), tr("Stop evaluator"), true));
    runRow->addItem(pageLispHSpacer());
    mAutoRunBox = new QCheckBox(tr("AutoRun"), right);
    mAutoRunBox->setObjectName(QStringLiteral("autoRunBox"));
    mAutoRunBox->setToolTip(tr("Automatically run program on upload"));
    mAutoRunBox->setChecked(true);
    runRow->addWidget(mAutoRunBox);
    rightColumn->addLayout(runRow);

    mStreamModeBox = new QComboBox(right);
    mStreamModeBox->setObjectName(QStringLiteral("streamModeBox"));
    mStreamModeBox->setFrame(false);
    mStreamModeBox->addItems(
        {tr("After Stream: Load on top"), tr("After Stream: Reset & Load"), tr("After Stream: Reload Flash & Load")});
    mStreamModeBox->setToolTip(tr("Stream Mode"));
    rightColumn->addWidget(mStreamModeBox);

    // Lower area.
    mTabWidget = new QTabWidget(mSplitter2);
    mTabWidget->setObjectName(QStringLiteral("tabWidget"));
    mTabWidget->setTabPosition(QTabWidget::North);
    mTabWidget->setTabShape(QTabWidget::Triangular);

    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    auto *consoleRow = new QHBoxLayout(tab);
    consoleRow->setObjectName(QStringLiteral("horizontalLayout_5"));
    auto *consoleColumn = new QVBoxLayout();
    consoleColumn->setObjectName(QStringLiteral("verticalLayout_8"));
    consoleColumn->setSpacing(3);
    mDebugEdit = new KTextBrowser(tab);
    mDebugEdit->setObjectName(QStringLiteral("debugEdit"));
    mDebugEdit->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    // Long lines scroll sideways instead of wrapping, which keeps columns in printed output lined
    // up with the fixed-width font.
    mDebugEdit->setLineWrapMode(QTextEdit::NoWrap);
    consoleColumn->addWidget(mDebugEdit);
    auto *replRow = new QHBoxLayout();
    replRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    replRow->addWidget(pageLispIconButton(tab, "replHelpButton", tr("Print available commands")));
    mReplEdit = new HistoryLineEdit(tab);
    mReplEdit->setObjectName(QStringLiteral("replEdit"));
    replRow->addWidget(mReplEdit);
    consoleColumn->addLayout(replRow);
    consoleRow->addLayout(consoleColumn, 1);
    auto *clearColumn = new QVBoxLayout();
    clearColumn->setObjectName(QStringLiteral("verticalLayout_3"));
    auto *clearConsole = pageLispIconButton(tab, "clearConsoleButton", QString());
    clearColumn->addWidget(clearConsole);
    clearColumn->addItem(pageLispVSpacer());
    clearColumn->setStretch(1, 1);
    consoleRow->addLayout(clearColumn, 0);
    // Clearing needs no page logic, so the button is tied straight to the browser. The editors'
    // clear signal is tied to the same slot in connectEditorSignals.
    connect(clearConsole, &QPushButton::clicked, mDebugEdit, &KTextBrowser::clear);
    mTabWidget->addTab(tab, tr("Console/REPL"));

    auto *tab2 = new QWidget();
    tab2->setObjectName(QStringLiteral("tab_2"));
    auto *recentRow = new QHBoxLayout(tab2);
    recentRow->setObjectName(QStringLiteral("horizontalLayout_9"));
    auto *recentColumn = new QVBoxLayout();
    recentColumn->setObjectName(QStringLiteral("verticalLayout_10"));
    recentColumn->setSpacing(2);
    // Only receives the button that the helper hands back; the helper has already connected it to
    // the edit.
    QPushButton *recentClear = nullptr;
    mRecentFilterEdit = pageLispFilterRow(tab2, recentColumn, "horizontalLayout_4", "label_2", "recentFilterEdit",
                                          "recentFilterClearButton", &recentClear);
    mRecentList = new QListWidget(tab2);
    mRecentList->setObjectName(QStringLiteral("recentList"));
    recentColumn->addWidget(mRecentList);
    recentRow->addLayout(recentColumn, 1);
    auto *recentButtons = new QVBoxLayout();
    recentButtons->setObjectName(QStringLiteral("verticalLayout_6"));
    recentButtons->setSpacing(3);
    recentButtons->addWidget(pageLispButton(tab2, "openRecentButton", tr("Open"), tr("Open selected recent file")));
    recentButtons->addWidget(
        pageLispButton(tab2, "removeSelectedButton", tr("Remove"),
                       tr("Remove selected recent file from list (file will not be deleted from file system)")));
    recentButtons->addWidget(pageLispButton(tab2, "clearRecentButton", tr("Clear"),
                                            tr("Clear recent file list (nothing will be deleted from file system)")));
    recentButtons->addItem(pageLispVSpacer());
    // Index 3 is the spacer after the three buttons. It takes all spare height and keeps the
    // buttons at the top; a button added before it moves the spacer to 4, and this number must
    // follow.
    recentButtons->setStretch(3, 1);
    recentRow->addLayout(recentButtons, 0);
    mTabWidget->addTab(tab2, tr("Recent"));

    auto *tab3 = new QWidget();
    tab3->setObjectName(QStringLiteral("tab_3"));
    auto *exampleRow = new QHBoxLayout(tab3);
    exampleRow->setObjectName(QStringLiteral("horizontalLayout_10"));
    auto *exampleColumn = new QVBoxLayout();
    exampleColumn->setObjectName(QStringLiteral("verticalLayout_11"));
    exampleColumn->setSpacing(2);
    QPushButton *exampleClear = nullptr;
    mExampleFilterEdit = pageLispFilterRow(tab3, exampleColumn, "horizontalLayout_3", "label_5", "exampleFilterEdit",
                                           "exampleFilterClearButton", &exampleClear);
    mExampleList = new QListWidget(tab3);
    mExampleList->setObjectName(QStringLiteral("exampleList"));
    exampleColumn->addWidget(mExampleList);
    exampleRow->addLayout(exampleColumn, 1);
    auto *exampleButtons = new QVBoxLayout();
    exampleButtons->setObjectName(QStringLiteral("verticalLayout_4"));
    exampleButtons->addWidget(pageLispButton(tab3, "openExampleButton", tr("Open"), QString()));
    exampleButtons->addItem(pageLispVSpacer());
    exampleButtons->setStretch(1, 1);
    exampleRow->addLayout(exampleButtons, 0);
    mTabWidget->addTab(tab3, tr("Examples"));

    auto *tab4 = new QWidget();
    tab4->setObjectName(QStringLiteral("tab_4"));
    auto *plotRow = new QHBoxLayout(tab4);
    plotRow->setObjectName(QStringLiteral("horizontalLayout_6"));
    mBindingPlot = new DeferredPlot(tab4);
    mBindingPlot->setObjectName(QStringLiteral("bindingPlot"));
    plotRow->addWidget(mBindingPlot);
    auto *frame = new QFrame(tab4);
    frame->setObjectName(QStringLiteral("buttonFrame"));
    frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Plain);
    auto *frameColumn = new QVBoxLayout(frame);
    frameColumn->setObjectName(QStringLiteral("verticalLayout_7"));
    frameColumn->setSpacing(3);
    frameColumn->setContentsMargins(2, 2, 2, 2);
    mAutoscaleButton = pageLispPlotButton(frame, "autoscaleButton", tr("Autoscale plots with incoming samples"), true);
    mZoomHButton = pageLispPlotButton(frame, "zoomHButton", tr("Enable horizontal zoom"), true);
    mZoomVButton = pageLispPlotButton(frame, "zoomVButton", tr("Enable vertical zoom"), true);
    auto *rescale = pageLispPlotButton(frame, "rescaleButton", tr("Rescale plots to fit"), false);
    // The order here is the order on screen. The four buttons take indexes 0 to 3, which is why
    // the stretch below goes to index 4.
    for (QToolButton *b : {mAutoscaleButton, mZoomHButton, mZoomVButton, rescale}) {
        frameColumn->addWidget(b);
    }
    frameColumn->addItem(pageLispVSpacer());
    frameColumn->setStretch(4, 1);
    plotRow->addWidget(frame);
    mTabWidget->addTab(tab4, tr("Binding Plot"));

    auto *tab5 = new QWidget();
    tab5->setObjectName(QStringLiteral("tab_5"));
    auto *experimentColumn = new QVBoxLayout(tab5);
    experimentColumn->setObjectName(QStringLiteral("verticalLayout_9"));
    mExperimentPlot = new ExperimentPlot(tab5);
    mExperimentPlot->setObjectName(QStringLiteral("experimentPlot"));
    experimentColumn->addWidget(mExperimentPlot);
    mTabWidget->addTab(tab5, tr("Experiment Plot"));

    mFileTabs->setCurrentIndex(-1);
    // Index 1 is the entry "After Stream: Reset & Load", so reordering the entries changes the
    // default. It is chosen before slots are connected by name, so no such slot runs for it.
    mStreamModeBox->setCurrentIndex(1);
    mTabWidget->setCurrentIndex(0);
    // Has to stay last: it searches the children that exist at this moment and connects each slot
    // named on_object_signal to the child of that name. A slot without a matching child gets only
    // a warning at run time, and its button then does nothing.
    QMetaObject::connectSlotsByName(this);
}

// Passes the session to the loader and the experiment plot before the null test, so that both also
// learn when it is taken away. Only a real session has commands to listen to.
void PageLisp::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    mLoader.setKelb(kelb);
    mExperimentPlot->setKelb(kelb);
    if (!kelb) {
        return;
    }
    Commands *cmds = kelb->commands();
    // The page is the context of this connection, so it ends with the page and does not touch a
    // deleted console. The line break puts each received text on a line of its own.
    connect(cmds, &Commands::lispPrintReceived, this,
            [this](const QString &text) { mDebugEdit->appendQueued(text + QStringLiteral("\n"), false); });
    // Only a failure is reported; a successful start or stop passes without a message. mKelb is
    // read when the reply arrives, not when the connection is made, so the test covers a session
    // that has gone meanwhile.
    connect(cmds, &Commands::lispRunningResRx, this, [this](bool ok) {
        if (!ok && mKelb) {
            mKelb->emitMessageDialog(tr("Start/Stop LispBM"),
                                     tr("Start/Stop LispBM failed. Did you forget to upload the code?"), false, false);
        }
    });
    connect(cmds, &Commands::lispStatsRx, this, &PageLisp::statsReceived);
}

ScriptEditor *PageLisp::editorAt(int index) const
{
    return mTabSet->editorAt(index);
}

ScriptEditor *PageLisp::currentEditor() const
{
    return mTabSet->currentEditor();
}

// Runs for an editor when the tab set announces it. The editor's own triggers go to the same slots
// as the page's buttons, so both ways of running code behave alike: run embedded uploads, run
// window streams. A second call for the same editor would make each trigger act twice.
void PageLisp::connectEditorSignals(ScriptEditor *editor)
{
    QCodeEditor *code = editor->codeEditor();
    connect(code, &QCodeEditor::clearConsoleTriggered, mDebugEdit, &KTextBrowser::clear);
    connect(code, &QCodeEditor::runEmbeddedTriggered, this, &PageLisp::on_uploadButton_clicked);
    connect(code, &QCodeEditor::runWindowTriggered, this, &PageLisp::on_streamButton_clicked);
    connect(code, &QCodeEditor::stopTriggered, this, &PageLisp::on_stopButton_clicked);
    connect(code, &QCodeEditor::runBlockTriggered, this, &PageLisp::runBlock);
}

// Like the three slots after it, this is reached by its name alone and hands the work to the tab
// set, which holds the lists and the stored file names.
void PageLisp::on_openRecentButton_clicked()
{
    mTabSet->openSelectedRecent();
}

void PageLisp::on_removeSelectedButton_clicked()
{
    mTabSet->removeSelectedRecent();
}

void PageLisp::on_clearRecentButton_clicked()
{
    mTabSet->clearRecent();
}

void PageLisp::on_openExampleButton_clicked()
{
    mTabSet->openSelectedExample();
}

// Returns the tab set's own result, so a caller can tell whether the file was opened.
bool PageLisp::openFileInNewTab(const QString &path)
{
    return mTabSet->openFileInNewTab(path);
}

// Can be called at any time after construction to store the state early; the destructor calls it
// again, so the state at closing is what remains stored.
void PageLisp::saveStateToSettings()
{
    mTabSet->saveState();
}

bool PageLisp::hasUnsavedTabs() const
{
    return mTabSet->hasUnsavedTabs();
}

// Checking Off unchecks the other two choices, as the three exclude each other. The chosen rate is
// left as it is for the next time polling is switched on.
void PageLisp::stopStatsPolling()
{
    mPollOffButton->setChecked(true);
}
