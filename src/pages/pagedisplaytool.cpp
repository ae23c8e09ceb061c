/*
 * Builds a three-tab page for display images, overlay images and bitmap fonts, and turns its
 * controls into pixels. updateOverlay clears the display's overlay and redraws it from the current
 * control values: first the transformed image from the overlay editor, then the sample text. The
 * font editor is filled by renderFontEditor at start-up and on Apply, or by an import that loads
 * glyphs straight into it. Both exports hand a strip of equal cells, one glyph each, to
 * DispFontFile::encode and save the result through writeFontFile. The tabs must exist before the
 * signals are connected, because updateOverlay reads controls from several of them.
 */
#include "pagedisplaytool.h"

#include "askuser.h"
#include "atomicfile.h"
#include "dispeditor.h"
#include "dispfontfile.h"
#include "displayedit.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFontComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace {

// Only marked for translation here; tr() looks it up at each use, so the context string must stay
// equal to the class name.
const char *const kDisplayToolBinFilter = QT_TRANSLATE_NOOP("PageDisplayTool", "Bin files (*.bin *.BIN *.Bin)");
// Doubles as a marker: updateOverlay draws cell borders in exactly this opaque value and then
// skips pixels that equal it when it maps the strip to the palette.
constexpr QRgb kDisplayToolBorderRed = 0xff800000;

// The range goes in before the value, because a fresh QSpinBox stops at 99 and would cut a start
// value such as 128 or 512.
QSpinBox *displayToolSpin(QWidget *parent, const char *name, const QString &prefix, int min, int max, int value)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setPrefix(prefix);
    box->setRange(min, max);
    box->setValue(value);
    return box;
}

// Decimals come first, since QDoubleSpinBox rounds both its range and its value to the number of
// decimals in force.
QDoubleSpinBox *displayToolReal(QWidget *parent, const char *name, double min, double max, double value,
                                int decimals = 2, double step = 0.01)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(decimals);
    box->setRange(min, max);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

QCheckBox *displayToolCheck(QWidget *parent, const char *name, const QString &text, bool on, const QString &tip = {})
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(on);
    box->setToolTip(tip);
    return box;
}

// The object names match the on_..._clicked slots, yet each button is connected by hand. Calling
// connectSlotsByName on this page as well would run those slots twice per click.
QPushButton *displayToolButton(QWidget *parent, const char *name, const QString &text, const QString &tip = {})
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    return b;
}

// Glyph k of a set starting at first, white and centred in its cell.
void displayToolGlyph(QPainter &p, const QFont &font, int first, int k, const QRect &cell)
{
    // The character code is first + k, so a set that starts at 48 gives the digit 3 for k = 3.
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(cell, Qt::AlignCenter, QString(QChar(first + k)));
}

} // namespace

// Order matters here: build the tabs, size the overlay image, connect the controls, compute the
// overlay once, and only then listen to the canvas.
PageDisplayTool::PageDisplayTool(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mTabs = new QTabWidget(this);
    mTabs->setObjectName(QStringLiteral("tabWidget"));
    mTabs->setTabShape(QTabWidget::Triangular);
    mTabs->addTab(buildDisplayTab(), tr("Display"));
    mTabs->addTab(buildOverlayEditorTab(), tr("Overlay Editor"));
    mTabs->addTab(buildFontEditorTab(), tr("Font Editor"));
    mTabs->setCurrentIndex(0);
    layout->addWidget(mTabs);

    mOverlayRunning = false;
    // The overlay picture gets its size from its own boxes before the first updateOverlay below
    // asks for that picture.
    mCustomEditor->setSize(mWBox->value(), mHBox->value());

    // From here on a change in one of these controls rebuilds the whole overlay. The size boxes
    // and the font editor's controls are left out, as they take effect through their buttons or
    // through handlers of their own.
    for (QGroupBox *box : {mOverlayBox, mFontOverlayBox}) {
        connect(box, &QGroupBox::toggled, this, &PageDisplayTool::updateOverlay);
    }
    for (QSpinBox *box :
         {mOvXPosBox, mOvYPosBox, mOvCrXPosBox, mOvCrYPosBox, mOvCrWBox, mOvCrHBox, mOvImCXPosBox, mOvImCYPosBox,
          mOvRXPosBox, mOvRYPosBox, mOvTrBox, mFontXPosBox, mFontYPosBox, mFontWBox, mFontHBox}) {
        connect(box, &QSpinBox::valueChanged, this, &PageDisplayTool::updateOverlay);
    }
    for (QDoubleSpinBox *box : {mOvRotBox, mOvScaleBox, mFontScaleBox}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, &PageDisplayTool::updateOverlay);
    }
    for (QCheckBox *box : {mFontBoldBox, mFontBorderBox, mFontAABox}) {
        connect(box, &QCheckBox::toggled, this, &PageDisplayTool::updateOverlay);
    }
    connect(mFontBox, &QFontComboBox::currentFontChanged, this, &PageDisplayTool::updateOverlay);
    connect(mFontSampleEdit, &QLineEdit::textChanged, this, &PageDisplayTool::updateOverlay);

    updateOverlay();

    // The canvas announces from inside the recomputation too; the flag keeps
    // that from starting it again.
    connect(mFullEditor->getEdit(), &DisplayEdit::imageUpdated, this, [this]() {
        if (!mOverlayRunning) {
            updateOverlay();
        }
    });
    connect(mFontEditBorderBox, &QCheckBox::toggled, this, &PageDisplayTool::drawFontEditorBorders);
    // Two bits per pixel give 4 colours and one bit gives 2. The same box picks the bit depth in
    // on_fontEditExportButton_clicked, so the two places have to agree.
    connect(mFontEditAABox, &QCheckBox::toggled, this, [this](bool on) { mFontEditor->setFormatColors(on ? 4 : 2); });

    renderFontEditor();
}

// Creates mFullEditor and, through the two nested builders, the controls that updateOverlay reads.
// The size boxes change nothing until Update is clicked.
QWidget *PageDisplayTool::buildDisplayTab()
{
    auto *tab = new QWidget;
    auto *row = new QHBoxLayout(tab);
    auto *left = new QVBoxLayout;
    auto *sizeRow = new QHBoxLayout;
    mWBoxDisp = displayToolSpin(tab, "wBoxDisp", tr("W: "), 0, 1024, 128);
    mHBoxDisp = displayToolSpin(tab, "hBoxDisp", tr("H: "), 0, 1024, 64);
    auto *update = displayToolButton(tab, "updateSizeButtonDisp", tr("Update"));
    sizeRow->addWidget(mWBoxDisp);
    sizeRow->addWidget(mHBoxDisp);
    sizeRow->addWidget(update);
    sizeRow->addStretch(1);
    left->addLayout(sizeRow);
    mFullEditor = new DispEditor(tab);
    mFullEditor->setObjectName(QStringLiteral("fullEditor"));
    left->addWidget(mFullEditor, 1);
    row->addLayout(left, 1);

    auto *tools = new QTabWidget(tab);
    tools->setObjectName(QStringLiteral("tabWidget_2"));
    tools->setTabShape(QTabWidget::Triangular);
    tools->addTab(buildFontTab(), tr("Font"));
    tools->addTab(buildOverlayTab(), tr("Overlay"));
    tools->setCurrentIndex(0);
    // Maximum keeps the tool panel from growing past its size hint, so spare window width goes to
    // the canvas.
    tools->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row->addWidget(tools);

    connect(update, &QPushButton::clicked, this, &PageDisplayTool::on_updateSizeButtonDisp_clicked);
    return tab;
}

// These controls describe the sample text and also the font that Export Font writes. The group's
// check mark decides whether updateOverlay draws the text.
QWidget *PageDisplayTool::buildFontTab()
{
    auto *tab = new QWidget;
    auto *outer = new QVBoxLayout(tab);
    mFontOverlayBox = new QGroupBox(tr("Draw Font"), tab);
    mFontOverlayBox->setObjectName(QStringLiteral("fontOverlayBox"));
    mFontOverlayBox->setCheckable(true);
    // A group box becomes checked when it is made checkable, so it is switched off explicitly.
    // While it is off, Qt disables the controls inside it, the export button included.
    mFontOverlayBox->setChecked(false);
    auto *g = new QGridLayout(mFontOverlayBox);
    mFontBox = new QFontComboBox(mFontOverlayBox);
    mFontBox->setObjectName(QStringLiteral("fontBox"));
    mFontBox->setCurrentFont(QFont());
    g->addWidget(mFontBox, 0, 0, 1, 2);
    mFontBoldBox = displayToolCheck(mFontOverlayBox, "fontBoldBox", tr("Bold"), false);
    g->addWidget(mFontBoldBox, 1, 0);
    // With the start values, the six characters of "ABC 00" in cells of 10 x 16 cover x 34 to 93
    // and y 46 to 61, which fits a 128 x 64 display.
    mFontXPosBox = displayToolSpin(mFontOverlayBox, "fontXPosBox", tr("X: "), 0, 512, 34);
    mFontYPosBox = displayToolSpin(mFontOverlayBox, "fontYPosBox", tr("Y: "), 0, 512, 46);
    g->addWidget(mFontXPosBox, 2, 0);
    g->addWidget(mFontYPosBox, 2, 1);
    mFontWBox = displayToolSpin(mFontOverlayBox, "fontWBox", tr("W: "), 0, 128, 10);
    mFontHBox = displayToolSpin(mFontOverlayBox, "fontHBox", tr("H: "), 0, 128, 16);
    g->addWidget(mFontWBox, 3, 0);
    g->addWidget(mFontHBox, 3, 1);
    mFontScaleBox = displayToolReal(mFontOverlayBox, "fontScaleBox", 0.0, 10.0, 1.0);
    mFontScaleBox->setPrefix(tr("Scale: "));
    g->addWidget(mFontScaleBox, 4, 0, 1, 2);
    mFontSampleEdit = new QLineEdit(QStringLiteral("ABC 00"), mFontOverlayBox);
    mFontSampleEdit->setObjectName(QStringLiteral("fontSampleEdit"));
    g->addWidget(mFontSampleEdit, 5, 0, 1, 2);
    mFontAABox = displayToolCheck(mFontOverlayBox, "fontAABox", tr("Antialias"), false);
    mFontBorderBox = displayToolCheck(mFontOverlayBox, "fontBorderBox", tr("Border"), true,
                                      tr("Draw border around characters to see their bounding box"));
    g->addWidget(mFontAABox, 6, 0);
    g->addWidget(mFontBorderBox, 6, 1);
    // Read at export time alone; the preview draws the sample text whatever its state.
    mExportNumOnlyBox = displayToolCheck(mFontOverlayBox, "exportCustomNumOnlyBox", tr("NumOnly"), false,
                                         tr("Export only numbers to save space"));
    auto *exportButton = displayToolButton(mFontOverlayBox, "exportFontButton", tr("Export Font"));
    g->addWidget(mExportNumOnlyBox, 7, 0);
    g->addWidget(exportButton, 7, 1);
    outer->addWidget(mFontOverlayBox);
    outer->addStretch(1);
    connect(exportButton, &QPushButton::clicked, this, &PageDisplayTool::on_exportFontButton_clicked);
    return tab;
}

// Lays out the transform controls for the second image, one labelled row per parameter, in a group
// whose check mark switches the image overlay on and off.
QWidget *PageDisplayTool::buildOverlayTab()
{
    auto *tab = new QWidget;
    auto *outer = new QVBoxLayout(tab);
    mOverlayBox = new QGroupBox(tr("Draw Overlay"), tab);
    mOverlayBox->setObjectName(QStringLiteral("overlayBox"));
    mOverlayBox->setCheckable(true);
    mOverlayBox->setChecked(false);
    auto *g = new QGridLayout(mOverlayBox);
    int row = 0;
    // Captures row by reference, so each call fills the current grid row and moves on to the next.
    // A null b leaves the third column empty for parameters with a single control.
    auto addRow = [&](const QString &text, const QString &tip, QWidget *a, QWidget *b) {
        auto *label = new QLabel(text, mOverlayBox);
        label->setToolTip(tip);
        g->addWidget(label, row, 0);
        g->addWidget(a, row, 1);
        if (b) {
            g->addWidget(b, row, 2);
        }
        ++row;
    };
    QWidget *box = mOverlayBox;
    mOvXPosBox = displayToolSpin(box, "ovXPosBox", tr("X: "), -512, 512, 0);
    mOvYPosBox = displayToolSpin(box, "ovYPosBox", tr("Y: "), -512, 512, 0);
    addRow(tr("Position"), tr("Position to draw image"), mOvXPosBox, mOvYPosBox);
    mOvCrXPosBox = displayToolSpin(box, "ovCrXPosBox", tr("X: "), 0, 512, 0);
    mOvCrYPosBox = displayToolSpin(box, "ovCrYPosBox", tr("Y: "), 0, 512, 0);
    addRow(tr("Crop Start"),
           tr("Corner to start crop. The image will not be drawn outside of the crop area. Cropping the drawing "
              "greatly improves performance."),
           mOvCrXPosBox, mOvCrYPosBox);
    // The crop starts at its full size, 512 x 512 from the corner 0, 0, so nothing inside that
    // area is cut until the user narrows it.
    mOvCrWBox = displayToolSpin(box, "ovCrWBox", tr("W: "), 0, 512, 512);
    mOvCrHBox = displayToolSpin(box, "ovCrHBox", tr("H: "), 0, 512, 512);
    addRow(tr("Crop Size"), tr("Size of cropped area"), mOvCrWBox, mOvCrHBox);
    mOvImCXPosBox = displayToolSpin(box, "ovImCXPosBox", tr("X: "), -1024, 1024, 0);
    mOvImCYPosBox = displayToolSpin(box, "ovImCYPosBox", tr("Y: "), -1024, 1024, 0);
    addRow(tr("Img Center"), tr("This pixel on the image will correspond to the position above"), mOvImCXPosBox,
           mOvImCYPosBox);
    mOvRXPosBox = displayToolSpin(box, "ovRXPosBox", tr("X: "), -1024, 1024, 0);
    mOvRYPosBox = displayToolSpin(box, "ovRYPosBox", tr("Y: "), -1024, 1024, 0);
    addRow(tr("Rot Center"), tr("Rotation will be done around this pixel on the image"), mOvRXPosBox, mOvRYPosBox);
    mOvRotBox = displayToolReal(box, "ovRotBox", -360.0, 360.0, 0.0);
    mOvRotBox->setSuffix(tr(" Deg"));
    addRow(tr("Rotation"), tr("Image rotation in degrees"), mOvRotBox, nullptr);
    // Three decimals allow fine scales such as 0.125 to be typed, although the arrows still move
    // by 0.01.
    mOvScaleBox = displayToolReal(box, "ovScaleBox", 0.0, 100.0, 1.0, 3);
    addRow(tr("Scale"), tr("Image scale"), mOvScaleBox, nullptr);
    // 0 to 15 are palette indexes; -1 stands for no transparent colour and is handled apart in
    // updateOverlay.
    mOvTrBox = displayToolSpin(box, "ovTrBox", QString(), -1, 15, 0);
    mOvTrBox->setToolTip(tr("Color index on image to count as transparent."));
    addRow(tr("Transparent"), QString(), mOvTrBox, nullptr);
    auto *save
        = displayToolButton(box, "ovSaveButton", tr("Save to Layer 2"),
                            tr("Save overlay to layer 2 on image. Layer 2 can be enabled and disabled independently."));
    // The eight addRow calls have used rows 0 to 7, so row now names the free row 8.
    g->addWidget(save, row, 0, 1, 3);
    outer->addWidget(mOverlayBox);
    outer->addStretch(1);
    connect(save, &QPushButton::clicked, this, &PageDisplayTool::on_ovSaveButton_clicked);
    return tab;
}

// Creates the editor whose picture updateOverlay takes as the second image. The constructor reads
// both size boxes right after the tabs are built.
QWidget *PageDisplayTool::buildOverlayEditorTab()
{
    auto *tab = new QWidget;
    auto *v = new QVBoxLayout(tab);
    auto *sizeRow = new QHBoxLayout;
    mWBox = displayToolSpin(tab, "wBox", tr("W: "), 0, 1024, 128);
    mHBox = displayToolSpin(tab, "hBox", tr("H: "), 0, 1024, 64);
    auto *update = displayToolButton(tab, "updateSizeButton", tr("Update"));
    sizeRow->addWidget(mWBox);
    sizeRow->addWidget(mHBox);
    sizeRow->addWidget(update);
    sizeRow->addStretch(1);
    v->addLayout(sizeRow);
    mCustomEditor = new DispEditor(tab);
    mCustomEditor->setObjectName(QStringLiteral("customEditor"));
    v->addWidget(mCustomEditor, 1);
    connect(update, &QPushButton::clicked, this, &PageDisplayTool::on_updateSizeButton_clicked);
    return tab;
}

// Font, weight, scale and glyph set reach the picture through Apply. The Border and Anti Alias
// boxes also act at once, through the connections made in the constructor.
QWidget *PageDisplayTool::buildFontEditorTab()
{
    auto *tab = new QWidget;
    auto *v = new QVBoxLayout(tab);
    auto *g = new QGridLayout;
    // The two radio buttons share the tab as parent, which makes them exclusive; fontEditCount
    // therefore needs to ask just one of them.
    mFontEditAllButton = new QRadioButton(tr("All"), tab);
    mFontEditAllButton->setObjectName(QStringLiteral("fontEditAllButton"));
    mFontEditAllButton->setChecked(true);
    mFontEditNumOnlyButton = new QRadioButton(tr("Numbers Only"), tab);
    mFontEditNumOnlyButton->setObjectName(QStringLiteral("fontEditNumOnlyButton"));
    auto *apply = displayToolButton(tab, "fontEditApplyButton", tr("Apply"), tr("Apply font and settings"));
    mFontEditFontBox = new QFontComboBox(tab);
    mFontEditFontBox->setObjectName(QStringLiteral("fontEditFontBox"));
    mFontEditFontBox->setCurrentFont(QFont());
    mFontEditAABox = displayToolCheck(tab, "fontEditAABox", tr("Anti Alias (2bpp)"), false);
    mFontEditBoldBox = displayToolCheck(tab, "fontEditBoldBox", tr("Bold"), false);
    mFontEditBorderBox = displayToolCheck(tab, "fontEditBorderBox", tr("Border"), true,
                                          tr("Draw border around characters to see their bounding box"));
    mFontEditWBox = displayToolSpin(tab, "fontEditWBox", tr("W: "), 0, 128, 10);
    mFontEditHBox = displayToolSpin(tab, "fontEditHBox", tr("H: "), 0, 128, 16);
    mFontEditScaleBox = displayToolReal(tab, "fontEditScaleBox", 0.0, 10.0, 1.0);
    mFontEditScaleBox->setPrefix(tr("Scale: "));
    auto *exportButton = displayToolButton(tab, "fontEditExportButton", tr("Export Font"));
    auto *importButton = displayToolButton(tab, "fontEditImportButton", tr("Import Font"));
    g->addWidget(mFontEditAllButton, 0, 0);
    g->addWidget(mFontEditNumOnlyButton, 0, 1);
    g->addWidget(apply, 0, 2);
    g->addWidget(mFontEditFontBox, 0, 3, 1, 2);
    g->addWidget(mFontEditAABox, 1, 0);
    g->addWidget(mFontEditBoldBox, 1, 1);
    g->addWidget(mFontEditBorderBox, 1, 2);
    g->addWidget(mFontEditWBox, 2, 0);
    g->addWidget(mFontEditHBox, 2, 1);
    g->addWidget(mFontEditScaleBox, 2, 2);
    g->addWidget(exportButton, 2, 3);
    g->addWidget(importButton, 2, 4);
    v->addLayout(g);
    mFontEditor = new DispEditor(tab);
    mFontEditor->setObjectName(QStringLiteral("fontEditor"));
    v->addWidget(mFontEditor, 1);
    connect(apply, &QPushButton::clicked, this, &PageDisplayTool::on_fontEditApplyButton_clicked);
    connect(exportButton, &QPushButton::clicked, this, &PageDisplayTool::on_fontEditExportButton_clicked);
    connect(importButton, &QPushButton::clicked, this, &PageDisplayTool::on_fontEditImportButton_clicked);
    return tab;
}

namespace {

// Aims the font's ascent at height * scale pixels.
QFont displayToolSizedFont(QFont font, bool bold, bool antialias, int height, double scale)
{
    // A large trial size keeps the rounding of the whole-number ascent small in proportion to the
    // result.
    font.setPointSizeF(500.0);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    if (!antialias) {
        font.setStyleStrategy(QFont::NoAntialias);
    }
    // Measured after weight and style strategy are set, so that the metrics belong to the font
    // that will really be drawn.
    const int ascent = QFontMetrics(font).ascent();
    // If the ascent at 500 points is 800 pixels, a height of 16 at scale 1 gives 16 * 500 / 800 =
    // 10 points. An ascent of zero skips the division and ends in the tiny size below.
    const double size = ascent > 0 ? height * 500.0 / ascent * scale : 0.0;
    // A zero cell or scale draws nothing visible; a size of 0 is not a font.
    font.setPointSizeF(size > 0.01 ? size : 0.01);
    return font;
}

} // namespace

// Antialiasing is a parameter and not read from the box, because the preview follows the box while
// the export always asks for hard edges.
QFont PageDisplayTool::getOverlayFont(bool antialias) const
{
    return displayToolSizedFont(mFontBox->currentFont(), mFontBoldBox->isChecked(), antialias, mFontHBox->value(),
                                mFontScaleBox->value());
}

QFont PageDisplayTool::getFontEditorFont() const
{
    return displayToolSizedFont(mFontEditFontBox->currentFont(), mFontEditBoldBox->isChecked(),
                                mFontEditAABox->isChecked(), mFontEditHBox->value(), mFontEditScaleBox->value());
}

// Rebuilds the overlay from scratch, so no trace of earlier positions or text remains. Image and
// text are both drawn into the same overlay, the text last and therefore on top.
void PageDisplayTool::updateOverlay()
{
    // Set before the first call on the canvas, so that an imageUpdated signal raised by the steps
    // below finds it already true.
    mOverlayRunning = true;
    DisplayEdit *disp = mFullEditor->getEdit();
    // Paired with releaseOverlayAnnouncements at the end; a return added between the two would
    // leave the announcements held and the flag set.
    disp->holdOverlayAnnouncements();
    disp->clearOverlay();

    if (mOverlayBox->isChecked()) {
        const int trIndex = mOvTrBox->value();
        // Pure red is in no grey palette, so -1 leaves every palette colour drawn.
        const QColor transparent = trIndex == -1 ? QColor(255, 0, 0) : mFullEditor->paletteColor(trIndex);
        // The crop arguments go in as start x, width, start y, height, not as two corner pairs.
        // They are all integers, so a mix-up would compile without complaint.
        disp->drawOverlay(mOvXPosBox->value(), mOvYPosBox->value(), mOvCrXPosBox->value(), mOvCrWBox->value(),
                          mOvCrYPosBox->value(), mOvCrHBox->value(), mOvImCXPosBox->value(), mOvImCYPosBox->value(),
                          float(mOvRXPosBox->value()), float(mOvRYPosBox->value()), float(mOvRotBox->value()),
                          float(mOvScaleBox->value()), transparent, mCustomEditor->getEdit()->getImage());
    }

    const QString text = mFontSampleEdit->text();
    const int w = mFontWBox->value();
    const int h = mFontHBox->value();
    const int x = mFontXPosBox->value();
    const int y = mFontYPosBox->value();
    // Positive w and h rule out a division by zero and an empty strip. x below 512 makes the count
    // at least 1: x = 511 with w = 1 gives (1 + 0) / 1 = 1.
    if (mFontOverlayBox->isChecked() && !text.isEmpty() && w > 0 && h > 0 && x < 512 && y < 512) {
        // Cells that start at or beyond 512 are never drawn; leaving them out
        // keeps a long pasted text from making a huge strip.
        const int n = int(std::min<qint64>(text.size(), (512 - x + w - 1) / w));
        // For x = 34 and w = 10 the limit is (512 - 34 + 9) / 10 = 48 cells. The last one starts
        // at 34 + 47 * 10 = 504, and a further one would start at 514.
        QImage strip(n * w, h, QImage::Format_ARGB32);
        // Black remains wherever the strip reaches past the edge of the shown picture.
        strip.fill(0xff000000);
        const QImage shown = disp->getImage();
        {
            // The inner block ends the painter before the loop below writes to the strip's memory
            // directly.
            QPainter p(&strip);
            // Source copies the shown pixels as they are. SourceOver is restored afterwards so
            // that the soft edges of antialiased letters blend with that background.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), shown, QRect(x, y, n * w, h));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            const QFont font = getOverlayFont(mFontAABox->isChecked());
            for (int i = 0; i < n; ++i) {
                if (mFontBorderBox->isChecked()) {
                    p.setPen(QPen(QColor(kDisplayToolBorderRed), 1));
                    p.setBrush(Qt::NoBrush);
                    // A one-pixel outline extends one pixel beyond the given width, so w - 1 makes
                    // a 10-pixel cell use columns 0 to 9 and stay clear of its neighbour.
                    p.drawRect(i * w, 0, w - 1, h - 1);
                }
                p.setFont(font);
                // The border code may have left the pen red, so white is set again for each
                // letter.
                p.setPen(Qt::white);
                p.drawText(QRect(i * w, 0, w, h), Qt::AlignCenter, QString(text.at(i)));
            }
        }
        for (int yy = 0; yy < strip.height(); ++yy) {
            auto *line = reinterpret_cast<QRgb *>(strip.scanLine(yy));
            for (int xx = 0; xx < strip.width(); ++xx) {
                // Border pixels keep their red; the others are reduced to the nearest step of the
                // display palette's 16 entries.
                if (line[xx] != kDisplayToolBorderRed) {
                    const QRgb c = line[xx];
                    // The weights add up to 32, so shifting by 5 would give a brightness of 0 to
                    // 255, and 4 more bits bring it to 0 to 15. White gives 32 * 255 = 8160, and
                    // 8160 >> 9 = 15; a grey of 128 gives 4096 >> 9 = 8.
                    line[xx] = mFullEditor->paletteColor((11 * qRed(c) + 16 * qGreen(c) + 5 * qBlue(c)) >> 9).rgba();
                }
            }
        }
        // The strip is already final, so it is placed at x, y with no rotation, scale 1 and the
        // full crop area. Black is passed as the transparent colour.
        disp->drawOverlay(x, y, 0, 512, 0, 512, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, QColor(0, 0, 0), strip);
    }
    // Released while the flag is still set: a signal sent from this call is then ignored by the
    // constructor's handler. With the two lines swapped it could start updateOverlay again, and
    // again from there.
    disp->releaseOverlayAnnouncements();
    mOverlayRunning = false;
}

void PageDisplayTool::on_updateSizeButtonDisp_clicked()
{
    mFullEditor->setSize(mWBoxDisp->value(), mHBoxDisp->value());
}

void PageDisplayTool::on_updateSizeButton_clicked()
{
    mCustomEditor->setSize(mWBox->value(), mHBox->value());
}

// Saves the overlay as updateOverlay last drew it, which includes the sample text when that group
// is checked too.
void PageDisplayTool::on_ovSaveButton_clicked()
{
    mFullEditor->getEdit()->saveOverlayToLayer2();
}

// An empty result means the user cancelled, and both exports stop on it before doing any work.
QString PageDisplayTool::askFontFile()
{
    const QString name
        = AskUser::current()->saveFile(this, tr("Save Binary File"), QString(), tr(kDisplayToolBinFilter));
    if (name.isEmpty()) {
        return {};
    }
    return DispEditor::withSuffix(name, QStringLiteral(".bin"));
}

// Reports a failure to the user itself, which is why the export slots can ignore the result.
bool PageDisplayTool::writeFontFile(const QString &path, const QByteArray &bytes)
{
    AtomicFile file(path);
    // Evaluated left to right and stopped at the first failure, so commit is reached only after a
    // successful open and write.
    if (!file.open() || !file.write(bytes) || !file.commit()) {
        AskUser::current()->warning(this, tr("Export Font"), file.errorString());
        return false;
    }
    return true;
}

// Renders the glyphs anew from the font tab's controls instead of taking them from the preview, so
// borders and display background stay out of the file.
void PageDisplayTool::on_exportFontButton_clicked()
{
    const QString path = askFontFile();
    if (path.isEmpty()) {
        return;
    }
    const int w = mFontWBox->value();
    const int h = mFontHBox->value();
    const bool digits = mExportNumOnlyBox->isChecked();
    // Ten digits start at code 48. The full set of 95 runs from the space at 32 to 32 + 94 = 126,
    // the last printable ASCII character.
    const int n = digits ? 10 : 95;
    const int first = digits ? 48 : 32;
    // Each glyph alone in its own picture, so a wide one cannot spill into
    // its neighbour's cell.
    QImage strip(n * w, h, QImage::Format_ARGB32);
    strip.fill(0xff000000);
    // A zero width or height makes the strip a null image, which cannot be painted on; encode is
    // still called with those sizes.
    if (w > 0 && h > 0) {
        const QFont font = getOverlayFont(false);
        QPainter sp(&strip);
        for (int k = 0; k < n; ++k) {
            QImage glyph(w, h, QImage::Format_ARGB32);
            glyph.fill(0xff000000);
            {
                // The glyph's painter is closed by this block before the finished picture is
                // copied into the strip.
                QPainter gp(&glyph);
                displayToolGlyph(gp, font, first, k, QRect(0, 0, w, h));
            }
            sp.drawImage(k * w, 0, glyph);
        }
    }
    // One bit per pixel, in keeping with the font requested above without antialiasing.
    writeFontFile(path, DispFontFile::encode(strip, w, h, n, 1));
}

// Rendering, borders and export all take the count from here, so they agree on the number of
// cells.
int PageDisplayTool::fontEditCount() const
{
    return mFontEditNumOnlyButton->isChecked() ? 10 : 95;
}

// Draws the whole glyph set anew and replaces the editor's picture, so glyphs touched up by hand
// are lost on Apply.
void PageDisplayTool::renderFontEditor()
{
    const int n = fontEditCount();
    const int first = n == 10 ? 48 : 32;
    const int w = mFontEditWBox->value();
    const int h = mFontEditHBox->value();
    // The canvas is resized before it gets its picture: 95 glyphs of 10 x 16 need 950 x 16 pixels.
    mFontEditor->setSize(n * w, h);
    if (w > 0 && h > 0) {
        QImage img(n * w, h, QImage::Format_ARGB32);
        img.fill(0xff000000);
        {
            QPainter p(&img);
            const QFont font = getFontEditorFont();
            for (int k = 0; k < n; ++k) {
                displayToolGlyph(p, font, first, k, QRect(k * w, 0, w, h));
            }
        }
        mFontEditor->getEdit()->setImage(img);
    }
    drawFontEditorBorders();
}

// The cell lines go into the overlay and not into the picture passed to setImage, so they can be
// toggled without redrawing a glyph.
void PageDisplayTool::drawFontEditorBorders()
{
    DisplayEdit *edit = mFontEditor->getEdit();
    if (!mFontEditBorderBox->isChecked()) {
        edit->clearOverlay();
        return;
    }
    const int n = fontEditCount();
    const int w = mFontEditWBox->value();
    const int h = mFontEditHBox->value();
    if (w <= 0 || h <= 0) {
        return;
    }
    QImage img(n * w, h, QImage::Format_ARGB32);
    // A fully transparent ground leaves the outlines as the only visible content, and their half
    // opacity lets the glyph pixels underneath show through.
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        QColor red(255, 0, 0);
        red.setAlphaF(0.5f);
        p.setPen(QPen(red, 1));
        p.setBrush(Qt::NoBrush);
        for (int k = 0; k < n; ++k) {
            p.drawRect(k * w, 0, w - 1, h - 1);
        }
    }
    // The crop covers exactly the strip. Yellow is given as the transparent colour because nothing
    // drawn above uses it, so no line is dropped.
    edit->drawOverlay(0, 0, 0, n * w, 0, h, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, QColor(255, 255, 0), img);
}

void PageDisplayTool::on_fontEditApplyButton_clicked()
{
    renderFontEditor();
}

void PageDisplayTool::on_fontEditExportButton_clicked()
{
    const QString path = askFontFile();
    if (path.isEmpty()) {
        return;
    }
    const int bits = mFontEditAABox->isChecked() ? 2 : 1;
    // Takes layer 1 as it stands, with the user's pixel edits. Cell size and count come from the
    // controls, so these have to describe the picture, as they do after Apply.
    writeFontFile(path,
                  DispFontFile::encode(mFontEditor->getEdit()->getLayer1Image(), mFontEditWBox->value(),
                                       mFontEditHBox->value(), fontEditCount(), bits));
}

// Everything that can be refused is checked before the first change to the editor or its controls.
void PageDisplayTool::on_fontEditImportButton_clicked()
{
    const QString name
        = AskUser::current()->openFile(this, tr("Load Binary Font"), QString(), tr(kDisplayToolBinFilter));
    if (name.isEmpty()) {
        return;
    }
    // Said in the tool as well as logged: a refused file leaves the font
    // editor as it was.
    auto refuse = [this, &name](const QString &reason) {
        AskUser::current()->warning(this, tr("Load Binary Font"), tr("Could not load %1: %2").arg(name, reason));
    };
    QFile file(name);
    // Tested before opening, because a device or pipe may open well and then keep the read
    // waiting.
    if (!QFileInfo(name).isFile()) {
        refuse(tr("it is not a regular file"));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(file.errorString());
        return;
    }
    // The largest valid file: 255 glyphs of 128 x 128 at 2 bits.
    const qint64 cap = 4 + 255 * qint64(DispFontFile::glyphBytes(128, 128, 2));
    // The limit bounds the memory used, however large the chosen file is.
    const QByteArray bytes = file.read(cap);
    file.close();
    const DispFontFile::Decoded d = DispFontFile::decode(bytes);
    if (!d.ok) {
        qWarning("Invalid binary font file");
        refuse(tr("Invalid binary font file: its length does not match the glyph count and size in its header"));
        return;
    }
    mFontEditor->setSize(d.count * d.width, d.height);
    // A header with no glyphs or no size can leave a null strip; the editor then just keeps the
    // new size.
    if (!d.strip.isNull()) {
        mFontEditor->getEdit()->setImage(d.strip);
    }
    // A count of 10 selects Numbers Only and every other count selects All.
    if (d.count == 10) {
        mFontEditNumOnlyButton->setChecked(true);
    } else {
        mFontEditAllButton->setChecked(true);
    }
    mFontEditWBox->setValue(d.width);
    mFontEditHBox->setValue(d.height);
    // Comes after the size boxes are set, since the borders are computed from them.
    // renderFontEditor would be wrong here, because it would replace the imported glyphs with
    // freshly rendered ones.
    drawFontEditorBorders();
}
