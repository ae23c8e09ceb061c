#pragma once

#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class DisplayEdit;
class ImageWidgetDisp;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

// An image editor for a board's small display: the pixel canvas with its
// preview, the pixel format and its palette, picture loading with colour
// reduction, and export and import of the boards' binary image files and PNG.
class DispEditor : public QWidget
{
    Q_OBJECT

public:
    explicit DispEditor(QWidget *parent = nullptr);

    void setSize(int width, int height);
    DisplayEdit *getEdit() const { return mEdit; }
    QColor paletteColor(int index) const;
    void setFormatColors(int colors);
    int bitsPerPixel() const;
    QList<QColor> paletteColors() const { return mPalette; }

    // The binary image and picture files, as the buttons load and save them.
    // A failed write tells the user, naming the file.
    bool exportBinary(const QString &path);
    bool importBinary(const QString &path);
    bool savePng(const QString &path);
    bool loadPicture(const QString &path);
    // name with suffix appended unless it already ends in it, in any case.
    static QString withSuffix(const QString &name, const QString &suffix);

public slots:
    void on_saveCButton_clicked();
    void on_loadCButton_clicked();
    void on_savePngButton_clicked();
    void on_loadPngButton_clicked();
    void on_showLayer2Box_toggled(bool checked);
    void on_clearLayer2Button_clicked();
    void on_clearButton_clicked();
    void on_imgScaleBox_valueChanged(int value);
    void on_formatBox_currentIndexChanged(int index);
    void on_helpButton_clicked();

private:
    void buildForm();
    void updatePalette();
    void setPaletteEntry(QPushButton *button, int index, QColor color);
    void onPaletteButton(QPushButton *button, int index);
    void showColor(QColor color);
    void fixPreviewSize(int scale);

    QList<QColor> mPalette;
    DisplayEdit *mEdit = nullptr;
    ImageWidgetDisp *mPreview = nullptr;
    QWidget *mColorWidget = nullptr;
    QLabel *mColorNow = nullptr;
    QSpinBox *mImgScale = nullptr;
    QComboBox *mFormat = nullptr;
    QDoubleSpinBox *mLoadScale = nullptr;
    QCheckBox *mDither = nullptr;
    QCheckBox *mAntialias = nullptr;
    QCheckBox *mShowLayer2 = nullptr;
};
