#pragma once

#include "datatypes.h"

#include <QtWidgets/QWidget>

class DisplayPercentage;
class KelbInterface;
class QCheckBox;
class QFile;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextEdit;
class QTimer;

// The controls of the firmware page, built in code under the object names
// the page's slots are joined to by name.
struct PageFirmwareForm
{
    QGroupBox *groupBox;
    QTabWidget *fwTabWidget;
    QWidget *tab;
    QWidget *tab_2;
    QWidget *tab_3;
    QWidget *tab_4;
    QPushButton *dlFwButton;
    DisplayPercentage *displayDlFw;
    QWidget *fwWidget;
    QLabel *label;
    QListWidget *hwList;
    QLabel *label_2;
    QListWidget *fwList;
    QTextEdit *fwMissingText;
    QCheckBox *showNonDefaultBox;
    QCheckBox *showAllHwBox;
    QPushButton *changelogButton;
    QRadioButton *useFw1Button;
    QRadioButton *useFw2Button;
    QRadioButton *useFw3Button;
    QRadioButton *useFw4Button;
    QLineEdit *fwEdit;
    QLineEdit *fw2Edit;
    QLineEdit *fw3Edit;
    QLineEdit *fw4Edit;
    QPushButton *chooseButton;
    QPushButton *choose2Button;
    QPushButton *choose3Button;
    QPushButton *choose4Button;
    QCheckBox *fwCustomBlBox;
    QListWidget *blList;
    QPushButton *dlArchiveButton;
    DisplayPercentage *displayDl;
    QLabel *label_3;
    QListWidget *archVersionList;
    QLabel *label_4;
    QListWidget *archFwList;
    QCheckBox *showNonDefaultArchBox;
    QCheckBox *showAllHwArchBox;
    DisplayPercentage *display;
    QPushButton *cancelButton;
    QPushButton *uploadButton;
    QPushButton *uploadAllButton;
    QGroupBox *groupBox_2;
    QLabel *currentLabel;
    QPushButton *readVersionButton;
    QGroupBox *groupBox_3;
    QLabel *supportedLabel;
};

// Installs firmware and bootloaders on the connected board and on its whole
// CAN bus: the included, custom, bootloader and archived images matched to
// the board, the upload with its checks and confirmations, the board line and
// the catalogue downloads.
class PageFirmware : public QWidget
{
    Q_OBJECT

public:
    explicit PageFirmware(QWidget *parent = nullptr);
    ~PageFirmware() override;

    void setKelb(KelbInterface *kelb);
    void reloadParams();
    void saveStateToSettings();

    // The custom module that shares the battery-management boards' bootloader.
    static const QString kBmsBootloaderModuleHw;

    const PageFirmwareForm *form() const { return ui; }

private slots:
    void fwRxChanged(bool rx, bool limited);
    void updateHwList(FW_RX_PARAMS params);
    void updateFwList();
    void updateArchFwList();
    void updateBlList(FW_RX_PARAMS params);
    void on_changelogButton_clicked();
    void on_showAllHwBox_toggled(bool checked);
    void on_showAllHwArchBox_toggled(bool checked);

    void timerSlot();
    void fwUploadStatus(const QString &status, double progress, bool isOngoing);
    void on_chooseButton_clicked();
    void on_choose2Button_clicked();
    void on_choose3Button_clicked();
    void on_choose4Button_clicked();
    void on_uploadButton_clicked();
    void on_readVersionButton_clicked();
    void on_cancelButton_clicked();
    void on_uploadAllButton_clicked();
    void on_dlArchiveButton_clicked();
    void on_dlFwButton_clicked();

private:
    void buildForm();
    void reloadFirmware(bool download);
    void reloadArchive(bool download);
    void upload(bool allOverCan);
    bool uploadFile(QFile &file, bool isBootloader, bool allOverCan);
    void chooseFile(QLineEdit *edit);
    void archiveDlProgress(const QString &text, double prog);

    PageFirmwareForm *ui;
    KelbInterface *mKelb = nullptr;
    QTimer *mTimer;
};
