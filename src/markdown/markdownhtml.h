#pragma once

// Markdown to HTML over the md4c parser (GitHub dialect: tables, strike-through,
// task lists, bare links).
//
// Every element is written here instead of by md4c's own HTML renderer, so
// that a caller can give fenced code blocks and images a form of its own: a
// styled code block, and an image whose source is mapped (to a local copy, for
// example) before it is written. Without those hooks the output is the same
// as md4c's HTML renderer with verbatim entities.
//
// Text and code are HTML-escaped; raw HTML in the document passes through, as
// Markdown defines it.

#include <QtCore/QString>

#include <functional>

// Renders Markdown documents to HTML fragments.
class MarkdownHtml
{
public:
    // The inline style of a code block's pre element (without quotes); asked
    // once per code block, so a theme change shows in the next block.
    using CodeBlockStyle = std::function<QString()>;
    // Maps an image source, as written in the document, to the source the
    // img element gets.
    using ImageSource = std::function<QString(const QString &source)>;

    void setCodeBlockStyle(CodeBlockStyle style);
    void setImageSource(ImageSource source);
    // Off for text from outside: raw HTML in it is then shown as text.
    void setRawHtml(bool allowed);

    QString toHtml(const QString &markdown) const;

private:
    CodeBlockStyle mCodeBlockStyle;
    ImageSource mImageSource;
    bool mRawHtml = true;
};
