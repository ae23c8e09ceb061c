#include "mrichtextedit.h"

#include "askuser.h"
#include "mtextedit.h"
#include "themecolors.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextList>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

namespace {

QPixmap richTextSwatch(const QColor &colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

MRichTextEdit::MRichTextEdit(QWidget *parent)
    : QWidget(parent)
    , fontSizeH1(18)
    , fontSizeH2(16)
    , fontSizeH3(14)
    , fontSizeH4(12)
{
    setObjectName(QStringLiteral("MRichTextEdit"));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(1);
    verticalLayout->setContentsMargins(1, 1, 1, 1);

    f_toolbar = new QWidget(this);
    f_toolbar->setObjectName(QStringLiteral("f_toolbar"));
    horizontalLayout = new QHBoxLayout(f_toolbar);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(2);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    f_paragraph = new QComboBox(f_toolbar);
    f_paragraph->setObjectName(QStringLiteral("f_paragraph"));
    f_paragraph->setEditable(true);
    f_paragraph->setFocusPolicy(Qt::ClickFocus);
    horizontalLayout->addWidget(f_paragraph);
    addSeparator(horizontalLayout, "line_4");
    f_undo = addToolButton(horizontalLayout, "f_undo", QStringLiteral("Undo-96.png"), false);
    f_redo = addToolButton(horizontalLayout, "f_redo", QStringLiteral("Redo-96.png"), false);
    f_cut = addToolButton(horizontalLayout, "f_cut", QStringLiteral("Cut-96.png"), false);
    f_copy = addToolButton(horizontalLayout, "f_copy", QStringLiteral("Copy-96.png"), false);
    f_paste = addToolButton(horizontalLayout, "f_paste", QStringLiteral("Paste-96.png"), false);
    addSeparator(horizontalLayout, "line");
    f_link = addToolButton(horizontalLayout, "f_link", QStringLiteral("Link-96.png"), true);
    addSeparator(horizontalLayout, "line_3");
    f_fontsize = new QComboBox(f_toolbar);
    f_fontsize->setObjectName(QStringLiteral("f_fontsize"));
    f_fontsize->setEditable(true);
    f_fontsize->setFocusPolicy(Qt::ClickFocus);
    f_fontsize->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    horizontalLayout->addWidget(f_fontsize);
    addSeparator(horizontalLayout, "line_6");
    f_image = addToolButton(horizontalLayout, "f_image", QStringLiteral("Add Image-96.png"), false);
    f_image->setFocusPolicy(Qt::TabFocus);
    horizontalLayout->addStretch();
    f_menu = addToolButton(horizontalLayout, "f_menu", QStringLiteral("Menu 2-96.png"), false);
    f_menu->setFocusPolicy(Qt::TabFocus);
    verticalLayout->addWidget(f_toolbar);

    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    horizontalLayout_2 = new QHBoxLayout(widget);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(2);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    f_bold = addToolButton(horizontalLayout_2, "f_bold", QStringLiteral("Bold-96.png"), true);
    f_italic = addToolButton(horizontalLayout_2, "f_italic", QStringLiteral("Italic-96.png"), true);
    f_underline = addToolButton(horizontalLayout_2, "f_underline", QStringLiteral("Text Color-96.png"), true);
    f_strikeout = addToolButton(horizontalLayout_2, "f_strikeout", QStringLiteral("Strikethrough-96.png"), true);
    f_strikeout->setFocusPolicy(Qt::TabFocus);
    f_list_bullet = addToolButton(horizontalLayout_2, "f_list_bullet", QStringLiteral("Bulleted List-96.png"), true);
    f_list_ordered = addToolButton(horizontalLayout_2, "f_list_ordered", QStringLiteral("Numbered List-96.png"), true);
    addSeparator(horizontalLayout_2, "line_2");
    // Each picture points the way its button moves the text.
    f_indent_dec = addToolButton(horizontalLayout_2, "f_indent_dec", QStringLiteral("Indent-96.png"), false);
    f_indent_inc = addToolButton(horizontalLayout_2, "f_indent_inc", QStringLiteral("Outdent-96.png"), false);
    addSeparator(horizontalLayout_2, "line_5");
    f_bgcolor = addToolButton(horizontalLayout_2, "f_bgcolor", QString(), false);
    f_fgcolor = addToolButton(horizontalLayout_2, "f_fgcolor", QString(), false);
    f_fgcolor->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    f_fgcolor->setFocusPolicy(Qt::TabFocus);
    addSeparator(horizontalLayout_2, "line_7");
    f_align_left = addToolButton(horizontalLayout_2, "f_align_left", QStringLiteral("Align Left-96.png"), true);
    f_align_center = addToolButton(horizontalLayout_2, "f_align_center", QStringLiteral("Align Center-96.png"), true);
    f_align_right = addToolButton(horizontalLayout_2, "f_align_right", QStringLiteral("Align Right-96.png"), true);
    f_align_justify
        = addToolButton(horizontalLayout_2, "f_align_justify", QStringLiteral("Align Justify-96.png"), true);
    for (auto *button : {f_align_left, f_align_center, f_align_right, f_align_justify}) {
        button->setFocusPolicy(Qt::TabFocus);
    }
    horizontalLayout_2->addStretch();
    verticalLayout->addWidget(widget);

    f_textedit = new MTextEdit(this);
    f_textedit->setObjectName(QStringLiteral("f_textedit"));
    f_textedit->setAutoFormatting(QTextEdit::AutoNone);
    f_textedit->setTabChangesFocus(true);
    f_textedit->setTabStopDistance(40);
    verticalLayout->addWidget(f_textedit);
    setTabOrder(f_textedit, f_image);
    setTabOrder(f_image, f_menu);
    retranslateUi();

    connect(f_textedit, &QTextEdit::currentCharFormatChanged, this, &MRichTextEdit::slotCurrentCharFormatChanged);
    connect(f_textedit, &QTextEdit::cursorPositionChanged, this, &MRichTextEdit::slotCursorPositionChanged);

    updateFontControls(f_textedit->font());

    paragraphItems << tr("Standard") << tr("Heading 1") << tr("Heading 2") << tr("Heading 3") << tr("Heading 4")
                   << tr("Monospace");
    f_paragraph->addItems(paragraphItems);
    connect(f_paragraph, qOverload<int>(&QComboBox::activated), this, &MRichTextEdit::textStyle);

    f_undo->setShortcut(QKeySequence::Undo);
    f_redo->setShortcut(QKeySequence::Redo);
    connect(f_textedit->document(), &QTextDocument::undoAvailable, f_undo, &QWidget::setEnabled);
    connect(f_textedit->document(), &QTextDocument::redoAvailable, f_redo, &QWidget::setEnabled);
    f_undo->setEnabled(f_textedit->document()->isUndoAvailable());
    f_redo->setEnabled(f_textedit->document()->isRedoAvailable());
    connect(f_undo, &QToolButton::clicked, f_textedit, &QTextEdit::undo);
    connect(f_redo, &QToolButton::clicked, f_textedit, &QTextEdit::redo);

    f_cut->setShortcut(QKeySequence::Cut);
    f_copy->setShortcut(QKeySequence::Copy);
    f_paste->setShortcut(QKeySequence::Paste);
    f_cut->setEnabled(false);
    f_copy->setEnabled(false);
    connect(f_cut, &QToolButton::clicked, f_textedit, &QTextEdit::cut);
    connect(f_copy, &QToolButton::clicked, f_textedit, &QTextEdit::copy);
    connect(f_paste, &QToolButton::clicked, f_textedit, &QTextEdit::paste);
    connect(f_textedit, &QTextEdit::copyAvailable, f_cut, &QWidget::setEnabled);
    connect(f_textedit, &QTextEdit::copyAvailable, f_copy, &QWidget::setEnabled);
    if (auto *clipboard = QGuiApplication::clipboard()) {
        connect(clipboard, &QClipboard::dataChanged, this, &MRichTextEdit::slotClipboardDataChanged);
    }

    f_link->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(f_link, &QToolButton::clicked, this, &MRichTextEdit::textLink);
    f_bold->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    f_italic->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    f_underline->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    connect(f_bold, &QToolButton::clicked, this, &MRichTextEdit::textBold);
    connect(f_italic, &QToolButton::clicked, this, &MRichTextEdit::textItalic);
    connect(f_underline, &QToolButton::clicked, this, &MRichTextEdit::textUnderline);
    connect(f_strikeout, &QToolButton::clicked, this, &MRichTextEdit::textStrikeout);

    f_align_left->setChecked(true);
    connect(f_align_left, &QToolButton::clicked, this, &MRichTextEdit::textAlignLeft);
    connect(f_align_center, &QToolButton::clicked, this, &MRichTextEdit::textAlignCenter);
    connect(f_align_right, &QToolButton::clicked, this, &MRichTextEdit::textAlignRight);
    connect(f_align_justify, &QToolButton::clicked, this, &MRichTextEdit::textAlignJustify);

    auto *removeAll = new QAction(tr("Remove all formatting"), this);
    connect(removeAll, &QAction::triggered, this, &MRichTextEdit::textRemoveAllFormat);
    f_textedit->addAction(removeAll);
    auto *removeFormat = new QAction(tr("Remove character formatting"), this);
    removeFormat->setShortcut(QKeySequence(QStringLiteral("CTRL+M")));
    connect(removeFormat, &QAction::triggered, this, &MRichTextEdit::textRemoveFormat);
    f_textedit->addAction(removeFormat);
    auto *source = new QAction(tr("Edit document source"), this);
    source->setShortcut(QKeySequence(QStringLiteral("CTRL+O")));
    connect(source, &QAction::triggered, this, &MRichTextEdit::textSource);
    f_textedit->addAction(source);
    mFormatMenu = new QMenu(this);
    mFormatMenu->addAction(removeAll);
    mFormatMenu->addAction(removeFormat);
    mFormatMenu->addAction(source);
    f_menu->setMenu(mFormatMenu);
    f_menu->setPopupMode(QToolButton::InstantPopup);

    f_list_bullet->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    f_list_ordered->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal));
    connect(f_list_bullet, &QToolButton::clicked, this, &MRichTextEdit::listBullet);
    connect(f_list_ordered, &QToolButton::clicked, this, &MRichTextEdit::listOrdered);
    f_indent_dec->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    f_indent_inc->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    connect(f_indent_inc, &QToolButton::clicked, this, &MRichTextEdit::increaseIndentation);
    connect(f_indent_dec, &QToolButton::clicked, this, &MRichTextEdit::decreaseIndentation);

    for (const int size : QFontDatabase::standardSizes()) {
        f_fontsize->addItem(QString::number(size));
    }
    connect(f_fontsize, &QComboBox::textActivated, this, &MRichTextEdit::textSize);
    f_fontsize->setCurrentIndex(f_fontsize->findText(QString::number(QApplication::font().pointSize())));

    f_bgcolor->setIcon(richTextSwatch(QApplication::palette().window().color()));
    f_fgcolor->setIcon(richTextSwatch(QApplication::palette().windowText().color()));
    connect(f_bgcolor, &QToolButton::clicked, this, &MRichTextEdit::textBgColor);
    connect(f_fgcolor, &QToolButton::clicked, this, &MRichTextEdit::textFgColor);

    connect(f_image, &QToolButton::clicked, this, &MRichTextEdit::insertImage);
}

QToolButton *MRichTextEdit::addToolButton(QHBoxLayout *row, const char *name, const QString &icon, bool checkable)
{
    auto *button = new QToolButton(row->parentWidget());
    button->setObjectName(QString::fromLatin1(name));
    button->setIconSize(QSize(16, 16));
    button->setCheckable(checkable);
    button->setFocusPolicy(Qt::ClickFocus);
    if (!icon.isEmpty()) {
        button->setIcon(ThemeColors::getIcon(QStringLiteral("icons_textedit/") + icon));
    }
    row->addWidget(button);
    return button;
}

QFrame *MRichTextEdit::addSeparator(QHBoxLayout *row, const char *name)
{
    auto *line = new QFrame(row->parentWidget());
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(line);
    return line;
}

void MRichTextEdit::retranslateUi()
{
    f_paragraph->setToolTip(tr("Paragraph formatting"));
    f_undo->setToolTip(tr("Undo (CTRL+Z)"));
    f_redo->setToolTip(tr("Redo"));
    f_cut->setToolTip(tr("Cut (CTRL+X)"));
    f_copy->setToolTip(tr("Copy (CTRL+C)"));
    f_paste->setToolTip(tr("Paste (CTRL+V)"));
    f_link->setToolTip(tr("Link (CTRL+L)"));
    f_fontsize->setToolTip(tr("Font size"));
    f_image->setToolTip(tr("Insert image..."));
    f_menu->setToolTip(tr("Menu"));
    f_menu->setText(tr("..."));
    f_bold->setToolTip(QStringLiteral("Bold (CTRL+B)"));
    f_italic->setToolTip(tr("Italic (CTRL+I)"));
    f_underline->setToolTip(tr("Underline (CTRL+U)"));
    f_list_bullet->setToolTip(tr("Bullet list (CTRL+-)"));
    f_list_ordered->setToolTip(tr("Ordered list (CTRL+=)"));
    f_indent_dec->setToolTip(tr("Decrease indentation (CTRL+,)"));
    f_indent_inc->setToolTip(tr("Increase indentation (CTRL+.)"));
    f_bgcolor->setToolTip(tr("Text background color"));
    f_fgcolor->setToolTip(tr("Text color"));
    f_align_left->setToolTip(tr("Align Left"));
    f_align_center->setToolTip(tr("Align Center"));
    f_align_right->setToolTip(tr("Align Right"));
    f_align_justify->setToolTip(tr("Align Justify"));
}

QString MRichTextEdit::toHtml() const
{
    static const QRegularExpression pointSize(QStringLiteral("font-size:[0-9]+pt\\s?"));
    QString html = f_textedit->toHtml();
    return html.remove(pointSize);
}

QTextDocument *MRichTextEdit::document()
{
    return f_textedit->document();
}

void MRichTextEdit::setText(const QString &text)
{
    if (!text.isEmpty() && text.at(0) == QLatin1Char('<')) {
        setHtml(text);
    } else {
        setPlainText(text);
    }
}

void MRichTextEdit::setPlainText(const QString &text)
{
    f_textedit->setPlainText(text);
}

void MRichTextEdit::setHtml(const QString &text)
{
    f_textedit->setHtml(text);
}

void MRichTextEdit::focusInEvent(QFocusEvent *)
{
    f_textedit->setFocus(Qt::TabFocusReason);
}

void MRichTextEdit::applyCharFormat(const QTextCharFormat &format)
{
    QTextCursor cursor = f_textedit->textCursor();
    if (!cursor.hasSelection()) {
        cursor.select(QTextCursor::WordUnderCursor);
    }
    cursor.mergeCharFormat(format);
    f_textedit->mergeCurrentCharFormat(format);
    f_textedit->setFocus(Qt::TabFocusReason);
}

void MRichTextEdit::textBold()
{
    QTextCharFormat format;
    format.setFontWeight(f_bold->isChecked() ? QFont::Bold : QFont::Normal);
    applyCharFormat(format);
}

void MRichTextEdit::textItalic()
{
    QTextCharFormat format;
    format.setFontItalic(f_italic->isChecked());
    applyCharFormat(format);
}

void MRichTextEdit::textStrikeout()
{
    QTextCharFormat format;
    format.setFontStrikeOut(f_strikeout->isChecked());
    applyCharFormat(format);
}

void MRichTextEdit::textUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(f_underline->isChecked());
    applyCharFormat(format);
}

void MRichTextEdit::textSize(const QString &p)
{
    const qreal size = p.toDouble();
    if (size > 0) {
        QTextCharFormat format;
        format.setFontPointSize(size);
        applyCharFormat(format);
    }
}

void MRichTextEdit::textLink(bool checked)
{
    bool linked = false;
    QTextCharFormat format;
    if (checked) {
        const QString current = f_textedit->currentCharFormat().anchorHref();
        bool ok = false;
        const QString url = AskUser::current()->editText(this, tr("Create a link"), tr("Link URL:"), current, &ok);
        if (ok) {
            format.setAnchor(true);
            format.setAnchorHref(url);
            format.setForeground(QBrush(QApplication::palette().color(QPalette::Link)));
            format.setFontUnderline(true);
            linked = true;
        }
    }
    if (!linked) {
        format.setAnchor(false);
        format.setForeground(QBrush(QApplication::palette().color(QPalette::Text)));
        format.setFontUnderline(false);
    }
    applyCharFormat(format);
}

void MRichTextEdit::textStyle(int index)
{
    QTextCursor cursor = f_textedit->textCursor();
    cursor.beginEditBlock();
    if (!cursor.hasSelection()) {
        cursor.select(QTextCursor::BlockUnderCursor);
    }
    cursor.setCharFormat(QTextCharFormat());
    f_textedit->setCurrentCharFormat(QTextCharFormat());

    QTextCharFormat format;
    const int sizes[] = {0, fontSizeH1, fontSizeH2, fontSizeH3, fontSizeH4};
    if (index >= 1 && index <= 4) {
        format.setFontPointSize(sizes[index]);
        format.setFontWeight(QFont::Bold);
        if (index == 2 || index == 4) {
            format.setFontItalic(true);
        }
    } else if (index == 5) {
        format = cursor.charFormat();
        format.setFontFamilies({QStringLiteral("DejaVu Sans Mono")});
        format.setFontStyleHint(QFont::Monospace);
        format.setFontFixedPitch(true);
    }
    cursor.setCharFormat(format);
    f_textedit->setCurrentCharFormat(format);
    cursor.endEditBlock();
}

void MRichTextEdit::textRemoveFormat()
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Normal);
    format.setFontUnderline(false);
    format.setFontStrikeOut(false);
    format.setFontItalic(false);
    format.setFontPointSize(9);
    f_bold->setChecked(false);
    f_underline->setChecked(false);
    f_italic->setChecked(false);
    f_strikeout->setChecked(false);
    f_fontsize->setCurrentIndex(f_fontsize->findText(QStringLiteral("9")));
    applyCharFormat(format);

    QTextCursor cursor = f_textedit->textCursor();
    if (!cursor.hasSelection()) {
        cursor.select(QTextCursor::WordUnderCursor);
    }
    // Merging cannot take a property away: clear it character by character.
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    cursor.beginEditBlock();
    for (int i = start; i < end; ++i) {
        QTextCursor one(f_textedit->document());
        one.setPosition(i);
        one.setPosition(i + 1, QTextCursor::KeepAnchor);
        QTextCharFormat charFormat = one.charFormat();
        if (charFormat.hasProperty(QTextFormat::BackgroundBrush)) {
            charFormat.clearBackground();
            one.setCharFormat(charFormat);
        }
    }
    cursor.endEditBlock();
    QTextCharFormat current = f_textedit->currentCharFormat();
    current.clearBackground();
    f_textedit->setCurrentCharFormat(current);
}

void MRichTextEdit::textRemoveAllFormat()
{
    f_bold->setChecked(false);
    f_underline->setChecked(false);
    f_italic->setChecked(false);
    f_strikeout->setChecked(false);
    f_fontsize->setCurrentIndex(f_fontsize->findText(QStringLiteral("9")));
    const QString text = f_textedit->toPlainText();
    f_textedit->setPlainText(text);
}

void MRichTextEdit::textBgColor()
{
    const QColor colour = AskUser::current()->color(this, f_textedit->textBackgroundColor());
    QTextCursor cursor = f_textedit->textCursor();
    if (!cursor.hasSelection()) {
        cursor.select(QTextCursor::WordUnderCursor);
    }
    QTextCharFormat format = cursor.charFormat();
    if (colour.isValid()) {
        format.setBackground(colour);
    } else {
        format.clearBackground();
    }
    cursor.setCharFormat(format);
    f_textedit->setCurrentCharFormat(format);
    updateBackgroundSwatch(colour);
}

void MRichTextEdit::textFgColor()
{
    const QColor colour = AskUser::current()->color(this, f_textedit->textColor());
    QTextCursor cursor = f_textedit->textCursor();
    if (!cursor.hasSelection()) {
        cursor.select(QTextCursor::WordUnderCursor);
    }
    QTextCharFormat format = cursor.charFormat();
    if (colour.isValid()) {
        format.setForeground(colour);
    } else {
        format.clearForeground();
    }
    cursor.setCharFormat(format);
    f_textedit->setCurrentCharFormat(format);
    updateTextColorSwatch(colour);
}

void MRichTextEdit::textAlign(QToolButton *button, Qt::Alignment alignment)
{
    if (!button->isChecked()) {
        return;
    }
    for (auto *other : {f_align_left, f_align_center, f_align_right, f_align_justify}) {
        if (other != button) {
            other->setChecked(false);
        }
    }
    QTextBlockFormat format;
    format.setAlignment(alignment);
    applyBlockAlignment(format);
}

void MRichTextEdit::textAlignLeft()
{
    textAlign(f_align_left, Qt::AlignLeft);
}

void MRichTextEdit::textAlignCenter()
{
    textAlign(f_align_center, Qt::AlignHCenter);
}

void MRichTextEdit::textAlignRight()
{
    textAlign(f_align_right, Qt::AlignRight);
}

void MRichTextEdit::textAlignJustify()
{
    textAlign(f_align_justify, Qt::AlignJustify);
}

void MRichTextEdit::applyBlockAlignment(const QTextBlockFormat &format)
{
    QTextCursor cursor = f_textedit->textCursor();
    if (!cursor.hasSelection()) {
        cursor.select(QTextCursor::WordUnderCursor);
    }
    cursor.mergeBlockFormat(format);
    f_textedit->setFocus(Qt::TabFocusReason);
}

void MRichTextEdit::listBullet(bool checked)
{
    if (checked) {
        f_list_ordered->setChecked(false);
    }
    setListStyle(checked, QTextListFormat::ListDisc);
}

void MRichTextEdit::listOrdered(bool checked)
{
    if (checked) {
        f_list_bullet->setChecked(false);
    }
    setListStyle(checked, QTextListFormat::ListDecimal);
}

void MRichTextEdit::setListStyle(bool checked, int style)
{
    QTextCursor cursor = f_textedit->textCursor();
    cursor.beginEditBlock();
    if (checked) {
        QTextListFormat format = cursor.currentList() ? cursor.currentList()->format() : QTextListFormat();
        format.setStyle(QTextListFormat::Style(style));
        cursor.createList(format);
    } else {
        QTextBlockFormat format;
        format.setIndent(cursor.blockFormat().indent());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

void MRichTextEdit::increaseIndentation()
{
    changeIndentation(+1);
}

void MRichTextEdit::decreaseIndentation()
{
    changeIndentation(-1);
}

void MRichTextEdit::changeIndentation(int delta)
{
    QTextCursor cursor = f_textedit->textCursor();
    cursor.beginEditBlock();
    QTextBlockFormat format = cursor.blockFormat();
    if (format.indent() + delta >= 0) {
        format.setIndent(format.indent() + delta);
    }
    cursor.setBlockFormat(format);
    cursor.endEditBlock();
}

void MRichTextEdit::insertImage()
{
    QSettings settings;
    const QString dir = settings.value(QStringLiteral("general/filedialog-path")).toString();
    const QString file = AskUser::current()->openFile(this, tr("Select an image"), dir,
                                                      tr("Images (*.png *.xpm *.jpg *.gif *.bmp);; All (*)"));
    if (file.isEmpty()) {
        return;
    }
    f_textedit->embedImage(QImage(file), QFileInfo(file).suffix().toUpper());
}

void MRichTextEdit::textSource()
{
    auto *dialog = new QDialog(this);
    auto *source = new QPlainTextEdit(dialog);
    auto *layout = new QGridLayout(dialog);
    layout->addWidget(source, 0, 0, 1, 1);
    dialog->setWindowTitle(tr("Document source"));
    dialog->setMinimumWidth(400);
    dialog->setMinimumHeight(600);
    source->setPlainText(f_textedit->toHtml());
    dialog->exec();
    f_textedit->setHtml(source->toPlainText());
    delete dialog;
}

void MRichTextEdit::slotCurrentCharFormatChanged(const QTextCharFormat &format)
{
    updateFontControls(format.font());
    updateBackgroundSwatch(format.background().isOpaque() ? format.background().color() : QColor());
    updateTextColorSwatch(format.foreground().isOpaque() ? format.foreground().color() : QColor());
    f_link->setChecked(format.isAnchor());
}

void MRichTextEdit::updateListButtons(const QTextList *list)
{
    const auto style = list ? list->format().style() : QTextListFormat::ListStyleUndefined;
    f_list_bullet->setChecked(list && style == QTextListFormat::ListDisc);
    f_list_ordered->setChecked(list && style == QTextListFormat::ListDecimal);
}

void MRichTextEdit::updateFontControls(const QFont &font)
{
    f_fontsize->setCurrentIndex(f_fontsize->findText(QString::number(font.pointSize()), Qt::MatchExactly));
    f_bold->setChecked(font.weight() > 500);
    f_italic->setChecked(font.italic());
    f_underline->setChecked(font.underline());
    f_strikeout->setChecked(font.strikeOut());
    const int size = font.pointSize();
    if (size == fontSizeH1) {
        f_paragraph->setCurrentIndex(1);
    } else if (size == fontSizeH2) {
        f_paragraph->setCurrentIndex(2);
    } else if (size == fontSizeH3) {
        f_paragraph->setCurrentIndex(3);
    } else if (size == fontSizeH4) {
        f_paragraph->setCurrentIndex(4);
    } else if (font.fixedPitch() && font.family() == QLatin1String("DejaVu Sans Mono")) {
        f_paragraph->setCurrentIndex(5);
    } else {
        f_paragraph->setCurrentIndex(0);
    }
    updateListButtons(f_textedit->textCursor().currentList());
}

void MRichTextEdit::updateBackgroundSwatch(const QColor &colour)
{
    f_bgcolor->setIcon(richTextSwatch(colour.isValid() ? colour : QApplication::palette().window().color()));
}

void MRichTextEdit::updateTextColorSwatch(const QColor &colour)
{
    f_fgcolor->setIcon(richTextSwatch(colour.isValid() ? colour : QApplication::palette().windowText().color()));
}

void MRichTextEdit::slotCursorPositionChanged()
{
    QTextList *current = f_textedit->textCursor().currentList();
    if (lastList) {
        if (current == lastList) {
            return;
        }
        if (!current) {
            lastList = nullptr;
            updateListButtons(nullptr);
        } else if (current->format().style() == lastList->format().style()) {
            return;
        } else {
            lastList = current;
            updateListButtons(current);
        }
    } else {
        lastList = current;
        updateListButtons(current);
    }

    Qt::Alignment alignment = f_textedit->textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (alignment == 0 || alignment == Qt::AlignLeading) {
        alignment = Qt::AlignLeft;
    }
    QToolButton *button = nullptr;
    if (alignment == Qt::AlignLeft) {
        button = f_align_left;
    } else if (alignment == Qt::AlignHCenter) {
        button = f_align_center;
    } else if (alignment == Qt::AlignRight || alignment == Qt::AlignTrailing) {
        button = f_align_right;
    } else if (alignment == Qt::AlignJustify) {
        button = f_align_justify;
    }
    if (!button || button->isChecked()) {
        return;
    }
    for (auto *other : {f_align_left, f_align_center, f_align_right, f_align_justify}) {
        other->setChecked(other == button);
    }
}

void MRichTextEdit::slotClipboardDataChanged()
{
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData()) {
        f_paste->setEnabled(data->hasText() || data->hasUrls());
    }
}
