/*
 * Declares a composite editor widget: pointers to its format controls and its text area, the slots
 * that act on formatting, and private helpers that take a format, font, list or colour. Text
 * enters through setText or the document and leaves through toHtml or the document. The plain-text
 * and HTML setters are protected, so unrelated classes cannot call them.
 */
#pragma once

#include "mtextedit.h"

#include <QtCore/QPointer>
#include <QtGui/QTextCharFormat>
#include <QtWidgets/QWidget>

// Pointers and references are enough for these types here; code that calls into one of them has to
// include its Qt header itself.
class QComboBox;
class QFrame;
class QHBoxLayout;
class QMenu;
class QTextBlockFormat;
class QTextDocument;
class QTextList;
class QToolButton;
class QVBoxLayout;

// The rich-text editor of the description documents: two rows of format
// controls above a text area whose images travel inside its HTML. Callers
// fill it through its document or setText and read it back through the
// document or toHtml.
class MRichTextEdit : public QWidget
{
    Q_OBJECT

public:
    explicit MRichTextEdit(QWidget *parent = nullptr);

    // The document's HTML without whole-point font sizes, so the text takes
    // the size of wherever it is shown later.
    QString toHtml() const;
    QTextDocument *document();

    // The control pointers are public and have no default value, so the constructor has to set
    // each one before anything reads it.
    QVBoxLayout *verticalLayout;
    QWidget *f_toolbar;
    QHBoxLayout *horizontalLayout;
    QComboBox *f_paragraph;
    QToolButton *f_undo;
    QToolButton *f_redo;
    QToolButton *f_cut;
    QToolButton *f_copy;
    QToolButton *f_paste;
    QToolButton *f_link;
    QComboBox *f_fontsize;
    QToolButton *f_image;
    QToolButton *f_menu;
    QWidget *widget;
    QHBoxLayout *horizontalLayout_2;
    QToolButton *f_bold;
    QToolButton *f_italic;
    QToolButton *f_underline;
    QToolButton *f_strikeout;
    QToolButton *f_list_bullet;
    QToolButton *f_list_ordered;
    QToolButton *f_indent_dec;
    QToolButton *f_indent_inc;
    QToolButton *f_bgcolor;
    QToolButton *f_fgcolor;
    QToolButton *f_align_left;
    QToolButton *f_align_center;
    QToolButton *f_align_right;
    QToolButton *f_align_justify;
    MTextEdit *f_textedit;

public slots:
    void setText(const QString &text);

protected slots:
    void setPlainText(const QString &text);
    void setHtml(const QString &text);
    void textRemoveFormat();
    void textRemoveAllFormat();
    void textBold();
    void textUnderline();
    void textStrikeout();
    void textItalic();
    void textSize(const QString &p);
    void textLink(bool checked);
    void textStyle(int index);
    void textBgColor();
    void textFgColor();
    void textAlignLeft();
    void textAlignCenter();
    void textAlignRight();
    void textAlignJustify();
    void listBullet(bool checked);
    void listOrdered(bool checked);
    // Takes the same argument as QTextEdit::currentCharFormatChanged, so it can be connected to
    // that signal directly.
    void slotCurrentCharFormatChanged(const QTextCharFormat &format);
    void slotCursorPositionChanged();
    void slotClipboardDataChanged();
    void increaseIndentation();
    void decreaseIndentation();
    void insertImage();
    void textSource();

protected:
    // Runs when this outer widget itself receives keyboard focus, not when one of its child
    // controls does.
    void focusInEvent(QFocusEvent *event) override;

private:
    QToolButton *addToolButton(QHBoxLayout *row, const char *name, const QString &icon, bool checkable);
    QFrame *addSeparator(QHBoxLayout *row, const char *name);
    void retranslateUi();
    void updateFontControls(const QFont &font);
    void updateListButtons(const QTextList *list);
    void updateBackgroundSwatch(const QColor &colour);
    void updateTextColorSwatch(const QColor &colour);
    void applyCharFormat(const QTextCharFormat &format);
    void applyBlockAlignment(const QTextBlockFormat &format);
    void textAlign(QToolButton *button, Qt::Alignment alignment);
    void setListStyle(bool checked, int style);
    // The sign of delta carries the direction, so one helper can serve both a deeper and a
    // shallower indent.
    void changeIndentation(int delta);

    QStringList paragraphItems;
    // The four sizes have no initialiser either, so they hold nothing usable until they are
    // assigned.
    int fontSizeH1;
    int fontSizeH2;
    int fontSizeH3;
    int fontSizeH4;
    // A text document deletes its lists by itself, for instance when the last item goes. QPointer
    // then reads null instead of dangling, so test it before each use.
    QPointer<QTextList> lastList;
    QMenu *mFormatMenu;
};
