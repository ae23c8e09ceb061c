/*
 * Builds a page with three tabs: one lists packages, one previews and installs a package from
 * disk, and one packs a new package from LispBM, Qml and Markdown sources. Most buttons reach
 * their handlers by object name, matched at the end of buildForm, so a button's name and its
 * handler must change together. The four file paths are read from the settings in the constructor
 * and written back in the destructor. Saving needs a session, while installing from a file also
 * needs an open port. CodeLoader does the packing and unpacking.
 */
#include "pagekelbpackage.h"

#include "askuser.h"
#include "atomicfile.h"
#include "boardsession.h"
#include "displaypercentage.h"
#include "ktextbrowser.h"
#include "qmarkdowntextedit.h"
#include "utility.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtGui/QTextDocument>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>

namespace {

// These keys are shared by the constructor and saveStateToSettings; changing one makes the page
// forget the path stored under the old key.
const char *const kPkgLastLoad = "pagekelbpackage/lastpkgload";
const char *const kPkgLastLisp = "pagekelbpackage/lastlisp";
const char *const kPkgLastQml = "pagekelbpackage/lastqml";
const char *const kPkgLastOutput = "pagekelbpackage/lastoutput";

// The name is more than a label: connectSlotsByName uses it to find the click handler. A null icon
// leaves the button with text only, and fixed keeps it from stretching beside a line edit.
QPushButton *pkgPageButton(QWidget *parent, const char *name, const QString &text, const QString &tip,
                           const char *icon = nullptr, bool fixed = false)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    if (icon) {
        b->setIcon(QIcon(Utility::getIcon(QString::fromLatin1(icon))));
    }
    if (fixed) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    return b;
}

QLineEdit *pkgPageEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Callers must test ok, not the data: an empty file gives ok true and no bytes, while an empty
// path or a failed open gives ok false. The flag is written on every call, so the pointer must not
// be null.
QByteArray pkgPageReadFile(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = !path.isEmpty() && file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

bool pkgPageIsHtml(const QString &description)
{
    // Only the first line counts, so Markdown that quotes a doctype further down stays Markdown.
    // The match needs the PUBLIC form, in any letter case: a first line of "<!DOCTYPE html>" alone
    // does not count as HTML here.
    const QString first = description.section(QLatin1Char('\n'), 0, 0);
    return first.contains(QLatin1String("<!DOCTYPE HTML PUBLIC"), Qt::CaseInsensitive);
}

}

// The order matters: the form comes first because the later steps write to its widgets, and the
// stored paths must be in the edits before the two refresh handlers read them.
PageKelbPackage::PageKelbPackage(QWidget *parent)
    : QWidget(parent)
{
    buildForm();

    QSettings set;
    mLoadEdit->setText(set.value(QLatin1String(kPkgLastLoad)).toString());
    mLispEdit->setText(set.value(QLatin1String(kPkgLastLisp)).toString());
    mQmlEdit->setText(set.value(QLatin1String(kPkgLastQml)).toString());
    mOutputEdit->setText(set.value(QLatin1String(kPkgLastOutput)).toString());

    // Set before the refresh below, which may replace it with the description of the last output
    // package; set afterwards, it would wipe that text.
    mDescriptionEdit->setPlainText(QStringLiteral("Package Description"));

    // Called directly to bring back the packages of the last run. An empty or unreadable path
    // makes either handler return without a message, so a first run starts quietly.
    on_loadRefreshButton_clicked();
    on_outputRefreshButton_clicked();

    buildInstalledPanel();
    // The icons follow the font: a font 16 pixels high gives icons of 32 by 32.
    const int side = 2 * fontMetrics().height();
    mApplicationList->setIconSize(QSize(side, side));
    mApplicationList->setSpacing(2);

    reloadArchive();

    // Raised by hand so that the first tick renders the starting text, which was set before
    // textChanged was connected.
    mDescriptionChanged = true;
    connect(mDescriptionEdit, &QPlainTextEdit::textChanged, this, [this]() { mDescriptionChanged = true; });
    // The timer is a member that also has a parent. This does not delete it twice, since members
    // are destroyed before the base class deletes its children, and a destroyed child leaves its
    // parent's list.
    mDescriptionTimer.setParent(this);
    connect(&mDescriptionTimer, &QTimer::timeout, this, &PageKelbPackage::updatePreview);
    // Typing only raises the flag; the preview is converted at most twice a second instead of on
    // each keystroke.
    mDescriptionTimer.start(500);
}

PageKelbPackage::~PageKelbPackage()
{
    // The line edits still exist here, because child widgets are deleted later, by the base class
    // destructor.
    saveStateToSettings();
}

// Creates the tabs and the bottom bar, then connects the handlers. Many buttons are not kept in
// members, so their object names are the only link to their slots.
void PageKelbPackage::buildForm()
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("PageKelbPackage"));
    }
    resize(1408, 555);
    // Expanding, not MinimumExpanding: with the latter the page's size hint is
    // its minimum, and the hint grows once the tabs are first laid out, so the
    // window would grow when the page opens.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setWindowTitle(tr("Form"));

    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    top->setSpacing(2);
    top->setContentsMargins(0, 0, 0, 0);
    mTabWidget = new QTabWidget(this);
    mTabWidget->setObjectName(QStringLiteral("tabWidget"));
    mTabWidget->setTabShape(QTabWidget::Triangular);
    top->addWidget(mTabWidget);

    // Package Store.
    auto *tab3 = new QWidget();
    tab3->setObjectName(QStringLiteral("tab_3"));
    auto *storeRow = new QHBoxLayout(tab3);
    storeRow->setObjectName(QStringLiteral("horizontalLayout_8"));
    auto *listColumn = new QVBoxLayout();
    listColumn->setObjectName(QStringLiteral("verticalLayout_7"));
    auto *filterRow = new QHBoxLayout();
    filterRow->setObjectName(QStringLiteral("horizontalLayout_6"));
    auto *filterLabel = new QLabel(tr("Filter"), tab3);
    filterLabel->setObjectName(QStringLiteral("label_4"));
    filterLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    filterRow->addWidget(filterLabel);
    mFilterEdit = pkgPageEdit(tab3, "filterEdit");
    mFilterEdit->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    filterRow->addWidget(mFilterEdit);
    listColumn->addLayout(filterRow);
    auto *splitter = new QSplitter(Qt::Vertical, tab3);
    splitter->setObjectName(QStringLiteral("splitter"));
    // Builds one titled list and returns it. The pane enters the splitter just by having it as
    // parent, so the order of the calls puts Applications above Libraries.
    auto listPane = [splitter](const char *paneName, const char *layoutName, const char *labelName,
                               const QString &title, const char *listName) {
        auto *pane = new QWidget(splitter);
        pane->setObjectName(QString::fromLatin1(paneName));
        auto *column = new QVBoxLayout(pane);
        column->setObjectName(QString::fromLatin1(layoutName));
        column->setSpacing(2);
        column->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(title, pane);
        label->setObjectName(QString::fromLatin1(labelName));
        QFont bold = label->font();
        bold.setWeight(QFont::Bold);
        label->setFont(bold);
        column->addWidget(label);
        auto *list = new QListWidget(pane);
        list->setObjectName(QString::fromLatin1(listName));
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        column->addWidget(list);
        return list;
    };
    mApplicationList = listPane("layoutWidget", "verticalLayout_5", "label_2", tr("Applications"), "applicationList");
    mApplicationList->setMinimumSize(0, 0);
    mLibraryList = listPane("layoutWidget2", "verticalLayout_6", "label_3", tr("Libraries"), "libraryList");
    listColumn->addWidget(splitter);
    storeRow->addLayout(listColumn, 0);
    mStoreColumn = new QVBoxLayout();
    mStoreColumn->setObjectName(QStringLiteral("verticalLayout_4"));
    mStoreColumn->setSpacing(2);
    mStoreBrowser = new KTextBrowser(tab3);
    mStoreBrowser->setObjectName(QStringLiteral("storeBrowser"));
    mStoreBrowser->setReadOnly(true);
    mStoreColumn->addWidget(mStoreBrowser);
    mInstallButton
        = pkgPageButton(tab3, "installButton", tr("Install"),
                        tr("Uninstall current package and install the selected package to the connected KELB"),
                        "icons/Download-96.png");
    mStoreColumn->addWidget(mInstallButton);
    // With stretch 1 against 0 for the list column, extra width goes to the browser side.
    storeRow->addLayout(mStoreColumn, 1);
    mTabWidget->addTab(tab3, tr("Package Store"));

    // Load Custom.
    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    auto *loadColumn = new QVBoxLayout(tab);
    loadColumn->setObjectName(QStringLiteral("verticalLayout_3"));
    auto *loadBox = new QGroupBox(tr("Load Package"), tab);
    loadBox->setObjectName(QStringLiteral("lispBox_3"));
    auto *loadRow = new QHBoxLayout(loadBox);
    loadRow->setObjectName(QStringLiteral("horizontalLayout_4"));
    loadRow->setSpacing(2);
    loadRow->setContentsMargins(6, 6, 6, 6);
    mLoadEdit = pkgPageEdit(loadBox, "loadEdit");
    loadRow->addWidget(mLoadEdit);
    loadRow->addWidget(
        pkgPageButton(loadBox, "chooseLoadButton", QString(), tr("Choose file..."), "icons/Open Folder-96.png", true));
    loadRow->addWidget(pkgPageButton(loadBox, "loadRefreshButton", QString(), QString(), "icons/Refresh-96.png"));
    loadRow->addWidget(
        pkgPageButton(loadBox, "writeButton", tr("Install"),
                      tr("Uninstall current package and install the selected package to the connected KELB"),
                      "icons/Download-96.png"));
    loadColumn->addWidget(loadBox);
    mLoadBrowser = new KTextBrowser(tab);
    mLoadBrowser->setObjectName(QStringLiteral("loadBrowser"));
    loadColumn->addWidget(mLoadBrowser);
    mTabWidget->addTab(tab, tr("Load Custom"));

    // Create Package.
    auto *tab2 = new QWidget();
    tab2->setObjectName(QStringLiteral("tab_2"));
    auto *createColumn = new QVBoxLayout(tab2);
    createColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    auto *sourcesRow = new QHBoxLayout();
    sourcesRow->setObjectName(QStringLiteral("horizontalLayout_7"));
    mLispBox = new QGroupBox(tr("LispBM"), tab2);
    mLispBox->setObjectName(QStringLiteral("lispBox"));
    // The tick decides whether this source goes into the package: saveTo skips the file of an
    // unticked box, and Qt disables the fields inside it.
    mLispBox->setCheckable(true);
    mLispBox->setChecked(true);
    auto *lispRow = new QHBoxLayout(mLispBox);
    lispRow->setObjectName(QStringLiteral("horizontalLayout"));
    lispRow->setSpacing(2);
    lispRow->setContentsMargins(6, 6, 6, 6);
    mLispEdit = pkgPageEdit(mLispBox, "lispEdit");
    lispRow->addWidget(mLispEdit);
    lispRow->addWidget(
        pkgPageButton(mLispBox, "chooseLispButton", QString(), tr("Choose file..."), "icons/Open Folder-96.png", true));
    sourcesRow->addWidget(mLispBox);
    mQmlBox = new QGroupBox(tr("Qml"), tab2);
    mQmlBox->setObjectName(QStringLiteral("qmlBox"));
    mQmlBox->setCheckable(true);
    mQmlBox->setChecked(true);
    auto *qmlGrid = new QGridLayout(mQmlBox);
    qmlGrid->setObjectName(QStringLiteral("gridLayout"));
    qmlGrid->setSpacing(2);
    qmlGrid->setContentsMargins(6, 6, 6, 6);
    mQmlEdit = pkgPageEdit(mQmlBox, "qmlEdit");
    qmlGrid->addWidget(mQmlEdit, 0, 0);
    qmlGrid->addWidget(
        pkgPageButton(mQmlBox, "chooseQmlButton", QString(), tr("Choose file..."), "icons/Open Folder-96.png", true), 0,
        1);
    mQmlFullscreenBox = new QCheckBox(tr("Fullscreen"), mQmlBox);
    mQmlFullscreenBox->setObjectName(QStringLiteral("qmlFullscreenBox"));
    qmlGrid->addWidget(mQmlFullscreenBox, 1, 0);
    sourcesRow->addWidget(mQmlBox);
    createColumn->addLayout(sourcesRow);
    auto *nameRow = new QHBoxLayout();
    nameRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    auto *nameLabel = new QLabel(tr("Package Name"), tab2);
    nameLabel->setObjectName(QStringLiteral("label"));
    nameRow->addWidget(nameLabel);
    mNameEdit = pkgPageEdit(tab2, "nameEdit");
    nameRow->addWidget(mNameEdit);
    createColumn->addLayout(nameRow);
    auto *descSplitter = new QSplitter(Qt::Horizontal, tab2);
    descSplitter->setObjectName(QStringLiteral("splitter_2"));
    descSplitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    // Both widgets join the splitter through their parent, in order of creation: the editor on the
    // left, its preview on the right.
    mDescriptionEdit = new QMarkdownTextEdit(descSplitter);
    mDescriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    mDescriptionBrowser = new KTextBrowser(descSplitter);
    mDescriptionBrowser->setObjectName(QStringLiteral("descriptionBrowser"));
    createColumn->addWidget(descSplitter);
    auto *outputBox = new QGroupBox(tr("Output"), tab2);
    outputBox->setObjectName(QStringLiteral("lispBox_2"));
    auto *outputRow = new QHBoxLayout(outputBox);
    outputRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    outputRow->setSpacing(2);
    outputRow->setContentsMargins(6, 6, 6, 6);
    mOutputEdit = pkgPageEdit(outputBox, "outputEdit");
    outputRow->addWidget(mOutputEdit);
    outputRow->addWidget(pkgPageButton(outputBox, "outputRefreshButton", QString(), QString(), "icons/Refresh-96.png"));
    outputRow->addWidget(pkgPageButton(outputBox, "chooseOutputButton", QString(), tr("Choose file..."),
                                       "icons/Open Folder-96.png", true));
    outputRow->addWidget(pkgPageButton(outputBox, "saveButton", tr("Save Package"), QString(), "icons/Save-96.png"));
    createColumn->addWidget(outputBox);
    mTabWidget->addTab(tab2, tr("Create Package"));

    // The bottom bar.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("widget3"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setObjectName(QStringLiteral("horizontalLayout_5"));
    barRow->setContentsMargins(3, 3, 3, 3);
    mDisplayDl = new DisplayPercentage(bar);
    mDisplayDl->setObjectName(QStringLiteral("displayDl"));
    mDisplayDl->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    barRow->addWidget(mDisplayDl);
    mDlArchiveButton = pkgPageButton(bar, "dlArchiveButton", tr("Update Archive"), QString(), "icons/Refresh-96.png");
    barRow->addWidget(mDlArchiveButton);
    barRow->addWidget(pkgPageButton(bar, "uninstallButton", tr("Uninstall Current"), QString(), "icons/Delete-96.png"));
    top->addWidget(bar);
    mDlFailure = new QLabel(this);
    mDlFailure->setObjectName(QStringLiteral("dlFailure"));
    mDlFailure->setWordWrap(true);
    // Plain text keeps angle brackets in a message from being read as markup.
    mDlFailure->setTextFormat(Qt::PlainText);
    mDlFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mDlFailure->setContentsMargins(3, 0, 3, 3);
    // While hidden, the label takes no room in the layout.
    mDlFailure->hide();
    top->addWidget(mDlFailure);

    mTabWidget->setCurrentIndex(0);
    // Must stay last, since it only finds children that already exist. It pairs a name with a
    // slot: "saveButton" and clicked give on_saveButton_clicked. A button made later needs its own
    // connect.
    QMetaObject::connectSlotsByName(this);
}

// The loader gets the same session as the page, null included, so the two do not work with
// different ones. With null there is nothing to connect.
void PageKelbPackage::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    mLoader.setKelb(kelb);
    if (!kelb) {
        return;
    }
    connect(kelb, &BoardSession::portConnectedChanged, this, [this]() {
        // Only a lost connection reloads the archive here; after a connect, the reload comes with
        // customConfigLoadDone below.
        if (!connected()) {
            reloadArchive();
        }
    });
    connect(kelb, &BoardSession::customConfigLoadDone, this, [this]() {
        reloadArchive();
        // The zero timer moves this call to a later pass of the event loop, after the handlers of
        // the current signal have returned. With the page as context, it is dropped if the page is
        // destroyed first.
        QTimer::singleShot(0, this, &PageKelbPackage::reloadInstalled);
    });
    connect(kelb, &BoardSession::portConnectedChanged, this, [this]() {
        // Clears what was shown for the board that has gone, so its package does not appear to be
        // installed on the next one.
        if (!connected()) {
            mPkgInfo.clear();
            mInstalledList->clear();
            mInstalledLabel->setText(tr("Not connected"));
        }
    });
}

// False both without a session and with a closed port, so callers need no null check of their own.
bool PageKelbPackage::connected() const
{
    return mKelb && mKelb->isPortConnected();
}

// Stores the paths as they stand in the edits, whether or not the files exist.
void PageKelbPackage::saveStateToSettings()
{
    QSettings set;
    set.setValue(QLatin1String(kPkgLastLoad), mLoadEdit->text());
    set.setValue(QLatin1String(kPkgLastLisp), mLispEdit->text());
    set.setValue(QLatin1String(kPkgLastQml), mQmlEdit->text());
    set.setValue(QLatin1String(kPkgLastOutput), mOutputEdit->text());
}

// The reason is set between a colon and a full stop, so it should come without a full stop of its
// own. An empty reason gives the general wording instead of a colon with nothing after it.
QString PageKelbPackage::incompatibleQuestion(const QString &reason)
{
    const QString asked = tr("Do you want to install it anyway?");
    if (reason.isEmpty()) {
        return tr("The selected package reports that it is not compatible with the connected device. ") + asked;
    }
    return tr("The selected package counts as not compatible with the connected device: %1. ").arg(reason) + asked;
}

// HTML passes through unchanged and anything else is converted as Markdown, so the browser is
// handed HTML in both cases.
QString PageKelbPackage::descriptionHtml(const QString &description)
{
    return pkgPageIsHtml(description) ? description : Utility::md2html(description);
}

// Runs on each timer tick and returns at once when the text has not changed.
void PageKelbPackage::updatePreview()
{
    // A conversion that lets events run must not start a second one.
    if (!mDescriptionChanged || mPreviewBusy) {
        return;
    }
    mPreviewBusy = true;
    // Cleared before the conversion: an edit made while it runs raises the flag again and is
    // rendered on a later tick. Cleared afterwards, that edit would be lost from the preview.
    mDescriptionChanged = false;
    // New HTML sends the view back to the top, so the position is put back afterwards. The scroll
    // bar limits it to the new range: 900 in a text that now ends at 400 becomes 400.
    const int pos = mDescriptionBrowser->verticalScrollBar()->value();
    mDescriptionBrowser->setHtml(Utility::md2html(mDescriptionEdit->toPlainText()));
    mDescriptionBrowser->verticalScrollBar()->setValue(pos);
    mPreviewBusy = false;
}

// Previews the package without installing it. A path that cannot be read leaves the browser as it
// was.
void PageKelbPackage::on_loadRefreshButton_clicked()
{
    bool ok = false;
    const QByteArray data = pkgPageReadFile(mLoadEdit->text(), &ok);
    if (!ok) {
        return;
    }
    const KelbPackage pkg = CodeLoader::unpackKelbPackage(data);
    if (!pkg.loadOk && mKelb) {
        mKelb->emitMessageDialog(tr("Open Package"), tr("Package is not valid."), false, false);
        return;
    }
    mLoadBrowser->setHtml(descriptionHtml(pkg.description));
}

// Loads an existing package back into the editor, but only its description and name. The LispBM
// and Qml sources are not taken from it, so a later save still packs the files named in their
// edits.
void PageKelbPackage::on_outputRefreshButton_clicked()
{
    bool ok = false;
    const QByteArray data = pkgPageReadFile(mOutputEdit->text(), &ok);
    if (!ok) {
        return;
    }
    const KelbPackage pkg = CodeLoader::unpackKelbPackage(data);
    // Checked before any field is touched, so an invalid package leaves the text and name in the
    // editor alone.
    if (!pkg.loadOk) {
        if (mKelb) {
            mKelb->emitMessageDialog(tr("Open Package"), tr("Package is not valid."), false, false);
        }
        return;
    }
    // The Markdown source comes first because it is what the author of the package typed. Without
    // it, an HTML description is turned into Markdown, and any other text is used as it is.
    if (!pkg.description_md.isEmpty()) {
        mDescriptionEdit->setPlainText(pkg.description_md);
    } else if (pkgPageIsHtml(pkg.description)) {
        // The document serves only as a converter; styling that Markdown cannot express is lost on
        // the way.
        QTextDocument doc;
        doc.setHtml(pkg.description);
        mDescriptionEdit->setPlainText(doc.toMarkdown(QTextDocument::MarkdownDialectGitHub));
    } else {
        mDescriptionEdit->setPlainText(pkg.description);
    }
    // The constructor calls this handler before textChanged is connected, so the flag is not left
    // to the signal.
    mDescriptionChanged = true;
    mNameEdit->setText(pkg.name);
}

void PageKelbPackage::on_chooseLoadButton_clicked()
{
    const QString path = AskUser::current()->openFile(this, tr("Choose Package File"), mLoadEdit->text(),
                                                      tr("KELB Package Files (*.kelbpkg)"));
    // A cancelled dialog gives an empty path and keeps the old one. A chosen file is previewed at
    // once.
    if (!path.isEmpty()) {
        mLoadEdit->setText(path);
        on_loadRefreshButton_clicked();
    }
}

// Only the path is kept. The file is read in saveTo, so changes made to it before then go into the
// package.
void PageKelbPackage::on_chooseLispButton_clicked()
{
    const QString path = AskUser::current()->openFile(this, tr("Choose LispBM File"), mLispEdit->text(),
                                                      tr("LispBM files (*.lbm *.lisp)"));
    if (!path.isEmpty()) {
        mLispEdit->setText(path);
    }
}

// As with the LispBM file, the content is read only when the package is saved.
void PageKelbPackage::on_chooseQmlButton_clicked()
{
    const QString path
        = AskUser::current()->openFile(this, tr("Choose Qml File"), mQmlEdit->text(), tr("Qml files (*.qml)"));
    if (!path.isEmpty()) {
        mQmlEdit->setText(path);
    }
}

// A choice leads one of two ways: an existing package is loaded into the editor and not written,
// while a new path is saved to at once.
void PageKelbPackage::chooseOutput()
{
    QString path = AskUser::current()->saveFile(this, tr("Choose Package Output File"), mOutputEdit->text(),
                                                tr("KELB Package Files (*.kelbpkg)"));
    if (path.isEmpty()) {
        return;
    }
    // The suffix goes on before the existence test, so that the test sees the final name: "demo"
    // becomes "demo.kelbpkg" and counts as existing if that file is there. "demo.KELBPKG" stays as
    // it is.
    if (!path.endsWith(QLatin1String(".kelbpkg"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".kelbpkg");
    }
    if (QFileInfo::exists(path)) {
        // The question comes only when the editor holds more than kReplaceAskChars characters;
        // shorter text is replaced without asking. Any answer but Ok leaves both the editor and
        // the output path unchanged.
        if (mDescriptionEdit->toPlainText().size() > kReplaceAskChars
            && AskUser::current()->question(
                   this, AskUser::Icon::Warning, tr("Replace Content"),
                   tr("Opening an existing package will replace the content in the editor. Do you want to continue?"),
                   AskUser::Ok | AskUser::Cancel)
                != AskUser::Ok) {
            return;
        }
        // Set first, because the refresh handler takes its path from this edit.
        mOutputEdit->setText(path);
        on_outputRefreshButton_clicked();
        return;
    }
    mOutputEdit->setText(path);
    saveTo(path);
}

void PageKelbPackage::on_chooseOutputButton_clicked()
{
    chooseOutput();
}

void PageKelbPackage::on_saveButton_clicked()
{
    if (!mKelb) {
        return;
    }
    // Without a path the chooser takes over the whole save. Going on to saveTo afterwards would
    // write a new file twice, or overwrite a package that was only just loaded.
    if (mOutputEdit->text().isEmpty()) {
        chooseOutput();
        // A new file was saved by the chooser; an existing one only loaded.
        return;
    }
    saveTo(mOutputEdit->text());
}

// Collects the sources, packs them and writes the file. A session is required because results are
// reported through it, and each failure ends the save with one message.
void PageKelbPackage::saveTo(const QString &path)
{
    if (!mKelb) {
        return;
    }
    KelbPackage pkg;
    // Every source is read before the package file is touched: a missing
    // source leaves the old package whole.
    if (mLispBox->isChecked()) {
        bool ok = false;
        const QByteArray code = pkgPageReadFile(mLispEdit->text(), &ok);
        if (!ok) {
            mKelb->emitMessageDialog(tr("Save Package"), tr("Could not open LispBM file for reading."), false, false);
            return;
        }
        // Read at each save, so a changed setting applies to the next package; when unset it
        // counts as false.
        const bool reduce = QSettings().value(QStringLiteral("reduceLisp"), false).toBool();
        pkg.lispData
            = mLoader.lispPackImports(QString::fromUtf8(code), QFileInfo(mLispEdit->text()).canonicalPath(), reduce);
    }
    // When unticked, the Qml fields of the package keep their initial values, and the fullscreen
    // box is not looked at.
    if (mQmlBox->isChecked()) {
        bool ok = false;
        const QByteArray qml = pkgPageReadFile(mQmlEdit->text(), &ok);
        if (!ok) {
            mKelb->emitMessageDialog(tr("Save Package"), tr("Could not open qml file for reading."), false, false);
            return;
        }
        pkg.qmlFile = QString::fromUtf8(qml);
        pkg.qmlIsFullscreen = mQmlFullscreenBox->isChecked();
    }
    pkg.name = mNameEdit->text();
    // Both forms are stored: the Markdown lets on_outputRefreshButton_clicked restore the text as
    // typed, and the HTML is what the load preview shows.
    pkg.description_md = mDescriptionEdit->toPlainText();
    pkg.description = Utility::md2html(pkg.description_md);

    AtomicFile file(path);
    if (!file.open()) {
        mKelb->emitMessageDialog(tr("Save Package"), tr("Could not open %1 for writing.").arg(path), false, false);
        return;
    }
    file.write(CodeLoader::packKelbPackage(pkg));
    // The save counts as done only once the commit succeeds, so the status message waits for it.
    if (!file.commit()) {
        mKelb->emitMessageDialog(tr("Save Package"), file.errorString(), false, false);
        return;
    }
    mKelb->emitStatusMessage(tr("Package Saved"), true);
}

// Installs the file named in the load edit, read afresh from disk. The preview plays no part, so
// the file need not have been previewed.
void PageKelbPackage::on_writeButton_clicked()
{
    if (!mKelb) {
        return;
    }
    if (!mKelb->isPortConnected()) {
        mKelb->emitMessageDialog(tr("Write Package"), tr("Not Connected"), false, false);
        return;
    }
    // The range 0 to 0 shows a busy bar without a percentage, and the null button text leaves out
    // the cancel button.
    QProgressDialog dialog(tr("Writing..."), QString(), 0, 0, this);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    // The dialog can still be closed from the keyboard or its frame, so it is shown again within
    // 100 ms while events run. Declared after the dialog, the timer is destroyed first and cannot
    // fire on a dead one.
    QTimer reshow;
    connect(&reshow, &QTimer::timeout, &dialog, [&dialog]() {
        if (dialog.isHidden()) {
            dialog.show();
        }
    });
    reshow.start(100);
    const KelbPackage pkg = mLoader.unpackKelbPackageFromPath(mLoadEdit->text());
    if (!pkg.loadOk) {
        return;
    }
    // The order matters: the compatibility check runs first, and the reason is fetched only after
    // it has said no. A package that passes is installed without a question; otherwise only Yes
    // goes on.
    if (mLoader.shouldShowPackage(pkg)
        || AskUser::current()->question(this, AskUser::Icon::Warning, tr("Incompatible Package"),
                                        incompatibleQuestion(mLoader.lastCompatReason()),
                                        AskUser::Yes | AskUser::Cancel)
            == AskUser::Yes) {
        installPackage(pkg);
    }
}
