#pragma once

#include "esp32flash.h"

#include <QtWidgets/QWidget>

class DisplayPercentage;
class KelbInterface;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;

// The controls of the ESP32 page, built in code under the object names the
// page's slots are joined to by name.
struct PageEspProgForm
{
    QComboBox *serialPortBox;
    QPushButton *serialRefreshButton;
    QPushButton *serialDisconnectButton;
    QPushButton *serialConnectButton;
    QTabWidget *tabWidget;
    QListWidget *fwList;
    QLineEdit *blEdit;
    QLineEdit *partEdit;
    QLineEdit *appEdit;
    QPushButton *blChooseButton;
    QPushButton *partChooseButton;
    QPushButton *appChooseButton;
    DisplayPercentage *progWidget;
    QPushButton *cancelButton;
    QPushButton *flashButton;
    QPushButton *flashBlButton;
    QPushButton *eraseLispButton;
    QPushButton *eraseQmlButton;
    QSpinBox *partOffsetBox;
    QSpinBox *appOffsetBox;
    QSpinBox *lispOffsetBox;
    QSpinBox *qmlOffsetBox;
};

// Programs the family's ESP32-based boards: over USB serial through the
// chip's ROM loader (bootloader, partition table and application, or erasing
// the LispBM and QML regions), or with the family firmware's own bootloader
// through the controller connection.
class PageEspProg : public QWidget
{
    Q_OBJECT

public:
    explicit PageEspProg(QWidget *parent = nullptr);
    ~PageEspProg() override;

    void setKelb(KelbInterface *kelb);
    void saveStateToSettings();

    const PageEspProgForm *form() const { return ui; }

private slots:
    void timerSlot();
    void on_serialRefreshButton_clicked();
    void on_serialDisconnectButton_clicked();
    void on_serialConnectButton_clicked();
    void on_flashButton_clicked();
    void on_blChooseButton_clicked();
    void on_partChooseButton_clicked();
    void on_appChooseButton_clicked();
    void on_flashBlButton_clicked();
    void on_cancelButton_clicked();
    void on_eraseLispButton_clicked();
    void on_eraseQmlButton_clicked();

private:
    void buildForm();
    void reloadFwList();
    void listChipFw(const QString &chipFolder);
    void addBoardFolders(const QString &chipFolder);
    void addListEntry(const QString &text, const QString &folder, const QString &appFile);
    void reloadEspArchive();
    void erase(QPushButton *button, const QString &startText, quint64 size, quint64 address, const QString &doneText);
    void setFlasherButtonsEnabled(bool enabled);
    void chooseFile(QLineEdit *edit, const QString &title);

    QTimer *mTimer;
    PageEspProgForm *ui;
    KelbInterface *mKelb = nullptr;
    Esp32Flash mFlasher;
    bool mUploadOngoing = false;
    // A USB flash or erase runs; the flasher's buttons stay off meanwhile.
    bool mFlasherBusy = false;
};
