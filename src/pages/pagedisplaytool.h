/*
 * Declares the display tool page, whose control values serve as its model: apart from one guard
 * flag, the members are pointers to widgets, and the drawing code reads them at the moment it
 * runs. The builders fill these pointers once, from the constructor, and the remaining methods
 * rely on them being set.
 */
#pragma once

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

class DispEditor;
class QCheckBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// Prepares images and fonts for the boards' small displays: a display editor
// with a live overlay of a transformed second image and a line of sample
// text, the overlay's own editor, and a font editor that renders, edits,
// exports and imports binary font files. Needs no board.
class PageDisplayTool : public QWidget
{
    Q_OBJECT

public:
    explicit PageDisplayTool(QWidget *parent = nullptr);

    // The editors belong to the page's widget tree; callers borrow the pointers and must not
    // delete them.
    DispEditor *displayEditor() const { return mFullEditor; }
    DispEditor *overlayEditor() const { return mCustomEditor; }
    DispEditor *fontEditor() const { return mFontEditor; }

public slots:
    // May be called at any time after construction, since it recomputes everything from the
    // controls.
    void updateOverlay();
    void on_updateSizeButtonDisp_clicked();
    void on_updateSizeButton_clicked();
    void on_ovSaveButton_clicked();
    void on_exportFontButton_clicked();
    void on_fontEditApplyButton_clicked();
    void on_fontEditExportButton_clicked();
    void on_fontEditImportButton_clicked();

private:
    QWidget *buildDisplayTab();
    QWidget *buildFontTab();
    QWidget *buildOverlayTab();
    QWidget *buildOverlayEditorTab();
    QWidget *buildFontEditorTab();
    QFont getOverlayFont(bool antialias) const;
    QFont getFontEditorFont() const;
    void renderFontEditor();
    void drawFontEditorBorders();
    // Either 10 or 95, depending on the radio buttons.
    int fontEditCount() const;
    bool writeFontFile(const QString &path, const QByteArray &bytes);
    // Empty when the user cancels the dialog.
    QString askFontFile();

    // True while updateOverlay is at work, so that the canvas's own signals do not start it a
    // second time.
    bool mOverlayRunning = false;

    QTabWidget *mTabs = nullptr;
    QSpinBox *mWBoxDisp = nullptr;
    QSpinBox *mHBoxDisp = nullptr;
    DispEditor *mFullEditor = nullptr;

    // Its check mark switches the sample text on; the controls below describe that text and the
    // exported font.
    QGroupBox *mFontOverlayBox = nullptr;
    QFontComboBox *mFontBox = nullptr;
    QCheckBox *mFontBoldBox = nullptr;
    QSpinBox *mFontXPosBox = nullptr;
    QSpinBox *mFontYPosBox = nullptr;
    QSpinBox *mFontWBox = nullptr;
    QSpinBox *mFontHBox = nullptr;
    QDoubleSpinBox *mFontScaleBox = nullptr;
    QLineEdit *mFontSampleEdit = nullptr;
    QCheckBox *mFontAABox = nullptr;
    QCheckBox *mFontBorderBox = nullptr;
    QCheckBox *mExportNumOnlyBox = nullptr;

    // Its check mark switches the second image on; the boxes below hold its transform.
    QGroupBox *mOverlayBox = nullptr;
    QSpinBox *mOvXPosBox = nullptr;
    QSpinBox *mOvYPosBox = nullptr;
    QSpinBox *mOvCrXPosBox = nullptr;
    QSpinBox *mOvCrYPosBox = nullptr;
    QSpinBox *mOvCrWBox = nullptr;
    QSpinBox *mOvCrHBox = nullptr;
    QSpinBox *mOvImCXPosBox = nullptr;
    QSpinBox *mOvImCYPosBox = nullptr;
    QSpinBox *mOvRXPosBox = nullptr;
    QSpinBox *mOvRYPosBox = nullptr;
    QDoubleSpinBox *mOvRotBox = nullptr;
    QDoubleSpinBox *mOvScaleBox = nullptr;
    QSpinBox *mOvTrBox = nullptr;

    QSpinBox *mWBox = nullptr;
    QSpinBox *mHBox = nullptr;
    DispEditor *mCustomEditor = nullptr;

    // This group is independent of the font tab's controls above, so the two fonts can differ.
    QRadioButton *mFontEditAllButton = nullptr;
    QRadioButton *mFontEditNumOnlyButton = nullptr;
    QFontComboBox *mFontEditFontBox = nullptr;
    QCheckBox *mFontEditAABox = nullptr;
    QCheckBox *mFontEditBoldBox = nullptr;
    QCheckBox *mFontEditBorderBox = nullptr;
    QSpinBox *mFontEditWBox = nullptr;
    QSpinBox *mFontEditHBox = nullptr;
    QDoubleSpinBox *mFontEditScaleBox = nullptr;
    DispEditor *mFontEditor = nullptr;
};
