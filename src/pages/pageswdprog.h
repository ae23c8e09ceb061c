#pragma once

#include "askuser.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class DisplayPercentage;
class KelbInterface;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;

// The controls of the SWD page, built in code under the object names the
// page's slots are joined to by name.
struct PageSwdProgForm
{
    QTabWidget *tabWidget;
    QWidget *tab;
    QWidget *tab_2;
    QWidget *tab_3;
    QLabel *label_2;
    QListWidget *fwList;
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
    QTableWidget *uicrTable;
    QPushButton *uicrReadButton;
    QPushButton *uicrWriteButton;
    QPushButton *uicrEraseButton;
    QCheckBox *verifyBox;
    QLabel *label;
    QLabel *targetLabel;
    QPushButton *connectButton;
    QPushButton *connectNrf5xButton;
    QPushButton *disconnectButton;
    DisplayPercentage *display;
    QPushButton *resetButton;
    QPushButton *eraseFlashButton;
    QPushButton *uploadButton;
    QPushButton *cancelButton;
};

// Programs a chip through the SWD programmer built into the connected
// controller: recognises the target, offers the included images for it,
// writes custom binary and Intel HEX files, and reads and writes an NRF52's
// UICR registers.
class PageSwdProg : public QWidget
{
    Q_OBJECT

public:
    // One included image for a target, with the bootloader written after it.
    struct SwdFw
    {
        quint32 fwOffset = 0;
        QString fwPath;
        QString blPath;
        quint32 blOffset = 0xE0000;
    };

    static constexpr quint32 kUicrBase = 0x10001000;
    // Largest binary custom file.
    static constexpr qint64 kMaxBinarySize = 0x500000;

    explicit PageSwdProg(QWidget *parent = nullptr);
    ~PageSwdProg() override;

    void setKelb(KelbInterface *kelb);

    // A register value as typed: "0x" (any case) and hexadecimal, or
    // decimal; false for anything that is not a number of 0 to 0xFFFFFFFF.
    static bool parseUicrValue(const QString &text, quint32 *value);
    static QString uicrValueText(quint32 value);

    const PageSwdProgForm *form() const { return ui; }
    quint32 flashOffset() const { return mFlashOffset; }

private slots:
    void timerSlot();
    void fwUploadStatus(const QString &status, double progress, bool isOngoing);
    void bmConnRes(int res);
    void on_chooseButton_clicked();
    void on_choose2Button_clicked();
    void on_choose3Button_clicked();
    void on_choose4Button_clicked();
    void on_connectButton_clicked();
    void on_uploadButton_clicked();
    void on_disconnectButton_clicked();
    void on_cancelButton_clicked();
    void on_eraseFlashButton_clicked();
    void on_connectNrf5xButton_clicked();
    void on_uicrReadButton_clicked();
    void on_uicrWriteButton_clicked();
    void on_uicrEraseButton_clicked();
    void on_resetButton_clicked();

private:
    // One image checked and read before anything on the chip changes.
    struct Image
    {
        QList<QPair<quint32, QByteArray>> blocks;
    };

    void buildForm();
    void addUicrRow(const QString &name, const QString &offset, const QString &value);
    void addSwdFw(const QString &label, const QString &fwPath, quint32 fwOffset, const QString &blPath,
                  quint32 blOffset);
    bool readImage(const QString &path, quint32 binaryAddress, const QString &missingText,
                   const QString &unreadableText, Image *image);
    bool writeImage(const Image &image);
    void chooseFile(QLineEdit *edit, const QString &caption);
    bool targetConnected(const QString &title);
    void rowRead(const QString &offset, QLineEdit *edit);
    void rowWrite(const QString &offset, QLineEdit *edit, const QString &name);
    void box(AskUser::Icon icon, const QString &title, const QString &text);

    PageSwdProgForm *ui;
    KelbInterface *mKelb = nullptr;
    QTimer *mTimer;
    quint32 mFlashOffset = 0;
};

Q_DECLARE_METATYPE(PageSwdProg::SwdFw)
