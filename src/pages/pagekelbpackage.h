#pragma once

#include "codeloader.h"
#include "datatypes.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariantMap>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

class BoardSession;
class DisplayPercentage;
class KTextBrowser;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMarkdownTextEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

// The package page: the package store with what the board holds, install
// and removal; a package file loaded and installed; and the package editor
// that builds a package file from a script, a QML file and a description.
class PageKelbPackage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kIconSide = 192;
    static constexpr int kReplaceAskChars = 10;

    explicit PageKelbPackage(QWidget *parent = nullptr);
    ~PageKelbPackage() override;

    void setKelb(BoardSession *kelb);
    void saveStateToSettings();

    // Reads the archive again and forgets the board's compatibility answers;
    // a filter change only lists what is kept.
    void reloadArchive();
    void fillStoreLists();
    static QIcon packageIcon(const KelbPackage &pkg);
    void selectStorePackage(const KelbPackage &pkg);
    bool installPackage(const KelbPackage &pkg);
    void reloadInstalled();
    void removeSelectedInstalled();
    // The text of one installed package's row.
    static QString installedText(const QVariantMap &entry);
    // The storage line above the installed packages.
    static QString installedLabel(const QVariantMap &info);
    // The HTML a browser shows for a package description.
    static QString descriptionHtml(const QString &description);
    // The question before a package that counts as not compatible is
    // installed, with the check's reason when it did not answer for itself.
    static QString incompatibleQuestion(const QString &reason);
    CodeLoader *loader() { return &mLoader; }

private slots:
    void on_chooseLoadButton_clicked();
    void on_loadRefreshButton_clicked();
    void on_writeButton_clicked();
    void on_chooseLispButton_clicked();
    void on_chooseQmlButton_clicked();
    void on_chooseOutputButton_clicked();
    void on_outputRefreshButton_clicked();
    void on_saveButton_clicked();
    void on_applicationList_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void on_libraryList_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void on_filterEdit_textChanged(const QString &text);
    void on_installButton_clicked();
    void on_dlArchiveButton_clicked();
    void on_uninstallButton_clicked();

private:
    void buildForm();
    void buildInstalledPanel();
    void updatePreview();
    // Chooses the output file; true when outputEdit took a path.
    void chooseOutput();
    void saveTo(const QString &path);
    bool connected() const;
    void uninstall();

    QPointer<BoardSession> mKelb;
    CodeLoader mLoader;
    KelbPackage mPkg;
    // The archive as last read, each package's icon, and whether the board
    // connected at the last reload shows each application.
    QList<KelbPackage> mArchive;
    QHash<QString, QIcon> mArchiveIcons;
    QHash<QString, bool> mShownOnBoard;
    bool mDescriptionChanged = true;
    bool mPreviewBusy = false;
    QTimer mDescriptionTimer;
    QListWidget *mInstalledList = nullptr;
    QLabel *mInstalledLabel = nullptr;
    QVariantMap mPkgInfo;

    QTabWidget *mTabWidget = nullptr;
    QLineEdit *mFilterEdit = nullptr;
    QListWidget *mApplicationList = nullptr;
    QListWidget *mLibraryList = nullptr;
    KTextBrowser *mStoreBrowser = nullptr;
    QPushButton *mInstallButton = nullptr;
    QVBoxLayout *mStoreColumn = nullptr;
    QLineEdit *mLoadEdit = nullptr;
    KTextBrowser *mLoadBrowser = nullptr;
    QGroupBox *mLispBox = nullptr;
    QLineEdit *mLispEdit = nullptr;
    QGroupBox *mQmlBox = nullptr;
    QLineEdit *mQmlEdit = nullptr;
    QCheckBox *mQmlFullscreenBox = nullptr;
    QLineEdit *mNameEdit = nullptr;
    QMarkdownTextEdit *mDescriptionEdit = nullptr;
    KTextBrowser *mDescriptionBrowser = nullptr;
    QLineEdit *mOutputEdit = nullptr;
    DisplayPercentage *mDisplayDl = nullptr;
    // A failed download's whole line, reason first, wrapped under the bar:
    // the bar centres its text and cuts a long one at both ends.
    QLabel *mDlFailure = nullptr;
    QPushButton *mDlArchiveButton = nullptr;
};
