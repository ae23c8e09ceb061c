/*
 * Loads text into a rich-text editor, drives it by cursor moves, direct calls and slots invoked by
 * name, and reads the result back from the document, the exported HTML and the state of the
 * controls. RichTextAsk registers itself as the current AskUser while it lives and gives the
 * answers a test has set, so no real dialog blocks the run. For pictures, onlyImage() finds the
 * embedded image, whose name holds the encoded data, and the test decodes that again. The last
 * test saves the editor's look in both colour modes.
 */
#include "askuser.h"
#include "mrichtextedit.h"
#include "mtextedit.h"
#include "themecolors.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocumentFragment>
#include <QtGui/QTextList>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QToolButton>

// The rich-text editor and its image-embedding text area, driven through
// their buttons and slots on an offscreen window; the user is answered by
// a scripted seam.
class TestRichTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void toHtmlDropsWholePointSizes();
    void setTextChoosesHtmlOnlyForLeadingTag();
    void removeCharacterFormatting();
    void controlsFollowTheCursor();
    void stepsUndoInOne_data();
    void stepsUndoInOne();
    void embedScalesAndWraps_data();
    void embedScalesAndWraps();
    void imageWithoutPixelsInsertsNothing();
    void pastedImageIsJpg();
    void screenshots();
};

namespace {

// Answers the number and colour questions the way the test sets them.
class RichTextAsk : public AskUser
{
public:
    // Registration follows the object's lifetime. The tests declare it before the editor, so it is
    // still registered while the editor is being destroyed.
    RichTextAsk() { setCurrent(this); }
    ~RichTextAsk() override { setCurrent(nullptr); }
    // Questions are answered with Cancel, and the text, file and folder requests below return
    // empty strings, as if the user had dismissed them.
    Button question(QWidget *, Icon, const QString &, const QString &, Buttons, Button, Qt::TextFormat) override
    {
        return Cancel;
    }
    void about(QWidget *, const QString &, const QString &) override { }
    QString inputText(QWidget *, const QString &, const QString &, bool *ok) override
    {
        *ok = false;
        return {};
    }
    QString openFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString folder(QWidget *, const QString &) override { return {}; }
    // Keeps the title, label and range for the test to compare, then answers from width: a
    // positive one is accepted, zero or less counts as cancelled, with ok false and the proposed
    // value returned. The range is recorded but not applied to the answer.
    int inputInt(QWidget *, const QString &title, const QString &label, int value, int min, int max, int,
                 bool *ok) override
    {
        lastTitle = title;
        lastLabel = label;
        lastRange = {min, max};
        *ok = width > 0;
        return width > 0 ? width : value;
    }
    QColor color(QWidget *, const QColor &, const QString &, bool) override { return colour; }

    int width = 400;
    QColor colour;
    QString lastTitle;
    QString lastLabel;
    QPair<int, int> lastRange;
};

// Walks the blocks and their fragments in document order and returns the first image format.
// Without an image it returns a default format, whose empty name is what callers test for.
QTextImageFormat onlyImage(QTextDocument *document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                return format.toImageFormat();
            }
        }
    }
    return {};
}

void selectAll(MRichTextEdit &editor)
{
    // textCursor() hands out a copy, so the selection takes effect in the editor once the cursor
    // is set back.
    QTextCursor cursor = editor.f_textedit->textCursor();
    cursor.select(QTextCursor::Document);
    editor.f_textedit->setTextCursor(cursor);
}

} // namespace

void TestRichTextEdit::toHtmlDropsWholePointSizes()
{
    MRichTextEdit editor;
    // One whole and one fractional size: the export drops 18pt and keeps 11.5pt.
    editor.setText(QStringLiteral("<p><span style=\"font-size:18pt; font-weight:700;\">Big</span> "
                                  "<span style=\"font-size:11.5pt;\">half</span></p>"));
    const QString html = editor.toHtml();
    QVERIFY(!html.contains(QStringLiteral("font-size:18pt")));
    // The weight that followed the removed size must survive intact, whether or not a space stands
    // after the semicolon before it.
    QVERIFY(html.contains(QStringLiteral(";font-weight:700;")) || html.contains(QStringLiteral("; font-weight:700;")));
    QVERIFY(html.contains(QStringLiteral("font-size:11.5pt")));
    // The document's own export keeps them.
    QVERIFY(editor.document()->toHtml().contains(QStringLiteral("font-size:18pt")));
}

void TestRichTextEdit::setTextChoosesHtmlOnlyForLeadingTag()
{
    MRichTextEdit editor;
    // Text that begins with a tag is read as HTML, so the tag turns into bold. One leading space,
    // as below, is enough to have the same text shown literally, and an empty string clears the
    // document.
    editor.setText(QStringLiteral("<b>x</b>"));
    QCOMPARE(editor.document()->toPlainText(), QStringLiteral("x"));
    QVERIFY(editor.document()->begin().begin().fragment().charFormat().fontWeight() >= QFont::Bold);
    editor.setText(QStringLiteral(" <b>x</b>"));
    QCOMPARE(editor.document()->toPlainText(), QStringLiteral(" <b>x</b>"));
    editor.setText(QString());
    QVERIFY(editor.document()->isEmpty());
}

void TestRichTextEdit::removeCharacterFormatting()
{
    MRichTextEdit editor;
    editor.setText(QStringLiteral("<p><span style=\"font-size:20pt; font-weight:700; color:#ff0000; "
                                  "background-color:#00ff00;\">word</span></p>"));
    // The formatting is removed from the selection, so the text has to be selected first.
    selectAll(editor);
    // invokeMethod() finds the slot by name whatever its access, and returns false if there is
    // none, so a renamed slot fails here.
    QVERIFY(QMetaObject::invokeMethod(&editor, "textRemoveFormat"));
    const QTextCharFormat format = editor.document()->begin().begin().fragment().charFormat();
    // Size, weight and background go back to plain 9 point text, while the red text colour is
    // kept.
    QCOMPARE(format.fontPointSize(), 9.0);
    QCOMPARE(format.fontWeight(), int(QFont::Normal));
    QVERIFY(!format.hasProperty(QTextFormat::BackgroundBrush));
    QCOMPARE(format.foreground().color(), QColor(0xff, 0, 0));
    // The controls must show the new format at once, without a cursor move in between.
    QCOMPARE(editor.f_fontsize->currentText(), QStringLiteral("9"));
    QVERIFY(!editor.f_bold->isChecked());
}

void TestRichTextEdit::controlsFollowTheCursor()
{
    MRichTextEdit editor;
    editor.setText(QStringLiteral("<p><span style=\"font-size:12pt;\">twelve</span></p>"));
    // Going to the end and one step back puts the cursor between the last two letters, inside the
    // styled span, and the move makes the controls read the format there.
    editor.f_textedit->moveCursor(QTextCursor::End);
    editor.f_textedit->moveCursor(QTextCursor::Left);
    // A size of 12 points is shown as a heading level as well as a number.
    QCOMPARE(editor.f_paragraph->currentText(), QStringLiteral("Heading 4"));
    QCOMPARE(editor.f_fontsize->currentText(), QStringLiteral("12"));

    editor.setText(QStringLiteral("<p><span style=\"font-size:13pt;\">odd</span></p>"));
    editor.f_textedit->moveCursor(QTextCursor::End);
    editor.f_textedit->moveCursor(QTextCursor::Left);
    // 13 is not among the sizes offered, so the box shows nothing rather than the 12 left from the
    // text before.
    QCOMPARE(editor.f_fontsize->currentText(), QString());
    QVERIFY(editor.f_paste->isEnabled());
}

void TestRichTextEdit::stepsUndoInOne_data()
{
    QTest::addColumn<QString>("slot");
    // The string also chooses the kind of call: empty means no argument, "true" a bool, and
    // anything else is converted to an int, such as the style index 5.
    QTest::addColumn<QString>("argument");
    QTest::newRow("style") << "textStyle"
                           << "1";
    QTest::newRow("monospace") << "textStyle"
                               << "5";
    QTest::newRow("bullet list") << "listBullet"
                                 << "true";
    QTest::newRow("ordered list") << "listOrdered"
                                  << "true";
    QTest::newRow("indent") << "increaseIndentation"
                            << "";
}

void TestRichTextEdit::stepsUndoInOne()
{
    QFETCH(QString, slot);
    QFETCH(QString, argument);
    MRichTextEdit editor;
    editor.setText(QStringLiteral("<p>one two</p><p>three</p>"));
    // Taken before the step, as the state that a single undo has to bring back.
    const QString before = editor.document()->toHtml();
    selectAll(editor);
    const QByteArray name = slot.toLatin1();
    // invokeMethod() matches argument types as well as the name, so each kind of slot needs its
    // own call; a mismatch returns false.
    if (argument.isEmpty()) {
        QVERIFY(QMetaObject::invokeMethod(&editor, name.constData()));
    } else if (argument == QLatin1String("true")) {
        QVERIFY(QMetaObject::invokeMethod(&editor, name.constData(), Q_ARG(bool, true)));
    } else {
        QVERIFY(QMetaObject::invokeMethod(&editor, name.constData(), Q_ARG(int, argument.toInt())));
    }
    // Without this, a step that did nothing would pass the undo check below.
    QVERIFY(editor.document()->toHtml() != before);
    // The selection spans two paragraphs, so this holds if the step groups its edits into one undo
    // block; otherwise part of the change would remain.
    editor.f_textedit->undo();
    QCOMPARE(editor.document()->toHtml(), before);
}

void TestRichTextEdit::embedScalesAndWraps_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("width");
    QTest::addColumn<QSize>("embedded");
    // The height follows the proportions: 500 * 400 / 1000 = 200. In the next row 2 * 5 / 3 = 3.33
    // becomes 3, and the picture is enlarged, not just reduced.
    QTest::newRow("1000x500 at 400") << QSize(1000, 500) << 400 << QSize(400, 200);
    QTest::newRow("3x2 at 5") << QSize(3, 2) << 5 << QSize(5, 3);
}

void TestRichTextEdit::embedScalesAndWraps()
{
    QFETCH(QSize, source);
    QFETCH(int, width);
    QFETCH(QSize, embedded);
    RichTextAsk ask;
    ask.width = width;
    MRichTextEdit editor;
    QImage image(source, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    editor.f_textedit->embedImage(image, QStringLiteral("PNG"));
    QCOMPARE(ask.lastTitle, QStringLiteral("Insert Image"));
    QCOMPARE(ask.lastLabel, QStringLiteral("Enter image width to use (source width: %1)").arg(source.width()));
    // The width 5 in the second data row is the lower end of this range.
    QCOMPARE(ask.lastRange, qMakePair(5, 1920));

    const QTextImageFormat format = onlyImage(editor.document());
    QVERIFY(!format.name().isEmpty());
    // This is the displayed size; the decoded picture is compared with the same size below, so the
    // pixels themselves were scaled and not merely shown smaller.
    QCOMPARE(QSize(int(format.width()), int(format.height())), embedded);
    // The encoded data contain line breaks, which a dot does not match by default, hence the
    // option.
    static const QRegularExpression name(QStringLiteral("^data:image/\\d+\\.PNG;base64,(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const auto match = name.match(format.name());
    QVERIFY2(match.hasMatch(), qPrintable(format.name().left(60)));
    const QStringList lines = match.captured(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first line holds one character and the following ones 80, so breaks come after
    // characters 1, 81, 161 and so on.
    QCOMPARE(lines.first().size(), 1);
    // The last line is left out, as it holds whatever remains.
    for (int i = 1; i + 1 < lines.size(); ++i) {
        QCOMPARE(lines.at(i).size(), 80);
    }
    QVERIFY(lines.size() >= 2);
    QImage decoded;
    // Joining the lines removes the breaks and gives back the plain base64 text.
    QVERIFY(decoded.loadFromData(QByteArray::fromBase64(lines.join(QString()).toLatin1()), "PNG"));
    QCOMPARE(decoded.size(), embedded);
    // The HTML carries the picture inside itself.
    QVERIFY(editor.toHtml().contains(QStringLiteral("data:image/")));
}

void TestRichTextEdit::imageWithoutPixelsInsertsNothing()
{
    RichTextAsk ask;
    MRichTextEdit editor;
    // A null image leaves the document untouched, although the scripted answer would accept a
    // width.
    editor.f_textedit->embedImage(QImage(), QStringLiteral("PNG"));
    QVERIFY(onlyImage(editor.document()).name().isEmpty());
    QVERIFY(editor.document()->isEmpty());
    // A cancelled width inserts nothing either.
    ask.width = 0;
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    editor.f_textedit->embedImage(image, QStringLiteral("PNG"));
    QVERIFY(onlyImage(editor.document()).name().isEmpty());
}

void TestRichTextEdit::pastedImageIsJpg()
{
    RichTextAsk ask;
    MRichTextEdit editor;
    QImage image(40, 20, QImage::Format_ARGB32);
    // The source has an alpha channel and comes with PNG bytes, yet a paste is stored as JPG.
    image.fill(Qt::transparent);
    // As a desktop clipboard offers a picture: the image and its PNG bytes.
    QByteArray png;
    QBuffer buffer(&png);
    // QBuffer writes into the byte array it was given, and has to be open before save() can use
    // it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto *data = new QMimeData;
    data->setImageData(image);
    data->setData(QStringLiteral("image/png"), png);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    editor.f_textedit->paste();
    QVERIFY(
        onlyImage(editor.document()).name().contains(QRegularExpression(QStringLiteral("^data:image/\\d+\\.JPG;"))));

    // Text without image data is inserted as text.
    QGuiApplication::clipboard()->setText(QStringLiteral("plain"));
    editor.f_textedit->paste();
    // The picture pasted before is still in the document, so just the end of the text is compared.
    QVERIFY(editor.document()->toPlainText().endsWith(QStringLiteral("plain")));
}

void TestRichTextEdit::screenshots()
{
    const QString folder = QStringLiteral(FW_ARTIFACT_DIR);
    QVERIFY(QDir().mkpath(folder));
    // The mode is set before the editor is made, so the editor is built with the right colours. It
    // is shared by the whole program, and the order leaves it light afterwards.
    for (const bool dark : {true, false}) {
        ThemeColors::setDarkMode(dark);
        MRichTextEdit editor;
        editor.resize(560, 260);
        editor.setText(QStringLiteral("<h2>Motor notes</h2><p>A <b>bold</b>, <i>italic</i> and "
                                      "<span style=\"background-color:#ffef0b;\">marked</span> text.</p>"
                                      "<ul><li>first</li><li>second</li></ul>"));
        editor.show();
        // save() returns false when the file cannot be written, which fails the test.
        QVERIFY(editor.grab().toImage().save(
            folder + (dark ? QStringLiteral("/richtextedit_dark.png") : QStringLiteral("/richtextedit_light.png"))));
    }
}

QTEST_MAIN(TestRichTextEdit)
#include "tst_richtextedit.moc"
