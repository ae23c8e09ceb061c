/*
 * Lets the user draw a picture on a canvas, see it in a scaled preview and move it to and from
 * binary and image files. The format box is the central state: its row decides the bits per pixel
 * and the palette, which in turn steer export, import and the colour reduction of loaded pictures.
 * Canvas changes reach the preview through imageUpdated, and a colour chosen on the canvas reaches
 * the colour label through editColorChanged. The click handlers ask for a file name and pass it to
 * the methods that do the file work, which report success as a bool.
 */
#include "dispeditor.h"

#include "askuser.h"
#include "atomicfile.h"
#include "dispcolorreduce.h"
#include "dispimagefile.h"
#include "displayedit.h"
#include "imagewidgetdisp.h"
#include "themecolors.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

const char *const kDispEditorHelp
    = "<b>Navigate in editor</b><br>"
      "Left-click and drag to move. Scroll to zoom.<br>"
      "<br>"
      "<b>Draw pixels</b><br>"
      "Shift + Left-click (and drag)<br>"
      "<br>"
      "<b>Change color</b><br>"
      "Click on color buttons, or shift + right-click on pixel with desired color.<br>"
      "<br>"
      "<b>Update Palette Color</b><br>"
      "Ctrl + left-click on the palette buttons.<br>"
      "<br>"
      "<b>Overlay</b><br>"
      "This function overlays an image from the overay tab to the display tab with a transform. The same transforms "
      "are available in the display library, meaning that all transform parameters can be animated. For example, if a "
      "rotating needle should show speed, the needle can be drawn pointing to the right in the overlay tab and the "
      "rotation can be tested here. The same rotation can be applied on the remote. One can also become creative with "
      "animating other properties of the overlay. To get information about what the transform parameters do, the mouse "
      "can be hovered above the text to the left of them.<br>"
      "<br>"
      "The overlay tab supports images of any size, as long as the width and height is an even number. The size is "
      "limited by the memory on the microcontroller.<br>"
      "<b>Layer 2</b><br>"
      "The second layer can be used to draw overlays on, without messing with the main image. This way the background "
      "image can be kept clean for when it is saved.";

// QT_TRANSLATE_NOOP only marks the text for translation; the tr() calls in the import and export
// handlers look it up when a dialog opens.
const char *const kDispEditorBinFilter = QT_TRANSLATE_NOOP("DispEditor", "Bin files (*.bin *.BIN *.Bin)");

// The size is not critical: buttons draw the swatch at their icon size, and the colour label
// stretches it to fill itself.
QPixmap dispEditorSwatch(QColor color)
{
    QPixmap px(50, 50);
    px.fill(color);
    return px;
}

} // namespace

// buildForm has to run first, since the other calls use the widgets it creates. The first picture
// is handed to the preview directly because imageUpdated is connected only after setSize.
// updatePalette runs last of the setup steps that choose a colour, so its choice of edit colour
// already finds showColor connected.
DispEditor::DispEditor(QWidget *parent)
    : QWidget(parent)
{
    buildForm();
    setSize(128, 64);
    mPreview->setPixmap(QPixmap::fromImage(mEdit->getImage()));
    connect(mEdit, &DisplayEdit::imageUpdated, this,
            [this](const QImage &img) { mPreview->setPixmap(QPixmap::fromImage(img)); });
    connect(mEdit, &DisplayEdit::editColorChanged, this, &DispEditor::showColor);
    updatePalette();
    fixPreviewSize(mImgScale->value());
}

void DispEditor::buildForm()
{
    setWindowTitle(tr("Form"));
    auto *top = new QHBoxLayout(this);

    auto *left = new QVBoxLayout;
    mEdit = new DisplayEdit(this);
    mEdit->setObjectName(QStringLiteral("displayEdit"));
    QSizePolicy grow(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grow.setHorizontalStretch(1);
    mEdit->setSizePolicy(grow);
    left->addWidget(mEdit, 1);
    // Starts as an empty holder; updatePalette gives it a layout of buttons and replaces that
    // layout at each format change.
    mColorWidget = new QWidget(this);
    mColorWidget->setObjectName(QStringLiteral("colorWidget"));
    left->addWidget(mColorWidget);
    top->addLayout(left, 1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto *cl = new QVBoxLayout(contents);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    mPreview = new ImageWidgetDisp(contents);
    mPreview->setObjectName(QStringLiteral("imageWidget"));
    mPreview->setMaximumSize(256, 256);
    cl->addWidget(mPreview, 0, Qt::AlignHCenter);

    auto *tabs = new QTabWidget(contents);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    tabs->setTabShape(QTabWidget::Triangular);
    // A wide preview (a font strip) must not stretch the controls with it.
    tabs->setMaximumWidth(300);
    cl->addWidget(tabs, 0, Qt::AlignLeft);
    // QScrollArea expects the contents to have its layout before it is handed over, or the
    // contents may not show.
    scroll->setWidget(contents);
    scroll->setMinimumWidth(300);
    top->addWidget(scroll);

    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tab"));
    auto *tl = new QVBoxLayout(tab);
    tl->setSpacing(2);
    tl->setContentsMargins(3, 3, 3, 3);
    mImgScale = new QSpinBox(tab);
    mImgScale->setObjectName(QStringLiteral("imgScaleBox"));
    mImgScale->setRange(1, 10);
    mImgScale->setValue(2);
    mImgScale->setPrefix(tr("Preview Scale: "));
    tl->addWidget(mImgScale);
    auto *help = new QPushButton(tr("Help"), tab);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setToolTip(tr("Show Instructions"));
    help->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Help-96.png")));
    tl->addWidget(help);
    auto *clear = new QPushButton(tr("Clear Screen"), tab);
    clear->setObjectName(QStringLiteral("clearButton"));
    tl->addWidget(clear);
    auto *clear2 = new QPushButton(tr("Clear Layer 2"), tab);
    clear2->setObjectName(QStringLiteral("clearLayer2Button"));
    tl->addWidget(clear2);
    mColorNow = new QLabel(tab);
    mColorNow->setObjectName(QStringLiteral("ColorNowLabel"));
    mColorNow->setMinimumSize(256, 20);
    mColorNow->setFrameShape(QFrame::Box);
    mColorNow->setLineWidth(2);
    mColorNow->setScaledContents(true);
    tl->addWidget(mColorNow);
    tl->addStretch(1);
    tabs->addTab(tab, tr("Controls"));

    auto *tab2 = new QWidget;
    tab2->setObjectName(QStringLiteral("tab_2"));
    auto *gl = new QGridLayout(tab2);
    gl->setSpacing(2);
    gl->setContentsMargins(3, 3, 3, 3);
    auto *label = new QLabel(tr("Format"), tab2);
    label->setObjectName(QStringLiteral("label"));
    gl->addWidget(label, 0, 0);
    mFormat = new QComboBox(tab2);
    mFormat->setObjectName(QStringLiteral("formatBox"));
    // The row order is a contract: bitsPerPixel, updatePalette and setFormatColors all work by row
    // number, so a new or moved format must be changed in each of them.
    mFormat->addItems({tr("Indexed 2"), tr("Indexed 4"), tr("Indexed 16"), tr("RGB332"), tr("RGB565"), tr("RGB888")});
    gl->addWidget(mFormat, 0, 1);
    auto *saveC = new QPushButton(tr("Export Bin"), tab2);
    saveC->setObjectName(QStringLiteral("saveCButton"));
    gl->addWidget(saveC, 1, 0);
    auto *loadC = new QPushButton(tr("Import Bin"), tab2);
    loadC->setObjectName(QStringLiteral("loadCButton"));
    gl->addWidget(loadC, 1, 1);
    auto *savePng = new QPushButton(tr("Save PNG"), tab2);
    savePng->setObjectName(QStringLiteral("savePngButton"));
    savePng->setToolTip(tr("Save image, as seen above, to PNG file."));
    gl->addWidget(savePng, 2, 0);
    auto *loadPng = new QPushButton(tr("Load Image"), tab2);
    loadPng->setObjectName(QStringLiteral("loadPngButton"));
    gl->addWidget(loadPng, 2, 1);
    mLoadScale = new QDoubleSpinBox(tab2);
    mLoadScale->setObjectName(QStringLiteral("loadScaleSpinBox"));
    mLoadScale->setRange(0.0, 99.99);
    mLoadScale->setSingleStep(0.01);
    mLoadScale->setValue(1.0);
    mLoadScale->setPrefix(tr("Load Color Scale: "));
    mLoadScale->setToolTip(
        tr("Scale colors when loading image. Useful if the loaded image becomes too dark or too bright."));
    gl->addWidget(mLoadScale, 3, 0, 1, 2);
    mDither = new QCheckBox(tr("Dither when loading"), tab2);
    mDither->setObjectName(QStringLiteral("ditherBox"));
    mDither->setChecked(true);
    gl->addWidget(mDither, 4, 0, 1, 2);
    mAntialias = new QCheckBox(tr("Antialias when loading"), tab2);
    mAntialias->setObjectName(QStringLiteral("antialiasBox"));
    mAntialias->setChecked(true);
    gl->addWidget(mAntialias, 5, 0, 1, 2);
    mShowLayer2 = new QCheckBox(tr("Show Layer 2"), tab2);
    mShowLayer2->setObjectName(QStringLiteral("showLayer2Box"));
    mShowLayer2->setChecked(true);
    gl->addWidget(mShowLayer2, 6, 0, 1, 2);
    gl->setRowStretch(7, 1);
    tabs->addTab(tab2, tr("Load/Save"));
    tabs->setCurrentIndex(0);

    // Connected after the boxes have their starting values, so filling the format box or setting
    // the preview scale does not call a slot while the form is half built.
    connect(saveC, &QPushButton::clicked, this, &DispEditor::on_saveCButton_clicked);
    connect(loadC, &QPushButton::clicked, this, &DispEditor::on_loadCButton_clicked);
    connect(savePng, &QPushButton::clicked, this, &DispEditor::on_savePngButton_clicked);
    connect(loadPng, &QPushButton::clicked, this, &DispEditor::on_loadPngButton_clicked);
    connect(mShowLayer2, &QCheckBox::toggled, this, &DispEditor::on_showLayer2Box_toggled);
    connect(clear2, &QPushButton::clicked, this, &DispEditor::on_clearLayer2Button_clicked);
    connect(clear, &QPushButton::clicked, this, &DispEditor::on_clearButton_clicked);
    connect(mImgScale, &QSpinBox::valueChanged, this, &DispEditor::on_imgScaleBox_valueChanged);
    connect(mFormat, &QComboBox::currentIndexChanged, this, &DispEditor::on_formatBox_currentIndexChanged);
    connect(help, &QPushButton::clicked, this, &DispEditor::on_helpButton_clicked);
}

// Equal minimum and maximum sizes pin the preview to the canvas size times scale: 128 x 64 at
// scale 2 gives 256 x 128. It must be called again whenever the canvas size or the scale changes.
void DispEditor::fixPreviewSize(int scale)
{
    const QSize s = mEdit->imageSize();
    mPreview->setMinimumSize(s.width() * scale, s.height() * scale);
    mPreview->setMaximumSize(s.width() * scale, s.height() * scale);
}

// The canvas is resized first because fixPreviewSize reads the size back from it.
void DispEditor::setSize(int width, int height)
{
    mEdit->setImageSize(width, height);
    fixPreviewSize(mImgScale->value());
    update();
}

// The RGB formats have an empty palette, so with them any index gives white.
QColor DispEditor::paletteColor(int index) const
{
    if (index < 0 || index >= mPalette.size()) {
        return Qt::white;
    }
    return mPalette.at(index);
}

// A change of row goes through the format box's signal and rebuilds the palette as greys. Asking
// for the current row emits nothing, so edited colours survive, and counts other than 2, 4 and 16
// leave the format alone.
void DispEditor::setFormatColors(int colors)
{
    if (colors == 2) {
        mFormat->setCurrentIndex(0);
    } else if (colors == 4) {
        mFormat->setCurrentIndex(1);
    } else if (colors == 16) {
        mFormat->setCurrentIndex(2);
    }
}

int DispEditor::bitsPerPixel() const
{
    // One entry per row of the format box, in the same order. With no row selected the index is -1
    // and the result falls back to 1.
    static constexpr int kBits[6] = {1, 2, 4, 8, 16, 24};
    const int i = mFormat->currentIndex();
    return i >= 0 && i < 6 ? kBits[i] : 1;
}

// Rebuilds palette and buttons from the format row, dropping any colours the user had edited. The
// RGB rows give n = 0, which leaves an empty palette and a grid without buttons.
void DispEditor::updatePalette()
{
    const int idx = mFormat->currentIndex();
    const int n = idx == 0 ? 2 : idx == 1 ? 4 : idx == 2 ? 16 : 0;
    mPalette.clear();
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(1);
    grid->setContentsMargins(1, 1, 1, 1);
    for (int i = 0; i < n; ++i) {
        // Greys run evenly from black to white: 4 colours give 0, 85, 170 and 255. For 2, 4 and 16
        // colours these are whole 8-bit values, which the exact colour comparison in loadPicture
        // relies on. n - 1 is never 0 here, as the loop does not run for n = 0.
        const double v = double(i) / double(n - 1);
        const QColor grey = QColor::fromRgbF(float(v), float(v), float(v), 1.0f);
        auto *button = new QPushButton;
        grid->addWidget(button, i / 6, i % 6);
        // The entry has to exist before setPaletteEntry, which ignores an index beyond the
        // palette. Since that call also sets the edit colour, the loop ends with the last entry,
        // white, as the drawing colour.
        mPalette.append(grey);
        setPaletteEntry(button, i, grey);
        connect(button, &QPushButton::clicked, this, [this, button, i]() { onPaletteButton(button, i); });
    }
    // A widget accepts a new layout only once the old one is gone. Deleting a layout does not
    // delete the widgets in it, so each button is deleted by hand along with the item takeAt gives
    // up.
    if (QLayout *old = mColorWidget->layout()) {
        while (QLayoutItem *item = old->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete old;
    }
    // Until now the new buttons had no parent; setLayout makes them children of the colour widget,
    // which then owns them.
    mColorWidget->setLayout(grid);
}

// Keeps four things in step: the button's swatch, the colour label, the stored palette entry and
// the canvas's edit colour. An index outside the palette still changes the other three.
void DispEditor::setPaletteEntry(QPushButton *button, int index, QColor color)
{
    button->setIcon(QIcon(dispEditorSwatch(color)));
    showColor(color);
    if (index >= 0 && index < mPalette.size()) {
        mPalette[index] = color;
    }
    mEdit->setEditColor(color);
}

void DispEditor::onPaletteButton(QPushButton *button, int index)
{
    // The comparison is exact, so Ctrl together with Shift counts as a plain click.
    if (QGuiApplication::keyboardModifiers() == Qt::ControlModifier) {
        const QColor c
            = AskUser::current()->color(button, mPalette.value(index), QStringLiteral("Choose Color"), false);
        // A cancelled colour dialog gives an invalid colour, which leaves the entry and the edit
        // colour as they were.
        if (c.isValid()) {
            setPaletteEntry(button, index, c);
        }
        return;
    }
    // Writing the entry's own colour back changes nothing in the palette; the point is to make it
    // the edit colour.
    setPaletteEntry(button, index, mPalette.value(index));
}

void DispEditor::showColor(QColor color)
{
    mColorNow->setPixmap(dispEditorSwatch(color));
}

// Case is ignored, so "logo.BIN" stays as it is, while "logo" becomes "logo.bin" and "logo.png"
// becomes "logo.png.bin".
QString DispEditor::withSuffix(const QString &name, const QString &suffix)
{
    return name.endsWith(suffix, Qt::CaseInsensitive) ? name : name + suffix;
}

bool DispEditor::exportBinary(const QString &path)
{
    AtomicFile file(path);
    if (!file.open()) {
        AskUser::current()->warning(this, tr("Export Bin"), file.errorString());
        return false;
    }
    // The pixels are encoded with the format and palette selected now. commit runs only after a
    // successful write, and a failure of either ends in the same warning.
    if (!file.write(DispImageFile::encode(mEdit->getImage(), bitsPerPixel(), mPalette)) || !file.commit()) {
        AskUser::current()->warning(this, tr("Export Bin"), file.errorString());
        return false;
    }
    return true;
}

// The canvas is touched only after every check has passed. The format box and the palette keep
// their state, so a later export uses the box's format, whatever the file's was.
bool DispEditor::importBinary(const QString &path)
{
    // Said in the tool as well as logged: a refused file changes nothing on
    // the canvas, which would otherwise look as if the load did nothing.
    auto refuse = [this, &path](const QString &reason) {
        AskUser::current()->warning(this, tr("Load Binary Image"), tr("Could not load %1: %2").arg(path, reason));
        return false;
    };
    QFile file(path);
    // Tested before opening, since opening a pipe can block and a directory has no picture data to
    // read.
    if (!QFileInfo(path).isFile()) {
        return refuse(tr("it is not a regular file"));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return refuse(file.errorString());
    }
    // No valid file is larger than a 1024 x 1024 RGB888 picture.
    const qint64 cap = 5 + qint64(DispImageFile::kMaxSide) * DispImageFile::kMaxSide * 3;
    if (file.size() > cap) {
        qWarning("Invalid binary image file");
        return refuse(tr("Invalid binary image file: larger than any display image"));
    }
    // One byte more than the cap is requested so that a file that grew after the size check still
    // shows up as too large below, instead of being cut to a length that might pass.
    const QByteArray bytes = file.read(cap + 1);
    file.close();
    const DispImageFile::Decoded d = DispImageFile::decode(bytes, mPalette);
    if (!d.ok || bytes.size() > cap) {
        qWarning("Invalid binary image file");
        return refuse(tr("Invalid binary image file: its size does not match the width, height and format in its "
                         "header"));
    }
    // The canvas takes the file's dimensions before its pixels. When the decoded image is null,
    // only the size is applied.
    setSize(d.width, d.height);
    if (!d.image.isNull()) {
        mEdit->setImage(d.image);
    }
    return true;
}

bool DispEditor::savePng(const QString &path)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    AtomicFile file(path);
    // The order of the chain matters: the PNG is encoded into memory first, so a failed encoding
    // stops before the file is opened. In that case the file may have no error text, which is why
    // the warning has a general message to fall back on.
    if (!mEdit->getImage().save(&buf, "PNG") || !file.open() || !file.write(png) || !file.commit()) {
        AskUser::current()->warning(this, tr("Save PNG"),
                                    file.errorString().isEmpty() ? tr("Could not write %1").arg(path)
                                                                 : file.errorString());
        return false;
    }
    return true;
}

bool DispEditor::loadPicture(const QString &path)
{
    QImageReader reader(path);
    // The decoder is chosen by the file's bytes, so a JPEG named .png still loads.
    reader.setDecideFormatFromContent(true);
    // A picture is scaled to the canvas anyway; a bomb of a header is not
    // worth decoding.
    reader.setAllocationLimit(256);
    // A damaged file and one over the allocation limit, which Qt counts in megabytes, both come
    // back as a null image.
    const QImage read = reader.read();
    if (read.isNull()) {
        AskUser::current()->warning(this, tr("Load Image File"),
                                    tr("Could not load %1: %2").arg(path, reader.errorString()));
        return false;
    }
    // Painting over opaque black settles transparency here: clear pixels turn black and half-clear
    // ones darken, so the later steps see only opaque colours. The inner scope ends the painter
    // before flat is read.
    QImage flat(read.size(), QImage::Format_ARGB32);
    flat.fill(0xff000000);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, read);
    }
    const QSize size = mEdit->imageSize();
    if (size.isEmpty()) {
        return false;
    }
    // Expanding covers the whole canvas and can overshoot it in one direction: a 200 x 200 picture
    // on a 128 x 64 canvas becomes 128 x 128 and goes to setImage uncropped.
    QImage scaled = flat.scaled(size, Qt::KeepAspectRatioByExpanding,
                                mAntialias->isChecked() ? Qt::SmoothTransformation : Qt::FastTransformation)
                        .convertToFormat(QImage::Format_ARGB32);
    // A picture made up only of palette colours skips the reduction, and with it the dither and
    // colour scale settings. Reducing it would alter it: in the 4-grey palette, dithering splits
    // 85 into 64 and an error of 21. An empty palette, as in the RGB formats, always goes through
    // reduce.
    bool asIs = !mPalette.isEmpty();
    // The inner break leaves just the current row; the asIs test in this condition ends the whole
    // scan.
    for (int y = 0; asIs && y < scaled.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(scaled.constScanLine(y));
        for (int x = 0; x < scaled.width(); ++x) {
            if (!mPalette.contains(QColor::fromRgba(line[x]))) {
                asIs = false;
                break;
            }
        }
    }
    if (!asIs) {
        scaled = DispColorReduce::reduce(scaled, bitsPerPixel(), mPalette, mDither->isChecked(), mLoadScale->value());
    }
    mEdit->setImage(scaled);
    return true;
}

void DispEditor::on_saveCButton_clicked()
{
    const QString name
        = AskUser::current()->saveFile(this, tr("Save Binary Image"), QString(), tr(kDispEditorBinFilter));
    // An empty name means the dialog was cancelled; the other file handlers treat it the same way.
    if (name.isEmpty()) {
        return;
    }
    exportBinary(withSuffix(name, QStringLiteral(".bin")));
}

void DispEditor::on_loadCButton_clicked()
{
    const QString name
        = AskUser::current()->openFile(this, tr("Load Binary Image"), QString(), tr(kDispEditorBinFilter));
    if (name.isEmpty()) {
        return;
    }
    importBinary(name);
}

void DispEditor::on_savePngButton_clicked()
{
    const QString name
        = AskUser::current()->saveFile(this, tr("Save PNG File"), QString(), tr("PNG files (*.png *.Png *.PNG)"));
    if (name.isEmpty()) {
        return;
    }
    savePng(withSuffix(name, QStringLiteral(".png")));
}

void DispEditor::on_loadPngButton_clicked()
{
    const QString name = AskUser::current()->openFile(
        this, tr("Load Image File"), QString(),
        tr("JPG and PNG files (*.png *.Png *.PNG *.jpg *.Jpg *.JPG *.jpeg *.Jpeg *.JPEG)"));
    if (name.isEmpty()) {
        return;
    }
    loadPicture(name);
}

void DispEditor::on_showLayer2Box_toggled(bool checked)
{
    mEdit->setLayer2Visible(checked);
}

void DispEditor::on_clearLayer2Button_clicked()
{
    mEdit->clearLayer2();
}

void DispEditor::on_clearButton_clicked()
{
    mEdit->clearImage();
}

void DispEditor::on_imgScaleBox_valueChanged(int value)
{
    fixPreviewSize(value);
}

// Nothing here converts the pixels on the canvas. The new format takes effect in the palette at
// once, and in the bit depth at the next export or picture load.
void DispEditor::on_formatBox_currentIndexChanged(int)
{
    updatePalette();
}

void DispEditor::on_helpButton_clicked()
{
    // The help text contains HTML tags, so it has to be shown as rich text. There is only an OK
    // button, and the answer is not used.
    AskUser::current()->question(this, AskUser::Icon::Information, QStringLiteral("Usage Instructions"),
                                 QString::fromUtf8(kDispEditorHelp), AskUser::Ok, AskUser::NoButton, Qt::RichText);
}
