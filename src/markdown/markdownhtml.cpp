/*
 * Turns a Markdown string into an HTML fragment while md4c parses it. toHtml hands md4c five
 * callbacks, which are called in document order and append their pieces to one UTF-8 buffer in a
 * Renderer. Enter and leave callbacks write the two halves of each element, so a change to one
 * needs the matching change in the other. The state kept between callbacks concerns images, whose
 * label has to become attribute text instead of markup. If md4c cannot be loaded, the escaped
 * input comes back in a pre element.
 */
#include "markdownhtml.h"

#include <QtCore/QDebug>
#include <QtCore/QLibrary>

#include <md4c.h>

#include <cstring>
#include <limits>
#include <utility>

namespace {

// The UTF-8 bytes of U+FFFD, for the byte buffer; the functions that build a QString use
// QChar(0xFFFD) for the same purpose.
const char kReplacementChar[] = "\xEF\xBF\xBD";

using MdParse = int (*)(const MD_CHAR *, MD_SIZE, const MD_PARSER *, void *);

// md4c is loaded on the first text shown: most jobs show none.
MdParse mdParse()
{
    // The static is initialised once, so a failed load is remembered too: the warning appears a
    // single time and later calls get the null pointer at once. QLibrary does not unload in its
    // destructor, which keeps the resolved address valid after the local object is gone.
    static const MdParse parse = [] {
        QLibrary library(QStringLiteral(FW_MD4C_NAME), FW_MD4C_MAJOR);
        const auto resolved = reinterpret_cast<MdParse>(library.resolve("md_parse"));
        if (!resolved) {
            qWarning() << "Markdown is shown as plain text:" << library.errorString();
        }
        return resolved;
    }();
    return parse;
}

// Tells whether a byte must be percent-encoded in a URL. '%' is in the list of characters that
// stay, so a source that already contains %20 is not encoded twice. '&' is not in it, because
// appendUrlEscaped deals with it first. Bytes from 0x80 up match nothing and are encoded.
bool urlNeedsEscape(unsigned char ch)
{
    if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
        return false;
    }
    // Zero is tested first because strchr would find it, as the terminator of the list, and report
    // it as a character that may stay.
    return ch == 0 || std::strchr("~-_.+!*(),%#@?=;:/,+$", ch) == nullptr;
}

// Works byte by byte, which cannot split a UTF-8 character, since the four special characters are
// ASCII and the bytes of longer sequences are all 0x80 or above. Single quotes are not escaped, so
// an attribute filled from here has to be written in double quotes.
void appendHtmlEscaped(QByteArray &out, const char *text, qsizetype size)
{
    for (qsizetype i = 0; i < size; i++) {
        switch (text[i]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += text[i];
            break;
        }
    }
}

void appendHtmlEscaped(QByteArray &out, const QByteArray &text)
{
    appendHtmlEscaped(out, text.constData(), text.size());
}

// Writes a URL for use inside a double-quoted attribute, so it needs both percent-encoding and
// HTML escaping: '&' becomes an entity, a space (0x20) becomes %20, and a two-byte character such
// as C3 A4 becomes %C3%A4.
void appendUrlEscaped(QByteArray &out, const char *text, qsizetype size)
{
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < size; i++) {
        // A plain char may be negative; the shift and the table index below need 0 to 255.
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch == '&') {
            out += "&amp;";
        } else if (urlNeedsEscape(ch)) {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 0xF];
        } else {
            out += char(ch);
        }
    }
}

using AppendFn = void (*)(QByteArray &, const char *, qsizetype);

// Entities stay as written: md4c only reports well-formed ones, which every
// HTML reader resolves itself.
void appendAttribute(QByteArray &out, const MD_ATTRIBUTE &attr, AppendFn append)
{
    // md4c cuts an attribute into pieces of one type, and the offset after the last piece equals
    // the size, which ends the loop and makes i + 1 valid. For a&amp;b the offsets are 0, 1, 6, 7:
    // text, entity, text. The first offset is read before the size is compared, so callers must
    // keep out an attribute that md4c left zeroed.
    for (int i = 0; attr.substr_offsets[i] < attr.size; i++) {
        const MD_OFFSET begin = attr.substr_offsets[i];
        const MD_OFFSET end = attr.substr_offsets[i + 1];
        const char *text = attr.text + begin;
        switch (attr.substr_types[i]) {
        case MD_TEXT_NULLCHAR:
            out += kReplacementChar;
            break;
        case MD_TEXT_ENTITY:
            // Going through append would escape the ampersand again and turn &copy; into
            // &amp;copy;.
            out.append(text, end - begin);
            break;
        default:
            append(out, text, end - begin);
            break;
        }
    }
}

// Gives the character for one entity, passed with its '&' and ';'. Numeric forms are converted:
// &#x41; leaves the body #x41, whose digits 41 in base 16 give 'A', and &#65; gives the same
// through base 10. Of the names, just the few in the table are known; another name comes back as
// it was written.
QString decodeEntity(const QByteArray &entity)
{
    const QByteArray body = entity.mid(1, entity.size() - 2);
    if (body.startsWith('#')) {
        bool ok = false;
        const bool isHex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        const uint code = isHex ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
        // Zero, surrogates, values above the Unicode range and digits that do not parse have no
        // character of their own and become U+FFFD.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return QString(QChar(0xFFFD));
        }
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    static const std::pair<const char *, const char *> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"},
    };
    for (const auto &n : named) {
        if (body == n.first) {
            return QString::fromUtf8(n.second);
        }
    }
    return QString::fromUtf8(entity);
}

// The attribute as plain text, for a hook that looks at what it names.
QString attributeText(const MD_ATTRIBUTE &attr)
{
    // Walks the pieces as appendAttribute does, but decodes instead of escaping: a&amp;b.png
    // becomes a&b.png. The result is therefore not fit for HTML until it is escaped again.
    QString text;
    for (int i = 0; attr.substr_offsets[i] < attr.size; i++) {
        const MD_OFFSET begin = attr.substr_offsets[i];
        const MD_OFFSET end = attr.substr_offsets[i + 1];
        const QByteArray part(attr.text + begin, end - begin);
        switch (attr.substr_types[i]) {
        case MD_TEXT_NULLCHAR:
            text += QChar(0xFFFD);
            break;
        case MD_TEXT_ENTITY:
            text += decodeEntity(part);
            break;
        default:
            text += QString::fromUtf8(part);
            break;
        }
    }
    return text;
}

// The user data md4c passes to each callback. It refers to the hooks of the MarkdownHtml object
// instead of copying them, so it must not outlive the toHtml call that creates it.
struct Renderer
{
    const MarkdownHtml::CodeBlockStyle &codeBlockStyle;
    const MarkdownHtml::ImageSource &imageSource;
    QByteArray out;
    // How many image labels are open, 0 outside of images. Above 0, the span callbacks write no
    // tags and line breaks turn into spaces.
    int imageNesting = 0;
    // Where the label text starts in out while an image hook is set. It is an offset because
    // appending may move the buffer.
    qsizetype imageStart = 0;
    QString imageSrc;
};

// Opens a block element. The detail pointer has a type of its own for each block type, so a cast
// belongs to its case. The callbacks return 0 throughout; another value would make md4c stop
// parsing.
int enterBlock(MD_BLOCKTYPE type, void *detail, void *userdata)
{
    auto *r = static_cast<Renderer *>(userdata);
    QByteArray &out = r->out;
    switch (type) {
    case MD_BLOCK_QUOTE:
        out += "<blockquote>\n";
        break;
    case MD_BLOCK_UL:
        out += "<ul>\n";
        break;
    case MD_BLOCK_OL: {
        const auto *d = static_cast<const MD_BLOCK_OL_DETAIL *>(detail);
        // HTML counts from 1 by default, so the attribute is written just for other starts, such
        // as a list that begins with 3.
        if (d->start == 1) {
            out += "<ol>\n";
        } else {
            out += "<ol start=\"" + QByteArray::number(d->start) + "\">\n";
        }
        break;
    }
    case MD_BLOCK_LI: {
        const auto *d = static_cast<const MD_BLOCK_LI_DETAIL *>(detail);
        if (d->is_task) {
            out += "<li class=\"task-list-item\"><input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled";
            if (d->task_mark == 'x' || d->task_mark == 'X') {
                out += " checked";
            }
            out += ">";
        } else {
            out += "<li>";
        }
        break;
    }
    case MD_BLOCK_HR:
        out += "<hr>\n";
        break;
    case MD_BLOCK_H:
        out += "<h" + QByteArray::number(static_cast<const MD_BLOCK_H_DETAIL *>(detail)->level) + ">";
        break;
    case MD_BLOCK_CODE: {
        const auto *d = static_cast<const MD_BLOCK_CODE_DETAIL *>(detail);
        // With a style hook, the class is the whole info string of the fence; without one it is
        // its language word with the language- prefix. For a fence marked "cpp numbered" that
        // gives class "cpp numbered" or "language-cpp".
        if (r->codeBlockStyle) {
            out += "<pre style=\"";
            // Escaped so that a double quote in the style cannot end the attribute.
            appendHtmlEscaped(out, r->codeBlockStyle().toUtf8());
            out += "\"";
            // Indented code and bare fences have no info string, and their attribute must not
            // reach appendAttribute.
            if (d->info.size > 0) {
                out += " class=\"";
                appendAttribute(out, d->info, appendHtmlEscaped);
                out += "\"";
            }
            out += "><span style=\"font-family:'DejaVu Sans Mono';\"><code>\n";
        } else {
            out += "<pre><code";
            if (d->lang.text != nullptr) {
                out += " class=\"language-";
                appendAttribute(out, d->lang, appendHtmlEscaped);
                out += "\"";
            }
            out += ">";
        }
        break;
    }
    case MD_BLOCK_P:
        out += "<p>";
        break;
    case MD_BLOCK_TABLE:
        out += "<table>\n";
        break;
    case MD_BLOCK_THEAD:
        out += "<thead>\n";
        break;
    case MD_BLOCK_TBODY:
        out += "<tbody>\n";
        break;
    case MD_BLOCK_TR:
        out += "<tr>\n";
        break;
    case MD_BLOCK_TH:
    // Header and data cells share one detail type, so the alignment is read the same way for both.
    case MD_BLOCK_TD: {
        out += type == MD_BLOCK_TH ? "<th" : "<td";
        switch (static_cast<const MD_BLOCK_TD_DETAIL *>(detail)->align) {
        case MD_ALIGN_LEFT:
            out += " align=\"left\"";
            break;
        case MD_ALIGN_CENTER:
            out += " align=\"center\"";
            break;
        case MD_ALIGN_RIGHT:
            out += " align=\"right\"";
            break;
        default:
            break;
        }
        out += ">";
        break;
    }
    // The document writes nothing, which makes the result a fragment without html or body. The
    // content of an HTML block arrives through text().
    case MD_BLOCK_DOC:
    case MD_BLOCK_HTML:
        break;
    }
    return 0;
}

// Closes what enterBlock opened, choosing by the same conditions: the heading level comes from the
// detail again, and the code block tests the same hook, since the styled form has an extra span to
// close.
int leaveBlock(MD_BLOCKTYPE type, void *detail, void *userdata)
{
    auto *r = static_cast<Renderer *>(userdata);
    QByteArray &out = r->out;
    switch (type) {
    case MD_BLOCK_QUOTE:
        out += "</blockquote>\n";
        break;
    case MD_BLOCK_UL:
        out += "</ul>\n";
        break;
    case MD_BLOCK_OL:
        out += "</ol>\n";
        break;
    case MD_BLOCK_LI:
        out += "</li>\n";
        break;
    case MD_BLOCK_H:
        out += "</h" + QByteArray::number(static_cast<const MD_BLOCK_H_DETAIL *>(detail)->level) + ">\n";
        break;
    case MD_BLOCK_CODE:
        out += r->codeBlockStyle ? "</code></span></pre>\n" : "</code></pre>\n";
        break;
    case MD_BLOCK_P:
        out += "</p>\n";
        break;
    case MD_BLOCK_TABLE:
        out += "</table>\n";
        break;
    case MD_BLOCK_THEAD:
        out += "</thead>\n";
        break;
    case MD_BLOCK_TBODY:
        out += "</tbody>\n";
        break;
    case MD_BLOCK_TR:
        out += "</tr>\n";
        break;
    case MD_BLOCK_TH:
        out += "</th>\n";
        break;
    case MD_BLOCK_TD:
        out += "</td>\n";
        break;
    case MD_BLOCK_DOC:
    case MD_BLOCK_HR:
    case MD_BLOCK_HTML:
        break;
    }
    return 0;
}

// Opens an inline element. For an image it begins the label, which lasts until leaveSpan sees the
// matching end.
int enterSpan(MD_SPANTYPE type, void *detail, void *userdata)
{
    auto *r = static_cast<Renderer *>(userdata);
    QByteArray &out = r->out;

    // Inside an image label only plain text can go into the alt attribute.
    if (r->imageNesting > 0) {
        // Images inside a label are counted so that their end is not taken for the end of the
        // outer one. ![a ![b](x) c](y) becomes a single image with source y and alt text "a b c".
        if (type == MD_SPAN_IMG) {
            r->imageNesting++;
        }
        return 0;
    }

    switch (type) {
    case MD_SPAN_EM:
        out += "<em>";
        break;
    case MD_SPAN_STRONG:
        out += "<strong>";
        break;
    case MD_SPAN_U:
        out += "<u>";
        break;
    case MD_SPAN_CODE:
        out += "<code>";
        break;
    case MD_SPAN_DEL:
        out += "<del>";
        break;
    case MD_SPAN_A: {
        const auto *d = static_cast<const MD_SPAN_A_DETAIL *>(detail);
        out += "<a href=\"";
        appendAttribute(out, d->href, appendUrlEscaped);
        out += "\"";
        if (d->title.text != nullptr) {
            out += " title=\"";
            appendAttribute(out, d->title, appendHtmlEscaped);
            out += "\"";
        }
        out += ">";
        break;
    }
    case MD_SPAN_IMG: {
        const auto *d = static_cast<const MD_SPAN_IMG_DETAIL *>(detail);
        r->imageNesting = 1;
        // With a hook no tag is written yet: the label text collects in out from imageStart, and
        // leaveSpan replaces it with the finished element. Without a hook, the tag is left open
        // inside its alt value and text() fills that in directly.
        if (r->imageSource) {
            r->imageSrc = attributeText(d->src);
            r->imageStart = out.size();
        } else {
            out += "<img src=\"";
            appendAttribute(out, d->src, appendUrlEscaped);
            out += "\" alt=\"";
        }
        break;
    }
    // The flags set in toHtml do not switch these extensions on; if they were, their content would
    // appear without tags.
    case MD_SPAN_LATEXMATH:
    case MD_SPAN_LATEXMATH_DISPLAY:
    case MD_SPAN_WIKILINK:
        break;
    }
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void *detail, void *userdata)
{
    auto *r = static_cast<Renderer *>(userdata);
    QByteArray &out = r->out;

    if (r->imageNesting > 0) {
        // The count goes down just for an image's end, because the first test skips the decrement
        // for other spans. With two open images, the inner end takes it from 2 to 1 and returns;
        // the outer end reaches 0 and goes on to finish the element.
        if (type != MD_SPAN_IMG || --r->imageNesting > 0) {
            return 0;
        }
        const auto *d = static_cast<const MD_SPAN_IMG_DETAIL *>(detail);
        if (r->imageSource) {
            // Copied before the cut and put back as it is, since text() has already escaped it.
            const QByteArray alt = out.mid(r->imageStart);
            out.truncate(r->imageStart);
            out += "<img src=\"";
            // The mapped source is escaped for HTML but not percent-encoded, so the hook has to
            // return a URL in the form the img element should carry.
            appendHtmlEscaped(out, r->imageSource(r->imageSrc).toUtf8());
            out += "\" alt=\"" + alt + "\"/>";
        } else {
            if (d->title.text != nullptr) {
                // The first quote ends the alt value that enterSpan left open. Without a title,
                // the closing string below ends it instead.
                out += "\" title=\"";
                appendAttribute(out, d->title, appendHtmlEscaped);
            }
            out += "\">";
        }
        return 0;
    }

    switch (type) {
    case MD_SPAN_EM:
        out += "</em>";
        break;
    case MD_SPAN_STRONG:
        out += "</strong>";
        break;
    case MD_SPAN_U:
        out += "</u>";
        break;
    case MD_SPAN_CODE:
        out += "</code>";
        break;
    case MD_SPAN_DEL:
        out += "</del>";
        break;
    case MD_SPAN_A:
        out += "</a>";
        break;
    case MD_SPAN_IMG:
    case MD_SPAN_LATEXMATH:
    case MD_SPAN_LATEXMATH_DISPLAY:
    case MD_SPAN_WIKILINK:
        break;
    }
    return 0;
}

// Receives the characters between the tags, including those of code blocks and image labels. The
// size is given because the text is not zero-terminated.
int text(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *userdata)
{
    auto *r = static_cast<Renderer *>(userdata);
    QByteArray &out = r->out;
    switch (type) {
    case MD_TEXT_NULLCHAR:
        out += kReplacementChar;
        break;
    case MD_TEXT_BR:
        out += r->imageNesting == 0 ? "<br>\n" : " ";
        break;
    case MD_TEXT_SOFTBR:
        out += r->imageNesting == 0 ? "\n" : " ";
        break;
    // Both go out verbatim. When raw HTML is switched off, md4c reports such input as normal text,
    // which the default case escapes.
    case MD_TEXT_HTML:
    case MD_TEXT_ENTITY:
        out.append(text, size);
        break;
    default:
        appendHtmlEscaped(out, text, size);
        break;
    }
    return 0;
}

}

// Takes effect with the next toHtml; an empty function brings back the plain form of code blocks.
void MarkdownHtml::setCodeBlockStyle(CodeBlockStyle style)
{
    mCodeBlockStyle = std::move(style);
}

void MarkdownHtml::setImageSource(ImageSource source)
{
    mImageSource = std::move(source);
}

void MarkdownHtml::setRawHtml(bool allowed)
{
    mRawHtml = allowed;
}

// Converts one document. Input too long for md4c gives a null string. The object itself is not
// changed, as the state of a run lives in the local Renderer.
QString MarkdownHtml::toHtml(const QString &markdown) const
{
    const QByteArray input = markdown.toUtf8();
    // md4c counts in 32 bits.
    if (input.size() > qsizetype(std::numeric_limits<MD_SIZE>::max())) {
        return QString();
    }

    // Zeroed so that the optional members of the parser table, which are not set below, are null.
    MD_PARSER parser = {};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_GITHUB | (mRawHtml ? 0u : unsigned(MD_FLAG_NOHTML));
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = text;

    const MdParse parse = mdParse();
    if (!parse) {
        // Neither hook is asked in this case, and raw HTML is shown as text whatever setRawHtml
        // said.
        return QStringLiteral("<pre>%1</pre>").arg(markdown.toHtmlEscaped());
    }
    Renderer renderer{mCodeBlockStyle, mImageSource, {}, 0, 0, {}};
    // Leaves a quarter more than the input for tags, 5000 bytes for 4000, to spare repeated
    // growth; longer output still grows the buffer.
    renderer.out.reserve(input.size() + input.size() / 4);
    parse(input.constData(), MD_SIZE(input.size()), &parser, &renderer);
    return QString::fromUtf8(renderer.out);
}
